// The editor's clipboard over the platform's: what is written reads back, and an empty
// clipboard reads as none (so a paste of nothing changes nothing).

#include "app/services/platform_clipboard.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace bh::app {
namespace platform_clipboard_test {

TEST(PlatformClipboard, WritesAndReadsTheSystemClipboard) {
  if (!platform::video_init()) GTEST_SKIP() << "no video: " << platform::last_error();
  PlatformClipboard clipboard;
  ASSERT_TRUE(clipboard.write_text("first line\nsecond ✓"));
  EXPECT_EQ(clipboard.read_text(), "first line\nsecond ✓");
  ASSERT_TRUE(clipboard.write_text(""));
  EXPECT_EQ(clipboard.read_text(), std::nullopt);
  platform::video_quit();
}

}  // namespace platform_clipboard_test
}  // namespace bh::app
