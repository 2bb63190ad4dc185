#pragma once
// The calendar date of a day counted from 1970-01-01, in the proleptic Gregorian calendar,
// for the log's timestamps and the welcome screen's dates. Exact for every day the
// standard calendar types hold (the years -32767 to 32767).

#include <chrono>
#include <cstdint>

namespace bh::io {

struct CivilDate {
  std::int64_t year = 1970;
  unsigned month = 1;
  unsigned day = 1;
};

inline CivilDate civil_from_days(std::int64_t days) noexcept {
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
  return {static_cast<int>(date.year()), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day())};
}

}  // namespace bh::io
