// The welcome screen: the relative times of the cards, layout, hover states and the
// content height.

#include "ui/welcome.h"

#include <gtest/gtest.h>

#include "support/ui_recording.h"
#include "ui/relative_time.h"

namespace bh::ui {
namespace welcome_test {

using config::ThemeColor;
using test::theme_color;

// Checks the wording of relative times and the geometry and drawing of the welcome screen.
// Expected positions are built from the two line heights here plus fixed margins, so they follow
// the test fonts' metrics. The screen tests lay the content out first and draw from that layout,
// then compare the recorded text runs and quads with it. The clock is a constant, so the cards'
// times do not depend on when the tests run.
constexpr float L1 = test::UI_METRICS.line_height;
constexpr float L2 = test::UI_LARGE_METRICS.line_height;

TEST(RelativeTime, RoundsDownToWholeUnitsThenShowsTheDate) {
  constexpr std::int64_t NOW = 1'800'000'000;
  struct Case {
    std::int64_t ago;
    const char* text;
  };
  // Both sides of each unit's boundary are tried. 29 days is 4 whole weeks and a day, so it reads
  // "4w ago"; a time one second ahead gives no text.
  const Case cases[] = {
      {0, "just now"},       {59, "just now"},      {60, "1m ago"},        {3599, "59m ago"},
      {3600, "1h ago"},      {86399, "23h ago"},    {86400, "1d ago"},     {604799, "6d ago"},
      {604800, "1w ago"},    {29 * 86400, "4w ago"}, {-1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ago);
    EXPECT_EQ(relative_time_text(NOW - c.ago, NOW), c.text);
  }
  // Exactly 30 days is the first age shown as a date, which is why weeks stop at 4.
  EXPECT_EQ(relative_time_text(1'700'000'000, 1'700'000'000 + 30 * 86400), "2023-11-14");
  // The first second of a leap day, in UTC; a date worked out in a zone west of it would read the
  // 28th.
  EXPECT_EQ(relative_time_text(951'782'400, 1'700'000'000), "2000-02-29");
  EXPECT_EQ(relative_time_text(1, 1'700'000'000), "1970-01-01");
  EXPECT_EQ(relative_time_text(0, NOW), "");  // unknown
}

// The text reads the same until the second its next change names, and differently from
// then on; a date stays as it is.
TEST(RelativeTime, NamesTheSecondItsTextNextChanges) {
  constexpr std::int64_t OPENED = 1'800'000'000;
  // The checks below pin the returned second exactly: one second earlier the text is still the old
  // one. For 61 it is 120 seconds after opening, when "1m ago" turns into "2m ago". For 29 days it
  // is day 30, where the date takes over before a fifth week is full.
  for (const std::int64_t ago : {0, 59, 60, 61, 3599, 3600, 86399, 86400, 604799, 604800, 29 * 86400, 30 * 86400 - 1}) {
    SCOPED_TRACE(ago);
    const std::optional<std::int64_t> at = relative_time_changes_at(OPENED, OPENED + ago);
    ASSERT_TRUE(at);
    EXPECT_GT(*at, OPENED + ago);
    EXPECT_EQ(relative_time_text(OPENED, *at - 1), relative_time_text(OPENED, OPENED + ago));
    EXPECT_NE(relative_time_text(OPENED, *at), relative_time_text(OPENED, OPENED + ago));
  }
  EXPECT_EQ(relative_time_changes_at(OPENED, OPENED + 30 * 86400), std::nullopt);
  EXPECT_EQ(relative_time_changes_at(0, OPENED), std::nullopt) << "an unknown time";
  EXPECT_EQ(relative_time_changes_at(OPENED + 1, OPENED), std::nullopt) << "a time to come";
}

// A frame is open from SetUp to TearDown, so a test that needs a fresh one must end the current
// frame first and leave a new one open.
class WelcomeTest : public ::testing::Test {
 protected:
  void SetUp() override { ui.begin_frame(); }
  void TearDown() override { ui.end_frame(); }
  DrawContext ctx() {
    DrawContext c = ui.context();
    c.now_unix = NOW;
    return c;
  }
  WelcomeLayout layout_of(std::span<const project::RecentProject> recents, const geometry::Rect& inner,
                          float scroll) {
    WelcomeLayout layout;
    lay_out_welcome(layout, ctx(), recents, inner, scroll);
    return layout;
  }
  // The screen laid out as the frame does, then drawn from that layout.
  void draw(std::span<const project::RecentProject> recents, WelcomeHover hover, const geometry::Rect& inner,
              float scroll) {
    return draw_welcome_screen(ctx(), recents, hover, layout_of(recents, inner, scroll));
  }
  static constexpr std::int64_t NOW = 1'800'000'000;
  test::RecordingUi ui;
};

TEST_F(WelcomeTest, ContentIsCentredAndAtMost640Wide) {
  // A margin of 48 on both sides leaves 400 - 96 = 304. In the 2000 wide rectangle the limit of
  // 640 applies instead, and centring gives (2000 - 640) / 2 = 680.
  EXPECT_FLOAT_EQ(layout_of({}, geometry::Rect{100, 72, 400, 600}, 0).content_width, 304);
  const WelcomeLayout wide = layout_of({}, geometry::Rect{0, 72, 2000, 600}, 0);
  EXPECT_FLOAT_EQ(wide.content_width, 640);
  EXPECT_FLOAT_EQ(wide.x, 680);
  // Scrolling moves everything up.
  EXPECT_FLOAT_EQ(layout_of({}, geometry::Rect{0, 72, 2000, 600}, 30).title_y, 72 + 48 - 30);
}

TEST_F(WelcomeTest, DrawsCardsWithTimesAndTheMissingMark) {
  std::vector<project::RecentProject> recents(3);
  recents[0] = {"Lighthouse", "A story by the sea", "/home/w/lighthouse", NOW - 59, false};
  recents[1] = {"Old", "", "/home/w/old", 1'700'000'000, true};
  recents[2] = {"Future", "", "/home/w/future", NOW + 100, false};
  const geometry::Rect inner{298, 72, 900, 600};
  NextFrame next;
  DrawContext drawing = ctx();
  // The test's own context is used instead of draw(), because the drawing code reports through
  // this pointer when the screen next needs a frame.
  drawing.next_frame = &next;
  draw_welcome_screen(drawing, recents, WelcomeHover{WelcomeTarget::card_remove, 1},
                                  layout_of(recents, inner, 0));
  // Lighthouse was opened 59 seconds ago and changes its text one second from now. Old shows a
  // date and Future shows no time, so neither asks for a frame. The due time is in milliseconds,
  // the clock in seconds.
  EXPECT_EQ(next.due_ms, (NOW + 1) * 1000) << "the frame that reads \"1m ago\"";
  EXPECT_TRUE(ui.drew("Brackenhall"));
  EXPECT_EQ(ui.run("Brackenhall")->slot, render::SLOT_UI_LARGE);
  EXPECT_TRUE(ui.drew("just now"));
  EXPECT_TRUE(ui.drew("2023-11-14"));
  EXPECT_TRUE(ui.drew(" (missing)"));
  EXPECT_EQ(ui.run(" (missing)")->color, theme_color(ThemeColor::diagnostics_warning_underline));

  const WelcomeLayout layout = layout_of(recents, inner, 0);
  ASSERT_EQ(layout.cards.size(), 3u);
  EXPECT_FLOAT_EQ(layout.first_card_y, 72 + 48 + L2 + 3 * L1 + 204);
  // Two lines and 28 points of spacing make a plain card; a description adds a line and 4 points.
  EXPECT_FLOAT_EQ(layout.cards[0].height, 2 * L1 + 28 + L1 + 4);
  EXPECT_FLOAT_EQ(layout.cards[1].height, 2 * L1 + 28);  // no description
  EXPECT_FLOAT_EQ(layout.cards[1].y, layout.cards[0].y + layout.cards[0].height + 8);
  // Without a description the path is on the second line; with one, on the third.
  EXPECT_FLOAT_EQ(ui.run("/home/w/old")->y, layout.cards[1].y + 12 + L1);
  EXPECT_FLOAT_EQ(ui.run("/home/w/lighthouse")->y, layout.cards[0].y + 12 + 2 * L1);
  // A time in the future shows none: the path is alone on its line.
  const float future_line = ui.run("/home/w/future")->y;
  EXPECT_EQ(std::count_if(ui.recorder.runs.begin(), ui.recorder.runs.end(),
                          [&](const TextRun& run) { return run.y == future_line; }),
            1);
  // The hovered card gets its remove button, hovered.
  const auto shapes = ui.shapes();
  // The button is recognised by its size and its column; the check of y further down ties it to
  // the second card.
  const auto remove = std::find_if(shapes.begin(), shapes.end(), [&](const test::RecordedQuad& q) {
    return q.width() == 20 && q.height() == 20 && q.x() == layout.remove_button(1).x;
  });
  ASSERT_NE(remove, shapes.end());
  EXPECT_EQ(remove->color(), theme_color(ThemeColor::controls_bg_hover));
  EXPECT_FLOAT_EQ(remove->y(), layout.cards[1].y + 10);
}

TEST_F(WelcomeTest, WithoutRecentsSaysSoAndButtonsShowTheirHover) {
  draw({}, WelcomeHover{WelcomeTarget::open_project, 0}, {0, 72, 800, 600}, 0);
  EXPECT_TRUE(ui.drew("No recent projects."));
  const auto shapes = ui.shapes();
  // Button backgrounds are told from other quads by their height of 32 and the hover colour.
  const auto hovered = std::count_if(shapes.begin(), shapes.end(), [](const test::RecordedQuad& q) {
    return q.color() == theme_color(ThemeColor::controls_bg_hover) && q.height() == 32;
  });
  EXPECT_EQ(hovered, 1);  // plain buttons draw a background only while hovered
  const WelcomeLayout layout = layout_of({}, {0, 72, 800, 600}, 0);
  // The label is centred in the button's height, and starts 14 + 22 points from its left edge.
  EXPECT_FLOAT_EQ(ui.run("Open Project...")->y, layout.buttons[1].y + (32 - L1) / 2);
  EXPECT_FLOAT_EQ(ui.run("Open Project...")->x, layout.buttons[1].x + 14 + 22);
}

TEST_F(WelcomeTest, OnlyTheCardsInViewAreDrawn) {
  std::vector<project::RecentProject> recents(60);
  for (std::size_t i = 0; i < recents.size(); ++i) recents[i] = {"P" + std::to_string(i), "", "/p", NOW, false};
  const geometry::Rect inner{0, 72, 800, 600};
  const WelcomeLayout unscrolled = layout_of(recents, inner, 0);
  // The distance from one card's top to the next, gap included; it is the same for all 60 because
  // none has a description.
  const float card = unscrolled.cards[1].y - unscrolled.cards[0].y;
  // At the top, and scrolled so that card 10 begins half a card above the rectangle.
  for (const float scroll : {0.0f, unscrolled.cards[10].y + card / 2 - 72}) {
    SCOPED_TRACE(scroll);
    const WelcomeLayout layout = layout_of(recents, inner, scroll);
    // SetUp has already opened a frame, so it is closed before a new one starts; what drew() finds
    // must belong to this scroll position alone.
    ui.end_frame();
    ui.begin_frame();
    draw(recents, {}, inner, scroll);
    for (std::size_t i = 0; i < recents.size(); ++i) {
      SCOPED_TRACE(recents[i].name);
      // The rectangle runs from 72 to 72 + 600 = 672. A card that is partly inside counts as in
      // view, and one that merely touches an edge does not.
      const bool in_view = layout.cards[i].y + layout.cards[i].height > 72 && layout.cards[i].y < 672;
      // Needs drew() to match a whole run: when scrolled, P1 is out of view while P10 is drawn.
      EXPECT_EQ(ui.drew(recents[i].name), in_view);
      // The layout's range is half open: end_visible is one past the last card drawn.
      EXPECT_EQ(i >= layout.first_visible && i < layout.end_visible, in_view);
    }
  }
}

TEST_F(WelcomeTest, ContentHeightMatchesTheLayout) {
  std::vector<project::RecentProject> recents(2);
  recents[0].description = "with a description";
  // The height above the first card: title with its top margin, three lines and 204 points of
  // fixed parts. Without recents, one line of text and 48 points follow.
  const float base = 3 * L1 + (L2 + 48) + 204;
  EXPECT_FLOAT_EQ(layout_of({}, {0, 0, 800, 600}, 0).content_height, base + L1 + 48);
  const WelcomeLayout layout = layout_of(recents, {0, 0, 800, 600}, 0);
  EXPECT_FLOAT_EQ(layout.content_height, base + (2 * L1 + 28 + L1 + 4 + 8) + (2 * L1 + 28 + 8) + 40);
  // The rectangle starts at 0, so positions and heights compare directly. The last card's gap of 8
  // and the final 40 make the same 48 points of bottom margin as on the empty screen.
  EXPECT_FLOAT_EQ(layout.cards.back().y + layout.cards.back().height + 8 + 40, layout.content_height);
  EXPECT_FLOAT_EQ(layout_of(recents, {0, 0, 800, 600}, 25).content_height, layout.content_height) << "unscrolled";
}

}  // namespace welcome_test
}  // namespace bh::ui
