// The foldable blocks of a token list.

#include "editor/fold_ranges.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "lang/tokenizer.h"

namespace bh::editor {
namespace fold_ranges_test {

TEST(FoldRangesTest, FoldableRangesOpenAtBlockKeywords) {
  const auto ranges_of = [](std::string_view source) {
    std::vector<lang::Token> tokens;
    lang::Tokenizer tokenizer(source);
    // The end token only stops the loop and never enters the list.
    for (lang::Token t = tokenizer.next_token(); t.tag != lang::TokenTag::eof; t = tokenizer.next_token()) {
      tokens.push_back(t);
    }
    return foldable_ranges(tokens, false);
  };
  using R = std::vector<FoldRange>;
  EXPECT_EQ(ranges_of("fn f(a)\n{\n  x = 1\n}"), (R{{0, 3}}));
  EXPECT_EQ(ranges_of("=== start {\n  fork {\n    ~ a {\n    }\n  }\n}"), (R{{0, 5}, {1, 4}, {2, 3}}));
  EXPECT_EQ(ranges_of("fn f() \"text\"\n{\n}"), (R{{0, 2}}));  // anything on the keyword's line
  EXPECT_EQ(ranges_of("fn f()\n\"text\"\n{\n}"), (R{}));     // a string on a later line ends it
  EXPECT_EQ(ranges_of("if x {\n}"), (R{}));
  std::string deep;
  for (int i = 0; i < 70; ++i) deep += "fn f() {\n";
  for (int i = 0; i < 70; ++i) deep += "}\n";
  const R nested = ranges_of(deep);
  EXPECT_EQ(nested.size(), 64u);
  EXPECT_EQ(nested.front(), (FoldRange{0, 139}));
  EXPECT_TRUE(foldable_ranges(std::span<const lang::Token>{}, false).empty());
}

}  // namespace fold_ranges_test
}  // namespace bh::editor
