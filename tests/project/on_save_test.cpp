// The on-save hook: what is written, when the format and stamp steps run, and that a
// failed write leaves the tab unsaved and the saved text as it was.

#include "project/on_save.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "project/documents.h"
#include "project_fixture.h"

namespace bh::project {
namespace {

using test::read_text_file;
using test::write_text_file;

// Records the steps it is asked to run; formatting replaces the text when told to.
class RecordingSteps final : public SaveSteps {
 public:
  void format_saved(io::Io&, std::string_view path, editor::TextBuffer& buffer, bool stamp_ids,
                    int tab_width) override {
    calls.push_back("format " + std::string(path) + (stamp_ids ? " stamping" : "") + " width " +
                    std::to_string(tab_width));
    if (!formatted_text.empty()) (void)editor::replace_content(buffer, formatted_text);
  }
  void stamp_saved(io::Io&, std::string_view path, editor::TextBuffer&) override {
    calls.push_back("stamp " + std::string(path));
  }
  std::vector<std::string> calls;
  std::string formatted_text;
};

class OnSaveTest : public test::WorkspaceFolder {
 protected:
  Tab& open(const std::string& name, std::string_view text) {
    write_text_file(path(name), text);
    EXPECT_TRUE(open_path_in_tab(io(), tabs, tracking, path(name), 0).ok());
    return *tabs.active_tab();
  }
  bool save(Tab& tab, io::Io* through = nullptr) {
    return on_save(SaveContext{through ? *through : io(), cache, settings, &steps, project_root}, tab).ok();
  }
  std::string project_root;  // none unless a test opens one

  TabList tabs;
  SourceCache cache;
  ShownDocument shown;
  EditTracking tracking{&tabs, &cache, &shown};
  config::LiveSettings settings;
  RecordingSteps steps;
};

TEST_F(OnSaveTest, TheSettingsChooseTheStepsForStoryFilesOnly) {
  struct Case {
    std::string name;
    bool format;
    bool stamp;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"a.vesk", true, true, {"format " + path("a.vesk") + " stamping width 3"}},
      {"b.vesk", true, false, {"format " + path("b.vesk") + " width 3"}},
      {"c.vesk", false, true, {"stamp " + path("c.vesk")}},
      {"d.vesk", false, false, {}},
      {"e.VESK", true, true, {}},  // the extension test is case-sensitive
      {"f.md", true, true, {}},
  };
  settings.tab_width = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    steps.calls.clear();
    settings.format_on_save = c.format;
    settings.stamp_ids_on_save = c.stamp;
    Tab& tab = open(c.name, "text");
    ASSERT_TRUE(editor::buffer_insert(*tab.buffer, "new ").ok());
    EXPECT_TRUE(save(tab));
    EXPECT_EQ(steps.calls, c.calls);
    EXPECT_EQ(read_text_file(path(c.name)), "new text");
    EXPECT_FALSE(tab.dirty);
    EXPECT_TRUE(was_logged("[info] [tabs] saved: " + path(c.name)));
  }

  // Without steps (the localization not there), a story file is only written.
  steps.calls.clear();
  settings.format_on_save = true;
  Tab& tab = open("g.vesk", "plain");
  EXPECT_TRUE(on_save(SaveContext{io(), cache, settings, nullptr, {}}, tab));
  EXPECT_EQ(read_text_file(path("g.vesk")), "plain");
}

TEST_F(OnSaveTest, AFormattedTextBecomesTheSavedTextAndLeavesTheTabClean) {
  settings.format_on_save = true;
  steps.formatted_text = "formatted";
  Tab& background = open("story.vesk", "raw");
  Tab& front = open("other.vesk", "front");
  ASSERT_TRUE(editor::buffer_insert(*background.buffer, "x").ok());
  ASSERT_EQ(tabs.active_tab(), &front);
  EXPECT_TRUE(save(background));
  EXPECT_FALSE(background.dirty) << "the replaced text set the flag; the save clears it after";
  EXPECT_EQ(background.buffer->line_text(0), "formatted");
  EXPECT_EQ(cache.find(background.path)->text, "formatted");
  EXPECT_FALSE(front.dirty) << "formatting a tab in the background does not touch the shown one";
}

TEST_F(OnSaveTest, AFailedWriteStopsTheSave) {
  settings.format_on_save = true;
  Tab& tab = open("story.vesk", "on disk");
  ASSERT_TRUE(editor::buffer_insert(*tab.buffer, "edited ").ok());
  test::FailingWriteIo failing;
  EXPECT_FALSE(save(tab, &failing));
  EXPECT_TRUE(tab.dirty);
  EXPECT_EQ(read_text_file(path("story.vesk")), "on disk");
  EXPECT_EQ(cache.find(tab.path)->text, "on disk") << "the saved text stays what is on disk";
  EXPECT_TRUE(steps.calls.empty());
  EXPECT_TRUE(was_logged("[error] [tabs] write " + path("story.vesk") + " failed: NoSpaceLeft"));
  EXPECT_FALSE(was_logged("[info] [tabs] saved: " + path("story.vesk")));
}

TEST_F(OnSaveTest, ANoteInTheProjectStateIsNeverWrittenThroughALink) {
  project_root = make_project("p");
  write_text_file(path("elsewhere/Orla.md"), "mine");
  std::filesystem::create_directories(project_root + "/.brackle/actors");
  std::filesystem::create_symlink(path("elsewhere/Orla.md"), project_root + "/.brackle/actors/Orla.md");
  ASSERT_TRUE(open_path_in_tab(io(), tabs, tracking, project_root + "/.brackle/actors/Orla.md", 0).ok());
  Tab& note = *tabs.active_tab();
  ASSERT_TRUE(editor::buffer_insert(*note.buffer, "edited ").ok());
  EXPECT_FALSE(save(note));
  EXPECT_TRUE(note.dirty);
  EXPECT_EQ(read_text_file(path("elsewhere/Orla.md")), "mine");

  // A linked source elsewhere in the project is written through, as its owner meant.
  std::filesystem::create_symlink(path("elsewhere/Orla.md"), project_root + "/shared.md");
  ASSERT_TRUE(open_path_in_tab(io(), tabs, tracking, project_root + "/shared.md", 0).ok());
  Tab& shared = *tabs.active_tab();
  ASSERT_TRUE(editor::buffer_insert(*shared.buffer, "shared ").ok());
  EXPECT_TRUE(save(shared));
  EXPECT_EQ(read_text_file(path("elsewhere/Orla.md")), "shared mine");
  EXPECT_TRUE(std::filesystem::is_symlink(project_root + "/shared.md"));
}

TEST_F(OnSaveTest, ABuiltInDocumentIsNeverSaved) {
  ASSERT_TRUE(open_builtin_document(tabs, "__builtin:syntax.md", "Syntax", "# Syntax", 0).ok());
  Tab& tab = tabs[0];
  tab.dirty = true;
  EXPECT_FALSE(save(tab));
  EXPECT_TRUE(tab.dirty);
  EXPECT_FALSE(test::exists("__builtin:syntax.md"));
  for (const std::string& line : logged()) EXPECT_EQ(line.find("syntax.md"), std::string::npos) << line;
}

}  // namespace
}  // namespace bh::project
