#pragma once
// The rows of a list of rows of one height that a scrolled view shows, found by
// arithmetic: a list scrolled to its end costs what one at its start does. Row i's top is
// top + i x pitch, computed for each row rather than summed row by row, since a sum of a
// pitch that is no whole number of points (a line height at a display scale of 1.25)
// drifts by whole rows over a long list.

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace bh::ui {

struct RowSpan {
  std::size_t first = 0;
  std::size_t end = 0;  // exclusive
};

inline float row_top(float top, float pitch, std::size_t row) noexcept { return top + static_cast<float>(row) * pitch; }

// The rows [first, end) of `count` whose first `reach` points meet the band from
// band_top to band_bottom (a row ending at band_top or starting at band_bottom counts);
// none when a measure is not a number or the pitch is not positive.
inline RowSpan rows_in_band(std::size_t count, float top, float pitch, float reach, float band_top,
                            float band_bottom) noexcept {
  if (count == 0 || !(pitch > 0) || !std::isfinite(top) || !std::isfinite(pitch) || !std::isfinite(reach) ||
      !std::isfinite(band_top) || !std::isfinite(band_bottom)) {
    return {};
  }
  const auto reaches_band = [&](std::size_t row) { return row_top(top, pitch, row) + reach >= band_top; };
  const auto above_foot = [&](std::size_t row) { return row_top(top, pitch, row) <= band_bottom; };
  // Estimated in double precision and clamped, then settled on the rows' own tops, which
  // never fall as the row grows; the estimate is off only by their rounding.
  const auto clamped = [count](double row) {
    return static_cast<std::size_t>(std::clamp(row, 0.0, static_cast<double>(count)));
  };
  std::size_t first = clamped(std::ceil((double(band_top) - reach - top) / pitch));
  while (first > 0 && reaches_band(first - 1)) --first;
  while (first < count && !reaches_band(first)) ++first;
  std::size_t end = std::max(first, clamped(std::floor((double(band_bottom) - top) / pitch) + 1));
  while (end > first && !above_foot(end - 1)) --end;
  while (end < count && above_foot(end)) ++end;
  return {first, end};
}

}  // namespace bh::ui
