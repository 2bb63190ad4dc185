#include "io/line_id.h"

#include <cstring>
#include <thread>

#include "io/io.h"
#include "io/random.h"

namespace bh::io {

namespace {

constexpr std::string_view ALPHABET = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool in_alphabet(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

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
    id.chars[i] = ALPHABET[(b * 36) >> 8];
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
  if (text.size() != LineId::LENGTH || text[8] != '-') return id;
  for (std::size_t i = 0; i < LineId::LENGTH; ++i) {
    if (i != 8 && !in_alphabet(text[i])) return id;
  }
  std::memcpy(id.chars.data(), text.data(), LineId::LENGTH);
  return id;
}

}  // namespace bh::io
