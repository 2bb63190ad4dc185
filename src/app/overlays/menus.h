#pragma once
// The menu bar along the top of the window ("File", "Edit", "Help") and the context menus
// that open at the pointer: their item tables, their geometry and their hit tests. The
// frame keeps their rectangles (`menu_layout`) and draws the bar, an open dropdown and an
// open context menu from that record, which the hit tests below read too, so what is hit
// is what is drawn; the event handler feeds pointer motion and presses to them
// (overlay_input.h).
//
// Geometry is in window points. Texts are measured in the interface font (atlas slot 1);
// without that font no rectangle has a size and nothing can be hit.
//
// A menu item calls its handler directly with the workspace's records (`DocumentContext`);
// it does not go through the pending-command slot. A handler's table entry hands the
// function it runs the records that function takes.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/geometry.h"
#include "config/keys.h"
#include "ui/text_layout.h"
#include "ui/widgets.h"

namespace bh::render {
struct Renderer;
}

namespace bh::app {

struct App;
struct DocumentContext;
struct Overlays;
struct ProjectState;

using MenuHandler = void (*)(const DocumentContext& ctx);

// One menu row. The shortcut text is display text only: it is not derived from the live
// hotkeys. A separator has an empty label and no handler.
struct MenuItem {
  std::string_view label;
  std::string_view shortcut;
  MenuHandler handler = nullptr;
  bool separator = false;
};
// The line between groups of rows, in every menu.
inline constexpr MenuItem MENU_SEPARATOR{{}, {}, nullptr, true};

// The menu bar's titles, left to right, and their item tables.
inline constexpr std::size_t MENU_COUNT = 3;
inline constexpr std::array<std::string_view, MENU_COUNT> MENU_TITLES{"File", "Edit", "Help"};
std::span<const MenuItem> menu_items(std::size_t menu) noexcept;
// The File menu entry that Ctrl+Shift+N, Ctrl+Shift+O or Ctrl+Shift+Q runs when no
// binding takes the chord first; none for any other chord.
MenuHandler file_menu_chord(const config::KeyChord& chord) noexcept;

// The menu bar's state: which menu is open and which of its items is under the pointer.
struct MenuBarState {
  std::optional<std::size_t> open_menu;
  std::optional<std::size_t> hovered_item;
};

// A context menu: the items it shows (a constant table, or its own room for the editor's
// menu), the item under the pointer and the point where it opened. What it was opened on
// is kept by the App (`tab_menu_target`, `file_menu_target`, `speaker_target`).
struct ContextMenu {
  std::vector<MenuItem> items;
  std::optional<std::size_t> hovered_item;
  float anchor_x = 0;
  float anchor_y = 0;
  bool open = false;
};

inline constexpr float MENU_BAR_HEIGHT = ui::MENU_BAR_HEIGHT;
inline constexpr float MENU_SEPARATOR_HEIGHT = 9.0f;
// Items are stacked from this far below the menu's top.
inline constexpr float MENU_ITEM_TOP = 2.0f;

// Title box i: from where box i - 1 ends, the title's width and a margin on both sides
// wide, the bar's height high. Without the interface font the boxes hold only their
// margins and show nothing.
geometry::Rect menu_title_box(render::Renderer* renderer, std::size_t menu);
// The title boxes, the open menu's dropdown and the open context menu together, as the
// frame keeps them for the drawing and the pointer.
ui::MenuLayout menu_layout(render::Renderer* renderer, const MenuBarState& bar, const ContextMenu& context,
                           float window_width, float window_height);
// The title under a point (within the bar's height, from a box's left edge up to its
// right edge), or none.
std::optional<std::size_t> menu_title_at(const ui::MenuLayout& layout, float x, float y) noexcept;

// The height of one row: a separator's own height, any other item the interface line
// height and a little room.
float menu_item_height(render::Renderer* renderer, const MenuItem& item);
// As wide as the widest label with its margins (and the widest shortcut with a gap
// before it, when there is one); as high as the rows between a thin top and bottom
// margin. An empty table keeps its margins; without the interface font it has no size.
geometry::Rect menu_size(render::Renderer* renderer, std::span<const MenuItem> items);
// The dropdown of a menu: at its title box's left edge, just below the bar.
geometry::Rect dropdown_rect(render::Renderer* renderer, std::size_t menu);
// The context menu at its anchor, moved left or up so that it fits the window where the
// anchor is too close to an edge, never to a negative position.
geometry::Rect context_menu_rect(render::Renderer* renderer, const ContextMenu& menu, float window_width,
                           float window_height);
// The row of a menu at `rect` under the point's y (any x inside the rectangle), counting
// separators; none outside the rectangle or below the last row.
std::optional<std::size_t> menu_row_at(render::Renderer* renderer, std::span<const MenuItem> items,
                                       const geometry::Rect& rect, float x, float y);

// Pointer motion while a menu of the bar is open: over another title, that menu opens
// instead (nothing hovered); inside the open dropdown, the item under the pointer is
// hovered unless it is a separator; elsewhere nothing is hovered.
void menu_bar_hover(MenuBarState& state, render::Renderer* renderer, const ui::MenuLayout& layout, float x, float y);

// What a press does to the menu bar or a context menu: the item's handler to call, if
// any, and whether the press goes on to whatever lies underneath.
struct MenuClick {
  MenuHandler handler = nullptr;
  bool pass_through = false;
};
// A press on a title opens its menu (or closes it when it is the open one); with a menu
// open, any other press closes it and yields the item under it; with none open the press
// passes through.
MenuClick menu_bar_click(MenuBarState& state, render::Renderer* renderer, const ui::MenuLayout& layout, float x,
                         float y);

// Pointer motion and presses on an open context menu. A press anywhere closes it; on an
// item it yields the item's handler, on a separator nothing, and outside the menu it
// passes through.
void context_menu_hover(ContextMenu& menu, render::Renderer* renderer, const ui::MenuLayout& layout, float x,
                        float y);
MenuClick context_menu_click(ContextMenu& menu, render::Renderer* renderer, const ui::MenuLayout& layout, float x,
                             float y);
void close_context_menu(ContextMenu& menu) noexcept;

// Opens a context menu with a constant item table at the pointer.
void open_context_menu(ContextMenu& menu, std::span<const MenuItem> items, float x, float y);
// The editor's context menu: Cut, Copy, Paste, then Go to Definition, Find References and
// Rename Symbol; over a speaker name a separator and "Go to Actor" (when the speaker's
// note exists) or "Create Actor" follow, for the speaker kept as `ProjectState::speaker_target`.
void open_editor_context_menu(Overlays& overlays, ProjectState& project, float x, float y,
                              std::optional<std::string_view> speaker, bool note_exists);

}  // namespace bh::app
