#pragma once
// Line IDs: the stable names of dialogue lines, choices, forks and boughs. Written in a
// source file after the line as " @" and the ID; translations, string tables and saves
// are keyed by them. The form is 8 characters, "-", 8 characters, each a digit or an
// upper-case letter. The all-zero ID stands for "none". The story machine names its
// objects with the same generator, so an object id and a line ID share one form.

#include <array>
#include <cstdint>
#include <string_view>

namespace bh::io {

class Io;

struct LineId {
  static constexpr std::size_t LENGTH = 17;
  std::array<char, LENGTH> chars = {'0', '0', '0', '0', '0', '0', '0', '0', '-',
                                    '0', '0', '0', '0', '0', '0', '0', '0'};

  std::string_view text() const noexcept { return std::string_view(chars.data(), chars.size()); }
  bool is_none() const noexcept { return text() == "00000000-00000000"; }
  bool operator==(const LineId&) const = default;
};

// A new random ID from the calling thread's own generator, seeded once per thread from
// the system's entropy (through `io`). Safe to call from any thread without locking.
LineId new_line_id(Io& io);
LineId new_line_id();  // through the system I/O interface
// The seed of the next new ID, for a holder that keeps many IDs in a word each:
// `new_line_id(io)` is `line_id_from_seed(new_line_id_seed(io))`.
std::uint64_t new_line_id_seed(Io& io);

// The ID that belongs to a 64-bit seed; the same seed always gives the same ID.
LineId line_id_from_seed(std::uint64_t seed) noexcept;

// The ID `text` spells, or the all-zero ID when it is not exactly one (lower-case letters,
// a wrong length or a missing "-" are rejected).
LineId parse_line_id(std::string_view text) noexcept;

}  // namespace bh::io
