// The shortcut helper's rows: the chords of the held modifiers with their hints, the
// continuations of a pending vim prefix or mapping, their order, and the overlay.

#include "ui/shortcut_helper.h"

#include <algorithm>
#include <string_view>

namespace bh::ui {
namespace {

using config::AppAction;
using config::KeyChord;

constexpr std::uint8_t UI = render::SLOT_UI;

// The views point at string literals, so `prefix_helper_entries` copies them into each entry it
// returns.
struct Continuation {
  char prefix;
  std::string_view key;
  std::string_view label;
};
// The rows may stand in any order, since `prefix_helper_entries` picks them by prefix and sorts
// the result. A prefix with no row here, such as '"', adds nothing from this table.
constexpr Continuation CONTINUATIONS[] = {
    {'g', "g", "Goto File Start"},        {'g', "j", "Visual Line Down"},
    {'g', "k", "Visual Line Up"},         {'d', "d", "Delete Line"},
    {'d', "w", "Delete Word Forward"},    {'d', "b", "Delete Word Back"},
    {'d', "e", "Delete to Word End"},     {'d', "h", "Delete Left"},
    {'d', "l", "Delete Right"},           {'d', "$", "Delete to Line End"},
    {'d', "0", "Delete to Line Start"},   {'d', "^", "Delete to First Non-Blank"},
    {'d', "{", "Delete to Prev Paragraph"}, {'d', "}", "Delete to Next Paragraph"},
    {'c', "c", "Change Line"},            {'c', "w", "Change Word Forward"},
    {'c', "b", "Change Word Back"},       {'c', "e", "Change to Word End"},
    {'c', "$", "Change to Line End"},     {'c', "0", "Change to Line Start"},
    {'c', "{", "Change to Prev Paragraph"}, {'c', "}", "Change to Next Paragraph"},
    {'y', "y", "Yank Line"},              {'y', "w", "Yank Word Forward"},
    {'y', "b", "Yank Word Back"},         {'y', "e", "Yank to Word End"},
    {'y', "$", "Yank to Line End"},       {'y', "0", "Yank to Line Start"},
    {'y', "{", "Yank to Prev Paragraph"}, {'y', "}", "Yank to Next Paragraph"},
    {'>', ">", "Indent Line"},            {'<', "<", "Dedent Line"},
};

bool upper_letter(std::uint8_t key) { return key >= 'A' && key <= 'Z'; }
// A capital letter stored as the key counts as shifted even when the chord's own flag is off: key
// 'G' with `shift` false still needs Shift.
bool needs_shift(const KeyChord& chord) { return chord.shift || upper_letter(chord.key); }

std::string action_label(AppAction action, const HelperModifiers& held) {
  if (config::is_panel_toggle(action)) {
    // The distance from `toggle_files_panel` picks the slot in `panel_shown`, so the panel toggles
    // must stay consecutive in the action order and in the same order as that array.
    const std::size_t panel = config::action_index(action) - config::action_index(AppAction::toggle_files_panel);
    return config::panel_toggle_title(action, held.panel_shown[panel]).str();
  }
  return std::string(config::action_title(action));
}

// A chord the listing may show (a visible, focus-allowed hotkey or a one-key mapping)
// and its label.
struct Candidate {
  KeyChord chord;
  std::string label;
};

}  // namespace

// Works in two passes: the first gathers candidates from the hotkey table and the one-key mappings
// whatever their modifiers, the second compares each with the held modifiers. A candidate becomes
// a row, raises a hint or is passed over.
std::vector<HelperEntry> modifier_helper_entries(const HelperModifiers& held) {
  std::vector<HelperEntry> entries;
  // Shift by itself lists nothing; it only narrows a listing that another modifier has started.
  if (!held.ctrl && !held.alt && !held.gui) return entries;
  const config::HotkeyTable& table = held.hotkeys != nullptr ? *held.hotkeys : config::live_hotkeys();
  const config::HelperFlags& hidden = held.hidden != nullptr ? *held.hidden : config::live_helper_visibility();
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < config::APP_ACTION_COUNT; ++i) {
    // The table and the hidden flags are both indexed by action index, so one `i` serves both.
    const config::HotkeyBinding& binding = table[i];
    const AppAction action = config::action_from_index(i);
    if (binding.chord.unbound() || hidden[i] != 0) continue;
    if (!config::action_allowed_with_focus(action, held.focus)) continue;
    candidates.push_back({binding.chord, action_label(action, held)});
  }
  if (held.keymap != nullptr) {
    for (const config::VimMapping& mapping : held.keymap->mappings) {
      const KeyChord& chord = mapping.keys[0];
      // Longer mappings are left to `prefix_helper_entries`, which lists them once their first
      // keys are typed. A single key without Ctrl, Alt or the Windows key is skipped because no
      // held modifier could lead to it.
      if (mapping.key_count != 1 || !(chord.ctrl || chord.gui || chord.alt)) continue;
      if (mapping.target_kind == config::VimTargetKind::app_action) {
        const auto action = static_cast<AppAction>(mapping.target_value);
        if (!config::action_allowed_with_focus(action, held.focus)) continue;
        candidates.push_back({chord, action_label(action, held)});
      } else {
        candidates.push_back({chord, std::string(config::vim_command_label(mapping.target_kind, mapping.target_value))});
      }
    }
  }
  // Flags rather than rows, so that many matching chords still give one hint each.
  bool shift_hint = false, alt_hint = false;
  for (const Candidate& c : candidates) {
    const KeyChord& chord = c.chord;
    // Shift is left out of this test and compared on its own, because a chord that lacks only
    // Shift is worth a hint. With Ctrl held, Ctrl+S becomes a row, while Ctrl+Shift+S sets
    // `shift_hint`.
    if (chord.gui == held.gui && chord.ctrl == held.ctrl && chord.alt == held.alt) {
      if (needs_shift(chord) == held.shift) {
        entries.push_back({config::format_chord_text(chord).str(), c.label, false});
      } else if (!held.shift && needs_shift(chord)) {
        shift_hint = true;
      }
    }
    // Stands outside the test above, which fails whenever the chord needs Alt and Alt is not held.
    // With Ctrl held, Ctrl+Alt+K raises the Alt hint; Ctrl+Alt+Shift+K raises neither hint, as it
    // is two modifiers away.
    if (!held.alt && chord.alt && chord.ctrl == held.ctrl && chord.gui == held.gui && needs_shift(chord) == held.shift) {
      alt_hint = true;
    }
  }
  if (shift_hint) entries.push_back({"Shift", "-more", true});
  if (alt_hint) entries.push_back({"Alt", "-more", true});
  sort_helper_entries(entries);
  return entries;
}

// Joins two sources: the built-in continuations of a pending prefix, and the mappings that begin
// with the keys typed so far. Either may be absent, and with neither the list is empty.
std::vector<HelperEntry> prefix_helper_entries(const HelperPrefix& pending) {
  std::vector<HelperEntry> entries;
  if (pending.prefix) {
    for (const Continuation& c : CONTINUATIONS) {
      if (c.prefix == *pending.prefix) entries.push_back({std::string(c.key), std::string(c.label), false});
    }
  }
  const std::size_t typed = pending.typed.size();
  if (pending.keymap != nullptr && typed >= 1) {
    for (const config::VimMapping& mapping : pending.keymap->mappings) {
      // A mapping no longer than the typed keys has nothing left to show, and a mode mask of 0
      // rules out every mapping.
      if (mapping.key_count <= typed || (mapping.mode & pending.mode_mask) == 0) continue;
      // This form of `std::equal` reads as many mapping keys as were typed, so the length test has
      // to come first.
      if (!std::equal(pending.typed.begin(), pending.typed.end(), mapping.keys)) continue;
      std::string key;
      bool dropped = false;
      // Only the keys still to be typed are spelled out, starting after the ones already matched.
      for (std::size_t k = typed; k < mapping.key_count && !dropped; ++k) {
        const KeyChord& chord = mapping.keys[k];
        const std::string name = config::format_key_chord(chord.key).str();
        // One key without a printable name drops the whole mapping, since a row with a gap would
        // show a wrong sequence.
        if (name.empty()) {
          dropped = true;
          break;
        }
        if (!key.empty()) key += ' ';
        const bool modified = chord.ctrl || chord.gui || chord.alt;
        if (!modified && name.size() == 1 && chord.key >= 'a' && chord.key <= 'z') {
          key += static_cast<char>(chord.key);
          continue;
        }
        key += '<';
        if (chord.ctrl) key += "C-";
        if (chord.gui) key += "D-";
        if (chord.alt) key += "A-";
        key += name;
        if (modified) key += '>';
      }
      // The length is counted in bytes, separators and modifier marks included; a text of exactly
      // 96 still gets its row.
      if (dropped || key.size() > 96) continue;
      // Uses the plain action title, not `action_label`, because `HelperPrefix` does not carry
      // which panels are shown.
      std::string label = mapping.target_kind == config::VimTargetKind::app_action
                              ? std::string(config::action_title(static_cast<AppAction>(mapping.target_value)))
                              : std::string(config::vim_command_label(mapping.target_kind, mapping.target_value));
      entries.push_back({std::move(key), std::move(label), false});
    }
  }
  // Sorting comes after both sources are in, so mappings and built-in continuations mix in one
  // order.
  sort_helper_entries(entries);
  return entries;
}

void sort_helper_entries(std::vector<HelperEntry>& entries) {
  // Each field decides only when the ones before it are equal. Keys "aa", "c" and "b" come out as
  // "b", "c", "aa", because length is compared before bytes.
  std::stable_sort(entries.begin(), entries.end(), [](const HelperEntry& a, const HelperEntry& b) {
    if (a.more != b.more) return !a.more;
    if (a.key.size() != b.key.size()) return a.key.size() < b.key.size();
    if (a.key != b.key) return a.key < b.key;
    return a.label < b.label;
  });
}

void draw_shortcut_helper(const DrawContext& ctx, std::span<const HelperEntry> entries, float right, float bottom) {
  if (entries.empty() || ctx.atlas(UI) == nullptr) return;
  float key_width = 0, label_width = 0;
  for (const HelperEntry& entry : entries) {
    // The widest key and the widest label may belong to different entries; measuring them apart
    // keeps room for both columns.
    key_width = std::max(key_width, text_width(ctx, UI, entry.key));
    label_width = std::max(label_width, text_width(ctx, UI, entry.label));
  }
  const float l1 = ctx.line_height(UI);
  // A 60-point key and a 150-point label give 60 + 24 + 150 + 24 = 258. Half of the last 24 is the
  // margin on each side, matching the 12 used when the rows are drawn.
  const float w = std::clamp(key_width + 24 + label_width + 24, 240.0f, 460.0f);
  // Three entries with a line height of 20 give 3 * 28 + 24 = 108.
  const float h = static_cast<float>(entries.size()) * (l1 + 8) + 24;
  const float x = right - w - 48, y = bottom - h - 24;
  soft_shadow(ctx, x - 8, y - 6, w + 16, h + 16, 6, 8, 1.78f, render::Color{0, 0, 0, 0.15f});
  fill_rounded(ctx, x, y, w, h, 6, 1.8f, ctx.color(ThemeColor::controls_bg));
  outline_rounded(ctx, x, y, w, h, 6, 1.85f, ctx.color(ThemeColor::controls_border));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const HelperEntry& entry = entries[i];
    const float top = y + 12 + static_cast<float>(i) * (l1 + 8);
    const render::Color fg = ctx.color(ThemeColor::controls_fg, entry.more ? 0.6f : 1.0f);
    draw_text_run(ctx, UI, entry.key, x + 12, top, fg);
    // Labels end at a common right edge, so each one is measured to find where it starts.
    draw_text_run(ctx, UI, entry.label, x + w - 12 - text_width(ctx, UI, entry.label), top, fg);
  }
}

}  // namespace bh::ui
