// The saved-text cache: one entry per path, stable entries, and the comparison that tells
// an external change from the text the workbench already knows.

#include "project/source_cache.h"

#include <gtest/gtest.h>

#include "project/documents.h"

namespace bh::project {
namespace source_cache_test {

// Loads the text rather than typing it, so the buffer keeps its loaded text, which the sharing
// test below relies on.
editor::TextBuffer buffer_with(std::string_view text) {
  editor::TextBuffer buffer;
  load_document_text(buffer, text);
  return buffer;
}

TEST(SourceCache, StoringAPathAgainReplacesItsTextAndMarksItStale) {
  SourceCache cache;
  set_cached_source(cache, "/p/a.vesk", buffer_with("one\ntwo"));
  SourceCacheEntry* entry = cache.find("/p/a.vesk");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text, "one\ntwo");
  // Filled by hand to fit two lines, with three gaps around them, so that the next store has marks
  // and a clean state to reset.
  entry->line_marks = {1, 0};
  entry->gap_marks = {0, 0, 1};
  entry->dirty = false;

  set_cached_source(cache, "/p/a.vesk", buffer_with("three"));
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.find("/p/a.vesk"), entry) << "the entry stays where it is";
  EXPECT_EQ(entry->text, "three");
  EXPECT_TRUE(entry->line_marks.empty());
  EXPECT_TRUE(entry->gap_marks.empty());
  EXPECT_TRUE(entry->dirty);

  set_cached_source(cache, "/p/empty.vesk", editor::TextBuffer{});
  EXPECT_EQ(cache.find("/p/empty.vesk")->text, "") << "an empty buffer saves the empty text";
}

TEST(SourceCache, AFileAsOpenedIsKeptOnceByTheBufferAndTheCache) {
  SourceCache cache;
  editor::TextBuffer buffer = buffer_with("one\r\ntwo");
  set_cached_source(cache, "/p/a.vesk", buffer);
  ASSERT_NE(buffer.loaded_text(), nullptr);
  // Asks for the same storage, not equal text: a freshly opened file must not be held in memory
  // twice.
  EXPECT_TRUE(cache.find("/p/a.vesk")->text.shares(*buffer.loaded_text()));
  EXPECT_EQ(cache.find("/p/a.vesk")->text, "one\ntwo");

  // Line and column count from 0, so this is the end of two.
  buffer.primary().set_caret({1, 3});
  editor::buffer_insert(buffer, "!");
  // Stored under a second path, so that the first entry is still there to compare.
  set_cached_source(cache, "/p/b.vesk", buffer);
  EXPECT_EQ(cache.find("/p/b.vesk")->text, "one\ntwo!") << "an edited buffer's text is joined";
  EXPECT_EQ(cache.find("/p/a.vesk")->text, "one\ntwo") << "the saved text stays as it was opened";
}

TEST(SourceCache, TheSavedTextIsSharedWithTheSameShownTextAndKeptThroughItsEdits) {
  SourceCache cache;
  set_cached_source(cache, "/p/a.vesk", buffer_with("one\ntwo"));
  SourceCacheEntry* entry = cache.find("/p/a.vesk");
  ASSERT_NE(entry, nullptr);
  const std::uint64_t version = entry->text_version;

  io::SharedText other("one\nthree");
  // Takes over the other text's storage only when the two are equal, as in the second call further
  // down.
  share_saved_text(*entry, other);
  EXPECT_FALSE(entry->text.shares(other)) << "a different text";
  EXPECT_EQ(entry->text, "one\ntwo");

  // The same words stored again: the version must change although the text does not, so
  // text_version follows stores and not differences.
  set_cached_source(cache, "/p/a.vesk", buffer_with("one\ntwo"));
  io::SharedText shown(std::string("one\ntwo"));
  share_saved_text(*entry, shown);
  EXPECT_TRUE(entry->text.shares(shown));
  EXPECT_NE(entry->text_version, version) << "a store is a new text";

  // The call to edit() has to give shown a copy of its own, as the storage is still shared with
  // the entry.
  shown.edit().append("\nthree");  // the shown document is edited
  EXPECT_EQ(shown, "one\ntwo\nthree");
  EXPECT_EQ(entry->text, "one\ntwo") << "the saved text stays what was saved";
  EXPECT_FALSE(entry->text.shares(shown));
}

TEST(SourceCache, PathsAreKeysByteForByteAndEntriesNeverMove) {
  SourceCache cache;
  set_cached_source(cache, "/p/Intro.vesk", buffer_with("upper"));
  SourceCacheEntry* first = cache.find("/p/Intro.vesk");
  // Enough stores to make growing containers move their contents; the pointer taken before must
  // survive them.
  for (int i = 0; i < 500; ++i) set_cached_source(cache, "/p/file" + std::to_string(i), buffer_with("x"));
  EXPECT_EQ(cache.find("/p/Intro.vesk"), first);
  EXPECT_EQ(cache.find("/p/intro.vesk"), nullptr) << "another letter case is another file";
  EXPECT_EQ(first->text, "upper");

  cache.remove("/p/file7");
  EXPECT_EQ(cache.find("/p/file7"), nullptr);
  EXPECT_EQ(cache.find("/p/Intro.vesk"), first);
  // One entry plus 500 files, less file7.
  EXPECT_EQ(cache.size(), 500u);
  EXPECT_EQ(cache.entries().front().get(), first) << "insertion order";
}

TEST(SourceCache, DiskTextDiffersOnlyWhenItsBytesChanged) {
  SourceCache cache;
  set_cached_source(cache, "/p/a.vesk", buffer_with("a\r\nb\r\n"));
  struct Case {
    std::string_view disk;
    bool differs;
  } cases[] = {
      {"a\r\nb\r\n", false},  // the CRLF file as opened
      {"a\nb\n", false},
      {"a\nb", true},
      {"a\nb\nc", true},
      {"a\nB\n", true},
      {"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.disk));
    // Line endings alone make no difference: the CRLF file and its LF form both match the saved
    // text. A lost final newline does count.
    EXPECT_EQ(differs_from_saved(cache, "/p/a.vesk", c.disk), c.differs);
  }
  EXPECT_TRUE(differs_from_saved(cache, "/p/unknown.vesk", "")) << "no saved text to compare with";
}

}  // namespace source_cache_test
}  // namespace bh::project
