/*
 * Lays out, hit-tests and draws the left activity bar and the tab strip above the editor. The
 * layout functions turn the window's height, or the measured tab titles, into rectangles, and the
 * hit tests and drawing read those same rectangles, so a layout has to be made before either and
 * again when the tabs change. Nothing is kept here between calls: the caller owns the layouts and
 * the pointer state. Of the hit tests only tab_bar_hit writes, leaving a press record in the tab
 * list.
 */
#include "ui/window_bars.h"

#include "render/icons.h"
#include "ui/chrome.h"
#include "ui/text_layout.h"
#include "ui/widgets.h"

namespace bh::ui {
namespace {

constexpr std::uint8_t UI = render::SLOT_UI;

// Only the low four bits hold the item id, so they are masked out before comparing; an empty hover
// matches no item.
bool hover_is(const std::optional<std::uint8_t>& hover, std::uint8_t id) { return hover && (*hover & 0x0F) == id; }

}  // namespace

ActivityBarLayout left_activity_bar_layout(float window_height) noexcept {
  ActivityBarLayout layout;
  layout.bar = {0, MENU_BAR_HEIGHT, ACTIVITY_BAR_WIDTH, window_height - MENU_BAR_HEIGHT - STATUS_BAR_HEIGHT};
  for (std::size_t k = 0; k < layout.icons.size(); ++k) {
    // Both positions count from the window's top, not the bar's: items 0 to 3 stand at 44, 80, 116
    // and 152, while the settings item follows the window's lower edge, at 340 in a window 400
    // high.
    const float y = k == LEFT_ACTIVITY_SETTINGS ? window_height - 60
                                                : ACTIVITY_ITEM_TOP + ACTIVITY_ITEM_PITCH * static_cast<float>(k);
    layout.icons[k] = {ACTIVITY_ICON_INSET, y, ACTIVITY_ICON_SIZE, ACTIVITY_ICON_SIZE};
    // The hit band is the highlight's height.
    layout.hits[k] = {ACTIVITY_ICON_INSET, y - 4, ACTIVITY_ICON_SIZE, ACTIVITY_ICON_SIZE + 8};
  }
  return layout;
}

std::optional<std::size_t> activity_item_at(const ActivityBarLayout& bar, float x, float y) noexcept {
  // Hit bands are 28 high at a pitch of 36, so a point in the 8-point gap between two stacked
  // items finds none.
  for (std::size_t k = 0; k < bar.hits.size(); ++k) {
    if (bar.hits[k].contains(x, y)) return k;
  }
  return std::nullopt;
}

void draw_activity_bar(const DrawContext& ctx, const ActivityBarState& state, const ActivityBarLayout& layout) {
  const geometry::Rect& bar = layout.bar;
  fill_rect(ctx, bar.x, bar.y, bar.width, bar.height, 0, ctx.color(ThemeColor::panel_bg));
  fill_rect(ctx, bar.x + bar.width - 1, bar.y, 1, bar.height, 1.0f, ctx.color(ThemeColor::panel_border));
  const render::Color icon = ctx.color(ThemeColor::file_tree_file_text);
  // Stops before the settings item, which is drawn after the loop because it needs no project: it
  // keeps its full colour and its hover without one, and never gets a selection or a digit.
  for (std::size_t k = 0; k < LEFT_ACTIVITY_SETTINGS; ++k) {
    const LeftActivityItem& item = LEFT_ACTIVITY_ITEMS[k];
    const geometry::Rect& square = layout.icons[k];
    const float x = square.x, y = square.y;
    // The shown view's highlight wins over the hover, so a selected item looks the same with the
    // pointer on it.
    if (state.sidebar_open && state.project_open && state.view == item.view) {
      fill_rounded(ctx, x - 10, y - 4, 40, 28, 4, 0.5f, ctx.color(ThemeColor::file_tree_selected_bg));
    } else if (state.project_open && hover_is(state.hover, item.id)) {
      fill_rounded(ctx, x - 10, y - 4, 40, 28, 4, 0.5f, ctx.color(ThemeColor::controls_bg_hover));
    }
    draw_icon(ctx, item.icon, x, y, square.width, square.height, 1.0f,
                     state.project_open ? icon : with_alpha(icon, 0.4f));
    if (state.project_open && state.ctrl_held && !state.alt_held) {
      // Item 0 shows "1" and item 3 shows "4".
      draw_digit_badge(ctx, x, y, static_cast<char>('1' + k));
    }
  }
  const LeftActivityItem& settings = LEFT_ACTIVITY_ITEMS[LEFT_ACTIVITY_SETTINGS];
  const geometry::Rect& gear = layout.icons[LEFT_ACTIVITY_SETTINGS];
  if (hover_is(state.hover, settings.id)) {
    fill_rounded(ctx, gear.x - 10, gear.y - 4, 40, 28, 4, 0.5f, ctx.color(ThemeColor::controls_bg_hover));
  }
  return draw_icon(ctx, settings.icon, gear.x, gear.y, gear.width, gear.height, 1.0f, icon);
}

void lay_out_tab_strip(TabStripLayout& layout, const project::TabList& tabs, float x, float y, float width,
                       const geometry::MeasureText& measure) {
  layout.tabs.clear();
  layout.strip = {x, y, width, tabs.empty() ? 0.0f : TAB_STRIP_HEIGHT};
  const float marker = measure(UNSAVED_MARKER);
  float left = x;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const float title = measure(tabs[i].title);
    // The marker's width is counted for clean tabs too, so a tab keeps its width when it becomes
    // dirty. With a title of 50 and a marker of 6 the tab is 104 wide and the next starts 105
    // further right. Nothing is fitted to `width`: tabs may run past the strip's end.
    const float w = title + marker + 2 * TAB_SIDE_PADDING;
    layout.tabs.push_back({{left, y, w, TAB_STRIP_HEIGHT}, title});
    left += w + TAB_GAP;
  }
}

std::optional<std::size_t> tab_at_point(const TabStripLayout& layout, float x, float y) noexcept {
  for (std::size_t i = 0; i < layout.tabs.size(); ++i) {
    if (layout.tabs[i].rect.contains(x, y)) return i;
  }
  return std::nullopt;
}

bool tab_close_holds(const TabStripLayout& layout, std::size_t tab, float x, float y) noexcept {
  if (tab >= layout.tabs.size()) return false;
  const geometry::Rect& box = layout.tabs[tab].rect;
  // Squared distances are compared, which needs no root. The centre matches the drawn circle,
  // which spans 24 to 4 points from the tab's right edge.
  const float dx = x - (box.x + box.width - TAB_CLOSE_INSET);
  const float dy = y - (box.y + box.height / 2);
  return dx * dx + dy * dy <= TAB_CLOSE_RADIUS * TAB_CLOSE_RADIUS;
}

TabHit tab_bar_hit(const TabStripLayout& layout, project::TabList& tabs, float x, float y) noexcept {
  const std::optional<std::size_t> tab = tab_at_point(layout, x, y);
  // The index comes from the layout, so it is checked against the list as well, which may have
  // become shorter since the strip was laid out.
  if (!tab || *tab >= tabs.size()) return {};
  // Tested before the press, because the close circle lies inside the tab's box; a close leaves
  // the press record as it was.
  if (tab_close_holds(layout, *tab, x, y)) return {TabHitKind::close, *tab};
  tabs.press = project::TabPress{*tab, true, x};
  return {TabHitKind::press, *tab};
}

std::size_t tab_drop_position(const TabStripLayout& layout, float x) noexcept {
  for (std::size_t i = 0; i < layout.tabs.size(); ++i) {
    const geometry::Rect& box = layout.tabs[i].rect;
    // Two tabs 104 wide at 0 and 105 have their middles at 52 and 157: x = 40 gives 0, x = 52
    // already gives 1, and x = 200 falls through to the last index, also 1. An empty strip gives
    // 0.
    if (box.x + box.width / 2 > x) return i;
  }
  return layout.tabs.empty() ? 0 : layout.tabs.size() - 1;
}

void draw_tab_strip(const DrawContext& ctx, const project::TabList& tabs, const TabStripState& state,
                      const TabStripLayout& layout, TabStripPart part) {
  // Boxes are looked up by tab index below, so a layout made for another number of tabs draws
  // nothing rather than reading past its end.
  if (tabs.empty() || layout.tabs.size() != tabs.size()) return;
  const float x0 = layout.strip.x, y = layout.strip.y, width = layout.strip.width;
  const float strip = TAB_STRIP_HEIGHT;
  const render::Color text = ctx.color(ThemeColor::tab_bar_text);
  const bool all = part == TabStripPart::all;
  if (all || part == TabStripPart::tabs) {
    fill_rect(ctx, x0, y, width, strip, 0.8f, ctx.color(ThemeColor::tab_bar_bg));
    fill_rect(ctx, x0, y + strip - 1, width, 1, 0.9f, ctx.color(ThemeColor::tab_bar_border));
    const float title_y = y + (strip - ctx.line_height(UI)) / 2;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      const project::Tab& tab = tabs[i];
      const bool active = tabs.active_index() == i;
      const bool dragged = state.dragged == i;
      const float x = layout.tabs[i].rect.x, w = layout.tabs[i].rect.width;
      fill_rounded(ctx, x, y, w, strip - 1, 4, dragged ? 0.4f : 0.85f,
                          ctx.color(active ? ThemeColor::tab_bar_active_bg : ThemeColor::tab_bar_inactive_bg));
      // Covers the strip's bottom border (layer 0.9) under the active tab, so that its background
      // runs on through the border row.
      if (active) fill_rect(ctx, x, y + strip - 1, w, 1, 0.95f, ctx.color(ThemeColor::tab_bar_active_bg));
      const render::Color title = with_alpha(text, dragged ? 0.4f : active ? text.a : 0.6f);
      // The title starts 12 in, not the full side padding of 24; the rest goes to the right, where
      // title and marker end 36 before the tab's edge, clear of the close circle that begins at
      // 24.
      draw_text_run(ctx, UI, tab.title, x + 12, title_y, title);
      if (tab.dirty) {
        draw_text_run(ctx, UI, UNSAVED_MARKER, x + 12 + layout.tabs[i].title_width, title_y, title);
      }
      if (state.hovered_close == i) {
        fill_rounded(ctx, x + w - 24, y + 8, 20, 20, 10, 0.92f, ctx.color(ThemeColor::controls_bg_hover));
      }
      fill_rect(ctx, x + w, y, 1, strip - 1, 0.9f, ctx.color(ThemeColor::tab_bar_border));
    }
    if (state.dragged && state.drop_position) {
      // The bar stands at the left edge of the tab the drag would land before.
      const std::size_t at = std::min(*state.drop_position, tabs.size());
      const TabBox& last = layout.tabs.back();
      // A position equal to the tab count has no box of its own, so the bar goes where a further
      // tab would start, one gap after the last.
      const float bar = at < tabs.size() ? layout.tabs[at].rect.x : last.rect.x + last.rect.width + TAB_GAP;
      fill_rect(ctx, bar - 1, y + 2, 2, 32, 1.0f, text);
    }
  }
  if (!all && part != TabStripPart::close_buttons) return;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const geometry::Rect& box = layout.tabs[i].rect;
    // The hovered button takes the text's own alpha, even on an inactive tab; otherwise the active
    // tab's cross is stronger than the others.
    const float alpha = state.hovered_close == i ? text.a : tabs.active_index() == i ? 0.6f : 0.4f;
    draw_icon(ctx, render::icon_close, box.x + box.width - 20, y + 12, 12, 12, 0.95f, with_alpha(text, alpha));
  }
}

void draw_editor_bars(const DrawContext& ctx, const project::TabList& tabs, const TabStripState& state,
                        const TabStripLayout& strip, const editor::FindState& find, const FindBarLayout& find_bar) {
  // The two strip calls together draw what the part `all` would. Each checks the layout's tab
  // count itself, so a layout that doesn't match leaves out the tabs and their crosses alike,
  // while the find bar's calls still run.
  draw_tab_strip(ctx, tabs, state, strip, TabStripPart::tabs);
  draw_find_bar(ctx, find, find_bar, FindBarPart::rows_and_texts);
  draw_tab_strip(ctx, tabs, state, strip, TabStripPart::close_buttons);
  draw_find_bar(ctx, find, find_bar, FindBarPart::icons);
  return draw_find_bar(ctx, find, find_bar, FindBarPart::fields);
}

}  // namespace bh::ui
