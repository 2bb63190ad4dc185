// Find in files: how a line matches and where the match is recorded, and which files of a
// project folder are searched.

#include "project/find_in_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <tuple>

#include "editor/text_buffer.h"
#include "project/line_searcher.h"
#include "project/project_fixture.h"
#include "project/search_job.h"
#include "project/tabs.h"
#include "support/blocking_file.h"
#include "support/wait.h"

namespace bh::project {
namespace find_in_files_test {

using test::write_text_file;

// A match as a row shows it: its line, its text cut from the file, the hit's column and
// length.
struct Shown {
  std::uint32_t line = 0;
  std::string text;
  std::uint32_t column = 0;
  std::uint32_t length = 0;
  friend bool operator==(const Shown&, const Shown&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << shown.line << " '" << shown.text << "' " << shown.column << "+" << shown.length;
  }
};

std::vector<Shown> shown(std::string_view text, const std::vector<SearchMatch>& matches) {
  std::vector<Shown> out;
  for (const SearchMatch& match : matches) {
    out.push_back({match.line, std::string(match_text(text, match)), match.column, match.length});
  }
  return out;
}

// The search of `text` with either block scan: the widest the processor has, or the
// 16-byte one, which a processor without wider registers runs.
std::vector<SearchMatch> searched(std::string_view text, std::string_view query, const SearchOptions& options,
                                  LineSearcher::Scan scan) {
  MatchBuffer matches;
  LineSearcher(query, options, scan).search(text, matches);
  return {matches.begin(), matches.end()};
}
constexpr LineSearcher::Scan SCANS[] = {LineSearcher::Scan::widest, LineSearcher::Scan::narrow};

TEST(SearchText, MatchesAreRecordedOncePerLineAfterTheStrippedIndent) {
  struct Case {
    std::string_view text;
    std::string_view query;
    SearchOptions options;
    std::vector<Shown> matches;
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
    EXPECT_EQ(shown(c.text, search_text(c.text, c.query, c.options)), c.matches);
    EXPECT_EQ(shown(c.text, searched(c.text, c.query, c.options, LineSearcher::Scan::narrow)), c.matches);
  }
}

// Long lines are scanned many bytes at a time: a match must be found wherever it falls
// against those blocks, near look-alikes that share its first and last bytes must not
// match, and the last place it fits must still be tried.
TEST(SearchText, FindsAMatchAtEveryOffsetOfALongLine) {
  for (std::size_t offset = 0; offset <= 40; ++offset) {
    SCOPED_TRACE(offset);
    // Look-alikes fill the line up to the match: "mxra" starts and ends like it.
    std::string line;
    while (line.size() + 4 <= offset) line += "mxra";
    line.append(offset - line.size(), 'm');
    const std::string text = "head\n" + line + "MaRa" + std::string(offset % 3, 'a') + "\ntail mara";
    for (const LineSearcher::Scan scan : SCANS) {
      EXPECT_EQ(shown(text, searched(text, "mara", {false, false}, scan)),
                (std::vector<Shown>{{2, line + "MaRa" + std::string(offset % 3, 'a'), static_cast<std::uint32_t>(offset), 4},
                                    {3, "tail mara", 5, 4}}));
      EXPECT_EQ(shown(text, searched(text, "mara", {true, false}, scan)), (std::vector<Shown>{{3, "tail mara", 5, 4}}));
    }
  }
}

// The plain reading of a search, line by line and byte by byte: what the block scans must
// agree with.
std::vector<Shown> searched_line_by_line(std::string_view text, std::string_view query, const SearchOptions& options) {
  const auto same = [&](char a, char b) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return options.case_sensitive ? a == b : fold(a) == fold(b);
  };
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
  std::vector<Shown> out;
  std::uint32_t number = 0;
  for (std::size_t start = 0; start <= text.size();) {
    ++number;
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    for (std::size_t at = 0; at + query.size() <= line.size(); ++at) {
      bool hit = true;
      for (std::size_t i = 0; hit && i < query.size(); ++i) hit = same(line[at + i], query[i]);
      if (hit && options.whole_word) {
        hit = (at == 0 || !word(line[at - 1])) && (at + query.size() == line.size() || !word(line[at + query.size()]));
      }
      if (!hit) continue;
      const std::size_t indent = line.find_first_not_of(" \t") == std::string_view::npos ? line.size()
                                                                                         : line.find_first_not_of(" \t");
      out.push_back({number, std::string(line.substr(indent)), static_cast<std::uint32_t>(at >= indent ? at - indent : 0),
                     static_cast<std::uint32_t>(query.size())});
      break;
    }
    start = end + 1;
  }
  return out;
}

// Line feeds and matches fall at every offset against the scans' blocks, lines are short
// and long, and bytes that differ from a letter of the query only by its case bit ("@" and
// "`", "[" and "{") must match only themselves.
TEST(SearchText, AgreesWithALineByLineReadingAtEveryAlignment) {
  std::string text;
  std::uint32_t seed = 7;
  const std::string_view pieces[] = {"ab", "AB", "a@b", "`b", "[a]", "{A}", "ab_", " ab ", "\n", "\n\n", "x", "    ", "@B",
                                     " the Lamp of the long hall ",
                                     "a line longer than two blocks of the scan, which holds no a-b pair at all: xyz"};
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245u + 12345u;
    text += pieces[(seed >> 16) % std::size(pieces)];
  }
  const std::string_view queries[] = {"a", "@", "ab", "AB", "a@b", "[a]", "b\n", "{a}", "ab ab", "lamp of the long hall",
                                      "LAMP OF THE LONG"};
  for (std::size_t cut = 0; cut < 40; ++cut) {
    const std::string_view piece = std::string_view(text).substr(cut, 200 + cut * 37);
    for (std::string_view query : queries) {
      for (const SearchOptions options : {SearchOptions{false, false}, SearchOptions{true, false},
                                          SearchOptions{false, true}, SearchOptions{true, true}}) {
        SCOPED_TRACE(::testing::Message() << "cut " << cut << " query '" << query << "' case " << options.case_sensitive
                                          << " words " << options.whole_word);
        for (const LineSearcher::Scan scan : SCANS) {
          ASSERT_EQ(shown(piece, searched(piece, query, options, scan)), searched_line_by_line(piece, query, options))
              << (scan == LineSearcher::Scan::narrow ? "narrow scan" : "widest scan");
        }
      }
    }
  }
}

// Each search runs both ways: to its end on the calling thread, and as the window runs it,
// on the search job's workers with the results taken until it ends.
enum class SearchWay { calling_thread, job };

class SearchFolder : public test::WorkspaceFolder {
 protected:
  void wait_for_search() {
    ASSERT_TRUE(bh::test::wait_until([&] { return !panel.job; }, [&] { (void)take_search_results(panel); }))
        << "the search job did not end within " << bh::test::WAIT_LIMIT.count() << " s";
  }
  std::vector<std::string> found_paths() const {
    std::vector<std::string> paths;
    for (const SearchFileResult& result : panel.results) paths.push_back(result.display_path);
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  SearchPanel panel;
};

class FindInFilesTest : public SearchFolder, public ::testing::WithParamInterface<SearchWay> {
 protected:
  void find(const std::string& root, const TabList* tabs = nullptr) {
    if (GetParam() == SearchWay::calling_thread) {
      run_find_in_files(io(), panel, root, tabs);
      return;
    }
    start_find_in_files(io(), panel, root, tabs);
    wait_for_search();
  }
};

using SearchJobTest = SearchFolder;

TEST_P(FindInFilesTest, SearchesStoryFilesBelowTheRootSkippingHiddenNamesLinksAndLargeFiles) {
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
  find(root);
  EXPECT_EQ(found_paths(), (std::vector<std::string>{"a.vesk", "deep/alias.vesk", "deep/er/b.vesk"}));
  EXPECT_EQ(panel.total_matches, 5u);
  EXPECT_EQ(panel.skipped.too_large, 1u);
  for (const SearchFileResult& result : panel.results) {
    if (result.display_path != "a.vesk") continue;
    EXPECT_EQ(result.path, root + "/a.vesk");
    ASSERT_EQ(result.matches.size(), 2u);
    EXPECT_EQ(shown("Mara\nnobody\nMara again", result.matches)[1], (Shown{3, "Mara again", 0, 4}));
    EXPECT_FALSE(result.collapsed);
  }

  panel.options.case_sensitive = true;
  panel.selected = 2;
  find(root);
  EXPECT_EQ(found_paths(), (std::vector<std::string>{"deep/er/b.vesk"}));
  EXPECT_FALSE(panel.selected.has_value());

  panel.query.clear();
  find(root);
  EXPECT_TRUE(panel.results.empty());
  EXPECT_EQ(panel.total_matches, 0u);
  EXPECT_EQ(search_dir(io(), panel, path("missing"), root, "x").error(), Error::FileNotFound);
}

// A story name may stand for a FIFO whose writer stays silent, or for a pipe the way
// /dev/stdin does: the search reads neither (a read of one would hold the search, and the
// window with it, until the writer goes) and finds what the real files hold.
TEST_P(FindInFilesTest, LinksToFifosAndPipesAreNotReadWhileTheirWritersWait) {
  const std::string root = path("p");
  write_text_file(root + "/a.vesk", "Mara");
  bh::test::BlockingFile fifo(bh::test::BlockingFile::Kind::fifo, path("elsewhere.fifo"));
  bh::test::BlockingFile stdin_like(bh::test::BlockingFile::Kind::pipe_link, root + "/stdin.vesk");
  ASSERT_TRUE(fifo.ready() && stdin_like.ready());
  std::filesystem::create_symlink(fifo.path(), root + "/pipe.vesk");
  std::filesystem::create_symlink("/dev/zero", root + "/zero.vesk");

  panel.query.set_text("mara");
  find(root);
  EXPECT_FALSE(fifo.released_by_guard()) << "the search waited on " << fifo.path();
  EXPECT_FALSE(stdin_like.released_by_guard()) << "the search waited on " << stdin_like.path();
  EXPECT_EQ(found_paths(), (std::vector<std::string>{"a.vesk"}));
}

// The results hold where each line lies; a row's text is read from the file when the view
// asks for it, and shows what that line holds now when the file changed meanwhile.
TEST_P(FindInFilesTest, RowTextsAreReadFromTheFilesWhenAsked) {
  const std::string root = path("p");
  write_text_file(root + "/a.vesk", "  Mara\r\nnobody\n\tand Mara again");
  write_text_file(root + "/b.vesk", "Mara\nMara two\nMara three");
  write_text_file(root + "/c.vesk", "Mara stays");
  panel.query.set_text("mara");
  find(root);
  ASSERT_EQ(found_paths(), (std::vector<std::string>{"a.vesk", "b.vesk", "c.vesk"}));
  const auto index_of = [&](std::string_view name) {
    for (std::size_t i = 0; i < panel.results.size(); ++i) {
      if (panel.results[i].display_path == name) return i;
    }
    return panel.results.size();
  };
  const std::size_t a = index_of("a.vesk"), b = index_of("b.vesk"), c = index_of("c.vesk");

  write_text_file(root + "/b.vesk", "Mara\nsomething else entirely\nMara three");  // changed after the search
  std::filesystem::remove(root + "/c.vesk");
  struct Case {
    std::size_t file;
    std::size_t match;
    std::string_view text;
  } cases[] = {
      {a, 0, "Mara\r"},
      {a, 1, "and Mara again"},
      {b, 1, "something else entirely"},
      {b, 2, "Mara three"},
      {c, 0, ""},
      {a, 2, ""},
      {panel.results.size(), 0, ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(std::to_string(row.file) + ":" + std::to_string(row.match));
    EXPECT_EQ(search_row_text(io(), panel, row.file, row.match), row.text);
  }
  // A row once read keeps its text while the results stand.
  write_text_file(root + "/a.vesk", "gone");
  EXPECT_EQ(search_row_text(io(), panel, a, 1), "and Mara again");
  find(root);
  EXPECT_EQ(found_paths(), (std::vector<std::string>{"b.vesk"}));
}

// A story open in a tab is searched in the tab's text, however large its file; the files
// the search could not read are counted by cause, and the summary says so.
TEST_P(FindInFilesTest, AnOpenStoryIsSearchedWhateverItsSizeAndSkippedFilesAreCounted) {
  const std::string root = path("p");
  const std::string filler = std::string(79, 'x') + "\n";
  std::string large;
  while (large.size() <= SEARCH_FILE_LIMIT) large += filler;
  write_text_file(root + "/open.vesk", large + "  The Zephyr sails\n");
  write_text_file(root + "/closed.vesk", large + "Zephyr again\n");
  write_text_file(root + "/small.vesk", "a Zephyr");
  std::filesystem::create_symlink("/dev/zero", root + "/zero.vesk");
  std::filesystem::create_symlink(root + "/gone", root + "/dangling.vesk");

  TabList tabs;
  auto tab = std::make_unique<Tab>();
  tab->path = root + "/open.vesk";
  tab->buffer = std::make_unique<editor::TextBuffer>();
  editor::buffer_insert(*tab->buffer, large + "  The Zephyr sails, unsaved\n");
  tabs.append(std::move(tab));

  panel.query.set_text("zephyr");
  find(root, &tabs);
  EXPECT_EQ(found_paths(), (std::vector<std::string>{"open.vesk", "small.vesk"}));
  EXPECT_EQ(panel.skipped.too_large, 1u) << "closed.vesk";
  EXPECT_EQ(panel.skipped.unreadable_files, 2u) << "zero.vesk and dangling.vesk";
  EXPECT_EQ(search_summary(panel), "2 results in 2 files; skipped 1 file over 10 MB, 2 unreadable files");
  for (std::size_t i = 0; i < panel.results.size(); ++i) {
    if (panel.results[i].display_path != "open.vesk") continue;
    EXPECT_EQ(search_row_text(io(), panel, i, 0, &tabs), "The Zephyr sails, unsaved") << "the tab's line";
  }

  // Without the tab the large file is too large to read, like the other one.
  find(root);
  EXPECT_EQ(found_paths(), (std::vector<std::string>{"small.vesk"}));
  EXPECT_EQ(search_summary(panel), "1 results in 1 files; skipped 2 files over 10 MB, 2 unreadable files");
}

// The job's results come in the order the search on the calling thread finds them, folders
// depth first in listing order, however the workers share the files.
TEST_F(SearchJobTest, FindsWhatTheCallingThreadFindsInItsOrder) {
  const std::string root = path("p");
  for (int folder = 0; folder < 12; ++folder) {
    for (int file = 0; file < 25; ++file) {
      const std::string text = file % 3 == 0 ? "nothing here" : std::string(std::size_t(file) * 40, '.') + "\nthe lamp " + std::to_string(file);
      write_text_file(root + "/part" + std::to_string(folder) + (folder % 4 == 0 ? "/deeper" : "") + "/scene" +
                          std::to_string(file) + ".vesk",
                      text);
    }
  }
  panel.query.set_text("LAMP");
  run_find_in_files(io(), panel, root);
  std::vector<std::pair<std::string, std::uint64_t>> expected;
  for (const SearchFileResult& result : panel.results) expected.emplace_back(result.display_path, result.matches.size());
  ASSERT_EQ(expected.size(), 12u * 16u);
  for (const unsigned workers : {1u, 2u, 4u}) {
    SCOPED_TRACE(workers);
    clear_search_results(panel);
    panel.job = std::make_shared<SearchJob>(io(), root, "LAMP", panel.options, nullptr, workers);
    wait_for_search();
    std::vector<std::pair<std::string, std::uint64_t>> got;
    for (const SearchFileResult& result : panel.results) got.emplace_back(result.display_path, result.matches.size());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(panel.total_matches, expected.size());
  }
}

// Each search fills again the match lists of the results it replaces: whatever the
// queries before it found (more lines, fewer, other files), a search finds what it finds
// in a panel that never searched.
TEST_F(SearchJobTest, ASearchFindsTheSameAfterAnyQueryBeforeIt) {
  const std::string root = path("p");
  for (int file = 0; file < 30; ++file) {
    std::string text;
    for (int line = 0; line < 8 * (file % 5); ++line) text += line % 3 == 0 ? "  a lamp and a LAMPLIGHTER\n" : "a mill\n";
    write_text_file(root + "/s" + std::to_string(file / 10) + "/scene" + std::to_string(file) + ".vesk", text);
  }
  const auto searched = [&](SearchPanel& searching, std::string_view query, bool whole_word) {
    searching.query.set_text(query);
    searching.options.whole_word = whole_word;
    start_find_in_files(io(), searching, root);
    EXPECT_TRUE(bh::test::wait_until([&] { return !searching.job; }, [&] { (void)take_search_results(searching); }))
        << "the search job did not end within " << bh::test::WAIT_LIMIT.count() << " s";
    std::vector<std::tuple<std::string, std::vector<SearchMatch>>> found;
    for (const SearchFileResult& result : searching.results) found.emplace_back(result.display_path, result.matches);
    return found;
  };
  const struct {
    std::string_view query;
    bool whole_word;
  } queries[] = {{"a", false}, {"lamp", false}, {"lamp", true}, {"mill", false}, {"lamp", false}, {"nowhere", false}, {"a", false}};
  for (const auto& query : queries) {
    SCOPED_TRACE(::testing::Message() << query.query << (query.whole_word ? " (whole words)" : ""));
    SearchPanel fresh;
    const auto expected = searched(fresh, query.query, query.whole_word);
    EXPECT_EQ(searched(panel, query.query, query.whole_word), expected);
  }
}

// A new query, or a closed project, stops the search under way: its workers end between
// files and nothing of it reaches the panel afterwards.
TEST_F(SearchJobTest, ASearchStoppedMidwayLeavesNothingBehind) {
  const std::string root = path("p");
  for (int file = 0; file < 400; ++file) write_text_file(root + "/s" + std::to_string(file) + ".vesk", "the lamp");
  panel.query.set_text("lamp");
  start_find_in_files(io(), panel, root);
  clear_search_results(panel);
  EXPECT_FALSE(panel.job);
  EXPECT_FALSE(take_search_results(panel));
  EXPECT_TRUE(panel.results.empty());
  EXPECT_EQ(search_summary(panel), "No results found") << "the query stays; its results went";
  start_find_in_files(io(), panel, root);
  wait_for_search();
  EXPECT_EQ(panel.results.size(), 400u);
}

INSTANTIATE_TEST_SUITE_P(BothWays, FindInFilesTest, ::testing::Values(SearchWay::calling_thread, SearchWay::job),
                         [](const ::testing::TestParamInfo<SearchWay>& info) {
                           return info.param == SearchWay::job ? std::string("Job") : std::string("CallingThread");
                         });

TEST(SearchSummaryTest, CountsTheResultsAndWhatWasSkipped) {
  struct Case {
    const char* query;
    std::uint64_t matches;
    std::size_t files;
    SearchSkips skipped;
    std::string_view summary;
  };
  const Case cases[] = {
      {"", 0, 0, {}, ""},
      {"", 0, 0, {1, 0, 0}, ""},
      {"x", 0, 0, {}, "No results found"},
      {"x", 3, 2, {}, "3 results in 2 files"},
      {"x", 0, 0, {1, 0, 0}, "No results found; skipped 1 file over 10 MB"},
      {"x", 0, 0, {0, 0, 1}, "No results found; skipped 1 unreadable folder"},
      {"x", 5, 1, {2, 1, 3}, "5 results in 1 files; skipped 2 files over 10 MB, 1 unreadable file, 3 unreadable folders"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    SearchPanel panel;
    panel.query.set_text(c.query);
    panel.total_matches = c.matches;
    panel.results.resize(c.files);
    panel.skipped = c.skipped;
    EXPECT_EQ(search_summary(panel), c.summary);
  }
}

}  // namespace find_in_files_test
}  // namespace bh::project
