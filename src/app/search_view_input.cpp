// The Search view's pointer rules: its toggles, query field, headings and matches.

#include "app/search_view_input.h"

#include "app/text_field_input.h"

namespace bh::app {
namespace {

float inner_left(const SidebarGeometry& g) noexcept { return static_cast<float>(g.inner.x); }
float inner_top(const SidebarGeometry& g) noexcept { return static_cast<float>(g.inner.y); }
float inner_right(const SidebarGeometry& g) noexcept { return static_cast<float>(g.inner.x + g.inner.width); }

}  // namespace

// Tests the fixed controls first, then walks the result rows. Toggles and the query field are
// handled here by changing the panel, and they return a default SearchPress. A heading or match is
// only reported by index, and acting on it is left to the caller.
SearchPress search_panel_click(project::SearchPanel& search, float x, float y, bool shift, const SidebarGeometry& g,
                               const geometry::MeasureText& measure) {
  const float top = inner_top(g);
  const ui::SearchBarLayout& bar = g.layout.search_bar;
  if (bar.toggles[0].contains(x, y)) {
    search.options.case_sensitive = !search.options.case_sensitive;
    return {};
  }
  if (bar.toggles[1].contains(x, y)) {
    search.options.whole_word = !search.options.whole_word;
    return {};
  }
  if (bar.query.contains(x, y)) {
    search.query_focused = true;
    (void)text_field_click(search.query, x, y, bar.query.x, bar.query.y, bar.query.width, bar.query.height, measure,
                           shift);
    return {};
  }
  const float lh = g.line_height;
  float row_top = top + ui::SEARCH_LIST_TOP - search.scroll;
  // Stopping at a zero or negative line height also protects the division by lh below.
  if (y < row_top || lh <= 0) return {};
  for (std::size_t file = 0; file < search.results.size(); ++file) {
    const project::SearchFileResult& result = search.results[file];
    if (y < row_top + lh) return {SearchPressKind::heading, file, 0};
    row_top += lh;
    if (result.collapsed) continue;
    const float end = row_top + lh * static_cast<float>(result.matches.size());
    // The heading is already skipped, so row_top is the first match's top. With lh 20, row_top 100
    // and three matches, y 145 gives 45 / 20, cut to index 2, while y 160 equals end and falls to
    // the next file's heading.
    if (y < end) return {SearchPressKind::match, file, static_cast<std::size_t>((y - row_top) / lh)};
    row_top = end;
  }
  return {};
}

void search_panel_hover(const project::SearchPanel& search, ui::SearchViewHover& hover, float x, float y,
                        const SidebarGeometry& g) {
  // Clearing first means each early return below leaves no stale highlight behind.
  hover = {};
  const float left = inner_left(g), top = inner_top(g), right = inner_right(g);
  const ui::SearchBarLayout& bar = g.layout.search_bar;
  if (y >= bar.query.y && y < bar.query.y + bar.query.height) {
    for (std::uint8_t k = 0; k < 2; ++k) {
      if (bar.toggles[k].contains(x, y)) hover.toggle = k;
    }
    return;
  }
  if (x < left + 8 || x >= right - 8 || g.line_height <= 0) return;
  const float lh = g.line_height;
  float row_top = top + ui::SEARCH_LIST_TOP - search.scroll;
  std::size_t flat = 0;
  for (const project::SearchFileResult& result : search.results) {
    // Headings are stepped over without a test, because only match rows take a hover.
    row_top += lh;
    const std::size_t count = result.matches.size();
    if (!result.collapsed) {
      const float end = row_top + lh * static_cast<float>(count);
      if (y >= row_top && y < end) {
        hover.match = flat + static_cast<std::size_t>((y - row_top) / lh);
        return;
      }
      row_top = end;
    }
    // Collapsed matches count too, so a match keeps its number when files above it fold. After a
    // collapsed file with three matches, the second row of the next file is 3 + 1 = 4.
    flat += count;
  }
}

}  // namespace bh::app
