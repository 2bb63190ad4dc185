#pragma once
// What the event handler keeps of the pointer between events: where it is, which panel it
// is over, whether the button is held, and the drags it started (a splitter, a panel's
// scrollbar, the minimap). The drags of the tabs, the file tree and the text fields are
// kept by their own records. Every drag ends with the next button release, wherever the
// pointer is by then.

#include <cstdint>
#include <optional>

namespace bh::app {

// The three panel areas, as the keyboard focus and the pointer name them.
enum class FocusedPanel : std::uint8_t { sidebar, editor, right_panel };

// The splitter between the sidebar and the editor, or the one between the editor and the
// right-hand panel.
enum class Splitter : std::uint8_t { sidebar, right_panel };

// A scrollbar thumb held by the pointer: the distance from the thumb's top to the point
// that was pressed.
struct ScrollbarDrag {
  FocusedPanel area = FocusedPanel::editor;
  float grab = 0;
};

// The minimap's thumb, likewise.
struct MinimapDrag {
  float grab = 0;
};

// The tooltip's request: when the text it waits with was first asked for (ms), and that
// it is to go away. The tick shows a request that waited long enough.
struct TooltipRequest {
  std::int64_t request_ms = 0;
  bool dismiss = false;
};

struct PointerState {
  float x = 0;
  float y = 0;
  std::optional<FocusedPanel> hovered;
  bool over_window = false;  // x and y are the pointer's own, inside the window
  bool button_down = false;
  std::optional<Splitter> splitter;
  std::optional<ScrollbarDrag> scrollbar;
  std::optional<MinimapDrag> minimap;
  TooltipRequest tooltip;
  // The marks the tick reads: the pointer moved, the wheel turned.
  bool moved = false;
  bool scrolled = false;
};

}  // namespace bh::app
