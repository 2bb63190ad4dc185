// workspace.json: the exact bytes written, reading back, the defaults on every kind of bad
// file, and how the panel part is applied.

#include "project/workspace_file.h"

#include <gtest/gtest.h>

#include "project_fixture.h"

namespace bh::project {
namespace workspace_file_test {

using test::read_text_file;
using test::write_text_file;

// Exercises the path a project's workspace takes to disk and back. write_workspace stores the
// project's own tabs relative to its root, and read_workspace turns them into absolute paths
// again, while format_workspace_json and parse_workspace_json handle the text without touching the
// paths. workspace_from_state and apply_workspace_panels join that record to the live tabs and
// panels. Tests that need odd file content write the text straight to .brackle/workspace.json and
// then read it. The literal below is what sample() must turn into, so a change to either needs the
// other changed too.
constexpr std::string_view WRITTEN = R"({
  "open_tabs": [
    "intro.vesk",
    "parts/notes.md"
  ],
  "active_tab_index": 1,
  "sidebar_open": false,
  "sidebar_view": "actors",
  "story_panel_open": true,
  "story_panel_width": 420,
  "right_panel_view": "flow_graph"
})";

// The workspace of the project at `root`.
Workspace sample(const std::string& root) {
  // Each field differs from its default (null index, open sidebar, "files", closed panel, 600,
  // "story"), so a member lost in writing or reading shows up in the comparison.
  Workspace workspace;
  workspace.open_tabs = {root + "/intro.vesk", root + "/parts/notes.md"};
  workspace.active_tab_index = 1;
  workspace.sidebar_open = false;
  workspace.sidebar_view = "actors";
  workspace.story_panel_open = true;
  workspace.story_panel_width = 420;
  workspace.right_panel_view = "flow_graph";
  return workspace;
}

class WorkspaceFileTest : public test::WorkspaceFolder {};

TEST_F(WorkspaceFileTest, WrittenByteForByteAndReadBack) {
  const std::string root = make_project("p");
  ASSERT_TRUE(write_workspace(io(), root, sample(root)).ok());
  EXPECT_EQ(read_text_file(root + "/.brackle/workspace.json"), WRITTEN);
  // sample(root) holds absolute paths while the file holds "intro.vesk", so equality here also
  // proves that reading puts the root back.
  EXPECT_EQ(read_workspace(io(), root), sample(root));

  // No active tab is written as null rather than left out, and an empty list stays on one line.
  EXPECT_EQ(format_workspace_json(Workspace{}), R"({
  "open_tabs": [],
  "active_tab_index": null,
  "sidebar_open": true,
  "sidebar_view": "files",
  "story_panel_open": false,
  "story_panel_width": 600,
  "right_panel_view": "story"
})");
  // A lone E9 byte is not valid UTF-8, yet a file name may contain it, so the JSON text has to
  // carry it through and give back the same bytes.
  Workspace odd;
  odd.open_tabs = {"caf\xE9.vesk"};  // a Latin-1 name: not UTF-8
  EXPECT_EQ(parse_workspace_json(format_workspace_json(odd))->open_tabs, odd.open_tabs);
}

TEST_F(WorkspaceFileTest, TabsInsideTheProjectAreKeptRelativeSoACopyOpensItsOwnFiles) {
  const std::string root = make_project("p");
  Workspace workspace;
  // The last path starts with the same characters as the root but lies in the sibling folder "px".
  // A plain prefix comparison without a separator would wrongly keep it.
  workspace.open_tabs = {root + "/intro.vesk", root + "/parts/hall.vesk", "/elsewhere/notes.md", root + "x/near.vesk"};
  workspace.active_tab_index = 1;
  ASSERT_TRUE(write_workspace(io(), root, workspace).ok());
  const std::string text = read_text_file(root + "/.brackle/workspace.json");
  EXPECT_NE(text.find("\"intro.vesk\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"parts/hall.vesk\""), std::string::npos) << text;
  // Searching for the root covers the sibling as well, because its path contains the root's text.
  EXPECT_EQ(text.find(root), std::string::npos) << "only the project's own files are remembered: " << text;
  EXPECT_EQ(text.find("elsewhere"), std::string::npos) << text;

  // The copy takes .brackle along, so the same stored names must now resolve under the new root.
  // Absolute names would have led back to the first project.
  std::filesystem::copy(root, path("copy"), std::filesystem::copy_options::recursive);
  const std::string copy = path("copy");
  const Workspace read = read_workspace(io(), copy);
  EXPECT_EQ(read.open_tabs, (std::vector<std::string>{copy + "/intro.vesk", copy + "/parts/hall.vesk"}));
  // Both dropped tabs came after the active one, so index 1 needs no shift here.
  EXPECT_EQ(read.active_tab_index, 1u);
}

// A workspace.json written by hand, by an earlier version or in another folder may name
// files anywhere. Only the project's own are reopened: each other one is dropped with one
// warning naming it, and the active tab still names its own file.
TEST_F(WorkspaceFileTest, StoredTabsOutsideTheProjectAreDroppedWithAWarning) {
  const std::string root = make_project("p");
  std::filesystem::create_directories(path("outside"));
  std::filesystem::create_directories(root + "/parts");
  std::filesystem::create_symlink(path("outside"), root + "/linked");
  // The link's target is never created in this test, so its case also requires a dangling link to
  // be recognised as leading outside.
  std::filesystem::create_symlink(path("outside/x.vesk"), root + "/parts/x.vesk");
  struct Case {
    std::string stored;
    std::optional<std::string> opened;  // none: dropped
  };
  // Paths are judged by where they end up, not by how they are spelled: "parts/../../p/intro.vesk"
  // leaves the root and comes back, so it is kept. Backslashes count as separators, and the root
  // itself is no file to open.
  const Case cases[] = {
      {"intro.vesk", root + "/intro.vesk"},
      {"./parts/../intro.vesk", root + "/intro.vesk"},
      {root + "/parts/hall.vesk", root + "/parts/hall.vesk"},  // as earlier versions wrote it
      {"parts\\hall.vesk", root + "/parts/hall.vesk"},
      {"/etc/hostname", std::nullopt},
      {"../../outside/other.vesk", std::nullopt},
      {"parts/../../p/intro.vesk", root + "/intro.vesk"},
      {"parts/../../outside/other.vesk", std::nullopt},
      {"..\\outside\\other.vesk", std::nullopt},
      {"C:\\p\\notes.md", std::nullopt},
      {path("px/near.vesk"), std::nullopt},  // beside the root, not in it
      {root, std::nullopt},
      {".", std::nullopt},
      {"linked/other.vesk", std::nullopt},  // a folder link inside the project leads out
      {"parts/x.vesk", std::nullopt},       // so does a file link
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Workspace stored;
    // The case's tab comes first and the active one second, so dropping the first must move the
    // active index from 1 to 0. When it is kept, the index stays 1.
    stored.open_tabs = {c.stored, "last.vesk"};
    stored.active_tab_index = 1;
    // Formatting directly puts the foreign path in the file as it stands; write_workspace would
    // leave it out.
    write_text_file(root + "/.brackle/workspace.json", format_workspace_json(stored));
    const Workspace read = read_workspace(io(), root);
    std::vector<std::string> expected;
    if (c.opened) expected.push_back(*c.opened);
    expected.push_back(root + "/last.vesk");
    EXPECT_EQ(read.open_tabs, expected);
    EXPECT_EQ(read.active_tab_index, expected.size() - 1) << "the active tab is still last.vesk";
    // The warning quotes the entry as stored, not as resolved. Comparing with !c.opened also
    // checks that a kept tab logs none.
    EXPECT_EQ(was_logged("[warning] [settings] workspace.json: " + c.stored + " lies outside the project; dropped"),
              !c.opened);
  }
}

TEST_F(WorkspaceFileTest, ABadFileGivesTheDefaultsAndIsKept) {
  // The error names are part of the logged text. 3000000000 is above the 32-bit signed maximum of
  // 2147483647, hence Overflow, and a negative tab index reports the same error.
  struct Case {
    std::string_view text;
    std::string_view warning;
  } cases[] = {
      {R"({"sidebar_open": false, "sidebar_open": true})", "parse workspace.json failed: DuplicateField"},
      {R"({"story_panel_width": "wide"})", "parse workspace.json failed: InvalidCharacter"},
      {R"({"story_panel_width": 3000000000})", "parse workspace.json failed: Overflow"},
      {R"({"open_tabs": "a.vesk"})", "parse workspace.json failed: UnexpectedToken"},
      {R"({"active_tab_index": -1})", "parse workspace.json failed: Overflow"},
      {"[]", "parse workspace.json failed: UnexpectedToken"},
      {"{", "parse workspace.json failed: SyntaxError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const std::string root = make_project("p");
    write_text_file(root + "/.brackle/workspace.json", c.text);
    // This read has a side effect the checks below rely on: the rejected file is moved to
    // workspace.json.bak, so its old name is free afterwards.
    EXPECT_EQ(read_workspace(io(), root), Workspace{});
    EXPECT_TRUE(was_logged("[warning] [settings] " + std::string(c.warning)));
    EXPECT_EQ(read_text_file(root + "/.brackle/workspace.json.bak"), c.text) << "kept for the user";
    EXPECT_FALSE(test::exists(root + "/.brackle/workspace.json"));
    // The next case's copy would otherwise be kept beside this one, as ".bak.1".
    std::filesystem::remove(root + "/.brackle/workspace.json.bak");
  }

  const std::string root = make_project("q");
  EXPECT_EQ(read_workspace(io(), root), Workspace{}) << "a project never left";
  // A folder under the file's name makes the read itself fail, as opposed to the parsing. The
  // result is still the defaults, with a warning that names the path.
  std::filesystem::create_directories(root + "/.brackle/workspace.json");
  EXPECT_EQ(read_workspace(io(), root), Workspace{});
  EXPECT_TRUE(was_logged("[warning] [settings] read " + root + "/.brackle/workspace.json failed: IsDir"));

  // The unknown member holds an array with an object inside, so skipping it means passing over the
  // whole nested value, not just one token.
  write_text_file(path("r/.brackle/workspace.json"), R"({"sidebar_view": "search", "zoom": [1, {"a": 2}]})");
  EXPECT_EQ(read_workspace(io(), path("r")).sidebar_view, "search") << "other members are skipped";
}

TEST_F(WorkspaceFileTest, AHugeTabListIsReopenedOnlyAsFarAsTheCap) {
  const std::string root = make_project("p");
  Workspace huge;
  for (std::size_t i = 0; i < MAX_REOPENED_TABS + 3; ++i) huge.open_tabs.push_back(root + "/" + std::to_string(i) + ".vesk");
  huge.active_tab_index = 2;
  // Writing does not apply the cap: the warning checked below counts all MAX_REOPENED_TABS + 3
  // entries, so only reading cuts the list.
  ASSERT_TRUE(write_workspace(io(), root, huge).ok());
  const Workspace read = read_workspace(io(), root);
  ASSERT_EQ(read.open_tabs.size(), MAX_REOPENED_TABS);
  EXPECT_EQ(read.open_tabs.back(), huge.open_tabs[MAX_REOPENED_TABS - 1]);
  // Tab 2 is within the part that is kept, so it remains active.
  EXPECT_EQ(read.active_tab_index, 2u);
  EXPECT_TRUE(was_logged("[warning] [settings] workspace.json lists " + std::to_string(MAX_REOPENED_TABS + 3) +
                         " tabs; reopening the first " + std::to_string(MAX_REOPENED_TABS)));
}

TEST_F(WorkspaceFileTest, TheSavedRecordLeavesBuiltInDocumentsOut) {
  TabList tabs;
  // The tab added last is the active one, which puts /p/b.vesk at position 2 of the live list.
  for (std::string_view path : {"__builtin:syntax.md", "/p/a.vesk", "/p/b.vesk"}) {
    ASSERT_TRUE(find_or_add_tab(tabs, path, "t", std::make_unique<editor::TextBuffer>(), 0).ok());
  }
  PanelState panels;
  panels.sidebar_view = SidebarView::search;
  panels.right_panel_view = RightPanelView::locale;
  Workspace saved = workspace_from_state(tabs, panels);
  EXPECT_EQ(saved.open_tabs, (std::vector<std::string>{"/p/a.vesk", "/p/b.vesk"}));
  // The index counts saved tabs only: live position 2 becomes 1 once the built-in document before
  // it is left out.
  EXPECT_EQ(saved.active_tab_index, 1u);
  EXPECT_EQ(saved.sidebar_view, "files") << "the search view is remembered as files";
  EXPECT_EQ(saved.right_panel_view, "locale");

  // With the built-in document active there is no saved tab to point at, so the index is empty
  // instead of naming a neighbour.
  tabs.set_active(0);
  EXPECT_EQ(workspace_from_state(tabs, panels).active_tab_index, std::nullopt);
  TabList none;
  // Position 4 is right after the opening brace, the line feed and two spaces, so the tab list
  // must be the first member.
  EXPECT_EQ(format_workspace_json(workspace_from_state(none, panels)).find("\"open_tabs\": [],"), 4u);

  // The two widths differ so that each check shows which one was saved.
  panels.right_panel_remembered_width = 333;
  panels.right_panel_width = 512;
  EXPECT_EQ(workspace_from_state(none, panels).story_panel_width, 333) << "closed: the width it opens with";
  panels.right_panel_open = true;
  EXPECT_EQ(workspace_from_state(none, panels).story_panel_width, 512) << "open: the width it has";
}

TEST_F(WorkspaceFileTest, ApplyingMapsWordsAndLimitsWidths) {
  // Words are matched exactly: "Files" with a capital and the empty word end as the files view,
  // and "graph" ends as story because the known word is "flow_graph".
  struct Words {
    std::string_view sidebar;
    SidebarView sidebar_view;
    std::string_view right;
    RightPanelView right_view;
  } words[] = {
      {"search", SidebarView::search, "test_view", RightPanelView::test_view},
      {"locations", SidebarView::locations, "state", RightPanelView::state},
      {"Files", SidebarView::files, "graph", RightPanelView::story},
      {"", SidebarView::files, "locale", RightPanelView::locale},
  };
  for (const Words& c : words) {
    SCOPED_TRACE(std::string(c.sidebar) + " / " + std::string(c.right));
    Workspace workspace;
    workspace.sidebar_view = std::string(c.sidebar);
    workspace.right_panel_view = std::string(c.right);
    PanelState panels;
    apply_workspace_panels(workspace, panels);
    EXPECT_EQ(panels.sidebar_view, c.sidebar_view);
    EXPECT_EQ(panels.right_panel_view, c.right_view);
  }

  // Both limits are inclusive: 100 and 600 pass unchanged, while -5 is raised to 100 and 5000
  // lowered to 600.
  struct Width {
    std::int32_t stored;
    std::int32_t remembered;
  } widths[] = {{-5, 100}, {5000, 600}, {600, 600}, {100, 100}, {400, 400}};
  for (const Width& c : widths) {
    SCOPED_TRACE(c.stored);
    Workspace workspace;
    workspace.story_panel_width = c.stored;
    workspace.story_panel_open = true;
    PanelState panels;
    apply_workspace_panels(workspace, panels);
    EXPECT_EQ(panels.right_panel_remembered_width, c.remembered);
    EXPECT_TRUE(panels.right_panel_open);
  }
  EXPECT_TRUE(was_logged("[warning] [settings] workspace.json story_panel_width -5 out of range 100..600; using 100"));

  // A panel shown 500 wide keeps 500 over a stored 400; a hidden one takes the 400.
  Workspace stored;
  stored.story_panel_width = 400;
  PanelState shown;
  shown.right_panel_open = true;
  shown.right_panel_width = 500;
  apply_workspace_panels(stored, shown);
  EXPECT_EQ(shown.right_panel_remembered_width, 500);
  // The stored record has the panel closed by default, so applying it hides the panel, yet its
  // shown width must be remembered first.
  EXPECT_FALSE(shown.right_panel_open);
  PanelState hidden;
  // A width left in a closed panel does not count as shown, so this 500 must not win over the
  // stored 400.
  hidden.right_panel_width = 500;
  apply_workspace_panels(stored, hidden);
  EXPECT_EQ(hidden.right_panel_remembered_width, 400);

  // The record carries no sidebar width, so the remembered one can only come from the live state:
  // closing the sidebar at 320 replaces the older 250.
  PanelState sidebar;
  sidebar.sidebar_width = 320;
  sidebar.sidebar_remembered_width = 250;
  stored.sidebar_open = false;
  apply_workspace_panels(stored, sidebar);
  EXPECT_EQ(sidebar.sidebar_remembered_width, 320);
  EXPECT_FALSE(sidebar.sidebar_open);
}

}  // namespace workspace_file_test
}  // namespace bh::project
