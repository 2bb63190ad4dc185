// Requests the X display refuses: each is named in the log and the program goes on, where
// Xlib's own handler would have ended the process at the first. The requests are made on
// purpose through the windowing library's own connection, as the GL driver's presents are.

#include "platform/display_errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "io/io.h"
#include "io/log.h"
#include "platform/window.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "support/window_tests.h"

#include "x_window.h"  // last, for the X headers' macros

namespace bh::platform {
namespace display_errors_test {

TEST(DisplayErrorText, NamesTheErrorTheRequestAndWhatItNamed) {
  struct Case {
    detail::DisplayError error;
    const char* text;
  };
  const std::vector<Case> cases = {
      {{2, 130, 3, 0xfff73600, 242}, "X error BadValue (code 2) in request 130.3 (serial 242, value 0xfff73600); going on"},
      {{3, 8, 0, 0x3ffffff, 17}, "X error BadWindow (code 3) in request 8.0 (serial 17, resource 0x3ffffff); going on"},
      // An extension's own error has no name the handler could give without Xlib.
      {{163, 152, 5, 0x1, 9}, "X error (code 163) in request 152.5 (serial 9, resource 0x1); going on"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::describe_display_error(c.error), c.text);
}

class DisplayErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", m_home.path().c_str(), 1);
    io::open_log(io::system_io());
    ASSERT_TRUE(test::start_window_video());
    if (video_driver() != "x11") GTEST_SKIP() << "needs an X display";
    auto window = Window::create("errors", 120, 80);
    ASSERT_TRUE(window.ok()) << last_error();
    m_window = std::move(window).value();
    m_display = test::x_window_of(*m_window).display;
    ASSERT_NE(m_display, nullptr);
  }
  void TearDown() override {
    m_window.reset();
    video_quit();
    io::close_log();
    ::unsetenv("XDG_CONFIG_HOME");
  }

  std::string log() const { return test::read_text_file(m_home.path() + "/brackle/brackle.log"); }

  test::TempDir m_home;
  std::unique_ptr<Window> m_window;
  Display* m_display = nullptr;
};

TEST_F(DisplayErrorsTest, ARefusedRequestIsLoggedAndTheProgramGoesOn) {
  const ::Window root = DefaultRootWindow(m_display);
  struct Case {
    const char* what;
    std::function<void()> request;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"a window that does not exist", [&] { XMapWindow(m_display, 0x3fffffff); },
       "[error] [app] platform: X error BadWindow (code 3) in request 8.0 "},
      {"a pixmap of no size", [&] { XFreePixmap(m_display, XCreatePixmap(m_display, root, 0, 0, 24)); },
       "[error] [app] platform: X error BadValue (code 2) in request 53.0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.request();
    XSync(m_display, False);
    EXPECT_NE(log().find(c.line), std::string::npos) << log();
  }
  // The connection still serves: a window made after the errors opens.
  auto another = Window::create("after the errors", 120, 80);
  EXPECT_TRUE(another.ok()) << last_error();
}

// A display that refuses every request of a long run fills the log only so far.
TEST_F(DisplayErrorsTest, OnlyTheFirstErrorsOfARunAreLogged) {
  for (int i = 0; i < 300; ++i) XMapWindow(m_display, 0x3fffffff);
  XSync(m_display, False);
  const std::string text = log();
  std::size_t logged = 0;
  for (std::size_t at = text.find("X error Bad"); at != std::string::npos; at = text.find("X error Bad", at + 1)) {
    ++logged;
  }
  EXPECT_LE(logged, 200u);
  EXPECT_NE(text.find("X errors in this run; later ones are not logged"), std::string::npos) << text;
}

}  // namespace display_errors_test
}  // namespace bh::platform
