// The project analysis inside the application, without a window: the index reaching the
// editor's autocomplete, the tick's rescan reloading a tab whose file changed on disk, and
// a word accepted in the spelling popup reaching the project's list.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "analysis/project_analysis.h"
#include "app/analysis_wait.h"
#include "app/app_fixture.h"
#include "app/workspace/documents.h"
#include "app/held_worker_io.h"
#include "app/loop/main_loop.h"
#include "app/workspace/projects.h"
#include "app/commands/story.h"
#include "io/forwarding_io.h"
#include "io/log_fixtures.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "support/wait.h"

namespace bh::app {
namespace analysis_test {

using testing::AppFixture;
using testing::HeldWorkerIo;
using testing::TestApp;

using bh::test::read_text_file;
using bh::test::write_text_file;

class AnalysisServiceTest : public AppFixture {
 protected:
  AnalysisServiceTest() : m_config("XDG_CONFIG_HOME", m_dir.path() + "/config") {}

  std::string make_project(std::initializer_list<std::pair<std::string, std::string>> files) {
    const std::string root = m_dir.path() + "/p";
    write_text_file(root + "/.brackle/project.json", "{\"name\": \"p\"}");
    for (const auto& [name, text] : files) write_text_file(root + "/" + name, text);
    return root;
  }

  analysis::ProjectAnalysis& analysis() { return *app.services.analysis->project_analysis(); }

  // One tick a rescan period later, then ticks until the analysis worker is idle.
  void tick_until_idle() {
    m_now_ms += 2000;
    ASSERT_TRUE(testing::wait_for_analysis(app, [&] { app_tick(app, m_now_ms); }));
  }

  bh::test::TempDir m_dir;
  io::test::ScopedEnv m_config;
  HeldWorkerIo m_held;  // outlives the App whose analysis may read through it
  TestApp fresh;
  App& app = fresh.app;
  std::int64_t m_now_ms = 1'000'000;
};

TEST_F(AnalysisServiceTest, AutocompleteReadsTheIndexOnceItArrives) {
  const std::string root = make_project({{"a.vesk", ":Butler: \"Hello.\"\n"}});
  open_project(app, root, root);
  EXPECT_EQ(app.editor_pane.editor.completion_source, nullptr);
  tick_until_idle();
  ASSERT_NE(app.editor_pane.editor.completion_source, nullptr);
  EXPECT_EQ(app.editor_pane.editor.completion_source->speaker_names(), std::vector<std::string_view>{"Butler"});
  menu_close_project(app);
  EXPECT_EQ(app.editor_pane.editor.completion_source, nullptr);
}

TEST_F(AnalysisServiceTest, TheRescanReloadsACleanTabWhoseFileChanged) {
  const std::string root = make_project({{"a.vesk", "var gold = 1\n"}});
  open_project(app, root, root);
  tick_until_idle();
  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
  write_text_file(root + "/a.vesk", "var silver = 2\n");
  tick_until_idle();
  EXPECT_EQ(app.docs.tabs[0].buffer->line_text(0), "var silver = 2");
  ASSERT_NE(analysis().live_index(), nullptr);
  EXPECT_EQ(analysis().live_index()->find_definition("gold"), nullptr);
  EXPECT_NE(analysis().live_index()->find_definition("silver"), nullptr);
}

// The tick brings the shown story's tokens and the index's records of its identifiers up
// to date after an edit, so a run that draws no frame reads what the editor holds.
TEST_F(AnalysisServiceTest, AnEditReachesTheTokensAndTheIndexWithoutAFrame) {
  const std::string root = make_project({{"a.vesk", "var gold = 1\n"}});
  open_project(app, root, root);
  tick_until_idle();
  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
  app.editor_pane.editor.buffer->primary().set_caret({1, 0});
  testing::type_text(app, "var silver = gold");
  app_tick(app, m_now_ms += 16);

  EXPECT_FALSE(app.docs.shown.retokenize);
  EXPECT_FALSE(app.editor_pane.editor.tokens.tokens_on_line(1).empty()) << "the typed line is tokenized";
  const analysis::FileSymbols* file = analysis().live_index()->file(root + "/a.vesk");
  ASSERT_NE(file, nullptr);
  const auto on_line = std::count_if(file->spans.begin(), file->spans.end(),
                                     [](const analysis::SymbolSpan& span) { return span.line == 1; });
  EXPECT_EQ(on_line, 2) << "silver and gold on the typed line";

  // The parse's tree pages wait for the next edit's parse rather than going back to the
  // system, and that parse takes them again.
  const std::size_t kept = app.tree_pages->held_bytes();
  EXPECT_GT(kept, 0u);
  testing::type_text(app, " + 1");
  app_tick(app, m_now_ms += 16);
  EXPECT_EQ(app.tree_pages->held_bytes(), kept);
}

TEST_F(AnalysisServiceTest, ClosingEveryTabStartsTheRescanPeriodAgain) {
  const std::string root = make_project({{"a.vesk", "var gold = 1\n"}});
  open_project(app, root, root);
  tick_until_idle();
  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
  app.frame.now_ms = m_now_ms + 1500;
  save_and_close_all_tabs(app, app.overlays);
  const std::int64_t saved_at = app.frame.now_ms;
  // The walk the save asked for, with ticks too early for a rescan of their own.
  ASSERT_TRUE(testing::wait_for_analysis(app, [&] { app_tick(app, saved_at); }));
  // The closing refreshed the analysis just now: the next rescan waits a whole period.
  analysis().periodic_rescan(saved_at + 1999);
  EXPECT_FALSE(analysis().worker_running());
  analysis().periodic_rescan(saved_at + 2000);
  EXPECT_TRUE(analysis().worker_running());
  tick_until_idle();
}

TEST_F(AnalysisServiceTest, AWordAcceptedInTheEditorJoinsTheProjectsList) {
  const std::string root = make_project({{"a.vesk", ":: \"A curous place\"\n"}});
  open_project(app, root, root);
  tick_until_idle();
  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
  ASSERT_NE(analysis().diagnostics_of(root + "/a.vesk"), nullptr);
  app.editor_pane.editor.pending_dictionary_word = "curous";
  app_tick(app, m_now_ms);
  EXPECT_FALSE(app.editor_pane.editor.pending_dictionary_word);
  EXPECT_EQ(read_text_file(root + "/.brackle/spell_ignore.txt"), "curous\n");
  EXPECT_EQ(analysis().diagnostics_of(root + "/a.vesk"), nullptr);
}

// A save while the periodic rescan is busy on the worker returns at once; the refresh it
// asks for follows once the rescan's results are in.
TEST_F(AnalysisServiceTest, ASaveDoesNotWaitForABusyRescan) {
  HeldWorkerIo& held = m_held;
  app.io = &held;
  const std::string root = make_project({{"a.vesk", "var gold = 1\n"}, {"b.vesk", "var silver = 2\n"}});
  open_project(app, root, root);
  tick_until_idle();
  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());

  held.close_gate();
  m_now_ms += 2000;
  app_tick(app, m_now_ms);
  ASSERT_TRUE(analysis().worker_running()) << "the rescan started";
  ASSERT_TRUE(held.wait_until_held()) << "the rescan reached its first file";

  app.editor_pane.editor.buffer->primary().set_caret({1, 0});
  editor::buffer_insert(*app.editor_pane.editor.buffer, "var = 3\n");
  save_and_refresh(app);
  EXPECT_TRUE(analysis().worker_running()) << "the save returned while the rescan was held";
  EXPECT_NE(read_text_file(root + "/a.vesk").find("var = 3"), std::string::npos) << "the save wrote the file";
  EXPECT_FALSE(app.docs.tabs[0].dirty);

  held.open_gate();
  tick_until_idle();
  const std::vector<analysis::FileDiagnostic>* found = analysis().diagnostics_of(root + "/a.vesk");
  ASSERT_NE(found, nullptr) << "the refresh after the rescan saw the saved error";
  EXPECT_FALSE(found->empty());
  app.io = &io::system_io();
}

// The flow graph follows the index on its own worker: the ticks after a save read no story
// file on the main thread (the save's refresh reads only the saved one), the editor takes
// keys while the worker is held, and the graph arrives once it may read.
TEST_F(AnalysisServiceTest, TheFlowGraphIsBuiltOffTheMainThread) {
  HeldWorkerIo& held = m_held;
  app.io = &held;
  make_story_panels(app.runner, held);  // the flow graph's worker reads through the double too
  const std::string root = make_project({{"a.vesk", "=== a {\n    => b\n}\n"}, {"b.vesk", "=== b {\n    fin\n}\n"}});
  EXPECT_EQ(app.runner.flow_panel.graph, nullptr);
  open_project(app, root, root);
  auto graph_has = [&](std::string_view id) {
    const runner::FlowGraph& graph = app.runner.flow_graph;
    return std::any_of(graph.nodes.begin(), graph.nodes.end(), [&](const runner::FlowNode& node) { return node.id == id; });
  };
  ASSERT_TRUE(testing::wait_for_analysis(app, [&] { app_tick(app, m_now_ms += 16); }));
  EXPECT_EQ(app.runner.flow_panel.graph, &app.runner.flow_graph);
  EXPECT_TRUE(graph_has("b"));
  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
  app.editor_pane.editor.buffer->primary().set_caret({3, 0});
  testing::type_text(app, "=== c {\n    fin\n}\n");
  held.close_gate();
  save_and_refresh(app);
  (void)held.take_own_story_files();

  app_tick(app, m_now_ms += 16);
  ASSERT_TRUE(held.wait_until_held()) << "the flow graph's worker came to a story file";
  testing::type_text(app, "// typed");
  app_tick(app, m_now_ms += 16);
  EXPECT_NE(testing::text_of(app).find("// typed"), std::string::npos);
  EXPECT_TRUE(story_views_pending(app.runner));
  EXPECT_FALSE(graph_has("c")) << "the graph waits for its worker";
  EXPECT_EQ(held.take_own_story_files(), std::vector<std::string>{}) << "the ticks read no story file";

  held.open_gate();
  ASSERT_TRUE(testing::wait_for_analysis(app, [&] { app_tick(app, m_now_ms += 16); }));
  EXPECT_TRUE(graph_has("c"));
  app.io = &io::system_io();
}

// A rescan that found more changed files than one tick files is filed a slice per tick;
// the flow graph follows the index once its last slice is filed, not once per slice.
TEST_F(AnalysisServiceTest, TheFlowGraphFollowsAFilingOnceItsIndexIsFiled) {
  make_story_panels(app.runner, io::system_io());
  const std::size_t count = 3 * analysis::FILING_SLICE;
  const std::string root = make_project({});
  const auto path = [&](std::size_t i) { return root + "/" + fmt::format("f{:03}.vesk", i); };
  for (std::size_t i = 0; i < count; ++i) write_text_file(path(i), fmt::format("=== gold{} {{\n    fin\n}}\n", i));
  open_project(app, root, root);
  ASSERT_TRUE(testing::wait_for_analysis(app, [&] { app_tick(app, m_now_ms += 16); }));

  for (std::size_t i = 0; i < count; ++i) write_text_file(path(i), fmt::format("=== silver{} {{\n    fin\n}}\n", i));
  m_now_ms += analysis::RESCAN_PERIOD_MS;
  const auto filed = [&] {
    std::size_t found = 0;
    for (std::size_t i = 0; i < count; ++i) found += analysis().live_index()->find_definition(fmt::format("silver{}", i)) ? 1 : 0;
    return found;
  };
  app_tick(app, m_now_ms);  // starts the rescan
  std::size_t partly_filed_ticks = 0;  // ticks that left the index partly filed
  std::size_t builds_meanwhile = 0;    // of them, those after which a graph was being built
  ASSERT_TRUE(testing::wait_for_analysis(app, [&] {
    app_tick(app, m_now_ms += 16);
    const std::size_t now_filed = filed();
    if (now_filed == 0 || now_filed == count) return;
    ++partly_filed_ticks;
    if (story_views_pending(app.runner)) ++builds_meanwhile;
  }));
  EXPECT_GE(partly_filed_ticks, 2u) << "the index entries were filed a slice per tick";
  EXPECT_EQ(builds_meanwhile, 0u) << "no graph is built from a partly filed index";
  const runner::FlowGraph& graph = app.runner.flow_graph;
  const std::size_t silver = static_cast<std::size_t>(std::count_if(graph.nodes.begin(), graph.nodes.end(), [](const runner::FlowNode& node) {
    return node.id.rfind("silver", 0) == 0;
  }));
  EXPECT_EQ(silver, count) << "the graph followed the whole filing";
}

}  // namespace analysis_test
}  // namespace bh::app
