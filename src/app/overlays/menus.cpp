/*
 * Holds the menu tables, turns them into rectangles and turns pointer positions back into rows and
 * handlers. Sizes are built from the bottom up: row heights and text widths make a menu's size,
 * that size is placed under a title or at an anchor, and the placed rectangles are gathered into
 * one layout. The hover and click functions take that layout but walk the rows again with the
 * renderer, so the font must still measure as it did when the layout was made. A click closes the
 * menu first and returns the handler without calling it.
 */
#include "app/overlays/menus.h"

#include <algorithm>

#include "app/app.h"
#include "app/workspace/documents.h"
#include "app/commands/editor.h"
#include "app/commands/menu.h"
#include "app/workspace/project_panels.h"
#include "app/workspace/projects.h"
#include "app/workspace/references.h"
#include "render/atlas.h"
#include "render/renderer.h"

namespace bh::app {

namespace {

// The position of a row matters here: `file_menu_chord` takes entries 0, 1 and 7 by index,
// separators counted, so a row inserted or moved means adjusting those indices too.
constexpr std::array<MenuItem, 8> FILE_MENU{{
    {"New Project", "Ctrl + Shift + N", [](const DocumentContext& ctx) { menu_new_project(ctx.overlays); }},
    {"Open Project", "Ctrl + Shift + O", [](const DocumentContext& ctx) { menu_open_project(ctx.project); }},
    {"Close Project", "", &menu_close_project},
    MENU_SEPARATOR,
    {"Save", "Ctrl + S", [](const DocumentContext& ctx) { save_and_refresh(ctx); }},
    {"Save All", "Ctrl + Shift + S", [](const DocumentContext& ctx) { save_all_command(ctx); }},
    MENU_SEPARATOR,
    {"Quit", "Ctrl + Shift + Q", &menu_quit},
}};

// The array size counts the separators. If it were larger than the list, the code would still
// compile, and the leftover rows would be blank items that are not separators and have no handler.
constexpr std::array<MenuItem, 20> EDIT_MENU{{
    {"Undo", "Ctrl + Z", [](const DocumentContext& ctx) { undo_command(ctx.docs, ctx.editor_pane); }},
    {"Redo", "Ctrl + Shift + Z", [](const DocumentContext& ctx) { redo_command(ctx.docs, ctx.editor_pane); }},
    MENU_SEPARATOR,
    {"Cut", "Ctrl + X", [](const DocumentContext& ctx) { menu_cut(ctx.docs, ctx.editor_pane); }},
    {"Copy", "Ctrl + C", [](const DocumentContext& ctx) { menu_copy(ctx.docs, ctx.editor_pane); }},
    {"Paste", "Ctrl + V", [](const DocumentContext& ctx) { menu_paste(ctx.docs, ctx.editor_pane); }},
    MENU_SEPARATOR,
    {"Select All", "Ctrl + A", [](const DocumentContext& ctx) { select_all_command(ctx.docs, ctx.editor_pane); }},
    MENU_SEPARATOR,
    {"Find", "Ctrl + F", [](const DocumentContext& ctx) { find_command(ctx.docs, ctx.editor_pane, ctx.input, ctx.project); }},
    {"Replace", "Ctrl + R", [](const DocumentContext& ctx) { replace_command(ctx.docs, ctx.editor_pane, ctx.input, ctx.project); }},
    {"Find in Files", "Ctrl + Shift + F", [](const DocumentContext& ctx) { find_in_files_command(ctx.chrome, ctx.input, ctx.project, *ctx.io, ctx.timers); }},
    MENU_SEPARATOR,
    {"Go to Line", "Ctrl + G", [](const DocumentContext& ctx) { menu_goto_line(ctx.docs, ctx.editor_pane, ctx.overlays); }},
    MENU_SEPARATOR,
    {"Go to Definition", "F12", [](const DocumentContext& ctx) { goto_definition_command(ctx, ctx.workbench.editor_pane, ctx.renderer.get(), ctx.input); }},
    {"Find References", "Shift + F12", [](const DocumentContext& ctx) { find_references_command(ctx.docs, ctx.editor_pane, ctx.overlays, ctx.services, ctx.project, *ctx.io); }},
    {"Rename Symbol", "F2", [](const DocumentContext& ctx) { rename_symbol_command(ctx.docs, ctx.editor_pane, ctx.overlays, ctx.services); }},
    MENU_SEPARATOR,
    {"Settings", "Ctrl + ,", [](const DocumentContext& ctx) { menu_settings(ctx.editor_pane); }},
}};

// A function that already takes a `DocumentContext` is entered by its address; the others are
// wrapped in a lambda. The lambdas must not capture anything, since only then do they convert to
// the plain function pointer of `MenuHandler`.
constexpr std::array<MenuItem, 9> HELP_MENU{{
    {"Take a Tour", "", [](const DocumentContext& ctx) { menu_take_tour(ctx.overlays); }},
    MENU_SEPARATOR,
    {"Vesk Syntax", "", &open_syntax_doc},
    {"Themes", "", &open_themes_doc},
    MENU_SEPARATOR,
    {"Check for Updates", "", [](const DocumentContext& ctx) { menu_check_for_updates(*ctx.services.updates, *ctx.io); }},
    {"Reveal Log File", "", [](const DocumentContext& ctx) { reveal_log_command(ctx.overlays, *ctx.io); }},
    MENU_SEPARATOR,
    {"About", "", [](const DocumentContext& ctx) { menu_about(ctx.overlays); }},
}};

// The editor's menu: the clipboard, then the symbol commands.
constexpr std::array<MenuItem, 7> EDITOR_MENU{{
    {"Cut", "Ctrl + X", [](const DocumentContext& ctx) { menu_cut(ctx.docs, ctx.editor_pane); }},
    {"Copy", "Ctrl + C", [](const DocumentContext& ctx) { menu_copy(ctx.docs, ctx.editor_pane); }},
    {"Paste", "Ctrl + V", [](const DocumentContext& ctx) { menu_paste(ctx.docs, ctx.editor_pane); }},
    MENU_SEPARATOR,
    {"Go to Definition", "F12", [](const DocumentContext& ctx) { goto_definition_command(ctx, ctx.workbench.editor_pane, ctx.renderer.get(), ctx.input); }},
    {"Find References", "Shift + F12", [](const DocumentContext& ctx) { find_references_command(ctx.docs, ctx.editor_pane, ctx.overlays, ctx.services, ctx.project, *ctx.io); }},
    {"Rename Symbol", "F2", [](const DocumentContext& ctx) { rename_symbol_command(ctx.docs, ctx.editor_pane, ctx.overlays, ctx.services); }},
}};

// Without the title widths the boxes stand 24 apart, as if every title were empty.
constexpr float TITLE_PADDING = 24.0f;

// Null both without a renderer and with an empty slot, so callers need one test to know whether
// text can be measured. The atlas stays owned by the renderer.
const render::GlyphAtlas* ui_atlas(render::Renderer* renderer) noexcept {
  return renderer ? renderer->atlases[render::SLOT_UI].get() : nullptr;
}

}  // namespace

// The spans point at tables with static lifetime, so a caller may keep them.
std::span<const MenuItem> menu_items(std::size_t menu) noexcept {
  switch (menu) {
    case 0: return FILE_MENU;
    case 1: return EDIT_MENU;
    case 2: return HELP_MENU;
    // An unknown index yields an empty table, in which no row can be found.
    default: return {};
  }
}

// The handlers come out of `FILE_MENU` itself, so a chord and a click on its row run the same
// function.
MenuHandler file_menu_chord(const config::KeyChord& chord) noexcept {
  // The File menu's entries whose chords no action binds by default: its text shows them
  // ("Ctrl + Shift + N"), so they must do what it says.
  struct FileChord {
    std::uint8_t key;
    MenuHandler handler;
  };
  // Index 7 is Quit because the separators at 3 and 6 count. The keys are lower-case letters and
  // are compared as they are.
  static constexpr FileChord CHORDS[] = {{'n', FILE_MENU[0].handler}, {'o', FILE_MENU[1].handler}, {'q', FILE_MENU[7].handler}};
  // The modifiers must match exactly: Ctrl+Shift+N passes, while Ctrl+Shift+Alt+N yields no
  // handler.
  if (!chord.ctrl || !chord.shift || chord.alt || chord.gui) return nullptr;
  for (const FileChord& entry : CHORDS) {
    if (chord.key == entry.key) return entry.handler;
  }
  return nullptr;
}

// Adds up the widths of the titles before this one. With "File" 30 wide and "Edit" 32 wide, "Help"
// begins at (30 + 24) + (32 + 24) = 110.
geometry::Rect menu_title_box(render::Renderer* renderer, std::size_t menu) {
  float x = 0;
  // The second bound keeps the index inside `MENU_TITLES` when `menu` is out of range.
  for (std::size_t i = 0; i < menu && i < MENU_COUNT; ++i) x += render::measure_ui_text(renderer, MENU_TITLES[i]) + TITLE_PADDING;
  // The box keeps its x but has no size, so there is nothing to hit.
  if (!ui_atlas(renderer) || menu >= MENU_COUNT) return {x, 0, 0, 0};
  return {x, 0, render::measure_ui_text(renderer, MENU_TITLES[menu]) + TITLE_PADDING, MENU_BAR_HEIGHT};
}

// The index found is also the menu's index, because `menu_layout` adds the title boxes in menu
// order from 0.
std::optional<std::size_t> menu_title_at(const ui::MenuLayout& layout, float x, float y) noexcept {
  for (std::size_t i = 0; i < layout.titles.size(); ++i) {
    if (layout.titles[i].contains(x, y)) return i;
  }
  return std::nullopt;
}

// Separators are answered before the font is looked up, so they keep their 9 points even without
// one, while other rows drop to 0.
float menu_item_height(render::Renderer* renderer, const MenuItem& item) {
  if (item.separator) return MENU_SEPARATOR_HEIGHT;
  const render::GlyphAtlas* atlas = ui_atlas(renderer);
  return atlas ? atlas->line_height + 4 : 0.0f;
}

// Leaves x and y at 0 for the caller to set. With a line height of 18, two items and a separator
// give 2 + 4 + 22 + 22 + 9 = 59 points of height.
geometry::Rect menu_size(render::Renderer* renderer, std::span<const MenuItem> items) {
  if (!ui_atlas(renderer)) return {};
  float widest = 0;
  float height = MENU_ITEM_TOP + 4;
  for (const MenuItem& item : items) {
    height += menu_item_height(renderer, item);
    if (item.separator) continue;
    float width = render::measure_ui_text(renderer, item.label);
    // Label and shortcut are added up per row, and the widest row wins. A label of 60 with a
    // shortcut of 80 needs 60 + 80 + 32 = 172, and the menu becomes 172 + 32 = 204 wide.
    if (!item.shortcut.empty()) width += render::measure_ui_text(renderer, item.shortcut) + 32;
    widest = std::max(widest, width);
  }
  return {0, 0, widest + 32, height};
}

// For an index without a table this would still give a small box made of margins, which is why
// `menu_layout` checks the index first.
geometry::Rect dropdown_rect(render::Renderer* renderer, std::size_t menu) {
  geometry::Rect rect = menu_size(renderer, menu_items(menu));
  rect.x = menu_title_box(renderer, menu).x;
  rect.y = MENU_BAR_HEIGHT;
  return rect;
}

geometry::Rect context_menu_rect(render::Renderer* renderer, const ContextMenu& menu, float window_width,
                           float window_height) {
  geometry::Rect rect = menu_size(renderer, menu.items);
  // With an anchor at 950, a size of 200 and a window of 1000, the menu moves to 800. A menu
  // larger than the window would get a negative position; the outer `max` puts it at 0 and lets it
  // run over the far edge instead.
  const auto place = [](float anchor, float size, float window) {
    return std::max(0.0f, anchor + size > window ? window - size : anchor);
  };
  rect.x = place(menu.anchor_x, rect.width, window_width);
  rect.y = place(menu.anchor_y, rect.height, window_height);
  return rect;
}

// The title boxes are always present, whereas the rectangles of closed menus stay at their
// defaults. Hit tests therefore look at the menu's own state as well.
ui::MenuLayout menu_layout(render::Renderer* renderer, const MenuBarState& bar, const ContextMenu& context,
                           float window_width, float window_height) {
  ui::MenuLayout layout;
  for (std::size_t i = 0; i < MENU_COUNT; ++i) layout.titles.push_back(menu_title_box(renderer, i));
  if (bar.open_menu && *bar.open_menu < MENU_COUNT) layout.dropdown = dropdown_rect(renderer, *bar.open_menu);
  if (context.open) layout.context_menu = context_menu_rect(renderer, context, window_width, window_height);
  return layout;
}

// Walks down the rows, adding up the same heights that `menu_size` used; the two must agree, or
// hits drift away from the rows.
std::optional<std::size_t> menu_row_at(render::Renderer* renderer, std::span<const MenuItem> items,
                                       const geometry::Rect& rect, float x, float y) {
  if (!rect.contains(x, y)) return std::nullopt;
  float top = rect.y + MENU_ITEM_TOP;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const float height = menu_item_height(renderer, items[i]);
    // The lower edge belongs to the next row. With the rectangle at y 30 and rows 22 high, the
    // first row covers 32 up to 54, and 54 itself is in the second.
    if (y >= top && y < top + height) return i;
    top += height;
  }
  return std::nullopt;
}

void menu_bar_hover(MenuBarState& state, render::Renderer* renderer, const ui::MenuLayout& layout, float x, float y) {
  if (!state.open_menu) return;
  if (std::optional<std::size_t> title = menu_title_at(layout, x, y)) {
    // The hovered index refers to the open menu's table, so it is dropped on a switch: row 15 of
    // Edit has no counterpart among the 8 rows of File.
    if (*title != *state.open_menu) {
      state.open_menu = title;
      state.hovered_item.reset();
    }
    return;
  }
  // `layout.dropdown` belongs to the menu that was open when the layout was made. After a switch
  // the layout must be made again before rows are looked up.
  const std::span<const MenuItem> items = menu_items(*state.open_menu);
  const std::optional<std::size_t> row = menu_row_at(renderer, items, layout.dropdown, x, y);
  state.hovered_item = row && !items[*row].separator ? row : std::nullopt;
}

MenuClick menu_bar_click(MenuBarState& state, render::Renderer* renderer, const ui::MenuLayout& layout, float x,
                         float y) {
  if (std::optional<std::size_t> title = menu_title_at(layout, x, y)) {
    // With no menu open the comparison is false, since an empty optional never equals a found
    // title, and the title's menu opens.
    state.open_menu = state.open_menu == title ? std::nullopt : title;
    state.hovered_item.reset();
    return {};
  }
  if (!state.open_menu) return {nullptr, true};
  // The index is copied out because the next line resets the whole state.
  const std::size_t menu = *state.open_menu;
  state = MenuBarState{};
  const std::span<const MenuItem> items = menu_items(menu);
  const std::optional<std::size_t> row = menu_row_at(renderer, items, layout.dropdown, x, y);
  // A press on a separator, a margin or outside the dropdown ends here with `pass_through` false:
  // it closes the menu and does not reach what lies underneath.
  if (!row || items[*row].separator) return {};
  return {items[*row].handler, false};
}

// The rows come from the menu's own list, which may be longer than the constant table it was
// opened with.
void context_menu_hover(ContextMenu& menu, render::Renderer* renderer, const ui::MenuLayout& layout, float x,
                        float y) {
  if (!menu.open) return;
  const geometry::Rect& rect = layout.context_menu;
  const std::optional<std::size_t> row = menu_row_at(renderer, menu.items, rect, x, y);
  menu.hovered_item = row && !menu.items[*row].separator ? row : std::nullopt;
}

MenuClick context_menu_click(ContextMenu& menu, render::Renderer* renderer, const ui::MenuLayout& layout, float x,
                             float y) {
  if (!menu.open) return {nullptr, true};
  const geometry::Rect& rect = layout.context_menu;
  const std::optional<std::size_t> row = menu_row_at(renderer, menu.items, rect, x, y);
  const MenuHandler handler = row && !menu.items[*row].separator ? menu.items[*row].handler : nullptr;
  // Tested apart from the row, because a missing row can also mean the margin inside the menu,
  // where the press must not pass through.
  const bool outside = !rect.contains(x, y);
  close_context_menu(menu);
  return {handler, outside};
}

// Items and anchor stay until the next opening replaces them, so `open` alone tells whether the
// menu is there.
void close_context_menu(ContextMenu& menu) noexcept {
  menu.open = false;
  menu.hovered_item.reset();
}

// The items are copied so that rows can be added for one opening without touching the table.
// `items` must not point into `menu.items`, because a vector cannot be assigned from its own
// elements.
void open_context_menu(ContextMenu& menu, std::span<const MenuItem> items, float x, float y) {
  menu.items.assign(items.begin(), items.end());
  menu.hovered_item.reset();
  menu.anchor_x = x;
  menu.anchor_y = y;
  menu.open = true;
}

void open_editor_context_menu(Overlays& overlays, ProjectState& project, float x, float y,
                              std::optional<std::string_view> speaker, bool note_exists) {
  ContextMenu& menu = overlays.context_menu;
  // This replaces the whole item list, so the speaker's rows can only be added afterwards.
  open_context_menu(menu, EDITOR_MENU, x, y);
  // Cleared even when no speaker is given, so that the target of an earlier opening does not
  // linger.
  project.speaker_target.reset();
  if (!speaker) return;
  project.speaker_target.emplace(*speaker);
  menu.items.push_back(MENU_SEPARATOR);
  // Only the label depends on `note_exists`; both cases run the same handler. The menu grows from
  // 7 rows to 9.
  menu.items.push_back({note_exists ? "Go to Actor" : "Create Actor", "",
                        [](const DocumentContext& ctx) { goto_or_create_actor(ctx, ctx.input); }});
}

}  // namespace bh::app
