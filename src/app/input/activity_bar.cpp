// The activity bars' share of the pointer.

#include "app/input/activity_bar.h"

#include "app/app.h"
#include "app/workspace/project_panels.h"
#include "app/commands/settings_apply.h"
#include "app/commands/story.h"
#include "ui/right_panel.h"

namespace bh::app {
namespace {

using project::RightPanelView;
using project::SidebarView;

// The sidebar view a left strip code opens, from the bar's item table; none for the
// settings item and for no item.
std::optional<SidebarView> sidebar_view_of(std::uint16_t code) noexcept {
  // The table's ids are offset in the same way as in left_strip_hit. The code 0, given for no
  // item, is below 256 and matches nothing.
  for (const ui::LeftActivityItem& item : ui::LEFT_ACTIVITY_ITEMS) {
    if (code == STRIP_FILES + item.id) return item.view;
  }
  return std::nullopt;
}

// The left strip's columns, from the window's left edge.
bool on_left_strip(const ui::ActivityBarLayout& strip, float x) noexcept {
  // Half-open: a bar at 0 that is 48 wide holds x = 47.9 but not 48. The height is not looked at.
  return x >= strip.bar.x && x < strip.bar.x + strip.bar.width;
}

}  // namespace

// Codes start at 256, which leaves 0 free to mean no item. An item with id 7 gives 263, the
// settings code.
std::uint16_t left_strip_hit(const ui::ActivityBarLayout& strip, float x, float y) noexcept {
  const std::optional<std::size_t> item = ui::activity_item_at(strip, x, y);
  return item ? static_cast<std::uint16_t>(STRIP_FILES + ui::LEFT_ACTIVITY_ITEMS[*item].id) : std::uint16_t{0};
}

std::optional<project::RightPanelView> right_strip_hit(const ui::ActivityBarLayout& strip, float x, float y) noexcept {
  const std::optional<std::size_t> item = ui::activity_item_at(strip, x, y);
  if (!item) return std::nullopt;
  return ui::RIGHT_ACTIVITY_ITEMS[*item].view;
}

// The anchor is the icon's rectangle, not the pointer, so the tooltip stays in place while the
// pointer moves within one icon.
std::optional<TooltipTarget> left_strip_tooltip(const ui::ActivityBarLayout& strip, float x, float y) noexcept {
  const std::optional<std::size_t> item = ui::activity_item_at(strip, x, y);
  if (!item) return std::nullopt;
  const geometry::Rect& icon = strip.icons[*item];
  return TooltipTarget{ui::LEFT_ACTIVITY_ITEMS[*item].title, icon.x, icon.y, icon.width, icon.height};
}

std::optional<TooltipTarget> right_strip_tooltip(const ui::ActivityBarLayout& strip, float x, float y) noexcept {
  const std::optional<std::size_t> item = ui::activity_item_at(strip, x, y);
  if (!item) return std::nullopt;
  const geometry::Rect& icon = strip.icons[*item];
  return TooltipTarget{ui::RIGHT_ACTIVITY_ITEMS[*item].title, icon.x, icon.y, icon.width, icon.height};
}

bool activity_bar_press(App& app, float x, float y) {
  const ui::ActivityBarLayout& left = app.workbench.layouts.left_bar;
  const ui::ActivityBarLayout& right = app.workbench.layouts.right_bar;
  const bool project_open = !app.project.project_root.empty();
  if (on_left_strip(left, x)) {
    const std::uint16_t code = left_strip_hit(left, x, y);
    // Settings is handled before the view lookup, which has no view for it, and before any project
    // test, since the page opens without a project.
    if (code == STRIP_SETTINGS) {
      open_settings_page(app);
      return true;
    }
    const std::optional<SidebarView> view = sidebar_view_of(code);
    if (!view) return false;
    // Without a project nothing changes, yet the press still counts as taken and is reported as
    // true.
    if (project_open) set_sidebar_mode(app.chrome, app.input, app.project, *app.io, app.timers, *view);
    return true;
  }
  if (!project_open || x < right.bar.x) return false;
  const std::optional<RightPanelView> view = right_strip_hit(right, x, y);
  if (!view) return false;
  toggle_right_panel_view(app.chrome, app.timers, *view);
  return true;
}

void activity_bar_hover(ui::WorkbenchState& workbench, float x, float y) {
  const ui::ActivityBarLayout& left = workbench.layouts.left_bar;
  const ui::ActivityBarLayout& right = workbench.layouts.right_bar;
  // Cleared first, so that leaving both bars or resting between items drops the old hover. Both
  // bars write this one field, so at most one item is hovered.
  workbench.activity_hover.reset();
  if (x >= right.bar.x) {
    if (const std::optional<RightPanelView> view = right_strip_hit(right, x, y)) {
      // The view's value serves as an index, so RIGHT_ACTIVITY_ITEMS has to list its items in the
      // order of the RightPanelView enumerators.
      workbench.activity_hover = ui::RIGHT_ACTIVITY_ITEMS[static_cast<std::size_t>(*view)].id;
    }
    return;
  }
  if (!on_left_strip(left, x)) return;
  const std::uint16_t code = left_strip_hit(left, x, y);
  if (code == STRIP_SETTINGS) workbench.activity_hover = ui::ACTIVITY_SETTINGS_ID;
  if (const std::optional<SidebarView> view = sidebar_view_of(code)) {
    // The view's own value is stored here, without the 256 offset that the hit codes carry.
    workbench.activity_hover = static_cast<std::uint8_t>(*view);
  }
}

}  // namespace bh::app
