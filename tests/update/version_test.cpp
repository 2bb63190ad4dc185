#include "update/version.h"

#include <gtest/gtest.h>

namespace bh::update {
namespace version_test {

TEST(VersionComparison, AgainstTheBuiltInVersion) {
  EXPECT_EQ(APP_VERSION, "0.0.3");
  struct Case {
    const char* latest;
    bool newer;
  };
  const Case cases[] = {
      {"0.0.4", true},
      {"0.1", true},
      {"1", true},
      {"0.0.3.1", true},
      {"0.0.10", true},  // numbers, not text: 10 > 3
      {"0.0.3", false},
      {"0.0.2", false},
      {"0.0.3.0", false},  // a missing part counts as 0
      {"0.0.03", false},
      {"0.0", false},
      {"", false},
      // A part counts by its leading digits; without any it is 0.
      {"0.0.4-beta", true},
      {"0.0.3rc1", false},
      {"v1.0.4", true},   // "v1" counts 0, so 0.0.4 decides
      {"v1.0.0", false},
      // A part is a number of any size: one past 64 bits is no smaller than one within.
      {"18446744073709551616", true},
      {"18446744073709551615", true},
      {"0.0.99999999999999999999", true},
      {"0.0.000000000000000000000000003", false},  // leading zeros are no digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latest);
    EXPECT_EQ(is_newer_version(c.latest, APP_VERSION), c.newer);
  }
}

TEST(VersionComparison, DifferentLengthsOnEitherSide) {
  struct Case {
    const char* latest;
    const char* current;
    bool newer;
  };
  const Case cases[] = {
      {"1.2", "1.2.0.0.1", false},
      {"1.2.0.0.1", "1.2", true},
      {"1.3", "1.2.9.9", true},
      {"1.2.9.9", "1.3", false},
      {"2", "1.99.99", true},
      {"1..2", "1.0.1", true},  // an empty part is 0
      {"1.0.0", "1", false},
      {"1", "1.0.0", false},
      // Parts past 64 bits still compare as numbers.
      {"1.18446744073709551617", "1.18446744073709551616", true},
      {"1.18446744073709551616", "1.18446744073709551617", false},
      {"1.100000000000000000000", "1.99999999999999999999", true},
      {"1.18446744073709551616", "1.018446744073709551616", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.latest) + " against " + c.current);
    EXPECT_EQ(is_newer_version(c.latest, c.current), c.newer);
  }
}

}  // namespace version_test
}  // namespace bh::update
