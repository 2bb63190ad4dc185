#include "ui/relative_time.h"

#include <fmt/format.h>

#include <algorithm>

#include "io/civil_date.h"

namespace bh::ui {
namespace {

// The ages the text counts in whole units of, each band up to the age where the next
// begins; past the last band the text is a date. The first band's unit is its length:
// it reads "just now" all through.
struct Band {
  std::int64_t below;
  std::int64_t unit;
  char suffix;
};
constexpr Band BANDS[] = {{60, 60, 0}, {3600, 60, 'm'}, {86400, 3600, 'h'}, {604800, 86400, 'd'}, {2592000, 604800, 'w'}};

const Band* band_of(std::int64_t age) noexcept {
  for (const Band& band : BANDS) {
    if (age < band.below) return &band;
  }
  return nullptr;
}

}  // namespace

std::string relative_time_text(std::int64_t last_opened, std::int64_t now) {
  if (last_opened <= 0 || now < last_opened) return {};
  const std::int64_t d = now - last_opened;
  if (const Band* band = band_of(d)) {
    if (band->suffix == 0) return "just now";
    return fmt::format("{}{} ago", d / band->unit, band->suffix);
  }
  // A date shows only for a time before now, so its year is one the calendar holds.
  const io::CivilDate date = io::civil_from_days(last_opened / 86400);
  return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

std::optional<std::int64_t> relative_time_changes_at(std::int64_t last_opened, std::int64_t now) {
  if (last_opened <= 0 || now < last_opened) return std::nullopt;
  const std::int64_t d = now - last_opened;
  const Band* band = band_of(d);
  if (band == nullptr) return std::nullopt;
  return last_opened + std::min((d / band->unit + 1) * band->unit, band->below);
}

}  // namespace bh::ui
