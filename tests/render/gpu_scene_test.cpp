// The real renderer on the real GPU device: a fixed scene drawn in the window, read back
// and compared with a reviewed picture (tests/render/data/scene.png). Runs on the display
// it is given (a virtual X server in the test script) or, without one, through the
// windowing library's offscreen driver, on Mesa's software rasteriser held to OpenGL 3.3
// so nothing newer slips into the shaders.

#include <gtest/gtest.h>

#include "platform/image.h"
#include "platform/platform.h"
#include "render/atlas.h"
#include "render/renderer.h"
#include "support/window_tests.h"

namespace bh::render {
namespace {

class GpuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(test::start_window_video()); }
  static void TearDownTestSuite() { platform::video_quit(); }
};

// Colours of the default dark theme, roughly.
constexpr Color BG{0.18f, 0.20f, 0.25f, 1};
constexpr Color PANEL{0.23f, 0.26f, 0.32f, 1};
constexpr Color TEXT{0.85f, 0.87f, 0.91f, 1};
constexpr Color ACCENT{0.53f, 0.75f, 0.82f, 1};
constexpr Color RED{0.75f, 0.38f, 0.42f, 1};

Status draw_scene(Renderer& r) {
  BH_TRY(begin_frame(r));
  BH_TRY(draw_shadow(r, 14, 18, 216, 136, 12, 12, 1, Color{0, 0, 0, 0.6f}));
  BH_TRY(draw_rect(r, 20, 20, 200, 120, 8, 1, PANEL));
  BH_TRY(draw_rect_outline(r, 240, 20, 120, 60, 1, 2, ACCENT));
  BH_TRY(draw_rounded_frame(r, 240, 90, 120, 50, 10, 2, 1, RED));
  BH_TRY(draw_rect(r, 380, 20, 80, 40, 0, 1, Color{ACCENT.r, ACCENT.g, ACCENT.b, 0.5f}));
  BH_TRY(draw_rect(r, 400, 40, 60, 60, 30, 1, RED));
  BH_TRY(draw_icon(r, icon_gear, 36, 36, 32, 32, 2, TEXT));
  BH_TRY(draw_icon(r, icon_folder_open, 76, 36, 16, 16, 2, ACCENT));
  BH_TRY(draw_icon(r, icon_search, 100, 36, 64, 64, 2, TEXT));

  BH_TRY(draw_text(r, SLOT_UI_LARGE, "Brackenhall", 20, 160, TEXT));
  BH_TRY(draw_text(r, SLOT_UI, "AVATAR Wave, To: kerned \xe2\x80\x9cquotes\xe2\x80\x9d \xe2\x80\x94 caf\xc3\xa9", 20, 200,
                   TEXT));
  BH_TRY(draw_text(r, SLOT_UI_SMALL, "Small interface text \xe2\x86\x90 \xe2\x9c\x93 \xe2\x89\xa0", 20, 222, ACCENT));
  set_clip(r, ClipRect{20, 240, 300, 60});
  BH_TRY(draw_rect(r, 0, 240, 480, 60, 0, 0, Color{0.12f, 0.13f, 0.17f, 1}));
  BH_TRY(draw_text(r, SLOT_CODE, "bough \"start\" {\n", 24, 244, ACCENT));
  BH_TRY(draw_text(r, SLOT_CODE, "\tnarrator: \xe2\x80\x98" "Caf\xc3\xa9\xe2\x80\x99 \xe2\x80\x94 -> <= != \xe2\x86\x90", 24,
                   262, TEXT));
  BH_TRY(draw_text(r, SLOT_CODE, "clipped away at the right edge of the code box ........", 24, 280, TEXT));
  set_clip(r, std::nullopt);
  return end_frame(r);
}

TEST_F(GpuTest, SceneMatchesTheReviewedPicture) {
  auto made = renderer_init(480, 320);
  ASSERT_TRUE(made.ok()) << platform::last_error();
  Renderer& r = **made;
  ASSERT_TRUE(r.window != nullptr);
  EXPECT_EQ(r.window->title(), "Brackenhall");
  r.clear_color = BG;
  ASSERT_TRUE(create_code_atlas(r, 14).ok());
  ASSERT_TRUE(create_ui_atlases(r, 15).ok());

  r.device->set_frame_capture(true);
  ASSERT_TRUE(draw_scene(r).ok()) << platform::last_error();
  const std::optional<platform::Image> frame = r.device->last_frame();
  ASSERT_TRUE(frame.has_value());
  ASSERT_EQ(frame->width, 480u);
  ASSERT_EQ(frame->height, 320u);

  EXPECT_TRUE(test::matches_golden(*frame, "tests/render/data/scene.png", "render_scene"));
}

}  // namespace
}  // namespace bh::render
