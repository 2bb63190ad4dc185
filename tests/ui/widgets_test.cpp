// Widgets on the recording renderer: which quads and texts each draws for its states.

#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "runner/panel_text.h"
#include "support/ui_recording.h"

namespace bh::ui {
namespace widgets_test {

using config::ThemeColor;
using test::RecordedQuad;
using test::theme_color;

class WidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override { ui.begin_frame(); }
  void TearDown() override { ui.end_frame(); }

  DrawContext ctx() { return ui.context(); }

  test::RecordingUi ui;
};

TEST_F(WidgetsTest, ButtonColoursFollowStyleAndState) {
  struct Case {
    ButtonStyle style;
    ButtonState state;
    std::optional<render::Color> background;
    render::Color text;
    std::optional<render::Color> outline;
  };
  const Case cases[] = {
      {ButtonStyle::primary, ButtonState::normal, theme_color(ThemeColor::controls_accent),
       theme_color(ThemeColor::controls_accent_fg), std::nullopt},
      {ButtonStyle::primary, ButtonState::pressed, theme_color(ThemeColor::controls_accent, 0.8f),
       theme_color(ThemeColor::controls_accent_fg), std::nullopt},
      {ButtonStyle::secondary, ButtonState::hovered, theme_color(ThemeColor::controls_bg_hover),
       theme_color(ThemeColor::controls_fg), theme_color(ThemeColor::controls_border_hover)},
      {ButtonStyle::secondary, ButtonState::normal, theme_color(ThemeColor::controls_bg),
       theme_color(ThemeColor::controls_fg), theme_color(ThemeColor::controls_border)},
      {ButtonStyle::plain, ButtonState::normal, std::nullopt, theme_color(ThemeColor::controls_fg), std::nullopt},
      {ButtonStyle::plain, ButtonState::pressed, theme_color(ThemeColor::controls_bg_active),
       theme_color(ThemeColor::controls_fg), std::nullopt},
      {ButtonStyle::danger, ButtonState::hovered, theme_color(ThemeColor::diagnostics_error_underline, 0.8f),
       theme_color(ThemeColor::controls_accent_fg), std::nullopt},
      // Disabled looks the same for every style, without an outline.
      {ButtonStyle::primary, ButtonState::disabled, theme_color(ThemeColor::controls_bg_disabled),
       theme_color(ThemeColor::controls_fg_disabled), std::nullopt},
      {ButtonStyle::secondary, ButtonState::disabled, theme_color(ThemeColor::controls_bg_disabled),
       theme_color(ThemeColor::controls_fg_disabled), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style) * 10 + static_cast<int>(c.state));
    ui.recorder.runs.clear();
    const std::size_t before = ui.shapes().size();
    ButtonSpec spec;
    spec.label = "Open";
    spec.style = c.style;
    spec.state = c.state;
    spec.layer = 1;
    draw_button(ctx(), 10, 20, 100, 30, spec);
    const std::vector<RecordedQuad> shapes = ui.shapes();
    std::vector<RecordedQuad> added(shapes.begin() + static_cast<std::ptrdiff_t>(before), shapes.end());
    std::size_t expected = (c.background ? 1 : 0) + (c.outline ? 1 : 0);
    ASSERT_EQ(added.size(), expected);
    if (c.background) {
      EXPECT_EQ(added[0].color(), *c.background);
      EXPECT_EQ(added[0].radius(), 4u);
      EXPECT_EQ(added[0].parameter(), 0u);  // filled
    }
    if (c.outline) {
      EXPECT_EQ(added.back().color(), *c.outline);
      EXPECT_EQ(added.back().parameter(), 1u);
      EXPECT_FLOAT_EQ(added.back().layer(), 1.01f);
    }
    const TextRun* label = ui.run("Open");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->color, c.text);
    EXPECT_FLOAT_EQ(label->x, 10 + (100 - 28) / 2.0f);  // centred: 4 letters of 7
    EXPECT_FLOAT_EQ(label->y, 20 + (30 - 20) / 2.0f);
  }
}

TEST_F(WidgetsTest, ButtonLabelPlacementWithHintAndIcon) {
  ButtonSpec spec;
  spec.label = "Open";
  spec.hint = "Ctrl+O";
  spec.style = ButtonStyle::plain;
  draw_button(ctx(), 10, 0, 200, 30, spec);
  EXPECT_FLOAT_EQ(ui.run("Open")->x, 24);  // a hint puts the label at the left even without an icon
  const TextRun* hint = ui.run("Ctrl+O");
  ASSERT_NE(hint, nullptr);
  EXPECT_FLOAT_EQ(hint->x, 10 + 200 - 14 - 6 * 7);
  EXPECT_FLOAT_EQ(hint->color.a, 0.6f);

  ui.recorder.runs.clear();
  ButtonSpec with_icon;
  with_icon.label = "Tour";
  with_icon.style = ButtonStyle::plain;
  with_icon.has_icon = true;
  with_icon.icon = 17;
  with_icon.layer = 0.5f;
  draw_button(ctx(), 0, 0, 100, 32, with_icon);
  const float start = (100 - (28 + 22)) / 2.0f;
  EXPECT_FLOAT_EQ(ui.run("Tour")->x, start + 22);
  const RecordedQuad icon = ui.shapes().back();
  ASSERT_TRUE(ui.is_icon(icon));
  EXPECT_FLOAT_EQ(icon.x(), start);
  EXPECT_FLOAT_EQ(icon.y(), 8);
  EXPECT_FLOAT_EQ(icon.layer(), 0.52f);
}

TEST_F(WidgetsTest, ElidedTextKeepsWholeCharactersAndNeedsRoomForTheDots) {
  struct Case {
    std::string_view text;
    float width;
    std::vector<std::string> runs;
  };
  const Case cases[] = {
      {"abcdef", 42, {"abcdef"}},              // an exact fit has no dots
      {"abcdef", 41, {"ab", "..."}},           // 41 - 21 leaves room for two letters
      {"abcdef", 20, {}},                      // narrower than "..."
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 41, {"\xc3\xa9\xc3\xa9", "..."}},  // whole characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ui.recorder.runs.clear();
    draw_elided_text(ctx(), c.text, 0, 0, c.width, theme_color(ThemeColor::editor_text));
    EXPECT_EQ(ui.texts(), c.runs);
  }
  ui.recorder.runs.clear();
  draw_clipped_text(ctx(), "", 0, 0, 0, {});
  draw_clipped_text(ctx(), "ab", 0, 0, -1, {});
  EXPECT_TRUE(ui.texts().empty());
  draw_elided_text_utf8(ctx(), "abcdef", 0, 0, 41, 21, {});
  EXPECT_EQ(ui.texts(), (std::vector<std::string>{"ab", "..."}));
  const TextRun* dots = ui.run("...");
  EXPECT_FLOAT_EQ(dots->x, 14);
}

TEST_F(WidgetsTest, TextFieldDrawsSelectionAndCaretAtTextWidths) {
  editor::TextField field;
  field.font_slot = render::SLOT_UI;
  field.set_text("hello");
  field.caret = 1;
  field.anchor = 4;
  TextFieldStyle style{theme_color(ThemeColor::find_bar_input_bg), theme_color(ThemeColor::find_bar_text),
                       theme_color(ThemeColor::panel_border), theme_color(ThemeColor::editor_selection_bg)};
  draw_text_field(ctx(), field, 100, 10, 200, 24, true, style);
  const std::vector<RecordedQuad> shapes = ui.shapes();
  ASSERT_EQ(shapes.size(), 1u + 4u + 1u + 1u);  // background, border, selection, caret
  const RecordedQuad& selection = shapes[5];
  EXPECT_FLOAT_EQ(selection.x(), 104 + 7);
  EXPECT_FLOAT_EQ(selection.width(), 21);
  EXPECT_FLOAT_EQ(selection.y(), 12);
  EXPECT_FLOAT_EQ(selection.height(), 20);
  const RecordedQuad& caret = shapes[6];
  EXPECT_FLOAT_EQ(caret.x(), 104 + 7);
  EXPECT_FLOAT_EQ(caret.width(), 1);
  EXPECT_FLOAT_EQ(ui.run("hello")->y, 10 + (24 - 20) / 2.0f);

  // Unfocused: no caret.
  const std::size_t before = ui.shapes().size();
  field.anchor.reset();
  draw_text_field(ctx(), field, 100, 10, 200, 24, false, style);
  EXPECT_EQ(ui.shapes().size(), before + 5);
}

TEST_F(WidgetsTest, ALongTextStaysInsideItsField) {
  editor::TextField field;  // the code font: 8 points a character
  field.set_text("A keeper and a storm at sea");
  TextFieldStyle style{theme_color(ThemeColor::controls_bg), theme_color(ThemeColor::controls_fg),
                       theme_color(ThemeColor::controls_border), theme_color(ThemeColor::controls_accent, 0.3f)};
  // Not being edited: elided within the 92 points inside the field.
  draw_text_field(ctx(), field, 100, 10, 100, 28, false, style);
  EXPECT_EQ(ui.texts(), (std::vector<std::string>{"A keeper", "..."}));
  EXPECT_FLOAT_EQ(ui.run("...")->x, 104 + 64);

  // Being edited: whole, so the caret stays where clicks put it, under the field's clip
  // within the clip in force, which comes back afterwards.
  ui.recorder.runs.clear();
  const render::ClipRect outer{0, 0, 150, 500};
  render::set_clip(ui.renderer(), outer);
  field.caret = 3;
  draw_text_field(ctx(), field, 100, 10, 100, 28, true, style);
  EXPECT_TRUE(ui.drew("A keeper and a storm at sea"));
  EXPECT_EQ(ui.renderer().clip, outer);
  const auto& commands = ui.renderer().draw_commands;
  EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [](const render::DrawCommand& command) {
    return command.clip == render::ClipRect{101, 11, 49, 26};
  }));

  // A text that fits is drawn as it is, without a clip of its own.
  const std::size_t runs = commands.size();
  field.set_text("A keeper");
  draw_text_field(ctx(), field, 100, 10, 100, 28, false, style);
  EXPECT_TRUE(ui.drew("A keeper"));
  EXPECT_EQ(runs, ui.renderer().draw_commands.size());
  render::set_clip(ui.renderer(), std::nullopt);
}

// While a long text is edited it scrolls so that the caret stays in the field, and a click
// through the field's scroll puts the caret next to the character drawn under the pointer.
TEST_F(WidgetsTest, AnEditedLongTextScrollsToKeepTheCaretInView) {
  TextFieldStyle style{theme_color(ThemeColor::controls_bg), theme_color(ThemeColor::controls_fg),
                       theme_color(ThemeColor::controls_border), theme_color(ThemeColor::controls_accent, 0.3f)};
  const geometry::MeasureText measure = [](std::string_view part) { return 8.0f * static_cast<float>(part.size()); };
  // The field lies at x 100, 100 wide: its text starts at 104 and has 92 points of room.
  struct Step {
    const char* what;
    std::string_view text;  // empty: keep the text; else its bytes change as typing does
    std::size_t caret;
    bool focused;
    float text_x;  // where the text run starts
  };
  const std::string_view long_text = "A keeper and a storm at sea";  // 27 characters, 216 points
  const Step steps[] = {
      // The caret goes to the end: the text moves left until the caret is 8 points inside.
      {"caret at the end", long_text, 27, true, 104 - (216 - 84)},
      // Back into the shown part: nothing moves.
      {"caret within the shown part", {}, 20, true, 104 - (216 - 84)},
      // Past the left margin: the text moves right only as far as needed.
      {"caret near the left edge", {}, 15, true, 104 - (8 * 15 - 8)},
      {"caret at the start", {}, 0, true, 104},
      {"caret at the end again", {}, 27, true, 104 - (216 - 84)},
      // Deleting from the end never leaves room right of the text's end and the margin.
      {"shorter text", "A keeper and a storm", 20, true, 104 - (160 - 84)},
      // A text that fits is never scrolled.
      {"text that fits", "A keeper", 8, true, 104},
      {"long again", long_text, 27, true, 104 - (216 - 84)},
      // Without the focus the text is elided from its start and the scroll goes.
      {"focus lost", {}, 27, false, 104},
  };
  editor::TextField field;  // the code font: 8 points a character
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (!step.text.empty()) field.text = step.text;
    field.caret = step.caret;
    ui.recorder.runs.clear();
    draw_text_field(ctx(), field, 100, 10, 100, 28, step.focused, style);
    ASSERT_FALSE(ui.recorder.runs.empty());
    const float text_x = ui.recorder.runs.front().x;
    EXPECT_FLOAT_EQ(text_x, step.text_x);
    if (!step.focused) {
      EXPECT_FLOAT_EQ(field.scroll, 0);
      continue;
    }
    const RecordedQuad caret = ui.shapes().back();
    EXPECT_FLOAT_EQ(caret.width(), 1);
    EXPECT_FLOAT_EQ(caret.x(), text_x + 8 * static_cast<float>(step.caret));
    EXPECT_GE(caret.x(), 104);
    EXPECT_LE(caret.x(), 196);
    // A press on the left half of each character drawn inside the field puts the caret
    // before it, one on the right half after it.
    for (std::size_t i = 0; i < field.text.size(); ++i) {
      const float left = text_x + 8 * static_cast<float>(i);
      if (left < 104 || left + 8 > 196) continue;
      SCOPED_TRACE(i);
      EXPECT_EQ(runner::text_field_caret_at(field, left + 2 - 104, measure), i);
      EXPECT_EQ(runner::text_field_caret_at(field, left + 6 - 104, measure), i + 1);
    }
  }
}

TEST_F(WidgetsTest, ToggleButtonsOutlineOnlyWhenActive) {
  draw_toggle_button(ctx(), "Aa", 0, 0, 30, 5, std::uint8_t{5}, true);
  std::vector<RecordedQuad> shapes = ui.shapes();
  ASSERT_EQ(shapes.size(), 5u);
  EXPECT_FLOAT_EQ(shapes[1].height(), 1.65f);  // the outline's top edge is 1.65 thick
  EXPECT_FLOAT_EQ(ui.run("Aa")->color.a, theme_color(ThemeColor::find_bar_button_text).a);

  ui.recorder.runs.clear();
  draw_toggle_button(ctx(), "W", 0, 0, 30, 6, std::uint8_t{6 + 8}, false);  // low 3 bits match
  shapes = ui.shapes();
  ASSERT_EQ(shapes.size(), 6u);
  EXPECT_FLOAT_EQ(ui.run("W")->color.a, 0.6f);

  draw_text_button(ctx(), "Replace", 0, 0, 30, 3, std::nullopt);
  EXPECT_EQ(ui.shapes().size(), 6u);
}

TEST_F(WidgetsTest, SegmentsAreCentredOnTheLineAndDashesStartDrawn) {
  draw_segment(ctx(), 5, 5, 5, 5, 2, 0, {});
  EXPECT_TRUE(ui.quads().empty());
  draw_segment(ctx(), 10, 20, 10, 60, 4, 0.3f, {});
  const RecordedQuad bar = ui.quads().back();
  EXPECT_NEAR(bar.quad.rotation, std::numbers::pi_v<float> / 2, 1e-6);
  EXPECT_NEAR(bar.x(), 12, 1e-5);  // x0 + t/2: rotated, the bar covers 8 to 12
  EXPECT_NEAR(bar.y(), 20, 1e-5);
  EXPECT_FLOAT_EQ(bar.width(), 40);
  EXPECT_FLOAT_EQ(bar.height(), 4);

  const std::size_t before = ui.quads().size();
  draw_curve(ctx(), {0, 0}, {30, 0}, {60, 90}, {90, 90}, {});
  EXPECT_EQ(ui.quads().size(), before + 20);
  // A straight dashed curve 180 long: 40 pieces of 4.5, 5 on and 4 off.
  const std::size_t curve_end = ui.quads().size();
  draw_dashed_curve(ctx(), {0, 0}, {60, 0}, {120, 0}, {180, 0}, {});
  const std::vector<RecordedQuad> quads = ui.quads();
  ASSERT_GT(quads.size(), curve_end);
  EXPECT_NEAR(quads[curve_end].x(), 0, 1e-4);  // the first piece is drawn
  EXPECT_LT(quads.size() - curve_end, 40u);
  EXPECT_GT(quads.size() - curve_end, 15u);
}

TEST_F(WidgetsTest, SwitchAndDigitBadgeGeometry) {
  draw_switch(ctx(), 10, 10, SwitchSpec{1, true, true, false});
  draw_digit_badge(ctx(), 14, 44, '3');
  const std::vector<RecordedQuad> shapes = ui.shapes();
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(shapes[0].color(), theme_color(ThemeColor::controls_accent, 0.8f));
  EXPECT_FLOAT_EQ(shapes[1].x(), 31);  // the knob on the right
  EXPECT_EQ(shapes[1].color(), theme_color(ThemeColor::controls_accent_fg));
  EXPECT_FLOAT_EQ(shapes[2].x(), 29);
  EXPECT_FLOAT_EQ(shapes[2].y(), 59);
  EXPECT_EQ(shapes[2].radius(), 7u);
  const TextRun* digit = ui.run("3");
  ASSERT_NE(digit, nullptr);
  EXPECT_EQ(digit->slot, render::SLOT_UI_SMALL);
  EXPECT_FLOAT_EQ(digit->x, 29 + (14 - 5) / 2.0f);
}

}  // namespace widgets_test
}  // namespace bh::ui
