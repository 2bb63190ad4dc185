// The settings page's record: control bounds, the chord capture, the scroll limits, the
// hit tests against the drawn geometry, and the project description written on close.

#include "ui/settings_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <variant>

#include <nlohmann/json.hpp>

#include "io/io.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "support/ui_recording.h"
#include "ui/settings_layout.h"
#include "ui/settings_rows.h"

namespace bh::ui {
namespace settings_page_test {

using config::AppAction;
using C = SettingsControl;

// The page's top left corner, to which the hit tests add their offsets; the page is 700 wide,
// which leaves 150 on either side.
constexpr float LEFT = 150, TOP = 100;  // a 1000 x 700 window

// Holds the state a settings page is opened from, and the panel that the page's functions work on.
// A test edits live, hotkeys, helper or the project root first and then calls open_settings_panel,
// because the panel takes its starting values from source when it opens. Tests that only step
// controls or scroll use the panel unopened.
class SettingsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Layout and drawing go through ctx(), so the frame is opened here and stays open until
    // TearDown.
    ui.begin_frame();
    live = config::LiveSettings{};
    hotkeys = config::default_hotkeys();
    helper = config::default_helper_visibility();
    // source points at the fixture's own members, so a later edit to one of them is there for the
    // next open without setting source again.
    source.live = &live;
    source.hotkeys = &hotkeys;
    source.helper = &helper;
  }
  void TearDown() override { ui.end_frame(); }
  DrawContext ctx() { return ui.context(1000, 700); }
  // Writes the text as given, valid JSON or not, and returns the project's root. The path is the
  // same on each call, so a second call in one test replaces the first project's file.
  std::string project(std::string_view json) {
    const std::string root = folder.path() + "/p";
    (void)io::system_io().make_path(root + "/.brackle");
    test::write_text_file(root + "/.brackle/project.json", std::string(json));
    return root;
  }

  test::RecordingUi ui;
  test::TempDir folder;
  config::LiveSettings live;
  config::HotkeyTable hotkeys;
  config::HelperFlags helper;
  SettingsSource source;
  SettingsPanel panel;
};

// Most rows start at a bound and must stay there; the others must move, such as a sidebar of 255
// going to 250 or 260, and a story width of 205 landing on its lower bound of 200.
TEST_F(SettingsPageTest, ControlsStopAtTheirBounds) {
  struct Case {
    SettingsControl control;
    float before;
    float after;
  };
  // Values are set into the field the control steps, then read back.
  const Case cases[] = {
      {C::tab_narrower, 2, 2},           {C::tab_wider, 8, 8},          {C::tab_wider, 4, 5},
      {C::font_smaller, 8, 8},           {C::font_larger, 32, 32},      {C::ui_font_smaller, 10, 10},
      {C::ui_font_larger, 24, 24},       {C::sidebar_narrower, 255, 250}, {C::sidebar_wider, 255, 260},
      {C::sidebar_narrower, 100, 100},   {C::sidebar_wider, 600, 600},  {C::story_wider, 1000, 1000},
      {C::story_narrower, 200, 200},     {C::story_narrower, 205, 200},
  };
  for (const Case& c : cases) {
    // Packs the control and the starting value into one number for the failure message: control 3
    // at 8 reads 30008. The starting values stay below 10000, so the two parts cannot run
    // together.
    SCOPED_TRACE(static_cast<int>(c.control) * 10000 + static_cast<int>(c.before));
    // Reads back the field that the case's control steps. The default branch stands for the two
    // story controls, so a control added to the table needs its own branch here or the story width
    // is checked instead.
    auto field = [&]() -> float {
      switch (c.control) {
        case C::tab_narrower:
        case C::tab_wider: return panel.values.tab_width;
        case C::font_smaller:
        case C::font_larger: return panel.values.font_size;
        case C::ui_font_smaller:
        case C::ui_font_larger: return panel.values.ui_font_size;
        case C::sidebar_narrower:
        case C::sidebar_wider: return panel.values.sidebar_width;
        default: return panel.story_view_width;
      }
    };
    const auto byte = static_cast<std::uint8_t>(c.before);
    panel.values.tab_width = panel.values.font_size = panel.values.ui_font_size = byte;
    panel.values.sidebar_width = panel.story_view_width = c.before;
    apply_settings_control(panel, c.control, 10);
    EXPECT_FLOAT_EQ(field(), c.after);
  }
  // The last argument is the number of themes, and the index wraps within it: with 12 themes, one
  // back from 0 is 11 and one forward from 11 is 0.
  panel.theme_index = 0;
  apply_settings_control(panel, C::theme_previous, 12);
  EXPECT_EQ(panel.theme_index, 11u);
  apply_settings_control(panel, C::theme_next, 12);
  EXPECT_EQ(panel.theme_index, 0u);
  // The peek mode steps round in both directions.
  panel.values.diagnostic_peek_auto_show = config::DiagnosticPeekMode::off;
  apply_settings_control(panel, C::peek_previous, 12);
  // off and warn_and_error are the two ends of the round, so one step back from the first reaches
  // the last.
  EXPECT_EQ(panel.values.diagnostic_peek_auto_show, config::DiagnosticPeekMode::warn_and_error);
  apply_settings_control(panel, C::peek_next, 12);
  EXPECT_EQ(panel.values.diagnostic_peek_auto_show, config::DiagnosticPeekMode::off);
}

TEST_F(SettingsPageTest, CaptureRefusesAChordAnotherActionHolds) {
  open_settings_panel(panel, io::system_io(), source);
  const config::KeyChord ctrl_s{'s', true, false, false, false};
  // The hotkey_row control starts a capture for whichever action is selected, so the selection has
  // to be set before it is applied.
  panel.selected = AppAction::format;
  ASSERT_TRUE(apply_settings_control(panel, C::hotkey_row, 10));
  EXPECT_EQ(capture_settings_chord(panel, ctrl_s, false), CaptureOutcome::refused);
  // conflict names the row that asked for the chord, while the text names the action that already
  // holds it.
  EXPECT_EQ(panel.conflict, AppAction::format);
  EXPECT_EQ(panel.conflict_text.view(), "Already bound to Save");
  EXPECT_TRUE(effective_binding(panel, AppAction::format).unbound());
  EXPECT_EQ(settings_scroll_limit(panel), 0) << "the Appearance category does not scroll";
  panel.category = SettingsCategory::hotkeys;
  // The conflict message makes the list one row of 36 taller: 2113 here against 2077 once the
  // conflict is cleared below.
  EXPECT_EQ(settings_scroll_limit(panel), 2113);

  // The row's own chord is no conflict; a free chord binds and clears the conflict.
  panel.selected = AppAction::save;
  apply_settings_control(panel, C::hotkey_row, 10);
  EXPECT_EQ(capture_settings_chord(panel, ctrl_s, false), CaptureOutcome::bound);
  panel.selected = AppAction::format;
  apply_settings_control(panel, C::hotkey_row, 10);
  // A chord without a key leaves the capture running, which is why the next chord can bind without
  // applying hotkey_row again.
  EXPECT_EQ(capture_settings_chord(panel, {}, false), CaptureOutcome::ignored) << "a lone modifier";
  const config::KeyChord alt_f{'f', false, true, true, false};
  EXPECT_EQ(capture_settings_chord(panel, alt_f, false), CaptureOutcome::bound);
  EXPECT_EQ(effective_binding(panel, AppAction::format), alt_f);
  EXPECT_FALSE(panel.conflict);
  EXPECT_EQ(settings_scroll_limit(panel), 2077);

  // Escape cancels without touching the row.
  apply_settings_control(panel, C::hotkey_row, 10);
  // The last argument marks Escape and outweighs the chord passed with it: Ctrl+S, which belongs
  // to Save, gives cancelled here and not refused.
  EXPECT_EQ(capture_settings_chord(panel, ctrl_s, true), CaptureOutcome::cancelled);
  EXPECT_EQ(effective_binding(panel, AppAction::format), alt_f);

  // A binding changed outside the page counts as its effective binding.
  hotkeys[config::action_index(AppAction::reveal_log)].chord = {'l', true, false, false, false};
  // Opening again takes in the table edited just above, so Ctrl+L now counts as Reveal Log File's.
  open_settings_panel(panel, io::system_io(), source);
  panel.selected = AppAction::format;
  apply_settings_control(panel, C::hotkey_row, 10);
  EXPECT_EQ(capture_settings_chord(panel, {'l', true, false, false, false}, false), CaptureOutcome::refused);
  EXPECT_EQ(panel.conflict_text.view(), "Already bound to Reveal Log File");
}

TEST_F(SettingsPageTest, ResetAllLeavesNoOverrides) {
  hotkeys[config::action_index(AppAction::save)].chord = {'w', true, false, false, false};
  helper[config::action_index(AppAction::goto_line)] = 1;
  open_settings_panel(panel, io::system_io(), source);
  // Shows that the changed chord does count as an override before the reset; without this, the
  // empty result afterwards would prove nothing.
  EXPECT_FALSE(config::collect_hotkey_overrides(settings_hotkey_table(panel)).empty());
  apply_settings_control(panel, C::reset_all, 10);
  EXPECT_TRUE(config::collect_hotkey_overrides(settings_hotkey_table(panel)).empty());
  EXPECT_TRUE(config::collect_helper_overrides(panel.helper_hidden).empty());
}

TEST_F(SettingsPageTest, WheelScrollsWithinTheCategory) {
  panel.category = SettingsCategory::editor;
  // A notch is worth 108, three rows of 36, as the Hotkeys steps below show, but Editor has only
  // 16 to scroll, so one notch already stops at its end.
  settings_wheel(panel, -1);
  EXPECT_FLOAT_EQ(panel.scroll, 16);
  // A positive turn scrolls up, and 16 less three notches is held at 0.
  settings_wheel(panel, 3);
  EXPECT_FLOAT_EQ(panel.scroll, 0);
  panel.category = SettingsCategory::hotkeys;
  settings_wheel(panel, -2);
  EXPECT_FLOAT_EQ(panel.scroll, 216);
  // A hundred notches would add 10,800 to the 216 already scrolled; the result is held at the
  // category's limit with no conflict showing.
  settings_wheel(panel, -100);
  EXPECT_FLOAT_EQ(panel.scroll, 2077);
}

TEST_F(SettingsPageTest, HitsFollowTheDrawnRows) {
  open_settings_panel(panel, io::system_io(), source);
  panel.category = SettingsCategory::editor;
  // Row 1 ("Tab Width") is 36 below the first at y0 + 60; its "+" after the 56-wide box.
  const float row = TOP + 60 + 36;
  // Lays the page out afresh for each point, so changes to the category, the scroll or the helper
  // switch take effect at once. The hit also sets panel.selected, which the hotkey checks below
  // read.
  auto hit = [&](float x, float y) {
    return settings_select_hit(settings_layout(ctx(), panel, LEFT, TOP), panel, {x, y});
  };
  // The stepper starts at 384 with a 28-wide minus, then the 56-wide value box, so the plus begins
  // at 468 and this point lies 3 inside it.
  EXPECT_EQ(hit(LEFT + 384 + 28 + 56 + 3, row + 10), C::tab_wider);
  EXPECT_EQ(hit(LEFT + 384 + 3, row + 10), C::tab_narrower);
  EXPECT_EQ(hit(LEFT + 384 + 50, row + 10), std::nullopt) << "the value box";
  EXPECT_EQ(hit(LEFT + 384 + 5, row + 36 + 10), C::minimap);
  // The peek mode is row 11 counting from 0, and its value box is 72 wide, so its next button
  // begins at 384 + 28 + 72.
  EXPECT_EQ(hit(LEFT + 384 + 5, TOP + 60 + 11 * 36 + 10), C::peek_previous);
  EXPECT_EQ(hit(LEFT + 384 + 28 + 72 + 5, TOP + 60 + 11 * 36 + 10), C::peek_next);

  // Hotkeys: "Shortcut Helper", the heads, then the "File" section from 27 lower.
  panel.category = SettingsCategory::hotkeys;
  // The helper column is there only while the helper is on, and the helper_switch hit below needs
  // it.
  panel.values.shortcut_helper_enabled = true;
  // Adds up to 250: the rows begin at 160, then come 36 for the "Shortcut Helper" row, 27 for the
  // heads and 27 for the section's title.
  const float first = TOP + 60 + 36 + 27 + 27;
  const std::span<const AppAction> file = config::hotkey_sections()[0].actions;
  EXPECT_EQ(hit(LEFT + 384 + 10, first + 10), C::hotkey_row);
  EXPECT_EQ(panel.selected, file[0]);
  EXPECT_EQ(hit(LEFT + 536 + 10, first + 36 + 10), C::helper_switch);
  EXPECT_EQ(panel.selected, file[1]);
  EXPECT_EQ(hit(LEFT + 384 + 10, TOP + 60 + 10), C::shortcut_helper);
  // A hit on a control that belongs to no action clears the selection left by the row hit before
  // it.
  EXPECT_FALSE(panel.selected);
  // The button is as wide as its label plus 28 and ends 24 short of the page's right edge, so its
  // left side has to be worked out from the measured text.
  const float reset = text_width(ctx(), render::SLOT_UI, "Reset All to Defaults") + 28;
  EXPECT_EQ(hit(LEFT + 700 - 24 - reset + 2, TOP + 24 + 6), C::reset_all);
  // Rows scrolled out of the content column cannot be hit.
  panel.scroll = 200;
  EXPECT_EQ(hit(LEFT + 384 + 10, TOP + 60 + 10 - 200 + 36 * 2), std::nullopt);
}

// Every row of the page: its drawn control is hit where the layout puts it, changes the
// setting the row names, and the apply step carries that setting into the live values,
// leaving the live values that are not the page's (the update check writes them while
// the page is open) as they are.
TEST_F(SettingsPageTest, EveryRowsControlChangesItsSettingAndReachesTheLiveValues) {
  // The page opens while this value is 5 and it becomes 9 afterwards, so a page that wrote back
  // everything it had read would restore the 5 and fail the last check.
  live.update_last_check_unix = 5;
  open_settings_panel(panel, io::system_io(), source);
  live.update_last_check_unix = 9;
  for (const SettingsPageRow& row : SETTINGS_PAGE_ROWS) {
    SCOPED_TRACE(std::string(row.label) + " " + std::string(row.setting->key));
    panel.category = row.category;
    // Each row needs a new layout, as the category has just changed and earlier rounds have left
    // their changes in the panel.
    const SettingsLayout layout = settings_layout(ctx(), panel, LEFT, TOP);
    const auto target = std::ranges::find(layout.targets, row.control, &SettingsLayout::Target::control);
    // Stops the test here, since the iterator is dereferenced on the next lines.
    ASSERT_NE(target, layout.targets.end()) << "the row's control is laid out";
    const std::optional<SettingsHit> hit =
        settings_panel_hit(layout, {target->rect.x + target->rect.width / 2, target->rect.y + target->rect.height / 2});
    ASSERT_TRUE(hit);
    ASSERT_EQ(hit->control, row.control);

    const config::Settings before = panel.values;
    EXPECT_TRUE(apply_settings_control(panel, hit->control, 10));
    config::Settings changed = before;
    // Copies just the row's own setting from the panel into the old values. If the result equals
    // the panel, no other setting moved. The visit is needed because the member pointers differ in
    // type from setting to setting.
    std::visit([&](auto member) { changed.*member = panel.values.*member; }, row.setting->member);
    EXPECT_NE(changed, before) << "the row's own setting changed";
    EXPECT_EQ(changed, panel.values) << "and no other";

    settings_page_into_live(panel, live);
    // Settings without a live counterpart are skipped. The rest are copied back into a plain
    // Settings, so that the same member pointer can read both sides.
    if (row.setting->live) {
      config::Settings from_live;
      config::copy_from_live_settings(live, from_live);
      std::visit([&](auto member) { EXPECT_EQ(from_live.*member, panel.values.*member); }, row.setting->member);
    }
  }
  EXPECT_EQ(live.update_last_check_unix, 9);
}

TEST_F(SettingsPageTest, WithoutAProjectThreeCategoriesAndNoProjectFile) {
  open_settings_panel(panel, io::system_io(), source);
  EXPECT_EQ(panel.category, SettingsCategory::appearance);
  EXPECT_EQ(settings_categories(panel).size(), 3u);
  const SettingsLayout layout = settings_layout(ctx(), panel, LEFT, TOP);
  EXPECT_EQ(settings_list_row_hit(layout, {LEFT + 20, TOP + 56 + 5}), SettingsCategory::appearance);
  // The list begins 56 below the top with rows 32 high, so this point falls just where a fourth
  // category would be.
  EXPECT_EQ(settings_list_row_hit(layout, {LEFT + 20, TOP + 56 + 3 * 32 + 5}), std::nullopt);
  panel.name_field.set_text("Typed");
  const std::string root = folder.path() + "/none";
  // The typed name differs from the empty one, yet nothing is written, because the page was opened
  // without a project.
  EXPECT_FALSE(write_settings_project_info(panel, io::system_io(), root));
  EXPECT_FALSE(std::filesystem::exists(root + "/.brackle/project.json"));

  draw_settings_page(ctx(), panel, lay_out_settings_page(ctx(), panel, config::builtin_themes()));
  EXPECT_TRUE(ui.drew("Appearance"));
  EXPECT_FALSE(ui.drew("Project"));
  EXPECT_TRUE(ui.drew("Nord")) << "the current theme's name in its box";
}

TEST_F(SettingsPageTest, ClosingWritesTheDescriptionOnlyWhenChangedKeepingOtherMembers) {
  const std::string root = project(R"({"name": "Lamp", "description": "", "version": 3})");
  source.project_root = root;
  open_settings_panel(panel, io::system_io(), source);
  // With a project root set, the page opens on the project category rather than on Appearance.
  EXPECT_EQ(panel.category, SettingsCategory::project);
  EXPECT_EQ(panel.name_field.text, "Lamp");
  EXPECT_FALSE(write_settings_project_info(panel, io::system_io(), root)) << "nothing changed";

  panel.description_field.set_text("A keeper and a storm");
  EXPECT_TRUE(write_settings_project_info(panel, io::system_io(), root));
  const auto written = nlohmann::json::parse(test::read_text_file(root + "/.brackle/project.json"));
  EXPECT_EQ(written["name"], "Lamp");
  EXPECT_EQ(written["description"], "A keeper and a storm");
  // The page has no field for the version, so its survival shows that the new text is merged into
  // the existing file's members.
  EXPECT_EQ(written["version"], 3);

  // A project file that could not be read when the page opened is never overwritten.
  const std::string broken = project("{ not json");
  // broken is the same path as root, so source.project_root already points at the spoiled file and
  // needs no new value.
  open_settings_panel(panel, io::system_io(), source);
  EXPECT_TRUE(panel.name_field.text.empty());
  panel.name_field.set_text("Renamed");
  // The name was changed, so it is the failed read at opening that holds the write back.
  EXPECT_FALSE(write_settings_project_info(panel, io::system_io(), broken));
  EXPECT_EQ(test::read_text_file(broken + "/.brackle/project.json"), "{ not json");
}

// A project that has no project.json gets one when the page gives it a name or a
// description; left empty, none is made.
TEST_F(SettingsPageTest, AProjectWithoutItsFileGetsOneWhenANameIsSet) {
  // Makes the .brackle folder but no project.json, unlike project(), so the page opens on a
  // project whose file is absent, not unreadable.
  const std::string root = folder.path() + "/bare";
  (void)io::system_io().make_path(root + "/.brackle");
  source.project_root = root;
  open_settings_panel(panel, io::system_io(), source);
  EXPECT_TRUE(panel.name_field.text.empty());
  EXPECT_FALSE(write_settings_project_info(panel, io::system_io(), root)) << "nothing set";
  EXPECT_FALSE(std::filesystem::exists(root + "/.brackle/project.json"));

  panel.name_field.set_text("Moor");
  EXPECT_TRUE(write_settings_project_info(panel, io::system_io(), root));
  const auto written = nlohmann::json::parse(test::read_text_file(root + "/.brackle/project.json"));
  EXPECT_EQ(written["name"], "Moor");
  // Both members are written to a new file, the description as an empty string though only the
  // name was set.
  EXPECT_EQ(written["description"], "");
}

TEST_F(SettingsPageTest, HotkeyRowsShowCaptureConflictAndOverrides) {
  open_settings_panel(panel, io::system_io(), source);
  panel.category = SettingsCategory::hotkeys;
  // Capture, conflict and pending binding are set by hand, each on a different action, so that one
  // drawing shows all three states.
  panel.pending[config::action_index(AppAction::save_all)] = {{'w', true, false, false, false}, true};
  panel.capture = AppAction::save;
  panel.conflict = AppAction::close_tab;
  panel.conflict_text = "Already bound to Save";
  draw_settings_page(ctx(), panel, lay_out_settings_page(ctx(), panel, config::builtin_themes()));
  EXPECT_TRUE(ui.drew("Press key..."));
  EXPECT_TRUE(ui.drew("Already bound to Save"));
  // Stops the test when the chord was not drawn, since the next line reads its colour through the
  // pointer.
  ASSERT_NE(ui.run("Ctrl+W"), nullptr);
  // A binding changed on the page is told apart by the accent colour.
  EXPECT_EQ(ui.run("Ctrl+W")->color, test::theme_color(config::ThemeColor::controls_accent));
  EXPECT_FALSE(ui.drew("Helper")) << "the helper column shows only with the helper on";
}

}  // namespace settings_page_test
}  // namespace bh::ui
