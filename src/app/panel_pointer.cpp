// The side and right-hand panels' pointer rules.

#include "app/panel_pointer.h"

#include <algorithm>
#include <cmath>

#include "runner/panel_text.h"

namespace bh::app {
namespace {

float inner_left(const SidebarGeometry& g) noexcept { return static_cast<float>(g.inner.x); }
float inner_top(const SidebarGeometry& g) noexcept { return static_cast<float>(g.inner.y); }
float inner_right(const SidebarGeometry& g) noexcept { return static_cast<float>(g.inner.x + g.inner.width); }

// The toolbar button under a point.
std::optional<std::uint8_t> tree_toolbar_button(float x, float y, const SidebarGeometry& g) {
  for (const std::uint8_t button : {ui::TREE_NEW_FILE_BUTTON, ui::TREE_NEW_FOLDER_BUTTON}) {
    const geometry::Rect& square = g.layout.tree_buttons[button];
    if (y >= square.y && y < square.y + square.height && x >= square.x && x <= square.x + square.width) return button;
  }
  return std::nullopt;
}

// The selected row is also where a later Shift press starts its range.
void select_only(project::FileTree& tree, std::size_t row) {
  tree.marked.assign(1, row);
  tree.selected = row;
}

// The row becomes the selected one even when its mark is removed, so the next Shift range starts
// from the row last pressed.
void toggle_mark(project::FileTree& tree, std::size_t row) {
  const auto it = std::find(tree.marked.begin(), tree.marked.end(), row);
  if (it != tree.marked.end()) {
    tree.marked.erase(it);
  } else {
    tree.marked.push_back(row);
  }
  tree.selected = row;
}

// Marks both ends and leaves the selected row alone, so repeated Shift presses stretch from the
// same place: from row 5, a press on 8 marks 5 to 8, and one on 3 then marks 3 to 5.
void select_range(project::FileTree& tree, std::size_t anchor, std::size_t row) {
  tree.marked.clear();
  const std::size_t from = std::min(anchor, row), to = std::max(anchor, row);
  for (std::size_t i = from; i <= to; ++i) tree.marked.push_back(i);
}

// A marked folder above `row` that holds it: its path a prefix of the row's, one "/"
// after, and the row deeper.
bool inside_marked_folder(const project::FileTree& tree, std::size_t row) {
  const project::FileTreeEntry& entry = tree.rows[row];
  for (std::size_t marked : tree.marked) {
    // Marks can be out of date, so an index past the rows is skipped. A folder stands above its
    // contents, so marks at or below the row cannot hold it.
    if (marked >= tree.rows.size() || marked >= row) continue;
    const project::FileTreeEntry& folder = tree.rows[marked];
    if (!folder.is_dir || folder.depth >= entry.depth) continue;
    // The "/" test keeps siblings apart: "src" is a prefix of "src2/a" but does not hold it.
    if (entry.path.size() > folder.path.size() && entry.path.starts_with(folder.path) &&
        entry.path[folder.path.size()] == '/') {
      return true;
    }
  }
  return false;
}


}  // namespace

std::optional<std::size_t> file_tree_row_at(const project::FileTree& tree, float y, const SidebarGeometry& g) {
  const float first = inner_top(g) + ui::TREE_LIST_TOP;
  // Tested before the conversion below, since a negative offset cannot become an unsigned row and
  // a line height of 0 cannot divide.
  if (y < first - g.scroll || g.line_height <= 0) return std::nullopt;
  // With a scroll of 30 and rows 20 high, a point 25 below the list's top gives (25 + 30) / 20 =
  // 2.75, which is row 2.
  const float offset = (y - first + g.scroll) / g.line_height;
  if (offset < 0) return std::nullopt;
  const auto row = static_cast<std::size_t>(offset);
  if (row >= tree.rows.size()) return std::nullopt;
  return row;
}

TreePress file_tree_press(io::Io& io, project::FileTree& tree, float x, float y, std::uint8_t clicks, bool ctrl,
                          bool shift, const SidebarGeometry& g) {
  const float top = inner_top(g);
  if (y >= top && y < top + ui::TREE_TOOLBAR_HEIGHT) {
    if (const std::optional<std::uint8_t> button = tree_toolbar_button(x, y, g)) {
      return {*button == ui::TREE_NEW_FILE_BUTTON ? TreePressKind::new_file : TreePressKind::new_folder, {}};
    }
  }
  // Scrolled rows can lie under the toolbar band, so no row is looked up there; a press in the
  // band beside the buttons clears the selection like one on empty space.
  const std::optional<std::size_t> row = y >= top + ui::TREE_TOOLBAR_HEIGHT ? file_tree_row_at(tree, y, g) : std::nullopt;
  if (!row) {
    tree.marked.clear();
    tree.selected.reset();
    return {TreePressKind::selection_cleared, {}};
  }
  // A second click ignores Ctrl and Shift. A folder that could not be toggled returns a default
  // press, with the row already selected.
  if (clicks >= 2) {
    select_only(tree, *row);
    const project::FileTreeEntry& entry = tree.rows[*row];
    if (!entry.is_dir) return {TreePressKind::open_file, entry.path};
    if (!project::toggle_tree_dir(io, tree, *row)) return {};
    return {TreePressKind::folder_toggled, {}};
  }
  // Ctrl goes before Shift when both are held. Shift without a valid selected row has no start for
  // a range and falls back to a plain selection.
  if (ctrl) {
    toggle_mark(tree, *row);
  } else if (shift && tree.selected && *tree.selected < tree.rows.size()) {
    select_range(tree, *tree.selected, *row);
  } else {
    select_only(tree, *row);
  }
  // file_tree_motion measures from this point whether the press has become a drag.
  tree.drag.press_x = x;
  tree.drag.press_y = y;
  return {TreePressKind::selection_changed, {}};
}

std::optional<std::size_t> tree_drop_target(const project::FileTree& tree, std::size_t row) {
  if (row >= tree.rows.size()) return std::nullopt;
  std::size_t folder = row;
  // A file stands for the folder that holds it, found by walking up to the nearest folder one
  // level shallower. With src (depth 0), ui (1), a.cpp (2) and main.cpp (1) in that order,
  // main.cpp passes over ui and reaches src.
  if (!tree.rows[row].is_dir) {
    const std::uint16_t depth = tree.rows[row].depth;
    // A file at the top level has no folder row above it to drop into.
    if (depth == 0) return std::nullopt;
    while (folder > 0 && !(tree.rows[folder].is_dir && tree.rows[folder].depth + 1 == depth)) --folder;
    // The walk also stops at row 0, which need not be the folder sought.
    if (!tree.rows[folder].is_dir || tree.rows[folder].depth + 1 != depth) return std::nullopt;
  }
  // A marked folder must not be dropped onto itself or into a folder it holds.
  if (project::is_marked(tree, folder) || inside_marked_folder(tree, folder)) return std::nullopt;
  return folder;
}

void file_tree_motion(project::FileTree& tree, ui::FileTreeHover& hover, float x, float y, bool button_held,
                      const SidebarGeometry& g) {
  hover.toolbar_button.reset();
  project::TreeDrag& drag = tree.drag;
  if (!drag.dragging) hover.toolbar_button = tree_toolbar_button(x, y, g);
  if (!button_held || tree.marked.empty()) return;
  if (!drag.dragging) {
    // Small movements on both axes still belong to the press; going past the threshold on either
    // one starts the drag. From then on the distance is not tested, so moving back to the starting
    // point does not cancel it here.
    if (std::abs(x - drag.press_x) <= TREE_DRAG_THRESHOLD && std::abs(y - drag.press_y) <= TREE_DRAG_THRESHOLD) {
      return;
    }
    drag.dragging = true;
  }
  const std::optional<std::size_t> row = file_tree_row_at(tree, y, g);
  // Worked out anew on each motion, so leaving the rows or reaching a folder that cannot take the
  // drop clears the target.
  drag.drop_target = row ? tree_drop_target(tree, *row) : std::nullopt;
}

// The selected row counts first, then the first marked one, then the root. A file gives its
// parent: "src/ui/a.cpp" gives "src/ui", and a path without a slash gives the root.
std::string file_tree_target_folder(const project::FileTree& tree) {
  std::optional<std::size_t> row = tree.selected;
  if (!row && !tree.marked.empty()) row = tree.marked.front();
  if (!row || *row >= tree.rows.size()) return tree.root;
  const project::FileTreeEntry& entry = tree.rows[*row];
  if (entry.is_dir) return entry.path;
  const std::size_t slash = entry.path.rfind('/');
  return slash == std::string::npos ? tree.root : entry.path.substr(0, slash);
}

SearchPress search_panel_click(project::SearchPanel& search, float x, float y, bool shift, const SidebarGeometry& g,
                               const geometry::MeasureText& measure) {
  const float top = inner_top(g);
  const ui::SearchBarLayout& bar = g.layout.search_bar;
  // The toggles are tested before the query field, so a press on one that lies within the field
  // does not move the caret.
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
  if (y < row_top || lh <= 0) return {};
  // Walks the list from the top, as heights differ per file: one row for a heading, then one per
  // match unless collapsed. With rows 20 high and 3 matches in the first file, a point 50 down is
  // past the heading and gives (50 - 20) / 20, match 1.
  for (std::size_t file = 0; file < search.results.size(); ++file) {
    const project::SearchFileResult& result = search.results[file];
    if (y < row_top + lh) return {SearchPressKind::heading, file, 0};
    row_top += lh;
    if (result.collapsed) continue;
    const float end = row_top + lh * static_cast<float>(result.matches.size());
    if (y < end) return {SearchPressKind::match, file, static_cast<std::size_t>((y - row_top) / lh)};
    row_top = end;
  }
  return {};
}

void search_panel_hover(const project::SearchPanel& search, ui::SearchViewHover& hover, float x, float y,
                        const SidebarGeometry& g) {
  hover = {};
  const float left = inner_left(g), top = inner_top(g), right = inner_right(g);
  const ui::SearchBarLayout& bar = g.layout.search_bar;
  if (y >= bar.query.y && y < bar.query.y + bar.query.height) {
    for (std::uint8_t k = 0; k < 2; ++k) {
      if (bar.toggles[k].contains(x, y)) hover.toggle = k;
    }
    // Beside the query field there are no results to hover, so the search ends here whether or not
    // a toggle was hit.
    return;
  }
  if (x < left + 8 || x >= right - 8 || g.line_height <= 0) return;
  const float lh = g.line_height;
  float row_top = top + ui::SEARCH_LIST_TOP - search.scroll;
  std::size_t flat = 0;
  for (const project::SearchFileResult& result : search.results) {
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
    // Collapsed matches count too, so the number is an index over all results: after a collapsed
    // file with 4 matches, the first match of the next file is 4.
    flat += count;
  }
}

// Returns false and leaves the field unchanged when the point is outside it.
bool text_field_click(editor::TextField& field, float x, float y, float field_x, float field_y, float field_width,
                      float field_height, const geometry::MeasureText& measure, bool extend) {
  if (x < field_x || x >= field_x + field_width || y < field_y || y >= field_y + field_height) return false;
  text_field_press(field, x, field_x, measure, extend);
  return true;
}

void text_field_press(editor::TextField& field, float x, float field_x, const geometry::MeasureText& measure, bool extend) {
  const std::size_t old_caret = field.caret;
  // The text starts 4 points inside the field, and text_field_drag must subtract the same inset.
  field.caret = runner::text_field_caret_at(field, x - field_x - 4, measure);
  if (!extend) {
    // An anchor at the caret selects nothing yet, but gives a drag its fixed end.
    field.anchor = field.caret;
  } else if (!field.anchor) {
    // Extending without a selection starts from where the caret was: at 3, a press at 8 selects 3
    // to 8. An existing anchor stays in place.
    field.anchor = old_caret;
  }
  field.dragging = true;
}

// Only the caret follows the pointer while the anchor holds the other end; the field's bounds are
// not tested, so the drag goes on outside them.
void text_field_drag(editor::TextField& field, float x, float field_x, const geometry::MeasureText& measure) {
  if (!field.dragging) return;
  field.caret = runner::text_field_caret_at(field, x - field_x - 4, measure);
}

void text_field_release(editor::TextField& field) noexcept {
  field.dragging = false;
  // A click without movement leaves the anchor on the caret; dropping it means no empty selection
  // remains.
  if (field.anchor && *field.anchor == field.caret) field.anchor.reset();
}

}  // namespace bh::app
