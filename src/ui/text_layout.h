#pragma once
// The small geometric services the immediate-mode interface rests on: where a run of text
// must break to fit a width, the window-size layout of the three main panels, the
// editor's text rectangle, the display row of a text position and the ordered selection
// of a cursor. Drawing code and hit tests call the same functions, so what is drawn and
// what is clicked always agree. Text widths come from `render::measure_text`.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "editor/cursor.h"
#include "editor/line_layout.h"
#include "geometry/geometry.h"
#include "render/atlas.h"
#include "render/renderer.h"

namespace bh::ui {

// The index at which a row of `text` starting at `start` must end to fit `max_width`
// points (word wrap): after the last space that still fits, else before the character
// that does not fit, but never at `start` itself (one wide character still takes its
// row). `end` when everything fits or without an atlas. Characters are measured one code
// point at a time, with the atlas's kerning; the caller skips one space at the break.
std::size_t text_wrap_break(render::GlyphAtlas* atlas, std::string_view text, std::size_t start, std::size_t end,
                            float max_width);

// One row of a wrapped text: the bytes [start, end).
struct TextRow {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const TextRow&, const TextRow&) = default;
};
// The rows the tour card breaks a text into at 352 points in the interface font, as
// `render::measure_multiline_text` counts them: once a character after the row's first
// takes the row past the width, the row ends at its last space (the next starting after
// it) or before that character. At least one row.
std::vector<TextRow> tour_text_rows(render::Renderer& renderer, std::string_view text);

// Window chrome measures, in points.
inline constexpr std::int32_t ACTIVITY_BAR_WIDTH = 48;
inline constexpr std::int32_t MENU_BAR_HEIGHT = 36;
inline constexpr std::int32_t STATUS_BAR_HEIGHT = 24;
inline constexpr float TAB_STRIP_HEIGHT = 36;
inline constexpr float FIND_ROW_HEIGHT = 28;

struct PanelLayout {
  geometry::Rect sidebar;
  geometry::Rect editor;
  geometry::Rect right_panel;
  friend bool operator==(const PanelLayout&, const PanelLayout&) = default;
};

// The three panels of a window W x H points with a sidebar S and a right-hand panel R
// wide: the activity bars take 48 points at either edge, the menu bar the 36 above and
// the status bar the 24 below. The editor area keeps at least MIN_EDITOR_WIDTH: a window
// too narrow for all three narrows the right-hand panel first, then the sidebar (the
// widths asked for stay the caller's, for when the window grows again).
inline constexpr std::int32_t MIN_EDITOR_WIDTH = 200;
PanelLayout panel_layout(std::int32_t window_width, std::int32_t window_height, std::int32_t sidebar_width,
                         std::int32_t right_panel_width) noexcept;

// The height of the find bar: 0 closed, 28 open, 56 with the replace row.
float find_bar_height(bool open, bool replace_row) noexcept;

// The editor's text rectangle inside the editor area with border `border`, below the tab
// strip and the find bar.
geometry::Rect editor_content_rect(const geometry::Rect& editor_area, std::int32_t border,
                                   float find_bar_height) noexcept;

// The display row of a text position: a line past the end maps to the layout's last
// first-row entry, a folded line to the row of the fold that hides it.
std::uint64_t visual_row_of(const editor::LineLayout& layout, std::uint64_t line, std::uint64_t column);

struct SelectionRange {
  editor::TextPosition start;
  editor::TextPosition end;
  friend bool operator==(const SelectionRange&, const SelectionRange&) = default;
};
// The cursor's selection in document order; none without an anchor.
std::optional<SelectionRange> selection_range(const editor::Cursor& cursor) noexcept;

}  // namespace bh::ui
