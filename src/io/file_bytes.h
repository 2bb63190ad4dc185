#pragma once
// A file's bytes in a buffer that nothing clears before a read fills it. On the virtual
// machines the program runs on, the first touch of every 4 KiB page of fresh memory costs
// more than reading the bytes into it, so a buffer of a few megabytes or more is mapped
// for itself with huge pages asked for (a hint: where there are none, it works as before);
// a smaller one comes from the heap, whose pages are mostly touched already and whose
// release costs no flush of every processor's address cache.

#include <cstddef>
#include <string_view>

#include "io/result.h"

namespace bh::io {

class FileBytes {
 public:
  FileBytes() noexcept = default;
  FileBytes(FileBytes&& other) noexcept { take(other); }
  FileBytes& operator=(FileBytes&& other) noexcept;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes() { release(); }

  // Makes the size `size`, keeping the bytes it holds up to there; what is new is
  // unspecified until written. Never shrinks the room it has. OutOfMemory when the system
  // has none.
  Status resize(std::size_t size);
  char* data() noexcept { return m_data; }
  std::size_t size() const noexcept { return m_size; }
  std::string_view text() const noexcept { return {m_data, m_size}; }

 private:
  void take(FileBytes& other) noexcept;
  void release() noexcept;

  void* m_mapping = nullptr;  // a large buffer's whole mapping, which `m_data` lies inside (aligned
                              // for huge pages); none for a small one, which `m_data` owns
  std::size_t m_mapped = 0;
  char* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;  // bytes from `m_data` to the end of the mapping
};

}  // namespace bh::io
