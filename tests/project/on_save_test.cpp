// The on-save hook: what is written, when the format and stamp steps run, and that a
// failed write leaves the tab unsaved and the saved text as it was.

#include "project/on_save.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "project/documents.h"
#include "project_fixture.h"

namespace bh::project {
namespace on_save_test {

using test::read_text_file;
using test::write_text_file;

// Records the steps it is asked to run; formatting replaces the text when told to.
class RecordingSteps final : public SaveSteps {
 public:
  void format_saved(io::Io&, std::string_view path, editor::TextBuffer& buffer, bool stamp_ids,
                    int tab_width) override {
    calls.push_back("format " + std::string(path) + (stamp_ids ? " stamping" : "") + " width " +
                    std::to_string(tab_width));
    if (!formatted_text.empty()) editor::replace_content(buffer, formatted_text);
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
    editor::buffer_insert(*tab.buffer, "new ");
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
  editor::buffer_insert(*background.buffer, "x");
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
  editor::buffer_insert(*tab.buffer, "edited ");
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
  editor::buffer_insert(*note.buffer, "edited ");
  EXPECT_FALSE(save(note));
  EXPECT_TRUE(note.dirty);
  EXPECT_EQ(read_text_file(path("elsewhere/Orla.md")), "mine");

  // A linked source elsewhere in the project is written through, as its owner meant.
  std::filesystem::create_symlink(path("elsewhere/Orla.md"), project_root + "/shared.md");
  ASSERT_TRUE(open_path_in_tab(io(), tabs, tracking, project_root + "/shared.md", 0).ok());
  Tab& shared = *tabs.active_tab();
  editor::buffer_insert(*shared.buffer, "shared ");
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

// A save compares the file on disk with the text the tab last read or wrote before it
// writes: what another program wrote meanwhile is never lost to it, and the save says so
// (MODIFIED_ON_DISK) without writing, running a step or logging "saved". The same bytes
// with carriage returns, or a file that is gone, are no such change; the answer Save to
// Disk overwrites.
TEST_F(OnSaveTest, AFileChangedOnDiskSinceTheTabReadItIsNotOverwritten) {
  struct Case {
    std::string name;
    std::optional<std::string> disk;  // what another program leaves there; none: removed
    DiskChange disk_change;
    bool written;
  };
  const Case cases[] = {
      {"appended.vesk", "line one\nanother program's line", DiskChange::refuse, false},
      {"shortened.vesk", "", DiskChange::refuse, false},
      {"same_bytes.vesk", "line one", DiskChange::refuse, true},
      {"crlf.vesk", "line one\r\n", DiskChange::refuse, false},
      {"crlf_same.vesk", "line one\r", DiskChange::refuse, true},
      {"removed.vesk", std::nullopt, DiskChange::refuse, true},
      {"overwritten.vesk", "line one\nanother program's line", DiskChange::overwrite, true},
  };
  settings.format_on_save = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    steps.calls.clear();
    Tab& tab = open(c.name, "line one");
    editor::buffer_insert(*tab.buffer, "typed ");
    if (c.disk) {
      write_text_file(path(c.name), *c.disk);
    } else {
      std::filesystem::remove(path(c.name));
    }
    const Result<SaveReport> saved =
        on_save(SaveContext{io(), cache, settings, &steps, project_root, c.disk_change}, tab);
    if (c.written) {
      EXPECT_TRUE(saved.ok());
      EXPECT_EQ(read_text_file(path(c.name)), "typed line one");
      EXPECT_FALSE(tab.dirty);
      continue;
    }
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), MODIFIED_ON_DISK);
    EXPECT_EQ(read_text_file(path(c.name)), *c.disk) << "the other program's text stays";
    EXPECT_TRUE(tab.dirty);
    EXPECT_EQ(tab.buffer->line_text(0), "typed line one");
    EXPECT_EQ(cache.find(tab.path)->text, "line one");
    EXPECT_TRUE(steps.calls.empty());
    EXPECT_FALSE(was_logged("[info] [tabs] saved: " + path(c.name)));
  }

  // A tab's own save is what it last wrote: saving again compares with that.
  Tab& tab = open("twice.vesk", "first");
  editor::buffer_insert(*tab.buffer, "1 ");
  ASSERT_TRUE(save(tab));
  editor::buffer_insert(*tab.buffer, "2 ");
  EXPECT_TRUE(save(tab));
  EXPECT_EQ(read_text_file(path("twice.vesk")), "1 2 first");
}

// A tab whose folder was removed while it stayed open is saved into that folder made anew,
// and the save reports the folder it made, while the project it lies in still exists.
// Without a project, or once the project folder itself is gone, nothing is rebuilt: the
// save fails as before and the text stays in the tab.
TEST_F(OnSaveTest, ATabWhoseFolderWasRemovedIsSavedIntoItMadeAnew) {
  struct Case {
    const char* name;
    bool in_project;
    bool remove_root;
    bool saved;
  };
  const Case cases[] = {
      {"in an open project", true, false, true},
      {"without a project", false, false, false},
      {"in a project that is gone", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = make_project(std::string("p-") + std::to_string(&c - cases));
    const std::string file = root + "/chapters/part one/intro.vesk";
    write_text_file(file, "once");
    ASSERT_TRUE(open_path_in_tab(io(), tabs, tracking, file, 0).ok());
    Tab& tab = *tabs.active_tab();
    editor::buffer_insert(*tab.buffer, "typed ");
    std::filesystem::remove_all(c.remove_root ? root : root + "/chapters");
    project_root = c.in_project ? root : std::string();
    const Result<SaveReport> saved = on_save(SaveContext{io(), cache, settings, &steps, project_root}, tab);
    if (!c.saved) {
      ASSERT_FALSE(saved.ok());
      EXPECT_EQ(saved.error(), Error::FileNotFound);
      EXPECT_TRUE(tab.dirty);
      EXPECT_EQ(tab.buffer->line_text(0), "typed once");
      EXPECT_FALSE(std::filesystem::exists(root + "/chapters"));
      continue;
    }
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->recreated_folder, root + "/chapters/part one");
    EXPECT_EQ(read_text_file(file), "typed once");
    EXPECT_FALSE(tab.dirty);
    EXPECT_TRUE(was_logged("[info] [tabs] recreated folder " + root + "/chapters/part one for " + file));
  }

  // A folder that is there is nothing to report.
  project_root = make_project("q");
  Tab& tab = open("q/main.vesk", "here");
  editor::buffer_insert(*tab.buffer, "x");
  const Result<SaveReport> saved = on_save(SaveContext{io(), cache, settings, &steps, project_root}, tab);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->recreated_folder, "");
}

// A story file its owner made read-only is not replaced by a save, as root too: the save
// fails with the cause, the tab keeps its text and stays unsaved, and the file and its
// mode stay as they were.
TEST_F(OnSaveTest, AReadOnlyFileIsNotReplaced) {
  Tab& tab = open("locked.vesk", "as it was");
  std::filesystem::permissions(path("locked.vesk"), std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::group_read |
                                                        std::filesystem::perms::others_read);
  editor::buffer_insert(*tab.buffer, "typed ");
  const Result<SaveReport> saved = on_save(SaveContext{io(), cache, settings, &steps, project_root}, tab);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), Error::ReadOnly);
  EXPECT_EQ(read_text_file(path("locked.vesk")), "as it was");
  EXPECT_EQ(std::filesystem::status(path("locked.vesk")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                std::filesystem::perms::others_read);
  EXPECT_TRUE(tab.dirty);
  EXPECT_EQ(tab.buffer->line_text(0), "typed as it was");
  EXPECT_TRUE(was_logged("[error] [tabs] write " + path("locked.vesk") + " failed: ReadOnly"));
}

}  // namespace on_save_test
}  // namespace bh::project
