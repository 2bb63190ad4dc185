// The welcome screen: the relative times of the recent-project cards.

#include "ui/relative_time.h"

#include <gtest/gtest.h>

namespace bh::ui {
namespace {

TEST(RelativeTime, RoundsDownToWholeUnitsThenShowsTheDate) {
  constexpr std::int64_t NOW = 1'800'000'000;
  struct Case {
    std::int64_t ago;
    const char* text;
  };
  const Case cases[] = {
      {0, "just now"},       {59, "just now"},      {60, "1m ago"},        {3599, "59m ago"},
      {3600, "1h ago"},      {86399, "23h ago"},    {86400, "1d ago"},     {604799, "6d ago"},
      {604800, "1w ago"},    {29 * 86400, "4w ago"}, {-1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ago);
    EXPECT_EQ(relative_time_text(NOW - c.ago, NOW), c.text);
  }
  EXPECT_EQ(relative_time_text(1'700'000'000, 1'700'000'000 + 30 * 86400), "2023-11-14");
  EXPECT_EQ(relative_time_text(951'782'400, 1'700'000'000), "2000-02-29");
  EXPECT_EQ(relative_time_text(1, 1'700'000'000), "1970-01-01");
  EXPECT_EQ(relative_time_text(0, NOW), "");  // unknown
}

}  // namespace
}  // namespace bh::ui
