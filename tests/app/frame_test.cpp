// The stand-in frame on a recording device: the status line's text, only the visible part
// of the buffer drawn, and the blinking caret.

#include "app/frame.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/app_fixture.h"
#include "app/startup.h"
#include "render/atlas.h"
#include "render/quad.h"
#include "render/recording_device.h"

namespace bh::app {
namespace {

using testing::AppFixture;
using testing::TestApp;

class FrameTest : public AppFixture {
 protected:
  // Gives the App a renderer on a recording device with the real start-up atlases.
  render::testing::RecordingDevice& add_renderer(App& app) {
    auto device = std::make_unique<render::testing::RecordingDevice>();
    render::testing::RecordingDevice& recording = *device;
    auto renderer = render::renderer_init_with_device(std::move(device), nullptr, 1.0f);
    EXPECT_TRUE(renderer.ok());
    app.renderer = std::move(renderer).value();
    EXPECT_TRUE(create_startup_atlases(*app.renderer, 15, 14).ok());
    app.code_line_height = app.renderer->atlases[render::SLOT_CODE]->line_height;
    app.editor.char_advance = app.renderer->atlases[render::SLOT_CODE]->cell_advance;
    place_panel_frames(app, 800, 600);
    return recording;
  }

  // The quads of one frame inside the editor's text area (the status line below it shows
  // the caret's line number, whose width varies).
  std::size_t text_area_quads(App& app, render::testing::RecordingDevice& device) {
    const Rect area = editor_text_rect(app);
    const std::vector<render::QuadInstance> quads = draw_frame(app, device);
    return static_cast<std::size_t>(std::count_if(quads.begin(), quads.end(), [&](const render::QuadInstance& quad) {
      return quad.position[1] >= area.y && quad.position[1] < area.y + area.height;
    }));
  }

  // Builds one frame and returns every quad it drew.
  std::vector<render::QuadInstance> draw_frame(App& app, render::testing::RecordingDevice& device) {
    device.draws.clear();
    EXPECT_TRUE(app.services.workbench->build_frame(app).ok());
    std::vector<render::QuadInstance> quads;
    for (const render::testing::Draw& draw : device.draws) {
      const auto records = device.uploaded<render::QuadInstance>(draw.buffer);
      const auto first = records.begin() + draw.first;
      quads.insert(quads.end(), first, first + draw.vertices / 6);
    }
    return quads;
  }

  static void fill(editor::TextBuffer& buffer, std::size_t lines) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) text += i + 1 < lines ? "abcdefgh\n" : "abcdefgh";
    ASSERT_TRUE(editor::buffer_insert(buffer, text).ok());
    buffer.primary().set_caret({0, 0});
  }
};

TEST_F(FrameTest, StatusLineShowsTheCaretAndTheVimMode) {
  struct Case {
    bool vim;
    const char* keys;  // a test-hook script
    const char* status;
  };
  const Case cases[] = {
      {false, "", "Ln 1, Col 1"},
      {false, "type ab\nkey return\ntype héllo\n", "Ln 2, Col 6"},  // characters, not bytes
      {true, "", "NORMAL  Ln 1, Col 1"},
      {true, "type ixy\n", "INSERT  Ln 1, Col 3"},
      {true, "type ixy\nkey escape\ntype v\n", "VISUAL  Ln 1, Col 2"},
      {true, "type :wq\n", ":wq  Ln 1, Col 1"},
      {true, "type /needle\n", "/needle  Ln 1, Col 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TestApp t;
    t.open_tab();
    testing::set_vim_mode(t.app, c.vim);
    TestScript script = TestScript::parse(c.keys);
    script.run_frame(t.app);
    EXPECT_EQ(status_line_text(t.app), c.status);
  }
}

// The frame costs the same for 100,000 lines as for the lines that fit the editor area,
// wherever the view is scrolled to.
TEST_F(FrameTest, OnlyTheVisibleLinesAreDrawn) {
  TestApp small;
  auto& small_device = add_renderer(small.app);
  const Rect area = editor_text_rect(small.app);
  const auto visible = static_cast<std::size_t>(std::ceil(area.height / small.app.code_line_height));
  fill(*small.app.scratch_buffer, visible);
  const std::size_t visible_quads = text_area_quads(small.app, small_device);

  TestApp fewer;
  auto& fewer_device = add_renderer(fewer.app);
  fill(*fewer.app.scratch_buffer, visible - 1);
  EXPECT_LT(text_area_quads(fewer.app, fewer_device), visible_quads) << "the last visible line is drawn";

  TestApp large;
  auto& large_device = add_renderer(large.app);
  fill(*large.app.scratch_buffer, 100'000);
  large.app.scratch_buffer->primary().set_caret({50'000, 0});
  large.app.editor_first_line = 50'000 - 3;
  EXPECT_EQ(text_area_quads(large.app, large_device), visible_quads);

  // One long line is drawn only as far as the area is wide.
  TestApp wide;
  auto& wide_device = add_renderer(wide.app);
  ASSERT_TRUE(editor::buffer_insert(*wide.app.scratch_buffer, std::string(100'000, 'x')).ok());
  const auto cells = static_cast<std::size_t>(std::ceil(area.width / wide.app.editor.char_advance));
  EXPECT_LE(text_area_quads(wide.app, wide_device), cells + 3);
}

TEST_F(FrameTest, TheCaretBlinksWhereTheCursorIs) {
  TestApp t;
  App& app = t.app;
  auto& device = add_renderer(app);
  fill(*app.scratch_buffer, 3);
  app.scratch_buffer->primary().set_caret({1, 3});
  const float line_height = app.code_line_height;
  const float advance = app.editor.char_advance;
  auto is_caret = [&](const render::QuadInstance& quad) {
    return quad.scale[0] == 2.0f && quad.scale[1] == line_height;
  };

  std::vector<render::QuadInstance> quads = draw_frame(app, device);
  const auto caret = std::find_if(quads.begin(), quads.end(), is_caret);
  ASSERT_NE(caret, quads.end());
  EXPECT_FLOAT_EQ(caret->position[0], 48 + 3 * advance);
  EXPECT_FLOAT_EQ(caret->position[1], 36 + line_height);

  // Half-way through its second the caret is hidden; a typed key shows it again.
  editor::advance_timers(t.timers, 1000);
  editor::advance_timers(t.timers, 1600);
  quads = draw_frame(app, device);
  EXPECT_EQ(std::count_if(quads.begin(), quads.end(), is_caret), 0);
  testing::press(app, "right");
  quads = draw_frame(app, device);
  EXPECT_EQ(std::count_if(quads.begin(), quads.end(), is_caret), 1);
}

}  // namespace
}  // namespace bh::app
