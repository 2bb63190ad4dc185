// The project workspace inside the application, without a window: opening projects the
// ways the workbench does, the tabs shown in the editor pane, workspace.json between two
// visits, the unsaved-changes question before a tab closes and before the program quits.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/app_fixture.h"
#include "app/commands/bookmark.h"
#include "app/workspace/documents.h"
#include "app/loop/main_loop.h"
#include "app/overlays/modal.h"
#include "app/workspace/projects.h"
#include "app/commands/story.h"
#include "io/config_home.h"
#include "io/file_util.h"
#include "io/forwarding_io.h"
#include "io/log.h"
#include "io/log_fixtures.h"
#include "platform/folder_dialog.h"
#include "project/actor_notes.h"
#include "project/recents.h"
#include "runner/story_view.h"
#include "runner/test_panel.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "support/wait.h"

namespace bh::app {
namespace project_workspace_test {

using testing::AppFixture;
using testing::TestApp;

using bh::test::read_text_file;
using bh::test::write_text_file;

class FailingWriteIo final : public io::ForwardingIo {
 public:
  Result<io::File> create_file(std::string_view, io::CreateMode) override { return fail(Error::NoSpaceLeft); }
};

// Holds another thread's listing of the actors folder until the gate opens.
class HeldActorsIo final : public io::ForwardingIo {
 public:
  Result<io::Dir> open_dir(std::string_view path) override {
    if (path.ends_with("/.brackle/actors") && std::this_thread::get_id() != m_owner) {
      std::unique_lock lock(m_mutex);
      m_held = true;
      m_changed.notify_all();
      m_changed.wait(lock, [this] { return m_open; });
    }
    return io::ForwardingIo::open_dir(path);
  }
  bool wait_until_held() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, bh::test::WAIT_LIMIT, [this] { return m_held; });
  }
  void open_gate() {
    {
      std::lock_guard lock(m_mutex);
      m_open = true;
    }
    m_changed.notify_all();
  }

 private:
  std::thread::id m_owner = std::this_thread::get_id();
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;
  bool m_open = false;
};

class ProjectWorkspaceTest : public AppFixture {
 protected:
  ProjectWorkspaceTest() : m_config("XDG_CONFIG_HOME", m_dir.path() + "/config") {}
  // The files hold plain words, not stories: saving them must not format them.
  void SetUp() override {
    AppFixture::SetUp();
    config::live_settings().format_on_save = false;
  }

  std::string path(const std::string& name) const { return m_dir.path() + "/" + name; }
  // A project with a description and the given story files.
  std::string make_project(const std::string& name, std::initializer_list<std::string> files = {}) {
    const std::string root = path(name);
    write_text_file(root + "/.brackle/project.json", "{\"name\": \"" + name + "\"}");
    for (const std::string& file : files) write_text_file(root + "/" + file, "text of " + file);
    return root;
  }
  void type(std::string_view text) {
    ASSERT_TRUE(app.editor_pane.editor.buffer);
    editor::buffer_insert(*app.editor_pane.editor.buffer, text);
  }
  void answer(ButtonCode button) {
    ASSERT_TRUE(app.overlays.modal.open);
    answer_modal_button(app.overlays.modal, button);
    app_tick(app, 1000);
  }

  bh::test::TempDir m_dir;
  io::test::ScopedEnv m_config;
  HeldActorsIo m_held_actors;  // outlives the App whose workers may read through it
  TestApp fresh;
  App& app = fresh.app;
};

// Project state that cannot be written is not lost in silence. With `.brackle` a link to
// elsewhere every write of the project's state is refused (the file hashes on the worker
// too), and the user is told when the project opens, naming the folder; the refusals after
// it (a bookmark, the workspace at close) say nothing more.
TEST_F(ProjectWorkspaceTest, AStateFolderThatIsALinkIsToldOnceNamingIt) {
  const std::string root = path("linked");
  write_text_file(path("elsewhere/project.json"), R"({"name": "linked"})");
  write_text_file(root + "/a.vesk", "a");
  std::filesystem::create_directory_symlink(path("elsewhere"), root + "/.brackle");
  open_project(app, root, root);
  EXPECT_EQ(app.editor_pane.editor.status_message,
            "Project state not saved: cannot write in " + root + "/.brackle (IsSymlink)");
  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
  editor::set_status_message(app.editor_pane.editor, "");
  toggle_bookmark_at_cursor(app);
  menu_close_project(app);
  EXPECT_EQ(app.editor_pane.editor.status_message, "") << "the folder is named once";
  EXPECT_FALSE(std::filesystem::exists(path("elsewhere/bookmarks.json")));
  EXPECT_FALSE(std::filesystem::exists(path("elsewhere/workspace.json")));
}

// A write that fails in a real `.brackle` folder is told too, at the first failure: here
// a link planted as bookmarks.json, which no write follows.
TEST_F(ProjectWorkspaceTest, ABookmarkWriteThatFailsIsTold) {
  const std::string root = make_project("moor", {"a.vesk"});
  std::filesystem::create_symlink(path("nowhere.json"), root + "/.brackle/bookmarks.json");
  open_project(app, root, root);
  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
  EXPECT_EQ(app.editor_pane.editor.status_message, "");
  toggle_bookmark_at_cursor(app);
  EXPECT_EQ(app.editor_pane.editor.status_message,
            "Bookmarks not saved: cannot write in " + root + "/.brackle (IsSymlink)");
  EXPECT_FALSE(std::filesystem::exists(path("nowhere.json")));
}

// A configuration folder that cannot be made (a file stands in its place) keeps neither
// the log nor the settings: the user is told once at start-up, naming it, and not again
// when the settings are saved.
TEST_F(ProjectWorkspaceTest, AConfigurationFolderThatCannotBeWrittenIsToldOnce) {
  write_text_file(path("config/brackle"), "a file where the folder goes");
  io::close_log();
  io::open_log(*app.io);
  ASSERT_FALSE(io::log_enabled());
  check_config_folder(app.state_notices, app.editor_pane, app.frame);
  EXPECT_EQ(app.editor_pane.editor.status_message, "Settings and log not saved: cannot write in " + path("config/brackle"));
  editor::set_status_message(app.editor_pane.editor, "");
  save_app_settings(app);
  EXPECT_EQ(app.editor_pane.editor.status_message, "");
}

// With the log in place but settings.json impossible to replace, saving the settings says so.
TEST_F(ProjectWorkspaceTest, SettingsThatCannotBeSavedAreTold) {
  std::filesystem::create_directories(path("config/brackle/settings.json"));
  save_app_settings(app);
  EXPECT_TRUE(app.editor_pane.editor.status_message.starts_with("Settings not saved: cannot write in " +
                                                                path("config/brackle") + " ("))
      << app.editor_pane.editor.status_message;
}

TEST_F(ProjectWorkspaceTest, ANestedFolderOpensItsProjectWithTheTreeOnTheFolder) {
  const std::string root = make_project("moor", {"chapters/one.vesk"});
  find_and_open_project(app, root + "/chapters");
  EXPECT_EQ(app.project.project_root, root);
  EXPECT_EQ(app.project.file_tree.root, root + "/chapters") << "the tree shows the folder that was chosen";
  EXPECT_EQ(app.project.file_tree.extensions, std::vector<std::string>{".vesk"});
  ASSERT_EQ(app.project.file_tree.rows.size(), 1u);
  EXPECT_EQ(app.project.file_tree.rows[0].name, "one.vesk");
  EXPECT_EQ(app.project.file_tree.title, "moor");
  EXPECT_FALSE(app.overlays.modal.open);
  (void)app.project.open_chores.wait();  // the recents are written beside the open
  const auto recents = project::load_recents(*app.io, path("config/brackle"));
  ASSERT_EQ(recents.size(), 1u);
  EXPECT_EQ(recents[0].path, root);
  EXPECT_EQ(recents[0].name, "moor");
}

TEST_F(ProjectWorkspaceTest, OutsideAnyProjectYesCreatesAndOpensOne) {
  std::filesystem::create_directories(path("draft"));
  find_and_open_project(app, path("draft"));
  EXPECT_TRUE(app.project.project_root.empty());
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.message, "No project found. Create a new brackle?");
  EXPECT_EQ(app.overlays.modal.buttons, (std::vector<ButtonCode>{ButtonCode::yes, ButtonCode::no}));
  EXPECT_EQ(app.overlays.pending_action.kind, ModalKind::project_not_found);

  answer(ButtonCode::no);
  EXPECT_TRUE(app.project.project_root.empty());
  EXPECT_FALSE(std::filesystem::exists(path("draft/.brackle")));

  find_and_open_project(app, path("draft"));
  answer(ButtonCode::yes);
  EXPECT_EQ(app.project.project_root, path("draft"));
  EXPECT_EQ(read_text_file(path("draft/.brackle/project.json")), "{\n  \"name\": \"draft\"\n}");
  EXPECT_EQ(app.project.file_tree.title, "draft");

  // A description that appeared before the answer is kept as it is.
  std::filesystem::create_directories(path("other"));
  find_and_open_project(app, path("other"));
  write_text_file(path("other/.brackle/project.json"), R"({"name": "Mine", "description": "kept"})");
  answer(ButtonCode::yes);
  EXPECT_EQ(read_text_file(path("other/.brackle/project.json")), R"({"name": "Mine", "description": "kept"})");
  EXPECT_EQ(app.project.file_tree.title, "Mine");
}

// A typed folder that is not there is named in the question; Yes makes only that folder,
// and a project that cannot be made is not left unsaid.
TEST_F(ProjectWorkspaceTest, TheQuestionNamesAFolderThatIsNotThere) {
  std::filesystem::create_symlink(path("loop_b"), path("loop_a"));
  std::filesystem::create_symlink(path("loop_a"), path("loop_b"));
  const struct {
    const char* folder;
    const char* message;
  } cases[] = {
      {"fresh", "No project found. Create a new brackle? The folder \"fresh\" does not exist yet."},
      {"typo/fresh", "No project found. Create a new brackle? Neither \"fresh\" nor the folder it would be made in exists."},
      {"loop_a", "No project found. Create a new brackle? \"loop_a\" is a link that points back into itself."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    find_and_open_project(app, path(c.folder));
    ASSERT_TRUE(app.overlays.modal.open);
    EXPECT_EQ(app.overlays.modal.message, c.message);
    answer(ButtonCode::no);
  }

  find_and_open_project(app, path("typo/fresh"));
  answer(ButtonCode::yes);
  EXPECT_TRUE(app.project.project_root.empty());
  EXPECT_FALSE(std::filesystem::exists(path("typo"))) << "no tree of folders grows from a mistyped path";
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.message, "No project created in fresh (FileNotFound)");
  answer(ButtonCode::ok);

  find_and_open_project(app, path("fresh"));
  answer(ButtonCode::yes);
  EXPECT_EQ(app.project.project_root, path("fresh"));
  EXPECT_EQ(read_text_file(path("fresh/.brackle/project.json")), "{\n  \"name\": \"fresh\"\n}");
}

TEST_F(ProjectWorkspaceTest, TheActiveTabIsWhatTheEditorShows) {
  const std::string root = make_project("p", {"a.vesk", "b.md"});
  open_project(app, root, root);
  EXPECT_EQ(app.editor_pane.editor.buffer, app.docs.scratch_buffer.get()) << "no tab yet: the placeholder";
  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
  ASSERT_TRUE(open_path_in_tab(app, root + "/b.md").ok());
  EXPECT_EQ(app.editor_pane.editor.buffer, app.docs.tabs[1].buffer.get());
  EXPECT_EQ(app.editor_pane.editor.path, root + "/b.md");
  EXPECT_EQ(app.docs.shown.language, project::DocumentLanguage::markdown);
  EXPECT_EQ(app.docs.shown.cache_entry, app.docs.source_cache.find(root + "/b.md"));
  EXPECT_EQ(status_line_text(app.editor_pane.editor), "Ln 1, Col 1");

  app.chrome.editor_frame.scroll = 240;
  activate_tab(app, 0);
  EXPECT_EQ(app.editor_pane.editor.buffer, app.docs.tabs[0].buffer.get());
  EXPECT_EQ(app.docs.shown.language, project::DocumentLanguage::vesk);
  EXPECT_EQ(app.chrome.editor_frame.scroll, 0);
  activate_tab(app, 1);
  EXPECT_EQ(app.chrome.editor_frame.scroll, 240) << "each tab keeps its own scroll";

  // Typing goes into the shown tab through the editor and marks it.
  type("edit ");
  EXPECT_TRUE(app.docs.tabs[1].dirty);
  EXPECT_FALSE(app.docs.tabs[0].dirty);
  EXPECT_TRUE(app.docs.shown.retokenize);

  // An index past the end closes nothing and leaves the pane without a document, so no
  // tab is active for keys and saves to reach.
  close_tab_at(app, 5);
  ASSERT_EQ(app.docs.tabs.size(), 2u);
  EXPECT_FALSE(app.docs.tabs.active_index());
  EXPECT_EQ(app.editor_pane.editor.buffer, app.docs.scratch_buffer.get());
  EXPECT_TRUE(app.editor_pane.editor.path.empty());

  close_tab_at(app, 1);
  close_tab_at(app, 0);
  EXPECT_TRUE(app.docs.tabs.empty());
  EXPECT_EQ(app.editor_pane.editor.buffer, app.docs.scratch_buffer.get());
  EXPECT_EQ(app.docs.shown.cache_entry, nullptr);
  EXPECT_EQ(app.docs.source_cache.size(), 0u);
}

TEST_F(ProjectWorkspaceTest, TheWorkspaceComesBackOnTheNextVisit) {
  const std::string root = make_project("p", {"a.vesk", "b.vesk", "c.vesk"});
  open_project(app, root, root);
  for (const char* name : {"a.vesk", "b.vesk", "c.vesk"}) ASSERT_TRUE(open_path_in_tab(app, root + "/" + name).ok());
  ASSERT_TRUE(open_builtin_document(app, SYNTAX_DOC_PATH, "Syntax", "# Syntax").ok());
  activate_tab(app, 1);
  type("unsaved ");
  app.chrome.sidebar_view = project::SidebarView::search;
  app.chrome.right_panel_view = project::RightPanelView::flow_graph;
  app.chrome.story_panel_open = true;
  app.chrome.story_panel_width = 450;

  // Opening the open project again writes its workspace, saves the unsaved tab and
  // brings the same tabs back with the same one active.
  open_project(app, root, root);
  EXPECT_EQ(read_text_file(root + "/b.vesk"), "unsaved text of b.vesk");
  ASSERT_EQ(app.docs.tabs.size(), 3u) << "the built-in document is not remembered";
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(app.docs.tabs[i].dirty);
  EXPECT_EQ(app.docs.tabs.active_index(), 1u);
  EXPECT_EQ(app.editor_pane.editor.buffer, app.docs.tabs[1].buffer.get());
  EXPECT_EQ(app.chrome.sidebar_view, project::SidebarView::files) << "the search view comes back as files";
  EXPECT_EQ(app.chrome.right_panel_view, project::RightPanelView::flow_graph);
  EXPECT_TRUE(app.chrome.story_panel_open);
  EXPECT_FLOAT_EQ(app.chrome.story_panel_width, 450);

  // Another project starts from its own state, its tree from the top.
  const std::string other = make_project("other");
  app.chrome.sidebar_scroll = 400;
  open_project(app, other, other);
  EXPECT_TRUE(app.docs.tabs.empty());
  EXPECT_EQ(app.chrome.sidebar_scroll, 0);

  // A remembered tab whose file is gone is skipped; an active index past the reopened
  // tabs leaves the last one active.
  write_text_file(root + "/.brackle/workspace.json",
             R"({"open_tabs": [")" + root + R"(/gone.vesk", ")" + root + R"(/c.vesk"], "active_tab_index": 1})");
  open_project(app, root, root);
  ASSERT_EQ(app.docs.tabs.size(), 1u);
  EXPECT_EQ(app.docs.tabs[0].path, root + "/c.vesk");
  EXPECT_EQ(app.docs.tabs.active_index(), 0u);

  // Closing the project writes its state, forgets the locations listed in it and lists
  // the recent projects again.
  open_project(app, other, other);
  std::filesystem::remove(other + "/.brackle/workspace.json");
  app.project.location_list.entries.push_back({other + "/a.vesk", 1, 1});
  app.project.location_list.labels.push_back("a.vesk:1");
  menu_close_project(app);
  EXPECT_TRUE(app.project.project_root.empty());
  EXPECT_TRUE(app.project.location_list.entries.empty());
  EXPECT_TRUE(app.project.location_list.labels.empty());
  EXPECT_TRUE(std::filesystem::exists(other + "/.brackle/workspace.json"));
  EXPECT_FALSE(app.project.recent_projects.loaded);
  app_tick(app, 1000);
  ASSERT_TRUE(app.project.recent_projects.loaded);
  ASSERT_EQ(app.project.recent_projects.rows.size(), 2u);
  EXPECT_EQ(app.project.recent_projects.rows[0].path, other);

  // A copy of the project opens its own files, not those of the folder it came from.
  open_project(app, root, root);
  for (const char* name : {"a.vesk", "b.vesk"}) ASSERT_TRUE(open_path_in_tab(app, root + "/" + name).ok());
  const std::string copy = root + "-copy";
  menu_close_project(app);
  std::filesystem::copy(root, copy, std::filesystem::copy_options::recursive);
  open_project(app, copy, copy);
  ASSERT_EQ(app.docs.tabs.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(app.docs.tabs[i].path.starts_with(copy + "/")) << app.docs.tabs[i].path;
}

TEST_F(ProjectWorkspaceTest, ClosingAnUnsavedTabAsksFirst) {
  const std::string root = make_project("p", {"a.vesk", "b.vesk"});
  open_project(app, root, root);
  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
  ASSERT_TRUE(open_path_in_tab(app, root + "/b.vesk").ok());

  request_close_tab(app, app.overlays, 0);
  EXPECT_EQ(app.docs.tabs.size(), 1u) << "a clean tab closes at once";
  type("typed ");
  request_close_tab(app, app.overlays, 0);
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.message, "This file has unsaved changes.");
  EXPECT_EQ(app.overlays.modal.buttons,
            (std::vector<ButtonCode>{ButtonCode::save, ButtonCode::close_without_saving, ButtonCode::cancel}));
  answer(ButtonCode::cancel);
  EXPECT_EQ(app.docs.tabs.size(), 1u);

  // A save that fails keeps the tab and its edits.
  FailingWriteIo failing;
  app.io = &failing;
  request_close_tab(app, app.overlays, 0);
  answer(ButtonCode::save);
  app.io = &io::system_io();
  ASSERT_EQ(app.docs.tabs.size(), 1u);
  EXPECT_TRUE(app.docs.tabs[0].dirty);

  request_close_tab(app, app.overlays, 0);
  answer(ButtonCode::save);
  EXPECT_TRUE(app.docs.tabs.empty());
  EXPECT_EQ(read_text_file(root + "/b.vesk"), "typed text of b.vesk");

  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
  type("lost ");
  request_close_tab(app, app.overlays, 0);
  answer(ButtonCode::close_without_saving);
  EXPECT_TRUE(app.docs.tabs.empty());
  EXPECT_EQ(read_text_file(root + "/a.vesk"), "text of a.vesk");
}

TEST_F(ProjectWorkspaceTest, QuittingAsksAboutEachUnsavedTabAndCancelKeepsRunning) {
  const std::string root = make_project("p", {"a.vesk", "b.vesk", "c.vesk"});
  open_project(app, root, root);
  for (const char* name : {"a.vesk", "b.vesk", "c.vesk"}) {
    ASSERT_TRUE(open_path_in_tab(app, root + "/" + name).ok());
    if (std::string_view(name) != "b.vesk") type("new ");
  }

  request_quit(app);
  EXPECT_TRUE(app.running);
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.pending_action.tab_index, 0u);
  answer(ButtonCode::cancel);
  EXPECT_TRUE(app.running) << "Cancel aborts the quit";
  EXPECT_FALSE(app.overlays.modal.open);

  request_quit(app);
  answer(ButtonCode::save);
  EXPECT_EQ(read_text_file(root + "/a.vesk"), "new text of a.vesk");
  ASSERT_TRUE(app.overlays.modal.open) << "on to the next unsaved tab";
  EXPECT_EQ(app.overlays.pending_action.tab_index, 2u);
  EXPECT_TRUE(app.running);
  answer(ButtonCode::close_without_saving);
  EXPECT_FALSE(app.running);
  EXPECT_EQ(read_text_file(root + "/c.vesk"), "text of c.vesk");
  EXPECT_EQ(app.docs.tabs.size(), 3u) << "the tabs stay for the workspace to remember";
}

// Each question about an unsaved tab shows that tab, so the answer is given about the
// file on screen: the quit's questions in turn, and a close asked from another tab.
TEST_F(ProjectWorkspaceTest, TheUnsavedChangesQuestionShowsItsTab) {
  const std::string root = make_project("p", {"a.vesk", "b.vesk", "c.vesk"});
  open_project(app, root, root);
  for (const char* name : {"a.vesk", "b.vesk", "c.vesk"}) {
    ASSERT_TRUE(open_path_in_tab(app, root + "/" + name).ok());
    if (std::string_view(name) != "b.vesk") type("new ");
  }
  activate_tab(app, 1);

  request_quit(app);
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.pending_action.tab_index, 0u);
  EXPECT_EQ(app.docs.tabs.active_index(), 0u);
  EXPECT_EQ(app.editor_pane.editor.path, root + "/a.vesk");
  answer(ButtonCode::close_without_saving);
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.pending_action.tab_index, 2u);
  EXPECT_EQ(app.editor_pane.editor.path, root + "/c.vesk");
  answer(ButtonCode::cancel);

  activate_tab(app, 1);
  request_close_tab(app, app.overlays, 0);
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.editor_pane.editor.path, root + "/a.vesk");
}

// A story save belongs to the project it was made in: opening another project or closing
// this one forgets it, and a Save never writes a save of another project.
TEST_F(ProjectWorkspaceTest, TheCurrentSaveStaysWithItsProject) {
  const std::string first = make_project("first");
  const std::string second = make_project("second");
  const std::string night = first + "/.brackle/saves/night.json";
  write_text_file(night, "{}");
  open_project(app, first, first);
  remember_current_save(app.docs, app.runner, night);
  EXPECT_EQ(app.runner.story->save_name, "night");

  open_project(app, second, second);
  EXPECT_FALSE(app.docs.current_save.has_value());
  EXPECT_FALSE(app.runner.story->save_name.has_value());

  remember_current_save(app.docs, app.runner, second + "/.brackle/saves/dawn.json");
  menu_close_project(app);
  EXPECT_FALSE(app.docs.current_save.has_value());

  // A save path that leads out of the second project's saves folder is not written while
  // it is open: Save asks for a name instead.
  open_project(app, second, second);
  for (const std::string& elsewhere : {night, second + "/.brackle/saves/../../first/.brackle/saves/night.json"}) {
    SCOPED_TRACE(elsewhere);
    close_modal(app.overlays.modal);
    app.docs.current_save = elsewhere;
    app.runner.story->save_requested = true;
    tick_story_requests(app.runner, app.overlays, app.docs, app.project, *app.io);
    EXPECT_TRUE(app.overlays.modal.open);
    EXPECT_EQ(app.overlays.modal.message, "Save name:");
    EXPECT_EQ(read_text_file(night), "{}");
  }
}

// A story begun in one project ends with it: opening another project or closing this one
// leaves the Story panel empty, with nothing to play on or save, and the Test panel
// without the last batch.
TEST_F(ProjectWorkspaceTest, TheStoryAndTheTestBatchEndWithTheirProject) {
  const std::string tale =
      "=== start {\n    :: \"Hi.\"\n    fork door {\n        ~ \"On\" {\n            :: \"On.\"\n        }\n    }\n}\n";
  const std::string second = make_project("second");
  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "closing the project" : "opening another");
    const std::string first = make_project(closing ? "closed" : "first");
    write_text_file(first + "/tale.vesk", tale);
    open_project(app, first, first);
    runner::StoryView& story = *app.runner.story;
    runner::open_story(story, first + "/tale.vesk", "start", std::nullopt);
    ASSERT_EQ(story.state, runner::StoryState::waiting_for_choice);
    runner::TestPanel& test = *app.runner.test_panel;
    runner::test_story_at(test, first + "/tale.vesk", "start", std::nullopt);
    for (int i = 0; i < 100 && test.state == runner::TestState::running; ++i) runner::test_panel_tick(test);
    ASSERT_EQ(test.state, runner::TestState::finished) << test.status.value_or("");

    if (closing) {
      menu_close_project(app);
    } else {
      open_project(app, second, second);
    }
    EXPECT_EQ(story.state, runner::StoryState::idle);
    EXPECT_TRUE(story.transcript.empty());
    EXPECT_FALSE(story.vm);
    EXPECT_FALSE(story.file.has_value());
    EXPECT_EQ(test.state, runner::TestState::idle);
    EXPECT_TRUE(test.results.empty());
    EXPECT_FALSE(test.file.has_value());
    EXPECT_EQ(test.runs_done, 0u);

    // Save has no story to write: nothing goes into the project now open.
    story.save_requested = true;
    app_tick(app, 2000);
    EXPECT_FALSE(std::filesystem::exists(second + "/.brackle/saves"));
    if (app.overlays.modal.open) dismiss_modal(app.overlays.modal);
  }
}

TEST_F(ProjectWorkspaceTest, AFailedSaveSaysSoNamingTheFileAndTheError) {
  const std::string root = make_project("p", {"a.vesk"});
  open_project(app, root, root);
  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
  type("typed ");
  FailingWriteIo failing;
  app.io = &failing;
  save_all_command(app);
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.message, "Could not save a.vesk: NoSpaceLeft");
  EXPECT_EQ(app.overlays.modal.buttons, std::vector<ButtonCode>{ButtonCode::ok});
  EXPECT_TRUE(app.docs.tabs[0].dirty) << "the tab keeps its mark";
  answer(ButtonCode::ok);

  // On the way out the failure is shown, and then the same tab is asked about again.
  request_quit(app);
  answer(ButtonCode::save);
  EXPECT_EQ(app.overlays.modal.message, "Could not save a.vesk: NoSpaceLeft");
  answer(ButtonCode::ok);
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.pending_action.kind, ModalKind::unsaved_changes);
  EXPECT_EQ(app.overlays.pending_action.tab_index, 0u);
  EXPECT_TRUE(app.running);
  answer(ButtonCode::cancel);

  // A story save, to the current save and under a new name.
  app.io = &io::system_io();
  write_text_file(root + "/tale.vesk", "=== start {\n    :: \"Hi.\"\n}\n");
  runner::open_story(*app.runner.story, root + "/tale.vesk", "start", std::nullopt);
  ASSERT_TRUE(app.runner.story->vm);
  app.io = &failing;
  app.docs.current_save = root + "/.brackle/saves/night.json";
  app.runner.story->save_requested = true;
  app_tick(app, 2000);
  EXPECT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.message, "Could not save night.json: NoSpaceLeft");
  answer(ButtonCode::ok);
  open_save_name_prompt(app.overlays);
  answer_modal_text(app.overlays.modal, "dawn");
  app_tick(app, 3000);
  EXPECT_EQ(app.overlays.modal.message, "Could not save dawn.json: NoSpaceLeft");
  answer(ButtonCode::ok);
  app.io = &io::system_io();

  // A saves folder that links out of the project is refused, and said to be.
  const std::string outside = path("outside");
  std::filesystem::create_directories(outside);
  std::filesystem::remove_all(root + "/.brackle/saves");
  std::filesystem::create_directory_symlink(outside, root + "/.brackle/saves");
  open_save_name_prompt(app.overlays);
  answer_modal_text(app.overlays.modal, "dusk");
  app_tick(app, 4000);
  EXPECT_EQ(app.overlays.modal.message, "Could not save dusk.json: IsSymlink");
  EXPECT_TRUE(std::filesystem::is_empty(outside));
}


// The disk chores of an open run beside the project: the keys are the editor's while the
// actor notes are still being listed, and once the listing is done the names, the cleared
// temporaries and the recents are what the open's own turn used to leave.
TEST_F(ProjectWorkspaceTest, OpeningAProjectClearsWhatAnInterruptedSaveLeftAndListsTheActorsBesideIt) {
  // The id of a process that has ended.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string root = make_project("p", {"a.vesk"});
  const std::string left = root + "/" + io::temporary_name("a.vesk", ended, 0x5eed);
  write_text_file(left, "half a save");
  write_text_file(root + "/.brackle/actors/Mara.md", "");
  write_text_file(root + "/.brackle/actors/Ned.md", "");
  write_text_file(root + "/.brackle/actors/notes.txt", "");

  HeldActorsIo& held = m_held_actors;
  app.io = &held;
  open_project(app, root, root);
  ASSERT_TRUE(held.wait_until_held()) << "the chores came to the actors folder";
  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
  testing::type_text(app, "typed ");
  app_tick(app, 1000);
  EXPECT_EQ(testing::text_of(app), "typed text of a.vesk");
  EXPECT_TRUE(app.project.actor_names.empty()) << "the names wait for their listing";

  held.open_gate();
  ASSERT_TRUE(bh::test::wait_until([&] { return !app.project.actor_names.empty(); }, [&] { app_tick(app, 1016); }))
      << "the actor names were handed over";
  EXPECT_EQ(app.project.actor_names, project::list_actor_names(io::system_io(), project::actors_folder(root)));
  EXPECT_EQ(app.project.actor_names.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_EQ(read_text_file(root + "/a.vesk"), "text of a.vesk");
  const std::vector<project::RecentEntry> recents = project::load_recents(io::system_io(), io::config_dir());
  ASSERT_FALSE(recents.empty());
  EXPECT_EQ(recents.front().path, root);
  app.io = &io::system_io();
}


TEST_F(ProjectWorkspaceTest, TheTabCommandsRunOnTheTick) {
  const std::string root = make_project("p", {"a.vesk", "b.vesk", "c.vesk"});
  open_project(app, root, root);
  for (const char* name : {"a.vesk", "b.vesk", "c.vesk"}) ASSERT_TRUE(open_path_in_tab(app, root + "/" + name).ok());
  auto run = [&](editor::PendingCommand command) {
    app.editor_pane.editor.pending.store(command);
    app_tick(app, 1000);
  };
  run(editor::PendingCommand::next_tab);
  EXPECT_EQ(app.docs.tabs.active_index(), 0u) << "wraps from the last to the first";
  run(editor::PendingCommand::prev_tab);
  EXPECT_EQ(app.docs.tabs.active_index(), 2u);

  type("saved ");
  run(editor::PendingCommand::save);
  EXPECT_EQ(read_text_file(root + "/c.vesk"), "saved text of c.vesk");
  EXPECT_FALSE(app.docs.tabs[2].dirty);

  type("more ");
  run(editor::PendingCommand::close_tab);
  EXPECT_TRUE(app.overlays.modal.open) << "close asks about the unsaved tab";
  dismiss_modal(app.overlays.modal);
  run(editor::PendingCommand::close_all_tabs);
  EXPECT_TRUE(app.docs.tabs.empty());
  EXPECT_EQ(read_text_file(root + "/c.vesk"), "saved more text of c.vesk") << "closing all saves first";
}

TEST_F(ProjectWorkspaceTest, TheTabMenuClosesRangesAndCopiesPaths) {
  const std::string root = make_project("p", {"t.vesk", "a.vesk", "d.vesk", "b.vesk"});
  open_project(app, root, root);
  for (const char* name : {"t.vesk", "a.vesk", "d.vesk", "b.vesk"}) {
    ASSERT_TRUE(open_path_in_tab(app, root + "/" + name).ok());
    if (std::string_view(name) == "d.vesk") type("x");
  }
  app.docs.tab_menu_target = 0;
  tab_menu_copy_relative_path(app.docs, app.editor_pane, app.project);
  EXPECT_EQ(app.editor_pane.editor.active_clipboard().read_text(), "t.vesk");
  tab_menu_copy_absolute_path(app.docs, app.editor_pane, app.project);
  EXPECT_EQ(app.editor_pane.editor.active_clipboard().read_text(), root + "/t.vesk");

  tab_menu_close_right(app, app.overlays);
  ASSERT_EQ(app.docs.tabs.size(), 2u);
  EXPECT_EQ(app.docs.tabs[1].path, root + "/d.vesk");
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.pending_action.tab_index, 1u) << "the question names the unsaved tab where it now is";
  answer(ButtonCode::close_without_saving);
  ASSERT_EQ(app.docs.tabs.size(), 1u);
  EXPECT_EQ(app.docs.tabs[0].path, root + "/t.vesk");
  EXPECT_EQ(app.editor_pane.editor.buffer, app.docs.tabs[0].buffer.get());
}

// Saving on the way out never overwrites what another program wrote meanwhile: the quit
// asks the external-change question about that tab, and goes on from it once answered
// (asked about the tab again after Cancel, on to the next after Reload from Disk).
TEST_F(ProjectWorkspaceTest, AQuitThatMeetsAChangedFileAsksAndGoesOnOnceAnswered) {
  const std::string root = make_project("p", {"a.vesk", "b.vesk"});
  open_project(app, root, root);
  for (const char* name : {"a.vesk", "b.vesk"}) {
    ASSERT_TRUE(open_path_in_tab(app, root + "/" + name).ok());
    type("new ");
  }
  write_text_file(root + "/a.vesk", "theirs");

  request_quit(app);
  answer(ButtonCode::save);
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.message, "This file has been modified externally.");
  EXPECT_EQ(read_text_file(root + "/a.vesk"), "theirs");
  answer(ButtonCode::cancel);
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.pending_action.kind, ModalKind::unsaved_changes);
  EXPECT_EQ(app.overlays.pending_action.tab_index, 0u);

  answer(ButtonCode::save);
  answer(ButtonCode::reload_from_disk);
  EXPECT_EQ(app.docs.tabs[0].buffer->line_text(0), "theirs");
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.pending_action.kind, ModalKind::unsaved_changes);
  EXPECT_EQ(app.overlays.pending_action.tab_index, 1u);
  answer(ButtonCode::save);
  EXPECT_FALSE(app.running);
  EXPECT_EQ(read_text_file(root + "/a.vesk"), "theirs");
  EXPECT_EQ(read_text_file(root + "/b.vesk"), "new text of b.vesk");
}

// A file its owner made read-only is not replaced by Ctrl+S, and the dialog names the
// cause; the tab keeps its text.
TEST_F(ProjectWorkspaceTest, AReadOnlyFileIsNotSavedAndTheDialogSaysWhy) {
  const std::string root = make_project("p", {"a.vesk"});
  open_project(app, root, root);
  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
  type("typed ");
  std::filesystem::permissions(root + "/a.vesk", std::filesystem::perms::owner_read);
  EXPECT_FALSE(save_active_tab_and_refresh(app));
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.message, "Could not save a.vesk: ReadOnly");
  EXPECT_EQ(read_text_file(root + "/a.vesk"), "text of a.vesk");
  EXPECT_TRUE(app.docs.tabs[0].dirty);
  EXPECT_EQ(app.docs.tabs[0].buffer->line_text(0), "typed text of a.vesk");
  answer(ButtonCode::ok);
}

TEST_F(ProjectWorkspaceTest, AFileChangedOnDiskIsToldFromTheSavedText) {
  const std::string root = make_project("p", {"a.vesk", "b.vesk"});
  open_project(app, root, root);
  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
  ASSERT_TRUE(open_path_in_tab(app, root + "/b.vesk").ok());

  const auto note_change = [&](const std::string& path) {
    return note_external_change(app.docs, app.editor_pane, app.overlays, app.project, *app.io, path);
  };
  // Rewritten with the same text (or by the workbench's own save): nothing to do.
  write_text_file(root + "/a.vesk", "text of a.vesk");
  EXPECT_FALSE(note_change(root + "/a.vesk"));
  EXPECT_FALSE(app.overlays.modal.open);

  // A clean tab follows the file.
  write_text_file(root + "/a.vesk", "changed elsewhere");
  EXPECT_FALSE(note_change(root + "/a.vesk"));
  EXPECT_EQ(app.docs.tabs[0].buffer->line_text(0), "changed elsewhere");
  EXPECT_EQ(app.docs.source_cache.find(root + "/a.vesk")->text, "changed elsewhere");

  // A tab with unsaved changes asks.
  type("mine ");
  write_text_file(root + "/b.vesk", "theirs");
  EXPECT_TRUE(note_change(root + "/b.vesk"));
  EXPECT_EQ(app.overlays.modal.message, "This file has been modified externally.");
  EXPECT_EQ(app.overlays.modal.buttons,
            (std::vector<ButtonCode>{ButtonCode::reload_from_disk, ButtonCode::save_to_disk, ButtonCode::cancel}));
  answer(ButtonCode::save_to_disk);
  EXPECT_EQ(read_text_file(root + "/b.vesk"), "mine text of b.vesk");
  EXPECT_FALSE(app.docs.tabs[1].dirty);

  type("again ");
  write_text_file(root + "/b.vesk", "theirs");
  ASSERT_TRUE(note_change(root + "/b.vesk"));
  answer(ButtonCode::reload_from_disk);
  EXPECT_EQ(app.docs.tabs[1].buffer->line_text(0), "theirs");
  EXPECT_FALSE(app.docs.tabs[1].dirty);
  EXPECT_EQ(app.editor_pane.editor.buffer, app.docs.tabs[1].buffer.get());
  EXPECT_FALSE(note_change(root + "/c.vesk")) << "no tab shows it";
}

TEST_F(ProjectWorkspaceTest, TheOpenFolderDialogHandsItsFolderToTheTick) {
  const std::string root = make_project("p");
  app.project.folder_chooser.dialog.answer_with([root](const std::string&) { return std::optional<std::string>(root); });
  ASSERT_TRUE(show_open_folder_dialog(app.project.folder_chooser));
  // The answer comes from the dialog's own thread.
  const bool answered =
      bh::test::wait_until([&] { return !app.project.project_root.empty(); }, [&] { app_tick(app, 1000); });
  ASSERT_TRUE(answered) << "the folder dialog's answer never reached the tick";
  EXPECT_EQ(app.project.project_root, root);
}

}  // namespace project_workspace_test
}  // namespace bh::app
