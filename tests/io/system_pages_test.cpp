#include "io/system_pages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace bh::io {
namespace system_pages_test {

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

// A freed page is kept for the next allocation of its size and comes back zeroed; other
// sizes and pages past the bound go to and from the system, so the pool never holds more
// than its capacity.
TEST(SystemPagePool, KeepsFreedPagesUpToItsBoundAndHandsThemBackZeroed) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  SystemPagePool pool(4 * page);
  auto* first = static_cast<unsigned char*>(pool.allocate(2 * page));
  ASSERT_NE(first, nullptr);
  std::memset(first, 0x5A, 2 * page);
  pool.free(first, 2 * page);
  EXPECT_EQ(pool.held_bytes(), 2 * page);

  auto* other = static_cast<unsigned char*>(pool.allocate(page));
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, first) << "a page of another size is not the kept one";
  EXPECT_EQ(pool.held_bytes(), 2 * page);
  auto* again = static_cast<unsigned char*>(pool.allocate(2 * page));
  EXPECT_EQ(again, first) << "the kept page is reused";
  EXPECT_EQ(pool.held_bytes(), 0u);
  for (std::size_t at : {std::size_t{0}, page, 2 * page - 1}) EXPECT_EQ(again[at], 0) << at;

  // Five pages freed into room for four: the one that does not fit goes to the system.
  std::vector<void*> pages{again, other};
  for (int i = 0; i < 3; ++i) pages.push_back(pool.allocate(page));
  const std::size_t sizes[] = {2 * page, page, page, page, page};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    pool.free(pages[i], sizes[i]);
    EXPECT_LE(pool.held_bytes(), pool.capacity_bytes()) << i;
  }
  EXPECT_EQ(pool.held_bytes(), 4 * page);
  pool.free(nullptr, page);
  EXPECT_EQ(pool.held_bytes(), 4 * page);
}

}  // namespace system_pages_test
}  // namespace bh::io
