// The project analysis inside the application, without a window: the index reaching the
// editor's autocomplete, the tick's rescan reloading a tab whose file changed on disk, and
// a word accepted in the spelling popup reaching the project's list.

#include <gtest/gtest.h>

#include "analysis/project_analysis.h"
#include "app/analysis_wait.h"
#include "app/app_fixture.h"
#include "app/documents.h"
#include "app/main_loop.h"
#include "app/projects.h"
#include "io/log_fixtures.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace bh::app {
namespace {

using testing::AppFixture;
using testing::TestApp;

using bh::test::read_text_file;
using bh::test::write_text_file;

// Runs an App on a project in a temporary folder, with a clock the tests move by hand. The order
// of the members matters: m_config needs the path of m_dir, and both must exist before the App is
// built so that XDG_CONFIG_HOME already points into the folder. Destruction runs the other way, so
// the App goes first and the folder last.
class AnalysisServiceTest : public AppFixture {
 protected:
  AnalysisServiceTest() : m_config("XDG_CONFIG_HOME", m_dir.path() + "/config") {}

  // Writes the project to disk without opening it. File names are relative to the returned root,
  // which the tests pass to open_project.
  std::string make_project(std::initializer_list<std::pair<std::string, std::string>> files) {
    const std::string root = m_dir.path() + "/p";
    write_text_file(root + "/.brackle/project.json", "{\"name\": \"p\"}");
    for (const auto& [name, text] : files) write_text_file(root + "/" + name, text);
    return root;
  }

  // Needs an open project, since the pointer is dereferenced unchecked.
  analysis::ProjectAnalysis& analysis() { return *app.services.analysis->project_analysis(); }

  // One tick a rescan period later, then ticks until the analysis worker is idle.
  void tick_until_idle() {
    // The clock moves once per call; the ticks that follow all see the same time. The first call
    // therefore ticks at 1,002,000.
    m_now_ms += 2000;
    ASSERT_TRUE(testing::wait_for_analysis(app, [&] { app_tick(app, m_now_ms); }));
  }

  bh::test::TempDir m_dir;
  io::test::ScopedEnv m_config;
  TestApp fresh;
  App& app = fresh.app;
  std::int64_t m_now_ms = 1'000'000;
};

TEST_F(AnalysisServiceTest, AutocompleteReadsTheIndexOnceItArrives) {
  const std::string root = make_project({{"a.vesk", ":Butler: \"Hello.\"\n"}});
  open_project(app, root, root);
  // Opening alone provides no completion source; it arrives with the ticks, once the index is
  // live.
  EXPECT_EQ(app.editor.completion_source, nullptr);
  tick_until_idle();
  ASSERT_NE(app.editor.completion_source, nullptr);
  EXPECT_EQ(app.editor.completion_source->speaker_names(), std::vector<std::string_view>{"Butler"});
  menu_close_project(app);
  EXPECT_EQ(app.editor.completion_source, nullptr);
}

TEST_F(AnalysisServiceTest, TheRescanReloadsACleanTabWhoseFileChanged) {
  const std::string root = make_project({{"a.vesk", "var gold = 1\n"}});
  open_project(app, root, root);
  tick_until_idle();
  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
  // The file changes on disk while the tab has no edits, so the rescan may replace the tab's text.
  write_text_file(root + "/a.vesk", "var silver = 2\n");
  tick_until_idle();
  EXPECT_EQ(app.tabs[0].buffer->line_text(0), "var silver = 2");
  ASSERT_NE(analysis().live_index(), nullptr);
  EXPECT_EQ(analysis().live_index()->find_definition("gold"), nullptr);
  EXPECT_NE(analysis().live_index()->find_definition("silver"), nullptr);
}

TEST_F(AnalysisServiceTest, ClosingEveryTabStartsTheRescanPeriodAgain) {
  const std::string root = make_project({{"a.vesk", "var gold = 1\n"}});
  open_project(app, root, root);
  tick_until_idle();
  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
  // The last tick was at 1,002,000, so the tabs close at 1,003,500 and the next rescan is due at
  // 1,005,500. Counted from that tick it would be due at 1,004,000, and the call at 1,005,499
  // would start the worker.
  app.now_ms = m_now_ms + 1500;
  save_and_close_all_tabs(app);
  // The closing refreshed the analysis just now: the next rescan waits a whole period.
  analysis().periodic_rescan(app.now_ms + 1999);
  EXPECT_FALSE(analysis().worker_running());
  analysis().periodic_rescan(app.now_ms + 2000);
  EXPECT_TRUE(analysis().worker_running());
  // Lets the worker just started finish before the fixture is torn down.
  tick_until_idle();
}

TEST_F(AnalysisServiceTest, AWordAcceptedInTheEditorJoinsTheProjectsList) {
  const std::string root = make_project({{"a.vesk", ":: \"A curous place\"\n"}});
  open_project(app, root, root);
  tick_until_idle();
  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
  // The misspelling must be reported first, or its absence at the end would prove nothing.
  ASSERT_NE(analysis().diagnostics_of(root + "/a.vesk"), nullptr);
  app.editor.pending_dictionary_word = "curous";
  // The clock stands still and nothing waits for the worker: this single tick has to take the
  // word, write the list and drop the diagnostic.
  app_tick(app, m_now_ms);
  EXPECT_FALSE(app.editor.pending_dictionary_word);
  EXPECT_EQ(read_text_file(root + "/.brackle/spell_ignore.txt"), "curous\n");
  // A file left with no diagnostics gives null, not an empty list.
  EXPECT_EQ(analysis().diagnostics_of(root + "/a.vesk"), nullptr);
}

}  // namespace
}  // namespace bh::app
