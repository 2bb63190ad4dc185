#pragma once
// The Search view under the pointer: its two toggles, the query field, and the result
// list's file headings and matches.

#include <cstdint>

#include "geometry/geometry.h"
#include "project/find_in_files.h"
#include "ui/sidebar.h"

namespace bh::app {

enum class SearchPressKind : std::uint8_t { nothing = 0, match = 1, heading = 2 };
struct SearchPress {
  SearchPressKind kind = SearchPressKind::nothing;
  std::size_t file = 0;
  std::size_t match = 0;
};
// A press, on the view's bar and list as the frame laid them out: the toggles flip their
// option, the query field takes the focus and its caret, a heading or a match says which.
SearchPress search_panel_click(project::SearchPanel& search, float x, float y, bool shift,
                               const ui::SearchBarLayout& bar, const ui::SearchResultsLayout& results,
                               const geometry::MeasureText& measure);
// The hovered toggle and match (a flat index over every file's matches, closed files'
// counted too); headings are not hovered.
void search_panel_hover(ui::SearchViewHover& hover, float x, float y, const ui::SearchBarLayout& bar,
                        const ui::SearchResultsLayout& results);

}  // namespace bh::app
