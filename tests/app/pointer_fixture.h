#pragma once
// The pointer tests' fixture: a TestApp drawing into a recording renderer with the fixed
// font metrics of ui_recording.h (code cells 8 x 18, interface characters 7 wide in
// 20-point lines), a configuration folder of its own, and the pointer events the
// platform would deliver.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app_fixture.h"
#include "app/loop/derived_state.h"
#include "app/workspace/documents.h"
#include "app/loop/event_handler.h"
#include "app/frame/panel_layout.h"
#include "app/pointer_events.h"
#include "io/log_fixtures.h"
#include "render/atlas.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "support/ui_recording.h"
#include "ui/editor_pane.h"

namespace bh::app::testing {

class PointerFixture : public AppFixture {
 protected:
  PointerFixture() : m_config("XDG_CONFIG_HOME", dir.path() + "/config") {
    app.renderer = bh::test::make_recording_renderer(device);
    const render::GlyphAtlas& code = *app.renderer->atlases[render::SLOT_CODE];
    app.editor_pane.code_line_height = code.line_height;
    app.editor_pane.editor.char_advance = code.cell_advance;
  }

  // Opens a file holding `text` in a tab and lays its rows and the pane out as the frame
  // would.
  void show_text(const std::string& text, const std::string& name = "a.vesk") {
    const std::string path = dir.file(name);
    bh::test::write_text_file(path, text);
    ASSERT_TRUE(open_path_in_tab(app, path).ok());
    lay_out();
  }
  void lay_out() {
    ui::prepare_editor_layout(*app.renderer->atlases[render::SLOT_CODE], app.editor_pane.editor, app.workbench.editor_pane,
                              editor_text_rect(app.chrome.editor_frame, app.editor_pane.editor));
    lay_out_editor_pane(app.workbench, app.chrome, app.docs, app.editor_pane, app.renderer.get());
  }

  void motion(float x, float y) { handle_event(app, motion_event(x, y)); }
  void button(bool down, float x, float y, std::uint8_t clicks = 1, std::uint8_t which = 1) {
    handle_event(app, button_event(down, x, y, clicks, which));
  }
  void press(float x, float y, std::uint8_t clicks = 1) { button(true, x, y, clicks); }
  void release(float x, float y) { button(false, x, y); }
  void click(float x, float y) {
    press(x, y);
    release(x, y);
  }
  void wheel(float x, float y, float amount) { handle_event(app, wheel_event(x, y, amount)); }

  bh::test::TempDir dir;
  io::test::ScopedEnv m_config;
  render::testing::RecordingDevice* device = nullptr;
  TestApp fresh;
  App& app = fresh.app;
};

}  // namespace bh::app::testing
