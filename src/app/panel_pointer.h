#pragma once
// The side and right-hand panels under the pointer: the file tree's rows and toolbar with
// its selection ranges and drag and drop, the Search view's query, toggles and results,
// the flow graph's click, pan and zoom, and single-line fields placed by a click. Each
// repeats the geometry its panel is drawn with (ui/sidebar.h, runner/flow_graph_panel.h),
// records what is hovered for the next frame and says what a press means; the event
// handler carries the meaning out.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/text_field.h"
#include "geometry/geometry.h"
#include "io/io.h"
#include "project/file_tree.h"
#include "project/find_in_files.h"
#include "runner/panel_text.h"
#include "ui/sidebar.h"
#include "ui/text_layout.h"

namespace bh::app {

// The sidebar as the pointer meets it: its inner rectangle, the list's scroll and the
// interface font's line height.
struct SidebarGeometry {
  geometry::Rect inner;
  float scroll = 0;
  float line_height = 14;
  ui::SidebarLayout layout;  // the controls as the frame laid them out in `inner`
};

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
// Motion over the tree: the toolbar's hover while no drag runs; with the button held, a
// drag of the marked rows starts and then follows the pointer with its drop target.
void file_tree_motion(project::FileTree& tree, ui::FileTreeHover& hover, float x, float y, bool button_held,
                      const SidebarGeometry& geometry);
// The folder a drop on `row` goes into: a folder row itself, a file row's folder one
// level up; none for a top-level file or where the drop would put a folder into itself.
std::optional<std::size_t> tree_drop_target(const project::FileTree& tree, std::size_t row);
// The folder a new entry goes into: the selected row's (a folder itself, a file's
// parent), else the root.
std::string file_tree_target_folder(const project::FileTree& tree);

// The Search view.
enum class SearchPressKind : std::uint8_t { nothing = 0, match = 1, heading = 2 };
struct SearchPress {
  SearchPressKind kind = SearchPressKind::nothing;
  std::size_t file = 0;
  std::size_t match = 0;
};
// A press: the toggles flip their option, the query field takes the focus and its caret,
// a heading or a match says which.
SearchPress search_panel_click(project::SearchPanel& search, float x, float y, bool shift,
                               const SidebarGeometry& geometry, const geometry::MeasureText& measure);
// The hovered toggle and match (a flat index over every file's matches, closed files'
// counted too); headings are not hovered.
void search_panel_hover(const project::SearchPanel& search, ui::SearchViewHover& hover, float x, float y,
                        const SidebarGeometry& geometry);

// A click on a single-line field whose text starts 4 points right of `field_x`: nothing
// outside the field's rectangle; else the caret goes before the first character whose
// middle lies right of the point, and the field starts a drag. With `extend` the anchor
// stays (or becomes the old caret); without, it moves to the new caret.
bool text_field_click(editor::TextField& field, float x, float y, float field_x, float field_y, float field_width,
                      float field_height, const geometry::MeasureText& measure, bool extend);
// The same for a press its caller has already found on the field.
void text_field_press(editor::TextField& field, float x, float field_x, const geometry::MeasureText& measure, bool extend);
// While a field drags, the caret follows the pointer.
void text_field_drag(editor::TextField& field, float x, float field_x, const geometry::MeasureText& measure);
// The button went up: the drag ends and an empty selection goes.
void text_field_release(editor::TextField& field) noexcept;


}  // namespace bh::app
