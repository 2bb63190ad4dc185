#pragma once
// The compilation's large lookup tables live until the last pass and are dropped before the
// program's final tables are built: their blocks are the system's pages, which leave the
// resident size as soon as they are freed (or as a table is read for the last time, part
// by part) instead of staying with the heap allocator while the final tables are made.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "io/page_allocator.h"
#include "io/system_pages.h"

namespace bh::compiler {

// The compilation's tables are sized for what they will hold and filled soon after.
template <typename T>
using PageAllocator = io::PageAllocator<T, io::Prefault::yes>;

// Gives back the pages that hold nothing but items before `count` of `items`, when its
// block came from the system (a block from the heap shares its pages and stays): for a
// table read front to back for the last time. Those items read as zero afterwards. The
// pages before item `from` went back in an earlier call: a hand-back costs a walk over
// the pages it covers, so each call starts where the last one ended (less a stretch that
// a page boundary may cut, which is given back again).
template <typename T>
void discard_passed(std::vector<T, PageAllocator<T>>& items, std::size_t from, std::size_t count) noexcept {
  constexpr std::size_t PAGE_BOUNDARY = std::size_t{64} * 1024;  // a multiple of every page size
  if (sizeof(T) * items.capacity() < PageAllocator<T>::SYSTEM_BYTES) return;
  const std::size_t end = sizeof(T) * std::min(count, items.size());
  std::size_t start = sizeof(T) * std::min(from, count);
  start -= start % PAGE_BOUNDARY;
  if (start >= end) return;
  io::discard_pages(reinterpret_cast<std::byte*>(items.data()) + start, end - start);
}

}  // namespace bh::compiler
