#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "compiler/chunk.h"
#include "io/random.h"

namespace bh::compiler {
namespace chunk_test {

using vm::LineRange;

// Entries for `count` bytes of one file and line.
void append_run(std::vector<LineEntry>& entries, std::uint32_t file, std::uint32_t line, int count) {
  for (int i = 0; i < count; ++i) entries.push_back({file, line});
}

struct ExpectedTable {
  std::string_view name;
  std::vector<LineRange> ranges;
};

void expect_tables(const std::vector<vm::LineTable>& tables, const std::vector<ExpectedTable>& expected) {
  ASSERT_EQ(tables.size(), expected.size());
  for (std::size_t i = 0; i < tables.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(tables[i].file_name, expected[i].name);
    EXPECT_EQ(tables[i].ranges, expected[i].ranges);
  }
}

TEST(LineTables, RunsPerFileAndLine) {
  std::vector<std::string_view> paths = {"story/main.vesk", "story/chapters/b.vesk", "other\\b.vesk",
                                         "C:\\stories\\c.vesk\\"};
  struct Case {
    const char* name;
    std::vector<LineEntry> entries;
    std::vector<ExpectedTable> tables;
  };
  std::vector<Case> cases;
  cases.push_back({"no code", {}, {}});
  {
    Case c{"one line of one file", {}, {{"main.vesk", {{0, 7, 3}}}}};
    append_run(c.entries, 0, 3, 7);
    cases.push_back(c);
  }
  {
    Case c{"A, then B, then A again", {}, {{"main.vesk", {{0, 5, 1}, {11, 14, 2}}}, {"b.vesk", {{5, 11, 1}}}}};
    append_run(c.entries, 0, 1, 5);
    append_run(c.entries, 1, 1, 6);
    append_run(c.entries, 0, 2, 3);
    cases.push_back(c);
  }
  {
    Case c{"two files sharing a base name share a table",
           {},
           {{"main.vesk", {{0, 1, 1}}}, {"b.vesk", {{1, 3, 4}, {3, 4, 4}, {4, 6, 9}}}}};
    append_run(c.entries, 0, 1, 1);
    append_run(c.entries, 1, 4, 2);
    append_run(c.entries, 2, 4, 1);  // same table, same line: the file change still closes the run
    append_run(c.entries, 1, 9, 2);
    cases.push_back(c);
  }
  {
    Case c{"an index that is no file counts as the current file", {}, {{"c.vesk", {{0, 2, 5}, {2, 3, 6}}}}};
    append_run(c.entries, 3, 5, 1);
    append_run(c.entries, 99, 5, 1);
    append_run(c.entries, 99, 6, 1);
    cases.push_back(c);
  }
  {
    Case c{"code from no file of the module goes to an unnamed table", {}, {{"", {{0, 2, 1}, {2, 3, 2}}}}};
    append_run(c.entries, 99, 1, 2);
    append_run(c.entries, 99, 2, 1);
    cases.push_back(c);
  }
  {
    // An 11-byte choice instruction on line 8 between one-byte instructions on line 7.
    Case c{"an instruction's operand bytes keep its line", {}, {{"main.vesk", {{0, 1, 7}, {1, 12, 8}, {12, 13, 7}}}}};
    append_run(c.entries, 0, 7, 1);
    append_run(c.entries, 0, 8, 11);
    append_run(c.entries, 0, 7, 1);
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_tables(build_line_tables(c.entries, paths), c.tables);
    // The run form a chunk keeps folds to the same tables.
    LineEntries compact;
    for (const LineEntry& entry : c.entries) compact.push_back(entry);
    expect_tables(build_line_tables(compact, paths), c.tables);
    // Taking them (the one-file case hands the runs over) gives the same and empties them.
    expect_tables(take_line_tables(compact, paths), c.tables);
    EXPECT_TRUE(compact.empty());
    EXPECT_EQ(compact.run_count(), 0u);
  }
}

TEST(LineEntries, ReadsLikeOneEntryPerByte) {
  std::vector<LineEntry> entries;
  append_run(entries, 0, 1, 3);
  append_run(entries, 1, 1, 2);
  append_run(entries, 1, 4, 1);
  append_run(entries, 0, 1, 4);
  LineEntries compact;
  for (const LineEntry& entry : entries) compact.push_back(entry);
  EXPECT_EQ(compact.run_count(), 4u);
  ASSERT_EQ(compact.size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(compact[i], entries[i]);
  }
  EXPECT_EQ(compact.to_vector(), entries);

  // Truncating inside a run, at a run start, and one byte at a time.
  struct Case {
    std::size_t size;
    std::size_t runs;
  } cases[] = {{8, 4}, {6, 3}, {5, 2}, {1, 1}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    LineEntries cut = compact;
    cut.resize(c.size);
    EXPECT_EQ(cut.run_count(), c.runs);
    EXPECT_EQ(cut.to_vector(), std::vector<LineEntry>(entries.begin(), entries.begin() + static_cast<long>(c.size)));
    LineEntries popped = compact;
    while (popped.size() > c.size) popped.pop_back();
    EXPECT_EQ(popped, cut);
  }
  // Growing again continues the last run when the entry matches.
  LineEntries grown = compact;
  grown.resize(5);
  grown.push_back(LineEntry{1, 4});
  EXPECT_EQ(grown.run_count(), 3u);
}

// Compaction rewrites the runs in the buffer it reads them from: every shape of old runs
// (single bytes, long runs, file changes) and of stretches (one new byte for several old
// ones, all old bytes kept) must give what building the new entries afresh gives.
TEST(LineEntries, CompactsInPlaceLikeAFreshBuild) {
  io::Xoshiro256pp random(11);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::vector<LineEntry> entries;
    const int runs = 1 + static_cast<int>(random.next() % 12);
    for (int run = 0; run < runs; ++run) {
      append_run(entries, static_cast<std::uint32_t>(random.next() % 3), static_cast<std::uint32_t>(random.next() % 4),
                 1 + static_cast<int>(random.next() % 5));
    }
    LineEntries compact;
    for (const LineEntry& entry : entries) compact.push_back(entry);

    LineEntries expected;
    LineEntries::Compactor compactor(compact);
    for (std::size_t offset = 0; offset < entries.size();) {
      const std::size_t covered = std::min<std::size_t>(1 + random.next() % 4, entries.size() - offset);
      const std::size_t kept = 1 + random.next() % covered;
      const LineEntry entry = compactor.at(offset);
      EXPECT_EQ(entry, entries[offset]);
      compactor.append(entry, kept);
      for (std::size_t i = 0; i < kept; ++i) expected.push_back(entry);
      offset += covered;
    }
    compactor.finish();
    EXPECT_EQ(compact, expected);
  }
}

TEST(LineTables, LookupIncludesTheRangeEnd) {
  std::vector<vm::LineTable> tables = {{"a.vesk", {{0, 4, 1}, {4, 9, 2}}}, {"b.vesk", {{9, 12, 30}}}};
  struct Case {
    std::uint32_t offset;
    std::string_view file;
    std::uint32_t line;
  } cases[] = {{0, "a.vesk", 1}, {4, "a.vesk", 1}, {5, "a.vesk", 2}, {9, "a.vesk", 2},
               {10, "b.vesk", 30}, {12, "b.vesk", 30}, {13, "", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    vm::SourcePosition position = vm::find_source_position(tables, c.offset);
    EXPECT_EQ(position.file_name, c.file);
    EXPECT_EQ(position.line, c.line);
  }
}

}  // namespace chunk_test
}  // namespace bh::compiler
