// The settings page applied to the App: the live state follows the page, and closing it
// after "Reset All to Defaults" saves settings without any override.

#include "app/commands/settings_apply.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/app_fixture.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace bh::app {
namespace settings_apply_test {

using testing::AppFixture;
using testing::TestApp;

// Points XDG_CONFIG_HOME at a temporary folder for the length of each test, so what the app saves
// there can be read back and the user's own settings stay out of it.
class SettingsApplyTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The value is copied into a string because the pointer from getenv may stop being valid once
    // setenv changes the environment.
    if (old != nullptr) saved_config_home = old;
    // The last argument makes setenv overwrite a value that is already set. The members are
    // constructed before SetUp runs, so home already exists here, and t was built under the old
    // value.
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
  }
  void TearDown() override {
    // An empty optional means the variable was not set at all, which is different from being set
    // to an empty string, so it is removed again.
    if (saved_config_home) {
      setenv("XDG_CONFIG_HOME", saved_config_home->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    AppFixture::TearDown();
  }
  // Returns the first settings.json at any depth under home, or an empty string when there is
  // none, which the tests read as "nothing was saved".
  std::string settings_text() const {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
      if (entry.path().filename() == "settings.json") return test::read_text_file(entry.path().string());
    }
    return {};
  }

  // Declared before t, so it is destroyed after t and the folder outlives the app that may write
  // into it.
  test::TempDir home;
  std::optional<std::string> saved_config_home;
  TestApp t;
};

TEST_F(SettingsApplyTest, ResetAllThenCloseSavesNoOverrides) {
  // A changed hotkey and a changed helper visibility make the live state differ from the defaults;
  // without them the missing overrides at the end would prove nothing.
  config::live_hotkeys()[config::action_index(config::AppAction::save)].chord = {'w', true, false, false, false};
  config::live_helper_visibility()[config::action_index(config::AppAction::goto_line)] = 1;
  open_settings_page(t.app);
  ui::SettingsPanel& page = t.app.workbench.settings;
  ASSERT_TRUE(page.open);
  EXPECT_EQ(page.category, ui::SettingsCategory::appearance) << "no project: no Project category";
  // Widening the tab first gives the reset something to undo. Both controls change the page, and
  // apply_settings_page then carries the result into the live settings.
  ui::apply_settings_control(page, ui::SettingsControl::tab_wider, 10);
  ui::apply_settings_control(page, ui::SettingsControl::reset_all, 10);
  apply_settings_page(t.app);
  EXPECT_EQ(config::live_settings().tab_width, 5);
  EXPECT_EQ(config::live_hotkeys(), config::default_hotkeys());
  close_settings_page(t.app);
  EXPECT_FALSE(page.open);
  const std::string saved = settings_text();
  // Stops on an empty text, because the two searches below that expect no match would pass on it.
  ASSERT_FALSE(saved.empty());
  EXPECT_NE(saved.find("\"tab_width\": 5"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("hotkey_overrides"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("helper_visibility_overrides"), std::string::npos) << saved;
  EXPECT_FALSE(std::filesystem::exists(home.path() + "/.brackle")) << "no project.json without a project";
}

// Typing a project's name applies the page at every letter but writes nothing; closing
// the page writes project.json (made for a project that had none) and the settings, and
// leaves the workspace and the bookmarks to their own writers.
TEST_F(SettingsApplyTest, OnlyClosingThePageWritesItsFiles) {
  // The folder is "moor" in lower case, so a title of "Moor" at the end can only come from the
  // typed name.
  const std::string root = home.path() + "/moor";
  ASSERT_TRUE(io::system_io().make_path(root + "/.brackle").ok());
  t.app.project.project_root = root;
  open_settings_page(t.app);
  ui::SettingsPanel& page = t.app.workbench.settings;
  ASSERT_EQ(page.category, ui::SettingsCategory::project);
  page.field_focus = 0;
  for (const char* letter : {"M", "o", "o", "r"}) testing::type_text(t.app, letter);
  EXPECT_EQ(page.name_field.text, "Moor");
  EXPECT_TRUE(settings_text().empty()) << "nothing written while the page is open";
  EXPECT_FALSE(std::filesystem::exists(root + "/.brackle/project.json"));

  testing::press(t.app, "escape");
  EXPECT_FALSE(page.open);
  EXPECT_NE(settings_text().find("\"tab_width\""), std::string::npos);
  EXPECT_EQ(test::read_text_file(root + "/.brackle/project.json"),
            "{\n  \"name\": \"Moor\",\n  \"description\": \"\"\n}");
  EXPECT_EQ(t.app.project.file_tree.title, "Moor");
  // The .brackle folder was made at the start, so these two files are not absent merely for want
  // of a folder to hold them.
  EXPECT_FALSE(std::filesystem::exists(root + "/.brackle/workspace.json"));
  EXPECT_FALSE(std::filesystem::exists(root + "/.brackle/bookmarks.json"));
}

}  // namespace settings_apply_test
}  // namespace bh::app
