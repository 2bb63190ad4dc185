// The file tree's pointer rules: rows, toolbar, marked ranges and the drag of marked rows.

#include "app/input/file_tree.h"

#include <algorithm>
#include <cmath>

namespace bh::app {
namespace {

float inner_top(const SidebarGeometry& g) noexcept { return static_cast<float>(g.inner.y); }

// The toolbar button under a point.
std::optional<std::uint8_t> tree_toolbar_button(float x, float y, const SidebarGeometry& g) {
  for (const std::uint8_t button : {ui::TREE_NEW_FILE_BUTTON, ui::TREE_NEW_FOLDER_BUTTON}) {
    if (g.layout.tree_buttons[button].contains(x, y)) return button;
  }
  return std::nullopt;
}

// Leaves one marked row, whatever was marked before, and makes it the anchor that a later Shift
// press ranges from.
void select_only(project::FileTree& tree, std::size_t row) {
  tree.marked.assign(1, row);
  tree.selected = row;
}

// `selected` moves to the row even when the press unmarks it, so the next Shift range starts at
// the last row pressed.
void toggle_mark(project::FileTree& tree, std::size_t row) {
  const auto it = std::find(tree.marked.begin(), tree.marked.end(), row);
  if (it != tree.marked.end()) {
    tree.marked.erase(it);
  } else {
    tree.marked.push_back(row);
  }
  tree.selected = row;
}

// Marks both ends and everything between, in either direction: anchor 7 and row 4 mark 4, 5, 6, 7.
// `selected` is left alone, so repeated Shift presses all measure from the same anchor.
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
    // Marks are plain indices, so one past the end of the rows is skipped before it is used.
    if (marked >= tree.rows.size() || marked >= row) continue;
    const project::FileTreeEntry& folder = tree.rows[marked];
    if (!folder.is_dir || folder.depth >= entry.depth) continue;
    // "src" holds "src/a.cpp" but not "src2/a.cpp", which the "/" test rejects. The size test
    // comes first so that the index of that character is in range.
    if (entry.path.size() > folder.path.size() && entry.path.starts_with(folder.path) &&
        entry.path[folder.path.size()] == '/') {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::size_t> file_tree_row_at(const project::FileTree& tree, float y, const SidebarGeometry& g) {
  // The rows as the layout step places them for the frame, at this geometry's scroll.
  return ui::file_tree_row_at(ui::file_tree_rows(tree, g.inner, g.scroll, g.line_height), tree.rows.size(), y);
}

TreePress file_tree_press(io::Io& io, project::FileTree& tree, float x, float y, std::uint8_t clicks, bool ctrl,
                          bool shift, const SidebarGeometry& g) {
  const float top = inner_top(g);
  if (y >= top && y < top + ui::TREE_TOOLBAR_HEIGHT) {
    if (const std::optional<std::uint8_t> button = tree_toolbar_button(x, y, g)) {
      return {*button == ui::TREE_NEW_FILE_BUTTON ? TreePressKind::new_file : TreePressKind::new_folder, {}};
    }
  }
  // A press in the toolbar band that misses both buttons gives no row, so it clears the selection
  // like a press below the last row.
  const std::optional<std::size_t> row =
      y >= top + ui::TREE_TOOLBAR_HEIGHT ? file_tree_row_at(tree, y, g) : std::nullopt;
  if (!row) {
    tree.marked.clear();
    tree.selected.reset();
    return {TreePressKind::selection_cleared, {}};
  }
  if (clicks >= 2) {
    select_only(tree, *row);
    const project::FileTreeEntry& entry = tree.rows[*row];
    if (!entry.is_dir) return {TreePressKind::open_file, entry.path};
    // If the toggle fails the result is `nothing`, but the row stays selected.
    if (!project::toggle_tree_dir(io, tree, *row)) return {};
    return {TreePressKind::folder_toggled, {}};
  }
  if (ctrl) {
    toggle_mark(tree, *row);
  } else if (shift && tree.selected && *tree.selected < tree.rows.size()) {
    select_range(tree, *tree.selected, *row);
  } else {
    select_only(tree, *row);
  }
  // Only a single press on a row gets here and arms a drag; `file_tree_motion` measures the
  // pointer's travel from this point.
  tree.drag.press_x = x;
  tree.drag.press_y = y;
  tree.drag.armed = true;
  return {TreePressKind::selection_changed, {}};
}

std::optional<std::size_t> tree_drop_target(const project::FileTree& tree, std::size_t row) {
  if (row >= tree.rows.size()) return std::nullopt;
  std::size_t folder = row;
  if (!tree.rows[row].is_dir) {
    const std::uint16_t depth = tree.rows[row].depth;
    // A file at depth 2 belongs to the nearest folder row of depth 1 above it; a file at depth 0
    // has no such folder.
    if (depth == 0) return std::nullopt;
    while (folder > 0 && !(tree.rows[folder].is_dir && tree.rows[folder].depth + 1 == depth)) --folder;
    // The walk also stops at row 0, which need not be the folder sought, so the match is tested
    // again.
    if (!tree.rows[folder].is_dir || tree.rows[folder].depth + 1 != depth) return std::nullopt;
  }
  if (project::is_marked(tree, folder) || inside_marked_folder(tree, folder)) return std::nullopt;
  return folder;
}

void file_tree_motion(project::FileTree& tree, ui::FileTreeHover& hover, float x, float y, bool button_held,
                      const SidebarGeometry& g) {
  hover.toolbar_button.reset();
  project::TreeDrag& drag = tree.drag;
  if (!drag.dragging) hover.toolbar_button = tree_toolbar_button(x, y, g);
  if (!button_held || !drag.armed || tree.marked.empty()) return;
  if (!drag.dragging) {
    // A travel of exactly the threshold is still a click. Once `dragging` is set this test is
    // skipped, so returning to the press point does not end the drag.
    if (std::abs(x - drag.press_x) <= TREE_DRAG_THRESHOLD && std::abs(y - drag.press_y) <= TREE_DRAG_THRESHOLD) {
      return;
    }
    drag.dragging = true;
  }
  const std::optional<std::size_t> row = file_tree_row_at(tree, y, g);
  // Worked out afresh on each motion, so leaving the rows or reaching a refused one drops the
  // earlier target.
  drag.drop_target = row ? tree_drop_target(tree, *row) : std::nullopt;
}

std::string file_tree_target_folder(const project::FileTree& tree) {
  std::optional<std::size_t> row = tree.selected;
  if (!row && !tree.marked.empty()) row = tree.marked.front();
  if (!row || *row >= tree.rows.size()) return tree.root;
  const project::FileTreeEntry& entry = tree.rows[*row];
  if (entry.is_dir) return entry.path;
  // "src/ui/a.cpp" gives "src/ui"; a path without a slash gives the root.
  const std::size_t slash = entry.path.rfind('/');
  return slash == std::string::npos ? tree.root : entry.path.substr(0, slash);
}

}  // namespace bh::app
