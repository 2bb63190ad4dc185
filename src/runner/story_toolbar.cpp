/*
 * Decides which toolbar buttons a story offers and turns clicks, hovers and number keys into
 * changes of the view. The enabled test includes the shown test, and clicks and hovers both go
 * through it, so a hidden button neither acts nor becomes the hovered one. Restart, rewind,
 * fast-forward and choices run at once through the story view's functions, while the save and load
 * buttons only raise request flags.
 */
#include "runner/story_toolbar.h"

namespace bh::runner {

std::string_view story_toolbar_label(StoryToolbarButton button) noexcept {
  switch (button) {
    case StoryToolbarButton::restart: return "Restart";
    case StoryToolbarButton::save_as: return "Save As";
    case StoryToolbarButton::save: return "Save";
    case StoryToolbarButton::load: return "Load";
    case StoryToolbarButton::fast_forward: return "Fast-Forward";
    case StoryToolbarButton::rewind: return "Rewind";
  }
  return {};
}

bool story_toolbar_shown(const StoryView& view, StoryToolbarButton button) noexcept {
  const bool stopped = view.state == StoryState::stopped;
  switch (button) {
    case StoryToolbarButton::save_as: return stopped && view.save_name.has_value();
    case StoryToolbarButton::save:
    case StoryToolbarButton::load: return stopped;
    default: return true;
  }
}

bool story_toolbar_enabled(const StoryView& view, StoryToolbarButton button) noexcept {
  // Without this the default case below would report a hidden button as enabled, such as Save
  // while the story waits for a choice.
  if (!story_toolbar_shown(view, button)) return false;
  switch (button) {
    case StoryToolbarButton::fast_forward: return can_fast_forward(view);
    case StoryToolbarButton::rewind: return can_rewind(view);
    default: return true;
  }
}

void story_view_click(StoryView& view, std::optional<StoryToolbarButton> button, std::optional<std::uint64_t> choice) {
  if (view.state == StoryState::idle) return;
  if (button) {
    if (!story_toolbar_enabled(view, *button)) return;
    switch (*button) {
      case StoryToolbarButton::restart: story_restart(view); break;
      case StoryToolbarButton::save_as: view.save_as_requested = true; break;
      case StoryToolbarButton::save: view.save_requested = true; break;
      case StoryToolbarButton::load: view.load_requested = true; break;
      case StoryToolbarButton::fast_forward: story_fast_forward(view); break;
      case StoryToolbarButton::rewind: story_rewind(view); break;
    }
    return;
  }
  if (view.state != StoryState::waiting_for_choice) return;
  if (choice) selectChoice(view, *choice);
}

void story_view_hover(StoryView& view, std::optional<StoryToolbarButton> button,
                      std::optional<std::uint64_t> choice) noexcept {
  // Both are cleared first, so at most one is set afterwards and an idle view keeps no stale
  // hover.
  view.hovered_choice.reset();
  view.hovered_button.reset();
  if (view.state == StoryState::idle) return;
  // A disabled button shows no tooltip.
  if (button && story_toolbar_enabled(view, *button)) {
    view.hovered_button = static_cast<std::uint64_t>(*button);
    return;
  }
  if (view.state != StoryState::waiting_for_choice) return;
  view.hovered_choice = choice;
}

bool story_view_choice_key(StoryView& view, std::uint32_t digit) {
  if (view.state != StoryState::waiting_for_choice || digit < 1 || digit > 9) return false;
  if (view.transcript.empty()) return false;
  const TranscriptEntry& last = view.transcript.back();
  // The kind is checked because a choices entry that could not be stored is dropped while the
  // story still waits. With three choices, digit 3 takes index 2 and digit 4 is refused.
  if (last.kind != TranscriptEntryKind::choices || last.texts.size() < digit) return false;
  selectChoice(view, digit - 1);
  return true;
}

}  // namespace bh::runner
