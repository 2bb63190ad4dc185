#pragma once
// The fixture of the tests that draw the workbench in a real window and compare it with a
// reviewed picture: a 1000 x 700 window with the start-up fonts and frame capture on,
// and a temporary folder for the files a test writes.

#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "app/loop/derived_state.h"
#include "app/frame/frame.h"
#include "app/frame/panel_layout.h"
#include "app/loop/startup.h"
#include "platform/platform.h"
#include "render/atlas.h"
#include "support/temp_dir.h"
#include "support/window_tests.h"

namespace bh::app::testing {

class WindowAppFixture : public AppFixture {
 protected:
  static constexpr std::uint32_t WIDTH = 1000;
  static constexpr std::uint32_t HEIGHT = 700;

  static void SetUpTestSuite() { ASSERT_TRUE(test::start_window_video()); }
  static void TearDownTestSuite() { platform::video_quit(); }

  void SetUp() override {
    AppFixture::SetUp();
    App& app = t.app;
    auto renderer = render::renderer_init(WIDTH, HEIGHT);
    ASSERT_TRUE(renderer.ok()) << platform::last_error();
    app.renderer = std::move(renderer).value();
    ASSERT_TRUE(create_startup_atlases(*app.renderer, 15, 14).ok());
    const render::GlyphAtlas& code = *app.renderer->atlases[render::SLOT_CODE];
    app.editor_pane.code_line_height = code.line_height;
    app.editor_pane.editor.char_advance = code.cell_advance;
    app.renderer->device->set_frame_capture(true);
    place_panel_frames(app.chrome, app.project, app.timers, WIDTH, HEIGHT);
  }
  void TearDown() override {
    t.app.renderer.reset();
    AppFixture::TearDown();
  }

  // Two frames, each after the derived state it draws from, the second read back.
  platform::Image capture() {
    update_derived_state(t.app);
    EXPECT_TRUE(build_frame(t.app).ok());
    update_derived_state(t.app);
    EXPECT_TRUE(build_frame(t.app).ok());
    std::optional<platform::Image> frame = t.app.renderer->device->last_frame();
    EXPECT_TRUE(frame.has_value());
    return frame.value_or(platform::Image{});
  }

  bh::test::TempDir folder;  // outlives the App
  TestApp t;
};

}  // namespace bh::app::testing
