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

// The hash of the program's text-keyed maps and sets. Transparent, so that a container keyed
// by std::string can be searched with a string_view (with std::equal_to<>) without a copy.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return static_cast<std::size_t>(wyhash(text)); }
};

}  // namespace bh::io
