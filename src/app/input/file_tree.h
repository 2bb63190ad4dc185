#pragma once
// The file tree under the pointer: its rows and toolbar, the marked rows a press selects
// (alone, toggled with Ctrl, a range with Shift), and the drag that moves them into a
// folder. The geometry is the sidebar's as the frame laid it out.

#include <cstdint>
#include <optional>
#include <string>

#include "app/input/sidebar.h"
#include "io/io.h"
#include "project/file_tree.h"
#include "ui/sidebar.h"

namespace bh::app {

// A drag of the marked rows starts once the pointer is more than this far from the press
// along either axis.
inline constexpr float TREE_DRAG_THRESHOLD = 5;

enum class TreePressKind : std::uint8_t {
  nothing = 0,
  selection_changed = 1,  // the press point is kept for a drag
  selection_cleared = 2,
  folder_toggled = 3,
  open_file = 4,  // `path` names it
  new_file = 5,
  new_folder = 6,
};
struct TreePress {
  TreePressKind kind = TreePressKind::nothing;
  std::string path;
};

// The row under y, when there is one.
std::optional<std::size_t> file_tree_row_at(const project::FileTree& tree, float y, const SidebarGeometry& geometry);
// A press on the tree. A double click (`clicks` 2 or more) opens a folder or a file; a
// single click selects the row alone, toggles it with Ctrl, or selects the range from the
// anchor (the selected row) with Shift.
TreePress file_tree_press(io::Io& io, project::FileTree& tree, float x, float y, std::uint8_t clicks, bool ctrl,
                          bool shift, const SidebarGeometry& geometry);
// Motion over the tree: the toolbar's hover while no drag runs; with the button held since
// a press on a row, a drag of the marked rows starts and then follows the pointer with its
// drop target.
void file_tree_motion(project::FileTree& tree, ui::FileTreeHover& hover, float x, float y, bool button_held,
                      const SidebarGeometry& geometry);
// The folder a drop on `row` goes into: a folder row itself, a file row's folder one
// level up; none for a top-level file or where the drop would put a folder into itself.
std::optional<std::size_t> tree_drop_target(const project::FileTree& tree, std::size_t row);
// The folder a new entry goes into: the selected row's (a folder itself, a file's
// parent), else the root.
std::string file_tree_target_folder(const project::FileTree& tree);

}  // namespace bh::app
