#pragma once
// The shortcut helper's list and its overlay: while Ctrl or Alt is held, the hotkeys (and
// single-key vim mappings) of exactly the modifiers held; while a vim prefix or the first
// keys of a mapping are pending, the keys that complete them. The application tracks the
// held modifiers and the vim state and asks for a rebuild; this builds the rows in their
// order and draws them in a box above the window's lower right corner.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/actions.h"
#include "config/vim_keymap.h"
#include "ui/draw_context.h"

namespace bh::ui {

struct HelperEntry {
  std::string key;
  std::string label;
  bool more = false;  // the "Shift" and "Alt" hints: more chords with that modifier
  friend bool operator==(const HelperEntry&, const HelperEntry&) = default;
};

// What the modifier listing reads.
struct HelperModifiers {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool gui = false;  // a Windows key held at the last Alt press
  config::HotkeyFocus focus;
  // Per panel toggle (files, actors, locations, search, story, test, locale): whether
  // that panel is on screen with that view, for its "Close"/"Open" label.
  std::array<bool, 7> panel_shown{};
  const config::HotkeyTable* hotkeys = nullptr;  // the live table when none
  const config::HelperFlags* hidden = nullptr;   // the live flags when none
  // The vim mappings, when vim mode is on and they are loaded.
  const config::VimKeymap* keymap = nullptr;
};
// The chords of exactly the held modifiers (Ctrl, Alt or a Windows key must be held, else
// the list is empty), in their order, with the "Shift" and "Alt" hints after them.
std::vector<HelperEntry> modifier_helper_entries(const HelperModifiers& held);

// What the prefix listing reads.
struct HelperPrefix {
  std::optional<char> prefix;  // '"', 'g', '>', '<', 'd', 'c' or 'y'
  const config::VimKeymap* keymap = nullptr;  // vim mode on, mappings loaded
  std::span<const config::KeyChord> typed;    // the mapping keys typed so far
  std::uint8_t mode_mask = 0;                 // the vim mode's mapping mask (0: none fits)
};
std::vector<HelperEntry> prefix_helper_entries(const HelperPrefix& pending);

// The rows' order: hints last, then shorter key texts first, then key texts and labels
// by byte value (stable).
void sort_helper_entries(std::vector<HelperEntry>& entries);

// The box: as wide as its widest key and label with 24 between and 24 around (240 to 460
// points), a row of the interface line + 8 per entry, standing 48 left of `right` and 24
// above `bottom`. Nothing without entries or the interface font.
void draw_shortcut_helper(const DrawContext& ctx, std::span<const HelperEntry> entries, float right, float bottom);

}  // namespace bh::ui
