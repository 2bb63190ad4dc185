#pragma once
// An App as start-up leaves it, without a window: the default services, the scratch
// buffer in the editor view with its caret timer and the panel frames of a 1000 x 700
// window. Shared by the App tests and the interface benchmarks (so it needs no test
// framework).

#include <memory>

#include "app/app.h"
#include "app/panel_layout.h"
#include "editor/animation_timers.h"
#include "editor/editor_view.h"
#include "io/io.h"

namespace bh::app::testing {

struct TestApp {
  TestApp() {
    app.services = make_default_services();
    app.io = &io::system_io();
    app.timers = &timers;
    app.scratch_buffer = std::make_unique<editor::TextBuffer>();
    editor::attach_document(app.editor, *app.scratch_buffer);
    app.editor.timers = &timers;
    app.editor.caret_blink_timer = editor::create_caret_blink_timer(timers).value();
    app.editor.io = app.io;
    editor::editor_set_vim_mode(app.editor, false);
    place_panel_frames(app, 1000, 700);
  }

  editor::AnimationTimers timers;  // outlives the App that points to it
  App app;
};

}  // namespace bh::app::testing
