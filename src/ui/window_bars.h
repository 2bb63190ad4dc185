#pragma once
// The bars around the editor: the activity bar along the left edge, which picks the
// sidebar's view, and the tab strip along the top of the editor area with its hit tests.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "editor/find.h"
#include "geometry/geometry.h"
#include "project/tabs.h"
#include "project/workspace_file.h"
#include "render/icons.h"
#include "ui/chrome.h"
#include "ui/draw_context.h"

namespace bh::ui {

// The item ids of the activity bar, as its hover word stores them.
inline constexpr std::uint8_t ACTIVITY_SETTINGS_ID = 7;

// The left activity bar's items from the top: the sidebar view each opens (none for the
// settings item at the bar's foot), the id the hover word stores, its icon and its tooltip.
struct LeftActivityItem {
  std::optional<project::SidebarView> view;
  std::uint8_t id;
  std::uint8_t icon;
  std::string_view title;
};
inline constexpr std::size_t LEFT_ACTIVITY_SETTINGS = 4;
inline constexpr LeftActivityItem LEFT_ACTIVITY_ITEMS[5] = {
    {project::SidebarView::files, 0, render::icon_folder, "Files"},
    {project::SidebarView::actors, 1, render::icon_person, "Actors"},
    {project::SidebarView::locations, 2, render::icon_map_pin, "Locations"},
    {project::SidebarView::search, 3, render::icon_search, "Search"},
    {std::nullopt, ACTIVITY_SETTINGS_ID, render::icon_gear, "Settings"},
};

// Both bars stack their items' 20-point icons from the same top at the same pitch, inset
// from the bar's left edge.
inline constexpr float ACTIVITY_ITEM_TOP = 44;
inline constexpr float ACTIVITY_ITEM_PITCH = 36;
inline constexpr float ACTIVITY_ICON_INSET = 14;
inline constexpr float ACTIVITY_ICON_SIZE = 20;

// The smallest window the workbench is laid out for (settings.json refuses less too): the
// left bar's settings item at its foot stays below its other items, and the panels give
// way down to the editor's least width. The window is kept from being made smaller.
inline constexpr std::int32_t MIN_WINDOW_WIDTH = 640;
inline constexpr std::int32_t MIN_WINDOW_HEIGHT = 400;
static_assert(ACTIVITY_ITEM_TOP + ACTIVITY_ITEM_PITCH * (LEFT_ACTIVITY_SETTINGS - 1) + ACTIVITY_ICON_SIZE + 4 <
                  MIN_WINDOW_HEIGHT - 60 - 4,
              "the settings item's hit band meets the item above it at the smallest window");

// An activity bar as the frame lays it out: the bar, and per item its 20-point icon
// square and the rectangle a press or the hover hits (bounds included). Both bars have
// five items.
struct ActivityBarLayout {
  geometry::Rect bar;
  std::array<geometry::Rect, 5> icons{};
  std::array<geometry::Rect, 5> hits{};
};
// The left bar of a window `window_height` high: the views' items stacked from the top,
// the settings item at the foot; an item is hit over its highlight's height on the icon's
// column.
ActivityBarLayout left_activity_bar_layout(float window_height) noexcept;
// The item of a bar under a point.
std::optional<std::size_t> activity_item_at(const ActivityBarLayout& bar, float x, float y) noexcept;

struct ActivityBarState {
  bool project_open = false;
  bool sidebar_open = false;
  project::SidebarView view = project::SidebarView::files;
  std::optional<std::uint8_t> hover;  // the item id under the pointer (low 4 bits)
  // The shortcut helper's view of the keyboard: with Ctrl alone held the items show the
  // digit that picks them.
  bool ctrl_held = false;
  bool alt_held = false;
};
void draw_activity_bar(const DrawContext& ctx, const ActivityBarState& state, const ActivityBarLayout& layout);

// The tab strip's pointer state, written by the event handler.
struct TabStripState {
  std::optional<std::size_t> hovered_close;  // the tab whose close button is under the pointer
  std::optional<std::size_t> dragged;        // the tab being dragged
  std::optional<std::size_t> drop_position;  // where it would land, 0 ..= tab count
};

// The strip's measures: a tab is its title plus the unsaved marker "*" (room kept whether
// or not the tab is unsaved) plus 24 on each side, both texts in the interface font; tabs
// stand 1 apart from the strip's left edge, and each has a close circle of radius 10
// centred 14 from its right edge in the middle of the strip.
inline constexpr float TAB_SIDE_PADDING = 24;
inline constexpr float TAB_GAP = 1;
inline constexpr float TAB_CLOSE_RADIUS = 10;
inline constexpr float TAB_CLOSE_INSET = 14;
inline constexpr std::string_view UNSAVED_MARKER = "*";

// The tab strip as the frame lays it out along the top of the editor area: the strip (no
// height while there is no tab) and each tab's box, the strip's height, in strip order,
// with its title's width. The drawing, the presses, the close buttons' hover, the drag's
// drop position and the tab menu all read it.
struct TabBox {
  geometry::Rect rect;
  float title_width = 0;
};
struct TabStripLayout {
  geometry::Rect strip;
  std::vector<TabBox> tabs;
};
// Lays the strip out in place (its boxes' storage is kept from frame to frame).
void lay_out_tab_strip(TabStripLayout& layout, const project::TabList& tabs, float x, float y, float width,
                       const geometry::MeasureText& measure);

// The tab under a point of the strip, its close button included.
std::optional<std::size_t> tab_at_point(const TabStripLayout& layout, float x, float y) noexcept;
// Whether a point lies on a tab's close circle (its edge included).
bool tab_close_holds(const TabStripLayout& layout, std::size_t tab, float x, float y) noexcept;

enum class TabHitKind : std::uint8_t { none, press, close };
struct TabHit {
  TabHitKind kind = TabHitKind::none;
  std::size_t index = 0;
  friend bool operator==(const TabHit&, const TabHit&) = default;
};
// The tab and part under a point: a close circle asks to close its tab; any other point of
// a tab presses it and is recorded in the list's press record, from which a drag starts.
TabHit tab_bar_hit(const TabStripLayout& layout, project::TabList& tabs, float x, float y) noexcept;
// Where a tab dragged to x lands: before the first tab whose middle lies right of x, or
// at the last tab.
std::size_t tab_drop_position(const TabStripLayout& layout, float x) noexcept;

// The strip (when there is a tab) as laid out; the close buttons may be drawn apart from
// the rest (nothing overlaps them).
enum class TabStripPart : std::uint8_t { tabs, close_buttons, all };
void draw_tab_strip(const DrawContext& ctx, const project::TabList& tabs, const TabStripState& state,
                      const TabStripLayout& layout, TabStripPart part = TabStripPart::all);

// The tab strip and, below it, the find bar, each as the frame laid it out, drawn texture
// by texture: their texts in the interface font, then their icons, then the find bar's
// fields.
void draw_editor_bars(const DrawContext& ctx, const project::TabList& tabs, const TabStripState& state,
                        const TabStripLayout& strip, const editor::FindState& find, const FindBarLayout& find_bar);

}  // namespace bh::ui
