#pragma once
// App actions: every command a user can bind to a key. Each action has an identifier
// (the word settings.json and the vim key-mapping file use), a display title, a default
// chord and a default shortcut-helper flag. The process keeps a live copy of the binding
// table and of the helper flags; start-up fills them from the defaults and the overrides
// in settings.json, the settings page rewrites them, saving turns the rows that differ
// from the defaults back into overrides.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/fixed_text.h"
#include "config/keys.h"

namespace bh::config {

// X(identifier, title, default key, ctrl, shift, alt, gui, hidden in the helper)
#define BH_APP_ACTIONS(X)                                                                       \
  X(next_tab, "Next Tab", 0, 0, 0, 0, 0, 0)                                                     \
  X(prev_tab, "Previous Tab", 0, 0, 0, 0, 0, 0)                                                 \
  X(close_tab, "Close Tab", 0, 0, 0, 0, 0, 0)                                                   \
  X(close_all_tabs, "Close All Tabs", 0, 0, 0, 0, 0, 0)                                         \
  X(save, "Save", 's', 1, 0, 0, 0, 1)                                                           \
  X(save_all, "Save All", 's', 1, 1, 0, 0, 1)                                                   \
  X(find, "Find", 'f', 1, 0, 0, 0, 1)                                                           \
  X(find_in_files, "Find in Files", 'f', 1, 1, 0, 0, 1)                                         \
  X(replace, "Replace", 'r', 1, 0, 0, 0, 1)                                                     \
  X(goto_definition, "Goto Definition", key::F12, 0, 0, 0, 0, 0)                                \
  X(find_references, "Find References", key::F12, 0, 1, 0, 0, 0)                               \
  X(rename_symbol, "Rename Symbol", key::function_key(2), 0, 0, 0, 0, 0)                        \
  X(goto_line, "Goto Line", 'g', 1, 0, 0, 0, 0)                                                 \
  X(open_file, "Open File", 'o', 1, 0, 0, 0, 0)                                                 \
  X(command_palette, "Command Palette", 'k', 1, 0, 0, 0, 0)                                     \
  X(toggle_comment, "Toggle Comment", 0, 0, 0, 0, 0, 0)                                         \
  X(format, "Format", 0, 0, 0, 0, 0, 0)                                                         \
  X(next_diagnostic, "Next Diagnostic", key::function_key(8), 0, 0, 0, 0, 0)                    \
  X(prev_diagnostic, "Previous Diagnostic", key::function_key(8), 0, 1, 0, 0, 0)                \
  X(fold, "Fold", 0, 0, 0, 0, 0, 0)                                                             \
  X(unfold, "Unfold", 0, 0, 0, 0, 0, 0)                                                         \
  X(settings, "Settings", ',', 1, 0, 0, 0, 0)                                                   \
  X(duplicate_line, "Duplicate Line", 'd', 1, 1, 0, 0, 0)                                       \
  X(move_line_up, "Move Line Up", key::UP, 0, 0, 1, 0, 0)                                       \
  X(move_line_down, "Move Line Down", key::DOWN, 0, 0, 1, 0, 0)                                 \
  X(select_all, "Select All", 0, 0, 0, 0, 0, 0)                                                 \
  X(quit_app, "Quit", 0, 0, 0, 0, 0, 0)                                                         \
  X(half_page_down, "Half Page Down", 0, 0, 0, 0, 0, 0)                                         \
  X(half_page_up, "Half Page Up", 0, 0, 0, 0, 0, 0)                                             \
  X(nav_back, "Navigate Back", 0, 0, 0, 0, 0, 0)                                                \
  X(nav_forward, "Navigate Forward", 0, 0, 0, 0, 0, 0)                                          \
  X(play_from_cursor, "Play From Cursor", key::function_key(5), 0, 0, 0, 0, 0)                  \
  X(cycle_theme, "Cycle Theme", key::function_key(10), 0, 0, 0, 0, 0)                           \
  X(show_diag_peek, "Show Diagnostic Peek", '.', 1, 0, 0, 0, 0)                                 \
  X(toggle_files_panel, "Toggle Files Panel", 0, 0, 0, 0, 0, 0)                                 \
  X(toggle_actors_panel, "Toggle Actors Panel", 0, 0, 0, 0, 0, 0)                               \
  X(toggle_locations_panel, "Toggle Locations Panel", 0, 0, 0, 0, 0, 0)                         \
  X(toggle_search_panel, "Toggle Search Panel", 0, 0, 0, 0, 0, 0)                               \
  X(toggle_story_panel, "Toggle Story Panel", 0, 0, 0, 0, 0, 0)                                 \
  X(toggle_test_panel, "Toggle Test Panel", 0, 0, 0, 0, 0, 0)                                   \
  X(toggle_locale_panel, "Toggle Locale Panel", 0, 0, 0, 0, 0, 0)                               \
  X(focus_files_panel, "Focus Files Panel", '1', 1, 0, 0, 0, 1)                                 \
  X(focus_actors_panel, "Focus Actors Panel", '2', 1, 0, 0, 0, 1)                               \
  X(focus_locations_panel, "Focus Locations Panel", '3', 1, 0, 0, 0, 1)                         \
  X(focus_search_panel, "Focus Search Panel", '4', 1, 0, 0, 0, 1)                               \
  X(focus_story_panel, "Focus Story Panel", '1', 1, 0, 1, 0, 1)                                 \
  X(focus_test_panel, "Focus Test Panel", '2', 1, 0, 1, 0, 1)                                   \
  X(focus_state_panel, "Focus State Panel", '3', 1, 0, 1, 0, 1)                                 \
  X(focus_flow_graph_panel, "Focus Flow Graph Panel", '4', 1, 0, 1, 0, 1)                       \
  X(focus_locale_panel, "Focus Locale Panel", '5', 1, 0, 1, 0, 1)                               \
  X(story_rewind, "Story Rewind", key::UP, 0, 0, 1, 0, 0)                                       \
  X(story_fast_forward, "Story Fast-Forward", key::DOWN, 0, 0, 1, 0, 0)                         \
  X(story_restart, "Story Restart", 0, 0, 0, 0, 0, 0)                                           \
  X(add_cursor_next_occurrence, "Add Cursor at Next Occurrence", 'd', 1, 0, 0, 0, 0)            \
  X(add_cursor_above, "Add Cursor Above", key::UP, 1, 0, 1, 0, 0)                               \
  X(add_cursor_below, "Add Cursor Below", key::DOWN, 1, 0, 1, 0, 0)                             \
  X(toggle_bookmark, "Toggle Bookmark", 'm', 1, 0, 0, 0, 0)                                     \
  X(next_bookmark, "Next Bookmark", key::function_key(3), 0, 0, 0, 0, 0)                        \
  X(prev_bookmark, "Previous Bookmark", key::function_key(3), 0, 1, 0, 0, 0)                    \
  X(clear_all_bookmarks, "Clear All Bookmarks", 0, 0, 0, 0, 0, 0)                               \
  X(show_bookmarks, "Show Bookmarks", 'm', 1, 1, 0, 0, 0)                                       \
  X(reveal_log, "Reveal Log File", 0, 0, 0, 0, 0, 0)                                            \
  X(check_for_updates, "Check for Updates", 0, 0, 0, 0, 0, 0)

// Stored in one byte; readers mask it to its low 6 bits.
enum class AppAction : std::uint8_t {
#define BH_ACTION_ENUM(id, title, k, c, s, a, g, h) id,
  BH_APP_ACTIONS(BH_ACTION_ENUM)
#undef BH_ACTION_ENUM
};

inline constexpr std::size_t APP_ACTION_COUNT = 63;
static_assert(static_cast<std::size_t>(AppAction::check_for_updates) + 1 == APP_ACTION_COUNT);

constexpr std::size_t action_index(AppAction action) noexcept { return static_cast<std::uint8_t>(action) & 0x3F; }
constexpr AppAction action_from_index(std::size_t index) noexcept { return static_cast<AppAction>(index); }

// The identifier ("save") and the display title ("Save"). Any value past the last action
// gives those of `next_tab`.
std::string_view action_identifier(AppAction action) noexcept;
std::string_view action_title(AppAction action) noexcept;
// The action whose identifier equals `text` byte for byte; none otherwise.
std::optional<AppAction> parse_app_action(std::string_view text) noexcept;

// A chord and the action it runs: six bytes, the chord first.
struct HotkeyBinding {
  KeyChord chord;
  AppAction action = AppAction::next_tab;
  friend constexpr bool operator==(const HotkeyBinding&, const HotkeyBinding&) = default;
};
static_assert(sizeof(HotkeyBinding) == 6);

// One row per action, row n holding action n.
using HotkeyTable = std::array<HotkeyBinding, APP_ACTION_COUNT>;
// One byte per action: 1 hides the action from the shortcut helper.
using HelperFlags = std::array<std::uint8_t, APP_ACTION_COUNT>;

const HotkeyTable& default_hotkeys() noexcept;
const HelperFlags& default_helper_visibility() noexcept;

// The process-wide live tables (main thread only). They start as the defaults.
HotkeyTable& live_hotkeys() noexcept;
HelperFlags& live_helper_visibility() noexcept;

// Where keyboard focus is, for the actions that only fire in one place.
struct HotkeyFocus {
  bool editor = false;      // the editor pane has the keyboard focus
  bool story_view = false;  // the story panel has the focus and the right-hand panel shows the story view
};

// Whether an action may fire with this focus: moving lines only in the editor, the story
// actions only in the story view; every other action anywhere.
bool action_allowed_with_focus(AppAction action, const HotkeyFocus& focus) noexcept;

// The first row (in action order) whose chord equals `chord` exactly and whose focus rule
// holds; unbound rows never match.
std::optional<AppAction> match_hotkey(const HotkeyTable& table, const KeyChord& chord, const HotkeyFocus& focus) noexcept;

// The name of a key code alone ("F5", "Enter", "Q", ","); empty for codes without one.
FixedText<8> format_key_chord(std::uint8_t key_code) noexcept;
// The whole chord with its modifiers, joined by "+": "Ctrl+Shift+S", "Alt+Up". The gui
// flag is written "Ctrl" as well. An upper-case letter key implies "Shift".
FixedText<32> format_chord_text(const KeyChord& chord) noexcept;

// "Already bound to " and the title of the action that holds the chord.
FixedText<80> format_binding_conflict(AppAction holder) noexcept;

// The seven panel toggles show a live label instead of their title: "Close Files" while
// that panel is on screen with that view, "Open Files" otherwise.
bool is_panel_toggle(AppAction action) noexcept;
std::string_view panel_toggle_word(AppAction action) noexcept;  // "Files" .. "Locale"; empty for others
FixedText<64> panel_toggle_title(AppAction action, bool panel_shown) noexcept;

// The groups the settings page lists the actions under, in order. Five actions belong to
// no group.
struct HotkeySection {
  std::string_view name;
  std::span<const AppAction> actions;
};
std::span<const HotkeySection> hotkey_sections() noexcept;

// An override as settings.json stores it: an identifier (any text; unknown ones are
// skipped when applied) and the chord that replaces the default.
struct HotkeyOverride {
  std::string action;
  std::uint8_t key = 0;  // "char" in the file
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool gui = false;
  friend bool operator==(const HotkeyOverride&, const HotkeyOverride&) = default;
};

struct HelperVisibilityOverride {
  std::string action;
  bool hidden = false;
  friend bool operator==(const HelperVisibilityOverride&, const HelperVisibilityOverride&) = default;
};

// Resets both tables to the defaults, then applies the overrides in file order (a later
// override of the same action wins); overrides naming no action are skipped silently.
void apply_binding_overrides(HotkeyTable& table, HelperFlags& helper, std::span<const HotkeyOverride> hotkeys,
                             std::span<const HelperVisibilityOverride> helper_overrides);
// The same on the process-wide live tables.
void apply_binding_overrides(std::span<const HotkeyOverride> hotkeys,
                             std::span<const HelperVisibilityOverride> helper_overrides);

// The rows of `table` that differ from the defaults in any of the five chord fields, in
// action order; a row set back to its default produces nothing.
std::vector<HotkeyOverride> collect_hotkey_overrides(const HotkeyTable& table);
// The helper flags that differ from the defaults, in action order.
std::vector<HelperVisibilityOverride> collect_helper_overrides(const HelperFlags& helper);

}  // namespace bh::config
