#include <gtest/gtest.h>

#include <string>

#include "lang/arena.h"

namespace bh::lang {
namespace arena_test {

// A name that extends the arena's last text shares its bytes only when nothing was
// allocated after that text and the name really starts with it; every copy reads back as
// the text it was made from, and the earlier text stays as it was.
TEST(Arena, CopyAfterSharesOnlyAnAdjacentPrefix) {
  struct Case {
    const char* what;
    const char* prefix;
    const char* text;
    bool allocate_between;
    bool shares;
  };
  const Case cases[] = {
      {"extends the last text", "part_0", "part_0.a", false, true},
      {"something was allocated after the prefix", "part_0", "part_0.a", true, false},
      {"the text does not start with the prefix", "part_0", "part_1.a", false, false},
      {"the text is shorter than the prefix", "part_0.a", "part_0", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Arena arena;
    const std::string_view prefix = arena.copy_string(c.prefix);
    if (c.allocate_between) (void)arena.copy_string("x");
    const std::string_view copy = arena.copy_string_after(prefix, c.text);
    EXPECT_EQ(copy, c.text);
    EXPECT_EQ(prefix, c.prefix);
    EXPECT_EQ(copy.data() == prefix.data(), c.shares);
    // What comes next in the arena does not overwrite the copy.
    (void)arena.copy_string("after");
    EXPECT_EQ(copy, c.text);
  }
}

// A rest that does not fit in the current page is copied whole to a new one.
TEST(Arena, CopyAfterAtTheEndOfAPage) {
  Arena arena;
  const std::string_view prefix = arena.copy_string("head");
  const std::string rest(arena.bytes_reserved(), 'r');
  const std::string text = "head" + rest;
  const std::string_view copy = arena.copy_string_after(prefix, text);
  EXPECT_EQ(copy, text);
  EXPECT_NE(copy.data(), prefix.data());
}

}  // namespace arena_test
}  // namespace bh::lang
