/*
 * Computes row breaks, panel rectangles, display rows and selection ranges from what the caller
 * passes in, without drawing and without keeping state between calls. Both wrapping functions walk
 * the text one code point at a time, add up advances from an atlas and remember the last space as
 * the place to break. The first finds a single break, the second repeats the walk until the text
 * is used up. The rectangle functions are plain arithmetic in points.
 */
#include "ui/text_layout.h"

#include <algorithm>

#include "io/utf8.h"

namespace bh::ui {

std::size_t text_wrap_break(render::GlyphAtlas* atlas, std::string_view text, std::size_t start, std::size_t end,
                            float max_width) {
  end = std::min(end, text.size());
  if (atlas == nullptr || start >= end) return end;
  // Kerning is divided by the display scale before it joins the sum, while advances are added as
  // they come, so that both count in the unit of `max_width`.
  const float unscale = 1.0f / atlas->display_scale;
  float width = 0;
  std::optional<std::size_t> last_space;
  char32_t previous = 0;
  std::uint8_t previous_font = 0;
  bool first = true;
  for (std::size_t at = start; at < end;) {
    const io::Decoded decoded = io::utf8_decode(text, at);
    const char32_t c = decoded.code_point;
    if (c == U' ') {
      width += atlas->space_advance;
      last_space = at;
      // Font 0 lets the character after a space be kerned against that space, whatever font the
      // word before it came from.
      previous_font = 0;
    } else {
      auto glyph = render::glyph_lookup(*atlas, c);
      // A character that cannot be had measures nothing, as it draws nothing.
      const render::Glyph found = glyph ? *glyph : render::Glyph{};
      if (!first && previous_font == 0 && found.font == 0) width += atlas->kerning(previous, c) * unscale;
      width += found.advance;
      previous_font = found.font;
    }
    // A space is recorded before this test, so a space that itself overflows becomes the break and
    // the row ends in front of it.
    if (width > max_width) {
      if (last_space) return *last_space;
      return first ? at + decoded.length : at;
    }
    previous = c;
    first = false;
    at += decoded.length;
  }
  return end;
}

std::vector<TextRow> tour_text_rows(render::Renderer& renderer, std::string_view text) {
  render::GlyphAtlas* atlas = renderer.atlases[render::SLOT_UI].get();
  const auto width_of = [&](char32_t c) -> float {
    if (atlas == nullptr || c == U'\n') return 0;
    if (c == U'\t') return static_cast<float>(renderer.tab_width) * atlas->cell_advance;
    if (c == U' ') return atlas->space_advance;
    auto glyph = render::glyph_lookup(*atlas, c);
    return glyph ? glyph->advance : 0.0f;
  };
  std::vector<TextRow> rows;
  std::size_t q = 0;
  while (q < text.size()) {
    float width = 0;
    std::optional<std::size_t> last_space;
    std::size_t offset = q;
    for (; offset < text.size(); offset += io::utf8_decode(text, offset).length) {
      const char32_t c = io::utf8_decode(text, offset).code_point;
      width += width_of(c);
      if (c == U' ') last_space = offset;
      if (offset != q && width > render::MULTILINE_WRAP_WIDTH) break;
    }
    if (offset >= text.size()) {
      rows.push_back({q, text.size()});
      break;
    }
    // Without a space both stay at the overflowing character, which the test above keeps beyond
    // `q`; with one, `next` is at least `q + 1`. Either way the next row starts further on, so the
    // outer loop ends.
    std::size_t end = offset, next = offset;
    if (last_space && *last_space + 1 > q) {
      end = *last_space;
      next = *last_space + 1;
    }
    rows.push_back({q, end});
    q = next;
  }
  if (rows.empty()) rows.push_back({0, 0});
  return rows;
}

PanelLayout panel_layout(std::int32_t window_width, std::int32_t window_height, std::int32_t sidebar_width,
                         std::int32_t right_panel_width) noexcept {
  const std::int32_t W = window_width, H = window_height;
  std::int32_t S = std::max(0, sidebar_width), R = std::max(0, right_panel_width);
  // With W = 400 and S = R = 200 the editor would get 400 - 400 - 96 = -96, so 296 are short: the
  // right panel gives its 200, the sidebar the other 96, and the editor ends at 400 - 0 - 104 - 96
  // = 200.
  std::int32_t short_by = MIN_EDITOR_WIDTH - (W - R - S - 2 * ACTIVITY_BAR_WIDTH);
  if (short_by > 0) {
    const std::int32_t from_right = std::min(short_by, R);
    R -= from_right;
    short_by -= from_right;
    S -= std::min(short_by, S);
  }
  // Whole points all through, so the float rectangles hold them exactly.
  const auto f = [](std::int32_t v) { return static_cast<float>(v); };
  const float height = f(H - MENU_BAR_HEIGHT - STATUS_BAR_HEIGHT);
  PanelLayout layout;
  layout.sidebar = {ACTIVITY_BAR_WIDTH, MENU_BAR_HEIGHT, f(S), height};
  layout.editor = {f(S + ACTIVITY_BAR_WIDTH), MENU_BAR_HEIGHT, f(W - R - S - 2 * ACTIVITY_BAR_WIDTH), height};
  layout.right_panel = {f(W - R - ACTIVITY_BAR_WIDTH), MENU_BAR_HEIGHT, f(R), height};
  return layout;
}

float find_bar_height(bool open, bool replace_row) noexcept {
  if (!open) return 0;
  return replace_row ? 2 * FIND_ROW_HEIGHT : FIND_ROW_HEIGHT;
}

geometry::Rect editor_content_rect(const geometry::Rect& area, std::int32_t border, float find_bar) noexcept {
  // With border 1 and a find bar of 56 the text starts 1 + 36 + 56 = 93 below the area's top and
  // is 94 less high than the area.
  const auto f = static_cast<std::int32_t>(find_bar);
  const auto strip = static_cast<std::int32_t>(TAB_STRIP_HEIGHT);
  return {area.x + border, area.y + border + strip + f, area.width - 2 * border,
          area.height - 2 * border - strip - f};
}

std::uint64_t visual_row_of(const editor::LineLayout& layout, std::uint64_t line, std::uint64_t column) {
  const auto& first_rows = layout.first_rows();
  if (line >= layout.line_count()) return first_rows.empty() ? 0 : first_rows.back();
  // The editor's own rule: a hidden line takes the row of the visible line that starts the
  // fold around it (column 0), and wrap breaks up to the column count as rows.
  return editor::display_row_of(layout, {line, column});
}

std::optional<SelectionRange> selection_range(const editor::Cursor& cursor) noexcept {
  if (!cursor.has_selection()) return std::nullopt;
  const auto [start, end] = cursor.ordered_selection();
  return SelectionRange{start, end};
}

}  // namespace bh::ui
