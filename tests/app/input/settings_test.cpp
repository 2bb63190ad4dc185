// The Settings page's input in the App: its category column, a click on a control applied
// at once, capturing a chord with its conflicts, the project fields, the wheel, and the
// page applied to the running program (atlases, vim mode) and to disk when it closes.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/pointer_fixture.h"
#include "app/commands/settings_apply.h"
#include "config/keys.h"
#include "io/file_util.h"
#include "io/json.h"
#include "ui/settings_layout.h"
#include "ui/settings_page.h"

namespace bh::app {
namespace settings_test {

using testing::PointerFixture;
namespace sc = config::scancode;

// Drives the settings page the way a user does and checks the page's own state, the live
// configuration and the files on disk. A control is found by asking the layout where it stands
// now, and its middle is then clicked, so a test names controls instead of coordinates. The page
// has to be open first, and a project has to be in place before that, since opening picks the
// first category and fills the name field. Some tests write into the page's values directly and
// call apply_settings_page, which skips the input path and checks only what reaches the running
// App.
class SettingsInputTest : public PointerFixture {
 protected:
  float left() const { return ui::settings_left(app.chrome.window_width); }
  float top() const { return ui::settings_top(app.chrome.window_height); }
  ui::SettingsPanel& page() { return app.workbench.settings; }
  // Computed afresh on each call from the page's current state, so a layout kept across a change
  // of category or scroll would give old positions.
  ui::SettingsLayout layout() {
    const ui::DrawContext ctx{*app.renderer, config::current_theme(), app.timers};
    return ui::settings_layout(ctx, page(), left(), top());
  }
  // The middle of the first control of this kind (and action) the layout places.
  std::pair<float, float> target(ui::SettingsControl control, std::optional<config::AppAction> action = {}) {
    // The first match wins: without an action, hotkey_row would give whichever hotkey is placed
    // first.
    for (const ui::SettingsLayout::Target& t : layout().targets) {
      if (t.control == control && (!action || t.action == action)) {
        return {t.rect.x + t.rect.width / 2, t.rect.y + t.rect.height / 2};
      }
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so the caller still goes on to
    // click at the window's corner.
    ADD_FAILURE() << "no control " << static_cast<int>(control);
    return {0, 0};
  }
  void click_control(ui::SettingsControl control, std::optional<config::AppAction> action = {}) {
    const auto [x, y] = target(control, action);
    click(x, y);
  }
  // Sends the key-down alone, with no key-up and no text event after it.
  void key(std::uint32_t scancode, std::uint16_t mods = 0) {
    platform::InputEvent event;
    event.kind = platform::EVENT_KEY_DOWN;
    event.payload.key = platform::KeyEvent{};
    event.payload.key.scancode = scancode;
    event.payload.key.down = true;
    event.payload.key.modifiers = config::KeyModifiers::from_bits(mods);
    handle_event(app, event);
  }
  // Sets the root directly instead of opening the project through the App. Call it before
  // open_settings_page, which takes "Moor" from this file into the name field.
  void open_project_folder() {
    app.project.project_root = dir.path() + "/p";
    bh::test::write_text_file(app.project.project_root + "/.brackle/project.json",
                              R"({"name": "Moor", "description": "Old"})");
  }
};

TEST_F(SettingsInputTest, CategoriesFollowWhetherAProjectIsOpen) {
  open_settings_page(app);
  EXPECT_EQ(page().category, ui::SettingsCategory::appearance);
  // Category rows are 32 high and start 56 below the page's top, so 56 + 32 + 5 is 5 into the
  // second row.
  click(left() + 10, top() + 56 + 32 + 5);
  EXPECT_EQ(page().category, ui::SettingsCategory::editor);
  click(left() + 10, top() + 56 + 96 + 5);  // below the three rows: nothing
  EXPECT_EQ(page().category, ui::SettingsCategory::editor);

  open_project_folder();
  open_settings_page(app);
  EXPECT_EQ(page().category, ui::SettingsCategory::project);
  EXPECT_EQ(page().name_field.text, "Moor");
  // The same point that hit nothing before: the project adds a row ahead of Hotkeys, which moves
  // from third to fourth.
  click(left() + 10, top() + 56 + 96 + 5);
  EXPECT_EQ(page().category, ui::SettingsCategory::hotkeys);
}

// A click applies at once; the settings are written when the page closes.
TEST_F(SettingsInputTest, ClickingAStepperAppliesAtOnce) {
  open_settings_page(app);  // Appearance
  click_control(ui::SettingsControl::ui_font_smaller);
  // The size starts at 15, so one step down gives 14 and the step up below restores it.
  EXPECT_EQ(page().values.ui_font_size, 14);
  EXPECT_FLOAT_EQ(app.appearance.ui_font_size, 14);
  click_control(ui::SettingsControl::ui_font_larger);
  EXPECT_FLOAT_EQ(app.appearance.ui_font_size, 15);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/config/brackle/settings.json"));
  // With no capture running, Escape closes the page, and closing is what writes the file.
  key(sc::ESCAPE);
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/config/brackle/settings.json"));
}

TEST_F(SettingsInputTest, CapturingAHeldChordIsRefused) {
  open_settings_page(app);
  click(left() + 10, top() + 56 + 64 + 5);  // Hotkeys
  ASSERT_EQ(page().category, ui::SettingsCategory::hotkeys);
  click_control(ui::SettingsControl::hotkey_row, config::AppAction::find);
  EXPECT_EQ(page().capture, config::AppAction::find);
  key(sc::LEFT_SHIFT);  // a modifier alone: still waiting
  EXPECT_EQ(page().capture, config::AppAction::find);
  // Ctrl+S belongs to Save. The refusal ends the capture, and conflict holds the action being
  // rebound, find, while only the text names the holder.
  key(sc::letter('s'), config::keymod::LCTRL);
  EXPECT_FALSE(page().capture.has_value());
  EXPECT_EQ(page().conflict, config::AppAction::find);
  EXPECT_EQ(page().conflict_text.view(), "Already bound to Save");
  EXPECT_EQ(config::live_hotkeys()[config::action_index(config::AppAction::find)].chord,
            config::default_hotkeys()[config::action_index(config::AppAction::find)].chord);

  // Starts a second capture without a click: the row control acts on the selected action, so that
  // has to be set first.
  page().selected = config::AppAction::find;
  ui::apply_settings_control(page(), ui::SettingsControl::hotkey_row, 10);
  key(sc::F1 + 10, config::keymod::LALT | config::keymod::LCTRL);  // a free chord goes live
  const config::KeyChord live = config::live_hotkeys()[config::action_index(config::AppAction::find)].chord;
  EXPECT_EQ(live.key, 0x8B);
  EXPECT_TRUE(live.alt);

  page().selected = config::AppAction::find;
  ui::apply_settings_control(page(), ui::SettingsControl::hotkey_row, 10);
  key(sc::ESCAPE);  // ends the capture, the page stays
  EXPECT_TRUE(page().open);
  EXPECT_FALSE(page().capture.has_value());
  key(sc::ESCAPE);
  EXPECT_FALSE(page().open);
}

TEST_F(SettingsInputTest, TheWheelScrollsOnlyTheContent) {
  open_settings_page(app);
  page().category = ui::SettingsCategory::hotkeys;
  // One notch down moves the content by 108; x at 300 is beyond the category column, x at 100 is
  // within it.
  wheel(left() + 300, top() + 200, -1);
  EXPECT_FLOAT_EQ(page().scroll, 108);
  wheel(left() + 100, top() + 200, -1);  // over the category column
  EXPECT_FLOAT_EQ(page().scroll, 108);
}

TEST_F(SettingsInputTest, InterfaceFontChangeRebuildsTheThreeInterfaceAtlases) {
  open_settings_page(app);
  std::vector<std::pair<std::uint8_t, float>> rebuilt;
  // Stands in for the real rebuild: it notes slot and size in call order and reports success, so
  // the comparisons below also check the order.
  const AtlasRebuild record = [&](render::Renderer&, std::uint8_t slot, float size) -> Status {
    rebuilt.emplace_back(slot, size);
    return {};
  };
  page().values.ui_font_size = 16;
  apply_settings_page(app, record);
  EXPECT_EQ(rebuilt, (std::vector<std::pair<std::uint8_t, float>>{{1, 16}, {2, 34}, {3, 12}}));
  rebuilt.clear();
  page().values.font_size = 15;
  apply_settings_page(app, record);
  // Only slot 0 follows the editor's font size. The interface size is still 16 and already
  // applied, so slots 1 to 3 are not rebuilt again.
  EXPECT_EQ(rebuilt, (std::vector<std::pair<std::uint8_t, float>>{{0, 15}}));
  rebuilt.clear();
  apply_settings_page(app, record);
  EXPECT_TRUE(rebuilt.empty());
}

TEST_F(SettingsInputTest, VimModeOnPullsTheCaretOntoTheLastCharacter) {
  show_text("abc");
  // Column 3 is after the "c", a place the caret may hold outside vim mode; NORMAL mode ends on
  // the last character, column 2.
  app.editor_pane.editor.buffer->primary().set_caret({0, 3});
  open_settings_page(app);
  page().values.vim_mode_enabled = true;
  apply_settings_page(app);
  EXPECT_TRUE(config::live_settings().vim_mode_enabled);
  EXPECT_EQ(app.editor_pane.editor.buffer->primary().column, 2u);
}

// The page's own measures: the name field 84 below the page's top, the description field
// 96 lower, each 28 high with both edges inside.
TEST_F(SettingsInputTest, TheProjectFieldsTakePressesOnTheirTopAndBottomEdges) {
  open_project_folder();
  open_settings_page(app);
  const std::map<std::uint8_t, float> field_top = {{0, top() + 84}, {1, top() + 180}};
  struct Case {
    std::uint8_t field;
    float dy;  // below the field's top edge
    bool focused;
  };
  const Case cases[] = {
      {0, 0, true}, {0, 28, true}, {0, 28.5f, false}, {0, -0.5f, false},
      {1, 0, true}, {1, 28, true}, {1, 28.5f, false}, {1, -0.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "field " << int{c.field} << " at " << c.dy);
    click(left() + 180 + 24 + 40, field_top.at(c.field) + c.dy);
    // The cases share one open page, so a miss has to clear the focus the case before it gave: 28
    // focuses the field, then 28.5 leaves none.
    EXPECT_EQ(page().field_focus, c.focused ? std::optional<std::uint8_t>(c.field) : std::nullopt);
  }
}

TEST_F(SettingsInputTest, ClosingWritesTheProjectAndTheSettings) {
  open_project_folder();
  open_settings_page(app);
  ui::SettingsLayout::Row name_row;
  for (const ui::SettingsLayout::Row& row : layout().rows) {
    if (row.kind == ui::SettingsLayout::RowKind::field && row.field == 0) name_row = row;
  }
  click(left() + 180 + 24 + 200, name_row.top + 24 + 10);
  // Typed text goes to the focused field, so the test stops here if the click missed the row.
  ASSERT_EQ(page().field_focus, 0);
  platform::InputEvent text;
  text.kind = platform::EVENT_TEXT_INPUT;
  text.payload.text = platform::TextEvent{};
  // The text lands after "Moor", and the single-line field drops the newline.
  text.payload.text.text = " Hall\n";
  handle_event(app, text);
  EXPECT_EQ(page().name_field.text, "Moor Hall");
  click(left() - 5, top() + 10);  // outside the panel
  EXPECT_FALSE(page().open);

  auto project = io::parse_json_strict(bh::test::read_text_file(app.project.project_root + "/.brackle/project.json"));
  ASSERT_TRUE(project.ok());
  EXPECT_EQ((*project)["name"], "Moor Hall");
  // The description was never edited, so saving the name must carry it over unchanged.
  EXPECT_EQ((*project)["description"], "Old");
  EXPECT_EQ(app.project.file_tree.title, "Moor Hall");
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/config/brackle/settings.json"));
  // Looks at each entry directly in the folder, as a save that left its temporary file would show
  // up beside project.json.
  for (const auto& entry : std::filesystem::directory_iterator(app.project.project_root + "/.brackle")) {
    EXPECT_FALSE(io::parse_temporary_name(entry.path().filename().string())) << "no temporary is left behind";
  }
}

}  // namespace settings_test
}  // namespace bh::app
