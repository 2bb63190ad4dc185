#pragma once
// Modal dialogs: the workbench shows at most one at a time. Three pieces live in the
// `App`: the `ModalDialog` (what is shown), the `PendingAction` (what the answer will do,
// tagged by its `ModalKind`) and the `ModalResponse` inside the dialog (the one-slot
// hand-over in which the event handler leaves the user's answer). The event handler only
// stores the answer and closes the dialog; the next tick's `handle_modal_response` turns
// it into its effect.
//
// This holds the dialogs the project workspace opens (no project found, unsaved changes,
// modified on disk, the file menu's prompts and delete question, the location list) and
// their answers; the kinds are numbered as every dialog of the program is, so the others
// join the same record.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/text_field.h"
#include "ui/widgets.h"

namespace bh::app {

struct App;

enum class ModalKind : std::uint8_t {
  none = 0,
  about = 1,
  project_not_found = 2,
  project_name = 3,
  new_file = 4,
  new_folder = 5,
  unsaved_changes = 6,
  goto_line = 7,
  location_list = 8,
  load_save = 9,
  save_name = 10,
  delete_path = 11,
  rename_path = 12,
  rename_symbol = 13,
  modified_on_disk = 14,
  registers = 15,
  update_available = 16,
};

enum class ModalStyle : std::uint8_t { about = 0, message = 1, prompt = 2, row_list = 3, location_list = 4 };

// The dialog buttons are the widgets' (their labels and styles with them).
using ButtonCode = ui::DialogButton;
// The label drawn and measured for a button ("Close Without Saving").
inline std::string_view button_label(ButtonCode code) noexcept { return ui::dialog_button_label(code); }

// The user's answer, waiting for the next tick.
struct ModalResponse {
  enum class Tag : std::uint8_t { dismissed = 0, button = 1, text = 2, pick = 3 };
  Tag tag = Tag::dismissed;
  ButtonCode button = ButtonCode::yes;
  std::string text;        // a submitted prompt, never empty
  std::uint64_t index = 0;  // a picked row or entry
  bool present = false;
};

// What the open dialog's answer will do.
struct PendingAction {
  ModalKind kind = ModalKind::none;
  std::string folder;         // project_not_found: the folder as the user chose it
  std::size_t tab_index = 0;  // unsaved_changes, modified_on_disk
  // new_file, new_folder: the folder the entry goes into (in `folder`) and, for a file,
  // the extension a name without "." gets; rename_path, delete_path: the entry.
  std::string path;
  std::string extension;
  // unsaved_changes asked on the way out: after the answer the quit goes on to the next
  // unsaved tab, or ends the program when none is left; Cancel keeps the program running.
  bool quitting = false;
  // load_save: the save file of each row, in row order.
  std::vector<std::string> paths;
};

// A line of an information text: drawn as a heading, a plain line, or an empty spacer row.
struct AboutLine {
  enum class Kind : std::uint8_t { plain = 0, spacer = 1, link = 2 };
  std::string text;
  Kind kind = Kind::plain;
  bool emphasis = false;  // drawn in the full text colour (a heading)
};

// A row of a row list: its label and an optional value beside it.
struct DialogRow {
  std::string label;
  std::string value;
};

struct ModalDialog {
  bool open = false;
  ModalStyle style = ModalStyle::message;
  std::string message;
  std::vector<ButtonCode> buttons;  // left to right
  editor::TextField field;          // a prompt's answer as it is typed
  std::vector<AboutLine> about_lines;  // the about style's lines
  std::vector<DialogRow> rows;         // the row list style's rows
  ModalResponse response;
};

// Opens a message dialog, replacing the one open: the earlier pending action is discarded,
// any waiting answer cleared, and `action` becomes the pending action.
void open_message_dialog(App& app, PendingAction action, std::string_view message,
                         std::initializer_list<ButtonCode> buttons);
// Opens a prompt with "OK" and "Cancel" and its field holding `text`, selected.
void open_prompt_dialog(App& app, PendingAction action, std::string_view message, std::string_view text);
// A message with the one button "OK" whose answer does nothing.
void open_info_dialog(App& app, std::string_view message);
// Shows `App::location_list` in the list dialog and fills its preview.
void open_location_list_dialog(App& app);
// Forgets the pending action (kind none).
void discard_pending_action(App& app);

// The dialogs of the workspace.
void open_project_not_found_dialog(App& app, std::string_view folder);
void open_unsaved_changes_dialog(App& app, std::size_t tab_index, bool quitting = false);
void open_modified_on_disk_dialog(App& app, std::size_t tab_index);

// What the event handler does with a press: closes the dialog and leaves the answer.
void answer_modal_button(App& app, ButtonCode button);
void dismiss_modal(App& app);
// A prompt's submitted text (an empty text dismisses it) and a list dialog's chosen entry.
void answer_modal_text(App& app, std::string_view text);
void answer_modal_pick(App& app, std::uint64_t index);

// The tick's step: when an answer waits, clears it and carries it out. Project not found:
// Yes creates the project in the folder (named after the folder) and opens it. Unsaved
// changes: Save saves the tab and closes it (a tab whose save failed stays open and
// unsaved), Close Without Saving closes it. Modified on disk: Reload from Disk reloads the
// tab, Save to Disk saves it over the file and refreshes the analysis. The file menu's
// prompts create or rename the entry with the typed name (a refused name says why), its
// delete question's Yes deletes the entry, and a picked location opens its file at its
// line. Any other answer does nothing beyond forgetting the pending action.
void handle_modal_response(App& app);

}  // namespace bh::app
