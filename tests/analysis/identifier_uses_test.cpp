/*
 * Checks that the compact list of identifier uses gives back what was put in, grouped by name. The
 * first test builds a list by hand from numbers that strain the encoding. The second collects
 * symbols from a generated story and from the story files of the source tree, then compares each
 * use with the text at its place and the whole list with the symbol spans. Uses are turned into
 * tuples throughout, so that lists can be compared and sorted directly.
 */
#include "analysis/identifier_uses.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/symbol_index.h"
#include "io/io.h"
#include "support/text_files.h"

namespace bh::analysis {
namespace identifier_uses_test {

using Use = std::tuple<std::string, std::uint64_t, std::uint64_t>;

std::vector<Use> listed(const IdentifierUses& uses) {
  std::vector<Use> out;
  for (const IdentifierUse& use : uses) out.emplace_back(use.name, use.line, use.column);
  return out;
}

std::vector<Use> listed(IdentifierUses::Range range) {
  std::vector<Use> out;
  for (const IdentifierUse& use : range) out.emplace_back(use.name, use.line, use.column);
  return out;
}

// The encoding keeps every number exactly, whatever its size and whichever way the line
// moves, and groups the uses by name in the order the names were first met.
TEST(IdentifierUsesTest, UsesComeBackExactlyGroupedByName) {
  constexpr std::uint32_t MAX = std::numeric_limits<std::uint32_t>::max();
  const std::vector<std::string_view> names = {"gold", "", "a_rather_long_name_of_a_variable", "x"};
  // Each entry is an index into names, a line and a column. The columns 127, 128, 16383 and 16384
  // lie on either side of what one and two groups of seven bits can hold, and the lines jump both
  // up and down, as far as the largest 32-bit value.
  const std::vector<IdentifierUses::Recorded> recorded = {
      {2, 1, 1},     {0, 5, 127}, {3, 4, 128},     {0, 3, 16384},  {2, 1, 16383}, {1, 0, 0},
      {0, MAX, MAX}, {0, 0, 1},   {3, 300, 2},     {0, 200000, 7}, {2, 1, 1},
  };
  const IdentifierUses uses(names, recorded);
  const std::vector<Use> expected = {
      {"a_rather_long_name_of_a_variable", 1, 1}, {"a_rather_long_name_of_a_variable", 1, 16383},
      {"a_rather_long_name_of_a_variable", 1, 1}, {"gold", 5, 127}, {"gold", 3, 16384}, {"gold", MAX, MAX},
      {"gold", 0, 1}, {"gold", 200000, 7}, {"x", 4, 128}, {"x", 300, 2}, {"", 0, 0},
  };
  EXPECT_EQ(listed(uses), expected);
  ASSERT_EQ(uses.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const IdentifierUse use = uses[i];
    EXPECT_EQ(Use(use.name, use.line, use.column), expected[i]);
  }
  // Looking up a name must give the same uses as filtering the full list, the empty name included.
  for (const std::string_view name : names) {
    SCOPED_TRACE(name);
    std::vector<Use> of_name;
    std::copy_if(expected.begin(), expected.end(), std::back_inserter(of_name),
                 [&](const Use& use) { return std::get<0>(use) == name; });
    EXPECT_EQ(listed(uses.uses_of(name)), of_name);
  }
  // A mere prefix of a known name must not match.
  EXPECT_TRUE(uses.uses_of("gol").empty());
  EXPECT_TRUE(IdentifierUses().uses_of("gold").empty());
  EXPECT_EQ(listed(IdentifierUses()), std::vector<Use>{});
}

// A story that is mostly code, with lines long enough that columns take more than one
// byte.
std::string code_story(int parts) {
  std::string text = "var score = 0\nconst STEP = 2\nclass Counter {\n  total = 0\n}\n";
  for (int part = 0; part < parts; ++part) {
    // Doubled braces come out as single ones; {0} is the part's number and {1} the filler. Part 6
    // puts 240 spaces before its last "left", while every seventh part, from 0 on, has none.
    fmt::format_to(std::back_inserter(text),
                   "fn mix_{0} |left, right| {{\n"
                   "  var sum = left * STEP + right{1}\n"
                   "  for 1..right |k| {{ sum += k * left - score }}\n"
                   "  return sum\n"
                   "}}\n"
                   "=== PART_{0} {{\n"
                   "  :Elsa: \"{{score}} and {{mix_{0}(score, STEP)}}\"\n"
                   "  score = mix_{0}(score, STEP) + new Counter {{ total = score }}.total\n"
                   "  => PART_{0}\n"
                   "}}\n",
                   part, std::string(static_cast<std::size_t>(part % 7) * 40, ' ') + " + left");
  }
  return text;
}

// The line of a text (from 1).
std::string_view line_of(std::string_view text, std::uint64_t line) {
  std::size_t start = 0;
  for (std::uint64_t at = 1; at < line; ++at) {
    const std::size_t feed = text.find('\n', start);
    // A line past the end of the text gives an empty view.
    if (feed == std::string_view::npos) return {};
    start = feed + 1;
  }
  // On a last line without a line feed the length becomes npos minus start, still more than what
  // is left, and substr cuts it to the end of the text.
  return text.substr(start, text.find('\n', start) - start);
}

// An oracle that reads the source: every use the index keeps names what the text holds at
// its place, the uses are exactly the spans that are not speakers, and the uses of a name
// are those of the whole list that carry it, in the same order.
TEST(IdentifierUsesTest, EveryUseNamesTheTextAtItsPlaceAndMatchesTheSpans) {
  std::vector<std::pair<std::string, std::string>> stories = {{"code", code_story(300)}};
  // The story folders are looked up under BH_SOURCE_DIR, or under the working directory when it is
  // not set.
  const char* source = std::getenv("BH_SOURCE_DIR");
  for (const char* folder : {"/examples/gull-rock", "/tests/stories", "/tests/compiler/data"}) {
    const std::filesystem::path path = std::string(source != nullptr ? source : ".") + folder;
    if (!std::filesystem::is_directory(path)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
      if (entry.path().extension() == ".vesk") stories.emplace_back(entry.path().string(), test::read_text_file(entry.path()));
    }
  }
  // Missing folders are skipped above, so this stops the test from passing on the generated story
  // alone.
  ASSERT_GT(stories.size(), 10u);
  for (const auto& [name, text] : stories) {
    SCOPED_TRACE(name);
    const FileSymbols symbols = collect_file_symbols(io::system_io(), text);
    std::vector<Use> from_spans;
    for (const SymbolSpan& span : symbols.spans) {
      if (span.kind == SpanKind::speaker) continue;
      // Spans count lines and columns from 0 and uses count from 1, hence the 1 added to each.
      const std::string_view line = line_of(text, span.line + 1);
      // The start is held to the line's length because substr throws when it begins past the end.
      from_spans.emplace_back(std::string(line.substr(std::min<std::size_t>(span.column, line.size()), span.length)),
                              span.line + 1, span.column + 1);
    }
    std::vector<Use> all = listed(symbols.identifier_uses);
    EXPECT_EQ(all.size(), symbols.identifier_uses.size());
    for (const auto& [use_name, line, column] : all) {
      const std::string_view at = line_of(text, line);
      // Ends the test before the substr below could start outside the line.
      ASSERT_LE(column - 1 + use_name.size(), at.size()) << use_name << " " << line << ":" << column;
      EXPECT_EQ(at.substr(column - 1, use_name.size()), use_name) << line << ":" << column;
    }
    std::vector<std::string> distinct;
    for (const auto& use : all) distinct.push_back(std::get<0>(use));
    std::sort(distinct.begin(), distinct.end());
    // Removing repeats this way works only on sorted names, since unique drops equal neighbours
    // alone.
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (const std::string& use_name : distinct) {
      std::vector<Use> of_name;
      std::copy_if(all.begin(), all.end(), std::back_inserter(of_name),
                   [&](const Use& use) { return std::get<0>(use) == use_name; });
      ASSERT_EQ(listed(symbols.identifier_uses.uses_of(use_name)), of_name) << use_name;
    }
    // The list is grouped by name and the spans are not, so both are sorted before they are
    // compared. This must come after the lookups above, which rely on the list's own order.
    // Repeats stay in, so a use missing or listed twice shows up too.
    std::sort(all.begin(), all.end());
    std::sort(from_spans.begin(), from_spans.end());
    EXPECT_EQ(all, from_spans);
  }
}

}  // namespace identifier_uses_test
}  // namespace bh::analysis
