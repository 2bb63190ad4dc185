// Find in files: how a line matches and where the match is recorded, and which files of a
// project folder are searched.

#include "project/find_in_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "project/project_fixture.h"

namespace bh::project {
namespace {

using test::write_text_file;

TEST(SearchText, MatchesAreRecordedOncePerLineAfterTheStrippedIndent) {
  struct Case {
    std::string_view text;
    std::string_view query;
    SearchOptions options;
    std::vector<SearchMatch> matches;
  } cases[] = {
      {"ANNA ann", "ann", {false, false}, {{1, "ANNA ann", 0, 3}}},
      {"ANNA ann", "ANN", {false, false}, {{1, "ANNA ann", 0, 3}}},
      {"ANNA ann", "ann", {true, false}, {{1, "ANNA ann", 5, 3}}},
      {"bobby\n_bob\nbob.\n(bob)\nxbob bob", "bob", {false, true},
       {{3, "bob.", 0, 3}, {4, "(bob)", 1, 3}, {5, "xbob bob", 5, 3}}},
      {"\t\t    xbob", "bob", {false, false}, {{1, "xbob", 1, 3}}},
      {"  \tindented", "  ", {true, false}, {{1, "indented", 0, 2}}},
      {"one\r\ntwo one\n", "one", {true, false}, {{1, "one\r", 0, 3}, {2, "two one", 4, 3}}},
      {"first\nlast line", "last", {true, false}, {{2, "last line", 0, 4}}},
      {"a\n\n\nab\n", "b", {true, false}, {{4, "ab", 1, 1}}},
      {"ab", "abc", {false, false}, {}},
      {"a\nb", "a\nb", {true, false}, {}},
      {"anything", "", {false, false}, {}},
      {"Ärger ärger", "ärger", {false, false}, {{1, "Ärger ärger", 7, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.query));
    EXPECT_EQ(search_text(c.text, c.query, c.options), c.matches);
  }
}

class FindInFilesTest : public test::WorkspaceFolder {
 protected:
  std::vector<std::string> found_paths() const {
    std::vector<std::string> paths;
    for (const SearchFileResult& result : panel.results) paths.push_back(result.display_path);
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  SearchPanel panel;
};

TEST_F(FindInFilesTest, SearchesStoryFilesBelowTheRootSkippingHiddenNamesLinksAndLargeFiles) {
  const std::string root = path("p");
  write_text_file(root + "/a.vesk", "Mara\nnobody\nMara again");
  write_text_file(root + "/deep/er/b.vesk", "mara");
  write_text_file(root + "/notes.txt", "Mara");
  write_text_file(root + "/.old/c.vesk", "Mara");
  write_text_file(root + "/.notes.vesk", "Mara");
  write_text_file(root + "/big.vesk", "Mara");
  std::filesystem::resize_file(root + "/big.vesk", SEARCH_FILE_LIMIT + 1);
  std::filesystem::create_directory_symlink(root, root + "/deep/loop");
  std::filesystem::create_symlink(root + "/a.vesk", root + "/deep/alias.vesk");

  panel.query.set_text("mara");
  run_find_in_files(io(), panel, root);
  EXPECT_EQ(found_paths(), (std::vector<std::string>{"a.vesk", "deep/alias.vesk", "deep/er/b.vesk"}));
  EXPECT_EQ(panel.total_matches, 5u);
  for (const SearchFileResult& result : panel.results) {
    if (result.display_path != "a.vesk") continue;
    EXPECT_EQ(result.path, root + "/a.vesk");
    ASSERT_EQ(result.matches.size(), 2u);
    EXPECT_EQ(result.matches[1], (SearchMatch{3, "Mara again", 0, 4}));
    EXPECT_FALSE(result.collapsed);
  }

  panel.options.case_sensitive = true;
  panel.selected = 2;
  run_find_in_files(io(), panel, root);
  EXPECT_EQ(found_paths(), (std::vector<std::string>{"deep/er/b.vesk"}));
  EXPECT_FALSE(panel.selected.has_value());

  panel.query.clear();
  run_find_in_files(io(), panel, root);
  EXPECT_TRUE(panel.results.empty());
  EXPECT_EQ(panel.total_matches, 0u);
  EXPECT_EQ(search_dir(io(), panel, path("missing"), root, "x").error(), Error::FileNotFound);
}

}  // namespace
}  // namespace bh::project
