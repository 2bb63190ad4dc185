#include "io/file_bytes.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace bh::io {

namespace {

constexpr std::size_t PAGE_BYTES = 4096;
constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{2} << 20;

std::size_t round_up(std::size_t size, std::size_t unit) { return (size + unit - 1) / unit * unit; }

}  // namespace

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  if (this == &other) return *this;
  release();
  take(other);
  return *this;
}

void FileBytes::take(FileBytes& other) noexcept {
  m_mapping = other.m_mapping;
  m_mapped = other.m_mapped;
  m_data = other.m_data;
  m_size = other.m_size;
  m_capacity = other.m_capacity;
  other.m_mapping = nullptr;
  other.m_mapped = 0;
  other.m_data = nullptr;
  other.m_size = 0;
  other.m_capacity = 0;
}

void FileBytes::release() noexcept {
  if (m_mapping != nullptr) {
    munmap(m_mapping, m_mapped);
  } else {
    std::free(m_data);
  }
  m_mapping = nullptr;
  m_data = nullptr;
}

Status FileBytes::resize(std::size_t size) {
  if (size <= m_capacity) {
    m_size = size;
    return {};
  }
  // A buffer that grows step by step (a file that grew while it was read) at least doubles,
  // so its bytes are copied a bounded number of times.
  const std::size_t wanted = std::max(size, m_capacity <= SIZE_MAX / 2 ? m_capacity * 2 : SIZE_MAX);
  // A huge page only backs an aligned 2 MiB stretch, so a large buffer gets one spare huge
  // page of address space to start on such a boundary.
  const bool large = wanted >= HUGE_PAGE_BYTES;
  const std::size_t unit = large ? HUGE_PAGE_BYTES : PAGE_BYTES;
  if (wanted > SIZE_MAX - 2 * unit) return fail(Error::OutOfMemory);
  const std::size_t capacity = round_up(wanted, unit);
  if (!large) {
    auto* data = static_cast<char*>(std::malloc(capacity));
    if (data == nullptr) return fail(Error::OutOfMemory);
    if (m_size > 0) std::memcpy(data, m_data, m_size);
    release();
    m_data = data;
    m_capacity = capacity;
    m_size = size;
    return {};
  }
  const std::size_t mapped = capacity + HUGE_PAGE_BYTES;
  void* mapping = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return fail(Error::OutOfMemory);
  auto* data = reinterpret_cast<char*>(round_up(reinterpret_cast<std::uintptr_t>(mapping), HUGE_PAGE_BYTES));
  (void)madvise(data, capacity, MADV_HUGEPAGE);
  if (m_size > 0) std::memcpy(data, m_data, m_size);
  release();
  m_mapping = mapping;
  m_mapped = mapped;
  m_data = data;
  m_capacity = mapped - static_cast<std::size_t>(data - static_cast<char*>(mapping));
  m_size = size;
  return {};
}

}  // namespace bh::io
