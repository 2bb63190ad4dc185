#include "io/line_id.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <thread>

#include "io/io.h"
#include "io/random.h"

namespace bh::io {

namespace {

constexpr std::string_view ID_ALPHABET = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool in_alphabet(char c) noexcept {
  const auto byte = static_cast<unsigned char>(c);
  return (static_cast<unsigned char>(byte - '0') < 10) | (static_cast<unsigned char>(byte - 'A') < 26);
}

#if defined(__SSE2__)
// The first 16 bytes are tested in one step: each lane is a digit, a letter or (the ninth)
// the "-", and the last byte on its own. The parser reads an ID on almost every line, so a
// test per byte showed in a save's time.
bool spells_line_id(const char* text) noexcept {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  // An unsigned byte b is below n exactly when min(b, n - 1) == b.
  const __m128i from_zero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const __m128i from_a = _mm_sub_epi8(bytes, _mm_set1_epi8('A'));
  const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(from_zero, _mm_set1_epi8(9)), from_zero);
  const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(from_a, _mm_set1_epi8(25)), from_a);
  const __m128i dash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('-'));
  constexpr int DASH_LANE = 1 << 8;
  const int alphabet_lanes = _mm_movemask_epi8(_mm_or_si128(digit, letter));
  const int dash_lanes = _mm_movemask_epi8(dash);
  return ((alphabet_lanes & ~DASH_LANE) | (dash_lanes & DASH_LANE)) == 0xFFFF && in_alphabet(text[16]);
}
#else
bool spells_line_id(const char* text) noexcept {
  if (text[8] != '-') return false;
  unsigned outside = 0;
  for (std::size_t i = 0; i < LineId::LENGTH; ++i) {
    if (i != 8) outside |= in_alphabet(text[i]) ? 0u : 1u;
  }
  return outside == 0;
}
#endif

// Each thread's generator, created on its first new ID and never shared.
struct ThreadGenerator {
  Xoshiro256pp generator;
  bool seeded = false;
};

thread_local ThreadGenerator t_generator;

std::uint64_t entropy_seed(Io& io) noexcept {
  std::byte bytes[8]{};
  std::uint64_t seed = 0;
  if (io.random_bytes(bytes).ok()) {
    for (int i = 7; i >= 0; --i) seed = (seed << 8) | static_cast<std::uint64_t>(bytes[i]);
    return seed;
  }
  // Without system entropy the IDs must still differ between threads and runs: mix the
  // clock with the thread's identity.
  seed = static_cast<std::uint64_t>(io.clock_now(Clock::real));
  seed ^= static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id())) * 0x9E3779B97F4A7C15ull;
  return seed;
}

}  // namespace

LineId line_id_from_seed(std::uint64_t seed) noexcept {
  Xoshiro256pp generator(seed);
  LineId id;
  for (std::size_t i = 0; i < LineId::LENGTH; ++i) {
    const std::uint64_t b = generator.next() & 0xFF;
    if (i == 8) {
      id.chars[i] = '-';
      continue;
    }
    id.chars[i] = ID_ALPHABET[(b * 36) >> 8];
  }
  return id;
}

std::uint64_t new_line_id_seed(Io& io) {
  ThreadGenerator& state = t_generator;
  if (!state.seeded) {
    state.generator.reseed(entropy_seed(io));
    state.seeded = true;
  }
  return state.generator.next();
}

LineId new_line_id(Io& io) { return line_id_from_seed(new_line_id_seed(io)); }

LineId new_line_id() { return new_line_id(system_io()); }

LineId parse_line_id(std::string_view text) noexcept {
  LineId id;
  if (text.size() != LineId::LENGTH || !spells_line_id(text.data())) return id;
  std::memcpy(id.chars.data(), text.data(), LineId::LENGTH);
  return id;
}

}  // namespace bh::io
