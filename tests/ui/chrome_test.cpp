// The window chrome: scrollbars, the find bar and the status bar.

#include "ui/chrome.h"

#include <gtest/gtest.h>

#include "support/ui_recording.h"

namespace bh::ui {
namespace chrome_test {

using config::ThemeColor;
using test::RecordedQuad;
using test::theme_color;

// Checks the geometry and text of the find bar, status bar and panel scrollbar against numbers
// worked out from the fixed font metrics. Each test draws into one open frame of the recording
// renderer, then reads back the text runs from the recorder and the rectangles from the renderer's
// batches. Clearing the recorder's runs drops only text, so quads of earlier draws in the same
// test stay in the list.
class ChromeTest : public ::testing::Test {
 protected:
  void SetUp() override { ui.begin_frame(); }
  void TearDown() override { ui.end_frame(); }
  test::RecordingUi ui;
};

TEST_F(ChromeTest, FindBarCountsMatches) {
  editor::FindState find;
  find.open = true;
  constexpr float X = 298, W = 654, EM = 7;
  const FindBarLayout layout = find_bar_layout(X, 72, W, EM, 20, false);
  // 654 - 23 * 7 - 32 leaves 461 points for the field.
  EXPECT_FLOAT_EQ(layout.fields[0].width, W - 23 * EM - 32);
  struct Case {
    std::string_view needle;
    std::size_t matches;
    std::size_t current;
    std::string_view count;
  };
  // The current match is counted from zero but shown from one, so index 2 of 12 reads "3/12"; with
  // no matches the count stays "0/0", and an empty needle shows none.
  const Case cases[] = {{"", 0, 0, ""}, {"zzz", 0, 0, "0/0"}, {"a", 12, 2, "3/12"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // Otherwise the count drawn for the previous case would be found again and the size check
    // below would fail.
    ui.recorder.runs.clear();
    find.needle.set_text(c.needle);
    find.matches.assign(c.matches, editor::FindMatch{});
    find.current = c.current;
    draw_find_bar(ui.context(), find, layout);
    std::vector<std::string> counts;
    for (const TextRun& run : ui.recorder.runs) {
      const bool in_count_slot = run.x >= layout.count_x && run.x < layout.controls[FIND_PREVIOUS_ID].rect.x;
      // A 20-point line centred in the 28-point row starts 4 points down, at 76.
      if (run.y == 72 + (28 - 20) / 2.0f && in_count_slot) counts.push_back(run.text);
    }
    if (c.count.empty()) {
      EXPECT_TRUE(counts.empty());
    } else {
      ASSERT_EQ(counts.size(), 1u);
      EXPECT_EQ(counts[0], c.count);
    }
  }
  EXPECT_TRUE(ui.drew("Aa"));
  EXPECT_FALSE(ui.drew("Replace"));
}

TEST_F(ChromeTest, FindBarReplaceRowNarrowsTheFields) {
  editor::FindState find;
  find.open = true;
  find.replace_row = true;
  find.hovered_button = 4;
  // With a narrow font the buttons of the replace row bound the fields.
  const FindBarLayout narrow = find_bar_layout(0, 72, 400, 5, 20, true);
  const float replace_all_x = narrow.controls[FIND_REPLACE_ALL_ID].rect.x;
  const float replace_x = narrow.controls[FIND_REPLACE_ID].rect.x;
  // "Replace All" is 11 characters of 5 points plus 16 of padding; with the 8-point margin it
  // starts at 321, and "Replace" at 262.
  EXPECT_FLOAT_EQ(replace_all_x, 400 - (55 + 16) - 8);
  EXPECT_FLOAT_EQ(replace_x, replace_all_x - (35 + 16) - 8);
  // That leaves 246 points, less than the 253 the single row allows below, so the buttons set the
  // width.
  EXPECT_FLOAT_EQ(narrow.fields[0].width, replace_x - 8 - 8);
  EXPECT_EQ(narrow.fields[1].width, narrow.fields[0].width);
  const FindBarLayout one_row = find_bar_layout(0, 72, 400, 5, 20, false);
  EXPECT_FLOAT_EQ(one_row.fields[0].width, 400 - 115 - 32);
  EXPECT_EQ(one_row.controls[FIND_REPLACE_ID].rect.width, 0) << "no replace row, no Replace button";
  const FindBarLayout layout = find_bar_layout(0, 72, 400, 7, 20, true);
  draw_find_bar(ui.context(), find, layout);
  ASSERT_NE(ui.run("Replace All"), nullptr);
  // The replace row starts at 100, one 28-point row below the bar's top.
  EXPECT_FLOAT_EQ(ui.run("Replace All")->y, 100 + (28 - 20) / 2.0f);
  // The hovered "Replace All" has its background.
  const std::vector<RecordedQuad> shapes = ui.shapes();
  const auto hover = std::find_if(shapes.begin(), shapes.end(), [&](const RecordedQuad& q) {
    return q.color() == theme_color(ThemeColor::find_bar_button_hover_bg) &&
           q.x() == layout.controls[FIND_REPLACE_ALL_ID].rect.x;
  });
  EXPECT_NE(hover, shapes.end());
}

TEST_F(ChromeTest, StatusBarShowsIndexingProgress) {
  draw_status_bar(ui.context(1000, 700), StatusProgress{"Indexing", 5, 20});
  const TextRun* text = ui.run("Indexing: 5/20");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->slot, render::SLOT_UI_SMALL);
  // The 14 characters end 8 points before the track, which starts at 912.
  EXPECT_FLOAT_EQ(text->x + 14 * 5, 1000 - 96);
  const std::vector<RecordedQuad> shapes = ui.shapes();
  ASSERT_EQ(shapes.size(), 4u);
  EXPECT_FLOAT_EQ(shapes[3].width(), 20);  // a fifth of the 80-point track
  EXPECT_FLOAT_EQ(shapes[3].x(), 1000 - 88);
  EXPECT_FLOAT_EQ(shapes[3].y(), 700 - 15);

  ui.recorder.runs.clear();
  draw_status_bar(ui.context(1000, 700), std::nullopt);
  EXPECT_TRUE(ui.texts().empty());
}

TEST_F(ChromeTest, ScrollbarThumbFollowsTheScroll) {
  ScrollbarSpec spec{0, 100, 200, 400, 60, 0, 340, false};
  draw_panel_scrollbar(ui.context(), spec);
  EXPECT_TRUE(ui.quads().empty());  // everything fits
  spec.content_height = 1360;  // four times the visible 340
  spec.scroll = 1020;           // at the end
  spec.thumb_hot = true;
  draw_panel_scrollbar(ui.context(), spec);
  // Quads pile up within the frame, so the last one belongs to the latest draw.
  const RecordedQuad thumb = ui.quads().back();
  EXPECT_FLOAT_EQ(thumb.x(), 192);
  // A quarter of the content is visible, so the thumb takes a quarter of 340.
  EXPECT_FLOAT_EQ(thumb.height(), 85);
  EXPECT_FLOAT_EQ(thumb.y(), 160 + 340 - 85);
  EXPECT_FLOAT_EQ(thumb.color().a, 0.7f);
  spec.content_height = 100000;
  draw_panel_scrollbar(ui.context(), spec);
  // In proportion it would be little more than 1 point high.
  EXPECT_FLOAT_EQ(ui.quads().back().height(), 20);  // never shorter
}

}  // namespace chrome_test
}  // namespace bh::ui
