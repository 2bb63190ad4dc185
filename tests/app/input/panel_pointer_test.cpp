// The side and right-hand panels under the pointer: file-tree selection ranges, its drag
// threshold and drop targets, the toolbar's edges, the Search view's rows, the flow graph's
// click against pan and its zoom, and the story's choice keys.

#include "app/input/file_tree.h"
#include "app/input/search_view.h"
#include "app/input/text_field.h"

#include <gtest/gtest.h>

#include "app/pointer_fixture.h"
#include "runner/story_toolbar.h"
#include "runner/story_view.h"

namespace bh::app {
namespace panel_pointer_test {

using project::FileTree;
using project::FileTreeEntry;

// A sidebar whose inner rectangle starts at (49, 37), 248 wide, unscrolled, 20-point rows:
// row i spans [81 + 20 i, 101 + 20 i).
const SidebarGeometry GEOMETRY{{49, 37, 248, 600}, 0, 20, ui::sidebar_layout({49, 37, 248, 600})};
float row_y(int row) { return 37 + 44 + 20.0f * static_cast<float>(row) + 10; }

FileTree tree_of(std::initializer_list<FileTreeEntry> rows) {
  FileTree tree;
  tree.root = "/p";
  tree.rows = rows;
  return tree;
}

FileTree sample_tree() {
  return tree_of({
      {"act", "/p/act", 0, true, true},  // 0
      {"one.vesk", "/p/act/one.vesk", 1, false, false},
      {"sub", "/p/act/sub", 1, true, true},  // 2
      {"deep.vesk", "/p/act/sub/deep.vesk", 2, false, false},
      {"other", "/p/other", 0, true, false},  // 4
      {"top.vesk", "/p/top.vesk", 0, false, false},
      {"z.vesk", "/p/z.vesk", 0, false, false},  // 6
  });
}

TEST(FileTreePress, ShiftExtendsFromTheAnchorAndCtrlToggles) {
  FileTree tree = sample_tree();
  io::Io& io = io::system_io();
  EXPECT_EQ(file_tree_press(io, tree, 100, row_y(6), 1, false, false, GEOMETRY).kind, TreePressKind::selection_changed);
  EXPECT_EQ(file_tree_press(io, tree, 100, row_y(2), 1, false, true, GEOMETRY).kind, TreePressKind::selection_changed);
  EXPECT_EQ(tree.marked, (std::vector<std::size_t>{2, 3, 4, 5, 6}));
  (void)file_tree_press(io, tree, 100, row_y(4), 1, true, false, GEOMETRY);
  EXPECT_EQ(tree.marked, (std::vector<std::size_t>{2, 3, 5, 6}));
  EXPECT_EQ(tree.selected, 4u);
  // Below the last row and in the toolbar band away from its buttons: cleared.
  EXPECT_EQ(file_tree_press(io, tree, 100, row_y(9), 1, false, false, GEOMETRY).kind, TreePressKind::selection_cleared);
  EXPECT_TRUE(tree.marked.empty());
  EXPECT_FALSE(tree.selected.has_value());
  const TreePress open = file_tree_press(io, tree, 100, row_y(5), 2, false, false, GEOMETRY);
  EXPECT_EQ(open.kind, TreePressKind::open_file);
  EXPECT_EQ(open.path, "/p/top.vesk");
}

TEST(FileTreePress, ToolbarButtonsLeaveOutTheirRightEdge) {
  FileTree tree = sample_tree();
  io::Io& io = io::system_io();
  const float right = 49 + 248;
  struct Case {
    float x;
    TreePressKind kind;
  };
  const Case cases[] = {
      {right - 40, TreePressKind::new_file},
      {right - 4.1f, TreePressKind::new_file},
      {right - 4, TreePressKind::selection_cleared},
      {right - 78, TreePressKind::new_folder},
      {right - 42.1f, TreePressKind::new_folder},
      {right - 42, TreePressKind::selection_cleared},
      {right - 80, TreePressKind::selection_cleared},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(file_tree_press(io, tree, c.x, 37 + 10, 1, false, false, GEOMETRY).kind, c.kind);
  }
}

TEST(FileTreeDrag, StartsPastFivePointsAndTargetsFolders) {
  FileTree tree = sample_tree();
  ui::FileTreeHover hover;
  (void)file_tree_press(io::system_io(), tree, 100, row_y(5), 1, false, false, GEOMETRY);
  file_tree_motion(tree, hover, 105, row_y(5), true, GEOMETRY);
  EXPECT_FALSE(tree.drag.dragging);
  file_tree_motion(tree, hover, 100, row_y(5) - 5.5f, true, GEOMETRY);
  EXPECT_TRUE(tree.drag.dragging);
  file_tree_motion(tree, hover, 100, row_y(3), true, GEOMETRY);
  EXPECT_EQ(tree.drag.drop_target, 2u);  // a file targets its folder
  file_tree_motion(tree, hover, 100, row_y(6), true, GEOMETRY);
  EXPECT_FALSE(tree.drag.drop_target.has_value());  // a top-level file: none

  // A selected folder, and any folder inside one, takes no drop.
  tree.marked = {0};
  EXPECT_FALSE(tree_drop_target(tree, 0).has_value());
  EXPECT_FALSE(tree_drop_target(tree, 2).has_value());
  EXPECT_FALSE(tree_drop_target(tree, 3).has_value());
  EXPECT_EQ(tree_drop_target(tree, 4), 4u);
}

TEST(FileTreeTarget, NewEntriesGoBesideTheSelection) {
  FileTree tree = sample_tree();
  EXPECT_EQ(file_tree_target_folder(tree), "/p");
  tree.selected = 3;
  EXPECT_EQ(file_tree_target_folder(tree), "/p/act/sub");
  tree.selected = 4;
  EXPECT_EQ(file_tree_target_folder(tree), "/p/other");
}

TEST(SearchPanelPress, HeadingsMatchesAndClosedGroups) {
  project::SearchPanel search;
  search.results.resize(2);
  search.results[0].path = "/p/a.vesk";
  search.results[0].matches.resize(3);
  search.results[1].path = "/p/b.vesk";
  search.results[1].matches.resize(1);
  const auto measure = [](std::string_view text) { return 7.0f * static_cast<float>(text.size()); };
  const ui::SearchBarLayout& bar = GEOMETRY.layout.search_bar;
  ui::SearchResultsLayout results;
  const auto click = [&](float x, float y, bool shift = false) {
    ui::lay_out_search_results(results, search, GEOMETRY.inner, 20);
    return search_panel_click(search, x, y, shift, bar, results, measure);
  };
  const float list = 37 + 60;
  const auto at = [&](float row) { return click(100, list + row * 20 + 5); };
  EXPECT_EQ(at(0).kind, SearchPressKind::heading);
  const SearchPress match = at(3);
  EXPECT_EQ(match.kind, SearchPressKind::match);
  EXPECT_EQ(match.match, 2u);
  EXPECT_EQ(at(4).file, 1u);
  // Scrolled by half a row, the first row reaches above the list's top, where the view's
  // summary line stands: a press there finds no row.
  search.scroll = 10;
  EXPECT_EQ(at(0).kind, SearchPressKind::heading);
  EXPECT_EQ(click(100, list - 5).kind, SearchPressKind::nothing);
  search.scroll = 0;
  search.results[0].collapsed = true;  // its rows go: the next heading moves up
  EXPECT_EQ(at(1).kind, SearchPressKind::heading);
  EXPECT_EQ(at(1).file, 1u);
  ui::SearchViewHover hover;
  search_panel_hover(hover, 100, list + 2 * 20 + 5, bar, results);
  EXPECT_EQ(hover.match, 3u);  // the closed group's matches are counted

  EXPECT_EQ(click(297 - 60, 37 + 10).kind, SearchPressKind::nothing);
  EXPECT_TRUE(search.options.case_sensitive);
  search.query.text = "abcdef";
  (void)click(49 + 8 + 4 + 7 * 2 + 3, 37 + 10);
  EXPECT_TRUE(search.query_focused);
  EXPECT_EQ(search.query.caret, 2u);
  (void)click(49 + 8 + 4 + 7 * 2 + 4, 37 + 10, true);
  EXPECT_EQ(search.query.caret, 3u);
  EXPECT_EQ(search.query.anchor, 2u);
}

TEST(StoryChoiceKeys, AKeyPastTheChoicesDoesNothing) {
  runner::StoryView view(io::system_io());
  view.state = runner::StoryState::waiting_for_choice;
  runner::TranscriptEntry choices;
  choices.kind = runner::TranscriptEntryKind::choices;
  choices.texts = {"Left", "Right"};
  view.transcript.push_back(choices);
  EXPECT_FALSE(runner::story_view_choice_key(view, 3));
  EXPECT_EQ(view.state, runner::StoryState::waiting_for_choice);
  EXPECT_EQ(view.transcript.size(), 1u);
}

}  // namespace panel_pointer_test
}  // namespace bh::app
