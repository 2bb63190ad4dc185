#pragma once
// The Story panel's controls as data: the toolbar's buttons (which exist, which are
// shown and enabled) and what a click, a hover or a number key does to the toolbar and the
// choice buttons. Where the buttons stand is the interface's (ui/story_toolbar_layout.h,
// ui/right_panel.h): it names the button under the pointer.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runner/goto_request.h"
#include "runner/story_view.h"

namespace bh::runner {

enum class StoryToolbarButton : std::uint8_t {
  restart = 0,
  save_as = 1,
  save = 2,
  load = 3,
  fast_forward = 4,
  rewind = 5,
};
inline constexpr std::size_t STORY_TOOLBAR_BUTTON_COUNT = 6;

// The tooltip of each button, indexed by kind.
std::string_view story_toolbar_label(StoryToolbarButton button) noexcept;

bool story_toolbar_shown(const StoryView& view, StoryToolbarButton button) noexcept;
bool story_toolbar_enabled(const StoryView& view, StoryToolbarButton button) noexcept;

// A left click inside the Story panel, `button` being the toolbar button under the
// pointer (none off the toolbar) and `choice` the choice button under it (none off the
// buttons): a toolbar button acts (a disabled one swallows the click), otherwise the
// choice button takes its choice.
void story_view_click(StoryView& view, std::optional<StoryToolbarButton> button, std::optional<std::uint64_t> choice);
// Mouse motion over the Story panel: sets `hovered_button` (enabled buttons only) or else
// `hovered_choice`.
void story_view_hover(StoryView& view, std::optional<StoryToolbarButton> button,
                      std::optional<std::uint64_t> choice) noexcept;
// A number key 1 to 9 while the story waits: takes choice digit − 1 when the last entry
// offers that many choices. True when a choice was taken.
bool story_view_choice_key(StoryView& view, std::uint32_t digit);

}  // namespace bh::runner
