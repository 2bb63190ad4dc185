#pragma once
// xoshiro256++ seeded through SplitMix64: the generator behind line IDs and the story's
// random builtins. Each user keeps its own state; none is shared between threads.

#include <array>
#include <cstdint>

namespace bh::io {

// One SplitMix64 step: advances `state` and returns the next output.
constexpr std::uint64_t splitmix64(std::uint64_t& state) noexcept {
  state += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

class Xoshiro256pp {
 public:
  constexpr Xoshiro256pp() noexcept = default;
  constexpr explicit Xoshiro256pp(std::uint64_t seed) noexcept { reseed(seed); }
  constexpr explicit Xoshiro256pp(const std::array<std::uint64_t, 4>& state) noexcept : m_state(state) {}

  // The standard seeding: the first four SplitMix64 outputs from `seed` become the state.
  constexpr void reseed(std::uint64_t seed) noexcept {
    for (auto& word : m_state) word = splitmix64(seed);
  }

  constexpr std::uint64_t next() noexcept {
    const std::uint64_t result = rotl(m_state[0] + m_state[3], 23) + m_state[0];
    const std::uint64_t t = m_state[1] << 17;
    m_state[2] ^= m_state[0];
    m_state[3] ^= m_state[1];
    m_state[1] ^= m_state[2];
    m_state[0] ^= m_state[3];
    m_state[2] ^= t;
    m_state[3] = rotl(m_state[3], 45);
    return result;
  }

  constexpr const std::array<std::uint64_t, 4>& state() const noexcept { return m_state; }
  constexpr void set_state(const std::array<std::uint64_t, 4>& state) noexcept { m_state = state; }

 private:
  static constexpr std::uint64_t rotl(std::uint64_t x, int k) noexcept { return (x << k) | (x >> (64 - k)); }
  std::array<std::uint64_t, 4> m_state{};
};

}  // namespace bh::io
