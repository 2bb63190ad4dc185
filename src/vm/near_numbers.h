#pragma once
// A list of 32-bit numbers that mostly lie near their neighbours, kept in about two bytes
// each instead of four. A story has a line-table entry for every line of dialogue, and
// two such numbers per line (its text's constant, where its statement begins): the
// constants of lines met one after another are close, shared texts included, and so are
// the places of statements in a file. Each group of 32 numbers keeps its first one whole
// and the others as their signed distance from it; a number too far from its group's
// first is kept whole in a side list, found by its position. Reading is a load and an add
// for all but those.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace bh::vm {

class NearNumbers {
 public:
  std::size_t size() const noexcept { return m_offsets.size(); }
  bool empty() const noexcept { return m_offsets.empty(); }
  void reserve(std::size_t count) {
    m_offsets.reserve(count);
    m_bases.reserve((count + GROUP - 1) / GROUP);
  }

  // Throws std::bad_alloc when it cannot grow; the list is then as before.
  void push_back(std::uint32_t value) {
    const std::size_t position = m_offsets.size();
    // Room for the offset first, so that no push after another's can fail.
    if (position == m_offsets.capacity()) m_offsets.reserve(std::max<std::size_t>(16, 2 * position));
    if (position % GROUP == 0) {
      m_bases.push_back(value);
      m_offsets.push_back(0);
      return;
    }
    const std::int64_t offset = std::int64_t{value} - std::int64_t{m_bases.back()};
    if (offset > INT16_MAX || offset <= FAR) {
      m_far.emplace_back(static_cast<std::uint32_t>(position), value);
      m_offsets.push_back(FAR);
      return;
    }
    m_offsets.push_back(static_cast<std::int16_t>(offset));
  }

  // Precondition: `position` < size().
  std::uint32_t operator[](std::size_t position) const noexcept {
    const std::int16_t offset = m_offsets[position];
    if (offset != FAR) return static_cast<std::uint32_t>(std::int64_t{m_bases[position / GROUP]} + offset);
    return far(position);
  }

  friend bool operator==(const NearNumbers& a, const NearNumbers& b) noexcept {
    return a.m_offsets == b.m_offsets && a.m_bases == b.m_bases && a.m_far == b.m_far;
  }

 private:
  static constexpr std::size_t GROUP = 32;
  static constexpr std::int16_t FAR = INT16_MIN;  // the number is in `m_far`

  std::uint32_t far(std::size_t position) const noexcept {
    const auto found = std::lower_bound(m_far.begin(), m_far.end(), position,
                                        [](const std::pair<std::uint32_t, std::uint32_t>& entry, std::size_t wanted) {
                                          return entry.first < wanted;
                                        });
    return found->second;
  }

  std::vector<std::int16_t> m_offsets;  // from the group's first number; FAR when kept whole
  std::vector<std::uint32_t> m_bases;   // the first number of every group
  std::vector<std::pair<std::uint32_t, std::uint32_t>> m_far;  // (position, number) by position
};

}  // namespace bh::vm
