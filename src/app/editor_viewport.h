#pragma once
// The editor pane's viewport as the commands and the tick see it: its vertical scroll in
// points, the height that shows text, the inset above the text (the tab strip and the
// find bar) and the display row of the caret. Jumps that centre a line and the half-page
// moves compute with these.

#include <cstdint>

namespace bh::app {

struct App;

// The tab strip above the text, and the find bar's two heights.
inline constexpr float TAB_STRIP_HEIGHT = 36.0f;
inline constexpr float FIND_BAR_HEIGHT = 28.0f;
inline constexpr float FIND_BAR_WITH_REPLACE_HEIGHT = 56.0f;

// The find bar's height: 0 while it is closed.
float find_bar_height(const App& app) noexcept;
// The inset above the editor's text: 0 without a tab; the tab strip, and below it the
// find bar when it is open.
float editor_top_inset(const App& app) noexcept;
// The editor area's height less the inset: the height that shows text.
float editor_view_height(const App& app) noexcept;

float editor_scroll_points(const App& app) noexcept;
// Scrolls the editor pane; a negative offset scrolls to the top.
void set_editor_scroll_points(App& app, float points);

// The display row of the primary caret, folds and soft wrap counted (the layout is brought
// up to date first).
std::uint64_t caret_display_row(App& app);

// Scrolls so that the caret's row stands in the middle of the text area.
void centre_caret(App& app);

}  // namespace bh::app
