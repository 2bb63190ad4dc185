// The tab list as a record: titles and relative paths, which tab becomes active when one
// closes or moves, and what a buffer's change listener marks.

#include "project/tabs.h"

#include <gtest/gtest.h>

#include "editor/cursor_edits.h"
#include "project/documents.h"
#include "project/project_paths.h"

namespace bh::project {
namespace tabs_test {

// A list of tabs named by their paths, each with an empty buffer.
void add_tabs(TabList& tabs, std::initializer_list<std::string_view> paths) {
  for (std::string_view path : paths) {
    ASSERT_TRUE(find_or_add_tab(tabs, path, tab_title(path), std::make_unique<editor::TextBuffer>(), 0).ok());
  }
}

TEST(TabPaths, TitlesAndRelativePaths) {
  struct Title {
    std::string_view path;
    std::string_view title;
  } titles[] = {
      {"/p/chapters/intro.vesk", "intro.vesk"},
      {"C:\\proj\\a\\b.vesk\\", "b.vesk"},
      {"notes.md", "notes.md"},
      {"/", ""},
      {"\\\\", ""},
      {"", ""},
  };
  for (const Title& c : titles) {
    SCOPED_TRACE(std::string(c.path));
    EXPECT_EQ(tab_title(c.path), c.title);
  }

  struct Relative {
    std::string_view path;
    std::string_view root;
    std::string_view relative;
  } relatives[] = {
      {"/p/a/b.vesk", "/p", "a/b.vesk"},
      {"/p/a/b.vesk", "/p/c", "../a/b.vesk"},
      {"/p/./a//b.vesk", "/p/x/..", "a/b.vesk"},
      {"/p", "/p/", ""},
      {"a/b.vesk", "/p", "a/b.vesk"},  // no relative form: the path as given
  };
  for (const Relative& c : relatives) {
    SCOPED_TRACE(std::string(c.path) + " against " + std::string(c.root));
    EXPECT_EQ(project_relative_path(c.path, c.root), c.relative);
  }
}

TEST(TabList, ClosingATabChoosesTheNextActiveOne) {
  struct Case {
    std::size_t active;
    std::size_t closed;
    std::optional<std::size_t> active_after;
  } cases[] = {
      {0, 0, 0},  // the first tab closes while active: the new first tab
      {2, 2, 1},  // the tab before it
      {1, 0, 0},  // an active tab after the closed one moves down
      {0, 2, 0},  // one before it stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "active " << c.active << ", closing " << c.closed);
    TabList tabs;
    add_tabs(tabs, {"/a", "/b", "/c"});
    tabs.set_active(c.active);
    const std::string kept = tabs[c.active == c.closed ? (c.active == 0 ? 1 : c.active - 1) : c.active].path;
    ASSERT_NE(tabs.remove(c.closed), nullptr);
    EXPECT_EQ(tabs.active_index(), c.active_after);
    EXPECT_EQ(tabs.active_tab()->path, kept);
  }

  TabList one;
  add_tabs(one, {"/only"});
  (void)one.remove(0);
  EXPECT_EQ(one.active_index(), std::nullopt) << "closing the only tab leaves none active";
  EXPECT_EQ(one.remove(0), nullptr);
}

TEST(TabList, OpeningAKnownPathActivatesItsTabAndKeepsEachTabsScroll) {
  TabList tabs;
  add_tabs(tabs, {"/a.vesk"});
  tabs[0].buffer->raw_insert({0, 0}, "unsaved edit");
  auto second = find_or_add_tab(tabs, "/b.vesk", "b.vesk", std::make_unique<editor::TextBuffer>(), 120.0f);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->scroll, 0.0f) << "a new tab starts at the top";
  EXPECT_FLOAT_EQ(tabs[0].scroll, 120.0f) << "the tab left behind keeps the pane's scroll";

  auto again = find_or_add_tab(tabs, "/a.vesk", "a.vesk", std::make_unique<editor::TextBuffer>(), 40.0f);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs.active_index(), 0u);
  EXPECT_EQ(again->buffer, tabs[0].buffer.get()) << "the tab's own buffer, not the one passed in";
  EXPECT_EQ(again->buffer->line_text(0), "unsaved edit");
  EXPECT_FLOAT_EQ(again->scroll, 120.0f);
  EXPECT_FLOAT_EQ(tabs[1].scroll, 40.0f);
}

TEST(TabList, MovingATabKeepsTheSameTabActive) {
  TabList tabs;
  add_tabs(tabs, {"/a", "/b", "/c", "/d"});
  tabs.set_active(1);
  tabs.move(3, 0);
  EXPECT_EQ(tabs[0].path, "/d");
  EXPECT_EQ(tabs.active_tab()->path, "/b");
  tabs.move(2, 3);
  EXPECT_EQ(tabs[3].path, "/b");
  EXPECT_EQ(tabs.active_index(), 3u);
}

TEST(TabList, AnEditMarksItsOwnTabAndRefreshesThePaneOnlyForTheShownStoryOrNotes) {
  struct Case {
    std::string_view path;
    bool refresh;
  } cases[] = {{"/p/a.vesk", true}, {"/p/notes.md", true}, {"/p/readme.txt", false}, {"/p/A.VESK", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path));
    TabList tabs;
    SourceCache cache;
    ShownDocument shown;
    EditTracking tracking{&tabs, &cache, &shown};
    add_tabs(tabs, {c.path, "/p/background.vesk"});
    for (std::size_t i = 0; i < 2; ++i) {
      watch_tab_edits(tabs[i], tracking);
      set_cached_source(cache, tabs[i].path, *tabs[i].buffer);
      cache.find(tabs[i].path)->dirty = false;
    }
    tabs.set_active(0);

    editor::buffer_insert(*tabs[0].buffer, "x");
    EXPECT_TRUE(tabs[0].dirty);
    EXPECT_TRUE(cache.find(c.path)->dirty);
    EXPECT_EQ(shown.retokenize, c.refresh);
    EXPECT_EQ(shown.refold, c.refresh);

    // A change to a tab in the background (a save that formats it, a rename) marks that
    // tab alone and leaves the shown document's flags to the shown document.
    tabs[0].dirty = false;
    shown = ShownDocument{};
    editor::replace_content(*tabs[1].buffer, "formatted");
    EXPECT_TRUE(tabs[1].dirty);
    EXPECT_TRUE(cache.find("/p/background.vesk")->dirty);
    EXPECT_FALSE(tabs[0].dirty);
    EXPECT_FALSE(shown.retokenize);
  }
}

// A tab is modified while its text differs from what was last saved or loaded: an edit
// that comes back to the saved text, by undo or by hand, clears the mark again.
TEST(TabList, TheModifiedMarkFollowsTheText) {
  TabList tabs;
  SourceCache cache;
  ShownDocument shown;
  EditTracking tracking{&tabs, &cache, &shown};
  add_tabs(tabs, {"/p/a.vesk"});
  Tab& tab = tabs[0];
  editor::replace_content(*tab.buffer, "=== start {\n    :: \"Hi.\"\n}\n");
  watch_tab_edits(tab, tracking);
  set_cached_source(cache, tab.path, *tab.buffer);
  editor::TextBuffer& buffer = *tab.buffer;

  buffer.primary().set_caret({1, 4});
  editor::buffer_insert(buffer, "x");
  EXPECT_TRUE(tab.dirty);
  editor::undo(buffer);
  EXPECT_FALSE(tab.dirty) << "undone back to the saved text";
  editor::redo(buffer);
  EXPECT_TRUE(tab.dirty);

  // Typed and deleted again, a line split and joined: the same text as saved.
  buffer.primary().set_caret({1, 5});
  ASSERT_TRUE(editor::backspace_char(buffer));
  EXPECT_FALSE(tab.dirty);
  editor::buffer_insert(buffer, "\n");
  EXPECT_TRUE(tab.dirty);
  ASSERT_TRUE(editor::backspace_char(buffer));
  EXPECT_FALSE(tab.dirty);

  // The same size is not the same text.
  buffer.primary().set_caret({1, 9});
  ASSERT_TRUE(editor::backspace_char(buffer));
  editor::buffer_insert(buffer, "h");
  EXPECT_TRUE(tab.dirty);
  EXPECT_EQ(buffer.text_size(), cache.find(tab.path)->text.size());

  // Stored as the saved text (a save, a rename that wrote it), the text is unmodified.
  set_cached_source(cache, tab.path, buffer);
  refresh_tab_modified(tab, cache);
  EXPECT_FALSE(tab.dirty);
  cache.remove(tab.path);
  refresh_tab_modified(tab, cache);
  EXPECT_TRUE(tab.dirty) << "without a saved text to compare with, a tab counts as unsaved";
}

}  // namespace tabs_test
}  // namespace bh::project
