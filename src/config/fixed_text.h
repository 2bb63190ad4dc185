#pragma once
// A short text in a fixed inline buffer, for labels built every frame (chord names,
// panel labels) where a heap allocation per call would be wasted. Appending past the
// capacity drops the rest and marks the text as truncated.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace bh::config {

template <std::size_t N>
class FixedText {
 public:
  constexpr FixedText() = default;
  constexpr FixedText(std::string_view text) { append(text); }  // NOLINT: implicit by design
  constexpr FixedText(const char* text) { append(std::string_view(text)); }  // NOLINT

  constexpr FixedText& append(std::string_view text) noexcept {
    std::size_t room = N - m_size;
    std::size_t count = std::min(room, text.size());
    for (std::size_t i = 0; i < count; ++i) m_data[m_size + i] = text[i];
    m_size += count;
    if (count < text.size()) m_truncated = true;
    return *this;
  }
  constexpr FixedText& push_back(char c) noexcept { return append(std::string_view(&c, 1)); }

  constexpr std::string_view view() const noexcept { return std::string_view(m_data, m_size); }
  constexpr operator std::string_view() const noexcept { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }
  constexpr std::size_t size() const noexcept { return m_size; }
  constexpr bool empty() const noexcept { return m_size == 0; }
  constexpr bool truncated() const noexcept { return m_truncated; }
  static constexpr std::size_t capacity() noexcept { return N; }

  friend constexpr bool operator==(const FixedText& a, std::string_view b) noexcept { return a.view() == b; }

 private:
  char m_data[N] = {};
  std::size_t m_size = 0;
  bool m_truncated = false;
};

}  // namespace bh::config
