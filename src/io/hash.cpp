/*
 * Folds a byte range and a seed into 64 bits through 128-bit products. Long input is taken in
 * strides of 48 and then 16 bytes, with the tail read back from the end; up to 16 bytes take a
 * branch of their own. Both paths meet in one final mix.
 */
#include "io/hash.h"

#include <cstring>

namespace bh::io {
namespace {

constexpr std::uint64_t SECRET[4] = {0xa0761d6478bd642full, 0xe7037ed1a0b428dbull, 0x8ebc6af09c88c6e3ull,
                                     0x589965cc75374cc3ull};

inline void multiply(std::uint64_t& a, std::uint64_t& b) noexcept {
  unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  a = static_cast<std::uint64_t>(product);
  b = static_cast<std::uint64_t>(product >> 64);
}

inline std::uint64_t mix(std::uint64_t a, std::uint64_t b) noexcept {
  multiply(a, b);
  return a ^ b;
}

// Little-endian reads; x86-64 and every target we build for are little-endian.
inline std::uint64_t read8(const unsigned char* p) noexcept {
  std::uint64_t value;
  std::memcpy(&value, p, 8);
  return value;
}
inline std::uint64_t read4(const unsigned char* p) noexcept {
  std::uint32_t value;
  std::memcpy(&value, p, 4);
  return value;
}
// Takes one to three bytes without branching: k = 1 uses p[0] three times, k = 2 gives p[0], p[1],
// p[1]. With k = 0 it would read outside the buffer.
inline std::uint64_t read3(const unsigned char* p, std::size_t k) noexcept {
  return (static_cast<std::uint64_t>(p[0]) << 16) | (static_cast<std::uint64_t>(p[k >> 1]) << 8) | p[k - 1];
}

}  // namespace

std::uint64_t wyhash(const void* data, std::size_t length, std::uint64_t seed) noexcept {
  const auto* p = static_cast<const unsigned char*>(data);
  seed ^= SECRET[0];
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (length <= 16) {
    if (length >= 4) {
      // The shifts give offset 0 below 8 bytes, 4 below 16 and 8 at 16, so overlapping reads cover
      // everything: 10 bytes are read at 0, 4, 6 and 2.
      a = (read4(p) << 32) | read4(p + ((length >> 3) << 2));
      b = (read4(p + length - 4) << 32) | read4(p + length - 4 - ((length >> 3) << 2));
    } else if (length > 0) {
      a = read3(p, length);
    }
  } else {
    std::size_t remaining = length;
    if (remaining > 48) {
      std::uint64_t lane1 = seed;
      std::uint64_t lane2 = seed;
      do {
        seed = mix(read8(p) ^ SECRET[1], read8(p + 8) ^ seed);
        lane1 = mix(read8(p + 16) ^ SECRET[2], read8(p + 24) ^ lane1);
        lane2 = mix(read8(p + 32) ^ SECRET[3], read8(p + 40) ^ lane2);
        p += 48;
        remaining -= 48;
      } while (remaining > 48);
      seed ^= lane1 ^ lane2;
    }
    while (remaining > 16) {
      seed = mix(read8(p) ^ SECRET[1], read8(p + 8) ^ seed);
      remaining -= 16;
      p += 16;
    }
    // May step back over bytes already mixed: length 20 leaves 4, so the reads start at offsets 4
    // and 12. More than 16 bytes in total keeps this inside the buffer.
    a = read8(p + remaining - 16);
    b = read8(p + remaining - 8);
  }
  // The length separates inputs whose reads agree, such as "a" and "aa".
  return mix(SECRET[1] ^ length, mix(a ^ SECRET[1], b ^ seed));
}

}  // namespace bh::io
