/*
 * Fills, filters and runs one overlay that lists either commands or project files. Opening resets
 * the state, fills `entries` or `files`, then lets `fuzzy_filter` derive `results`, which holds
 * indices and not copies. Any change to those lists or to the query therefore needs a new filter
 * pass before `results` is read. `palette_select` is the step that bounds the selection and
 * scrolls, and `palette_accept` goes from the selected row through `results` back to the entry or
 * file.
 */
#include "app/overlays/palette.h"

#include <algorithm>

#include "app/app.h"
#include "app/workspace/documents.h"
#include "app/commands/editor.h"
#include "app/commands/menu.h"
#include "app/overlays/modal.h"
#include "app/workspace/project_panels.h"
#include "app/workspace/projects.h"
#include "editor/pending_command.h"
#include "io/file_util.h"
#include "io/paths.h"
#include "project/actor_notes.h"
#include "project/file_tree.h"

namespace bh::app {

namespace {

using config::AppAction;

// The views point at string literals, and the handlers capture nothing: they take what they need
// from the context passed at the time of the call.
struct FixedCommand {
  std::string_view label;
  std::string_view shortcut;
  MenuHandler run;
};

// The shortcut texts here are only shown and do not follow the hotkey table, so they must be kept
// in step by hand. The array size is explicit: raising it without adding a row would leave an
// entry with an empty label and a null handler.
constexpr std::array<FixedCommand, 14> FIXED_COMMANDS{{
    {"New Project", "Ctrl + Shift + N", [](const DocumentContext& ctx) { menu_new_project(ctx.overlays); }},
    {"Open Project", "Ctrl + Shift + O", [](const DocumentContext& ctx) { menu_open_project(ctx.project); }},
    {"Close Project", "", &menu_close_project},
    {"Create File", "", [](const DocumentContext& ctx) { palette_create_file(ctx.overlays, ctx.project, ctx.chrome); }},
    {"Create Folder", "", [](const DocumentContext& ctx) { palette_create_folder(ctx.overlays, ctx.project); }},
    {"Create Actor", "", [](const DocumentContext& ctx) { palette_create_actor(ctx.overlays, ctx.project, *ctx.io); }},
    {"Create Location", "", [](const DocumentContext& ctx) { palette_create_location(ctx.overlays, ctx.project, *ctx.io); }},
    {"Undo", "Ctrl + Z", [](const DocumentContext& ctx) { undo_command(ctx.docs, ctx.editor_pane); }},
    {"Redo", "Ctrl + Shift + Z", [](const DocumentContext& ctx) { redo_command(ctx.docs, ctx.editor_pane); }},
    {"Cut", "Ctrl + X", [](const DocumentContext& ctx) { menu_cut(ctx.docs, ctx.editor_pane); }},
    {"Copy", "Ctrl + C", [](const DocumentContext& ctx) { menu_copy(ctx.docs, ctx.editor_pane); }},
    {"Paste", "Ctrl + V", [](const DocumentContext& ctx) { menu_paste(ctx.docs, ctx.editor_pane); }},
    {"Vesk Syntax Help", "", &open_syntax_doc},
    {"About", "", [](const DocumentContext& ctx) { menu_about(ctx.overlays); }},
}};

// The palette itself and the half-page moves (which only make sense on a key) are never
// listed.
bool listed(AppAction action) noexcept {
  return action != AppAction::command_palette && action != AppAction::half_page_down &&
         action != AppAction::half_page_up;
}

// A panel counts as shown only when its side is open and also set to that view, so a closed
// sidebar still set to files gives false. Actions that toggle no panel give false too.
bool panel_shown(const PanelChrome& chrome, AppAction action) noexcept {
  using project::RightPanelView;
  using project::SidebarView;
  const auto sidebar = [&](SidebarView view) { return chrome.sidebar_open && chrome.sidebar_view == view; };
  const auto right = [&](RightPanelView view) { return chrome.story_panel_open && chrome.right_panel_view == view; };
  switch (action) {
    case AppAction::toggle_files_panel: return sidebar(SidebarView::files);
    case AppAction::toggle_actors_panel: return sidebar(SidebarView::actors);
    case AppAction::toggle_locations_panel: return sidebar(SidebarView::locations);
    case AppAction::toggle_search_panel: return sidebar(SidebarView::search);
    case AppAction::toggle_story_panel: return right(RightPanelView::story);
    case AppAction::toggle_test_panel: return right(RightPanelView::test_view);
    case AppAction::toggle_locale_panel: return right(RightPanelView::locale);
    default: return false;
  }
}

// Only ASCII letters are folded. The bytes of other UTF-8 letters pass unchanged, so those match
// only when they are identical.
char fold_case(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Tries the needle at each possible start: "do" in "Undo" is tried at 0 and 1 and found at 2. An
// empty needle matches at once.
bool contains_folded(std::string_view text, std::string_view needle) noexcept {
  if (needle.size() > text.size()) return false;
  for (std::size_t start = 0; start + needle.size() <= text.size(); ++start) {
    std::size_t i = 0;
    while (i < needle.size() && fold_case(text[start + i]) == fold_case(needle[i])) ++i;
    if (i == needle.size()) return true;
  }
  return false;
}

// A space is not a break here, so a letter after a space earns only the ordinary match score in
// `fuzzy_score`.
bool is_word_break(char c) noexcept { return c == '-' || c == '.' || c == '/' || c == '\\' || c == '_'; }

// Keeps the selected row among the rows shown.
void scroll_to_selection(PaletteState& palette) noexcept {
  if (palette.selected < palette.first_shown) palette.first_shown = palette.selected;
  // Scrolls down just far enough to make the selection the last row: with eight rows, first row 0
  // and selection 8, the first row becomes 1 and rows 1 to 8 show.
  if (palette.selected >= palette.first_shown + PALETTE_VISIBLE_ROWS) {
    palette.first_shown = palette.selected + 1 - PALETTE_VISIBLE_ROWS;
  }
  // After the results shrink, the old scroll position could leave blank rows at the bottom. With
  // ten results and eight rows the first row can be at most 2; with eight or fewer it is 0.
  const std::size_t count = palette.results.size();
  const std::size_t last_first = count > PALETTE_VISIBLE_ROWS ? count - PALETTE_VISIBLE_ROWS : 0;
  palette.first_shown = std::min(palette.first_shown, last_first);
}

// `close_palette` clears `open` and drops the old files, so it has to come before the new state is
// set. `entries` is left alone, since file mode does not read it.
void open_empty(PaletteState& palette, bool file_mode) {
  close_palette(palette);
  palette.open = true;
  palette.file_mode = file_mode;
  palette.query.clear();
  palette.selected = 0;
  palette.first_shown = 0;
  palette.results.clear();
}

// Creates nothing itself: the folder and extension travel in the pending action that is handed to
// the prompt.
void prompt_new_file(Overlays& overlays, std::string folder, std::string_view extension) {
  PendingAction action;
  action.kind = ModalKind::new_file;
  action.folder = std::move(folder);
  action.extension.assign(extension);
  open_prompt_dialog(overlays, std::move(action), "New file name:", {});
}

// The notes folder is made first, so the prompt's file has somewhere to go; without it the
// note would go nowhere, and the prompt does not open (the status line says why).
void prompt_new_note(Overlays& overlays, ProjectState& project, io::Io& io, std::string folder) {
  if (project.project_root.empty()) return;
  // The folder is made while `folder` still holds its path; the next call moves the string away.
  if (!make_notes_folder(project.project_root, io, folder, project.file_tree.status)) return;
  prompt_new_file(overlays, std::move(folder), project::NOTE_EXTENSION);
}

}  // namespace

std::string palette_shortcut(const config::HotkeyBinding& binding) {
  const config::KeyChord& chord = binding.chord;
  if (chord.unbound() || config::format_key_chord(chord.key).empty()) return {};
  // The view refers to a temporary, so it is copied into a string within the same expression.
  return std::string(config::format_chord_text(chord).view());
}

// With a null `chrome` the panel toggles get their plain action titles, as no open or closed state
// is known.
std::vector<PaletteEntry> palette_commands(const PanelChrome* chrome) {
  std::vector<PaletteEntry> entries;
  entries.reserve(FIXED_COMMANDS.size() + config::APP_ACTION_COUNT);
  for (const FixedCommand& command : FIXED_COMMANDS) {
    // The action is only a filler here: `palette_accept` does not read it for an entry of kind
    // callback.
    entries.push_back({std::string(command.label), std::string(command.shortcut), command.run,
                       AppAction::next_tab, PaletteEntry::Kind::callback});
  }
  const config::HotkeyTable& hotkeys = config::live_hotkeys();
  // The same index picks the action and its binding, so the hotkey table has to be in
  // `action_from_index` order.
  for (std::size_t i = 0; i < config::APP_ACTION_COUNT; ++i) {
    const AppAction action = config::action_from_index(i);
    if (!listed(action)) continue;
    PaletteEntry entry;
    entry.kind = PaletteEntry::Kind::action;
    entry.action = action;
    entry.label = chrome && config::is_panel_toggle(action)
                      ? std::string(config::panel_toggle_title(action, panel_shown(*chrome, action)).view())
                      : std::string(config::action_title(action));
    entry.shortcut = palette_shortcut(hotkeys[i]);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::size_t palette_visible_rows(const PaletteState& palette) noexcept {
  // The comparison comes first because the unsigned subtraction would wrap if `first_shown` lay
  // past the end.
  const std::size_t after = palette.results.size() > palette.first_shown ? palette.results.size() - palette.first_shown : 0;
  return std::min(after, PALETTE_VISIBLE_ROWS);
}

ui::PaletteLayout palette_layout(const PaletteState& palette, float window_width) noexcept {
  ui::PaletteLayout layout;
  layout.row_count = palette_visible_rows(palette);
  layout.first_row = palette.first_shown;
  const float left = palette_left(window_width);
  const float rows_height = PALETTE_ROW_HEIGHT * static_cast<float>(layout.row_count);
  // The 52 is the 44 from the box's top to the first row (124 - 80) plus 8 below the last row.
  // Three rows give 84 + 52 = 136, so the box runs from 80 to 216 and the rows end at 208. Moving
  // `PALETTE_ROWS_TOP` means changing this number as well.
  layout.box = {left, PALETTE_TOP, PALETTE_WIDTH, rows_height + 52};
  layout.field = {left + 8, PALETTE_TOP + 8, PALETTE_WIDTH - 16, 28};
  // Only the first `row_count` rectangles are set, so readers must stop there. The count is capped
  // at `PALETTE_VISIBLE_ROWS`, which bounds the index.
  for (std::size_t k = 0; k < layout.row_count; ++k) {
    layout.rows[k] = {left, PALETTE_ROWS_TOP + PALETTE_ROW_HEIGHT * static_cast<float>(k), PALETTE_WIDTH,
                      PALETTE_ROW_HEIGHT};
  }
  return layout;
}

std::optional<std::size_t> palette_row_at(const ui::PaletteLayout& layout, float x, float y) noexcept {
  for (std::size_t k = 0; k < layout.row_count; ++k) {
    // Adding `first_row` turns a screen row into an index into `results`: the third row on screen
    // with `first_row` 5 is result 7. Rows are tested from the top, so a point that two neighbours
    // both contain goes to the upper one.
    if (layout.rows[k].contains(x, y)) return layout.first_row + k;
  }
  return std::nullopt;
}

bool inside_palette(const ui::PaletteLayout& layout, float x, float y) noexcept {
  return layout.box.contains(x, y);
}

void open_command_palette(Overlays& overlays, const PanelChrome& chrome) {
  PaletteState& palette = overlays.palette;
  open_empty(palette, false);
  // The entries must be in place before the filter runs, because it stores their indices.
  palette.entries = palette_commands(&chrome);
  fuzzy_filter(palette);
}

void build_quick_open_list(PaletteState& palette, std::string& project_root, io::Io& io) {
  open_empty(palette, true);
  // Without a project the palette is still open at this point, with no results.
  if (project_root.empty()) return;
  collect_vesk_files(io, palette.files, project_root, project_root.size());
  fuzzy_filter(palette);
}

void collect_vesk_files(io::Io& io, std::vector<QuickOpenFile>& files, std::string_view folder,
                        std::size_t root_length) {
  Result<io::Dir> dir = io.open_dir(folder);
  // A folder that can't be opened is passed over silently, and the walk goes on with its siblings.
  if (!dir) return;
  for (;;) {
    Result<std::optional<io::DirEntry>> next = io.dir_next(*dir);
    // The end of the listing and a read error both stop this folder only, keeping the files found
    // so far. It breaks instead of returning so that the directory is still closed below.
    if (!next || !*next) break;
    const io::DirEntry& entry = **next;
    if (entry.name.empty() || entry.name[0] == '.') continue;
    std::string path = io::path_join(folder, entry.name);
    // A link is listed when it names a story file but never walked into, so the walk can
    // neither loop nor leave the project.
    if (entry.kind == io::EntryKind::directory) {
      // The parent directory stays open during the recursion, so the walk holds one open directory
      // per level of nesting.
      collect_vesk_files(io, files, path, root_length);
      continue;
    }
    if (entry.name.size() < 5 || !entry.name.ends_with(project::STORY_EXTENSION)) continue;
    // The extra 1 skips the separator after the root, so the root is expected without a trailing
    // one: for root "/p", "/p/a/b.vesk" becomes "a/b.vesk".
    const std::string_view relative =
        path.size() > root_length + 1 ? std::string_view(path).substr(root_length + 1) : std::string_view();
    // Splits at the last separator: "a/b/c.vesk" gives folder "a/b", while a file directly in the
    // root has no separator and gets an empty folder.
    const std::size_t cut = relative.rfind(QUICK_OPEN_SEPARATOR);
    QuickOpenFile file;
    file.name = entry.name;
    file.folder = cut == std::string_view::npos ? std::string() : std::string(relative.substr(0, cut));
    file.display = file.folder.empty() ? file.name : file.folder + QUICK_OPEN_SEPARATOR + file.name;
    // `relative` is a view into `path`, so the path may be moved only after the folder has been
    // copied out.
    file.full_path = std::move(path);
    files.push_back(std::move(file));
  }
  io.close_dir(*dir);
}

// Takes the earliest match for each query byte and never goes back, so the score is not always the
// best one possible: "b" in "xab/b" matches at 2 for 1 point, not at 4 for 9. As a full example,
// "sm" against "src/main.vesk" scores 19 for the s, then 9 for the m after "/", less 3 skipped
// bytes, which makes 25.
std::optional<std::int32_t> fuzzy_score(std::string_view text, std::string_view query) noexcept {
  // These two checks also protect the reads of `text[0]` and `query[0]` below. Empty text fails
  // even for an empty query.
  if (text.empty()) return std::nullopt;
  if (query.empty()) return 0;
  std::size_t next = 0;  // the next query byte to find
  std::optional<std::size_t> previous;
  std::int32_t score = 0;
  if (fold_case(text[0]) == fold_case(query[0])) {
    next = 1;
    previous = 0;
    score = 19;
  }
  for (std::size_t k = 1; k < text.size() && next < query.size(); ++k) {
    if (fold_case(text[k]) != fold_case(query[next])) continue;
    score += is_word_break(text[k - 1]) ? 9 : 1;
    // The first match has no previous one, so neither the bonus nor the gap cost applies to it.
    if (previous) {
      if (k == *previous + 1) score += 5;
      score -= static_cast<std::int32_t>(k - *previous - 1);
    }
    previous = k;
    ++next;
  }
  // Long gaps can bring the score of a real match to zero or below, so failure is an empty
  // optional and not a low number.
  if (next < query.size()) return std::nullopt;
  return score;
}

void fuzzy_filter(PaletteState& palette) {
  palette.results.clear();
  const std::string_view query = palette.query.text;
  if (!palette.file_mode) {
    for (std::size_t i = 0; i < palette.entries.size(); ++i) {
      if (query.empty() || contains_folded(palette.entries[i].label, query)) palette.results.push_back(i);
    }
  } else if (query.empty()) {
    for (std::size_t i = 0; i < palette.files.size(); ++i) palette.results.push_back(i);
  } else {
    struct Match {
      std::size_t file;
      std::int32_t score;
    };
    std::vector<Match> matches;
    for (std::size_t i = 0; i < palette.files.size(); ++i) {
      // Tests whether a score exists, not its value, so a file scoring 0 or less is still listed.
      if (std::optional<std::int32_t> score = fuzzy_score(palette.files[i].display, query)) {
        matches.push_back({i, *score});
      }
    }
    // The sort must be stable: `std::sort` could shuffle files of equal score, and the walk order
    // would be lost.
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) { return a.score > b.score; });
    palette.results.reserve(matches.size());
    for (const Match& match : matches) palette.results.push_back(match.file);
  }
  // The row number is kept, not the item, so another entry may now be selected. If row 5 was
  // selected and three results remain, row 2 becomes the selection.
  palette_select(palette, palette.selected);
}

void palette_select(PaletteState& palette, std::size_t row) {
  const std::size_t count = palette.results.size();
  // The zero case is separate because `count - 1` would wrap. A row past the end lands on the last
  // one.
  palette.selected = count == 0 ? 0 : std::min(row, count - 1);
  scroll_to_selection(palette);
}

// The palette closes before the chosen item runs, so a command that opens a dialog finds it
// already closed. Without a valid selection it stays open.
void palette_accept(const DocumentContext& ctx) {
  PaletteState& palette = ctx.overlays.palette;
  if (palette.results.empty() || palette.selected >= palette.results.size()) return;
  const std::size_t index = palette.results[palette.selected];
  if (palette.file_mode) {
    if (index >= palette.files.size()) return;
    // Copied, because `close_palette` clears `files` and would leave a reference dangling.
    const std::string path = palette.files[index].full_path;
    close_palette(palette);
    // If the file does not open, the palette is already closed, but the tree selection and the
    // keyboard focus are not changed here.
    if (!open_path_in_tab(ctx, path)) return;
    // The file opened by name is the one the tree shows chosen, and the editor takes the keys.
    (void)project::reveal_tree_path(*ctx.io, ctx.project.file_tree, path);
    give_text_the_keys(ctx.input, ctx.project, ctx.editor_pane);
    return;
  }
  if (index >= palette.entries.size()) return;
  // A copy, so the entry stays valid even if the command it runs rebuilds the list.
  const PaletteEntry entry = palette.entries[index];
  close_palette(palette);
  if (entry.kind == PaletteEntry::Kind::callback) {
    if (entry.callback) entry.callback(ctx);
    return;
  }
  run_app_action(ctx.docs, ctx.editor_pane, ctx.overlays, entry.action);
}

// The query, selection and `results` keep their old values until the next opening resets them, so
// after closing in file mode `results` may hold indices into a list that is now empty.
void close_palette(PaletteState& palette) {
  palette.open = false;
  palette.files.clear();
}

void palette_create_file(Overlays& overlays, const ProjectState& project, const PanelChrome& chrome) {
  if (project.file_tree.root.empty()) return;
  // Only the chosen view decides, not whether the sidebar is open: a closed sidebar set to files
  // still gives a story file.
  const std::string_view extension =
      chrome.sidebar_view == project::SidebarView::files ? project::STORY_EXTENSION : project::NOTE_EXTENSION;
  prompt_new_file(overlays, project.file_tree.root, extension);
}

void palette_create_folder(Overlays& overlays, const ProjectState& project) {
  if (project.file_tree.root.empty()) return;
  // Builds its own action instead of using `prompt_new_file`, since a folder needs another kind
  // and no extension.
  PendingAction action;
  action.kind = ModalKind::new_folder;
  action.folder = project.file_tree.root;
  open_prompt_dialog(overlays, std::move(action), "New folder name:", {});
}

void palette_create_actor(Overlays& overlays, ProjectState& project, io::Io& io) {
  // The folder path is worked out before the project is checked; `prompt_new_note` drops it when
  // the root is empty.
  prompt_new_note(overlays, project, io, project::actors_folder(project.project_root));
}

void palette_create_location(Overlays& overlays, ProjectState& project, io::Io& io) {
  prompt_new_note(overlays, project, io, project::locations_folder(project.project_root));
}

}  // namespace bh::app
