#include "update/version.h"

#include <cstdint>
#include <limits>

namespace bh::update {
namespace {

// Walks the dot-separated parts of a version; a string that has run out yields 0 for
// every further part, so versions of different lengths compare part by part.
class VersionParts {
 public:
  explicit VersionParts(std::string_view text) noexcept : m_rest(text), m_done(false) {}

  bool exhausted() const noexcept { return m_done; }

  std::uint64_t next() noexcept {
    if (m_done) return 0;
    const std::size_t dot = m_rest.find('.');
    const std::string_view part = m_rest.substr(0, dot);
    if (dot == std::string_view::npos) {
      m_done = true;
    } else {
      m_rest.remove_prefix(dot + 1);
    }
    return part_value(part);
  }

 private:
  static std::uint64_t part_value(std::string_view part) noexcept {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') break;
      const auto digit = static_cast<std::uint64_t>(c - '0');
      if (value > (max - digit) / 10) return 0;
      value = value * 10 + digit;
    }
    return value;
  }

  std::string_view m_rest;
  bool m_done;
};

}  // namespace

bool is_newer_version(std::string_view latest, std::string_view current) noexcept {
  VersionParts latest_parts(latest);
  VersionParts current_parts(current);
  while (!latest_parts.exhausted() || !current_parts.exhausted()) {
    const std::uint64_t latest_value = latest_parts.next();
    const std::uint64_t current_value = current_parts.next();
    if (current_value < latest_value) return true;
    if (current_value > latest_value) return false;
  }
  return false;
}

}  // namespace bh::update
