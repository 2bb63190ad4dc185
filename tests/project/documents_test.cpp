// Documents between disk and tabs: opening reads once and cannot be undone, writing gives
// LF line ends through the atomic writer, a failed write keeps the old file, closing and
// reloading keep the source cache in step, and the built-in documents stay read-only.

#include "project/documents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "project_fixture.h"

namespace bh::project {
namespace documents_test {

using test::lines_of;
using test::read_text_file;
using test::write_text_file;

// Takes text from disk into a tab and back, checking that tab, source cache and file agree after
// each step. Opening fills the buffer without carriage returns and puts the same text in the
// cache; edits then mark the tab as dirty, and a change on disk leads to a reload or a question
// depending on that mark. The tracking object points at the fixture's other three members, so each
// file opened through it in a test shares the same tab list and cache.
class DocumentsTest : public test::WorkspaceFolder {
 protected:
  TabList tabs;
  SourceCache cache;
  ShownDocument shown;
  EditTracking tracking{&tabs, &cache, &shown};
};

TEST_F(DocumentsTest, OpeningReadsTheFileOnceIntoAnUndoFreeBuffer) {
  const std::string file = path("a.vesk");
  write_text_file(file, "first\r\nsecond\r\n");
  auto opened = open_path_in_tab(io(), tabs, tracking, file, 0);
  ASSERT_TRUE(opened.ok());
  ASSERT_EQ(tabs.size(), 1u);
  const Tab& tab = tabs[0];
  EXPECT_EQ(tab.title, "a.vesk");
  // The final line feed yields a third, empty line. Joining the lines with "\n" therefore gives
  // back exactly the cached text.
  EXPECT_EQ(lines_of(*tab.buffer), (std::vector<std::string>{"first", "second", ""}));
  EXPECT_TRUE(tab.buffer->journal().undo_entries().empty()) << "the loaded text cannot be undone";
  EXPECT_EQ(tab.buffer->primary().caret(), (editor::TextPosition{0, 0}));
  EXPECT_FALSE(tab.dirty);
  ASSERT_NE(cache.find(file), nullptr);
  EXPECT_EQ(cache.find(file)->text, "first\nsecond\n");
  EXPECT_TRUE(was_logged("[info] [tabs] opened: " + file));

  // Typing marks the tab; opening the path again reads nothing and keeps the edit.
  editor::buffer_insert(*tabs[0].buffer, "new ");
  // The insert went straight to the buffer, so the mark can only come from the tracking attached
  // when the file was opened.
  EXPECT_TRUE(tabs[0].dirty);
  write_text_file(file, "changed on disk");
  auto again = open_path_in_tab(io(), tabs, tracking, file, 0);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(tabs.size(), 1u);
  // The second open hands back the existing tab's buffer. Reading the file again here would have
  // thrown away the typed text.
  EXPECT_EQ(again->buffer->line_text(0), "new first");
}

TEST_F(DocumentsTest, AFileThatCannotBeReadAddsNoTab) {
  ASSERT_TRUE(open_path_in_tab(io(), tabs, tracking, path("kept.vesk"), 0).error() == Error::FileNotFound);
  std::filesystem::create_directories(path("folder.vesk"));
  EXPECT_FALSE(open_path_in_tab(io(), tabs, tracking, path("folder.vesk"), 0).ok());
  // Nothing opens the other end of this FIFO, so a plain blocking open for reading would hang the
  // test here.
  ASSERT_EQ(::mkfifo(path("pipe.vesk").c_str(), 0600), 0);
  EXPECT_EQ(open_path_in_tab(io(), tabs, tracking, path("pipe.vesk"), 0).error(), Error::NotRegularFile)
      << "a FIFO is refused instead of blocking the program";
  EXPECT_TRUE(tabs.empty());
  // A failed open must leave no cache entry behind either, or the cache would hold a file that has
  // no tab.
  EXPECT_EQ(cache.size(), 0u);
}

TEST_F(DocumentsTest, WritingPutsOneLineFeedBetweenLinesAndNoCarriageReturns) {
  // An empty last line stands for a final line feed: {"a", "b", ""} is written as "a\nb\n",
  // {"only"} gets no line feed added, and {""} makes an empty file.
  struct Case {
    std::vector<std::string> lines;
    std::string_view file;
  } cases[] = {
      {{"a", "b", ""}, "a\nb\n"},
      {{""}, ""},
      {{"only"}, "only"},
      {{"", ""}, "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file));
    editor::TextBuffer buffer;
    std::string text;
    for (std::size_t i = 0; i < c.lines.size(); ++i) text += (i ? "\n" : "") + c.lines[i];
    load_document_text(buffer, text);
    // Loading is checked first, so that a mismatch in the file below can be blamed on writing.
    ASSERT_EQ(lines_of(buffer), c.lines);
    ASSERT_TRUE(write_document(io(), path("out.vesk"), buffer));
    EXPECT_EQ(read_text_file(path("out.vesk")), c.file);
  }

  write_text_file(path("crlf.vesk"), "one\r\ntwo\r\n");
  ASSERT_TRUE(open_path_in_tab(io(), tabs, tracking, path("crlf.vesk"), 0).ok());
  ASSERT_TRUE(write_document(io(), path("crlf.vesk"), *tabs[0].buffer));
  // Nothing was edited, yet the file changes: the carriage returns were already dropped on
  // loading.
  EXPECT_EQ(read_text_file(path("crlf.vesk")), "one\ntwo\n");
}

TEST_F(DocumentsTest, AFailedWriteKeepsTheOldFileAndSaysSo) {
  const std::string file = path("kept.vesk");
  write_text_file(file, "old text");
  editor::TextBuffer buffer;
  load_document_text(buffer, "new text");
  test::FailingWriteIo failing;
  EXPECT_FALSE(write_document(failing, file, buffer));
  // Overwriting the file in place could have emptied it before the error came.
  EXPECT_EQ(read_text_file(file), "old text");
  EXPECT_TRUE(was_logged("[error] [tabs] write " + file + " failed: NoSpaceLeft"));

  EXPECT_FALSE(write_document(io(), path("missing/folder/a.vesk"), buffer));
  EXPECT_TRUE(was_logged("[error] [tabs] write " + path("missing/folder/a.vesk") + " failed: FileNotFound"));
  EXPECT_FALSE(test::exists(path("missing"))) << "no folder is made on the way";
}

TEST_F(DocumentsTest, ClosingDropsTheCacheEntryAndShowsTheNeighbour) {
  for (const char* name : {"a.vesk", "b.vesk", "c.vesk"}) {
    write_text_file(path(name), name);
    ASSERT_TRUE(open_path_in_tab(io(), tabs, tracking, path(name), 0).ok());
  }
  tabs.set_active(0);
  // The last argument is the scroll position of the document shown at the moment, which close_tab
  // stores on the active tab before it changes anything.
  DocumentHandle shown_now = close_tab(tabs, cache, 0, 0);
  EXPECT_EQ(cache.find(path("a.vesk")), nullptr);
  EXPECT_EQ(cache.size(), 2u);
  ASSERT_TRUE(shown_now.present());
  EXPECT_EQ(shown_now.buffer, tabs[0].buffer.get()) << "the next tab, now first";
  EXPECT_EQ(tabs[0].path, path("b.vesk"));
  EXPECT_TRUE(was_logged("[info] [tabs] closed: " + path("a.vesk")));

  // Closing a tab left of the active one keeps the same document shown.
  tabs.set_active(1);
  // The active tab c.vesk moves from index 1 to 0. The 7.0 stored for it comes back in the handle,
  // so the view does not jump.
  shown_now = close_tab(tabs, cache, 0, 7.0f);
  EXPECT_EQ(shown_now.buffer, tabs[0].buffer.get());
  EXPECT_EQ(tabs[0].path, path("c.vesk"));
  EXPECT_FLOAT_EQ(shown_now.scroll, 7.0f);

  // An index past the end closes nothing and shows no document, with no tab active.
  EXPECT_FALSE(close_tab(tabs, cache, 5, 3.0f).present());
  ASSERT_EQ(tabs.size(), 1u);
  // Even a close that removes nothing leaves no tab active, so a caller has to set one again, as
  // the next step does.
  EXPECT_FALSE(tabs.active_index());
  EXPECT_FLOAT_EQ(tabs[0].scroll, 3.0f) << "the tab that was active keeps its scroll";
  tabs.set_active(0);
  EXPECT_FALSE(close_tab(tabs, cache, 0, 0).present());
  EXPECT_TRUE(tabs.empty());
}

TEST_F(DocumentsTest, AnExternalChangeReloadsACleanTabAndAsksAboutAnUnsavedOne) {
  const std::string file = path("story.vesk");
  write_text_file(file, "line one\nline two");
  ASSERT_TRUE(open_path_in_tab(io(), tabs, tracking, file, 0).ok());
  Tab& tab = tabs[0];
  tab.buffer->primary().set_caret({1, 8});

  EXPECT_EQ(classify_external_change(tab, cache, "line one\r\nline two"), ExternalChange::none)
      << "the same text, whatever the line ends";
  // The tab has no unsaved edits, so a different text on disk may replace the buffer without a
  // question.
  EXPECT_EQ(classify_external_change(tab, cache, "line one"), ExternalChange::reload);

  write_text_file(file, "line one");
  ASSERT_TRUE(reload_tab_from_disk(io(), tabs, cache, 0));
  EXPECT_EQ(lines_of(*tab.buffer), (std::vector<std::string>{"line one"}));
  EXPECT_EQ(tab.buffer->primary().caret(), (editor::TextPosition{0, 8})) << "the caret clamped into the text";
  EXPECT_FALSE(tab.buffer->primary().has_selection());
  EXPECT_FALSE(tab.dirty);
  EXPECT_TRUE(tab.buffer->journal().undo_entries().empty()) << "a reload cannot be undone";
  EXPECT_EQ(cache.find(file)->text, "line one") << "the reloaded text is the saved text";
  EXPECT_EQ(classify_external_change(tab, cache, "line one"), ExternalChange::none);

  editor::buffer_insert(*tab.buffer, "!");
  EXPECT_EQ(classify_external_change(tab, cache, "line one, changed"), ExternalChange::ask);

  std::filesystem::remove(file);
  // The file has to be read successfully before the buffer is touched; clearing it first would
  // lose the unsaved "!".
  EXPECT_FALSE(reload_tab_from_disk(io(), tabs, cache, 0));
  EXPECT_EQ(tab.buffer->line_text(0), "line one!") << "a failed reload changes nothing";
  EXPECT_TRUE(tab.dirty);
}

TEST_F(DocumentsTest, ABuiltInDocumentOpensOnceReadOnlyAndOutsideTheCache) {
  // The second round has to find the tab by its path instead of adding another.
  for (int i = 0; i < 2; ++i) {
    auto opened = open_builtin_document(tabs, "__builtin:syntax.md", "Syntax", "# Syntax\n\nText.", 0);
    ASSERT_TRUE(opened.ok());
  }
  ASSERT_EQ(tabs.size(), 1u);
  Tab& tab = tabs[0];
  EXPECT_EQ(tab.title, "Syntax");
  EXPECT_TRUE(tab.buffer->read_only());
  // No tracking is passed when a built-in document is opened, so nothing listens to its buffer and
  // no edit could mark the tab.
  EXPECT_TRUE(tab.buffer->listeners().empty());
  EXPECT_EQ(cache.size(), 0u);
  editor::buffer_insert(*tab.buffer, "typed");
  EXPECT_EQ(tab.buffer->line_text(0), "# Syntax") << "typing changes nothing";
  EXPECT_FALSE(tab.dirty);
}

}  // namespace documents_test
}  // namespace bh::project
