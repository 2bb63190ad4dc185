#pragma once
// The application record: one per process, built by start-up on the stack of `app_main`
// once everything that can fail has succeeded, and passed by reference to the tick, the
// frame builder and the event handler until shutdown. Nothing stores it or depends on its
// layout; the parts are listed in the order start-up fills them.
//
// Parts that belong to subsystems not built yet (tabs, panels, dialogs, the palette, the
// story, the index) live behind the service interfaces of services.h; the record keeps
// only what the core itself reads.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/services.h"
#include "config/theme.h"
#include "config/vim_keymap.h"
#include "editor/animation_timers.h"
#include "editor/text_buffer.h"
#include "io/io.h"
#include "platform/platform.h"
#include "render/renderer.h"

namespace bh::app {

struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The background, border and rectangle of one of the three panel areas.
struct PanelFrame {
  config::Color background;
  config::Color border;
  Rect rect;
};

// Window chrome measures, in points.
inline constexpr float TOP_BAR_HEIGHT = 36.0f;
inline constexpr float ACTIVITY_STRIP_WIDTH = 48.0f;
inline constexpr float STATUS_LINE_HEIGHT = 24.0f;
inline constexpr float DEFAULT_STORY_PANEL_WIDTH = 600.0f;

// The editor pane as far as the core drives it. The full editor view (vim, find bar,
// completion, folds) takes its place when the editor view is wired in; until then it shows
// the scratch buffer and keeps the caret blink and the vim key mappings.
struct EditorPane {
  editor::TextBuffer* buffer = nullptr;  // the shown buffer: the scratch buffer while no tab is open
  std::optional<std::uint32_t> caret_blink_timer;
  float code_line_height = 0;  // line height of the code font's atlas
  bool minimap = true;
  bool sticky_scroll = true;
  bool text_changed = false;  // set by the shown buffer's change listener
  config::VimKeymap vim_keymap;
};

// The change listener of the editor pane on the shown buffer (context: the pane).
void editor_pane_on_buffer_change(void* pane);

// The four pointer cursors of start-up, in this order.
enum class PointerCursor : std::uint8_t { arrow = 0, text = 1, resize_horizontal = 2, hand = 3 };
inline constexpr std::size_t POINTER_CURSOR_COUNT = 4;

struct App {
  std::unique_ptr<render::Renderer> renderer;
  PanelFrame right_panel_frame;
  PanelFrame editor_frame;
  PanelFrame sidebar_frame;
  std::unique_ptr<editor::TextBuffer> scratch_buffer;  // shown while no tab is open
  std::size_t theme_index = 0;
  io::Io* io = nullptr;
  editor::AnimationTimers* timers = nullptr;  // process-wide, owned by app_main
  std::array<platform::Cursor, POINTER_CURSOR_COUNT> cursors{};  // an entry may be empty
  std::optional<PointerCursor> cursor_set;
  EditorPane editor;
  AppServices services;
  std::int32_t sidebar_width = 250;  // whole points
  float story_panel_width = DEFAULT_STORY_PANEL_WIDTH;
  float ui_font_size = 15.0f;
  float font_size = 14.0f;
  bool sidebar_open = false;
  std::uint8_t tour_step = 0;
  bool running = true;
  bool story_panel_open = false;

  // Frame statistics for the shutdown line: frames presented and when the first one was,
  // in monotonic nanoseconds since `app_main` began.
  std::uint64_t frames_presented = 0;
  std::optional<std::uint64_t> first_frame_ns;
  std::uint64_t started_ns = 0;
};

}  // namespace bh::app
