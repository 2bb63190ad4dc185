// The Settings page: its category column, controls and their ranges, capturing a chord
// with its conflicts, the project fields, and applying the page to the running program
// (atlases, bindings, vim mode) and to disk when it closes.

#include "app/settings_input.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/pointer_fixture.h"
#include "app/settings_panel.h"
#include "config/keys.h"
#include "io/json.h"

namespace bh::app {
namespace {

using testing::PointerFixture;
namespace sc = config::scancode;

// Drives the page through the same entry points as a user, clicks and input events passed to the
// app, or calls its control and apply functions directly where only the resulting values matter.
// Opening the page fills the panel with the current state, controls and captured keys change the
// panel, and applying carries the difference over to the app, the live configuration and the
// files. A test therefore opens the page before it edits panel fields, and computes click
// positions from the origin for the fixture's window size.
class SettingsInputTest : public PointerFixture {
 protected:
  SettingsOrigin origin() const { return settings_origin(app.window_width, app.window_height); }
  SettingsPanel& panel() { return app.settings_panel; }
  // Sends a key press through the app's normal event path, so capture and Escape are handled as in
  // the running program. Starting from a fresh KeyEvent leaves each field not set here at its
  // default.
  void key(std::uint32_t scancode, std::uint16_t mods = 0) {
    platform::InputEvent event;
    event.kind = platform::EVENT_KEY_DOWN;
    event.payload.key = platform::KeyEvent{};
    event.payload.key.scancode = scancode;
    event.payload.key.down = true;
    event.payload.key.modifiers = config::KeyModifiers::from_bits(mods);
    handle_event(app, event);
  }
  // Only sets the root and writes the file; the panel picks up the name and description at the
  // next open_settings_panel, so call this first.
  void open_project_folder() {
    app.project_root = dir.path() + "/p";
    bh::test::write_text_file(app.project_root + "/.brackle/project.json", R"({"name": "Moor", "description": "Old"})");
  }
};

TEST_F(SettingsInputTest, CategoriesFollowWhetherAProjectIsOpen) {
  open_settings_panel(app);
  EXPECT_EQ(panel().category, SettingsCategory::appearance);
  const SettingsOrigin o = origin();
  // Category rows are 32 high and start 56 below the origin, and the extra 5 lands inside a row.
  // Without a project, hotkeys is the third row (56 + 64) and the fourth (56 + 96) hits nothing.
  EXPECT_EQ(settings_list_row_hit(panel(), o.x + 10, o.y + 56 + 5, o), SettingsCategory::appearance);
  EXPECT_EQ(settings_list_row_hit(panel(), o.x + 10, o.y + 56 + 64 + 5, o), SettingsCategory::hotkeys);
  EXPECT_FALSE(settings_list_row_hit(panel(), o.x + 10, o.y + 56 + 96 + 5, o).has_value());
  click(o.x + 10, o.y + 56 + 32 + 5);
  EXPECT_EQ(panel().category, SettingsCategory::editor);

  // Opening the page again with a project set selects the project category and adds its row, which
  // pushes hotkeys down to the fourth place. The origin still holds because the window size is
  // unchanged.
  open_project_folder();
  open_settings_panel(app);
  EXPECT_EQ(panel().category, SettingsCategory::project);
  EXPECT_EQ(panel().name.text, "Moor");
  EXPECT_EQ(settings_list_row_hit(panel(), o.x + 10, o.y + 56 + 96 + 5, o), SettingsCategory::hotkeys);
}

TEST_F(SettingsInputTest, ControlsStopAtTheirRanges) {
  SettingsPanel p;
  // A width between steps goes to the neighbouring multiple of ten, 255 to 250 or 260, rather than
  // to 245 or 265.
  p.sidebar_width = 255;
  apply_settings_control(p, SettingsControl::sidebar_narrower, 10);
  EXPECT_FLOAT_EQ(p.sidebar_width, 250);
  p.sidebar_width = 255;
  apply_settings_control(p, SettingsControl::sidebar_wider, 10);
  EXPECT_FLOAT_EQ(p.sidebar_width, 260);
  p.sidebar_width = 600;
  apply_settings_control(p, SettingsControl::sidebar_wider, 10);
  EXPECT_FLOAT_EQ(p.sidebar_width, 600);
  p.tab_width = 2;
  apply_settings_control(p, SettingsControl::tab_narrower, 10);
  EXPECT_EQ(p.tab_width, 2);
  // Themes wrap around instead of stopping: with 10 passed as their number, the one before 0 is 9,
  // and the one after 9 is 0. The peek mode wraps the same way.
  p.theme_index = 0;
  apply_settings_control(p, SettingsControl::theme_previous, 10);
  EXPECT_EQ(p.theme_index, 9u);
  apply_settings_control(p, SettingsControl::theme_next, 10);
  EXPECT_EQ(p.theme_index, 0u);
  p.peek_mode = config::DiagnosticPeekMode::off;
  apply_settings_control(p, SettingsControl::peek_previous, 10);
  EXPECT_EQ(p.peek_mode, config::DiagnosticPeekMode::warn_and_error);
}

TEST_F(SettingsInputTest, ClickingAStepperAppliesAtOnce) {
  open_settings_panel(app);  // Appearance: the interface font size is its second row
  const SettingsOrigin o = origin();
  const float row = o.y + 60 + 36;
  click(o.x + 384 + 10, row + 10);  // "-"
  EXPECT_EQ(panel().ui_font_size, 14);
  EXPECT_FLOAT_EQ(app.ui_font_size, 14);
  // The plus button lies past the 28 wide minus button, a gap of 4, the 56 wide value and another
  // gap of 4.
  click(o.x + 384 + 28 + 4 + 56 + 4 + 10, row + 10);  // "+"
  EXPECT_FLOAT_EQ(app.ui_font_size, 15);
}

TEST_F(SettingsInputTest, CapturingAHeldChordIsRefused) {
  open_settings_panel(app);
  panel().category = SettingsCategory::hotkeys;
  panel().selected = config::AppAction::find;
  // Capture applies to the selected action, so the selection has to be set first.
  apply_settings_control(panel(), SettingsControl::capture_hotkey, 10);
  key(sc::LEFT_SHIFT);  // a modifier alone: still waiting
  EXPECT_EQ(panel().capture, config::AppAction::find);
  key(sc::letter('s'), config::keymod::LCTRL);
  EXPECT_FALSE(panel().capture.has_value());
  // The conflict records the action that was refused the chord, while the text names the one that
  // holds it. Find keeps its old binding, so it is not marked overridden.
  EXPECT_EQ(panel().conflict, config::AppAction::find);
  EXPECT_EQ(panel().conflict_text.view(), "Already bound to Save");
  EXPECT_FALSE(panel().bindings[static_cast<std::size_t>(config::AppAction::find)].overridden);
  EXPECT_FLOAT_EQ(settings_scroll_limit(panel()), 2113);

  // The action's own chord is no conflict; a free chord is taken and goes live.
  panel().selected = config::AppAction::save;
  apply_settings_control(panel(), SettingsControl::capture_hotkey, 10);
  key(sc::letter('s'), config::keymod::LCTRL);
  EXPECT_FALSE(panel().conflict.has_value());
  panel().selected = config::AppAction::find;
  apply_settings_control(panel(), SettingsControl::capture_hotkey, 10);
  // No other action holds this chord, so the capture takes it, and the live hotkeys show it while
  // the page is still open.
  key(sc::F1 + 10, config::keymod::LALT | config::keymod::LCTRL);
  const config::KeyChord live = config::live_hotkeys()[static_cast<std::size_t>(config::AppAction::find)].chord;
  EXPECT_EQ(live.key, 0x8B);
  EXPECT_TRUE(live.alt);

  panel().selected = config::AppAction::find;
  apply_settings_control(panel(), SettingsControl::capture_hotkey, 10);
  key(sc::ESCAPE);  // ends the capture, the page stays
  EXPECT_TRUE(panel().open);
  EXPECT_FALSE(panel().capture.has_value());
  key(sc::ESCAPE);
  EXPECT_FALSE(panel().open);
}

TEST_F(SettingsInputTest, InterfaceFontChangeRebuildsTheThreeInterfaceAtlases) {
  open_settings_panel(app);
  std::vector<std::pair<std::uint8_t, float>> rebuilt;
  // Stands in for the real atlas build and notes each slot and size in call order, so the
  // expectations check the order too.
  const AtlasRebuild record = [&](render::Renderer&, std::uint8_t slot, float size) -> Status {
    rebuilt.emplace_back(slot, size);
    return {};
  };
  panel().ui_font_size = 16;
  apply_settings_page(app, record);
  EXPECT_EQ(rebuilt, (std::vector<std::pair<std::uint8_t, float>>{{1, 16}, {2, 34}, {3, 12}}));
  rebuilt.clear();
  // The editor's font size concerns slot 0 alone; the interface atlases from the previous apply
  // are left as they are.
  panel().font_size = 15;
  apply_settings_page(app, record);
  EXPECT_EQ(rebuilt, (std::vector<std::pair<std::uint8_t, float>>{{0, 15}}));
  rebuilt.clear();
  // With nothing changed since the last apply, no atlas is built again.
  apply_settings_page(app, record);
  EXPECT_TRUE(rebuilt.empty());
}

TEST_F(SettingsInputTest, VimModeOnPullsTheCaretOntoTheLastCharacter) {
  show_text("abc");
  // Column 3 is past the end of "abc", which is fine for inserting but not for vim's normal mode,
  // where the caret sits on a character; applying moves it to column 2.
  app.editor.buffer->primary().set_caret({0, 3});
  open_settings_panel(app);
  panel().vim_mode = true;
  apply_settings_page(app);
  EXPECT_TRUE(config::live_settings().vim_mode_enabled);
  EXPECT_EQ(app.editor.buffer->primary().column, 2u);
}

TEST_F(SettingsInputTest, ClosingWritesTheProjectAndTheSettings) {
  open_project_folder();
  open_settings_panel(app);
  const SettingsOrigin o = origin();
  const float field_top = settings_field_top(o, 0, 0);
  // The click lands well right of the short name, so the caret goes to its end and the typed text
  // is appended.
  click(settings_field_left(o) + 200, field_top + 10);
  ASSERT_EQ(panel().focused_field, 0);
  platform::InputEvent text;
  text.kind = platform::EVENT_TEXT_INPUT;
  text.payload.text = platform::TextEvent{};
  // The line break is there to be dropped: the field holds a single line, so the name becomes
  // "Moor Hall".
  text.payload.text.text = " Hall\n";
  handle_event(app, text);
  EXPECT_EQ(panel().name.text, "Moor Hall");
  // Clicking outside closes the page, and that alone triggers the writes checked below; the test
  // never calls apply itself.
  click(o.x - 5, o.y + 10);  // outside the panel
  EXPECT_FALSE(panel().open);

  const std::string project = bh::test::read_text_file(app.project_root + "/.brackle/project.json");
  EXPECT_EQ(project, "{\n  \"name\": \"Moor Hall\",\n  \"description\": \"Old\"\n}");
  EXPECT_EQ(app.file_tree.title, "Moor Hall");
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/config/brackle/settings.json"));
  // Saving must leave no temporary file beside project.json.
  for (const auto& entry : std::filesystem::directory_iterator(app.project_root + "/.brackle")) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);
  }
}

}  // namespace
}  // namespace bh::app
