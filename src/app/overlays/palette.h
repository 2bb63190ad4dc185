#pragma once
// The command palette and quick open: one overlay with two modes. In command mode it
// lists fourteen fixed commands and one entry for nearly every bindable action, with the
// action's live shortcut, and keeps the entries whose label contains the typed text. In
// file mode (quick open) it lists the project's `.vesk` files and ranks them by a fuzzy
// match of the typed text against their project-relative paths. Picking a row runs the
// command or opens the file.
//
// The frame draws `results` (indices into `entries` or `files`, top to bottom) with the
// row at `selected` highlighted; the event handler edits `query` and moves `selected`
// (overlay_input.h). Both lists are rebuilt on every opening, so shortcuts, panel-toggle
// labels and the project's files are always current. Main thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/overlays/menus.h"
#include "config/actions.h"
#include "editor/text_field.h"
#include "io/io.h"
#include "ui/widgets.h"

namespace bh::app {

struct App;
struct Overlays;
struct PanelChrome;
struct ProjectState;

struct PaletteEntry {
  enum class Kind : std::uint8_t { callback = 0, action = 1 };
  std::string label;     // shown and matched
  std::string shortcut;  // empty when none
  MenuHandler callback = nullptr;                 // kind callback
  config::AppAction action = config::AppAction::next_tab;  // kind action: stored as a pending command
  Kind kind = Kind::callback;
};

// One `.vesk` file of the project. `folder` is relative to the project root ("" at the
// root); `display` is what quick open matches and shows: the folder and the name joined
// by the separator, or the name alone.
struct QuickOpenFile {
  std::string name;
  std::string folder;
  std::string full_path;  // what gets opened
  std::string display;
};

struct PaletteState {
  editor::TextField query;
  std::vector<std::size_t> results;  // rows shown, into `entries` or `files`
  std::size_t selected = 0;          // index into `results`
  // The first result shown: the list scrolls so that the selection stays among the rows
  // on screen.
  std::size_t first_shown = 0;
  std::vector<QuickOpenFile> files;
  std::vector<PaletteEntry> entries;
  bool open = false;
  bool file_mode = false;
};

// At most ui::PALETTE_VISIBLE_ROWS rows are shown, each this high, from this far below the
// window's top.
using ui::PALETTE_VISIBLE_ROWS;
inline constexpr float PALETTE_ROW_HEIGHT = 28.0f;
inline constexpr float PALETTE_ROWS_TOP = 124.0f;
inline constexpr float PALETTE_TOP = 80.0f;
inline constexpr float PALETTE_WIDTH = 400.0f;
// The left edge of the palette box in a window this wide.
inline float palette_left(float window_width) noexcept { return (window_width - PALETTE_WIDTH) / 2; }
// The rows on screen (at most eight), from `first_shown`.
std::size_t palette_visible_rows(const PaletteState& palette) noexcept;
// The palette's box, query field and shown rows, centred in a window this wide: the box
// is 400 wide from 80 below the window's top, the field 8 inside it, the rows from 124
// down. The frame keeps it for the drawing and the pointer.
ui::PaletteLayout palette_layout(const PaletteState& palette, float window_width) noexcept;
// The result under a point: on a shown row (the box's side edges count), the row's result.
std::optional<std::size_t> palette_row_at(const ui::PaletteLayout& layout, float x, float y) noexcept;
// Whether a point lies in the palette's box, its edges included.
bool inside_palette(const ui::PaletteLayout& layout, float x, float y) noexcept;

// The separator between folder components in quick open's texts.
inline constexpr char QUICK_OPEN_SEPARATOR = '/';

// The command list in its order: the fourteen fixed entries, then one per action except
// Command Palette, Half Page Down and Half Page Up. A panel toggle's label is its live
// title ("Close Files", "Open Story") for the panels given; the shortcuts come from the live
// hotkey table.
std::vector<PaletteEntry> palette_commands(const PanelChrome* chrome);
// The shortcut text of a binding: "Ctrl+S", "Alt+Up", "Shift+F8"; empty when unbound or
// the key has no name.
std::string palette_shortcut(const config::HotkeyBinding& binding);

// The command palette, with every command listed and an empty query.
void open_command_palette(Overlays& overlays, const PanelChrome& chrome);
// Quick open: every `.vesk` file of the open project, in the order the walk finds them;
// an empty list without a project.
void build_quick_open_list(PaletteState& palette, std::string& project_root, io::Io& io);

// Adds the `.vesk` files below `folder` to `files`, depth first in listing order. Names
// starting with "." are skipped, files and folders alike, and links to folders are never
// followed. `root_length` is the length of the project root's path, which the relative
// folders leave out.
void collect_vesk_files(io::Io& io, std::vector<QuickOpenFile>& files, std::string_view folder,
                        std::size_t root_length);

// The fuzzy score of `text` against `query` (ASCII letters compared without case): none
// when some query byte is not found in order. A first byte matching at position 0 scores
// 19; every later match adds 9 after "-", ".", "/", "\" or "_" and 1 elsewhere, 5 more
// when it follows the previous match directly, less the bytes skipped since the previous
// match. Leading text before the first match costs nothing.
std::optional<std::int32_t> fuzzy_score(std::string_view text, std::string_view query) noexcept;

// Recomputes `results` for the query: in command mode the entries whose label contains it
// (ASCII letters compared without case) in list order; in file mode every file for an
// empty query, else the matching files by score, highest first, ties in walk order.
// `selected` stays in range.
void fuzzy_filter(PaletteState& palette);

// Moves the selection to `row` of `results` (kept in range), scrolling the rows shown.
void palette_select(PaletteState& palette, std::size_t row);

// Runs the selected row and closes the palette: a file opens in a tab, a callback runs at
// once, an action waits in the pending-command slot for the next tick. Nothing without
// results.
void palette_accept(const DocumentContext& ctx);
// Closes the palette, freeing its file list (the command list stays).
void close_palette(PaletteState& palette);

// The palette's create commands, each opening its prompt: a file or folder in the file
// tree's root folder (a file gets ".vesk" while the sidebar shows story files, ".md"
// otherwise), or an actor or location note in the project's notes folder, which is made
// first when it is missing. Nothing without the folder or the project.
void palette_create_file(Overlays& overlays, const ProjectState& project, const PanelChrome& chrome);
void palette_create_folder(Overlays& overlays, const ProjectState& project);
void palette_create_actor(Overlays& overlays, ProjectState& project, io::Io& io);
void palette_create_location(Overlays& overlays, ProjectState& project, io::Io& io);

}  // namespace bh::app
