#pragma once
// Modal dialogs: the workbench shows at most one at a time. Three pieces live in the
// `App`: the `ModalDialog` (what is shown), the `PendingAction` (what the answer will do,
// tagged by its `ModalKind`) and the `ModalResponse` inside the dialog (the one-slot
// hand-over in which the event handler leaves the user's answer). The event handler only
// stores the answer and closes the dialog (overlay_input.h); the next tick's
// `handle_modal_response` (modal_responses.cpp) turns it into its effect.
//
// Opening a dialog always discards the previous pending action, so a dialog still open is
// replaced by the new one. The pending action may outlive its dialog: the project-name
// action keeps the typed name until the chosen folder arrives, and the location list's
// action lives while its dialog is open.
//
// The location list itself is `ProjectState::location_list`, which also holds its selection and
// its preview; the dialog keeps the scroll and the preview's staleness.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/text_field.h"
#include "io/error.h"
#include "project/project_info.h"
#include "ui/widgets.h"
#include "update/manifest.h"

namespace bh::app {

struct App;
struct CaretPlace;
struct DocumentContext;
struct DocumentShow;
struct OpenDocuments;
struct Overlays;
struct ProjectState;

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
  save_failed = 17,
};

// about: information lines, no buttons; message: a message and a button row; prompt: a
// label, a text field and a button row; row_list: a title, rows and a button row;
// location_list: a title and a scrolled list of at most ten entries with a preview.
enum class ModalStyle : std::uint8_t { about = 0, message = 1, prompt = 2, row_list = 3, location_list = 4 };

// The dialog buttons are the widgets' (their labels and styles with them).
using ButtonCode = ui::DialogButton;
// The label drawn and measured for a button ("Close Without Saving").
inline std::string_view button_label(ButtonCode code) noexcept { return ui::dialog_button_label(code); }

// One line of an information text. A spacer takes a row and draws nothing; a link is
// drawn in the link colour, its text is a web address, and a press on it opens it.
// Lines without emphasis are drawn at 80 % opacity.
struct AboutLine {
  enum class Kind : std::uint8_t { plain = 0, spacer = 1, link = 2 };
  std::string text;
  Kind kind = Kind::plain;
  bool emphasis = false;
  friend bool operator==(const AboutLine&, const AboutLine&) = default;
};

// One row of a row list: a label and a value drawn right-aligned (may be empty).
struct DialogRow {
  std::string label;
  std::string value;
  friend bool operator==(const DialogRow&, const DialogRow&) = default;
};

// The user's answer, waiting for the next tick.
struct ModalResponse {
  enum class Tag : std::uint8_t { dismissed = 0, button = 1, text = 2, pick = 3 };
  Tag tag = Tag::dismissed;
  ButtonCode button = ButtonCode::yes;
  std::string text;         // a submitted prompt, never empty
  std::uint64_t index = 0;  // a picked row or entry
  bool present = false;
};

// What the open dialog's answer will do, and what it needs for that.
struct PendingAction {
  ModalKind kind = ModalKind::none;
  // project_not_found: the folder the search started from; new_file, new_folder: the
  // folder the entry goes into.
  std::string folder;
  // project_name: the typed name once `has_name` is set; rename_symbol: the old name.
  std::string name;
  bool has_name = false;
  std::size_t tab_index = 0;  // unsaved_changes, modified_on_disk, save_failed
  // rename_path, delete_path: the entry.
  std::string path;
  // new_file: the extension a name without "." gets.
  std::string extension;
  // load_save: the save file of each row, in row order.
  std::vector<std::string> save_paths;
  // update_available: the offered update.
  std::optional<update::UpdateInfo> update;
  // unsaved_changes asked on the way out: after the answer the quit goes on to the next
  // unsaved tab, or ends the program when none is left; Cancel keeps the program running.
  // save_failed on the way out: once it is answered the same tab is asked about again.
  bool quitting = false;
};

struct ModalDialog {
  ModalResponse response;
  std::vector<AboutLine> about_lines;  // about and registers
  std::string message;                 // a message, a prompt's label or a list's title
  std::vector<ButtonCode> buttons;     // left to right
  editor::TextField field;             // a prompt's answer as it is typed
  std::vector<DialogRow> rows;         // row list; location list: the entries' labels
  std::optional<std::uint64_t> hovered_row;  // row list: the row under the pointer
  std::uint64_t first_visible = 0;           // location list: the first entry shown
  bool open = false;
  bool link_hovered = false;  // about: the pointer is over the link line
  ModalStyle style = ModalStyle::message;
  std::optional<ButtonCode> hovered_button;
  // location list: the selection moved and the preview is to be rebuilt.
  bool preview_stale = false;
};

// Forgets the pending action (kind none).
void discard_pending_action(PendingAction& pending_action);

// Opens a message dialog, replacing the one open: the earlier pending action is discarded,
// any waiting answer cleared, and `action` becomes the pending action.
void open_message_dialog(Overlays& overlays, PendingAction action, std::string_view message,
                         std::initializer_list<ButtonCode> buttons);
// Opens a prompt with "OK" and "Cancel" and its field holding `text`, the caret at its end.
void open_prompt_dialog(Overlays& overlays, PendingAction action, std::string_view message, std::string_view text);
// A message with the one button "OK" whose answer does nothing.
void open_info_dialog(Overlays& overlays, std::string_view message);
// Information lines without buttons (the About dialog, the registers listing).
void open_lines_dialog(Overlays& overlays, PendingAction action, std::vector<AboutLine> lines);
// A row list with its buttons.
void open_row_list_dialog(Overlays& overlays, PendingAction action, std::string_view title, std::vector<DialogRow> rows,
                          std::initializer_list<ButtonCode> buttons);
// Shows `ProjectState::location_list` in the list dialog, its first entry selected, and fills the
// preview.
void open_location_list_dialog(Overlays& overlays, ProjectState& project, const OpenDocuments& docs, io::Io& io);

// The dialogs of the workspace.
// "No project found. Create a new brackle?", followed, for a folder that is not there, by
// what stands there instead: `The folder "<name>" does not exist yet.`, `Neither "<name>"
// nor the folder it would be made in exists.`, or `"<name>" is a link that points back
// into itself.`
void open_project_not_found_dialog(Overlays& overlays, std::string_view folder,
                                   project::FolderState state = project::FolderState::present);
// The message that dialog shows.
std::string project_not_found_text(std::string_view folder, project::FolderState state);
// The question about an unsaved tab makes that tab the active one first.
void open_unsaved_changes_dialog(const DocumentShow& show, Overlays& overlays, std::size_t tab_index,
                                 bool quitting = false);
void open_modified_on_disk_dialog(Overlays& overlays, std::size_t tab_index);
// "Could not save <file name>: <Error>" with "OK": a save that failed (a full disk, a
// read-only folder, a refused link) is never only a log line, so no one believes the
// work is on disk when it is not.
void open_save_failed_dialog(Overlays& overlays, std::string_view path, Error error);

// The About dialog: the product's name, its credits, the rights notice and the maker's
// web address as a link.
std::vector<AboutLine> about_lines();
void open_about_dialog(Overlays& overlays);
// The registers listing (ModalKind registers).
void open_registers_dialog(Overlays& overlays, std::vector<AboutLine> lines);
// "Update available: version <v>" with Download, Skip This Version and Remind Me Later.
void open_update_available_dialog(Overlays& overlays, update::UpdateInfo info);
// The story's "Save name:" prompt.
void open_save_name_prompt(Overlays& overlays);
// "Load Save" listing the saves (their display names), or "No saves found".
void open_load_save_dialog(Overlays& overlays, std::vector<std::string> save_paths);

// What the event handler does with an answer: closes the dialog and leaves the answer.
void answer_modal_button(ModalDialog& modal, ButtonCode button);
void dismiss_modal(ModalDialog& modal);
// A prompt's submitted text (an empty text is not submitted: the dialog stays open) and
// a list's chosen row or entry.
void answer_modal_text(ModalDialog& modal, std::string_view text);
void answer_modal_pick(ModalDialog& modal, std::uint64_t index);
// Closes the dialog without an answer: clears the open flag and its pointer state.
void close_modal(ModalDialog& dialog) noexcept;

// "Go to line:" reads an unsigned decimal number: an optional "+", digits, and single
// underscores between digits ("1_0" is 10). None for anything else or a number past 64
// bits.
std::optional<std::uint64_t> parse_line_number(std::string_view text) noexcept;
// Puts the caret on `line` (counted from 0, kept inside the document) at its first byte
// that is no blank or tab, and centres it.
void go_to_line(const CaretPlace& caret, std::uint64_t line);
// Whether "Download" may hand an address to the system's opener, which would as happily
// open a local file or another program's link scheme: only an https:// address.
bool is_download_address(std::string_view address) noexcept;
// "openURL failed: <Error>" (warning, scope updates).
void log_open_url_failure(Error error);
// The tick's share of the update checker: an update the check found waits until no other
// dialog is open, then "Update available" asks about it.
void offer_waiting_update(Overlays& overlays);

// The tick's step (modal_responses.cpp): refreshes a stale location-list preview, then,
// when an answer waits, clears it and carries it out.
void handle_modal_response(App& app);
// The tick's share of the open-folder dialog: the chosen folder creates the project named
// in the project-name prompt inside it, or opens the project it lies in.
void take_chosen_folder(const DocumentContext& ctx, std::string_view folder);

}  // namespace bh::app
