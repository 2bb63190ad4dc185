// The rows of a scrolled list that its band shows, against every row checked one by one.

#include "ui/row_span.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace bh::ui {
namespace row_span_test {

// Each case takes a span from rows_in_band, then walks every row with row_top and a plain overlap
// check, so the span must agree with the slow answer even where float rounding shifts a row.
TEST(RowsInBand, AreTheRowsThatMeetTheBandOneByOne) {
  struct Case {
    const char* name;
    std::size_t count;
    float top, pitch, reach, band_top, band_bottom;
  };
  // The two edge cases land exactly: 60 - 18 - 66 is -24, so row 3 starts at 42 and its text ends
  // at 60, the band's top; 400 - 154 is 246, so row 7 starts at 400, its foot. In the last case
  // floats near 3e7 lie 2 apart, so several rows 0.5 apart share one top.
  const Case cases[] = {
      {"unscrolled", 50, 100, 22, 18, 60, 400},
      {"scrolled into the middle", 50, -300.5f, 22, 18, 60, 400},
      {"a row's text ends at the band's top", 50, 60 - 18 - 22 * 3, 22, 18, 60, 400},
      {"a row starts at the band's foot", 50, 400 - 22 * 7, 22, 18, 60, 400},
      {"the band lies below the list", 10, 0, 22, 18, 400, 600},
      {"the band lies above the list", 10, 800, 22, 18, 400, 600},
      {"100,000 rows of 18.4 scrolled to the end", 100'000, 623 - 18.4f * 100'000, 18.4f, 14.4f, 73, 637},
      {"a pitch below the rounding of the tops", 1000, 3e7f, 0.5f, 0.5f, 3e7f + 10, 3e7f + 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RowSpan span = rows_in_band(c.count, c.top, c.pitch, c.reach, c.band_top, c.band_bottom);
    ASSERT_LE(span.first, span.end);
    ASSERT_LE(span.end, c.count);
    for (std::size_t row = 0; row < c.count; ++row) {
      const float top = row_top(c.top, c.pitch, row);
      // Both comparisons include equality: a row that only touches an edge of the band counts as
      // shown.
      const bool shows = top + c.reach >= c.band_top && top <= c.band_bottom;
      ASSERT_EQ(shows, row >= span.first && row < span.end) << "row " << row;
    }
  }
}

TEST(RowsInBand, NoneForNoRowsOrMeasuresThatAreNoNumbers) {
  constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
  constexpr float INFINITE = std::numeric_limits<float>::infinity();
  const RowSpan spans[] = {
      rows_in_band(0, 0, 22, 18, 0, 400),           rows_in_band(10, NOT_A_NUMBER, 22, 18, 0, 400),
      rows_in_band(10, 0, 0, 18, 0, 400),           rows_in_band(10, 0, -22, 18, 0, 400),
      rows_in_band(10, 0, INFINITE, 18, 0, 400),    rows_in_band(10, 0, 22, 18, NOT_A_NUMBER, 400),
      rows_in_band(10, 0, 22, 18, 0, INFINITE),
  };
  // Only the difference is compared, so an empty span may sit at any index.
  for (const RowSpan& span : spans) EXPECT_EQ(span.end - span.first, 0u);
}

}  // namespace row_span_test
}  // namespace bh::ui
