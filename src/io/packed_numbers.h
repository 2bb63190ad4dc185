#pragma once
// Whole numbers packed a few bytes each, for tables that hold millions of small steps
// (line runs, identifier uses): 7 bits a byte, low group first, the top bit set on every
// byte but a number's last. Signed steps go through zigzag first (0, -1, 1, -2, ... become
// 0, 1, 2, 3, ...) so that a small step back stays small.

#include <cstddef>
#include <cstdint>

namespace bh::io {

inline std::uint64_t zigzag(std::int64_t value) noexcept {
  return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

inline std::int64_t unzigzag(std::uint64_t value) noexcept {
  return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// How many bytes `value` packs into.
inline std::size_t packed_number_size(std::uint64_t value) noexcept {
  std::size_t bytes = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++bytes;
  }
  return bytes;
}

// Writes `value` at `out` (room for packed_number_size(value) bytes) and says how many
// bytes it took.
inline std::size_t put_packed_number(std::uint8_t* out, std::uint64_t value) noexcept {
  std::size_t size = 0;
  while (value >= 0x80) {
    out[size++] = static_cast<std::uint8_t>(value | 0x80);
    value >>= 7;
  }
  out[size++] = static_cast<std::uint8_t>(value);
  return size;
}

// The number at `bytes + at`; `at` moves past it.
inline std::uint64_t get_packed_number(const std::uint8_t* bytes, std::size_t& at) noexcept {
  std::uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    const std::uint8_t byte = bytes[at++];
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return value;
  }
}

}  // namespace bh::io
