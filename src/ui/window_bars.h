#pragma once
// The bars around the editor: the activity bar along the left edge, which picks the
// sidebar's view, and the tab strip along the top of the editor area.

#include <cstdint>
#include <optional>

#include "editor/find.h"
#include "project/tabs.h"
#include "project/workspace_file.h"
#include "ui/draw_context.h"

namespace bh::ui {

// The item ids of the activity bar, as its hover word stores them.
inline constexpr std::uint8_t ACTIVITY_SETTINGS_ID = 7;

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

// The top of activity item k (0 files, 1 actors, 2 locations, 3 search) and of the
// settings item, for a window `window_height` high.
inline float activity_item_y(std::size_t item) noexcept { return 44.0f + 36.0f * static_cast<float>(item); }
inline float activity_settings_y(float window_height) noexcept { return window_height - 60; }

Status draw_activity_bar(const DrawContext& ctx, const ActivityBarState& state);

// The tab strip's pointer state, written by the event handler.
struct TabStripState {
  std::optional<std::size_t> hovered_close;  // the tab whose close button is under the pointer
  std::optional<std::size_t> dragged;        // the tab being dragged
  std::optional<std::size_t> drop_position;  // where it would land, 0 ..= tab count
};

// The strip (when there is a tab) at the top of the editor area's inner rectangle; the
// close buttons may be drawn apart from the rest (nothing overlaps them).
enum class TabStripPart : std::uint8_t { tabs, close_buttons, all };
Status draw_tab_strip(const DrawContext& ctx, const project::TabList& tabs, const TabStripState& state, float x,
                      float y, float width, TabStripPart part = TabStripPart::all);

// The tab strip and, below it, the find bar, drawn texture by texture: their texts in the
// interface font, then their icons, then the find bar's fields.
Status draw_editor_bars(const DrawContext& ctx, const project::TabList& tabs, const TabStripState& state,
                        const editor::FindState& find, float x, float y, float width);

}  // namespace bh::ui
