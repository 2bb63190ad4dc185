#include "ui/window_bars.h"

#include "project/tab_strip.h"
#include "render/icons.h"
#include "ui/chrome.h"
#include "ui/text_layout.h"
#include "ui/widgets.h"

namespace bh::ui {
namespace {

constexpr std::uint8_t UI = render::SLOT_UI;

struct ActivityItem {
  project::SidebarView view;
  std::uint8_t id;
  std::uint8_t icon;
};
constexpr ActivityItem ACTIVITY_ITEMS[4] = {
    {project::SidebarView::files, 0, render::icon_folder},
    {project::SidebarView::actors, 1, render::icon_person},
    {project::SidebarView::locations, 2, render::icon_map_pin},
    {project::SidebarView::search, 3, render::icon_search},
};

bool hover_is(const std::optional<std::uint8_t>& hover, std::uint8_t id) { return hover && (*hover & 0x0F) == id; }

}  // namespace

Status draw_activity_bar(const DrawContext& ctx, const ActivityBarState& state) {
  const float bar_height = ctx.window_height - 60;
  BH_TRY(fill_rect(ctx, 0, MENU_BAR_HEIGHT, ACTIVITY_BAR_WIDTH, bar_height, 0, ctx.color(ThemeColor::panel_bg)));
  BH_TRY(fill_rect(ctx, 47, MENU_BAR_HEIGHT, 1, bar_height, 1.0f, ctx.color(ThemeColor::panel_border)));
  const render::Color icon = ctx.color(ThemeColor::file_tree_file_text);
  for (std::size_t k = 0; k < 4; ++k) {
    const ActivityItem& item = ACTIVITY_ITEMS[k];
    const float y = activity_item_y(k);
    if (state.sidebar_open && state.project_open && state.view == item.view) {
      BH_TRY(fill_rounded(ctx, 4, y - 4, 40, 28, 4, 0.5f, ctx.color(ThemeColor::file_tree_selected_bg)));
    } else if (state.project_open && hover_is(state.hover, item.id)) {
      BH_TRY(fill_rounded(ctx, 4, y - 4, 40, 28, 4, 0.5f, ctx.color(ThemeColor::controls_bg_hover)));
    }
    BH_TRY(draw_icon(ctx, item.icon, 14, y, 20, 20, 1.0f, state.project_open ? icon : with_alpha(icon, 0.4f)));
    if (state.project_open && state.ctrl_held && !state.alt_held) {
      BH_TRY(draw_digit_badge(ctx, 14, y, static_cast<char>('1' + k)));
    }
  }
  const float settings_y = activity_settings_y(ctx.window_height);
  if (hover_is(state.hover, ACTIVITY_SETTINGS_ID)) {
    BH_TRY(fill_rounded(ctx, 4, settings_y - 4, 40, 28, 4, 0.5f, ctx.color(ThemeColor::controls_bg_hover)));
  }
  return draw_icon(ctx, render::icon_gear, 14, settings_y, 20, 20, 1.0f, icon);
}

Status draw_tab_strip(const DrawContext& ctx, const project::TabList& tabs, const TabStripState& state, float x0,
                      float y, float width, TabStripPart part) {
  if (tabs.empty()) return {};
  const float strip = project::TAB_STRIP_HEIGHT;
  const auto measure = [&](std::string_view text) { return text_width(ctx, UI, text); };
  const render::Color text = ctx.color(ThemeColor::tab_bar_text);
  const bool all = part == TabStripPart::all;
  if (all || part == TabStripPart::tabs) {
    BH_TRY(fill_rect(ctx, x0, y, width, strip, 0.8f, ctx.color(ThemeColor::tab_bar_bg)));
    BH_TRY(fill_rect(ctx, x0, y + strip - 1, width, 1, 0.9f, ctx.color(ThemeColor::tab_bar_border)));
    const float title_y = y + (strip - ctx.line_height(UI)) / 2;
    float x = x0;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      const project::Tab& tab = tabs[i];
      const bool active = tabs.active_index() == i;
      const bool dragged = state.dragged == i;
      const float w = project::tab_width(tab.title, measure);
      BH_TRY(fill_rounded(ctx, x, y, w, strip - 1, 4, dragged ? 0.4f : 0.85f,
                          ctx.color(active ? ThemeColor::tab_bar_active_bg : ThemeColor::tab_bar_inactive_bg)));
      if (active) BH_TRY(fill_rect(ctx, x, y + strip - 1, w, 1, 0.95f, ctx.color(ThemeColor::tab_bar_active_bg)));
      const render::Color title = with_alpha(text, dragged ? 0.4f : active ? text.a : 0.6f);
      BH_TRY(draw_text_run(ctx, UI, tab.title, x + 12, title_y, title));
      if (tab.dirty) BH_TRY(draw_text_run(ctx, UI, project::UNSAVED_MARKER, x + 12 + measure(tab.title), title_y, title));
      if (state.hovered_close == i) {
        BH_TRY(fill_rounded(ctx, x + w - 24, y + 8, 20, 20, 10, 0.92f, ctx.color(ThemeColor::controls_bg_hover)));
      }
      BH_TRY(fill_rect(ctx, x + w, y, 1, strip - 1, 0.9f, ctx.color(ThemeColor::tab_bar_border)));
      x += w + project::TAB_GAP;
    }
    if (state.dragged && state.drop_position) {
      float bar = x0;
      for (std::size_t i = 0; i < std::min(*state.drop_position, tabs.size()); ++i) {
        bar += project::tab_width(tabs[i].title, measure) + project::TAB_GAP;
      }
      BH_TRY(fill_rect(ctx, bar - 1, y + 2, 2, 32, 1.0f, text));
    }
  }
  if (!all && part != TabStripPart::close_buttons) return {};
  float x = x0;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const float w = project::tab_width(tabs[i].title, measure);
    const float alpha = state.hovered_close == i ? text.a : tabs.active_index() == i ? 0.6f : 0.4f;
    BH_TRY(draw_icon(ctx, render::icon_close, x + w - 20, y + 12, 12, 12, 0.95f, with_alpha(text, alpha)));
    x += w + project::TAB_GAP;
  }
  return {};
}

Status draw_editor_bars(const DrawContext& ctx, const project::TabList& tabs, const TabStripState& state,
                        const editor::FindState& find, float x, float y, float width) {
  const float find_y = y + project::TAB_STRIP_HEIGHT;
  BH_TRY(draw_tab_strip(ctx, tabs, state, x, y, width, TabStripPart::tabs));
  BH_TRY(draw_find_bar(ctx, find, x, find_y, width, FindBarPart::rows_and_texts));
  BH_TRY(draw_tab_strip(ctx, tabs, state, x, y, width, TabStripPart::close_buttons));
  BH_TRY(draw_find_bar(ctx, find, x, find_y, width, FindBarPart::icons));
  return draw_find_bar(ctx, find, x, find_y, width, FindBarPart::fields);
}

}  // namespace bh::ui
