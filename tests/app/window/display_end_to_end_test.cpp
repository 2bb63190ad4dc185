// The program on a real X display, as a window manager or a remote desktop treats it: its
// window resized from outside (xdotool, as a window manager does) and from inside (the
// test hook's resize step, through the windowing library), and its display going away.
// What the window shows is read from the display (ImageMagick's import), not from the
// program's back buffer, which can hold a right frame that never reached the window.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/program_run.h"
#include "config/theme.h"
#include "io/json.h"
#include "platform/image.h"
#include "platform/window.h"
#include "support/own_display.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "support/wait.h"

namespace bh::app {
namespace display_end_to_end_test {

using test::ProgramRun;

// What a command line printed; empty when it could not run.
std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

std::optional<platform::Image> read_png(const std::string& path) {
  const std::string bytes = test::read_text(path);
  auto image = platform::decode_png(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
  if (!image) return std::nullopt;
  return std::move(image).value();
}

// Whether the pixel at (x, y) is `colour`, give or take the rounding of a channel.
bool pixel_is(const platform::Image& image, std::uint32_t x, std::uint32_t y, const io::Color& colour) {
  if (x >= image.width || y >= image.height) return false;
  const std::size_t at = (std::size_t(y) * image.width + x) * 4;
  const float channels[3] = {colour.r, colour.g, colour.b};
  for (int c = 0; c < 3; ++c) {
    if (std::abs(int{image.rgba[at + c]} - static_cast<int>(std::lround(channels[c] * 255))) > 2) return false;
  }
  return true;
}

// How many pixels of two pictures of one size differ by more than rounding.
std::size_t differing_pixels(const platform::Image& a, const platform::Image& b) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 3 < a.rgba.size() && i + 3 < b.rgba.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(int{a.rgba[i + c]} - int{b.rgba[i + c]}) > 2) {
        ++count;
        break;
      }
    }
  }
  return count;
}

// A window manager that frames windows (openbox) on a display, for as long as it lives.
class WindowManager {
 public:
  explicit WindowManager(const std::string& display) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (!std::string_view(*entry).starts_with("DISPLAY=")) env.emplace_back(*entry);
    }
    env.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>("openbox"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&m_pid, "openbox", &actions, nullptr, argv, envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~WindowManager() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  bool started() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
};

class DisplayEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
  }
  std::string file(const std::string& name) const { return m_home.path() + "/" + name; }
  void write_small_window_settings() {
    test::write_text_file(file("brackle/settings.json"), R"({"window_width": 900, "window_height": 600})");
  }

  test::TempDir m_home;
};

// A window that starts at 900 x 600 and is made larger and smaller, from outside and from
// inside, several times: after every step the keys still reach the file, and the window
// shows the frame drawn at its new size, the editor's colour in the part the step added.
// What the window shows is read from a display of the test's own, where no other test's
// window can lie over it.
TEST_F(DisplayEndToEndTest, TheWindowFollowsEveryResizeAndKeepsTakingKeys) {
  test::OwnDisplay own;
  ASSERT_FALSE(own.name().empty()) << "Xvfb did not start";
  // The display tools, on the program's display.
  const std::string on_display = "DISPLAY=" + own.name() + " ";
  write_small_window_settings();
  test::write_text_file(file("notes.txt"), "");
  platform::Size display;
  ASSERT_EQ(std::sscanf(command_output(on_display + "xdotool getdisplaygeometry").c_str(), "%d %d", &display.width,
                        &display.height),
            2)
      << "xdotool cannot measure the display";
  struct Step {
    const char* what;
    bool from_outside;  // xdotool, else the windowing library's own call
    std::vector<platform::Size> sizes;  // from outside, several at once before a frame
    const char* typed;
  };
  const std::vector<Step> steps = {
      {"grown past the start size from outside", true, {{1100, 750}}, "one"},
      {"grown to the display's size from inside", false, {display}, "two"},
      {"grown and shrunk from outside before a frame", true, {{1300, 900}, {800, 500}}, "three"},
      {"back to the start size from inside", false, {{900, 600}}, "four"},
  };
  std::string script = "drop " + file("notes.txt") + "\nstate " + file("state-0.json") + "\n";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const platform::Size size = steps[i].sizes.back();
    const std::string n = std::to_string(i + 1);
    script += std::string(steps[i].from_outside ? "size " : "resize ") + std::to_string(size.width) + " " +
              std::to_string(size.height) + "\ntype " + steps[i].typed + "\n";
    if (i + 1 == steps.size()) script += "key ctrl+s\n";
    // The program holds still until the test has looked at the window.
    script += "screenshot " + file("frame-" + n + ".png") + "\nstate " + file("state-" + n + ".json") + "\nawait " +
              file("checked-" + n) + "\n";
  }
  test::write_text_file(file("script.txt"), script + "quit\n");

  ProgramRun run(m_home.path(), {"DISPLAY=" + own.name(), "BH_SCRIPT=" + file("script.txt")});
  ASSERT_TRUE(run.started());
  // A step's dump, or the end of a run that will write no more.
  const auto written = [&](const std::string& name) {
    (void)test::wait_until([&] { return std::filesystem::exists(file(name)) || run.ended(); });
    return std::filesystem::exists(file(name));
  };
  ASSERT_TRUE(written("state-0.json")) << run.log_text();
  const std::string window =
      command_output(on_display + "xdotool search --onlyvisible --pid " + std::to_string(run.pid()));
  ASSERT_FALSE(window.empty()) << "xdotool found no window of the program";
  const std::string id = window.substr(0, window.find('\n'));
  // At the top left, so that a window of the display's size is wholly on it.
  ASSERT_EQ(std::system((on_display + "xdotool windowmove " + id + " 0 0").c_str()), 0);

  const io::Color editor = config::builtin_themes()[0][config::ThemeColor::editor_bg];
  std::string typed;
  platform::Size before{900, 600};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE(step.what);
    const std::string n = std::to_string(i + 1);
    if (step.from_outside) {
      std::string command = on_display + "xdotool";
      for (const platform::Size& size : step.sizes) {
        command += " windowsize " + id + " " + std::to_string(size.width) + " " + std::to_string(size.height);
      }
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    ASSERT_TRUE(written("state-" + n + ".json")) << run.log_text() << run.output_text();
    const platform::Size size = step.sizes.back();
    typed += step.typed;
    auto state = io::parse_json_strict(test::read_text(file("state-" + n + ".json")));
    ASSERT_TRUE(state.ok());
    EXPECT_EQ((*state)["text"].get<std::string>(), typed);

    // The frame drawn at the new size...
    const std::optional<platform::Image> drawn = read_png(file("frame-" + n + ".png"));
    ASSERT_TRUE(drawn.has_value());
    EXPECT_EQ(drawn->width, std::uint32_t(size.width));
    EXPECT_EQ(drawn->height, std::uint32_t(size.height));
    // ...is what the window shows, the editor's colour in the part added.
    const std::string shown_path = file("shown-" + n + ".png");
    ASSERT_EQ(std::system((on_display + "import -window " + id + " png:" + shown_path).c_str()), 0);
    const std::optional<platform::Image> shown = read_png(shown_path);
    ASSERT_TRUE(shown.has_value());
    ASSERT_EQ(shown->width, std::uint32_t(size.width));
    ASSERT_EQ(shown->height, std::uint32_t(size.height));
    // Only the caret's blink may have changed since the frame was read back.
    EXPECT_LT(differing_pixels(*drawn, *shown), 200u) << "the window does not show the frame; drawn in "
                                                      << file("frame-" + n + ".png") << ", shown " << shown_path;
    if (size.width > before.width && size.height > before.height) {
      // Left of the right-hand activity bar and the minimap, above the status line.
      const auto x = std::uint32_t(size.width - 200);
      const auto y = std::uint32_t(size.height - 60);
      EXPECT_TRUE(pixel_is(*shown, x, y, editor)) << "at " << x << "," << y << " of " << shown_path;
    }
    before = size;
    test::write_text_file(file("checked-" + n), "");
  }

  const auto status = run.wait_exit();
  EXPECT_TRUE(status && status->exited && status->code == 0) << run.log_text() << run.output_text();
  EXPECT_EQ(test::read_text(file("notes.txt")), typed);
  EXPECT_EQ(run.log_text().find("X error"), std::string::npos) << run.log_text();
}

// The display goes away under a window with an unsaved tab: the program says so, writes
// what a shutdown writes, names the unsaved tab and ends with exit code 1, instead of
// Xlib's exit with nothing in the log.
TEST_F(DisplayEndToEndTest, ALostDisplayEndsTheRunWithTheSettingsWritten) {
  write_small_window_settings();
  test::write_text_file(file("notes.txt"), "");
  test::write_text_file(file("script.txt"), "drop " + file("notes.txt") + "\ntype unsaved\nframe\n");
  test::OwnDisplay display("1024x768x24");
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  ProgramRun run(m_home.path(), {"DISPLAY=" + display.name(), "BH_SCRIPT=" + file("script.txt")});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for_log("script finished")) << run.log_text() << run.output_text();

  display.end();
  const auto status = run.wait_exit();
  ASSERT_TRUE(status.has_value()) << "the program still runs without its display";
  EXPECT_TRUE(status->exited && status->code == 1) << "signal " << status->signal << "\n" << run.output_text();
  const std::string log = run.this_run_log();
  EXPECT_NE(log.find("[error] [app] platform: the connection to the X display was lost; the program ends"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[warning] [tabs] ended by the system with unsaved changes: " + file("notes.txt")),
            std::string::npos)
      << log;
  // The shutdown's settings, where the file held only the window's size.
  const std::string settings = test::read_text(file("brackle/settings.json"));
  EXPECT_NE(settings.find("\"theme_name\""), std::string::npos) << settings;
}

// A window asked for at the display's whole size, under a window manager that gives it a
// title bar and edges: the window is fitted with its frame, so that the title bar, the
// content and the bottom edge all stand on the display; and the manager is told the
// smallest size the workbench is laid out for. The manager may take its time to frame
// the window: the test waits until the frame stands on the display.
TEST_F(DisplayEndToEndTest, UnderAWindowManagerTheFramedWindowFitsTheDisplay) {
  if (command_output("command -v openbox").empty()) GTEST_SKIP() << "needs openbox";
  test::OwnDisplay own("1920x1080x24");
  ASSERT_FALSE(own.name().empty()) << "Xvfb did not start";
  const std::string on_display = "DISPLAY=" + own.name() + " ";
  WindowManager manager(own.name());
  ASSERT_TRUE(manager.started());
  ASSERT_TRUE(test::wait_until([&] {
    return command_output(on_display + "xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
  })) << "openbox took the display";

  test::write_text_file(file("brackle/settings.json"), R"({"window_width": 1920, "window_height": 1080})");
  test::write_text_file(file("script.txt"), "state " + file("state.json") + "\nawait " + file("checked") + "\nquit\n");
  ProgramRun run(m_home.path(), {"DISPLAY=" + own.name(), "BH_SCRIPT=" + file("script.txt")});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(test::wait_until([&] { return std::filesystem::exists(file("state.json")) || run.ended(); }));
  ASSERT_TRUE(std::filesystem::exists(file("state.json"))) << run.log_text() << run.output_text();
  const std::string window =
      command_output(on_display + "xdotool search --onlyvisible --pid " + std::to_string(run.pid()));
  ASSERT_FALSE(window.empty()) << "xdotool found no window of the program";
  const std::string id = window.substr(0, window.find('\n'));

  // The content's place and size, and the frame's edges around it.
  struct Framed {
    int x = 0, y = 0, width = 0, height = 0;
    int left = 0, right = 0, top = 0, bottom = 0;
  };
  const auto framed = [&]() -> std::optional<Framed> {
    Framed f;
    const std::string geometry = command_output(on_display + "xdotool getwindowgeometry " + id);
    const std::size_t at = geometry.find("Position: "), size = geometry.find("Geometry: ");
    if (at == std::string::npos || size == std::string::npos ||
        std::sscanf(geometry.c_str() + at, "Position: %d,%d", &f.x, &f.y) != 2 ||
        std::sscanf(geometry.c_str() + size, "Geometry: %dx%d", &f.width, &f.height) != 2) {
      return std::nullopt;
    }
    const std::string extents = command_output(on_display + "xprop -id " + id + " _NET_FRAME_EXTENTS");
    const std::size_t equals = extents.find(" = ");
    if (equals == std::string::npos ||
        std::sscanf(extents.c_str() + equals, " = %d, %d, %d, %d", &f.left, &f.right, &f.top, &f.bottom) != 4) {
      return std::nullopt;
    }
    return f;
  };
  const auto on_display_whole = [](const Framed& f) {
    return f.top > 0 && f.x - f.left >= 0 && f.y - f.top >= 0 && f.x + f.width + f.right <= 1920 &&
           f.y + f.height + f.bottom <= 1080;
  };
  std::optional<Framed> last;
  EXPECT_TRUE(test::wait_until([&] {
    last = framed();
    return last && on_display_whole(*last);
  })) << "the framed window stands on the display; last seen at " << (last ? last->x : -1) << ","
      << (last ? last->y : -1) << " " << (last ? last->width : -1) << "x" << (last ? last->height : -1)
      << " framed by top " << (last ? last->top : -1) << " bottom " << (last ? last->bottom : -1) << "\n"
      << run.this_run_log();
  // Nothing of the display is given away: the frame is as wide or as tall as the display.
  if (last) {
    EXPECT_TRUE(last->width + last->left + last->right == 1920 || last->height + last->top + last->bottom == 1080);
  }
  EXPECT_NE(command_output(on_display + "xprop -id " + id + " WM_NORMAL_HINTS").find("minimum size: 640 by 400"),
            std::string::npos)
      << "the manager is told the smallest size";

  test::write_text_file(file("checked"), "");
  const auto status = run.wait_exit();
  EXPECT_TRUE(status && status->exited && status->code == 0) << run.log_text() << run.output_text();
}

}  // namespace display_end_to_end_test
}  // namespace bh::app
