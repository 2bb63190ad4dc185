#include "update/version.h"


namespace bh::update {
namespace {

// Walks the dot-separated parts of a version; a string that has run out yields 0 for
// every further part, so versions of different lengths compare part by part. A part is
// the run of its leading digits without its leading zeros, so that parts of any size
// compare as the numbers they write (none is cut to a machine word).
class VersionParts {
 public:
  explicit VersionParts(std::string_view text) noexcept : m_rest(text), m_done(false) {}

  bool exhausted() const noexcept { return m_done; }

  // The next part's significant digits; empty for 0.
  std::string_view next() noexcept {
    if (m_done) return {};
    const std::size_t dot = m_rest.find('.');
    const std::string_view part = m_rest.substr(0, dot);
    if (dot == std::string_view::npos) {
      m_done = true;
    } else {
      m_rest.remove_prefix(dot + 1);
    }
    return significant_digits(part);
  }

 private:
  static std::string_view significant_digits(std::string_view part) noexcept {
    std::size_t end = 0;
    while (end < part.size() && part[end] >= '0' && part[end] <= '9') ++end;
    std::size_t start = 0;
    while (start < end && part[start] == '0') ++start;
    return part.substr(start, end - start);
  }

  std::string_view m_rest;
  bool m_done;
};

// Orders two parts' significant digits as numbers: more digits is larger, the same count
// compares digit by digit.
int compare_parts(std::string_view left, std::string_view right) noexcept {
  if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
  const int order = left.compare(right);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

bool is_newer_version(std::string_view latest, std::string_view current) noexcept {
  VersionParts latest_parts(latest);
  VersionParts current_parts(current);
  while (!latest_parts.exhausted() || !current_parts.exhausted()) {
    const int order = compare_parts(latest_parts.next(), current_parts.next());
    if (order != 0) return order > 0;
  }
  return false;
}

}  // namespace bh::update
