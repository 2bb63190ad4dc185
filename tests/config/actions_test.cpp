/*
 * Checks the path from a key press to an app action, and the ways a binding is shown and stored. A
 * scancode with its modifiers becomes a KeyChord, and `match_hotkey` looks that chord up in a
 * hotkey table under the current focus. Overrides are laid over the default table by
 * `apply_binding_overrides`; the `collect_` functions turn a changed table back into overrides,
 * which is the form the settings file holds.
 */
#include <gtest/gtest.h>

#include <set>

#include "config/actions.h"
#include "config/keys.h"
#include "config/settings.h"

namespace bh::config {
namespace actions_test {

// The modifiers follow KeyChord's own order, so `chord('s', true, true)` is Ctrl+Shift+S.
KeyChord chord(std::uint8_t key, bool ctrl = false, bool shift = false, bool alt = false, bool gui = false) {
  return KeyChord{key, ctrl, shift, alt, gui};
}

TEST(AppActions, IdentifiersAndTitles) {
  for (std::size_t i = 0; i < APP_ACTION_COUNT; ++i) {
    AppAction action = action_from_index(i);
    SCOPED_TRACE(action_identifier(action));
    EXPECT_EQ(parse_app_action(action_identifier(action)), action);
    EXPECT_FALSE(action_title(action).empty());
  }
  EXPECT_EQ(action_identifier(AppAction::toggle_story_panel), "toggle_story_panel");
  EXPECT_EQ(action_title(AppAction::story_fast_forward), "Story Fast-Forward");
  EXPECT_EQ(action_title(AppAction::check_for_updates), "Check for Updates");
  EXPECT_EQ(action_title(static_cast<AppAction>(63)), "Next Tab");  // masked to 6 bits: past the end
  // 64 + 4 is 68, and masking to 6 bits leaves 4, the index of save.
  EXPECT_EQ(action_identifier(static_cast<AppAction>(64 + 4)), "save");
  // Identifiers must match in full: other capitals, padding, a cut name, an extra trailing
  // character and the empty text all give no action.
  for (const char* text : {"Save", "save ", " save", "SAVE", "", "sav", "add_cursor_next_occurrence_"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_app_action(text).has_value());
  }
}

// `match_hotkey` returns one action, so two actions with the same chord under the same focus would
// make one of them fail here.
TEST(Hotkeys, EveryDefaultChordRunsItsAction) {
  // With the focus where each action may fire, every bound default chord finds its own
  // action, except the two chords that the story actions share with line moves.
  for (const HotkeyBinding& row : default_hotkeys()) {
    if (row.chord.unbound()) continue;
    SCOPED_TRACE(action_identifier(row.action));
    bool story = row.action == AppAction::story_rewind || row.action == AppAction::story_fast_forward;
    // The first flag is editor focus and the second story focus, so a story action is tried with
    // {false, true}.
    HotkeyFocus focus{!story, story};
    EXPECT_EQ(match_hotkey(default_hotkeys(), row.chord, focus), row.action);
  }
}

TEST(Hotkeys, MatchingIsExactAndFollowsFocus) {
  const HotkeyTable& table = default_hotkeys();
  HotkeyFocus editor{true, false};
  HotkeyFocus story{false, true};
  HotkeyFocus neither{false, false};
  struct Case {
    const char* name;
    KeyChord chord;
    HotkeyFocus focus;
    std::optional<AppAction> expected;
  };
  // Alt+Up is bound twice, and the focus picks the action: a line move in the editor, rewind in
  // the story view, nothing elsewhere. The save chords need no focus. An extra modifier is a
  // mismatch and is not ignored, so Ctrl+Gui+S does not save.
  const Case cases[] = {
      {"Ctrl+Shift+D", chord('d', true, true), editor, AppAction::duplicate_line},
      {"Ctrl+D", chord('d', true), editor, AppAction::add_cursor_next_occurrence},
      {"Ctrl+S", chord('s', true), neither, AppAction::save},
      {"Ctrl+Shift+S", chord('s', true, true), neither, AppAction::save_all},
      {"Gui+S is not Ctrl+S", chord('s', false, false, false, true), editor, std::nullopt},
      {"Ctrl+Gui+S", chord('s', true, false, false, true), editor, std::nullopt},
      {"Alt+Up in the editor", chord(key::UP, false, false, true), editor, AppAction::move_line_up},
      {"Alt+Up in the story view", chord(key::UP, false, false, true), story, AppAction::story_rewind},
      {"Alt+Up elsewhere", chord(key::UP, false, false, true), neither, std::nullopt},
      {"Alt+Down in the story view", chord(key::DOWN, false, false, true), story, AppAction::story_fast_forward},
      {"Shift+F12", chord(key::F12, false, true), editor, AppAction::find_references},
      {"Ctrl+Alt+1", chord('1', true, false, true), editor, AppAction::focus_story_panel},
      {"no key", chord(0, true), editor, std::nullopt},
      {"plain s", chord('s'), editor, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(match_hotkey(table, c.chord, c.focus), c.expected);
  }
}

TEST(Hotkeys, KeyNames) {
  // F1 to F12 take the codes 0x81 to 0x8C in a row, so F10 is 0x81 + 9 = 0x8A, and 0x8D is one
  // past the end. Codes without a name, shifted symbols such as '!' among them, give an empty
  // text.
  const std::pair<std::uint8_t, const char*> cases[] = {
      {13, "Enter"}, {32, "Space"}, {148, "Right"}, {0x8C, "F12"}, {0x81, "F1"}, {0x8A, "F10"}, {'q', "Q"},
      {'Q', "Q"},    {'7', "7"},    {'`', "`"},     {'\\', "\\"},  {8, "Bs"},     {27, "Esc"},   {9, "Tab"},
      {'!', ""},     {0, ""},       {0x8D, ""},     {0x90, ""},    {200, ""},     {'~', ""},
  };
  for (auto [code, name] : cases) {
    SCOPED_TRACE(static_cast<int>(code));
    EXPECT_EQ(format_key_chord(code).view(), name);
  }
}

TEST(Hotkeys, ChordTexts) {
  // Ctrl and Gui both print as `Ctrl`, and a chord with both prints it twice. Alt follows, then
  // Shift, then the key. A capital letter prints as Shift plus the letter even with the shift flag
  // off.
  const std::pair<KeyChord, const char*> cases[] = {
      {default_hotkeys()[action_index(AppAction::save_all)].chord, "Ctrl+Shift+S"},
      {default_hotkeys()[action_index(AppAction::focus_story_panel)].chord, "Ctrl+Alt+1"},
      {default_hotkeys()[action_index(AppAction::move_line_up)].chord, "Alt+Up"},
      {default_hotkeys()[action_index(AppAction::find_references)].chord, "Shift+F12"},
      {chord('s', true, false, false, true), "Ctrl+Ctrl+S"},
      {chord('s', false, false, false, true), "Ctrl+S"},
      {chord('A'), "Shift+A"},
      {chord(key::RIGHT, true, true, true, true), "Ctrl+Ctrl+Alt+Shift+Right"},
  };
  for (auto [c, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(format_chord_text(c).view(), text);
  }
}

TEST(Hotkeys, LabelsAndConflicts) {
  EXPECT_EQ(format_binding_conflict(AppAction::save).view(), "Already bound to Save");
  // `Already bound to ` has 17 characters, so 46 leaves 29 for the title; a text cut short would
  // fail.
  EXPECT_EQ(format_binding_conflict(AppAction::add_cursor_next_occurrence).size(), 46u);
  // The flag says whether the panel is open now, and the text names what the toggle will do next.
  EXPECT_EQ(panel_toggle_title(AppAction::toggle_search_panel, true).view(), "Close Search");
  EXPECT_EQ(panel_toggle_title(AppAction::toggle_files_panel, false).view(), "Open Files");
  EXPECT_EQ(panel_toggle_title(AppAction::toggle_locale_panel, false).view(), "Open Locale");
  EXPECT_FALSE(is_panel_toggle(AppAction::focus_files_panel));
}

TEST(Hotkeys, SectionsListEveryActionOnceButFive) {
  // A multiset keeps repeats, so an action listed twice counts 2; the size check alone would miss
  // one action doubled and another left out.
  std::multiset<AppAction> listed;
  for (const HotkeySection& section : hotkey_sections()) listed.insert(section.actions.begin(), section.actions.end());
  EXPECT_EQ(listed.size(), APP_ACTION_COUNT - 5);
  for (std::size_t i = 0; i < APP_ACTION_COUNT; ++i) {
    AppAction action = action_from_index(i);
    SCOPED_TRACE(action_identifier(action));
    bool unlisted = action == AppAction::add_cursor_next_occurrence || action == AppAction::add_cursor_above ||
                    action == AppAction::add_cursor_below || action == AppAction::reveal_log ||
                    action == AppAction::check_for_updates;
    EXPECT_EQ(listed.count(action), unlisted ? 0u : 1u);
  }
  EXPECT_EQ(hotkey_sections()[0].name, "File");
  EXPECT_EQ(hotkey_sections()[5].name, "Story");
}

TEST(Hotkeys, OverridesApplyAndRoundTripThroughTheFile) {
  HotkeyTable table;
  HelperFlags helper;
  apply_binding_overrides(table, helper, {}, {});
  EXPECT_EQ(table, default_hotkeys());
  EXPECT_EQ(helper, default_helper_visibility());

  std::vector<HotkeyOverride> overrides = {
      {"save", 'x', true, false, false, false},
      {"Save", 'z', true, false, false, false},     // a title, not an identifier: skipped
      {"find ", 'z', true, false, false, false},    // padded: skipped
      {"save", 'q', true, false, false, false},     // a later override wins
      {"reveal_log", 'l', true, true, false, false},
  };
  // The flag means hidden: false is stored as 0 and true as 1. `nope` names no action and has no
  // row to change.
  std::vector<HelperVisibilityOverride> helper_overrides = {{"find", false}, {"nope", true}, {"next_tab", true}};
  apply_binding_overrides(table, helper, overrides, helper_overrides);
  EXPECT_EQ(match_hotkey(table, chord('q', true), {}), AppAction::save);
  EXPECT_EQ(match_hotkey(table, chord('s', true), {}), std::nullopt);  // Ctrl+S now reaches the editor
  EXPECT_EQ(match_hotkey(table, chord('l', true, true), {}), AppAction::reveal_log);
  EXPECT_EQ(helper[action_index(AppAction::find)], 0);
  EXPECT_EQ(helper[action_index(AppAction::next_tab)], 1);

  // Through settings.json text and back into a fresh table.
  Settings settings;
  // Collecting keeps the rows that differ from the defaults, so the file says nothing about the
  // rest. The reloaded tables can equal the first ones only because applying fills those other
  // rows with their defaults.
  settings.hotkey_overrides = collect_hotkey_overrides(table);
  settings.helper_visibility_overrides = collect_helper_overrides(helper);
  Result<Settings> read = parse_settings_json(format_settings_json(settings));
  ASSERT_TRUE(read.ok());
  HotkeyTable reloaded;
  HelperFlags reloaded_helper;
  apply_binding_overrides(reloaded, reloaded_helper, read->hotkey_overrides, read->helper_visibility_overrides);
  EXPECT_EQ(reloaded, table);
  EXPECT_EQ(reloaded_helper, helper);

  // Setting the rows back to their defaults leaves nothing to store.
  reloaded[action_index(AppAction::save)] = default_hotkeys()[action_index(AppAction::save)];
  reloaded[action_index(AppAction::reveal_log)] = default_hotkeys()[action_index(AppAction::reveal_log)];
  EXPECT_TRUE(collect_hotkey_overrides(reloaded).empty());
  EXPECT_EQ(match_hotkey(reloaded, chord('s', true), {}), AppAction::save);
}

TEST(Keys, ScancodeTranslation) {
  struct Case {
    const char* name;
    std::uint32_t code;
    // Shift comes before ctrl here, the reverse of `chord` and KeyChord.
    bool shift, ctrl, alt, gui;
    std::optional<KeyChord> expected;
  };
  // Shift may be absorbed into the character: Shift+A gives 'A' and Shift+1 gives '!', both with
  // the shift flag off. Under Ctrl or Gui a letter stays lower case and the flag stays on, the
  // form in which the default table holds Ctrl+Shift+S. Alt does not stop the absorbing. Named
  // keys such as Tab, Up and F5 keep the flag, but Space drops it. F5 is 0x81 + 4 = 0x85.
  const Case cases[] = {
      {"a", scancode::letter('a'), false, false, false, false, chord('a')},
      {"Shift+A", scancode::letter('a'), true, false, false, false, chord('A')},
      {"Ctrl+Shift+A", scancode::letter('a'), true, true, false, false, chord('a', true, true)},
      {"Gui+Shift+A", scancode::letter('a'), true, false, false, true, chord('a', false, true, false, true)},
      {"Shift+F5", scancode::F1 + 4, true, false, false, false, chord(0x85, false, true)},
      {"Shift+1", scancode::DIGIT_1, true, false, false, false, chord('!')},
      {"Shift+0", scancode::DIGIT_0, true, false, false, false, chord(')')},
      {"Shift+'", scancode::APOSTROPHE, true, false, false, false, chord('"')},
      {"Shift+Tab", scancode::TAB, true, false, false, false, chord(key::TAB, false, true)},
      {"Shift+Space", scancode::SPACE, true, false, false, false, chord(key::SPACE)},
      {"Alt+Shift+/", scancode::SLASH, true, false, true, false, chord('?', false, false, true)},
      {"Shift+Up", scancode::UP, true, false, false, false, chord(key::UP, false, true)},
      {"Ctrl+,", scancode::COMMA, false, true, false, false, chord(',', true)},
      {"Home", scancode::HOME, false, false, false, false, std::nullopt},
      {"Delete", scancode::DELETE, false, false, false, false, std::nullopt},
      {"Insert", scancode::INSERT, false, false, false, false, std::nullopt},
      {"Left Ctrl", scancode::LEFT_CTRL, false, true, false, false, std::nullopt},
      {"unknown", 0, false, false, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scancode_to_key_chord(c.code, c.shift, c.ctrl, c.alt, c.gui), c.expected);
  }
  // Left and right modifiers count alike. Caps is recorded, but it does not turn the 'd' of the
  // chord below into a capital.
  KeyModifiers mods = KeyModifiers::from_bits(keymod::RCTRL | keymod::LSHIFT | keymod::CAPS);
  EXPECT_TRUE(mods.ctrl() && mods.shift() && mods.caps && !mods.alt() && !mods.gui());
  EXPECT_EQ(scancode_to_key_chord(scancode::letter('d'), mods), chord('d', true, true));
}

}  // namespace actions_test
}  // namespace bh::config
