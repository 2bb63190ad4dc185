/*
 * Keeps the table of app actions with their hotkeys and helper flags, and turns them into display
 * text. One macro list, BH_APP_ACTIONS, is expanded into parallel arrays in which a row's position
 * is the action's index, so lookups by action are plain indexing. Two mutable live tables start as
 * copies of the defaults. Overrides from the configuration are applied by resetting a table and
 * then changing single rows; collecting goes the other way and returns just the rows that differ
 * from the defaults. Key presses are resolved by scanning a table with the chord and the current
 * focus.
 */
#include "config/actions.h"

namespace bh::config {
namespace {

// The enumerator's own spelling becomes its identifier, which is also the text overrides are
// matched by. Renaming an action in the list makes overrides written under the old name unknown,
// and those are skipped.
constexpr std::string_view IDENTIFIERS[APP_ACTION_COUNT] = {
#define BH_ACTION_ID(id, title, k, c, s, a, g, h) #id,
    BH_APP_ACTIONS(BH_ACTION_ID)
#undef BH_ACTION_ID
};

constexpr std::string_view TITLES[APP_ACTION_COUNT] = {
#define BH_ACTION_TITLE(id, title, k, c, s, a, g, h) title,
    BH_APP_ACTIONS(BH_ACTION_TITLE)
#undef BH_ACTION_TITLE
};

// The four modifier columns follow the order ctrl, shift, alt, gui, and any nonzero entry counts
// as set. Each row also carries its action, which `match_hotkey` returns, while overrides find the
// row by index; both must agree.
constexpr HotkeyTable DEFAULT_HOTKEYS = {{
#define BH_ACTION_BINDING(id, title, k, c, s, a, g, h) \
  HotkeyBinding{KeyChord{static_cast<std::uint8_t>(k), c != 0, s != 0, a != 0, g != 0}, AppAction::id},
    BH_APP_ACTIONS(BH_ACTION_BINDING)
#undef BH_ACTION_BINDING
}};

// A nonzero flag means the action's helper entry is hidden, the same sense
// `apply_binding_overrides` writes.
constexpr HelperFlags DEFAULT_HELPER = {{
#define BH_ACTION_HELPER(id, title, k, c, s, a, g, h) h,
    BH_APP_ACTIONS(BH_ACTION_HELPER)
#undef BH_ACTION_HELPER
}};

// Identifiers are 4 to 26 bytes; anything else is rejected before comparing.
constexpr std::size_t SHORTEST_IDENTIFIER = 4;
constexpr std::size_t LONGEST_IDENTIFIER = 26;

// Checked while compiling: an action whose name falls outside the bounds stops the build, where it
// would otherwise be turned away by `parse_app_action` every time.
consteval bool identifier_lengths_hold() {
  for (std::string_view id : IDENTIFIERS) {
    if (id.size() < SHORTEST_IDENTIFIER || id.size() > LONGEST_IDENTIFIER) return false;
  }
  return true;
}
static_assert(identifier_lengths_hold());

// The live tables change at run time, while the constants stay as the baseline for resetting and
// for finding what differs.
HotkeyTable g_live_hotkeys = DEFAULT_HOTKEYS;
HelperFlags g_live_helper = DEFAULT_HELPER;

using A = AppAction;
// These groups are kept by hand. An action added to BH_APP_ACTIONS gets its table rows by itself,
// but `hotkey_sections` shows it only once it is listed in a group here.
constexpr AppAction FILE_ACTIONS[] = {A::save, A::save_all, A::open_file, A::close_tab, A::close_all_tabs, A::quit_app};
constexpr AppAction EDIT_ACTIONS[] = {A::find,           A::find_in_files,   A::replace,         A::select_all,
                                      A::toggle_comment, A::format,          A::duplicate_line,  A::move_line_up,
                                      A::move_line_down, A::toggle_bookmark, A::clear_all_bookmarks, A::show_bookmarks};
constexpr AppAction NAVIGATE_ACTIONS[] = {
    A::goto_definition, A::find_references, A::rename_symbol,  A::goto_line,        A::command_palette,
    A::settings,        A::next_diagnostic, A::prev_diagnostic, A::show_diag_peek,  A::nav_back,
    A::nav_forward,     A::half_page_down,  A::half_page_up,   A::fold,             A::unfold,
    A::next_tab,        A::prev_tab,        A::cycle_theme,    A::play_from_cursor, A::next_bookmark,
    A::prev_bookmark};
constexpr AppAction PANEL_ACTIONS[] = {A::toggle_files_panel,  A::toggle_actors_panel, A::toggle_locations_panel,
                                       A::toggle_search_panel, A::toggle_story_panel,  A::toggle_test_panel,
                                       A::toggle_locale_panel};
constexpr AppAction FOCUS_ACTIONS[] = {A::focus_files_panel,  A::focus_actors_panel,    A::focus_locations_panel,
                                       A::focus_search_panel, A::focus_story_panel,     A::focus_test_panel,
                                       A::focus_state_panel,  A::focus_flow_graph_panel, A::focus_locale_panel};
constexpr AppAction STORY_ACTIONS[] = {A::story_rewind, A::story_fast_forward, A::story_restart};

constexpr HotkeySection SECTIONS[] = {
    {"File", FILE_ACTIONS},     {"Edit", EDIT_ACTIONS},   {"Navigate", NAVIGATE_ACTIONS},
    {"Panels", PANEL_ACTIONS}, {"Focus", FOCUS_ACTIONS}, {"Story", STORY_ACTIONS},
};

// Indexed by the distance from toggle_files_panel, so the words must stand in the same order as
// the panel toggles in the action list.
constexpr std::string_view PANEL_WORDS[] = {"Files", "Actors", "Locations", "Search", "Story", "Test", "Locale"};

}  // namespace

// The remainder keeps an out-of-range action value inside the table: it wraps to some row instead
// of reading past the end.
std::string_view action_identifier(AppAction action) noexcept { return IDENTIFIERS[action_index(action) % APP_ACTION_COUNT]; }

std::string_view action_title(AppAction action) noexcept { return TITLES[action_index(action) % APP_ACTION_COUNT]; }

// The match is exact, including case. Unknown text gives nullopt, which lets the override code
// pass over entries it does not know.
std::optional<AppAction> parse_app_action(std::string_view text) noexcept {
  if (text.size() < SHORTEST_IDENTIFIER || text.size() > LONGEST_IDENTIFIER) return std::nullopt;
  for (std::size_t i = 0; i < APP_ACTION_COUNT; ++i) {
    if (IDENTIFIERS[i] == text) return action_from_index(i);
  }
  return std::nullopt;
}

const HotkeyTable& default_hotkeys() noexcept { return DEFAULT_HOTKEYS; }
const HelperFlags& default_helper_visibility() noexcept { return DEFAULT_HELPER; }
HotkeyTable& live_hotkeys() noexcept { return g_live_hotkeys; }
HelperFlags& live_helper_visibility() noexcept { return g_live_helper; }

// Line moves need the editor focused and story controls need the story view; the other actions
// work anywhere.
bool action_allowed_with_focus(AppAction action, const HotkeyFocus& focus) noexcept {
  switch (action) {
    case AppAction::move_line_up:
    case AppAction::move_line_down: return focus.editor;
    case AppAction::story_rewind:
    case AppAction::story_fast_forward:
    case AppAction::story_restart: return focus.story_view;
    default: return true;
  }
}

// The first row in table order that fits wins. A row barred by the focus is passed over without
// ending the search, so one chord can serve move_line_up in the editor and story_rewind in the
// story view.
std::optional<AppAction> match_hotkey(const HotkeyTable& table, const KeyChord& chord, const HotkeyFocus& focus) noexcept {
  if (chord.key == 0) return std::nullopt;
  for (const HotkeyBinding& row : table) {
    if (row.chord.unbound() || row.chord != chord) continue;
    if (!action_allowed_with_focus(row.action, focus)) continue;
    return row.action;
  }
  return std::nullopt;
}

FixedText<8> format_key_chord(std::uint8_t code) noexcept {
  switch (code) {
    case key::BACKSPACE: return "Bs";
    case key::TAB: return "Tab";
    case key::ENTER: return "Enter";
    case key::ESCAPE: return "Esc";
    case key::SPACE: return "Space";
    case key::UP: return "Up";
    case key::DOWN: return "Down";
    case key::LEFT: return "Left";
    case key::RIGHT: return "Right";
    default: break;
  }
  FixedText<8> text;
  // For example, 0x8B gives n = 11 and the text "F11". A single '1' is enough for the tens, as n
  // stops at 12.
  if (code >= 0x80 && code <= key::F12) {
    // 0x80 itself reads "F0", as the key-name rule for 0x80 + n gives it.
    int n = code - 0x80;
    text.push_back('F');
    if (n >= 10) text.push_back('1');
    text.push_back(static_cast<char>('0' + n % 10));
    return text;
  }
  // Lower-case codes are shown in capitals, so 's' and 'S' both read "S" here; `format_chord_text`
  // tells them apart by adding Shift for the capital.
  if (code >= 'a' && code <= 'z') return text.push_back(static_cast<char>(code - 'a' + 'A'));
  bool plain = (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9');
  constexpr std::string_view SYMBOLS = "',-./;=[\\]`";
  // A code with no name and no listed symbol leaves the text empty.
  if (plain || SYMBOLS.find(static_cast<char>(code)) != std::string_view::npos) text.push_back(static_cast<char>(code));
  return text;
}

FixedText<32> format_chord_text(const KeyChord& chord) noexcept {
  FixedText<32> text;
  auto part = [&text](std::string_view word) {
    if (!text.empty()) text.push_back('+');
    text.append(word);
  };
  if (chord.gui) part("Ctrl");
  if (chord.ctrl) part("Ctrl");
  if (chord.alt) part("Alt");
  // A capital letter code implies Shift even when the flag is off: 'S' with alt set reads
  // "Alt+Shift+S", while 's' with alt reads "Alt+S".
  if (chord.shift || (chord.key >= 'A' && chord.key <= 'Z')) part("Shift");
  part(format_key_chord(chord.key).view());
  return text;
}

FixedText<80> format_binding_conflict(AppAction holder) noexcept {
  FixedText<80> text("Already bound to ");
  text.append(action_title(holder));
  return text;
}

// Relies on the panel toggles standing together in the action list, files first and locale last.
// An action inserted between them would count as a toggle and shift the words after it.
bool is_panel_toggle(AppAction action) noexcept {
  return action_index(action) >= action_index(AppAction::toggle_files_panel) &&
         action_index(action) <= action_index(AppAction::toggle_locale_panel);
}

// The check must come before the subtraction, since an action outside the range would give an
// index outside the word table.
std::string_view panel_toggle_word(AppAction action) noexcept {
  if (!is_panel_toggle(action)) return {};
  return PANEL_WORDS[action_index(action) - action_index(AppAction::toggle_files_panel)];
}

// With the files panel shown this gives "Close Files", otherwise "Open Files". An action that is
// no panel toggle leaves just the verb and its space.
FixedText<64> panel_toggle_title(AppAction action, bool panel_shown) noexcept {
  FixedText<64> text(panel_shown ? "Close " : "Open ");
  text.append(panel_toggle_word(action));
  return text;
}

std::span<const HotkeySection> hotkey_sections() noexcept { return SECTIONS; }

// Both outputs are reset first, so an override dropped from the configuration falls back to its
// default instead of lingering. Unknown actions are skipped, and of two overrides for one action
// the later wins.
void apply_binding_overrides(HotkeyTable& table, HelperFlags& helper, std::span<const HotkeyOverride> hotkeys,
                             std::span<const HelperVisibilityOverride> helper_overrides) {
  table = DEFAULT_HOTKEYS;
  for (const HotkeyOverride& item : hotkeys) {
    std::optional<AppAction> action = parse_app_action(item.action);
    if (!action) continue;
    // The whole chord is replaced, modifiers included. An override with key 0 leaves the action
    // without a hotkey, as `match_hotkey` turns away key 0.
    table[action_index(*action)].chord = KeyChord{item.key, item.ctrl, item.shift, item.alt, item.gui};
  }
  helper = DEFAULT_HELPER;
  for (const HelperVisibilityOverride& item : helper_overrides) {
    std::optional<AppAction> action = parse_app_action(item.action);
    if (!action) continue;
    helper[action_index(*action)] = item.hidden ? 1 : 0;
  }
}

// Writes into the live tables in place, so references obtained from `live_hotkeys` and
// `live_helper_visibility` see the new values.
void apply_binding_overrides(std::span<const HotkeyOverride> hotkeys,
                             std::span<const HelperVisibilityOverride> helper_overrides) {
  apply_binding_overrides(g_live_hotkeys, g_live_helper, hotkeys, helper_overrides);
}

// The inverse of applying: feeding the result back through `apply_binding_overrides` restores the
// same chords. A hotkey set back to its default yields no entry.
std::vector<HotkeyOverride> collect_hotkey_overrides(const HotkeyTable& table) {
  std::vector<HotkeyOverride> result;
  for (std::size_t i = 0; i < APP_ACTION_COUNT; ++i) {
    const KeyChord& live = table[i].chord;
    if (live == DEFAULT_HOTKEYS[i].chord) continue;
    result.push_back(HotkeyOverride{std::string(IDENTIFIERS[i]), live.key, live.ctrl, live.shift, live.alt, live.gui});
  }
  return result;
}

std::vector<HelperVisibilityOverride> collect_helper_overrides(const HelperFlags& helper) {
  std::vector<HelperVisibilityOverride> result;
  for (std::size_t i = 0; i < APP_ACTION_COUNT; ++i) {
    bool hidden = helper[i] != 0;
    // Both sides are compared as bools, so any two nonzero flags count as equal. An entry can also
    // carry hidden = false, for an action that is hidden by default and now shown.
    if (hidden == (DEFAULT_HELPER[i] != 0)) continue;
    result.push_back(HelperVisibilityOverride{std::string(IDENTIFIERS[i]), hidden});
  }
  return result;
}

}  // namespace bh::config
