// The shortcut helper's rows for held modifiers and pending vim keys, and its box.

#include "ui/shortcut_helper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ui_recording.h"

namespace bh::ui {
namespace shortcut_helper_test {

using config::KeyChord;

// Checks the shortcut helper in two halves: the entries listed for held modifiers or a pending vim
// prefix, and the box drawn from such entries. Most list checks flatten entries to "key label"
// strings, which compares order and wording together but leaves out the third field, the one that
// dims a row. The box tests draw into a recorded frame and compare the quads and text runs found
// there.
std::vector<std::string> rows(const std::vector<HelperEntry>& entries) {
  std::vector<std::string> out;
  for (const HelperEntry& entry : entries) out.push_back(entry.key + " " + entry.label);
  return out;
}

class ShortcutHelperTest : public ::testing::Test {
 protected:
  // held stores pointers to these tables, so a test that swaps in a table of its own must keep it
  // alive while it asks for entries.
  void SetUp() override {
    held.hotkeys = &config::default_hotkeys();
    held.hidden = &config::default_helper_visibility();
  }
  HelperModifiers held;
};

TEST_F(ShortcutHelperTest, HoldingCtrlListsTheShownCtrlChordsThenTheHints) {
  held.ctrl = true;
  EXPECT_EQ(rows(modifier_helper_entries(held)),
            (std::vector<std::string>{"Ctrl+, Settings", "Ctrl+. Show Diagnostic Peek",
                                      "Ctrl+D Add Cursor at Next Occurrence", "Ctrl+G Goto Line",
                                      "Ctrl+K Command Palette", "Ctrl+M Toggle Bookmark", "Ctrl+O Open File",
                                      "Alt -more", "Shift -more"}));
  held.shift = true;
  // Modifiers must match exactly: with Shift added, the plain Ctrl chords drop out, and so do the
  // "-more" hints.
  EXPECT_EQ(rows(modifier_helper_entries(held)),
            (std::vector<std::string>{"Ctrl+Shift+D Duplicate Line", "Ctrl+Shift+M Show Bookmarks"}));
  // Shift is released first, otherwise the next list would be for Ctrl+Alt+Shift.
  held.shift = false;
  held.alt = true;
  EXPECT_EQ(rows(modifier_helper_entries(held)),
            (std::vector<std::string>{"Ctrl+Alt+Up Add Cursor Above", "Ctrl+Alt+Down Add Cursor Below"}));
}

TEST_F(ShortcutHelperTest, AltFollowsTheFocusAndPanelLabelsAreLive) {
  held.alt = true;
  held.focus.editor = true;
  EXPECT_EQ(rows(modifier_helper_entries(held)),
            (std::vector<std::string>{"Alt+Up Move Line Up", "Alt+Down Move Line Down"}));
  // Clears the editor's focus and sets the second flag, so the same two chords now carry other
  // labels.
  held.focus = {false, true};
  EXPECT_EQ(rows(modifier_helper_entries(held)),
            (std::vector<std::string>{"Alt+Up Story Rewind", "Alt+Down Story Fast-Forward"}));

  // A copy, so that rebinding a chord here leaves the shared defaults as they are for other tests.
  config::HotkeyTable table = config::default_hotkeys();
  table[config::action_index(config::AppAction::toggle_files_panel)].chord = {'b', true, false, true, false};
  held.hotkeys = &table;
  held.ctrl = true;
  // Entry 0 stands for the files panel: while it is shown, the toggle reads "Close Files".
  held.panel_shown[0] = true;
  const auto entries = modifier_helper_entries(held);
  EXPECT_NE(std::find(entries.begin(), entries.end(), HelperEntry{"Ctrl+Alt+B", "Close Files", false}), entries.end());
  // Ctrl is no longer held: nothing is listed.
  held.ctrl = held.alt = false;
  EXPECT_TRUE(modifier_helper_entries(held).empty());
}

TEST_F(ShortcutHelperTest, APendingVimPrefixListsItsContinuationsInOrder) {
  HelperPrefix pending;
  pending.prefix = 'd';
  const auto entries = prefix_helper_entries(pending);
  std::string keys;
  for (const HelperEntry& entry : entries) keys += entry.key;
  // The count and the joined string together prove that each key is one character: eleven entries,
  // eleven characters, in ASCII order.
  EXPECT_EQ(entries.size(), 11u);
  EXPECT_EQ(keys, "$0^bdehlw{}");

  // A three-key mapping with its first key typed shows the other two.
  config::VimKeymap keymap;
  config::VimMapping mapping;
  mapping.keys[0] = {'g'};
  mapping.keys[1] = {'x'};
  mapping.keys[2] = {'y'};
  mapping.key_count = 3;
  mapping.target_kind = config::VimTargetKind::app_action;
  mapping.target_value = static_cast<std::uint8_t>(config::AppAction::save);
  mapping.mode = config::vim_mode_mask::NORMAL;
  keymap.mappings.push_back(mapping);
  // The one chord already typed equals the mapping's first key, which leaves "x y" to show.
  const KeyChord typed[] = {{'g'}};
  pending.prefix = 'g';
  pending.keymap = &keymap;
  pending.typed = typed;
  pending.mode_mask = config::vim_mode_mask::NORMAL;
  const auto with_mapping = prefix_helper_entries(pending);
  // Three built-in continuations of g, then the mapping, which comes last.
  ASSERT_EQ(with_mapping.size(), 4u);
  EXPECT_EQ(with_mapping.back(), (HelperEntry{"x y", "Save", false}));
  pending.mode_mask = config::vim_mode_mask::VISUAL;
  EXPECT_EQ(prefix_helper_entries(pending).size(), 3u) << "a normal-mode mapping does not fit visual mode";
}

TEST_F(ShortcutHelperTest, TheBoxStaysBetween240And460Wide) {
  test::RecordingUi ui;
  ui.begin_frame();
  const std::vector<HelperEntry> narrow = {{"g", "Up", false}};
  // At 7 a character, 18 key and 120 label characters with 24 beside each need 1014, far over the
  // limit of 460. The narrow list needs 69 and is widened to 240.
  const std::vector<HelperEntry> wide = {{"Ctrl+Alt+Shift+F12", std::string(120, 'x'), false}, {"Alt", "-more", true}};
  draw_shortcut_helper(ui.context(), narrow, 1000, 700);
  draw_shortcut_helper(ui.context(), wide, 1000, 700);
  std::vector<float> widths;
  for (const test::RecordedQuad& q : ui.shapes()) {
    // One quad of each box lies on this layer, so the list holds one width per box in drawing
    // order.
    if (q.layer() == 1.8f) widths.push_back(q.width());
  }
  EXPECT_EQ(widths, (std::vector<float>{240, 460}));
  EXPECT_FLOAT_EQ(ui.run("-more")->color.a, 0.6f);
  ui.end_frame();
}

TEST_F(ShortcutHelperTest, TheBoxStandsAboveTheWindowsCornerWithLabelsRightAligned) {
  test::RecordingUi ui;
  ui.begin_frame();
  // Keys and labels measure 7 per character; each row is 20 + 8 high.
  struct Case {
    std::string_view label;
    float width;
  };
  const std::string long_label(100, 'x');
  // The middle width lies between the limits and is used as it is: 42 + 24 + 266 + 24 = 356.
  // "Save" would need only 118 and gets 240.
  const Case cases[] = {{"Save", 240}, {"Open the command palette for this file", 7 * 6 + 24 + 7 * 38 + 24},
                        {long_label, 460}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // Each case needs a frame of its own, or the count of three shapes would include the box
    // before.
    ui.end_frame();
    ui.begin_frame();
    const std::vector<HelperEntry> rows = {{"Ctrl+S", std::string(c.label), false}, {"Ctrl+K", "...", true}};
    draw_shortcut_helper(ui.context(), rows, 1000, 700);
    const std::vector<test::RecordedQuad> shapes = ui.shapes();
    ASSERT_EQ(shapes.size(), 3u);  // shadow, body, outline
    const test::RecordedQuad& body = shapes[1];
    EXPECT_FLOAT_EQ(body.width(), c.width);
    // Two rows of 28 and 12 of padding above and below: 80.
    EXPECT_FLOAT_EQ(body.height(), 2 * 28 + 24);
    // The box ends 48 short of the window's right edge: at 240 wide it starts at 712.
    EXPECT_FLOAT_EQ(body.x(), 1000 - c.width - 48);
    EXPECT_FLOAT_EQ(body.y(), 700 - 80 - 24);
    const TextRun* more = ui.run("...");
    ASSERT_NE(more, nullptr);
    // Three characters are 21 wide, so the label's right edge meets the padding.
    EXPECT_FLOAT_EQ(more->x + 21, body.x() + c.width - 12);  // right-aligned
    EXPECT_FLOAT_EQ(more->y, body.y() + 12 + 28);
    EXPECT_FLOAT_EQ(more->color.a, 0.6f);
  }
  ui.end_frame();
  ui.begin_frame();
  // Without entries not even the shadow is drawn.
  draw_shortcut_helper(ui.context(), std::vector<HelperEntry>{}, 1000, 700);
  EXPECT_TRUE(ui.quads().empty());
  ui.end_frame();
}

}  // namespace shortcut_helper_test
}  // namespace bh::ui
