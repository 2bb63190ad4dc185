// Saving in the running program while the disk changes under it: another program writes
// the open file, a folder is deleted, a project holds files named like temporaries. Input
// goes in through the BH_SCRIPT hook; the script waits (`await`) while the test changes
// the disk, and the state dumps, the log and the files show what the save did.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/program_run.h"
#include "io/file_util.h"
#include "io/json.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "support/wait.h"

namespace bh::app {
namespace saving_end_to_end_test {

using bh::test::read_text_file;
using bh::test::write_text_file;
namespace fs = std::filesystem;

class SavingRunTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const { return m_home.path() + "/" + name; }

  // Runs `script` to its end. `between`, when given, runs once the file `ready` exists (the
  // script's own state dump), and then the file `go` is made, for which the script awaits.
  void run_script(const std::string& script, const std::string& ready = {}, const std::function<void()>& between = {},
                  const std::string& go = {}) {
    write_text_file(file("brackle/settings.json"),
                    R"({"window_width": 1000, "window_height": 700, "format_on_save": false})");
    write_text_file(file("script.txt"), script);
    test::ProgramRun run(m_home.path(), {"BH_SCRIPT=" + file("script.txt")});
    ASSERT_TRUE(run.started());
    if (between) {
      ASSERT_TRUE(bh::test::wait_until([&] { return fs::exists(ready) || run.ended(); })) << "waited for " << ready;
      ASSERT_TRUE(fs::exists(ready)) << run.log_text() << run.output_text();
      between();
      write_text_file(go, "");
    }
    const auto status = run.wait_exit();
    EXPECT_TRUE(status && status->exited && status->code == 0)
        << "signal " << (status ? status->signal : -1) << "\n" << run.log_text() << run.output_text();
    m_log = run.log_text();
  }

  io::Json state(const std::string& name) {
    auto parsed = io::parse_json_strict(read_text_file(file(name)));
    EXPECT_TRUE(parsed.ok()) << name << "\n" << m_log;
    return parsed.ok() ? *parsed : io::Json::object();
  }

  // File > Open Project answered with `root`, then its index.
  static std::string open_project(const std::string& root) {
    return "folder " + root + "\nclick 10 10\nclick 30 70\nindex\n";
  }

  bh::test::TempDir m_home;
  std::string m_log;
};

// Another program adds a line to the open file while the tab has unsaved changes, and
// Ctrl+S comes before any rescan could see it: the save writes nothing and asks the
// external-change question. Cancel leaves both texts where they are; the next Ctrl+S asks
// again, and only the answer Save to Disk writes the tab's text.
TEST_F(SavingRunTest, ASaveAsksBeforeItOverwritesAnotherProgramsChange) {
  const std::string story = file("a.vesk");
  write_text_file(story, "the first line");
  const std::string theirs = "the first line\nanother program's line";
  run_script("drop " + story + "\n"
             "type typed\n"
             "state " + file("typed.json") + "\n"
             "await " + file("changed") + "\n"
             "key ctrl+s\n"
             "frame\n"
             "state " + file("asked.json") + "\n"
             "button Cancel\n"
             "frame\n"
             "state " + file("cancelled.json") + "\n"
             "key ctrl+s\n"
             "frame\n"
             "state " + file("asked_again.json") + "\n"
             "button Save to Disk\n"
             "frame\n"
             "state " + file("saved.json") + "\n"
             "quit\n",
             file("typed.json"), [&] { write_text_file(story, theirs); }, file("changed"));
  const io::Json asked = state("asked.json");
  EXPECT_EQ(asked["dialog"], "This file has been modified externally.") << m_log;
  EXPECT_EQ(asked["modified"], true);
  EXPECT_EQ(asked["text"], "typedthe first line");
  const io::Json cancelled = state("cancelled.json");
  EXPECT_EQ(cancelled["dialog"], "");
  EXPECT_EQ(cancelled["modified"], true);
  EXPECT_EQ(cancelled["text"], "typedthe first line");
  EXPECT_EQ(state("asked_again.json")["dialog"], "This file has been modified externally.");
  EXPECT_EQ(state("saved.json")["modified"], false);
  EXPECT_EQ(read_text_file(story), "typedthe first line") << "the answer Save to Disk wrote the tab";
  // Until that answer nothing was written.
  const std::size_t saved = m_log.find("[info] [tabs] saved: " + story);
  ASSERT_NE(saved, std::string::npos) << m_log;
  EXPECT_EQ(m_log.find("[info] [tabs] saved: " + story, saved + 1), std::string::npos) << "saved once" << m_log;
  EXPECT_LT(m_log.rfind("save held: " + story + " was modified externally"), saved) << m_log;
}

// Deleting the folder of an open file, typing and pressing Ctrl+S saves the text into the
// folder made anew, and the status line says so.
TEST_F(SavingRunTest, ASaveIntoADeletedFolderMakesTheFolderAnew) {
  const std::string root = file("Moor");
  write_text_file(root + "/.brackle/project.json", R"({"name": "Moor"})");
  write_text_file(root + "/main.vesk", "== start\nfin\n");
  const std::string intro = root + "/chapters/intro.vesk";
  write_text_file(intro, "once");
  run_script(open_project(root) +
                 "drop " + intro + "\n"
                 "frame\n"
                 "state " + file("opened.json") + "\n"
                 "await " + file("deleted") + "\n"
                 "type typed\n"
                 "key ctrl+s\n"
                 "frame\n"
                 "state " + file("saved.json") + "\n"
                 "quit\n",
             file("opened.json"), [&] { fs::remove_all(root + "/chapters"); }, file("deleted"));
  EXPECT_EQ(state("opened.json")["path"], intro) << m_log;
  const io::Json saved = state("saved.json");
  EXPECT_EQ(saved["dialog"], "") << m_log;
  EXPECT_EQ(saved["modified"], false);
  EXPECT_EQ(saved["status_message"], "Saved intro.vesk; its folder chapters was made anew");
  EXPECT_EQ(read_text_file(intro), "typedonce");
}

// Opening a project removes what an interrupted save of ours left, and nothing of the
// writer's own, however much it looks like a temporary with the number of a process long
// gone.
TEST_F(SavingRunTest, OpeningAProjectKeepsTheWritersFilesNamedLikeTemporaries) {
  const std::string root = file("Moor");
  write_text_file(root + "/.brackle/project.json", R"({"name": "Moor"})");
  write_text_file(root + "/chapter.vesk", "== start\nfin\n");
  const std::vector<std::string> writers = {root + "/chapter.vesk.tmp-999999", root + "/notes/ideas.md.tmp-31337",
                                            root + "/export.csv.tmp-4000000"};
  for (const std::string& path : writers) write_text_file(path, "a writer's own words");
  // A process id past any the system hands out: the writer of this one is surely gone.
  const std::string ours = root + "/" + io::temporary_name("chapter.vesk", 999999999, 0x1234);
  write_text_file(ours, "half a save");
  // The opened project is recorded among the recents after the clean-up, on the same thread.
  run_script(open_project(root) + "await " + file("brackle/recents.json") + "\nquit\n");
  EXPECT_FALSE(fs::exists(ours)) << m_log;
  for (const std::string& path : writers) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(fs::exists(path)) << m_log;
    EXPECT_EQ(read_text_file(path), "a writer's own words");
  }
}

}  // namespace saving_end_to_end_test
}  // namespace bh::app
