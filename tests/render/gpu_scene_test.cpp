// The real renderer on the real GPU device: a fixed scene drawn in the window, read back
// and compared with a reviewed picture (tests/render/data/scene.png). Runs on the display
// it is given (a virtual X server in the test script) or, without one, through the
// windowing library's offscreen driver, on Mesa's software rasteriser held to OpenGL 3.3
// so nothing newer slips into the shaders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/events.h"
#include "platform/image.h"
#include "platform/platform.h"
#include "render/atlas.h"
#include "render/renderer.h"
#include "recording_device.h"
#include "support/wait.h"
#include "support/window_tests.h"

namespace bh::render {
namespace gpu_scene_test {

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

// `caret` draws carets of that opacity over the second line of code and over the bare
// background, as the editor's blink does. `typed` above 0 adds a line at the top with
// that many characters typed and a column at the bottom, as a typed key changes its line
// and the status line.
Status draw_scene(Renderer& r, float caret = 0, int typed = 0) {
  BH_TRY(begin_frame(r));
  if (typed > 0) {
    draw_text(r, SLOT_CODE, "typed " + std::string(static_cast<std::size_t>(typed), 'x'), 20, 2, TEXT);
    draw_text(r, SLOT_UI_SMALL, "Col " + std::to_string(typed), 20, 302, ACCENT);
  }
  draw_shadow(r, 14, 18, 216, 136, 12, 12, 1, Color{0, 0, 0, 0.6f});
  draw_rect(r, 20, 20, 200, 120, 8, 1, PANEL);
  draw_rect_outline(r, 240, 20, 120, 60, 1, 2, ACCENT);
  draw_rounded_frame(r, 240, 90, 120, 50, 10, 2, 1, RED);
  draw_rect(r, 380, 20, 80, 40, 0, 1, Color{ACCENT.r, ACCENT.g, ACCENT.b, 0.5f});
  draw_rect(r, 400, 40, 60, 60, 30, 1, RED);
  draw_icon(r, icon_gear, 36, 36, 32, 32, 2, TEXT);
  draw_icon(r, icon_folder_open, 76, 36, 16, 16, 2, ACCENT);
  draw_icon(r, icon_search, 100, 36, 64, 64, 2, TEXT);

  draw_text(r, SLOT_UI_LARGE, "Brackenhall", 20, 160, TEXT);
  draw_text(r, SLOT_UI, "AVATAR Wave, To: kerned \xe2\x80\x9cquotes\xe2\x80\x9d \xe2\x80\x94 caf\xc3\xa9", 20, 200,
                   TEXT);
  draw_text(r, SLOT_UI_SMALL, "Small interface text \xe2\x86\x90 \xe2\x9c\x93 \xe2\x89\xa0", 20, 222, ACCENT);
  set_clip(r, ClipRect{20, 240, 300, 60});
  draw_rect(r, 0, 240, 480, 60, 0, 0, Color{0.12f, 0.13f, 0.17f, 1});
  draw_text(r, SLOT_CODE, "bough \"start\" {\n", 24, 244, ACCENT);
  draw_text(r, SLOT_CODE, "\tnarrator: \xe2\x80\x98" "Caf\xc3\xa9\xe2\x80\x99 \xe2\x80\x94 -> <= != \xe2\x86\x90", 24,
                   262, TEXT);
  draw_text(r, SLOT_CODE, "clipped away at the right edge of the code box ........", 24, 280, TEXT);
  if (caret > 0) draw_rect(r, 61, 262, 2, 17, 0, 0, Color{TEXT.r, TEXT.g, TEXT.b, caret});
  set_clip(r, std::nullopt);
  if (caret > 0) draw_rect(r, 300, 170, 2, 17, 0, 0, Color{TEXT.r, TEXT.g, TEXT.b, caret});
  return end_frame(r);
}

std::unique_ptr<Renderer> scene_renderer(std::uint32_t width = 480, std::uint32_t height = 320) {
  auto made = renderer_init(width, height);
  if (!made) return nullptr;
  std::unique_ptr<Renderer> r = std::move(made).value();
  r->clear_color = BG;
  if (!create_code_atlas(*r, 14) || !create_ui_atlases(*r, 15)) return nullptr;
  r->device->set_frame_capture(true);
  return r;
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

// A whole frame of the scene, drawn after a first frame in the same window, as a window
// that has been showing for a while draws it: the first frame of a window fills its
// glyph atlases as it goes, and the software rasteriser may round a colour a step apart
// in it.
std::optional<platform::Image> whole_frame(std::uint32_t width, std::uint32_t height, float caret, int typed = 0) {
  std::unique_ptr<Renderer> r = scene_renderer(width, height);
  if (r == nullptr || !draw_scene(*r, 1.0f)) return std::nullopt;
  r->previous_frame.valid = false;  // nothing to compare with: drawn whole
  if (!draw_scene(*r, caret, typed) || r->last_redrawn != platform::PixelRect{0, 0, static_cast<std::int32_t>(width),
                                                                       static_cast<std::int32_t>(height)}) {
    return std::nullopt;
  }
  return r->device->last_frame();
}

// The window keeps its image, so a frame in which only the carets changed redraws only
// their few pixels over the last frame: what shows must be what a whole frame shows.
TEST_F(GpuTest, AFrameRedrawingOnlyWhatChangedShowsWhatAWholeFrameShows) {
  for (const float caret : {0.0f, 0.4f}) {
    SCOPED_TRACE(caret);
    std::unique_ptr<Renderer> kept = scene_renderer();
    ASSERT_NE(kept, nullptr) << platform::last_error();
    ASSERT_TRUE(draw_scene(*kept, 1.0f).ok()) << platform::last_error();
    ASSERT_TRUE(draw_scene(*kept, caret).ok()) << platform::last_error();
    if (kept->device->keeps_images()) {
      EXPECT_LT(kept->last_redrawn.width * kept->last_redrawn.height, 480 * 320 / 2) << "only the carets are redrawn";
    }
    const std::optional<platform::Image> partial = kept->device->last_frame();
    kept.reset();
    const std::optional<platform::Image> whole = whole_frame(480, 320, caret);
    ASSERT_TRUE(partial.has_value() && whole.has_value()) << platform::last_error();
    EXPECT_TRUE(partial->rgba == whole->rgba) << "the kept image differs from a whole frame";
  }
  // A key typed: its line at the top and the column at the bottom change, and are redrawn
  // as two rectangles with everything between them kept.
  std::unique_ptr<Renderer> kept = scene_renderer();
  ASSERT_NE(kept, nullptr) << platform::last_error();
  ASSERT_TRUE(draw_scene(*kept, 1.0f, 1).ok()) << platform::last_error();
  ASSERT_TRUE(draw_scene(*kept, 1.0f, 12).ok()) << platform::last_error();
  if (kept->device->keeps_images()) {
    EXPECT_EQ(kept->last_region_count, 2u) << "the top and the bottom apart";
  }
  const std::optional<platform::Image> typed = kept->device->last_frame();
  kept.reset();
  const std::optional<platform::Image> whole = whole_frame(480, 320, 1.0f, 12);
  ASSERT_TRUE(typed.has_value() && whole.has_value()) << platform::last_error();
  EXPECT_TRUE(typed->rgba == whole->rgba) << "the two redrawn regions differ from a whole frame";
}

// An atlas that has outgrown its first texture draws every glyph it had as it drew it
// before: the same texels, sampled at the same places of a taller texture.
TEST_F(GpuTest, TextLooksTheSameAfterItsAtlasMovedToATallerTexture) {
  std::unique_ptr<Renderer> r = scene_renderer();
  ASSERT_NE(r, nullptr) << platform::last_error();
  const auto whole_scene = [&]() -> std::optional<platform::Image> {
    r->previous_frame.valid = false;
    if (!draw_scene(*r)) return std::nullopt;
    return r->device->last_frame();
  };
  ASSERT_TRUE(draw_scene(*r, 1.0f).ok()) << platform::last_error();
  const std::optional<platform::Image> before = whole_scene();
  ASSERT_TRUE(before.has_value()) << platform::last_error();
  for (std::uint8_t slot = 0; slot < ATLAS_SLOTS; ++slot) {
    SCOPED_TRACE(int(slot));
    GlyphAtlas& atlas = *r->atlases[slot];
    const std::uint64_t first_height = atlas.texture_height;
    // Latin Extended, Greek and Cyrillic: the fonts of every slot have many of them.
    for (char32_t c = 0x100; c < 0x500 && atlas.texture_height == first_height; ++c) {
      ASSERT_TRUE(glyph_lookup(atlas, c).ok());
    }
    ASSERT_GT(atlas.texture_height, first_height);
  }
  const std::optional<platform::Image> after = whole_scene();
  ASSERT_TRUE(after.has_value()) << platform::last_error();
  EXPECT_TRUE(before->rgba == after->rgba) << "text drawn from the taller textures differs";
}

// A quad that names a texture draws what the texture holds now: once a texture is made,
// filled or released, an unchanged frame is drawn whole again, not skipped.
TEST_F(GpuTest, AFrameAfterATextureChangedIsDrawnWhole) {
  std::unique_ptr<Renderer> r = scene_renderer();
  ASSERT_NE(r, nullptr) << platform::last_error();
  if (!r->device->keeps_images()) GTEST_SKIP() << "this display's window keeps no image between frames";
  platform::GpuTexture made;
  struct Case {
    const char* name;
    std::function<bool()> change;
  } cases[] = {
      {"a texture is made", [&] { return (made = r->device->create_texture({8, 8, false, {}}).value_or({})).id != 0; }},
      {"a texture is released", [&] { return r->device->release_texture(made), true; }},
      {"the code atlas is made again and filled", [&] { return create_code_atlas(*r, 14).ok(); }},
  };
  const platform::PixelRect whole{0, 0, 480, 320};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(draw_scene(*r, 1.0f).ok()) << platform::last_error();
    ASSERT_TRUE(draw_scene(*r, 1.0f).ok()) << platform::last_error();
    ASSERT_TRUE(is_empty(r->last_redrawn)) << "an unchanged frame redraws nothing";
    ASSERT_TRUE(c.change());
    ASSERT_TRUE(draw_scene(*r, 1.0f).ok()) << platform::last_error();
    EXPECT_EQ(r->last_redrawn, whole);
  }
}

// Rows of a list interleave icons, interface text and code. Their stretches are gathered
// into a draw per kind and texture; drawn row by row instead (each row under a clip of
// its own, so that nothing moves between rows), the frame must come out the same to the
// last bit. The caret over the sixth name fades: at less than full strength it joins
// another draw than at full strength.
Status draw_rows(Renderer& r, bool row_by_row, float caret = 1) {
  BH_TRY(begin_frame(r));
  for (int row = 0; row < 14; ++row) {
    const float y = 8.0f + 22.0f * static_cast<float>(row);
    if (row_by_row) set_clip(r, ClipRect{0, 0, 480, 320 + row});
    if (row == 3) draw_rect(r, 2, y, 476, 22, 4, 0, Color{ACCENT.r, ACCENT.g, ACCENT.b, 0.3f});
    for (int depth = 0; depth < row % 4; ++depth) {
      draw_rect(r, 10.5f + 16.0f * depth, y, 1, 22, 0, 0, Color{TEXT.r, TEXT.g, TEXT.b, 0.2f});
    }
    const float indent = 8.0f + 16.0f * static_cast<float>(row % 4);
    draw_icon(r, row % 2 == 0 ? icon_folder_open : icon_route, indent, y + 1, 20, 20, 0, ACCENT);
    draw_text(r, SLOT_UI, "scene_" + std::to_string(row) + ".vesk", indent + 18, y + 2, TEXT);
    draw_text(r, SLOT_CODE, std::to_string(row * 37), 300, y + 3, TEXT);
    draw_text(r, SLOT_UI_SMALL, "draft", 400, y + 4, ACCENT);
    if (row == 5) draw_rect(r, indent + 30, y + 2, 2, 18, 0, 0, Color{RED.r, RED.g, RED.b, caret});
  }
  set_clip(r, std::nullopt);
  return end_frame(r);
}

TEST_F(GpuTest, RowsGatheredIntoFewDrawsShowWhatTheyShowDrawnRowByRow) {
  std::unique_ptr<Renderer> r = scene_renderer();
  ASSERT_NE(r, nullptr) << platform::last_error();
  ASSERT_TRUE(draw_rows(*r, false).ok()) << platform::last_error();
  const auto whole_frame_of = [&](bool row_by_row) -> std::optional<platform::Image> {
    r->previous_frame.valid = false;
    if (!draw_rows(*r, row_by_row)) return std::nullopt;
    return r->device->last_frame();
  };
  const std::optional<platform::Image> gathered = whole_frame_of(false);
  ASSERT_TRUE(gathered.has_value()) << platform::last_error();
  ASSERT_EQ(r->draw_commands.size(), 1u);
  // A draw for each of the guides, the icons and the three fonts, the row highlight, the
  // same five again for what lies on the highlight and the rows after it, and the caret.
  EXPECT_LE(r->batches[0].stretches.size(), 12u);
  const std::optional<platform::Image> row_by_row = whole_frame_of(true);
  ASSERT_TRUE(row_by_row.has_value()) << platform::last_error();
  EXPECT_EQ(r->draw_commands.size(), 14u);
  EXPECT_TRUE(gathered->rgba == row_by_row->rgba) << "the gathered draws differ from the rows drawn one by one";

  // The caret fades: only its pixels are drawn again, over the last frame, and the
  // picture is the one a whole frame gives.
  ASSERT_TRUE(draw_rows(*r, false).ok()) << platform::last_error();
  ASSERT_TRUE(draw_rows(*r, false, 0.4f).ok()) << platform::last_error();
  if (r->device->keeps_images()) {
    EXPECT_LT(r->last_redrawn.width * r->last_redrawn.height, 480 * 320 / 4) << "only the caret is redrawn";
  }
  const std::optional<platform::Image> faded = r->device->last_frame();
  r->previous_frame.valid = false;
  ASSERT_TRUE(draw_rows(*r, false, 0.4f).ok()) << platform::last_error();
  const std::optional<platform::Image> whole = r->device->last_frame();
  ASSERT_TRUE(faded.has_value() && whole.has_value()) << platform::last_error();
  EXPECT_TRUE(faded->rgba == whole->rgba) << "the redrawn caret differs from a whole frame";
}

// A window that changes size keeps nothing of its last frame: the next frame is drawn and
// presented whole, at the new size.
TEST_F(GpuTest, AFrameAfterAResizeIsDrawnWholeAtTheNewSize) {
  std::unique_ptr<Renderer> resized = scene_renderer();
  ASSERT_NE(resized, nullptr) << platform::last_error();
  ASSERT_TRUE(draw_scene(*resized, 1.0f).ok()) << platform::last_error();
  ASSERT_TRUE(resized->window->set_size(400, 300).ok());
  // The window's new size arrives with the platform's events; wait for it.
  platform::InputEvent event;
  ASSERT_TRUE(test::wait_until([&] {
    while (platform::poll_event(event)) {
    }
    return resized->window->size().value_or(platform::Size{}) == platform::Size{400, 300};
  })) << "the window's new size";
  ASSERT_TRUE(draw_scene(*resized, 1.0f).ok()) << platform::last_error();
  EXPECT_EQ(resized->last_redrawn, (platform::PixelRect{0, 0, 400, 300}));
  const std::optional<platform::Image> after = resized->device->last_frame();
  resized.reset();
  const std::optional<platform::Image> whole = whole_frame(400, 300, 1.0f);
  ASSERT_TRUE(after.has_value() && whole.has_value()) << platform::last_error();
  ASSERT_EQ(after->width, 400u);
  ASSERT_EQ(after->height, 300u);
  ASSERT_EQ(after->rgba.size(), whole->rgba.size());
  // Even whole frames of a window that drew at another size first may round a colour a
  // step apart; anything left of the old frame differs by far more.
  int largest = 0;
  for (std::size_t i = 0; i < after->rgba.size(); ++i) {
    if (i % 4 != 3) largest = std::max(largest, std::abs(int{after->rgba[i]} - int{whole->rgba[i]}));
  }
  EXPECT_LE(largest, 2) << "the resized window's frame differs from a whole frame";
}

// The window may report another size than the image a frame was acquired with: its
// events bring the size a while after the display gave it, and the image is sized by the
// display. The frame's points still lie on the image's pixels, as its clips do, so
// nothing is stretched to the size the window reports.
TEST_F(GpuTest, AFramesPointsLieOnThePixelsOfItsImageWhateverSizeTheWindowReports) {
  auto window = platform::Window::create("points", 700, 500);
  ASSERT_TRUE(window.ok()) << platform::last_error();
  auto owned = std::make_unique<testing::RecordingDevice>();
  testing::RecordingDevice& device = *owned;
  device.swapchain = {0, 0, 400, 250};
  auto made = renderer_init_with_device(std::move(owned), std::move(window).value(), 1.0f);
  ASSERT_TRUE(made.ok());
  Renderer& r = **made;
  ASSERT_TRUE(begin_frame(r).ok());
  draw_rect(r, 0, 0, 400, 250, 0, 0, RED);
  device.uniforms.clear();
  ASSERT_TRUE(end_frame(r).ok());
  ASSERT_FALSE(device.uniforms.empty());
  for (const std::array<float, 16>& m : device.uniforms) {
    // Rows of four multiplying a row vector: the image's far corner goes to (1, -1).
    EXPECT_FLOAT_EQ(400 * m[0] + m[12], 1.0f);
    EXPECT_FLOAT_EQ(250 * m[5] + m[13], -1.0f);
  }
}

}  // namespace gpu_scene_test
}  // namespace bh::render
