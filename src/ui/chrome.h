#pragma once
// The fixed furniture of the window around the editor: panel scrollbars, the find bar
// above the editor text and the status bar along the bottom of the window with the
// indexing progress. Drawn every frame from the records; the event handler hit-tests the
// same geometry.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "editor/find.h"
#include "geometry/geometry.h"
#include "ui/draw_context.h"
#include "ui/text_layout.h"

namespace bh::ui {

// A panel's scrollbar: the thumb of a content `content_height` high in the panel's outer
// rectangle below its top inset; nothing when everything fits.
struct ScrollbarSpec {
  float x = 0, y = 0, width = 0, height = 0;  // the panel's outer rectangle
  float top_inset = 0;
  float scroll = 0;
  float content_height = 0;
  bool thumb_hot = false;  // hovered or dragged
};
void draw_panel_scrollbar(const DrawContext& ctx, const ScrollbarSpec& spec);

// The find bar's controls by the id its hover stores, with their tooltips.
inline constexpr std::uint8_t FIND_PREVIOUS_ID = 0, FIND_NEXT_ID = 1, FIND_CLOSE_ID = 2, FIND_REPLACE_ID = 3,
                              FIND_REPLACE_ALL_ID = 4, FIND_CASE_ID = 5, FIND_WORD_ID = 6;
inline constexpr std::size_t FIND_BAR_CONTROL_COUNT = 7;
inline constexpr std::string_view FIND_BAR_TITLES[FIND_BAR_CONTROL_COUNT] = {
    "Previous Match", "Next Match", "Close", "Replace", "Replace All", "Match Case", "Match Whole Word"};

// A control of the bar: its row (0 the find row, 1 the replace row) and its rectangle, one
// row high; the replace row's controls are empty while that row is hidden.
struct FindBarControl {
  std::uint8_t row = 0;
  geometry::Rect rect;
};

// The find bar's geometry for a bar at (x, y) `width` wide in an interface font with the
// advance `em`, with or without its replace row. The frame keeps one for the bar's
// drawing, its hit tests and its tooltips.
struct FindBarLayout {
  float x = 0;
  float y = 0;  // below the tab strip
  float width = 0;
  float em = 7;
  float line_height = 14;  // of the interface font
  bool replace_row = false;
  float count_x = 0;  // the 8 em slot of the match count
  std::array<FindBarControl, FIND_BAR_CONTROL_COUNT> controls{};  // by id
  std::array<geometry::Rect, 2> fields{};  // the needle's and the replacement's (empty while hidden)
};
FindBarLayout find_bar_layout(float x, float y, float width, float em, float line_height, bool replace_row) noexcept;

// The find bar (when open) at the top of the editor area, one FIND_ROW_HEIGHT row, two with
// the replace row.
// Its parts in any order draw the same picture, since none overlaps another; the editor's
// bars draw them by the texture they use (FindBarPart), so the strip and the bar take one
// batch of each.
enum class FindBarPart : std::uint8_t { rows_and_texts, icons, fields, all };
void draw_find_bar(const DrawContext& ctx, const editor::FindState& find, const FindBarLayout& layout,
                     FindBarPart part = FindBarPart::all);

// The window's status bar along the bottom edge, with the progress of work under way (the
// index build, a rename's files) while there is some.
// Work under way that the status line counts: "<activity>: done/total" and a bar.
struct StatusProgress {
  std::string_view activity;  // "Indexing", "Renaming"
  std::uint32_t done = 0;
  std::uint32_t total = 0;
};
void draw_status_bar(const DrawContext& ctx, const std::optional<StatusProgress>& progress);

}  // namespace bh::ui
