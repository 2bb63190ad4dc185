/*
 * Checks which candidate is offered for a mistyped name, as a table of names, candidates and
 * expected picks, then the same lookup over owned strings and the wording of the hint.
 */
#include "io/similar_name.h"

#include <gtest/gtest.h>

#include <vector>

namespace bh::io {
namespace similar_name_test {

TEST(FindSimilarName, LimitsAndTies) {
  struct Case {
    std::string_view name;
    std::vector<std::string_view> candidates;
    std::optional<std::string> expected;
  };
  // The allowed distance depends on the name's length: "ab" refuses "abcd" at 2 edits, while the
  // 12 letters of "abcdefghijkl" accept "abcdefghi" at 3. A candidate that differs in case alone
  // is passed over, so "bough" gets "bought" and not "Bough".
  const std::vector<Case> cases = {
      {"bough", {"Bough", "bouhg", "bought"}, "bought"},
      {"health", {"heath", "wealth"}, "heath"},
      {"ab", {"abcd"}, std::nullopt},
      {"utlis.vesk", {"intro.vesk", "utils.vesk"}, "utils.vesk"},
      {"utils.vesk", {"Utils.vesk"}, std::nullopt},
      {"Counter", {"counterr"}, "counterr"},
      {"abcdefghijkl", {"abcdefghi", "abcdefgh"}, "abcdefghi"},  // limit 3 for long names
      {"a", {""}, "" },
      {"", {"a"}, std::nullopt},
      {"x", {}, std::nullopt},
      {"color", {"colour", "colr"}, "colour"},  // first of two at distance 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(find_similar_name(c.name, std::span<const std::string_view>(c.candidates)), c.expected);
  }
  const std::vector<std::string> owned = {"bought"};
  EXPECT_EQ(find_similar_name("bough", std::span<const std::string>(owned)), "bought");
  EXPECT_EQ(format_did_you_mean("utils.vesk"), "did you mean 'utils.vesk'?");
}

}  // namespace similar_name_test
}  // namespace bh::io
