// The shortcut helper as the event handler drives it: the rows it lists for each order in
// which the modifiers go down and up, the GUI keys read at an Alt press, and a focus loss.

#include "app/overlays/shortcut_helper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/loop/event_handler.h"
#include "config/actions.h"
#include "config/keys.h"
#include "config/settings.h"

namespace bh::app {
namespace shortcut_helper_test {

namespace sc = config::scancode;
namespace km = config::keymod;

// The keyboard as the platform reports it: each event carries the modifiers held after it.
class Keyboard {
 public:
  explicit Keyboard(App& app) : m_app(app) {}

  void down(std::string_view key) { send(key, true); }
  void up(std::string_view key) { send(key, false); }

 private:
  void send(std::string_view key, bool down) {
    std::uint32_t scancode = config::scancode::letter(key.size() == 1 ? key[0] : 'x');
    std::uint16_t bit = 0;
    if (key == "ctrl") scancode = sc::LEFT_CTRL, bit = km::LCTRL;
    if (key == "alt") scancode = sc::LEFT_ALT, bit = km::LALT;
    if (key == "shift") scancode = sc::LEFT_SHIFT, bit = km::LSHIFT;
    if (key == "gui") scancode = sc::LEFT_GUI, bit = km::LGUI;
    m_held = down ? (m_held | bit) : (m_held & ~bit);
    platform::InputEvent event;
    event.kind = down ? platform::EVENT_KEY_DOWN : platform::EVENT_KEY_UP;
    event.payload.key = platform::KeyEvent{};
    event.payload.key.scancode = scancode;
    event.payload.key.down = down;
    event.payload.key.modifiers = config::KeyModifiers::from_bits(m_held);
    handle_event(m_app, event);
  }

  App& m_app;
  std::uint16_t m_held = 0;
};

std::vector<std::string> rows(const App& app) {
  std::vector<std::string> out;
  for (const ui::HelperEntry& entry : app.workbench.helper_entries) out.push_back(entry.key + " " + entry.label);
  return out;
}

using Rows = std::vector<std::string>;
const Rows CTRL_ROWS{"Ctrl+, Settings",        "Ctrl+. Show Diagnostic Peek", "Ctrl+D Add Cursor at Next Occurrence",
                     "Ctrl+G Goto Line",       "Ctrl+K Command Palette",      "Ctrl+M Toggle Bookmark",
                     "Ctrl+O Open File",       "Alt -more",                   "Shift -more"};
const Rows CTRL_ALT_ROWS{"Ctrl+Alt+Up Add Cursor Above", "Ctrl+Alt+Down Add Cursor Below"};
const Rows CTRL_SHIFT_ROWS{"Ctrl+Shift+D Duplicate Line", "Ctrl+Shift+M Show Bookmarks"};
const Rows ALT_ROWS{"Alt+Up Move Line Up", "Alt+Down Move Line Down"};

class ShortcutHelperTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    config::live_settings().shortcut_helper_enabled = true;
    t.open_tab();
    t.app.input.keyboard_focus = FocusedPanel::editor;
  }
  testing::TestApp t;
};

// Every order of presses and releases lists the chords of exactly the modifiers held
// (with the editor focused, so Alt lists the line moves); the activity bars' digits follow
// the same flags.
TEST_F(ShortcutHelperTest, EachPressOrderListsTheChordsOfTheHeldModifiers) {
  struct Step {
    bool down;
    const char* key;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    Rows expected;
    bool ctrl;
    bool alt;
  };
  const Case cases[] = {
      {"ctrl", {{true, "ctrl"}}, CTRL_ROWS, true, false},
      {"alt", {{true, "alt"}}, ALT_ROWS, false, true},
      {"ctrl then alt", {{true, "ctrl"}, {true, "alt"}}, CTRL_ALT_ROWS, true, true},
      {"alt then ctrl", {{true, "alt"}, {true, "ctrl"}}, CTRL_ALT_ROWS, true, true},
      {"ctrl then shift", {{true, "ctrl"}, {true, "shift"}}, CTRL_SHIFT_ROWS, true, false},
      {"shift then ctrl", {{true, "shift"}, {true, "ctrl"}}, CTRL_SHIFT_ROWS, true, false},
      {"ctrl, shift, shift up", {{true, "ctrl"}, {true, "shift"}, {false, "shift"}}, CTRL_ROWS, true, false},
      {"ctrl, alt, ctrl up", {{true, "ctrl"}, {true, "alt"}, {false, "ctrl"}}, ALT_ROWS, false, true},
      {"ctrl, alt, alt up", {{true, "ctrl"}, {true, "alt"}, {false, "alt"}}, CTRL_ROWS, true, false},
      {"alt, ctrl, alt up", {{true, "alt"}, {true, "ctrl"}, {false, "alt"}}, CTRL_ROWS, true, false},
      {"ctrl, another key", {{true, "ctrl"}, {true, "x"}, {false, "x"}}, CTRL_ROWS, true, false},
      {"ctrl, a hotkey", {{true, "ctrl"}, {true, "m"}, {false, "m"}}, CTRL_ROWS, true, false},
      {"alt, ctrl, a hotkey, ctrl up", {{true, "alt"}, {true, "ctrl"}, {true, "m"}, {false, "ctrl"}}, ALT_ROWS, false,
       true},
      {"ctrl up", {{true, "ctrl"}, {false, "ctrl"}}, {}, false, false},
      {"ctrl, alt, both up", {{true, "ctrl"}, {true, "alt"}, {false, "alt"}, {false, "ctrl"}}, {}, false, false},
      {"shift alone", {{true, "shift"}}, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hide_shortcut_helper(t.app.overlays.shortcut_helper, t.app.workbench);
    t.app.overlays.shortcut_helper = ShortcutHelper{};
    Keyboard keyboard(t.app);
    for (const Step& step : c.steps) step.down ? keyboard.down(step.key) : keyboard.up(step.key);
    EXPECT_EQ(rows(t.app), c.expected);
    EXPECT_EQ(t.app.overlays.shortcut_helper.shown, !c.expected.empty());
    EXPECT_EQ(t.app.overlays.shortcut_helper.ctrl_held, c.ctrl);
    EXPECT_EQ(t.app.overlays.shortcut_helper.alt_held, c.alt);
  }
}

// A GUI key held at the Alt press lists the chords bound with GUI and Alt; a focus loss
// drops the rows and every held flag.
TEST_F(ShortcutHelperTest, GuiChordsShowAtAnAltPressAndAFocusLossClearsEverything) {
  config::live_hotkeys()[config::action_index(config::AppAction::toggle_files_panel)].chord = {'x', false, false,
                                                                                                true, true};
  Keyboard keyboard(t.app);
  keyboard.down("gui");
  EXPECT_TRUE(rows(t.app).empty()) << "a GUI key alone sets no flag";
  keyboard.down("alt");
  EXPECT_TRUE(t.app.overlays.shortcut_helper.gui_held);
  EXPECT_EQ(rows(t.app), (Rows{"Ctrl+Alt+X Open Files"}));

  platform::InputEvent lost;
  lost.kind = platform::EVENT_WINDOW_FOCUS_LOST;
  lost.payload.window = platform::WindowEvent{};
  handle_event(t.app, lost);
  EXPECT_TRUE(rows(t.app).empty());
  EXPECT_FALSE(t.app.overlays.shortcut_helper.shown);
  EXPECT_FALSE(t.app.overlays.shortcut_helper.gui_held || t.app.overlays.shortcut_helper.alt_held);
}

}  // namespace shortcut_helper_test
}  // namespace bh::app
