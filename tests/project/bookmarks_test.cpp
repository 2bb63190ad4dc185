// Bookmarks and the location list: toggling, the walking order with its wrap-around,
// bookmarks.json with project-relative paths, lines kept inside a shortened file, paths
// that follow a rename, and the list dialog's labels and preview.

#include "project/bookmarks.h"

#include <gtest/gtest.h>

#include "project/documents.h"
#include "project/location_list.h"
#include "project/project_fixture.h"

namespace bh::project {
namespace bookmarks_test {

using test::exists;
using test::read_text_file;
using test::write_text_file;

// Follows bookmarks from single toggles in a map, through bookmarks.json, to the list dialog. The
// map keeps a set of zero-based lines for each path; toggling, clamping, moving and forgetting
// change it in place, and the file functions turn its absolute paths into ones relative to the
// project root and back. A location list is then built from the map, and its preview is filled for
// the selected entry, from an open tab if there is one and otherwise from disk.
TEST(Bookmarks, ToggleAddsAndRemovesAndAFileWithoutLinesHasNoEntry) {
  BookmarkMap map;
  const BookmarkLines* lines = toggle_bookmark(map, "/p/a.vesk", 3);
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(toggle_bookmark(map, "/p/a.vesk", 10), lines) << "the file's set stays where it is";
  EXPECT_EQ(*lines, (BookmarkLines{3, 10}));
  EXPECT_EQ(toggle_bookmark(map, "/p/a.vesk", 3), lines);
  // Removing the last line drops the map entry with it, so the pointer kept in lines must not be
  // read after this call.
  EXPECT_EQ(toggle_bookmark(map, "/p/a.vesk", 10), nullptr);
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(bookmarks_in(map, "/p/a.vesk"), nullptr);
}

TEST(Bookmarks, NextAndPreviousWalkByPathThenLineAndWrap) {
  BookmarkMap map;
  for (auto [path, line] : {std::pair{"/p/a.vesk", 3}, {"/p/a.vesk", 10}, {"/p/b.vesk", 0}, {"/p/a.vesk.bak", 1}}) {
    (void)toggle_bookmark(map, path, static_cast<std::uint64_t>(line));
  }
  EXPECT_EQ(sorted_bookmarks(map), (std::vector<BookmarkPosition>{
                                       {"/p/a.vesk", 3}, {"/p/a.vesk", 10}, {"/p/a.vesk.bak", 1}, {"/p/b.vesk", 0}}));
  (void)toggle_bookmark(map, "/p/a.vesk.bak", 1);

  using enum BookmarkDirection;
  struct Case {
    std::string_view path;
    std::uint64_t line;
    BookmarkDirection direction;
    BookmarkPosition target;
  } cases[] = {
      {"/p/a.vesk", 10, forward, {"/p/b.vesk", 0}},
      {"/p/b.vesk", 0, forward, {"/p/a.vesk", 3}},
      {"/p/a.vesk", 3, backward, {"/p/b.vesk", 0}},
      {"/p/a.vesk", 5, backward, {"/p/a.vesk", 3}},
      {"/p/a.vesk", 0, forward, {"/p/a.vesk", 3}},
      {"/p/c.vesk", 0, backward, {"/p/b.vesk", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + ":" + std::to_string(c.line));
    EXPECT_EQ(next_bookmark(map, c.path, c.line, c.direction), c.target);
  }

  BookmarkMap one;
  (void)toggle_bookmark(one, "/p/a.vesk", 4);
  EXPECT_EQ(next_bookmark(one, "/p/a.vesk", 4, forward), (BookmarkPosition{"/p/a.vesk", 4})) << "reached by wrapping";
  // Wrapping needs at least one bookmark to land on, so an empty map gives no value.
  EXPECT_FALSE(next_bookmark(BookmarkMap{}, "/p/a.vesk", 4, forward).has_value());
}

TEST(Bookmarks, LinesPastAShortenedFileMoveOntoItsLastLine) {
  BookmarkMap map;
  for (std::uint64_t line : {2u, 8u, 40u}) (void)toggle_bookmark(map, "/p/a.vesk", line);
  EXPECT_FALSE(clamp_bookmarks(map, "/p/a.vesk", 41));
  EXPECT_TRUE(clamp_bookmarks(map, "/p/a.vesk", 5));
  // With 5 lines the last index is 4, so 8 and 40 both become 4 and merge in the set, while 2
  // stays.
  EXPECT_EQ(map.at("/p/a.vesk"), (BookmarkLines{2, 4}));
  EXPECT_FALSE(clamp_bookmarks(map, "/p/other.vesk", 1));
}

TEST(Bookmarks, RenamedAndDeletedEntriesTakeTheirBookmarks) {
  BookmarkMap map;
  const BookmarkLines* moved = toggle_bookmark(map, "/p/ch/one.vesk", 1);
  (void)toggle_bookmark(map, "/p/ch/two.vesk", 2);
  (void)toggle_bookmark(map, "/p/chX.vesk", 3);
  // The match has to end at a path separator: /p/chX.vesk also starts with "/p/ch" but is not
  // inside that folder.
  EXPECT_TRUE(move_bookmarks(map, "/p/ch", "/p/book"));
  // Comparing addresses shows that the set itself went over to the new path, so a pointer held by
  // a caller outlives the rename.
  EXPECT_EQ(bookmarks_in(map, "/p/book/one.vesk"), moved);
  EXPECT_NE(bookmarks_in(map, "/p/book/two.vesk"), nullptr);
  EXPECT_NE(bookmarks_in(map, "/p/chX.vesk"), nullptr);
  EXPECT_TRUE(forget_bookmarks(map, "/p/book"));
  EXPECT_EQ(sorted_bookmarks(map), (std::vector<BookmarkPosition>{{"/p/chX.vesk", 3}}));
}

class BookmarkFileTest : public test::WorkspaceFolder {};

TEST_F(BookmarkFileTest, TheFileHoldsPathsBelowTheRootRelativeAndReadsBack) {
  const std::string root = make_project("p");
  BookmarkMap map;
  (void)toggle_bookmark(map, root + "/scenes/intro.vesk", 10);
  (void)toggle_bookmark(map, root + "/scenes/intro.vesk", 3);
  (void)toggle_bookmark(map, "/elsewhere/x.vesk", 0);  // a file outside: never remembered
  ASSERT_TRUE(write_bookmarks(io(), root, map).ok());
  // Lines are written in ascending order although 10 was toggled before 3. With relative paths,
  // the bookmarks still fit after the project folder is moved.
  EXPECT_EQ(read_text_file(root + "/.brackle/bookmarks.json"),
            "{\n"
            "  \"files\": [\n"
            "    {\n"
            "      \"path\": \"scenes/intro.vesk\",\n"
            "      \"lines\": [\n"
            "        3,\n"
            "        10\n"
            "      ]\n"
            "    }\n"
            "  ]\n"
            "}");
  (void)toggle_bookmark(map, "/elsewhere/x.vesk", 0);
  // The outside file was never written, so it is toggled off first; otherwise the two maps could
  // not be equal.
  EXPECT_EQ(read_bookmarks(io(), root), map);

  (void)toggle_bookmark(map, root + "/scenes/intro.vesk", 3);
  (void)toggle_bookmark(map, root + "/scenes/intro.vesk", 10);
  EXPECT_EQ(format_bookmarks_json(map, root), "{\n  \"files\": []\n}");
}

TEST_F(BookmarkFileTest, ReadingSkipsEmptyAndRepeatedEntriesAndKeepsAFileThatDoesNotParse) {
  const std::string root = make_project("p");
  // The raw string is closed and reopened around root to name a.vesk a second time, now by its
  // absolute path. The unknown fields "version" and "note" are there to be ignored.
  write_text_file(root + "/.brackle/bookmarks.json", R"({"version": 2, "files": [
      {"path": "a.vesk", "lines": [4, 1], "note": {}},
      {"path": "empty.vesk", "lines": []},
      {"path": ")" + root + R"(/a.vesk", "lines": [9]},
      {"path": "/abs/b.vesk", "lines": [0]},
      {"path": "../p2/c.vesk", "lines": [2]}]})");
  BookmarkMap expected;
  expected[root + "/a.vesk"] = {1, 4};
  EXPECT_EQ(read_bookmarks(io(), root), expected);
  // A file outside the project is dropped with one warning naming it.
  EXPECT_EQ(logged(), (std::vector<std::string>{
                          "[warning] [settings] bookmarks.json: /abs/b.vesk lies outside the project; dropped",
                          "[warning] [settings] bookmarks.json: ../p2/c.vesk lies outside the project; dropped"}));

  struct Case {
    std::string_view text;
    Error error;
  } cases[] = {
      {R"({"files": [{"path": "a", "path": "b"}]})", Error::DuplicateField},
      {R"({"files": [{"lines": [1]}]})", Error::MissingField},
      {R"({"files": [{"path": "a", "lines": [-1]}]})", Error::Overflow},
      {R"({"files": {}})", Error::UnexpectedToken},
      {R"([])", Error::UnexpectedToken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    // One bad entry fails the whole text. A line of -1 counts as Overflow, since lines are
    // unsigned.
    EXPECT_EQ(parse_bookmarks_json(c.text).error(), c.error);
  }

  write_text_file(root + "/.brackle/bookmarks.json", R"({"files": [{"path": "a", "path": "b"}]})");
  EXPECT_TRUE(read_bookmarks(io(), root).empty());
  EXPECT_TRUE(was_logged("[warning] [settings] parse bookmarks.json failed: DuplicateField"));
  // Reading gave an empty map, and the next write would replace bookmarks.json with it, so the
  // unreadable content has to survive under another name.
  EXPECT_TRUE(exists(root + "/.brackle/bookmarks.json.bak"));
  EXPECT_TRUE(read_bookmarks(io(), make_project("fresh")).empty());
}

TEST_F(BookmarkFileTest, TheListLabelsEachBookmarkAndPreviewsAroundIt) {
  BookmarkMap map;
  (void)toggle_bookmark(map, "/p/scenes/intro.vesk", 0);
  (void)toggle_bookmark(map, "/p/a.vesk", 7);
  LocationList list = bookmark_location_list(map);
  EXPECT_EQ(list.title, "Bookmarks");
  EXPECT_EQ(list.labels, (std::vector<std::string>{"a.vesk:8", "intro.vesk:1"}));
  EXPECT_EQ(list.entries[1], (Location{"/p/scenes/intro.vesk", 0, 0}));
  EXPECT_EQ(list.selected, 0u);
  EXPECT_FALSE(list.one_based);

  const std::string file = path("story.vesk");
  write_text_file(file, "l0\nl1\r\nl2\nl3\nl4\nl5\nl6");
  // The empty rest after a file's last line feed is no line.
  const std::string ended = path("ended.vesk");
  write_text_file(ended, "l0\nl1\nl2\nl3\n");
  LocationList near;
  near.entries = {{file, 1, 0}, {file, 0, 0}, {file, 6, 0}, {path("missing.vesk"), 3, 0}, {ended, 3, 0}};
  struct Case {
    std::size_t selected;
    std::uint64_t first_line;
    std::size_t highlight;
    std::size_t count;
    std::array<std::string, PREVIEW_LINES> lines;
  } cases[] = {
      {0, 0, 1, 5, {"l0", "l1\r", "l2", "l3", "l4"}},
      {1, 0, 0, 5, {"l0", "l1\r", "l2", "l3", "l4"}},
      {2, 4, 2, 3, {"l4", "l5", "l6", "", ""}},
      {3, 1, 2, 0, {"", "", "", "", ""}},
      {4, 1, 2, 3, {"l1", "l2", "l3", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    near.selected = c.selected;
    // With no tabs open the text comes from disk, which is why "l1" still carries its carriage
    // return.
    update_location_preview(near, io(), TabList{});
    EXPECT_EQ(near.preview.first_line, c.first_line);
    EXPECT_EQ(near.preview.highlight, c.highlight);
    EXPECT_EQ(near.preview.count, c.count);
    EXPECT_EQ(near.preview.lines, c.lines);
    EXPECT_EQ(near.preview.entry, c.selected);
  }

  // An open tab shows its unsaved text.
  TabList tabs;
  SourceCache cache;
  EditTracking tracking{&tabs, &cache, nullptr};
  ASSERT_TRUE(open_path_in_tab(io(), tabs, tracking, file, 0).ok());
  tabs[0].buffer->primary().set_caret({0, 0});
  editor::buffer_insert(*tabs[0].buffer, "edited ");
  near.selected = 1;
  update_location_preview(near, io(), tabs);
  EXPECT_EQ(near.preview.lines[0], "edited l0");
  EXPECT_EQ(near.preview.lines[1], "l1") << "the buffer holds no carriage returns";
  // So does the tab's empty last line after the final line feed.
  ASSERT_TRUE(open_path_in_tab(io(), tabs, tracking, ended, 0).ok());
  near.selected = 4;
  update_location_preview(near, io(), tabs);
  EXPECT_EQ(near.preview.count, 3u);
  EXPECT_EQ(near.preview.lines[2], "l3");
  clear_location_preview(near);
  EXPECT_EQ(near.preview.count, 0u);
}

TEST(LocationList, TheTargetLineHonoursOneBasedListsAndStaysInTheDocument) {
  LocationList list;
  const Location entry{"/p/a.vesk", 5, 0};
  EXPECT_EQ(location_target_line(list, entry, 100), 5u);
  EXPECT_EQ(location_target_line(list, entry, 3), 2u);
  list.one_based = true;
  EXPECT_EQ(location_target_line(list, entry, 100), 4u);
  EXPECT_EQ(location_target_line(list, {"/p/a.vesk", 0, 0}, 100), 0u);
}

}  // namespace bookmarks_test
}  // namespace bh::project
