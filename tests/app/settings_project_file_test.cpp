// Closing the settings page and the project's project.json: written only when the name or
// the description changed and the file could be read when the page opened, and every
// other member it holds is kept.

#include <gtest/gtest.h>

#include "app/pointer_fixture.h"
#include "app/settings_input.h"
#include "app/settings_panel.h"

namespace bh::app {
namespace {

using testing::PointerFixture;

class SettingsProjectFileTest : public PointerFixture {
 protected:
  std::string project(const std::string& json) {
    app.project_root = dir.path() + "/p";
    bh::test::write_text_file(file(), json);
    return file();
  }
  std::string file() const { return app.project_root + "/.brackle/project.json"; }
  void close_page() {
    app.settings_panel.open = false;
    apply_settings_page(app);
  }
};

TEST_F(SettingsProjectFileTest, OnlyAChangedDescriptionIsWrittenAndOtherMembersStay) {
  const std::string text = R"({"name": "Moor", "description": "", "language": "fr"})";
  project(text);
  open_settings_panel(app);
  close_page();
  EXPECT_EQ(bh::test::read_text_file(file()), text) << "nothing changed, nothing written";

  open_settings_panel(app);
  app.settings_panel.description.set_text("A house on the moor");
  close_page();
  EXPECT_EQ(bh::test::read_text_file(file()),
            "{\n  \"name\": \"Moor\",\n  \"description\": \"A house on the moor\",\n  \"language\": \"fr\"\n}");
}

TEST_F(SettingsProjectFileTest, AFileThatCouldNotBeReadIsNeverOverwritten) {
  project("{ \"name\": \"Moor\", ");
  open_settings_panel(app);
  EXPECT_TRUE(app.settings_panel.name.text.empty());
  app.settings_panel.name.set_text("Typed");
  close_page();
  EXPECT_EQ(bh::test::read_text_file(file()), "{ \"name\": \"Moor\", ");
}

}  // namespace
}  // namespace bh::app
