#include "lang/arena.h"

#include <cstdint>
#include <cstdlib>

namespace bh::lang {

namespace {

// Pages start small (most modules are one small file being highlighted or indexed) and
// double up to a cap, so a large story needs few pages and little waste.
constexpr std::size_t FIRST_PAGE = 16 * 1024;
constexpr std::size_t LARGEST_PAGE = 1024 * 1024;

}  // namespace

Arena::~Arena() {
  for (std::byte* page : m_pages) std::free(page);
}

void* Arena::allocate_slow(std::size_t size, std::size_t align) {
  std::size_t page_size = m_capacity == 0 ? FIRST_PAGE : m_capacity * 2;
  if (page_size > LARGEST_PAGE) page_size = LARGEST_PAGE;
  // A request larger than a page gets a page of its own, so the current page keeps
  // serving small requests.
  const bool oversized = size + align > page_size;
  if (oversized) page_size = size + align;
  m_pages.reserve(m_pages.size() + 1);
  auto* page = static_cast<std::byte*>(std::malloc(page_size));
  if (page == nullptr) throw std::bad_alloc();
  m_pages.push_back(page);
  m_bytes_reserved += page_size;
  m_bytes_used += size;
  std::size_t offset = (reinterpret_cast<std::uintptr_t>(page) % align) == 0
                           ? 0
                           : align - reinterpret_cast<std::uintptr_t>(page) % align;
  if (oversized && m_current != nullptr) return page + offset;
  m_current = page;
  m_capacity = page_size;
  m_used = offset + size;
  return page + offset;
}

}  // namespace bh::lang
