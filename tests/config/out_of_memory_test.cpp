// What reading a vimrc does when memory runs out at any of its allocations.

#include <gtest/gtest.h>

#include <string>

#include "config/vim_keymap.h"
#include "support/failing_allocations.h"

namespace bh::config {
namespace out_of_memory_test {

constexpr const char* VIMRC = "nnoremap a x\nnnoremap b :action find\nnnoremap c x\n";

// The parse is the boundary: a failed allocation anywhere stops it there, nothing escapes,
// and the mappings it kept are the first ones of the file, as read.
TEST(VimrcOutOfMemory, AnyFailedAllocationStopsTheParseWithTheMappingsReadSoFar) {
  if (!bh::test::ALLOCATIONS_CAN_FAIL) GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
  VimKeymap whole;
  parse_vimrc(whole, VIMRC);
  ASSERT_FALSE(whole.has_error) << whole.error_message;
  ASSERT_EQ(whole.mappings.size(), 3u);
  for (std::int64_t allowed = 0;; ++allowed) {
    SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
    VimKeymap keymap;
    {
      bh::test::FailingAllocations limit(allowed);
      parse_vimrc(keymap, VIMRC);
    }
    ASSERT_LE(keymap.mappings.size(), whole.mappings.size());
    for (std::size_t i = 0; i < keymap.mappings.size(); ++i) EXPECT_TRUE(keymap.mappings[i] == whole.mappings[i]);
    if (keymap.mappings.size() == whole.mappings.size() && !keymap.has_error) return;
  }
}

}  // namespace out_of_memory_test
}  // namespace bh::config
