/*
 * Decides who gets a pressed key and runs what a vimrc mapping asks for. route_key_down offers the
 * key to the early mappings, then to the hotkeys, then to the editor, whose sequence matching is
 * vim_mapping_dispatch. That function keeps a half-typed sequence in view.mapping_prefix from one
 * call to the next, and the early step backs off while one is pending. Both matchers read the same
 * keymap and filter it by the current mode's bit mask. App actions and ex commands resolved here
 * are not run on the spot: they are stored in view.pending.
 */
#include "editor/vim_dispatch.h"

#include <algorithm>

#include "editor/editor_view.h"
#include "editor/vim_normal.h"

namespace bh::editor {

using config::KeyChord;
using config::VimMapping;
using config::VimTargetKind;

namespace {

// A mapping may carry the bits of several modes; sharing one bit with the mask is enough.
bool mask_matches(const VimMapping& mapping, std::uint8_t mask) { return (mapping.mode & mask) != 0; }

// The mapping's first `count` chords equal the typed keys.
bool begins_with(const VimMapping& mapping, const MappingPrefix& typed) {
  // Callers compare key_count with typed.count first, so the loop stays within the mapping's own
  // keys.
  for (std::uint8_t i = 0; i < typed.count; ++i) {
    if (!(mapping.keys[i] == typed.keys[i].chord)) return false;
  }
  return true;
}

const VimMapping* exact_mapping(const config::VimKeymap& keymap, const MappingPrefix& typed, std::uint8_t mask) {
  // The first fitting entry in keymap order wins when two mappings have the same keys and mode.
  for (const VimMapping& mapping : keymap.mappings) {
    if (mapping.key_count == typed.count && mask_matches(mapping, mask) && begins_with(mapping, typed)) return &mapping;
  }
  return nullptr;
}

bool longer_mapping_exists(const config::VimKeymap& keymap, const MappingPrefix& typed, std::uint8_t mask) {
  return std::any_of(keymap.mappings.begin(), keymap.mappings.end(), [&](const VimMapping& mapping) {
    return mapping.key_count > typed.count && mask_matches(mapping, mask) && begins_with(mapping, typed);
  });
}

// A key the mappings take (to run a target or to wait for the rest of a sequence) types
// nothing: its own character, which the platform sends after the key-down, is dropped.
MappingDispatchResult consumed(EditorView& view) {
  view.vim.swallow_next_text = true;
  MappingDispatchResult result;
  result.kind = MappingDispatchKind::consumed;
  return result;
}

MappingDispatchResult run_target(EditorView& view, const VimMapping& mapping) {
  // The swallow flag is set before the action runs, so a value the action gives it is not
  // overwritten.
  MappingDispatchResult result = consumed(view);
  vim_run_action(view, mapping.target_kind, mapping.target_value);
  return result;
}

}  // namespace

MappingDispatchResult vim_mapping_dispatch(EditorView& view, std::uint32_t scancode, bool shift, bool ctrl, bool alt,
                                           bool gui) {
  MappingDispatchResult not_mapped;
  const config::VimKeymap& keymap = view.vim.keymap;
  const std::uint8_t mask = vim_mode_mask(view.vim.mode);
  if (!keymap.initialized || mask == 0) return not_mapped;
  const std::optional<KeyChord> chord = config::scancode_to_key_chord(scancode, shift, ctrl, alt, gui);
  if (!chord) return not_mapped;

  MappingPrefix& prefix = view.mapping_prefix;
  const MappingKey key{*chord, scancode, shift, ctrl, alt, gui};
  // The size test keeps the append below inside the three-key array; a prefix that is already full
  // is dropped further down and the key starts afresh.
  if (prefix.count > 0 && prefix.count < prefix.keys.size()) {
    prefix.keys[prefix.count++] = key;
    if (const VimMapping* mapping = exact_mapping(keymap, prefix, mask)) {
      // Cleared before the target runs, so the action sees no pending prefix. From the second key
      // on, an exact match runs at once without waiting for a longer one.
      prefix = {};
      return run_target(view, *mapping);
    }
    if (longer_mapping_exists(keymap, prefix, mask)) return consumed(view);
    MappingDispatchResult result;
    result.kind = MappingDispatchKind::replay;
    // The copy includes the key that broke the sequence, and it must be taken before the prefix is
    // cleared.
    result.replay = prefix;
    prefix = {};
    return result;
  }

  prefix = {};
  MappingPrefix typed;
  typed.keys[0] = key;
  typed.count = 1;
  const VimMapping* single = exact_mapping(keymap, typed, mask);
  const bool longer = longer_mapping_exists(keymap, typed, mask);
  if (single && !longer) return run_target(view, *single);
  // With mappings for both g and gg, a first g waits here; if x follows, g and x are both replayed
  // and the mapping for g alone does not run.
  if (longer) {
    prefix = typed;
    return consumed(view);
  }
  return not_mapped;
}

void run_keymap_action(EditorView& view, VimTargetKind kind, std::uint8_t value) {
  switch (kind) {
    case VimTargetKind::vim_action:
      if (!view.buffer) return;
      if (value == static_cast<std::uint8_t>(config::VimAction::undo)) undo(*view.buffer);
      if (value == static_cast<std::uint8_t>(config::VimAction::redo)) redo(*view.buffer);
      return;
    case VimTargetKind::app_action:
      // The value is a plain byte, so it is range-checked before the cast; one outside the enum is
      // ignored.
      if (value < config::APP_ACTION_COUNT) view.pending.store(action_to_command(static_cast<config::AppAction>(value)));
      return;
    case VimTargetKind::ex_command:
      if (value <= static_cast<std::uint8_t>(config::VimExCommand::vimrc)) {
        view.pending.store(ex_command_to_command(static_cast<config::VimExCommand>(value)));
      }
      return;
    default: return;
  }
}

bool vim_resolve_early_mapping(EditorView& view, const KeyChord& chord, const config::HotkeyFocus& focus) {
  const config::VimKeymap& keymap = view.vim.keymap;
  if (!view.buffer || !keymap.initialized) return false;
  const VimMode mode = view.vim.mode;
  if (mode != VimMode::normal && !is_visual_mode(mode)) return false;
  const std::uint8_t mask = vim_mode_mask(mode);
  // A key that begins a longer mapping (or continues a typed prefix) belongs to the
  // editor's own matching, where such a single-key mapping never runs.
  MappingPrefix typed;
  typed.keys[0].chord = chord;
  typed.count = 1;
  if (view.mapping_prefix.count > 0 || longer_mapping_exists(keymap, typed, mask)) return false;
  for (const VimMapping& mapping : keymap.mappings) {
    if (mapping.key_count != 1 || !mask_matches(mapping, mask) || !(mapping.keys[0] == chord)) continue;
    // Relies on the enumerator order: kinds declared before app_action are left to the matching
    // inside the editor. Returning also ends the search, so a later entry for the same chord is
    // not tried.
    if (mapping.target_kind < VimTargetKind::app_action) return false;
    if (mapping.target_kind == VimTargetKind::app_action &&
        !config::action_allowed_with_focus(static_cast<config::AppAction>(mapping.target_value), focus)) {
      return false;
    }
    run_keymap_action(view, mapping.target_kind, mapping.target_value);
    return true;
  }
  return false;
}

KeyRoute route_key_down(EditorView& view, const EditorKeyEvent& event, const config::HotkeyTable& hotkeys,
                        const config::HotkeyFocus& focus) {
  editor_note_key_down(view);
  // A scancode without a chord skips mappings and hotkeys but can still reach the editor below.
  if (const std::optional<KeyChord> chord = config::scancode_to_key_chord(event.scancode, event.modifiers)) {
    if (view.vim_enabled() && vim_resolve_early_mapping(view, *chord, focus)) return KeyRoute::early_mapping;
    if (const std::optional<config::AppAction> action = config::match_hotkey(hotkeys, *chord, focus)) {
      view.pending.store(action_to_command(*action));
      return KeyRoute::hotkey;
    }
  }
  if (!focus.editor || !view.buffer) return KeyRoute::ignored;
  editor_handle_key(view, event.scancode, event.modifiers);
  return KeyRoute::editor;
}

}  // namespace bh::editor
