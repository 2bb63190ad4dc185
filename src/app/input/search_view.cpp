// The Search view's pointer rules: its toggles, query field, headings and matches.

#include "app/input/search_view.h"

#include "app/input/text_field.h"

namespace bh::app {

// Resolves the pointer against the rectangles the Search view was laid out in. A press tries the
// two toggles, then the query field, then the result rows, and the first that holds the point ends
// the walk. Toggles and field are dealt with here by changing the panel, while a row is only
// reported, so that the caller folds the heading or opens the match.
SearchPress search_panel_click(project::SearchPanel& search, float x, float y, bool shift,
                               const ui::SearchBarLayout& bar, const ui::SearchResultsLayout& results,
                               const geometry::MeasureText& measure) {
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
  const ui::SearchRow* row = ui::search_row_at(results, x, y);
  // The row comes from the layout and the results from the panel, so the index is checked here;
  // the caller uses it on the results unchecked.
  if (row == nullptr || row->file >= search.results.size()) return {};
  if (row->kind == ui::SearchRowKind::heading) return {SearchPressKind::heading, row->file, 0};
  return {SearchPressKind::match, row->file, row->match};
}

void search_panel_hover(ui::SearchViewHover& hover, float x, float y, const ui::SearchBarLayout& bar,
                        const ui::SearchResultsLayout& results) {
  // Cleared first, so a point over nothing leaves no old highlight.
  hover = {};
  for (std::uint8_t k = 0; k < 2; ++k) {
    if (bar.toggles[k].contains(x, y)) hover.toggle = k;
  }
  const ui::SearchRow* row = ui::search_row_at(results, x, y);
  if (row != nullptr && row->kind == ui::SearchRowKind::match) hover.match = row->flat;
}

}  // namespace bh::app
