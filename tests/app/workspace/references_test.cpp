// Go to definition, find references and rename inside the application, on a project whose
// index the analysis worker built: the word under the caret, the reference search with its
// limit and order, renames across an open tab and closed files, stale index positions and
// refused names.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "analysis/project_analysis.h"
#include "app/analysis_wait.h"
#include "app/app_fixture.h"
#include "app/workspace/documents.h"
#include "app/frame/frame.h"
#include "app/held_worker_io.h"
#include "app/loop/main_loop.h"
#include "app/overlays/modal.h"
#include "app/workspace/projects.h"
#include "app/workspace/references.h"
#include "io/file_util.h"
#include "io/log_fixtures.h"
#include "io/paths.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "support/ui_recording.h"
#include "support/wait.h"

namespace bh::app {
namespace references_test {

using testing::AppFixture;
using testing::TestApp;
using bh::test::read_text_file;
using bh::test::write_text_file;

// `count` lines that each use `name` once, after its declaration when `declare` is set.
std::string uses(std::string_view name, int count, bool declare) {
  std::string text = declare ? "var " + std::string(name) + " = 0\n" : "";
  for (int i = 0; i < count; ++i) text += std::string(name) + " = " + std::string(name) + "\n";
  return text;
}

class ReferencesTest : public AppFixture {
 protected:
  ReferencesTest() : m_config("XDG_CONFIG_HOME", m_dir.path() + "/config") {}

  void open(std::initializer_list<std::pair<std::string, std::string>> files) {
    root = m_dir.path() + "/p";
    write_text_file(root + "/.brackle/project.json", R"({"name": "p"})");
    for (const auto& [name, text] : files) write_text_file(root + "/" + name, text);
    open_project(app, root, root);
    wait_for_index();
  }

  void wait_for_index() {
    ASSERT_TRUE(testing::wait_for_analysis(app, [&] { app_tick(app, m_now_ms += 10); }));
  }

  // Ticks until a rename's closed files are written and the analysis has read them.
  void wait_for_rename() {
    ASSERT_TRUE(bh::test::wait_until([&] { return !app.project.rename_planner && !app.project.rename && testing::analysis_settled(app); },
                                     [&] { app_tick(app, m_now_ms += 10); }))
        << "the rename did not finish and the analysis settle within " << bh::test::WAIT_LIMIT.count() << " s";
  }

  const analysis::SymbolIndex& index() { return *app.services.analysis->project_analysis()->live_index(); }

  // Opens the file in a tab with the caret at (line, column), from 0.
  void caret_in(const std::string& name, std::uint64_t line, std::uint64_t column) {
    ASSERT_TRUE(open_path_in_tab(app, root + "/" + name).ok());
    app.editor_pane.editor.buffer->primary() = editor::Cursor{};
    app.editor_pane.editor.buffer->primary().set_caret({line, column});
  }

  std::string file(const std::string& name) { return read_text_file(root + "/" + name); }

  // Frames from here on are drawn on a recording device, their text runs kept for `drew`.
  void record_frames() {
    render::testing::RecordingDevice* device = nullptr;
    app.renderer = bh::test::make_recording_renderer(device);
    app.workbench.recorder = &recorder;
  }
  void stop_recording() {
    app.workbench.recorder = nullptr;
    app.renderer.reset();
  }
  bool drew(std::string_view text) const {
    return std::any_of(recorder.runs.begin(), recorder.runs.end(), [&](const ui::TextRun& run) { return run.text == text; });
  }

  bh::test::TempDir m_dir;
  io::test::ScopedEnv m_config;
  testing::HeldWorkerIo m_held;  // outlives the App whose analysis may read through it
  ui::DrawRecorder recorder;  // outlives the App that draws into it
  TestApp fresh;
  App& app = fresh.app;
  std::string root;
  std::int64_t m_now_ms = 1'000'000;
};

TEST(WordAtTest, TheWordTouchingTheCaret) {
  editor::TextBuffer buffer;
  editor::buffer_insert(buffer, "var gold_2 = ok  x");
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "var"}, {3, "var"}, {4, "gold_2"}, {10, "gold_2"}, {11, ""}, {15, "ok"}, {16, ""}, {17, "x"}, {40, "x"}};
  for (const auto& [column, word] : cases) {
    SCOPED_TRACE(column);
    EXPECT_EQ(word_at(buffer, 0, column), word);
  }
  EXPECT_EQ(word_at(buffer, 5, 0), "") << "no such line";
}

TEST(SymbolNameTest, OnlyIdentifiersThatAreNoKeywords) {
  for (std::string_view name : {"silver", "_x", "Gold2", "list"}) EXPECT_TRUE(is_valid_symbol_name(name)) << name;
  for (std::string_view name : {"", "2gold", "gold-2", "var", "fn", "if", "gold.x", "gül"}) {
    EXPECT_FALSE(is_valid_symbol_name(name)) << name;
  }
}

TEST_F(ReferencesTest, AWordUsedSixtyTimesListsFiftyReferencesByPathAndLine) {
  open({{"c.vesk", uses("gold", 10, false)}, {"a.vesk", uses("gold", 10, true)}, {"b.vesk", uses("gold", 10, false)}});
  const std::vector<WordOccurrence> all = find_word_occurrences(index(), *app.io, "gold", 0);
  ASSERT_EQ(all.size(), 61u);
  const std::vector<WordOccurrence> found = find_word_occurrences(index(), *app.io, "gold", REFERENCE_LIMIT);
  ASSERT_EQ(found.size(), 50u);
  EXPECT_TRUE(std::is_sorted(found.begin(), found.end(), [](const WordOccurrence& x, const WordOccurrence& y) {
    return x.path != y.path ? x.path < y.path : x.line < y.line;
  }));
  EXPECT_EQ(found.front().path, root + "/a.vesk");
  EXPECT_EQ(found.front().preview, "var gold = 0");
  // Two uses on one line keep the index's order: the left one first.
  EXPECT_EQ(found[1].line, found[2].line);
  EXPECT_LT(found[1].column, found[2].column);

  caret_in("b.vesk", 0, 2);
  find_references_command(app.docs, app.editor_pane, app.overlays, app.services, app.project, *app.io);
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.style, ModalStyle::location_list);
  EXPECT_EQ(app.overlays.modal.message, "References");
  ASSERT_EQ(app.overlays.modal.rows.size(), 50u);
  EXPECT_EQ(app.overlays.modal.rows[0].label, "a.vesk:1");

  // Picking an entry goes to its line and column.
  answer_modal_pick(app.overlays.modal, 2);
  handle_modal_response(app);
  EXPECT_EQ(app.docs.tabs.active_tab()->path, root + "/a.vesk");
  EXPECT_EQ(app.editor_pane.editor.buffer->primary().caret(),
            (editor::TextPosition{found[2].line - 1, found[2].column - 1}));
  EXPECT_EQ(app.editor_pane.navigation.back.back().path, root + "/b.vesk") << "the jump's start is recorded";
}

TEST_F(ReferencesTest, AnUnknownWordFindsNoReferences) {
  open({{"a.vesk", "var gold = 0\n// nothing\n"}});
  caret_in("a.vesk", 1, 4);
  find_references_command(app.docs, app.editor_pane, app.overlays, app.services, app.project, *app.io);
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.message, "No references found");
  EXPECT_EQ(app.overlays.modal.buttons, std::vector<ButtonCode>{ButtonCode::ok});
}

// A file the index shows using the word but that cannot be read is not left out in
// silence: the list's title, or the message when nothing could be listed, names it.
TEST_F(ReferencesTest, FilesThatCannotBeReadAreNamedByTheReferences) {
  open({{"a.vesk", uses("gold", 1, true)}, {"b.vesk", uses("gold", 2, false)}});
  caret_in("a.vesk", 0, 5);
  // Behind the index's back a folder takes the file's place: there is no file to read.
  std::filesystem::remove(root + "/b.vesk");
  std::filesystem::create_directory(root + "/b.vesk");
  find_references_command(app.docs, app.editor_pane, app.overlays, app.services, app.project, *app.io);
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.style, ModalStyle::location_list);
  EXPECT_EQ(app.overlays.modal.message, "References; could not read 1 file: b.vesk");
  EXPECT_EQ(app.overlays.modal.rows.size(), 3u) << "a.vesk's uses are listed";

  // The open tab keeps the word under the caret, but no file holding it can be read.
  std::filesystem::remove(root + "/a.vesk");
  std::filesystem::create_directory(root + "/a.vesk");
  find_references_command(app.docs, app.editor_pane, app.overlays, app.services, app.project, *app.io);
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.style, ModalStyle::message);
  EXPECT_EQ(app.overlays.modal.message, "No references found; could not read 2 files");
}

TEST(UnreadFilesNoteTest, NamesTheFilesThatFitAndCountsTheRest) {
  const std::vector<std::string> one = {"/p/b.vesk"};
  const std::vector<std::string> three = {"/p/a.vesk", "/p/b.vesk", "/p/c.vesk"};
  const std::vector<std::string> long_name = {"/p/" + std::string(60, 'x') + ".vesk"};
  struct Case {
    const std::vector<std::string>* unread;
    std::size_t room;
    std::string note;
  };
  const std::vector<std::string> none;
  const std::vector<Case> cases = {
      {&none, 10, "References"},
      {&one, 56, "References; could not read 1 file: b.vesk"},
      {&three, 58, "References; could not read 3 files: a.vesk, b.vesk, c.vesk"},
      {&three, 57, "References; could not read 3 files: a.vesk, and 2 more"},
      {&three, 40, "References; could not read 3 files"},
      {&long_name, 56, "References; could not read 1 file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(with_unread_files("References", *c.unread, c.room), c.note);
  }
}

TEST_F(ReferencesTest, GoToDefinitionOpensTheFileThatDefinesTheWord) {
  open({{"a.vesk", "gold = 1\n"}, {"b.vesk", "// the purse\nvar gold = 0\n"}});
  caret_in("a.vesk", 0, 1);
  goto_definition_command(app, app.workbench.editor_pane, app.renderer.get(), app.input);
  ASSERT_NE(app.docs.tabs.active_tab(), nullptr);
  EXPECT_EQ(app.docs.tabs.active_tab()->path, root + "/b.vesk");
  EXPECT_EQ(app.editor_pane.editor.buffer->primary().caret(), (editor::TextPosition{1, 4}));
  ASSERT_EQ(app.editor_pane.navigation.back.size(), 1u);
  EXPECT_EQ(app.editor_pane.navigation.back[0], (NavPoint{root + "/a.vesk", 0, 1}));

  caret_in("a.vesk", 0, 6);  // on "=": no word
  goto_definition_command(app, app.workbench.editor_pane, app.renderer.get(), app.input);
  EXPECT_EQ(app.docs.tabs.active_tab()->path, root + "/a.vesk");
}

TEST_F(ReferencesTest, RenameRewritesAnOpenTabAsOneUndoStepAndClosedFilesOnDisk) {
  open({{"a.vesk", uses("gold", 2, true)}, {"b.vesk", uses("gold", 3, false)}});
  caret_in("a.vesk", 0, 5);
  // An unsaved edit of its own, before the rename (below the uses, so the index's
  // positions still hold).
  app.editor_pane.editor.buffer->primary().set_caret({3, 0});
  editor::buffer_insert(*app.editor_pane.editor.buffer, "// mine");
  app.docs.tabs.active_tab()->dirty = true;
  app.editor_pane.editor.buffer->primary().set_caret({0, 5});

  rename_symbol_command(app.docs, app.editor_pane, app.overlays, app.services);
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.message, "Rename symbol:");
  EXPECT_EQ(app.overlays.modal.field.text, "gold");
  EXPECT_EQ(app.overlays.modal.field.caret, 4u);
  answer_modal_text(app.overlays.modal, "silver");
  handle_modal_response(app);
  wait_for_rename();

  const editor::TextBuffer& buffer = *app.docs.tabs.active_tab()->buffer;
  EXPECT_EQ(editor::buffer_text(buffer), "var silver = 0\nsilver = silver\nsilver = silver\n// mine");
  EXPECT_FALSE(app.docs.tabs.active_tab()->dirty) << "the tab holds what the rename wrote";
  EXPECT_EQ(file("a.vesk"), editor::buffer_text(buffer)) << "the whole buffer is written";
  EXPECT_EQ(file("b.vesk"), uses("silver", 3, false));
  EXPECT_EQ(buffer.primary().caret(), (editor::TextPosition{0, 5})) << "the caret stays";

  editor::undo(*app.docs.tabs.active_tab()->buffer);
  EXPECT_EQ(editor::buffer_text(buffer), "var gold = 0\ngold = gold\ngold = gold\n// mine");
  EXPECT_TRUE(app.docs.tabs.active_tab()->dirty) << "the undone rename is not on disk";

  // The index was told: the old name is gone from the rewritten closed file.
  EXPECT_TRUE(find_word_occurrences(index(), *app.io, "silver", 0).size() >= 9u);
}

TEST_F(ReferencesTest, RefusedNewNamesChangeNothing) {
  open({{"a.vesk", uses("gold", 1, true)}});
  caret_in("a.vesk", 0, 5);
  for (std::string_view name : {"var", "2gold", "gold-2", "gold"}) {
    SCOPED_TRACE(name);
    apply_symbol_rename(app, "gold", name);
    EXPECT_EQ(file("a.vesk"), uses("gold", 1, true));
    EXPECT_FALSE(app.docs.tabs.active_tab()->dirty);
  }
  caret_in("a.vesk", 0, 1);  // "var" is a keyword: no prompt
  rename_symbol_command(app.docs, app.editor_pane, app.overlays, app.services);
  EXPECT_FALSE(app.overlays.modal.open);
}

TEST_F(ReferencesTest, StalePositionsAreSkippedAndCounted) {
  open({{"a.vesk", "var gold = 0\ngold = 1\n"}, {"b.vesk", "gold = 2\ngold = 3\n"}});
  std::vector<FileRewrite> planned = rename_plan(index(), "gold");
  ASSERT_EQ(planned.size(), 2u);
  ASSERT_EQ(planned[0].spots.size() + planned[1].spots.size(), 4u);
  // Behind the index's back: b's first line grew shorter than the name's end, a's first
  // line no longer holds the name where the index says.
  write_text_file(root + "/b.vesk", "go\ngold = 3\n");
  caret_in("a.vesk", 0, 0);
  app.editor_pane.editor.buffer->primary().set_caret({0, 0});
  editor::buffer_insert(*app.editor_pane.editor.buffer, "  ");

  std::unique_ptr<RenameJob> job =
      start_rename(*app.io, app.docs.tabs, app.docs.source_cache, std::move(planned), "gold", "silver");
  job->start();
  const RenameOutcome outcome = job->finish();
  EXPECT_EQ(outcome.replaced, 2u);
  EXPECT_EQ(outcome.skipped, 2u);
  EXPECT_EQ(outcome.files, (std::vector<std::string>{root + "/a.vesk", root + "/b.vesk"})) << "the tab's and the closed file";
  EXPECT_EQ(file("b.vesk"), "go\nsilver = 3\n");
  EXPECT_EQ(editor::buffer_text(*app.docs.tabs.active_tab()->buffer), "  var gold = 0\nsilver = 1\n");
}

// A file the rename cannot rewrite keeps its old text, and the outcome names it instead
// of counting it among the files renamed.
TEST_F(ReferencesTest, AFileTheRenameCannotRewriteIsNamedInTheOutcome) {
  open({{"a.vesk", uses("gold", 1, true)}, {"b.vesk", uses("gold", 2, false)}});
  std::vector<FileRewrite> planned = rename_plan(index(), "gold");
  ASSERT_EQ(planned.size(), 2u);
  // Behind the index's back a folder takes the file's place: there is no file to read.
  std::filesystem::remove(root + "/b.vesk");
  std::filesystem::create_directory(root + "/b.vesk");

  std::unique_ptr<RenameJob> job =
      start_rename(*app.io, app.docs.tabs, app.docs.source_cache, std::move(planned), "gold", "silver");
  job->start();
  const RenameOutcome outcome = job->finish();
  EXPECT_EQ(outcome.replaced, 3u);
  EXPECT_EQ(outcome.files, std::vector<std::string>{root + "/a.vesk"});
  EXPECT_EQ(outcome.not_renamed, std::vector<std::string>{root + "/b.vesk"});
  EXPECT_EQ(file("a.vesk"), uses("silver", 1, true));
}

// A story of a mebibyte and more is indexed like any other, so a rename reaches it: the
// bough's head in one file, its diverts in the large file that one includes.
TEST_F(ReferencesTest, ARenameRewritesALargeIncludedStory) {
  const std::string comment = "    // " + std::string(80, '-') + "\n";
  std::string big = "=== BIG {\n";
  for (int i = 0; i < 12'885; ++i) big += comment + "    => HUB\n";
  big += "}\n";
  ASSERT_GE(big.size(), analysis::LARGE_SOURCE_BYTES);
  open({{"a.vesk", "include \"big.vesk\"\n=== HUB {\n    fin\n}\n"}, {"big.vesk", big}});
  caret_in("a.vesk", 1, 5);
  rename_symbol_command(app.docs, app.editor_pane, app.overlays, app.services);
  ASSERT_TRUE(app.overlays.modal.open) << "the index knows HUB";
  answer_modal_text(app.overlays.modal, "PORT");
  handle_modal_response(app);
  wait_for_rename();

  std::string renamed = "=== BIG {\n";
  for (int i = 0; i < 12'885; ++i) renamed += comment + "    => PORT\n";
  renamed += "}\n";
  // Compared as a truth, not printed: the text runs to more than a mebibyte.
  EXPECT_TRUE(file("big.vesk") == renamed) << "every divert in big.vesk names PORT";
  EXPECT_EQ(file("a.vesk"), "include \"big.vesk\"\n=== PORT {\n    fin\n}\n");
  EXPECT_TRUE(find_word_occurrences(index(), *app.io, "HUB", 0).empty()) << "the analysis read the large file again";
  EXPECT_EQ(find_word_occurrences(index(), *app.io, "PORT", 0).size(), 12'886u);
}

// The closed files of a rename are the rename's threads' work: the main thread reads and
// writes none of them, and while the threads are held the window keeps drawing the count
// of files and takes keys; once they go on, every file holds the new name and the index
// knows it.
TEST_F(ReferencesTest, ARenameRewritesClosedFilesWhileTheEditorGoesOn) {
  app.io = &m_held;
  open({{"a.vesk", uses("gold", 2, true)}, {"b.vesk", uses("gold", 3, false)}, {"c.vesk", uses("gold", 1, false)}});
  caret_in("a.vesk", 0, 5);
  record_frames();
  auto turn = [&] {
    recorder.runs.clear();
    app_tick(app, m_now_ms += 16);
    ASSERT_TRUE(build_frame(app).ok());
  };
  (void)m_held.take_own_story_files();

  m_held.close_gate();
  apply_symbol_rename(app, "gold", "silver");
  ASSERT_TRUE(m_held.wait_until_held()) << "the rename's threads came to a closed file";
  turn();
  EXPECT_TRUE(drew("Renaming: 0/2"));
  app.editor_pane.editor.buffer->primary().set_caret({3, 0});
  testing::type_text(app, "// typed");
  turn();
  EXPECT_EQ(app.editor_pane.editor.buffer->line_text(3), "// typed");
  EXPECT_EQ(file("b.vesk"), uses("gold", 3, false)) << "held";

  m_held.open_gate();
  wait_for_rename();
  EXPECT_EQ(file("b.vesk"), uses("silver", 3, false));
  EXPECT_EQ(file("c.vesk"), uses("silver", 1, false));
  EXPECT_TRUE(find_word_occurrences(index(), *app.io, "gold", 0).empty()) << "the analysis read the files again";
  // The open file's save, and its temporary, are the main thread's own.
  const auto is_open_file = [&](const std::string& path) {
    const std::optional<io::TemporaryName> temporary = io::parse_temporary_name(io::path_base_name(path));
    return path == root + "/a.vesk" || (io::path_dir_name(path) == root && temporary && temporary->target == "a.vesk");
  };
  for (const std::string& path : m_held.take_own_story_files()) {
    EXPECT_TRUE(is_open_file(path)) << "the main thread touched " << path;
  }
  stop_recording();
  app.io = &io::system_io();
}

// A large project's rename is planned a slice of files per tick, with the count in the
// status line and keys taken meanwhile; it writes what a rename planned at once writes.
TEST_F(ReferencesTest, ARenamePlannedInSlicesWritesWhatOnePlannedAtOnceWrites) {
  open({{"a.vesk", uses("gold", 2, true)},
        {"b.vesk", uses("gold", 3, false)},
        {"c.vesk", "var other = 1\n"},
        {"d.vesk", uses("gold", 1, false)}});
  caret_in("a.vesk", 0, 5);
  record_frames();
  app.project.rename_plan_slice = 1;

  apply_symbol_rename(app, "gold", "silver");
  ASSERT_TRUE(app.project.rename_planner != nullptr) << "one file of four planned in the first turn";
  EXPECT_FALSE(app.project.rename);
  EXPECT_EQ(file("b.vesk"), uses("gold", 3, false));
  recorder.runs.clear();
  ASSERT_TRUE(build_frame(app).ok());
  EXPECT_TRUE(drew("Planning rename: 1/4"));
  // A key while the plan goes on lands in the tab, and the rename later keeps it.
  app.editor_pane.editor.buffer->primary().set_caret({3, 0});
  testing::type_text(app, "// typed");
  app_tick(app, m_now_ms += 16);
  EXPECT_EQ(app.editor_pane.editor.buffer->line_text(3), "// typed");
  wait_for_rename();

  EXPECT_EQ(editor::buffer_text(*app.docs.tabs.active_tab()->buffer), uses("silver", 2, true) + "// typed");
  EXPECT_EQ(file("a.vesk"), uses("silver", 2, true) + "// typed");
  EXPECT_EQ(file("b.vesk"), uses("silver", 3, false));
  EXPECT_EQ(file("c.vesk"), "var other = 1\n");
  EXPECT_EQ(file("d.vesk"), uses("silver", 1, false));
  EXPECT_TRUE(find_word_occurrences(index(), *app.io, "gold", 0).empty());

  // Closing the project under a plan finishes it first, as it finishes a running rename.
  apply_symbol_rename(app, "silver", "copper");
  ASSERT_TRUE(app.project.rename_planner != nullptr);
  finish_rename(app);
  EXPECT_FALSE(app.project.rename_planner);
  EXPECT_EQ(file("b.vesk"), uses("copper", 3, false));
  EXPECT_EQ(file("d.vesk"), uses("copper", 1, false));
  stop_recording();
}

}  // namespace references_test
}  // namespace bh::app
