#include "ui/relative_time.h"

#include <fmt/format.h>

#include "io/civil_date.h"

namespace bh::ui {

std::string relative_time_text(std::int64_t last_opened, std::int64_t now) {
  if (last_opened <= 0 || now < last_opened) return {};
  const std::int64_t d = now - last_opened;
  if (d < 60) return "just now";
  if (d < 3600) return fmt::format("{}m ago", d / 60);
  if (d < 86400) return fmt::format("{}h ago", d / 3600);
  if (d < 604800) return fmt::format("{}d ago", d / 86400);
  if (d < 2592000) return fmt::format("{}w ago", d / 604800);
  // A date shows only for a time before now, so its year is one the calendar holds.
  const io::CivilDate date = io::civil_from_days(last_opened / 86400);
  return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

}  // namespace bh::ui
