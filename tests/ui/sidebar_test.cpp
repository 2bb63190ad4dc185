// The sidebar's Search view and file tree.

#include "ui/sidebar.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/ui_recording.h"

namespace bh::ui {
namespace sidebar_test {

using config::ThemeColor;
using test::RecordedQuad;
using test::theme_color;

// Checks how the sidebar's search results and file tree are laid out, drawn and hit, using a
// recorder that keeps the frame's quads and text runs. Both views work in two steps: a layout is
// computed from the data, the rectangle and the line height, and the drawing call then takes that
// layout. Expected positions build on the same rectangle and metrics, with search rows starting 60
// below its top and tree rows 44 below. The fixture opens a frame before each test and closes it
// afterwards, so a test that wants a fresh frame ends the open one first.
constexpr geometry::Rect INNER{49, 37, 248, 600};
constexpr float L1 = test::UI_METRICS.line_height;
constexpr float EM = test::UI_METRICS.advance;

class SidebarTest : public ::testing::Test {
 protected:
  void SetUp() override { ui.begin_frame(); }
  void TearDown() override { ui.end_frame(); }
  test::RecordingUi ui;
};

// A match row as the view shows it: its line, its text and where the hit lies in it.
struct Row {
  std::uint32_t line = 0;
  std::string text;
  std::uint32_t column = 0;
  std::uint32_t length = 0;
};

// Search results whose row texts come from a table, as the panel reads them from the
// files, with the rows the view asked for.
struct ShownResults {
  project::SearchPanel search;
  std::vector<std::vector<std::string>> texts;  // per file, per match
  // File and match index of each text request, in the order the view made them.
  std::vector<std::pair<std::size_t, std::size_t>> asked;

  // Appends one file to the results and to texts in step, so that the same file and match indices
  // address both.
  void add(std::string path, const std::vector<Row>& rows) {
    project::SearchFileResult out;
    out.display_path = std::move(path);
    std::vector<std::string>& file_texts = texts.emplace_back();
    for (const Row& row : rows) {
      out.matches.push_back({row.line, 0, static_cast<std::uint32_t>(row.text.size()), row.column, row.length});
      file_texts.push_back(row.text);
    }
    // The total is a separate field that no search fills in here, so it has to grow with the rows
    // for the summary to count them.
    search.total_matches += rows.size();
    search.results.push_back(std::move(out));
  }
  SearchRowText row_text() {
    // The function captures this object and returns views into texts, so the object must outlive
    // its use. A pair out of range throws from at() instead of reading a wrong row.
    return [this](std::size_t file, std::size_t match) -> std::string_view {
      asked.emplace_back(file, match);
      return texts.at(file).at(match);
    };
  }
  // The list laid out as the frame does, then drawn from that layout.
  void draw(const DrawContext& ctx, const SearchViewHover& hover = {}) {
    // Laid out anew on each draw, because rows added or a scroll changed since the last one would
    // leave the old layout stale.
    lay_out_search_results(layout, search, INNER, L1);
    return draw_search_view(ctx, search, hover, INNER, sidebar_layout(INNER), layout, row_text());
  }
  SearchResultsLayout layout;
};

TEST_F(SidebarTest, SearchSummaryCountsMatchesAndFiles) {
  ShownResults shown;
  project::SearchPanel& search = shown.search;
  shown.draw(ui.context());
  EXPECT_FALSE(ui.drew("No results found")) << "an empty query says nothing";

  search.query.set_text("lantern");
  shown.draw(ui.context());
  EXPECT_TRUE(ui.drew("No results found"));

  // The frame is still the same, so the texts of the earlier draws are dropped before the new ones
  // are looked up.
  ui.recorder.runs.clear();
  shown.add("a.vesk", {{3, "the lantern", 4, 7}, {9, "lantern", 0, 7}});
  shown.add("b/c.vesk", {{1, "a lantern", 2, 7}});
  shown.draw(ui.context());
  const TextRun* summary = ui.run("3 results in 2 files");
  ASSERT_NE(summary, nullptr);
  EXPECT_FLOAT_EQ(summary->y, INNER.y + 40);
  EXPECT_TRUE(ui.drew("(2)"));
  EXPECT_TRUE(ui.drew("b/c.vesk"));
  // The second file's heading is row 3, after the first heading and its two matches.
  EXPECT_FLOAT_EQ(ui.run("b/c.vesk")->y, INNER.y + 60 + 3 * L1);
  // Two headings and three matches make five lines. Collapsing the first file below takes away its
  // two matches but keeps its heading, which leaves three.
  EXPECT_FLOAT_EQ(shown.layout.content_height, 2 * L1 + 3 * L1);
  search.results[0].collapsed = true;
  lay_out_search_results(shown.layout, search, INNER, L1);
  EXPECT_FLOAT_EQ(shown.layout.content_height, 2 * L1 + L1);
  // The layout is reused, so an empty panel must reset the height left from the results before.
  lay_out_search_results(shown.layout, project::SearchPanel{}, INNER, L1);
  EXPECT_FLOAT_EQ(shown.layout.content_height, 0);
}

TEST_F(SidebarTest, MatchRowsSplitAroundTheHitAndIgnoreAHitPastTheText) {
  ShownResults shown;
  shown.search.query.set_text("Oil");
  // The first hit covers characters 6 to 8, which splits the row into "needs ", "oil" and " now".
  // The second starts at 9 in a text of five characters.
  shown.add("a.vesk", {{12, "needs oil now", 6, 3}, {20, "short", 9, 3}});
  shown.draw(ui.context(), SearchViewHover{std::nullopt, 1});
  // Text starts five characters in: four for the line number and one as a gap.
  const float text_x = INNER.x + 8 + 5 * EM;
  EXPECT_FLOAT_EQ(ui.run("needs ")->x, text_x);
  // The hit is drawn as the row spells it, "oil", although the query says "Oil".
  EXPECT_FLOAT_EQ(ui.run("oil")->x, text_x + 6 * EM);
  EXPECT_EQ(ui.run("oil")->color, theme_color(ThemeColor::find_bar_text));
  EXPECT_FLOAT_EQ(ui.run(" now")->x, text_x + 9 * EM);
  // Two digits end at the fourth character of the number column, so they start at the third.
  EXPECT_FLOAT_EQ(ui.run("12")->x, INNER.x + 8 + 4 * EM - 2 * EM);  // right-aligned
  // The second row's hit lies past its text: the whole line, no hit box.
  EXPECT_EQ(ui.run("short")->color, theme_color(ThemeColor::file_tree_file_text));
  const std::vector<RecordedQuad> shapes = ui.shapes();
  const auto boxes = std::count_if(shapes.begin(), shapes.end(), [](const RecordedQuad& q) {
    return q.layer() == 0.55f;
  });
  // Hit boxes lie on their own layer, and only the first row has a hit within its text.
  EXPECT_EQ(boxes, 1);
  // The hovered second match has its fill.
  const auto hovered = std::find_if(shapes.begin(), shapes.end(), [](const RecordedQuad& q) {
    return q.color() == theme_color(ThemeColor::file_tree_selected_bg, 0.6f);
  });
  ASSERT_NE(hovered, shapes.end());
  // The heading is row 0, so the match with index 1 is row 2.
  EXPECT_FLOAT_EQ(hovered->y(), INNER.y + 60 + 2 * L1);
}

// A long list reads only the rows it draws: a row's text may come from disk.
TEST_F(SidebarTest, OnlyTheRowsInViewAskForTheirText) {
  ShownResults shown;
  shown.search.query.set_text("lamp");
  // Two files of 500 rows each: the second starts far below the view and must not be read at all.
  for (const char* file : {"a.vesk", "b.vesk"}) {
    std::vector<Row> rows;
    for (std::uint32_t line = 1; line <= 500; ++line) rows.push_back({line, fmt::format("lamp {}", line), 0, 4});
    shown.add(file, rows);
  }
  // Scrolled past the first file's heading and its first 99 rows.
  shown.search.scroll = 100 * L1;
  shown.draw(ui.context());
  ASSERT_FALSE(shown.asked.empty());
  EXPECT_EQ(shown.asked.front(), (std::pair<std::size_t, std::size_t>{0, 99}));
  for (const auto& [file, match] : shown.asked) {
    SCOPED_TRACE(match);
    EXPECT_EQ(file, 0u);
    // The 1 is the file's heading. Match 99 gives (1 + 99) - 100 = 0 lines, the very top of the
    // list.
    const float y = INNER.y + 60 + (1 + static_cast<float>(match)) * L1 - shown.search.scroll;
    // A row cut by the upper edge still counts as in view. The list ends 8 above the rectangle's
    // bottom.
    EXPECT_TRUE(y + L1 > INNER.y + 60 && y < INNER.y + INNER.height - 8) << "a row out of view was read";
  }
  EXPECT_TRUE(ui.drew(" 100")) << "the first row in view, after its hit";
}

// Builds one tree row. Directories come expanded, since the tests list their children right after
// them.
project::FileTreeEntry entry(std::string name, std::uint16_t depth, bool dir = false) {
  project::FileTreeEntry row;
  row.name = std::move(name);
  row.depth = depth;
  row.is_dir = dir;
  row.expanded = dir;
  return row;
}

TEST_F(SidebarTest, TreeRowsIndentWithGuidesToLaterSiblings) {
  project::FileTree tree;
  // The tree is a flat list in display order, where depth alone tells the nesting: "a.vesk"
  // belongs to "one", and "c.vesk" to "b.vesk" by depth.
  tree.rows = {entry("chapters", 0, true), entry("one", 1, true), entry("a.vesk", 2), entry("b.vesk", 1),
               entry("c.vesk", 2), entry("end.vesk", 0)};
  tree.marked = {4};
  draw_file_tree(ui.context(), tree, {}, INNER, sidebar_layout(INNER), file_tree_rows(tree, INNER, 0, L1));
  const float top = INNER.y + 44;
  // Two levels of 16 make the 32, and two more characters stand before the name.
  EXPECT_FLOAT_EQ(ui.run("a.vesk")->x, INNER.x + 8 + 32 + 2 * EM);
  EXPECT_EQ(ui.run("a.vesk")->color, theme_color(ThemeColor::file_tree_file_text));
  EXPECT_EQ(ui.run("one")->color, theme_color(ThemeColor::file_tree_dir_text));
  const std::vector<RecordedQuad> shapes = ui.shapes();
  const auto guides_at = [&](std::size_t row) {
    std::vector<float> xs;
    for (const RecordedQuad& q : shapes) {
      // A guide is told from other quads by its shape: one pixel wide, exactly one row high,
      // starting at the row's top.
      if (q.width() == 1 && q.height() == L1 && q.y() == top + row * L1) xs.push_back(q.x());
    }
    return xs;
  };
  // The first guide stands half a character into the row, and each deeper level is 16 further
  // right.
  const float level0 = INNER.x + 8 + 0.5f * EM, level1 = level0 + 16;
  // "a.vesk" (depth 2): a later sibling of its parent ("b.vesk") and a later root row.
  EXPECT_EQ(guides_at(2), (std::vector<float>{level0, level1}));
  // "c.vesk" (depth 2): the next row at depth 1 or less is at depth 0: no level-1 guide.
  EXPECT_EQ(guides_at(4), (std::vector<float>{level0}));
  EXPECT_TRUE(guides_at(5).empty());
  const auto selected = std::find_if(shapes.begin(), shapes.end(), [](const RecordedQuad& q) {
    return q.radius() == 4 && q.color() == theme_color(ThemeColor::file_tree_selected_bg);
  });
  ASSERT_NE(selected, shapes.end());
  // The fill lies on row 4, the index put into marked.
  EXPECT_FLOAT_EQ(selected->y(), top + 4 * L1);
  EXPECT_FLOAT_EQ(file_tree_content_height(ui.context(), tree), 6 * L1);
}

TEST_F(SidebarTest, TheTreesStatusStandsInABandAtItsFoot) {
  struct Case {
    const char* name;
    std::size_t rows;
    std::string status;
  };
  const Case cases[] = {
      {"over the rows", 100, "Delete \"a.vesk\" failed: AccessDenied"},
      {"in an empty tree", 0, "New folder \"x\" failed: NoSpaceLeft"},
      {"no status, no band", 100, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    project::FileTree tree;
    for (std::size_t i = 0; i < c.rows; ++i) tree.rows.push_back(entry("file" + std::to_string(i) + ".vesk", 0));
    tree.status = c.status;
    ui.end_frame();
    ui.begin_frame();
    draw_file_tree(ui.context(), tree, {}, INNER, sidebar_layout(INNER), file_tree_rows(tree, INNER, 0, L1));
    // The band is L1 + 16 high and starts L1 + 24 above the rectangle's bottom, which leaves 8
    // free below it.
    const float band_top = INNER.y + INNER.height - L1 - 24;
    const std::vector<RecordedQuad> shapes = ui.shapes();
    const auto band = std::find_if(shapes.begin(), shapes.end(), [](const RecordedQuad& q) {
      // Layer and colour together pick out the band.
      return q.layer() == 1.5f && q.color() == theme_color(ThemeColor::panel_bg);
    });
    if (c.status.empty()) {
      EXPECT_EQ(band, shapes.end());
      // Without a status there is no band to measure, and reading through the end iterator would
      // be undefined.
      continue;
    }
    ASSERT_NE(band, shapes.end());
    EXPECT_FLOAT_EQ(band->y(), band_top);
    EXPECT_FLOAT_EQ(band->height(), L1 + 16);
    EXPECT_FLOAT_EQ(band->width(), INNER.width);
    const TextRun* text = ui.run(c.status);
    ASSERT_NE(text, nullptr);
    EXPECT_FLOAT_EQ(text->x, INNER.x + 8);
    EXPECT_FLOAT_EQ(text->y, band_top + 8);
    EXPECT_EQ(text->color, theme_color(ThemeColor::file_tree_dir_text));
  }
}

TEST_F(SidebarTest, TreeScrollsAndShowsTheDropTargetWhileDragging) {
  project::FileTree tree;
  for (int i = 0; i < 100; ++i) tree.rows.push_back(entry("file" + std::to_string(i) + ".vesk", 0));
  // The marked row and the drop target differ, so the outline found below can only be checked
  // against the target.
  tree.marked = {41};
  tree.drag.dragging = true;
  tree.drag.drop_target = 42;
  draw_file_tree(ui.context(), tree, FileTreeHover{TREE_NEW_FOLDER_BUTTON}, INNER, sidebar_layout(INNER),
                 file_tree_rows(tree, INNER, 40 * L1, L1));
  EXPECT_FALSE(ui.drew("file39.vesk"));
  EXPECT_FLOAT_EQ(ui.run("file40.vesk")->y, INNER.y + 44);
  EXPECT_FALSE(ui.drew("file68.vesk")) << "rows past the list's bottom are not drawn";
  const std::vector<RecordedQuad> shapes = ui.shapes();
  const auto outline = std::find_if(shapes.begin(), shapes.end(), [](const RecordedQuad& q) {
    return q.layer() == 1.2f && q.color() == theme_color(ThemeColor::controls_accent);
  });
  ASSERT_NE(outline, shapes.end());
  // Row 42 with 40 rows scrolled away stands two lines below the list's top.
  EXPECT_FLOAT_EQ(outline->y(), INNER.y + 44 + 2 * L1);
  const auto button = std::find_if(shapes.begin(), shapes.end(), [](const RecordedQuad& q) {
    return q.layer() == 0.85f;
  });
  ASSERT_NE(button, shapes.end());
  EXPECT_FLOAT_EQ(button->x(), INNER.x + INNER.width - 40 - 38 + 2);
}

// A press lands on the row drawn under it, scrolled or not: its top edge holds it, its
// bottom edge is the next row's.
TEST_F(SidebarTest, TreeRowsAreHitWhereTheyAreDrawn) {
  project::FileTree tree;
  for (int i = 0; i < 100; ++i) tree.rows.push_back(entry("file" + std::to_string(i) + ".vesk", 0));
  // Unscrolled, scrolled by whole rows, and scrolled 7 pixels into a row, where the first visible
  // row starts above the list's top.
  for (const float scroll : {0.0f, 40 * L1, 40 * L1 + 7}) {
    SCOPED_TRACE(scroll);
    ui.end_frame();
    ui.begin_frame();
    // The same names are drawn on several passes, so a run left from another scroll position would
    // give the wrong y.
    ui.recorder.runs.clear();
    const FileTreeRows rows = file_tree_rows(tree, INNER, scroll, L1);
    draw_file_tree(ui.context(), tree, {}, INNER, sidebar_layout(INNER), rows);
    // The range is half open: end is one past the last row drawn.
    for (std::size_t i = rows.first; i < rows.end; ++i) {
      const TextRun* run = ui.run(tree.rows[i].name);
      ASSERT_NE(run, nullptr) << i;
      EXPECT_EQ(file_tree_row_at(rows, tree.rows.size(), run->y), i);
      // Half a pixel above the bottom edge is still this row, while the edge itself belongs to the
      // next.
      EXPECT_EQ(file_tree_row_at(rows, tree.rows.size(), run->y + L1 - 0.5f), i);
    }
    EXPECT_EQ(file_tree_row_at(rows, tree.rows.size(), rows.row_top(0) - 1), std::nullopt);
    // There are 100 rows, so row_top(100) is the bottom edge of the last one and hits nothing.
    EXPECT_EQ(file_tree_row_at(rows, tree.rows.size(), rows.row_top(100)), std::nullopt) << "below the last row";
  }
  EXPECT_EQ(file_tree_row_at(file_tree_rows(tree, INNER, 0, 0), tree.rows.size(), INNER.y + 50), std::nullopt)
      << "no row without a line height";
}

}  // namespace sidebar_test
}  // namespace bh::ui
