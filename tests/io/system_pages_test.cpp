#include "io/system_pages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace bh::io {
namespace {

// Discarding gives back only whole pages inside the range: the bytes of a page the range
// covers in part keep what was written, and the pages after it too.
TEST(SystemPages, DiscardedPagesReadAsZeroAndTheRestKeepsItsBytes) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t bytes = 4 * page;
  auto* memory = static_cast<unsigned char*>(allocate_system_pages(bytes));
  ASSERT_NE(memory, nullptr);
  std::memset(memory, 0x5A, bytes);

  discard_pages(memory, 2 * page + page / 2);
  for (std::size_t at : {std::size_t{0}, page - 1, page, 2 * page - 1}) EXPECT_EQ(memory[at], 0) << at;
  for (std::size_t at : {2 * page, 2 * page + page / 2, 3 * page, bytes - 1}) EXPECT_EQ(memory[at], 0x5A) << at;
  free_system_pages(memory, bytes);
}

}  // namespace
}  // namespace bh::io
