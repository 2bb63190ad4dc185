#pragma once
// The workbench the interface and pointer benchmarks run on: a TestApp on a device that
// draws nothing, with the real fonts, a 1600 x 1000 window and a project holding one story
// of `lines` lines (large_story), open in a tab, its index built when the analysis reads a
// file that large; the minimap, sticky headers and the find bar (over "lantern") on, the
// caret in the middle of the story and two frames drawn.

#include <filesystem>
#include <memory>
#include <string>

#include "analysis/project_analysis.h"
#include "app/app.h"
#include "app/workspace/documents.h"
#include "app/frame/frame.h"
#include "app/frame/panel_layout.h"
#include "app/workspace/projects.h"
#include "app/test_app.h"
#include "app/loop/tick.h"
#include "io/file_util.h"
#include "render/atlas.h"
#include "render/recording_device.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "ui_bench_story.h"

namespace bh::bench {

// Gives the App a renderer on a device that draws nothing, with the real fonts, and lays
// the panels out for a 1600 x 1000 window. The device, or null when the fonts failed.
inline render::testing::NullDevice* attach_null_renderer(app::App& app) {
  auto owned = std::make_unique<render::testing::NullDevice>();
  render::testing::NullDevice* device = owned.get();
  auto renderer = render::renderer_init_with_device(std::move(owned), nullptr, 1.0f);
  if (!renderer) return nullptr;
  app.renderer = std::move(renderer).value();
  if (!render::create_ui_atlases(*app.renderer, 15).ok() || !render::create_code_atlas(*app.renderer, 14).ok()) {
    return nullptr;
  }
  app.editor_pane.code_line_height = app.renderer->atlases[render::SLOT_CODE]->line_height;
  app.editor_pane.editor.char_advance = app.renderer->atlases[render::SLOT_CODE]->cell_advance;
  app::place_panel_frames(app.chrome, app.project, app.timers, 1600, 1000);
  return device;
}

struct WorkbenchFixture {
  test::TempDir folder;
  app::testing::TestApp t;
  app::App& app = t.app;
  render::testing::NullDevice* device = nullptr;
  std::int64_t now_ms = 1000;  // the tick's clock

  bool setup(int lines) {
    device = attach_null_renderer(app);
    if (device == nullptr) return false;

    const std::string root = folder.path() + "/night";
    std::filesystem::create_directories(root + "/.brackle");
    const std::string path = root + "/main.vesk";
    if (!io::write_file_atomic(*app.io, path, large_story(lines)).ok()) return false;
    app::open_project(app, root, root);
    if (!app::open_path_in_tab(app, path).ok()) return false;
    analysis::ProjectAnalysis* analysis = app.services.analysis->project_analysis();
    if (analysis == nullptr) return false;
    // A story too large for the analysis never gets an index; the frame goes on without.
    (void)test::wait_until([&] { return analysis->live_index() != nullptr && !analysis->worker_running(); },
                           [&] { app::app_tick(app, now_ms); });

    editor::EditorView& view = app.editor_pane.editor;
    view.minimap = true;
    view.sticky_scroll = true;
    view.find.open = true;
    view.find.needle.set_text("lantern");
    editor::refresh_matches(view.find, *view.buffer);
    view.buffer->primary().set_caret({static_cast<std::uint64_t>(lines / 2 + 10), 12});
    if (!app::build_frame(app).ok()) return false;  // lays the document out
    view.reveal_caret = true;
    return app::build_frame(app).ok();
  }
};

}  // namespace bh::bench
