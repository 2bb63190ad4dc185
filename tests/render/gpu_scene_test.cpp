// The real renderer on the real GPU device: a fixed scene drawn in the window, read back
// and compared with a reviewed picture (tests/render/data/scene.png). Runs on the display
// it is given (a virtual X server in the test script) or, without one, through the
// windowing library's offscreen driver, on Mesa's software rasteriser held to OpenGL 3.3
// so nothing newer slips into the shaders.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/image.h"
#include "platform/platform.h"
#include "render/atlas.h"
#include "render/renderer.h"

namespace bh::render {
namespace {

std::string source_dir() {
  const char* dir = std::getenv("BH_SOURCE_DIR");
  return dir != nullptr ? dir : ".";
}
std::string output_dir() {
  const char* dir = std::getenv("BH_BIN_DIR");
  return dir != nullptr ? dir : ".";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class GpuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A real X window where there is a display (the test script's virtual one), else the
    // offscreen driver, which gives the same GL context. Caller settings win.
    if (std::getenv("DISPLAY") == nullptr) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 0);
    setenv("MESA_GLSL_VERSION_OVERRIDE", "330", 0);
    ASSERT_TRUE(platform::video_init().ok()) << platform::last_error();
  }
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

  auto png = platform::encode_png(*frame);
  ASSERT_TRUE(png.ok());
  const std::string actual_path = output_dir() + "/render_scene.actual.png";
  write_file(actual_path, *png);

  const std::string golden_path = source_dir() + "/tests/render/data/scene.png";
  const std::string golden_bytes = read_file(golden_path);
  ASSERT_FALSE(golden_bytes.empty()) << "no reviewed picture at " << golden_path << "; this run drew "
                                     << actual_path;
  auto golden = platform::decode_png(
      std::span(reinterpret_cast<const unsigned char*>(golden_bytes.data()), golden_bytes.size()));
  ASSERT_TRUE(golden.ok());
  ASSERT_EQ(golden->width, frame->width);
  ASSERT_EQ(golden->height, frame->height);

  // A small tolerance: a few pixels may differ slightly between rasteriser builds.
  std::size_t off = 0;
  for (std::size_t i = 0; i < frame->rgba.size(); i += 4) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(frame->rgba[i + c]) - int(golden->rgba[i + c])));
    if (worst > 16) ++off;
  }
  EXPECT_LE(off, frame->rgba.size() / 4 / 1000) << off << " pixels differ; this run drew " << actual_path;
}

}  // namespace
}  // namespace bh::render
