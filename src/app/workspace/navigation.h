#pragma once
// The navigation history: where the caret stood before each jump to another place (go to
// definition, a picked location), so Navigate Back returns there and Navigate Forward goes
// to the jump's target again. Back keeps at most NAVIGATION_LIMIT points; recording a new
// jump forgets everything ahead of it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bh::render {
struct Renderer;
}
namespace bh::ui {
struct EditorPaneState;
}

namespace bh::app {

struct DocumentShow;
struct EditorPane;
struct InputState;
struct OpenDocuments;

struct NavPoint {
  std::string path;
  std::uint64_t line = 0;  // from 0
  std::uint64_t column = 0;
  friend bool operator==(const NavPoint&, const NavPoint&) = default;
};

inline constexpr std::size_t NAVIGATION_LIMIT = 50;

struct NavigationHistory {
  std::vector<NavPoint> back;     // oldest first
  std::vector<NavPoint> forward;  // the newest undone jump last
};

// Appends the point to the back list, dropping the oldest beyond the limit, and empties
// the forward list.
void record_nav_point(NavigationHistory& history, std::string_view path, std::uint64_t line, std::uint64_t column);
// Records where the active tab's caret stands, before a jump away from it; nothing
// without an active tab.
void record_current_location(OpenDocuments& docs, EditorPane& pane);

// Back and forward: the current place goes to the other list, then the editor jumps to
// the taken point. Both need an active tab and a point to go to.
void nav_back_command(const DocumentShow& show, ui::EditorPaneState& pane_state, render::Renderer* renderer,
                      InputState& input);
void nav_forward_command(const DocumentShow& show, ui::EditorPaneState& pane_state, render::Renderer* renderer,
                         InputState& input);
// Opens the point's file and puts the caret on its line (clamped to the document), its
// column as recorded; a fold hiding the line opens and the line is centred.
void goto_history_entry(const DocumentShow& show, ui::EditorPaneState& pane_state, render::Renderer* renderer,
                        InputState& input, NavPoint point);

}  // namespace bh::app
