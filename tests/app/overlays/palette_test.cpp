// The command palette and quick open without a window: the command list with its live
// labels and shortcuts, filtering, the fuzzy ranking, the project walk and what a pick does.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/app_fixture.h"
#include "app/overlays/modal.h"
#include "app/overlays/palette.h"
#include "app/workspace/projects.h"
#include "config/actions.h"
#include "io/forwarding_io.h"
#include "io/log_fixtures.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace bh::app {
namespace palette_test {

using testing::AppFixture;
using testing::TestApp;
using bh::test::write_text_file;

// Exercises the palette in its two modes, commands and quick open. Opening fills the entries or
// the files, fuzzy_filter turns the query into results, which are indexes into that list in shown
// order, and palette_accept acts on the selected result. A changed query therefore has to be
// filtered before anything is picked. The function here reads the indexes back as labels; it looks
// in the entries, so it suits command mode and not quick open.
std::vector<std::string> labels_of(const PaletteState& palette) {
  std::vector<std::string> out;
  for (std::size_t index : palette.results) out.push_back(palette.entries[index].label);
  return out;
}

// Searches the full list, not the filtered results, so a command is found even when the query
// hides it. The pointer refers into the palette's entries and must not be kept across another
// opening, which builds them anew. Null means that no entry has the label.
const PaletteEntry* entry_named(const PaletteState& palette, std::string_view label) {
  for (const PaletteEntry& entry : palette.entries) {
    if (entry.label == label) return &entry;
  }
  return nullptr;
}

class PaletteTest : public AppFixture {
 protected:
  PaletteTest() : m_config("XDG_CONFIG_HOME", m_dir.path() + "/config") {}

  // Replaces the whole query and filters at once, because setting the text alone would leave the
  // results of the previous query.
  void type(std::string_view query) {
    app.overlays.palette.query.set_text(query);
    fuzzy_filter(app.overlays.palette);
  }

  // The order of these members matters: the folder must exist before the variable names it, the
  // variable is set before the App is built, and app refers into fresh.
  bh::test::TempDir m_dir;
  io::test::ScopedEnv m_config;
  TestApp fresh;
  App& app = fresh.app;
};

TEST_F(PaletteTest, ListsFourteenCommandsThenEveryActionButThree) {
  open_command_palette(app.overlays, app.chrome);
  const PaletteState& palette = app.overlays.palette;
  ASSERT_TRUE(palette.open);
  EXPECT_FALSE(palette.file_mode);
  // Fourteen fixed commands and sixty actions. An action added to or hidden from the palette
  // changes this number.
  ASSERT_EQ(palette.results.size(), 74u);
  const std::vector<std::string> labels = labels_of(palette);
  EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 14),
            (std::vector<std::string>{"New Project", "Open Project", "Close Project", "Create File", "Create Folder",
                                      "Create Actor", "Create Location", "Undo", "Redo", "Cut", "Copy", "Paste",
                                      "Vesk Syntax Help", "About"}));
  EXPECT_EQ(labels[14], "Next Tab");
  EXPECT_EQ(labels.back(), "Check for Updates");
  for (const char* hidden : {"Command Palette", "Half Page Down", "Half Page Up"}) {
    EXPECT_EQ(std::count(labels.begin(), labels.end(), hidden), 0) << hidden;
  }
  EXPECT_EQ(entry_named(palette, "Save")->shortcut, "Ctrl+S");
  EXPECT_EQ(entry_named(palette, "Move Line Up")->shortcut, "Alt+Up");
  EXPECT_EQ(entry_named(palette, "Previous Diagnostic")->shortcut, "Shift+F8");
  // Fixed commands carry their shortcut with spaces round the plus signs, while those of the
  // actions above, made from the live hotkeys, have none.
  EXPECT_EQ(entry_named(palette, "New Project")->shortcut, "Ctrl + Shift + N");
}

TEST_F(PaletteTest, PanelTogglesAndShortcutsAreCurrentOnEveryOpening) {
  app.chrome.sidebar_open = true;
  app.chrome.sidebar_view = project::SidebarView::files;
  // Both chords are changed before the palette opens, since the shortcut texts are made during
  // opening. An empty chord gives an empty text, and the letter n is shown as a capital.
  config::live_hotkeys()[config::action_index(config::AppAction::save)].chord = {};
  config::live_hotkeys()[config::action_index(config::AppAction::next_tab)].chord = {'n', true, false, true, false};
  open_command_palette(app.overlays, app.chrome);
  // Only the view that is showing in an open sidebar is offered as Close. Once the sidebar is
  // closed, the same view is offered as Open on the next opening, although sidebar_view has not
  // changed.
  EXPECT_NE(entry_named(app.overlays.palette, "Close Files"), nullptr);
  EXPECT_NE(entry_named(app.overlays.palette, "Open Actors"), nullptr);
  EXPECT_NE(entry_named(app.overlays.palette, "Open Story"), nullptr);
  EXPECT_EQ(entry_named(app.overlays.palette, "Save")->shortcut, "");
  EXPECT_EQ(entry_named(app.overlays.palette, "Next Tab")->shortcut, "Ctrl+Alt+N");
  app.chrome.sidebar_open = false;
  open_command_palette(app.overlays, app.chrome);
  EXPECT_NE(entry_named(app.overlays.palette, "Open Files"), nullptr);
}

TEST_F(PaletteTest, CommandsMatchAsASubstringWithoutCaseInListOrder) {
  open_command_palette(app.overlays, app.chrome);
  for (std::string_view query : {"tab", "TAB"}) {
    SCOPED_TRACE(query);
    type(query);
    EXPECT_EQ(labels_of(app.overlays.palette),
              (std::vector<std::string>{"Next Tab", "Previous Tab", "Close Tab", "Close All Tabs"}));
  }
  // Four results allow a selection of 3. The next query leaves one result, so the selection must
  // come down to 0 or it would point past the end.
  app.overlays.palette.selected = 3;
  type("Next Tab");
  EXPECT_EQ(app.overlays.palette.selected, 0u) << "a selection past the results moves to the last one";
  type("zzz");
  // With no results the selection rests at 0, which is not a valid index then; accepting must
  // check for the empty list first.
  EXPECT_EQ(app.overlays.palette.selected, 0u);
  palette_accept(app);
  EXPECT_TRUE(app.overlays.palette.open) << "nothing to run";
}

TEST(FuzzyScoreTest, ScoresFollowTheMatchedPositions) {
  // The scores fit this sum: 1 for a matched character, 8 more at the start of a word, 10 more at
  // the start of the text, 5 more directly after the previous match, and 1 off for each character
  // skipped between matches. For main_flow that is 19 for the m, 9 for the f after the underscore,
  // less 4 skipped: 24. In myfile the f is worth 1, less 1 skipped: 19. Characters before the
  // first match cost nothing, so intro falls from 43 to 33 in a subfolder just by losing the 10.
  const std::vector<std::tuple<std::string_view, std::string_view, std::optional<std::int32_t>>> cases = {
      {"main_flow.vesk", "mf", 24},
      {"myfile.vesk", "mf", 19},
      {"intro.vesk", "intro", 43},
      {"chapters/intro.vesk", "intro", 33},
      {"chapters\\intro.vesk", "intro", 33},
      {"ab", "b", 1},
      {"ab", "abc", std::nullopt},
      {"Intro.vesk", "INTRO", 43},
      {"", "a", std::nullopt},
      {"abcdefgh", "ah", 19 + 1 - 6},
  };
  for (const auto& [text, query, score] : cases) {
    SCOPED_TRACE(std::string(text) + " / " + std::string(query));
    EXPECT_EQ(fuzzy_score(text, query), score);
  }
}

TEST_F(PaletteTest, QuickOpenRanksByScoreAndKeepsTheWalkOrderOfEqualScores) {
  app.overlays.palette.open = true;
  app.overlays.palette.file_mode = true;
  for (const char* display : {"b/intro.vesk", "main_flow.vesk", "a/intro.vesk", "myfile.vesk"}) {
    app.overlays.palette.files.push_back({"", "", display, display});
  }
  type("intro");
  // Both paths score 33, so they keep the order in which they were added, b before a. An unstable
  // sort could swap them.
  EXPECT_EQ(app.overlays.palette.results, (std::vector<std::size_t>{0, 2}));
  type("mf");
  EXPECT_EQ(app.overlays.palette.results, (std::vector<std::size_t>{1, 3}));
  // An empty query matches everything, so the whole list is shown.
  type("");
  EXPECT_EQ(app.overlays.palette.results.size(), 4u);
}

TEST_F(PaletteTest, QuickOpenListsTheProjectsStoryFilesOnly) {
  const std::string root = m_dir.path() + "/p";
  // Three of these are story files to list. Left out are names and folders that start with a dot,
  // the bare .vesk among them, the ending in capitals, and other file types.
  for (const char* file : {".brackle/project.json", "intro.vesk", "chapters/one.vesk", "chapters/deep/two.vesk",
                           ".backup/old.vesk", ".old.vesk", "notes.VESK", "readme.md", ".vesk"}) {
    write_text_file(root + "/" + file, "");
  }
  build_quick_open_list(app.overlays.palette, app.project.project_root, *app.io);
  EXPECT_TRUE(app.overlays.palette.results.empty()) << "no project";
  open_project(app, root, root);
  build_quick_open_list(app.overlays.palette, app.project.project_root, *app.io);
  ASSERT_TRUE(app.overlays.palette.file_mode);
  std::vector<std::string> shown;
  for (std::size_t index : app.overlays.palette.results) shown.push_back(app.overlays.palette.files[index].display);
  // Sorted before comparing, because the order in which a file system returns its entries is not
  // fixed.
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"chapters/deep/two.vesk", "chapters/one.vesk", "intro.vesk"}));
  for (const QuickOpenFile& file : app.overlays.palette.files) {
    if (file.name == "two.vesk") {
      // The folder is relative to the project root and has no slash at its end, while full_path is
      // what gets opened.
      EXPECT_EQ(file.folder, "chapters/deep");
      EXPECT_EQ(file.full_path, root + "/chapters/deep/two.vesk");
    }
  }

  // A single listed path contains t, w and o in that order, so the pick cannot depend on the
  // ranking.
  type("two");
  palette_accept(app);
  EXPECT_FALSE(app.overlays.palette.open);
  EXPECT_TRUE(app.overlays.palette.files.empty());
  ASSERT_NE(app.docs.tabs.active_tab(), nullptr);
  EXPECT_EQ(app.docs.tabs.active_tab()->path, root + "/chapters/deep/two.vesk");
}

TEST_F(PaletteTest, APickedActionWaitsForTheTickAndACommandRunsAtOnceAfterTheClose) {
  open_command_palette(app.overlays, app.chrome);
  type("Find in Files");
  palette_accept(app);
  EXPECT_FALSE(app.overlays.palette.open);
  // The action was left as a pending command for the tick and has not run yet.
  EXPECT_EQ(app.editor_pane.editor.pending.take(), editor::PendingCommand::find_in_files);

  open_command_palette(app.overlays, app.chrome);
  type("About");
  palette_accept(app);
  EXPECT_FALSE(app.overlays.palette.open);
  // About is a command of the palette itself, so its dialog is open as soon as palette_accept
  // returns, with no tick needed.
  EXPECT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.pending_action.kind, ModalKind::about);
}

TEST_F(PaletteTest, TheRowsScrollWithTheSelection) {
  open_command_palette(app.overlays, app.chrome);
  palette_select(app.overlays.palette, 9);
  // Eight rows fit, so showing row 9 at the bottom puts 9 - 8 + 1 = 2 at the top. Going back to
  // row 1, above the window, scrolls just far enough to make it the first.
  EXPECT_EQ(app.overlays.palette.first_shown, 2u);
  EXPECT_EQ(palette_visible_rows(app.overlays.palette), 8u);
  palette_select(app.overlays.palette, 1);
  EXPECT_EQ(app.overlays.palette.first_shown, 1u);
}

TEST_F(PaletteTest, CreateActorMakesTheNotesFolderFirst) {
  palette_create_actor(app.overlays, app.project, *app.io);
  EXPECT_FALSE(app.overlays.modal.open) << "no project";
  const std::string root = m_dir.path() + "/p";
  write_text_file(root + "/.brackle/project.json", R"({"name": "p"})");
  open_project(app, root, root);
  palette_create_actor(app.overlays, app.project, *app.io);
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.message, "New file name:");
  EXPECT_EQ(app.overlays.pending_action.extension, ".md");
  // The folder is already there while the prompt is still waiting for a name.
  EXPECT_TRUE(std::filesystem::is_directory(root + "/.brackle/actors"));
  // The sidebar's view decides the extension of a created file: .md for notes in the actors view,
  // .vesk in the files view.
  app.chrome.sidebar_view = project::SidebarView::actors;
  palette_create_file(app.overlays, app.project, app.chrome);
  EXPECT_EQ(app.overlays.pending_action.extension, ".md");
  app.chrome.sidebar_view = project::SidebarView::files;
  palette_create_file(app.overlays, app.project, app.chrome);
  EXPECT_EQ(app.overlays.pending_action.extension, ".vesk");
}

// A disk that makes no folder, as a read-only parent refuses one (the tests may run with
// the rights to write anywhere).
class NoFoldersIo final : public io::ForwardingIo {
 public:
  // Folder creation alone is refused; writing files is left as it was, so the log can still be
  // written.
  Status make_dir(std::string_view) override { return fail(Error::AccessDenied); }
};

// When the notes folder cannot be made, the note would have nowhere to go: no prompt
// opens, the failure is logged as a failed write, and the file tree's status line says
// it. A link standing there is refused (and named in the log by the refusal).
TEST_F(PaletteTest, ANotesFolderThatCannotBeMadeIsToldAndOpensNoPrompt) {
  const std::string root = m_dir.path() + "/p";
  write_text_file(root + "/.brackle/project.json", R"({"name": "p"})");
  open_project(app, root, root);
  NoFoldersIo no_folders;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    void (*command)(Overlays&, ProjectState&, io::Io&);
    std::string folder;
    std::string status;
    std::string logged;
  };
  // The cases share one project and run in this order. The file from the first stays at actors, so
  // the others use locations, which the second fails to create and so leaves free for the third
  // case's link.
  const Case cases[] = {
      {"a file where the folder goes", [&] { write_text_file(root + "/.brackle/actors", "x"); }, palette_create_actor,
       "actors", "New folder \"actors\" failed: NotDir", "[error] [project] write " + root + "/.brackle/actors failed: NotDir"},
      {"a parent that takes no folder", [&] { app.io = &no_folders; }, palette_create_location, "locations",
       "New folder \"locations\" failed: AccessDenied",
       "[error] [project] write " + root + "/.brackle/locations failed: AccessDenied"},
      {"a link where the folder goes",
       [&] {
         // Puts the ordinary disk back. Otherwise the folder would be refused for lack of access
         // and the link never noticed, and app.io would still point at no_folders after the test
         // had ended.
         app.io = &io::system_io();
         std::filesystem::create_directory(m_dir.path() + "/elsewhere");
         std::filesystem::create_directory_symlink(m_dir.path() + "/elsewhere", root + "/.brackle/locations");
       },
       palette_create_location, "locations", "New folder \"locations\" failed: IsSymlink",
       "[warning] [project] write " + root + "/.brackle/locations refused: " + root +
           "/.brackle/locations is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set up anew in each round, before the log is opened. The count below needs a log without the
    // failures of an earlier round.
    const io::test::ConfigHome home;
    io::open_log(*app.io);
    const std::string log = io::log_path();
    c.arrange();
    // Clears what the previous round left, so the dialog and the status checked below can come
    // from this command alone.
    close_modal(app.overlays.modal);
    app.project.file_tree.status.clear();
    c.command(app.overlays, app.project, *app.io);
    io::close_log();
    EXPECT_FALSE(app.overlays.modal.open);
    EXPECT_EQ(app.project.file_tree.status, c.status);
    const std::string logged = bh::test::read_text_file(log);
    EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    // One line tells it: the refusal of a link is not told again as a failure.
    std::size_t failures = 0;
    // Searching on from one past the last find makes the loop move forward; starting at the same
    // place would find it again without end.
    for (std::size_t at = logged.find(" failed: "); at != std::string::npos; at = logged.find(" failed: ", at + 1)) {
      ++failures;
    }
    // The expected count comes from the case's own text: the first two contain " failed: " and
    // allow one such line, while the link's says "refused" and allows none.
    EXPECT_EQ(failures, c.logged.find(" failed: ") == std::string::npos ? 0u : 1u) << logged;
  }
}

}  // namespace palette_test
}  // namespace bh::app
