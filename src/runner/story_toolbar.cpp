#include "runner/story_toolbar.h"

namespace bh::runner {

namespace {

constexpr float RIGHT_INSET = STORY_TOOLBAR_BUTTON_SIZE + 4.0f;
constexpr float BUTTON_STEP = STORY_TOOLBAR_BUTTON_SIZE + 2.0f;

// Placement order from the right edge leftwards.
constexpr std::array<StoryToolbarButton, STORY_TOOLBAR_BUTTON_COUNT> PLACEMENT_ORDER = {
    StoryToolbarButton::restart, StoryToolbarButton::save_as,      StoryToolbarButton::save,
    StoryToolbarButton::load,    StoryToolbarButton::fast_forward, StoryToolbarButton::rewind,
};

std::size_t slot(StoryToolbarButton button) noexcept { return static_cast<std::size_t>(button); }

bool in_row(const StoryToolbarLayout& layout, float y) noexcept {
  return layout.top <= y && y < layout.top + STORY_TOOLBAR_BUTTON_SIZE;
}

// The first shown button whose span (both edges included) holds x, or none.
std::optional<StoryToolbarButton> button_at(const StoryToolbarLayout& layout, float x) noexcept {
  for (std::size_t i = 0; i < layout.count; ++i) {
    StoryToolbarButton kind = layout.kinds[i];
    float left = layout.positions[slot(kind)].x;
    if (left <= x && x <= left + STORY_TOOLBAR_BUTTON_SIZE) return kind;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> choice_at(const StoryView& view, float x, float y) noexcept {
  for (const ChoiceRect& button : view.choice_rects) {
    if (button.rect.contains(x, y)) return button.choice;
  }
  return std::nullopt;
}

}  // namespace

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
  if (!story_toolbar_shown(view, button)) return false;
  switch (button) {
    case StoryToolbarButton::fast_forward: return can_fast_forward(view);
    case StoryToolbarButton::rewind: return can_rewind(view);
    default: return true;
  }
}

StoryToolbarLayout story_toolbar_layout(const StoryView& view, geometry::Rect rect) noexcept {
  StoryToolbarLayout layout;
  layout.top = rect.y;
  layout.left = rect.x + rect.width;
  float x = rect.x + rect.width - RIGHT_INSET;
  for (StoryToolbarButton kind : PLACEMENT_ORDER) {
    if (!story_toolbar_shown(view, kind)) continue;
    // A panel too narrow for the whole row leaves out the buttons that would stand past
    // its left edge.
    if (x < rect.x) break;
    layout.kinds[layout.count++] = kind;
    layout.positions[slot(kind)] = geometry::Point{x, layout.top};
    layout.left = x;
    x -= BUTTON_STEP;
  }
  return layout;
}

StoryToolbarHit story_toolbar_hit(const StoryToolbarLayout& toolbar, std::uint64_t kind) noexcept {
  for (std::size_t i = 0; i < toolbar.count; ++i) {
    const StoryToolbarButton button = toolbar.kinds[i];
    if (slot(button) != kind) continue;
    const geometry::Point corner = toolbar.positions[slot(button)];
    return StoryToolbarHit{story_toolbar_label(button), corner.x, corner.y, STORY_TOOLBAR_BUTTON_SIZE,
                           STORY_TOOLBAR_BUTTON_SIZE, true};
  }
  return {};
}

void story_view_click(StoryView& view, float x, float y, const StoryToolbarLayout& toolbar) {
  if (view.state == StoryState::idle) return;
  if (in_row(toolbar, y)) {
    if (auto button = button_at(toolbar, x)) {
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
  }
  if (view.state != StoryState::waiting_for_choice) return;
  if (auto choice = choice_at(view, x, y)) selectChoice(view, *choice);
}

void story_view_hover(StoryView& view, float x, float y, const StoryToolbarLayout& toolbar) noexcept {
  view.hovered_choice.reset();
  view.hovered_button.reset();
  if (view.state == StoryState::idle) return;
  if (in_row(toolbar, y)) {
    // A disabled button shows no tooltip.
    auto button = button_at(toolbar, x);
    if (button && story_toolbar_enabled(view, *button)) {
      view.hovered_button = static_cast<std::uint64_t>(*button);
      return;
    }
  }
  if (view.state != StoryState::waiting_for_choice) return;
  view.hovered_choice = choice_at(view, x, y);
}

bool story_view_choice_key(StoryView& view, std::uint32_t digit) {
  if (view.state != StoryState::waiting_for_choice || digit < 1 || digit > 9) return false;
  if (view.transcript.empty()) return false;
  const TranscriptEntry& last = view.transcript.back();
  if (last.kind != TranscriptEntryKind::choices || last.texts.size() < digit) return false;
  selectChoice(view, digit - 1);
  return true;
}

}  // namespace bh::runner
