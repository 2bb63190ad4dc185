/*
 * Records the inputs of a NORMAL-mode command and feeds them back for '.'. The two "before"
 * functions append each key or text to the recording, and repeat_after_input decides whether it
 * goes on, becomes the last change or is dropped. They share view.vim.repeat, whose replaying flag
 * turns all three off while a replay sends its inputs through the editor's own key and text
 * handlers.
 */
#include "editor/vim_repeat.h"

#include <string>

#include "editor/editor_view.h"

namespace bh::editor {

namespace sc = config::scancode;

namespace {

bool is_idle_normal(const EditorView& view) {
  // A non-empty mapping prefix counts as busy too, so a recording neither starts nor ends in the
  // middle of one.
  return view.vim.mode == VimMode::normal && !vim_command_pending(view.vim) && view.mapping_prefix.count == 0;
}

bool plain_modifiers(const config::KeyModifiers& modifiers) {
  return !modifiers.shift() && !modifiers.ctrl() && !modifiers.alt() && !modifiers.gui();
}

// The digit scancodes run 1 to 9 and then 0, so 0 needs its own case.
std::uint32_t digit_scancode(unsigned digit) { return digit == 0 ? sc::DIGIT_0 : sc::DIGIT_1 + digit - 1; }

}  // namespace

void repeat_before_key(EditorView& view, std::uint32_t scancode, const config::KeyModifiers& modifiers) {
  VimDotRepeat& repeat = view.vim.repeat;
  if (repeat.replaying) return;
  if (!repeat.recording_active) {
    // A recording starts only from idle NORMAL, so keys pressed in other modes outside a recording
    // are ignored.
    if (!is_idle_normal(view)) return;
    repeat.recording.clear();
    repeat.recording_count_keys = 0;
    repeat.edits_at_start = view.edit_count;
    repeat.not_repeatable = false;
    repeat.recording_active = true;
  }
  // Leading digits are the count ('0' first is the line-start motion, not a count).
  const bool digit = scancode >= sc::DIGIT_1 && scancode <= sc::DIGIT_0 && plain_modifiers(modifiers);
  // The sizes match only while every recorded input is a count digit. For 10x both digits pass,
  // giving 2 count keys, and x ends the run.
  const bool leading = repeat.recording.size() == repeat.recording_count_keys;
  if (digit && leading && !(scancode == sc::DIGIT_0 && repeat.recording_count_keys == 0)) {
    ++repeat.recording_count_keys;
  }
  RecordedInput input;
  input.kind = RecordedInput::Kind::key;
  input.scancode = scancode;
  input.modifiers = modifiers;
  repeat.recording.push_back(std::move(input));
}

void repeat_before_text(EditorView& view, std::string_view text) {
  VimDotRepeat& repeat = view.vim.repeat;
  if (repeat.replaying || !repeat.recording_active) return;
  RecordedInput input;
  input.kind = RecordedInput::Kind::text;
  input.text = std::string(text);
  repeat.recording.push_back(std::move(input));
}

void repeat_after_input(EditorView& view) {
  VimDotRepeat& repeat = view.vim.repeat;
  if (repeat.replaying || !repeat.recording_active) return;
  switch (view.vim.mode) {
    case VimMode::insert:
    case VimMode::replace: return;  // the change goes on until Escape
    case VimMode::normal:
      if (!is_idle_normal(view)) return;
      // Comparing edit counts keeps motions and other commands that change nothing from replacing
      // the last change.
      if (!repeat.not_repeatable && view.edit_count != repeat.edits_at_start) {
        repeat.last_change.swap(repeat.recording);
        repeat.last_count_keys = repeat.recording_count_keys;
      }
      repeat.recording.clear();
      repeat.recording_active = false;
      return;
    default:
      repeat.recording.clear();
      repeat.recording_active = false;
      return;
  }
}

Status vim_repeat_last_change(EditorView& view) {
  VimState& vim = view.vim;
  VimDotRepeat& repeat = vim.repeat;
  // The '.' itself (and its count) is no change to remember.
  repeat.recording.clear();
  // With recording off, the repeat_after_input that follows '.' returns early and leaves
  // last_change alone.
  repeat.recording_active = false;
  // The count must be read before vim_reset_state sets it to zero.
  const std::uint16_t count = vim.count;
  vim_reset_state(vim);
  if (repeat.replaying || repeat.last_change.empty()) return {};

  repeat.replaying = true;
  if (count > 0) {
    const std::string digits = std::to_string(count);
    // The new count is typed as keys: 12 sends DIGIT_1, then DIGIT_2.
    for (char digit : digits) editor_handle_key(view, digit_scancode(static_cast<unsigned>(digit - '0')), {});
  }
  // After a recorded 3dd, 5. types 5, skips the one recorded count key and replays dd; a plain '.'
  // skips nothing and replays 3dd.
  const std::size_t skip = count > 0 ? repeat.last_count_keys : 0;
  // The list is not touched while replaying, so it can be walked in place.
  for (std::size_t i = skip; i < repeat.last_change.size(); ++i) {
    const RecordedInput& input = repeat.last_change[i];
    if (input.kind == RecordedInput::Kind::key) {
      editor_handle_key(view, input.scancode, input.modifiers);
    } else {
      editor_text_input(view, input.text);
    }
  }
  repeat.replaying = false;
  return {};
}

}  // namespace bh::editor
