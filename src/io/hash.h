#pragma once
// Wyhash, final version 3 with its published default secret, seed 0 unless stated: the one
// 64-bit hash of the program (file hashes, fingerprints, value hashing, hash maps). The
// value is stored in files (file hashes), so it must never change.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bh::io {

std::uint64_t wyhash(const void* data, std::size_t length, std::uint64_t seed = 0) noexcept;

// Beware: wyhash(const char*, n) picks the byte overload above with n as the length; pass a
// std::string_view to hash a C string with a seed.
inline std::uint64_t wyhash(std::string_view text, std::uint64_t seed = 0) noexcept {
  return wyhash(text.data(), text.size(), seed);
}

}  // namespace bh::io
