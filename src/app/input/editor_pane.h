#pragma once
// The editor area under the pointer, once the pointer routing has found it: the tab
// strip, the find bar, the welcome screen while no tab is open, the minimap and its
// thumb, the scrollbar, the status line's links and the text; and the hover that feeds
// the drawing, the hover popup and the diagnostic peek.

#include <cstdint>
#include <optional>

#include "app/input/find_bar.h"
#include "app/input/pointer_state.h"
#include "config/keys.h"
#include "editor/animation_timers.h"
#include "io/io.h"
#include "ui/editor_pane.h"

namespace bh::app {

struct App;
struct AppServices;
struct EditorPane;
struct EditorPointer;
struct OpenDocuments;
struct PanelFrame;

// A tab is open and its buffer shown, rather than the welcome screen.
bool editor_shows_tab(const OpenDocuments& docs, const EditorPane& pane) noexcept;

// Where the find bar is: below the tab strip, across the editor area.

// A left or middle press inside the editor area.
void editor_pane_press(App& app, float x, float y, const config::KeyModifiers& mods);
// What the popups fed by the pointer's hover read: the panel under the pointer, the
// services with the analysis, the I/O (its clock), the timers, and the tick's time.
struct EditorPaneHover {
  std::optional<FocusedPanel> hovered;
  AppServices& services;
  io::Io* io = nullptr;
  editor::AnimationTimers* timers = nullptr;
  std::int64_t now_ms = 0;
};
// Pointer motion: the sticky row, gutter line and text position under the pointer, the
// popups they feed, and the text selection's drag.
void editor_pane_hover(const EditorPointer& at, const EditorPaneHover& follow, float x, float y);
// Only the sticky row and the gutter line under the pointer (`hovered` is the panel under
// it), from the pane's layout.
void editor_pane_marks_hover(const EditorPointer& at, std::optional<FocusedPanel> hovered, float x, float y);
// Pointer motion while the find bar is open: its hovered control and a field's drag,
// measured in the renderer's fonts.
void find_bar_pointer_motion(editor::FindState& find, const ui::FindBarLayout& bar, render::Renderer* renderer, float x,
                             float y);

// The held minimap thumb follows the pointer, scrolling the editor area.
void drag_minimap(const ui::MinimapGeometry& map, const PointerState& pointer, PanelFrame& editor_frame) noexcept;

}  // namespace bh::app
