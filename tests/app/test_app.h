#pragma once
// An App as start-up leaves it, without a window: the program's services, the story
// panels, the scratch buffer in the editor view with its caret timer and the panel frames
// of a 1000 x 700 window. Shared by the App tests and the interface benchmarks (so it needs no test
// framework).

#include <memory>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/workspace/documents.h"
#include "app/frame/panel_layout.h"
#include "app/commands/story.h"
#include "editor/animation_timers.h"
#include "editor/editor_view.h"
#include "io/io.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace bh::app::testing {

struct TestApp {
  TestApp() {
    app.services = make_default_services();
    app.io = &io::system_io();
    make_story_panels(app.runner, *app.io);
    app.timers = &timers;
    app.docs.scratch_buffer = std::make_unique<editor::TextBuffer>();
    editor::attach_document(app.editor_pane.editor, *app.docs.scratch_buffer);
    app.editor_pane.editor.timers = &timers;
    app.editor_pane.editor.caret_blink_timer = editor::create_caret_blink_timer(timers).value();
    app.editor_pane.editor.io = app.io;
    editor::editor_set_vim_mode(app.editor_pane.editor, false);
    place_panel_frames(app.chrome, app.project, app.timers, 1000, 700);
  }

  // Opens `name` in the test's own folder as the active tab, holding `text`; the editor
  // pane then shows it and takes the keys. Returns the path, or "" when it did not open.
  std::string open_tab(std::string_view text = "", const std::string& name = "doc.txt") {
    const std::string path = folder.file(name);
    bh::test::write_text_file(path, text);
    return open_path_in_tab(app, path).ok() ? path : std::string();
  }

  bh::test::TempDir folder;        // outlives the tabs that show its files
  editor::AnimationTimers timers;  // outlives the App that points to it
  App app;
};

}  // namespace bh::app::testing
