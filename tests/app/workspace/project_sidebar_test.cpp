// The sidebar's project parts inside the application, without a window: the file menu's
// prompts and questions answered, tabs and bookmarks following renamed and moved entries,
// the sidebar's views, the tree's check against the disk, bookmark jumps and the location
// list, find in files landing on the match, and actor notes.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/analysis_wait.h"
#include "app/app_fixture.h"
#include "app/commands/bookmark.h"
#include "app/workspace/documents.h"
#include "app/commands/file.h"
#include "app/input/key_holder.h"
#include "app/commands/menu.h"
#include "app/overlays/modal.h"
#include "app/workspace/navigation.h"
#include "app/frame/panel_layout.h"
#include "app/input/file_tree.h"
#include "app/input/search_view.h"
#include "app/input/text_field.h"
#include "app/pointer_events.h"
#include "app/workspace/project_panels.h"
#include "app/workspace/projects.h"
#include "app/frame/right_views.h"
#include "app/loop/tick.h"
#include "io/forwarding_io.h"
#include "io/log_fixtures.h"
#include "project/file_operations.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace bh::app {
namespace project_sidebar_test {

using testing::AppFixture;
using testing::TestApp;

using bh::test::read_text_file;
using bh::test::write_text_file;

namespace fs = std::filesystem;

// Each test starts with its own temporary folder, which holds the configuration folder and the
// project side by side, and its own App. A test calls open() first, then drives the same functions
// the menus call. Questions are answered through the modal and carried out by a tick, after which
// the test looks at the disk, the tabs and the tree.
class ProjectSidebarTest : public AppFixture {
 protected:
  ProjectSidebarTest() : m_config("XDG_CONFIG_HOME", m_dir.path() + "/config") {}

  // Opens a project holding the given files, each with its name as text.
  std::string open(std::initializer_list<std::string> files) {
    // The project sits one level below the temporary folder, so a test can put things beside it
    // that are outside the project, such as the target of a link.
    root = m_dir.path() + "/p";
    // The name differs from the folder's, p, so a title of "Moor" can only have come from this
    // file.
    write_text_file(root + "/.brackle/project.json", R"({"name": "Moor"})");
    // No folder is made beforehand: the helper has to create the parents, as for
    // "chapters/one.vesk".
    for (const std::string& file : files) write_text_file(root + "/" + file, file);
    open_project(app, root, root);
    return root;
  }
  // Looks a row up by its bare name among the rows the tree holds now, so an entry in a collapsed
  // folder gives nullopt. The index is good only until the rows change; take it again after a
  // rescan or a move.
  std::optional<std::size_t> row(std::string_view name) const {
    for (std::size_t i = 0; i < app.project.file_tree.rows.size(); ++i) {
      if (app.project.file_tree.rows[i].name == name) return i;
    }
    return std::nullopt;
  }
  // Answers the prompt that is open and lets one tick act on it. The assertion leaves only this
  // helper when no modal is open; the calling test goes on.
  void submit(std::string_view text) {
    ASSERT_TRUE(app.overlays.modal.open);
    answer_modal_text(app.overlays.modal, text);
    // The answer above reaches just the modal, which has no access to the project. The file
    // operation happens in this tick, so checks of the disk belong after it.
    app_tick(app, 1000);
  }
  // Counts from 0, and needs a shown document: the buffer pointer is not checked.
  std::uint64_t caret_line() const { return app.editor_pane.editor.buffer->primary().line; }

  // The order of these members matters. The folder comes first because m_config is built from its
  // path, the environment is set before the App is constructed, and app refers into fresh.
  // Destruction runs the other way, so the App goes before the folder it worked in.
  bh::test::TempDir m_dir;
  io::test::ScopedEnv m_config;
  TestApp fresh;
  App& app = fresh.app;
  // Empty until open() sets it.
  std::string root;
};

// The menu's target decides where an entry goes: beside it when it is a file, inside it when it is
// a folder. Both cases are used here, along with an invalid name and a name already taken.
TEST_F(ProjectSidebarTest, NewEntriesComeFromThePromptAndRefusedNamesSayWhy) {
  open({"chapters/one.vesk"});
  app.project.file_menu_target = root + "/chapters/one.vesk";
  file_menu_new_file(app.chrome, app.overlays, app.project, *app.io);
  EXPECT_EQ(app.overlays.modal.style, ModalStyle::prompt);
  EXPECT_EQ(app.overlays.modal.message, "New file name:");
  EXPECT_EQ(app.overlays.pending_action.folder, root + "/chapters");
  // The folder and the extension wait here while the prompt is open; the answer "notes" then
  // becomes chapters/notes.vesk.
  EXPECT_EQ(app.overlays.pending_action.extension, ".vesk");

  submit("notes");
  EXPECT_TRUE(fs::exists(root + "/chapters/notes.vesk"));
  ASSERT_NE(app.docs.tabs.active_tab(), nullptr);
  EXPECT_EQ(app.docs.tabs.active_tab()->path, root + "/chapters/notes.vesk");
  // Asserted first because two empty optionals compare equal: without it, the next line would pass
  // with no row and no selection.
  ASSERT_TRUE(row("notes.vesk"));
  EXPECT_EQ(app.project.file_tree.selected, row("notes.vesk")) << "its folder opened and the row selected";

  file_menu_new_file(app.chrome, app.overlays, app.project, *app.io);
  // Taken literally from chapters, this would be chapters/../escape.vesk, which is the root's
  // escape.vesk. That is the path checked next.
  submit("../escape");
  EXPECT_FALSE(fs::exists(root + "/escape.vesk"));
  ASSERT_TRUE(app.overlays.modal.open);
  // The refusal takes the prompt's place in the same modal, with OK as its one button, so there is
  // nothing to submit until a menu command opens a new prompt.
  EXPECT_EQ(app.overlays.modal.message, project::INVALID_NAME_MESSAGE);
  EXPECT_EQ(app.overlays.modal.buttons, std::vector<ButtonCode>{ButtonCode::ok});

  app.project.file_menu_target = root + "/chapters";
  file_menu_new_folder(app.chrome, app.overlays, app.project, *app.io);
  // A folder gets no extension added, so this name meets the file chapters/one.vesk: a name is
  // taken whichever kind of entry holds it.
  submit("one.vesk");
  EXPECT_EQ(app.overlays.modal.message, "\"one.vesk\" already exists.");
  // open() wrote the file's own path as its text, so this shows the existing file was left as it
  // was.
  EXPECT_EQ(read_text_file(root + "/chapters/one.vesk"), "chapters/one.vesk");
}

// The keys follow what the user opened: a project, a new file from the sidebar, a file
// picked by name (which the tree then shows chosen); the Search view's query lets go of
// its caret when the keys go elsewhere.
TEST_F(ProjectSidebarTest, TheKeysFollowWhatTheUserOpened) {
  // Put in the sidebar first, so that finding the keys in the editor afterwards is the work of
  // opening the project.
  app.input.keyboard_focus = FocusedPanel::sidebar;
  open({"a.vesk", "chapters/deep/two.vesk"});
  EXPECT_EQ(app.input.keyboard_focus, FocusedPanel::editor);

  app.input.keyboard_focus = FocusedPanel::sidebar;  // the toolbar's New File was pressed
  app.project.file_menu_target = root;
  file_menu_new_file(app.chrome, app.overlays, app.project, *app.io);
  submit("draft");
  ASSERT_EQ(app.editor_pane.editor.path, root + "/draft.vesk");
  testing::type_text(app, "x");
  EXPECT_EQ(testing::text_of(app), "x");

  // A different row is chosen beforehand, so the selection has to move for the check on two.vesk
  // to pass. That row exists only once chapters and deep are both expanded.
  app.project.file_tree.selected = row("a.vesk");
  app.input.keyboard_focus = FocusedPanel::sidebar;
  testing::press(app, "ctrl+o");
  app_tick(app, 1000);
  ASSERT_TRUE(app.overlays.palette.open);
  for (const char* letter : {"t", "w", "o"}) {
    testing::press(app, letter);  // the key, then the character it types
    testing::type_text(app, letter);
  }
  testing::press(app, "return");
  ASSERT_EQ(app.editor_pane.editor.path, root + "/chapters/deep/two.vesk");
  EXPECT_EQ(app.input.keyboard_focus, FocusedPanel::editor);
  EXPECT_EQ(app.project.file_tree.selected, row("two.vesk"));

  // A double click on a file row in the tree: the keys go to the file it opened.
  app_tick(app, 2000);
  const geometry::Rect tree = app.chrome.sidebar_frame.rect;
  const std::optional<std::size_t> a = row("a.vesk");
  ASSERT_TRUE(a);
  std::optional<float> a_y;
  // Finds the row's height on screen by asking the tree's own hit test, one pixel at a time from
  // the top of the frame, and stops at the first hit. The click then holds for whatever line
  // height is in use.
  for (float y = tree.y; y < tree.y + tree.height && !a_y; y += 1) {
    const SidebarGeometry geometry{panel_inner_rect(app.chrome.sidebar_frame), 0, interface_line_height(app.renderer.get()),
                                   app.workbench.layouts.sidebar};
    // a is known to hold a value here, so a height with no row under it cannot count as a match.
    if (file_tree_row_at(app.project.file_tree, y, geometry) == a) {
      a_y = y;
    }
  }
  ASSERT_TRUE(a_y) << "a.vesk's row in the tree";
  const float a_x = tree.x + tree.width / 2;
  handle_event(app, testing::button_event(true, a_x, *a_y));
  handle_event(app, testing::button_event(false, a_x, *a_y));
  EXPECT_EQ(app.input.keyboard_focus, FocusedPanel::sidebar) << "a single click keeps the keys in the tree";
  // The last argument is the click count: this press is the second of a double click, following
  // the single click above at the same point.
  handle_event(app, testing::button_event(true, a_x, *a_y, 2));
  handle_event(app, testing::button_event(false, a_x, *a_y, 2));
  ASSERT_EQ(app.editor_pane.editor.path, root + "/a.vesk");
  EXPECT_EQ(app.input.keyboard_focus, FocusedPanel::editor);

  set_sidebar_mode(app.chrome, app.input, app.project, *app.io, app.timers, project::SidebarView::search);
  ASSERT_TRUE(app.project.search.query_focused);
  const geometry::Rect editor = app.chrome.editor_frame.rect;
  // The press alone must move the keys; no release is sent before the checks.
  handle_event(app, testing::button_event(true, editor.x + editor.width / 2, editor.y + editor.height / 2));
  EXPECT_EQ(app.input.keyboard_focus, FocusedPanel::editor);
  EXPECT_FALSE(app.project.search.query_focused);
}

// Opening a result gives the opened file the keys, wherever they were: in the find bar of
// the tab before, or in the Search view's query. Typed text then lands in the file.
TEST_F(ProjectSidebarTest, AnOpenedResultTakesTheKeys) {
  // One way of opening a file from elsewhere. go gets the path of b.vesk, which must be the shown
  // file when it returns.
  struct Jump {
    const char* what;
    std::function<void(App&, const std::string&)> go;
  };
  const Jump jumps[] = {
      {"a search result",
       [](App& app, const std::string&) {
         // Of the two files only b.vesk contains "target", so result 0, match 0 is the one to
         // open.
         app.project.search.query.set_text("target");
         run_search(app.project, app.docs.tabs, *app.io);
         // The search is not finished when run_search returns, so its results are read only after
         // this wait. A failed assertion leaves just the lambda; the path check after the jump
         // then reports the case.
         ASSERT_TRUE(testing::wait_for_search(app));
         ASSERT_EQ(app.project.search.results.size(), 1u);
         open_search_match(app, app.workbench.editor_pane, app.renderer.get(), app.input, 0, 0);
       }},
      {"a location list entry",
       [](App& app, const std::string& path) {
         // The list is filled by hand with a single entry, so the jump is tested apart from the
         // commands that build such lists.
         app.project.location_list = project::LocationList{};
         app.project.location_list.entries = {{path, 0, 0}};
         go_to_location(app, 0);
       }},
      {"a State or flow graph request", [](App& app, const std::string& path) { open_panel_request(app, {path, 1}); }},
      {"a step back",
       [](App& app, const std::string& path) {
         goto_history_entry(app, app.workbench.editor_pane, app.renderer.get(), app.input, NavPoint{path, 0, 0});
       }},
      {"the next bookmark",
       [](App& app, const std::string& path) {
         // b.vesk is opened and bookmarked, then the first tab is shown again. a.vesk has no
         // bookmark, so the next one is in the other file and the jump has to change tabs.
         ASSERT_TRUE(open_path_in_tab(app, path).ok());
         toggle_bookmark_at_cursor(app);
         activate_tab(app, 0);
         goto_next_bookmark(app);
       }},
  };
  // One place that can hold the keys before the jump; take moves them there.
  struct Holder {
    const char* what;
    std::function<void(App&)> take;
  };
  const Holder holders[] = {
      {"the find bar", [](App& app) { find_command(app.docs, app.editor_pane, app.input, app.project); }},
      {"the Search view's query",
       [](App& app) {
         set_sidebar_mode(app.chrome, app.input, app.project, *app.io, app.timers, project::SidebarView::search);
       }},
  };
  // Numbers the project folders: two holders times five jumps gives p0 to p9. Bookmarks are saved
  // inside the project, so a shared folder would carry the bookmark of one case into later ones.
  int run = 0;
  for (const Holder& holder : holders) {
    for (const Jump& jump : jumps) {
      SCOPED_TRACE(std::string(jump.what) + " from " + holder.what);
      // This App and the reference below hide the fixture's members of the same purpose; inside
      // the loop, app is the new one. root is still the fixture's.
      TestApp fresh_app;
      App& app = fresh_app.app;
      root = m_dir.path() + "/p" + std::to_string(run++);
      write_text_file(root + "/.brackle/project.json", R"({"name": "Moor"})");
      write_text_file(root + "/a.vesk", "first");
      write_text_file(root + "/b.vesk", "target");
      open_project(app, root, root);
      ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
      holder.take(app);
      // Makes sure the keys really left the editor; otherwise the check after the jump would prove
      // nothing.
      ASSERT_NE(key_holder(app), ui::KeyHolder::editor);
      jump.go(app, root + "/b.vesk");
      // Read after the jump, because the search jump sets the query itself. From here on, any
      // change could come only from the typed letter.
      const std::string query = app.project.search.query.text;
      ASSERT_EQ(app.editor_pane.editor.path, root + "/b.vesk");
      EXPECT_EQ(key_holder(app), ui::KeyHolder::editor);
      testing::type_text(app, "x");
      // "target" has no x of its own, so a found one is the letter just typed.
      EXPECT_NE(testing::text_of(app).find('x'), std::string::npos) << testing::text_of(app);
      EXPECT_EQ(app.project.search.query.text, query);
      EXPECT_EQ(app.editor_pane.editor.find.needle.text, "");
    }
  }
}

// Without a file manager opener on the machine, Reveal says so instead of doing nothing.
TEST_F(ProjectSidebarTest, RevealSaysWhenTheFileManagerCannotBeOpened) {
  // Starting a program fails as it does when the program is not there; every other call goes
  // through to the real system.
  class NoOpener final : public io::ForwardingIo {
   public:
    Result<io::Process> spawn_process(std::span<const std::string>) override { return fail(Error::FileNotFound); }
  };
  open({"a.vesk"});
  NoOpener missing;
  // The App keeps a plain pointer to an object that lives only as long as this test body.
  app.io = &missing;
  app.project.file_menu_target = root + "/a.vesk";
  file_menu_reveal(app.overlays, *app.io, app.project);
  // Put back before the first assertion, since a failing one returns at once and would leave the
  // App pointing at a destroyed object during teardown.
  app.io = &io::system_io();
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.message, "The file manager cannot be opened: xdg-open is not installed.");
}

// The tabs are opened in the order a.vesk, box/c.vesk, b.vesk, so they have indices 0, 1 and 2 and
// the last is shown. Renames and moves change their paths but not their places, which is why the
// checks can go by index.
TEST_F(ProjectSidebarTest, RenamesAndMovesCarryOpenTabsAndBookmarks) {
  open({"a.vesk", "b.vesk", "box/c.vesk", "dest/keep.vesk"});
  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
  toggle_bookmark_at_cursor(app);
  ASSERT_TRUE(open_path_in_tab(app, root + "/box/c.vesk").ok());
  ASSERT_TRUE(open_path_in_tab(app, root + "/b.vesk").ok());

  // A background tab's file renamed.
  app.project.file_menu_target = root + "/a.vesk";
  file_menu_rename(app.overlays, app.project);
  EXPECT_EQ(app.overlays.modal.message, "Rename:");
  EXPECT_EQ(app.overlays.modal.field.text, "a.vesk");
  // A rename takes the whole name, extension included; that is how b.vesk can turn into b.md
  // below.
  submit("intro.vesk");
  EXPECT_EQ(app.docs.tabs[0].path, root + "/intro.vesk");
  EXPECT_EQ(app.docs.tabs[0].title, "intro.vesk");
  // The cache is keyed by full path, so its entry has to move to the new key along with the tab.
  EXPECT_NE(app.docs.source_cache.find(root + "/intro.vesk"), nullptr);
  // The quotes on both sides matter: they match a path stored relative to the project root, and
  // would not match an absolute one.
  EXPECT_NE(read_text_file(root + "/.brackle/bookmarks.json").find("\"intro.vesk\""), std::string::npos);
  EXPECT_EQ(app.docs.tabs.active_index(), 2u);

  // The shown tab renamed to another kind of document.
  app.project.file_menu_target = root + "/b.vesk";
  file_menu_rename(app.overlays, app.project);
  submit("b.md");
  EXPECT_EQ(app.editor_pane.editor.path, root + "/b.md");
  // The language follows the new extension at once, without the file being closed and opened
  // again.
  EXPECT_EQ(app.docs.shown.language, project::DocumentLanguage::markdown);

  // Dragging a folder into another: its tab follows; dropping a row on its own folder
  // moves nothing.
  rescan_tree(app.project.file_tree, *app.io);
  // Marks and the drag target are row indices, so they are looked up after the rescan; older
  // indices could name other entries.
  app.project.file_tree.marked = {*row("box")};
  // A drag in progress over the row of dest, as the pointer would have left it just before the
  // button is released.
  app.project.file_tree.drag = {row("dest"), 0, 0, true};
  drop_marked_entries(app);
  EXPECT_TRUE(fs::exists(root + "/dest/box/c.vesk"));
  EXPECT_EQ(app.docs.tabs[1].path, root + "/dest/box/c.vesk");
  // dest is collapsed, so once box is inside it no row has that name.
  EXPECT_FALSE(row("box")) << "the tree was rescanned";

  // The drop changed the rows, so the index is taken again. The target is the folder the file is
  // already in.
  app.project.file_tree.marked = {*row("intro.vesk")};
  move_marked_entries(app, root);
  EXPECT_TRUE(fs::exists(root + "/intro.vesk"));
}

// Deleting a folder removes what is in it, but a link inside is removed as a link: the files it
// points to lie outside the project and must survive. The tabs are doomed/a.vesk, stay.vesk and
// doomed/b.vesk, at 0, 1 and 2.
TEST_F(ProjectSidebarTest, DeletingAFolderKeepsTheTabsInsideAndSparesLinkTargets) {
  open({"doomed/a.vesk", "doomed/b.vesk", "stay.vesk"});
  const std::string outside = m_dir.path() + "/outside";
  write_text_file(outside + "/precious.vesk", "precious");
  fs::create_directory_symlink(outside, root + "/doomed/link");
  ASSERT_TRUE(open_path_in_tab(app, root + "/doomed/a.vesk").ok());
  // This bookmark is on a file inside the folder, and has to go together with it.
  toggle_bookmark_at_cursor(app);
  ASSERT_TRUE(open_path_in_tab(app, root + "/stay.vesk").ok());
  ASSERT_TRUE(open_path_in_tab(app, root + "/doomed/b.vesk").ok());

  app.project.file_menu_target = root + "/doomed";
  file_menu_delete(app.overlays, app.project);
  EXPECT_EQ(app.overlays.modal.message, "Delete \"doomed\"?");
  EXPECT_EQ(app.overlays.modal.buttons, (std::vector<ButtonCode>{ButtonCode::yes, ButtonCode::cancel}));
  answer_modal_button(app.overlays.modal, ButtonCode::yes);
  app_tick(app, 1000);
  EXPECT_FALSE(fs::exists(root + "/doomed"));
  EXPECT_EQ(read_text_file(outside + "/precious.vesk"), "precious");
  ASSERT_EQ(app.docs.tabs.size(), 3u) << "the tabs of files inside the folder stay open";
  EXPECT_EQ(app.docs.tabs[0].path, root + "/doomed/a.vesk");
  // The editor borrows the buffer its tab owns. Comparing the addresses shows that the editor
  // still points at the living tab's text after the deletion.
  EXPECT_EQ(app.editor_pane.editor.buffer, app.docs.tabs[2].buffer.get());
  EXPECT_TRUE(app.docs.bookmarks.empty());
  // Just stay.vesk: the project's own .brackle folder gets no row.
  EXPECT_EQ(app.project.file_tree.rows.size(), 1u);

  // Deleting an open file closes its tab without asking, unsaved edits and all.
  editor::buffer_insert(*app.docs.tabs[1].buffer, "edit ");
  app.project.file_menu_target = root + "/stay.vesk";
  file_menu_delete(app.overlays, app.project);
  answer_modal_button(app.overlays.modal, ButtonCode::yes);
  app_tick(app, 1000);
  EXPECT_FALSE(fs::exists(root + "/stay.vesk"));
  ASSERT_EQ(app.docs.tabs.size(), 2u);
  // Removing the tab at 1 moves the one behind it from 2 to 1.
  EXPECT_EQ(app.docs.tabs[1].path, root + "/doomed/b.vesk");
  EXPECT_FALSE(app.overlays.modal.open);
}

// A disk that refuses the file operations, and a new file named notes.vesk.
class RefusingIo final : public io::ForwardingIo {
 public:
  Result<io::File> create_file(std::string_view path, io::CreateMode mode) override {
    // Only this name is refused; the App may still create its other files, so the failure seen is
    // the one the test asks for.
    if (path.ends_with("/notes.vesk")) return fail(Error::AccessDenied);
    return ForwardingIo::create_file(path, mode);
  }
  Status make_dir(std::string_view) override { return fail(Error::AccessDenied); }
  Status rename_no_replace(std::string_view, std::string_view) override { return fail(Error::AccessDenied); }
  Status delete_file(std::string_view) override { return fail(Error::AccessDenied); }
};

// Each file operation is refused in turn, and the message must name the operation, the entry and
// the error. New entries are named by what was to be made, rename and delete by the entry that
// exists.
TEST_F(ProjectSidebarTest, AnAnswerTheDiskRefusesIsToldInTheTreesStatusLine) {
  open({"a.vesk"});
  RefusingIo refusing;
  app.io = &refusing;
  app.project.file_menu_target = root + "/a.vesk";
  struct Case {
    const char* name;
    std::function<void()> answer;
    std::string status;
  };
  // All the cases share the target a.vesk. That works because each is refused: the file is still
  // there, under its old name, for the next one.
  const Case cases[] = {
      {"new file", [&] { file_menu_new_file(app.chrome, app.overlays, app.project, *app.io); submit("notes"); }, "New file \"notes.vesk\" failed: AccessDenied"},
      {"new folder", [&] { file_menu_new_folder(app.chrome, app.overlays, app.project, *app.io); submit("drafts"); },
       "New folder \"drafts\" failed: AccessDenied"},
      {"rename", [&] { file_menu_rename(app.overlays, app.project); submit("b.vesk"); }, "Rename \"a.vesk\" failed: AccessDenied"},
      {"delete",
       [&] {
         file_menu_delete(app.overlays, app.project);
         answer_modal_button(app.overlays.modal, ButtonCode::yes);
         app_tick(app, 1000);
       },
       "Delete \"a.vesk\" failed: AccessDenied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that the text checked comes from this case and not from the one before.
    app.project.file_tree.status.clear();
    c.answer();
    EXPECT_EQ(app.project.file_tree.status, c.status);
    EXPECT_FALSE(app.overlays.modal.open) << "no dialog: the line says it";
  }
  EXPECT_TRUE(fs::exists(root + "/a.vesk"));

  // The next answer that works takes the line away; so does another root.
  app.io = &io::system_io();
  // The target is still a.vesk, so the folder is made beside it, in the root.
  file_menu_new_folder(app.chrome, app.overlays, app.project, *app.io);
  submit("drafts");
  EXPECT_TRUE(fs::is_directory(root + "/drafts"));
  EXPECT_TRUE(app.project.file_tree.status.empty());
  // Set by hand, so that the change of root is the only thing that can clear it.
  app.project.file_tree.status = "Delete \"a.vesk\" failed: AccessDenied";
  set_sidebar_mode(app.chrome, app.input, app.project, *app.io, app.timers, project::SidebarView::actors);
  EXPECT_TRUE(app.project.file_tree.status.empty());
}

// The files, actors and locations views reuse a single tree, giving it another root, title and
// extension filter each time. Choosing the view already shown toggles the sidebar instead.
TEST_F(ProjectSidebarTest, TheViewsShareOneTreeAndChoosingTheShownOneHidesTheSidebar) {
  open({"a.vesk"});
  app.chrome.sidebar_open = true;
  set_sidebar_mode(app.chrome, app.input, app.project, *app.io, app.timers, project::SidebarView::files);
  EXPECT_FALSE(app.chrome.sidebar_open);
  ASSERT_TRUE(app.chrome.sidebar_slide_timer);
  set_sidebar_mode(app.chrome, app.input, app.project, *app.io, app.timers, project::SidebarView::files);
  EXPECT_TRUE(app.chrome.sidebar_open);
  EXPECT_EQ(app.timers->timers.size(), 2u) << "the caret's and one slide; the earlier slide is gone";

  // Written before the view is chosen, so the listing made on the switch finds it. The name
  // offered is the file's without its extension: Mara.md gives "Mara".
  write_text_file(root + "/.brackle/actors/Mara.md", "");
  set_sidebar_mode(app.chrome, app.input, app.project, *app.io, app.timers, project::SidebarView::actors);
  EXPECT_EQ(app.project.file_tree.root, root + "/.brackle/actors");
  EXPECT_EQ(app.project.file_tree.title, "Actors");
  EXPECT_EQ(app.project.file_tree.extensions, std::vector<std::string>{".md"});
  EXPECT_EQ(app.project.actor_names, std::vector<std::string>{"Mara"});
  set_sidebar_mode(app.chrome, app.input, app.project, *app.io, app.timers, project::SidebarView::locations);
  // Nothing in the test made this folder; choosing the view did.
  EXPECT_TRUE(fs::is_directory(root + "/.brackle/locations"));
  EXPECT_EQ(app.project.file_tree.title, "Locations");
  set_sidebar_mode(app.chrome, app.input, app.project, *app.io, app.timers, project::SidebarView::search);
  EXPECT_TRUE(app.project.search.query_focused);
  EXPECT_EQ(app.project.file_tree.title, "Locations") << "the search view leaves the tree alone";
  set_sidebar_mode(app.chrome, app.input, app.project, *app.io, app.timers, project::SidebarView::files);
  EXPECT_EQ(app.project.file_tree.root, root);
  EXPECT_EQ(app.project.file_tree.title, "Moor");
}

// The first tick starts the period at 10,000. At 12,999, which is 2,999 ms later, the new file
// must still be missing; at 13,000 the full 3,000 ms have passed and it appears.
TEST_F(ProjectSidebarTest, TheTreeFollowsTheDiskOnlyAfterItsPeriod) {
  open({"a.vesk"});
  tick_file_tree(app.frame, app.project, *app.io, 10'000);
  write_text_file(root + "/b.vesk", "");
  // Cleared before each tick that is checked, so a request seen afterwards belongs to that tick.
  app.frame.frame_requested = false;
  tick_file_tree(app.frame, app.project, *app.io, 12'999);
  EXPECT_FALSE(row("b.vesk"));
  EXPECT_FALSE(app.frame.frame_requested);
  tick_file_tree(app.frame, app.project, *app.io, 13'000);
  EXPECT_TRUE(row("b.vesk"));
  // The new row arrives without an event, so the tick asks for the frame that shows it.
  EXPECT_TRUE(app.frame.frame_requested);
  app.frame.frame_requested = false;
  tick_file_tree(app.frame, app.project, *app.io, 16'000);
  EXPECT_FALSE(app.frame.frame_requested);  // nothing changed on disk: no frame
}

// Counts the folders opened for listing.
class ListingCountIo final : public io::ForwardingIo {
 public:
  Result<io::Dir> open_dir(std::string_view path) override {
    // Counted before the call is passed on, so an attempt that fails counts too.
    ++listed;
    return io::ForwardingIo::open_dir(path);
  }
  int listed = 0;
};

// While the folder watch names nothing the tree shows, its check lists no folder; a
// change in the root or in an expanded folder shows at the next check, and one in a
// collapsed folder, which the tree does not show, lists nothing.
TEST_F(ProjectSidebarTest, TheTreesCheckListsNoFolderWhileTheWatchNamesNothing) {
  open({"a.vesk", "chapters/one.vesk", "notes/x.vesk"});
  ListingCountIo io;
  ASSERT_TRUE(row("chapters"));
  // Folders start collapsed, so this expands chapters; notes is left closed for the step that
  // writes into it.
  ASSERT_TRUE(project::toggle_tree_dir(io, app.project.file_tree, *row("chapters")).ok());
  // The first check, which sets the starting time for the steps below.
  tick_file_tree(app.frame, app.project, io, 10'000);
  // A step is one write, or none, followed by one check. The order matters: the second "nothing
  // changed" shows that a change already taken in does not cause another listing.
  struct Step {
    const char* what;
    std::string written;  // empty: nothing
    const char* shown;    // the row the check shows, or none
  } steps[] = {
      {"nothing changed", "", nullptr},
      {"a file in an expanded folder", "chapters/two.vesk", "two.vesk"},
      {"nothing changed since", "", nullptr},
      {"a file in a collapsed folder", "notes/y.vesk", nullptr},
      {"a file in the root", "b.vesk", "b.vesk"},
  };
  std::int64_t now = 10'000;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (!step.written.empty()) write_text_file(root + "/" + step.written, "");
    // Reset for each step, so the count covers this check alone and not the expanding above.
    io.listed = 0;
    app.frame.frame_requested = false;
    // The clock moves on by exactly one period per step, so a check is due every time and a count
    // of 0 is not just a tick that came too early.
    tick_file_tree(app.frame, app.project, io, now += FILE_TREE_CHECK_MS);
    if (step.shown == nullptr) {
      EXPECT_EQ(io.listed, 0);
      EXPECT_FALSE(app.frame.frame_requested);
    } else {
      EXPECT_TRUE(row(step.shown));
      EXPECT_TRUE(app.frame.frame_requested);
    }
  }
}

// The walk goes through the bookmarks of one file in line order, then on to the next file, and
// from the last back to the first. Here the round is a.vesk 3, a.vesk 10, b.vesk 0.
TEST_F(ProjectSidebarTest, BookmarkJumpsWrapAcrossFilesAndStayInsideShortenedFiles) {
  open({});
  write_text_file(root + "/a.vesk", "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11");
  write_text_file(root + "/b.vesk", "b0\nb1");
  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
  for (std::uint64_t line : {3u, 10u}) {
    place_caret(app, line, 0);
    toggle_bookmark_at_cursor(app);
  }
  // The editor points at the set of the file it shows and has a null pointer when there is none,
  // so this comes before the set is read.
  ASSERT_NE(app.editor_pane.editor.bookmarks, nullptr);
  EXPECT_EQ(*app.editor_pane.editor.bookmarks, (std::set<std::uint64_t>{3, 10}));
  ASSERT_TRUE(open_path_in_tab(app, root + "/b.vesk").ok());
  toggle_bookmark_at_cursor(app);

  activate_tab(app, 0);
  place_caret(app, 10, 0);
  goto_next_bookmark(app);
  EXPECT_EQ(app.editor_pane.editor.path, root + "/b.vesk");
  EXPECT_EQ(caret_line(), 0u);
  goto_next_bookmark(app);
  EXPECT_EQ(app.editor_pane.editor.path, root + "/a.vesk");
  EXPECT_EQ(caret_line(), 3u);
  goto_prev_bookmark(app);
  EXPECT_EQ(app.editor_pane.editor.path, root + "/b.vesk");

  // The bookmarks come back with the project; a.vesk has shrunk meanwhile.
  menu_close_project(app);
  write_text_file(root + "/a.vesk", "0\n1\n2\n3\n4\n5");
  open_project(app, root, root);
  // Opening the project leaves the saved lines as they are; they are fitted to the file only when
  // a jump reaches them.
  EXPECT_EQ(app.docs.bookmarks.at(root + "/a.vesk"), (std::set<std::uint64_t>{3, 10}));
  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
  place_caret(app, 4, 0);
  goto_next_bookmark(app);
  EXPECT_EQ(caret_line(), 5u) << "the bookmark past the end lands on the last line";
  EXPECT_EQ(app.docs.bookmarks.at(root + "/a.vesk"), (std::set<std::uint64_t>{3, 5}));
  goto_next_bookmark(app);
  EXPECT_EQ(app.editor_pane.editor.path, root + "/b.vesk") << "and the walk goes on from there";
}

// A bookmark jump is a jump like any other: Navigate Back returns from it. A bookmark
// whose file cannot be opened leaves the caret where it stood.
TEST_F(ProjectSidebarTest, BookmarkJumpsAreRememberedAndAnUnopenableOneMovesNothing) {
  open({});
  write_text_file(root + "/a.vesk", "0\n1\n2\n3\n4");
  write_text_file(root + "/b.vesk", "b0\nb1\nb2");
  write_text_file(root + "/c.vesk", "c0\nc1");
  // The bookmarks are a.vesk 3, b.vesk 2 and c.vesk 1. Different lines make it clear from the
  // caret which one a jump reached.
  for (const auto& [file, line] : {std::pair{"/a.vesk", 3u}, std::pair{"/b.vesk", 2u}, std::pair{"/c.vesk", 1u}}) {
    ASSERT_TRUE(open_path_in_tab(app, root + file).ok());
    place_caret(app, line, 0);
    toggle_bookmark_at_cursor(app);
  }
  while (!app.docs.tabs.empty()) close_tab_at(app, 0);
  ASSERT_TRUE(open_path_in_tab(app, root + "/a.vesk").ok());
  // Neither the start of the line nor a bookmark, so Back has to restore the exact line and
  // column.
  place_caret(app, 1, 1);
  goto_next_bookmark(app);
  EXPECT_EQ(caret_line(), 3u);
  nav_back_command(app, app.workbench.editor_pane, app.renderer.get(), app.input);
  EXPECT_EQ(app.editor_pane.editor.path, root + "/a.vesk");
  EXPECT_EQ(app.editor_pane.editor.buffer->primary().caret(), (editor::TextPosition{1, 1}));

  // b.vesk is gone: from a.vesk's bookmark the next one cannot be opened.
  fs::remove(root + "/b.vesk");
  // On a.vesk's only bookmark, so the next in order is the one in the removed b.vesk.
  place_caret(app, 3, 0);
  goto_next_bookmark(app);
  EXPECT_EQ(app.editor_pane.editor.path, root + "/a.vesk");
  EXPECT_EQ(caret_line(), 3u) << "not stepped over to c.vesk";
  // Calling back() on an empty history would be undefined, hence an assertion that stops the test.
  ASSERT_FALSE(app.editor_pane.navigation.back.empty());
  EXPECT_EQ(app.editor_pane.navigation.back.back(), (NavPoint{root + "/a.vesk", 3, 0})) << "the history entry stays";
}

// With no bookmarks the command gives a plain message; otherwise it opens a list with a preview,
// and picking an entry goes there.
TEST_F(ProjectSidebarTest, TheBookmarkListOpensItsEntryAtItsLine) {
  open({});
  show_all_bookmarks(app.docs, app.overlays, app.project, *app.io);
  EXPECT_EQ(app.overlays.modal.message, "No bookmarks set");
  EXPECT_EQ(app.overlays.modal.buttons, std::vector<ButtonCode>{ButtonCode::ok});

  write_text_file(root + "/scenes/intro.vesk", "zero\none\ntwo\nthree");
  ASSERT_TRUE(open_path_in_tab(app, root + "/scenes/intro.vesk").ok());
  place_caret(app, 2, 0);
  toggle_bookmark_at_cursor(app);
  // With its tab closed, the pick has to open the file and not just move the caret.
  close_tab_at(app, 0);
  show_all_bookmarks(app.docs, app.overlays, app.project, *app.io);
  EXPECT_EQ(app.overlays.modal.style, ModalStyle::location_list);
  EXPECT_EQ(app.overlays.modal.message, "Bookmarks");
  EXPECT_EQ(app.project.location_list.labels, std::vector<std::string>{"intro.vesk:3"});
  EXPECT_EQ(app.project.location_list.preview.count, 4u);
  // The preview's highlight is an index from 0 into its four lines: 2 is the line "two".
  EXPECT_EQ(app.project.location_list.preview.highlight, 2u);

  answer_modal_pick(app.overlays.modal, 0);
  app_tick(app, 1000);
  EXPECT_EQ(app.editor_pane.editor.path, root + "/scenes/intro.vesk");
  EXPECT_EQ(caret_line(), 2u) << "a bookmark list counts from 0";

  clear_all_bookmarks(app);
  EXPECT_EQ(app.editor_pane.editor.bookmarks, nullptr);
  // Clearing also rewrites the saved file, so the bookmarks do not return when the project is next
  // opened.
  EXPECT_EQ(read_text_file(root + "/.brackle/bookmarks.json"), "{\n  \"files\": []\n}");
}

// A result's column leaves out the line's leading blanks, but the caret needs the column in the
// whole line. Two tabs and four spaces are 6 characters and the match is at 1 in "xbob here", so
// the caret goes to 6 + 1 = 7.
TEST_F(ProjectSidebarTest, ASearchResultOpensWithTheCaretOnTheMatch) {
  open({});
  write_text_file(root + "/a.vesk", "first\n\t\t    xbob here");
  app.project.search.query.set_text("bob");
  run_search(app.project, app.docs.tabs, *app.io);
  ASSERT_TRUE(testing::wait_for_search(app));
  ASSERT_EQ(app.project.search.results.size(), 1u);
  EXPECT_EQ(app.project.search.results[0].matches[0].column, 1u);
  open_search_match(app, app.workbench.editor_pane, app.renderer.get(), app.input, 0, 0);
  EXPECT_EQ(app.editor_pane.editor.path, root + "/a.vesk");
  EXPECT_EQ(app.editor_pane.editor.buffer->primary().caret(), (editor::TextPosition{1, 7}));
}

// The other places that make a notes folder tell a folder that cannot be made as the
// palette does: choosing the Actors view, and creating a speaker's note from the editor.
TEST_F(ProjectSidebarTest, ANotesFolderThatCannotBeMadeIsToldInTheStatusLine) {
  open({"a.vesk"});
  // A file stands where the folder should be, so the folder cannot be made and no note can be
  // written below it.
  write_text_file(root + "/.brackle/actors", "not a folder");
  const io::test::ConfigHome home;
  io::open_log(*app.io);
  // The path is kept because the text is read after the log has been closed.
  const std::string log = io::log_path();
  set_sidebar_mode(app.chrome, app.input, app.project, *app.io, app.timers, project::SidebarView::actors);
  EXPECT_EQ(app.project.file_tree.status, "New folder \"actors\" failed: NotDir");
  EXPECT_TRUE(app.project.file_tree.rows.empty());

  // The message from the view is cleared, so the next one must come from creating the note.
  app.project.file_tree.status.clear();
  app.project.speaker_target = "Ned";
  goto_or_create_actor(app, app.input);
  io::close_log();
  EXPECT_EQ(app.project.file_tree.status, "Create Actor \"Ned.md\" failed: NotDir");
  EXPECT_NE(app.editor_pane.editor.path, root + "/.brackle/actors/Ned.md");
  const std::string logged = read_text_file(log);
  // The status line gives only the entry's name; the log has the full path.
  EXPECT_NE(logged.find("[error] [project] write " + root + "/.brackle/actors failed: NotDir"), std::string::npos)
      << logged;
  EXPECT_NE(logged.find("[error] [project] write " + root + "/.brackle/actors/Ned.md failed: NotDir"),
            std::string::npos)
      << logged;
}

// A speaker's note is looked for in the subfolders of actors too, and only a speaker without one
// gets a new, empty note directly in actors.
TEST_F(ProjectSidebarTest, AnActorNoteIsOpenedOrCreated) {
  open({});
  write_text_file(root + "/.brackle/actors/cast/Mara.md", "# Mara");
  app.project.speaker_target = "Mara";
  goto_or_create_actor(app, app.input);
  EXPECT_EQ(app.editor_pane.editor.path, root + "/.brackle/actors/cast/Mara.md");
  // A second, empty note for Mara here would mean the one in cast was overlooked.
  EXPECT_FALSE(fs::exists(root + "/.brackle/actors/Mara.md"));

  app.project.speaker_target = "Ned";
  goto_or_create_actor(app, app.input);
  EXPECT_EQ(app.editor_pane.editor.path, root + "/.brackle/actors/Ned.md");
  EXPECT_EQ(read_text_file(root + "/.brackle/actors/Ned.md"), "");
  // Only the notes directly in actors are listed: Mara's, in the subfolder cast, is not among the
  // names.
  EXPECT_EQ(app.project.actor_names, std::vector<std::string>{"Ned"});
}

}  // namespace project_sidebar_test
}  // namespace bh::app
