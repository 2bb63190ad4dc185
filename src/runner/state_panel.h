#pragma once
// The State panel: the story saves of the open project (the ".json" files of its saves
// folder, saves_folder.h), one of them loaded as a JSON tree, and one row per story
// variable and visit counter with the value the save holds for it. The panel holds no
// story machine: it edits the saved document itself and writes it back whole, leaving
// every member it does not show as it was. The symbol index says which variables and
// counters exist (state_rows.h); value editing is in state_edit.h. Where the panel's
// controls and rows stand, and the clicks on them, is the interface's (ui/state_view_layout.h).
//
// Every failure is a status line marked as an error and leaves the rest of the panel as
// it was. The files are written atomically: a failed write keeps the save on disk as it
// was, and the panel keeps its edits (still unsaved).

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/symbol_index.h"
#include "editor/text_field.h"
#include "io/error.h"
#include "io/io.h"
#include "runner/goto_request.h"
#include "runner/save_tree.h"

namespace bh::runner {

// What a value object of a save holds, by the member that names its kind.
enum class SaveValueKind : std::uint8_t {
  none = 0,  // no value saved
  nil = 1,
  bool_ = 2,
  number = 3,
  string = 4,
  visit = 5,
  enum_value = 6,
  ref = 7,
  list = 8,
  map = 9,
  set = 10,
  instance = 11,
  unknown = 12,
};

// One shown variable or visit counter. Rows own their texts: the index they came from may
// change (a saved file is indexed again) before the rows are rebuilt.
struct StateRow {
  std::string name;  // the variable's name, or the counter's dotted path or member name
  std::string key;   // the member of the save: the variable's name, or the counter's ID
  // For a variable whose initializer makes an instance, the class it makes; else empty.
  std::string class_name;
  analysis::ValueHint declared = analysis::ValueHint::unknown;
  bool has_declared = false;
  std::optional<std::uint32_t> value;  // node of the value object in the document
  // Where a counter's bough, fork or choice is defined (its file and line from 1).
  std::string def_file;
  std::optional<std::uint64_t> def_line;
  bool is_counter = false;
  bool editable = false;
  // The save holds no value for the row (a variable it never stored, a counter of a bough
  // it never reached): the name is drawn dimmed until an edit gives it one.
  bool name_dimmed = false;
  SaveValueKind kind = SaveValueKind::none;
};

// The kind filter's positions: 0 shows every row; 1 … 10 one kind each.
inline constexpr std::uint8_t STATE_KIND_FILTER_COUNT = 11;

// A save the panel could not write, for the application to show beside the status line.
struct FailedSave {
  std::string path;
  Error error = Error::Unexpected;
};

struct StatePanel {
  explicit StatePanel(io::Io& io_interface) noexcept : io(&io_interface) {}

  io::Io* io;
  // The live index the rows come from; set by the application whenever an index is handed
  // over, none while there is none.
  const analysis::SymbolIndex* symbol_index = nullptr;
  std::optional<std::string> saves_root;  // the project whose saves are listed
  std::vector<std::string> save_paths;    // every listed save, sorted by name
  std::vector<std::string> save_names;    // file name without ".json", same order
  std::optional<std::string> loaded_path;
  std::optional<SaveTree> document;  // the loaded save, edited in place
  std::vector<StateRow> rows;
  editor::TextField search_field;
  std::optional<std::uint64_t> picker_hover;  // picker entry under the mouse
  std::set<std::string, std::less<>> expanded;  // names of rows whose contents are shown
  std::optional<std::uint64_t> editing_row;
  editor::TextField edit_field;
  std::optional<std::string> status;
  std::optional<GotoRequest> goto_request;  // taken by the application
  std::optional<FailedSave> failed_save;    // taken by the application
  bool dirty = false;  // edits not yet written
  bool search_focused = false;
  std::uint8_t kind_filter = 0;
  bool picker_open = false;
  SaveValueKind edit_kind = SaveValueKind::none;
  bool status_is_error = false;
};

// Points the panel at a project (none when it closed) and lists its saves. A loaded save
// stays only when it lies inside the new project's folder.
void set_saves_root(StatePanel& panel, std::optional<std::string_view> root);
// Reads the saves folder again.
void list_saves(StatePanel& panel);
// Another part of the program wrote the save at `path` (the Story panel's Save or Save
// As): the list shows it, and the save shown without unsaved edits, when it is that one,
// is loaded again so the panel shows what the file now holds.
void state_save_written(StatePanel& panel, std::string_view path);
// Loads a save into the panel, dropping the one shown.
void load_save_into_state_panel(StatePanel& panel, std::string_view path);
// Loads the shown save again, dropping the edits.
void revert_state_save(StatePanel& panel);
// Writes the document back to the shown save.
void write_state_panel_save(StatePanel& panel);
// Drops the document, its rows and the expanded names.
void unload_state_save(StatePanel& panel);
// "+ New save...": the first free "untitled-<n>.json", holding "{}", loaded.
void create_new_save(StatePanel& panel);
// "+ Copy current": the shown save's bytes on disk (not the edited document) copied to the
// first free "<stem>-copy-<n>.json", loaded.
void copy_current_save(StatePanel& panel);

void report_create_failure(StatePanel& panel, Error error);
void report_copy_failure(StatePanel& panel, Error error);

// Gives the panel the live index (none when there is none) and rebuilds the rows of a
// loaded save. The application calls it after every index hand-over.
void set_state_symbol_index(StatePanel& panel, const analysis::SymbolIndex* index);

// Sets the status line.
void set_state_status(StatePanel& panel, std::string text, bool is_error);

// The texts the panel shows in place of rows, none while it shows rows. Without a loaded
// save: "Pick a save above to inspect globals." over a second line, "Open a project to
// view saves." without a project, "No saves in .brackle/saves/ yet." without saves, else
// empty. A loaded save without globals: "No globals found in project." alone.
struct StatePlaceholder {
  std::string_view first;
  std::optional<std::string_view> second;
};
std::optional<StatePlaceholder> state_panel_placeholder(const StatePanel& panel) noexcept;

}  // namespace bh::runner
