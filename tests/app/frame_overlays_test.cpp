// The overlays as the frame draws them on the recording renderer (fonts of fixed
// metrics: the interface font 7 points a character, lines 20 high): the open menu's
// dropdown, the palette's rows, the dialogs' text and the tour's buttons and counter.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/app_fixture.h"
#include "app/frame.h"
#include "app/menus.h"
#include "app/modal.h"
#include "app/modal_geometry.h"
#include "app/panel_layout.h"
#include "app/palette.h"
#include "app/tour.h"
#include "support/ui_recording.h"

namespace bh::app {
namespace {

using testing::AppFixture;
using testing::TestApp;

// Draws whole frames through build_frame and checks the text they leave in a recorder instead of
// comparing pixels. SetUp gives the App a recording renderer, the recorder and panels laid out for
// 1000 by 700, the size the tests pass again when they work out expected positions. A test then
// changes the App's state, calls frame() and looks its texts up with run(). State changed after
// frame() shows only once frame() is called again.
class FrameOverlaysTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    t.app.renderer = test::make_recording_renderer(device);
    t.app.workbench.recorder = &recorder;
    place_panel_frames(t.app, 1000, 700);
  }
  void TearDown() override {
    t.app.renderer.reset();
    AppFixture::TearDown();
  }
  void frame() {
    // Old runs would otherwise linger: the tour's "Skip" from step one would still be found on the
    // last step.
    recorder.runs.clear();
    ASSERT_TRUE(build_frame(t.app).ok());
  }
  // Matches the whole text and returns the first hit, or null when nothing drew it. The pointer
  // leads into the recorder's runs, so it must not be used after the next frame().
  const ui::TextRun* run(std::string_view text) const {
    const auto found = std::find_if(recorder.runs.begin(), recorder.runs.end(),
                                    [&](const ui::TextRun& r) { return r.text == text; });
    return found == recorder.runs.end() ? nullptr : &*found;
  }

  TestApp t;
  render::testing::RecordingDevice* device = nullptr;
  ui::DrawRecorder recorder;
};

TEST_F(FrameOverlaysTest, TheOpenMenuDropsBelowItsTitle) {
  t.app.menu_bar.open_menu = 1;
  t.app.menu_bar.hovered_item = 0;
  frame();
  // "File" is 4 characters: its cell is 28 + 24 wide, so "Edit" starts at 52.
  ASSERT_NE(run("Edit"), nullptr);
  EXPECT_FLOAT_EQ(run("Edit")->x, 52 + 12);
  ASSERT_NE(run("Undo"), nullptr);
  EXPECT_FLOAT_EQ(run("Undo")->x, 52 + 16);
  EXPECT_FLOAT_EQ(run("Undo")->y, 36 + 2 + 2);
  const Rect dropdown = dropdown_rect(t.app.renderer.get(), 1);
  const ui::TextRun* shortcut = run("Ctrl + Shift + Z");
  ASSERT_NE(shortcut, nullptr);
  // The shortcut is 16 characters of 7 points, 112 wide, so its right end stops 16 short of the
  // dropdown's edge.
  EXPECT_FLOAT_EQ(shortcut->x + 16 * 7, dropdown.x + dropdown.width - 16);
  EXPECT_FLOAT_EQ(dropdown.height, 2 + 14 * 24 + 6 * 9 + 4);
}

TEST_F(FrameOverlaysTest, ThePaletteShowsAtMostEightRows) {
  open_command_palette(t.app);
  // With eight results or fewer, the count below would not prove a limit.
  ASSERT_GT(t.app.palette.results.size(), 8u);
  frame();
  std::size_t rows = 0;
  for (const ui::TextRun& r : recorder.runs) {
    // Counting only runs at the rows' left text edge leaves out text elsewhere in a row.
    if (r.y >= PALETTE_ROWS_TOP && r.x == palette_left(1000) + 12) ++rows;
  }
  EXPECT_EQ(rows, 8u);
}

TEST_F(FrameOverlaysTest, DialogsDrawTheirMessageAndButtons) {
  open_message_dialog(t.app, {}, "This file has unsaved changes.",
                      {ButtonCode::save, ButtonCode::close_without_saving, ButtonCode::cancel});
  frame();
  ASSERT_NE(run("This file has unsaved changes."), nullptr);
  const Rect box = dialog_box(t.app.modal, t.app.renderer.get(), 1000, 700);
  EXPECT_FLOAT_EQ(box.height, 20 + 112);
  EXPECT_FLOAT_EQ(run("This file has unsaved changes.")->y, box.y + 32);
  for (ButtonCode code : t.app.modal.buttons) EXPECT_NE(run(ui::dialog_button_label(code)), nullptr);
}

TEST_F(FrameOverlaysTest, TourStepsShowTheirButtonsAndCounter) {
  start_tour(t.app.tour);
  frame();
  EXPECT_NE(run("1 of 10"), nullptr);
  EXPECT_NE(run("Skip"), nullptr);
  EXPECT_NE(run("Next"), nullptr);
  EXPECT_EQ(run("Back"), nullptr) << "no way back from the first step";
  EXPECT_NE(run("Welcome to Brackenhall"), nullptr);

  // Steps count from zero, so 9 is the tenth.
  t.app.tour.step = 9;
  frame();
  EXPECT_NE(run("10 of 10"), nullptr);
  EXPECT_NE(run("Finish"), nullptr);
  EXPECT_NE(run("Back"), nullptr);
  EXPECT_EQ(run("Skip"), nullptr) << "nothing left to skip on the last step";

  // The palette step names the palette's live key.
  t.app.tour.step = 5;
  frame();
  bool names_key = false;
  // The key is part of a longer text, which run() cannot match.
  for (const ui::TextRun& r : recorder.runs) names_key |= r.text.find("(Ctrl+K)") != std::string::npos;
  EXPECT_TRUE(names_key);
}

}  // namespace
}  // namespace bh::app
