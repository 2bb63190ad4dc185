// The program as a user starts it: a child process with a fresh configuration home, on
// the test run's X display (or SDL's offscreen driver without one). These tests read what
// the program leaves behind (the log, the previous log, settings.json) and how it exits.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/program_run.h"
#include "config/settings.h"
#include "io/json.h"
#include "platform/image.h"
#include "project/documents.h"
#include "update/check_settings.h"
#include "support/temp_dir.h"

namespace bh::app {
namespace end_to_end_test {

using test::ProgramRun;
using test::read_text;
using test::split_lines;

bool ends_with(const std::string& line, std::string_view suffix) { return line.ends_with(suffix); }

std::ptrdiff_t index_of_line(const std::vector<std::string>& lines, std::string_view needle) {
  auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(needle) != std::string::npos;
  });
  return found == lines.end() ? -1 : found - lines.begin();
}

class EndToEndTest : public ::testing::Test {
 protected:
  std::string config_dir() const { return m_home.path() + "/brackle"; }
  std::string settings_path() const { return config_dir() + "/settings.json"; }

  void write_settings(const std::string& text) {
    std::filesystem::create_directories(config_dir());
    std::ofstream(settings_path(), std::ios::binary) << text;
  }

  // Starts the program, waits until its first frame is on screen (start-up is complete and
  // the loop runs), ends it with `signal_number` and expects a clean exit. Returns the log.
  std::string run_and_stop(int signal_number = SIGTERM, const std::vector<std::string>& env = {}) {
    ProgramRun run(m_home.path(), env);
    EXPECT_TRUE(run.started());
    EXPECT_TRUE(run.wait_for_log("] [info] [app] first frame after ")) << run.log_text() << run.output_text();
    run.send(signal_number);
    const auto status = run.wait_exit();
    EXPECT_TRUE(status && status->exited && status->code == 0)
        << "signal " << (status ? status->signal : -1) << "\n" << run.output_text();
    return run.log_text();
  }

  test::TempDir m_home;
};

// The first run from an empty configuration home: banner, start-up lines, frames, a clean
// SIGTERM shutdown and settings written; the second run keeps the first log as the
// previous one and writes the same settings back.
TEST_F(EndToEndTest, RunsPacedFramesAndShutsDownCleanlyTwice) {
  const std::string first_log = run_and_stop();
  const std::vector<std::string> lines = split_lines(first_log);
  ASSERT_GE(lines.size(), 7u) << first_log;

  EXPECT_NE(lines[0].find("[info] [app] Brackenhall ("), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" pid="), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("[info] [app] cwd="), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(" log=" + config_dir() + "/brackle.log"), std::string::npos) << lines[1];
  EXPECT_TRUE(ends_with(lines[2], "[info] [app] init starting")) << lines[2];

  const auto gpu = index_of_line(lines, "[info] [render] gpu driver=");
  const auto complete = index_of_line(lines, "[info] [app] init complete");
  const auto shutting_down = index_of_line(lines, "[info] [app] shutting down");
  ASSERT_GT(gpu, 2) << first_log;
  EXPECT_GT(complete, gpu) << first_log;
  EXPECT_GT(shutting_down, complete) << first_log;
  EXPECT_TRUE(ends_with(lines.back(), "[info] [app] clean shutdown")) << first_log;
  // SDL's offscreen driver, used without a display, has no system cursors; the program
  // reports that and goes on. Nothing else may fail.
  for (const std::string& line : lines) {
    if (line.find("[error]") == std::string::npos) continue;
    EXPECT_NE(line.find("[error] [app] platform: CreateSystemCursor"), std::string::npos) << line;
  }

  EXPECT_GT(index_of_line(lines, "[info] [app] video driver="), 2) << first_log;
  const auto first_frame = index_of_line(lines, "[info] [app] first frame after ");
  EXPECT_GT(first_frame, complete) << "logged as soon as it is on screen\n" << first_log;

  // The shutdown counts the frames and the ticks; a tick presents at most one frame. How
  // fast the loop ticks and how few frames an idle window draws depend on the machine, so
  // bench_app's BM_IdleCpu measures them (ticks_per_s, frames_per_tick).
  const auto frames_line = index_of_line(lines, "frames presented: ");
  ASSERT_GT(frames_line, shutting_down) << first_log;
  unsigned long frames = 0;
  unsigned long ticks = 0;
  const std::string& stats = lines[static_cast<std::size_t>(frames_line)];
  ASSERT_EQ(std::sscanf(stats.c_str() + stats.find("frames presented: "), "frames presented: %lu in %lu ticks", &frames,
                        &ticks),
            2)
      << stats;
  EXPECT_GE(frames, 1u) << stats;
  EXPECT_LE(frames, ticks) << stats;
  std::printf("%s\n%s\n", lines[static_cast<std::size_t>(first_frame)].c_str(), stats.c_str());

  const std::string first_settings = read_text(settings_path());
  auto parsed = config::parse_settings_json(first_settings);
  ASSERT_TRUE(parsed.ok()) << first_settings;
  EXPECT_EQ(parsed->theme_name, "Nord");
  EXPECT_GT(parsed->update_last_check_unix, 0) << "the first start's update gate records its time";
  if (update::build_check_settings().endpoint.empty()) {
    EXPECT_GT(index_of_line(lines, "[info] [updates] update checks are off: this build has no update address"),
              complete)
        << "the gate asked the checker, which has no address to ask";
  }

  const std::string second_log = run_and_stop();
  EXPECT_EQ(read_text(config_dir() + "/brackle.prev.log"), first_log);
  const std::vector<std::string> second_lines = split_lines(second_log);
  ASSERT_GE(second_lines.size(), 2u);
  EXPECT_NE(second_lines[0].find("[info] [app] Brackenhall ("), std::string::npos);
  EXPECT_EQ(read_text(settings_path()), first_settings) << "re-read and written back unchanged";
}

TEST_F(EndToEndTest, BadSettingsValuesStartClamped) {
  write_settings(R"({"window_width": 1024, "window_height": 700, "font_size": 99, "tab_width": 0})");
  const std::string log = run_and_stop();
  EXPECT_NE(log.find("[warning] [settings] settings.json font_size 99 out of range 8..32; using 32"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[warning] [settings] settings.json tab_width 0 out of range 2..8; using 2"), std::string::npos)
      << log;
  auto saved = config::parse_settings_json(read_text(settings_path()));
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->font_size, 32);
  EXPECT_EQ(saved->tab_width, 2);
  EXPECT_EQ(saved->window_width, 1024u);
  EXPECT_EQ(saved->window_height, 700u);
}

// While it lives the test run ignores the stop signals, as a shell's background job ignores
// SIGINT and SIGQUIT and a run under nohup SIGHUP.
class IgnoredStopSignals {
 public:
  IgnoredStopSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < SIGNALS.size(); ++i) sigaction(SIGNALS[i], &ignore, &m_before[i]);
  }
  ~IgnoredStopSignals() {
    for (std::size_t i = 0; i < SIGNALS.size(); ++i) sigaction(SIGNALS[i], &m_before[i], nullptr);
  }
  IgnoredStopSignals(const IgnoredStopSignals&) = delete;
  IgnoredStopSignals& operator=(const IgnoredStopSignals&) = delete;

 private:
  static constexpr std::array<int, 3> SIGNALS{SIGINT, SIGHUP, SIGQUIT};
  std::array<struct sigaction, 3> m_before{};
};

// The program stops on each of them however the test run was started: it starts as from
// a terminal.
TEST_F(EndToEndTest, EveryStopSignalEndsTheRunLikeTerminate) {
  const IgnoredStopSignals ignored_here;
  for (int signal_number : {SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal_number);
    std::filesystem::remove(settings_path());
    const std::string log = run_and_stop(signal_number);
    const std::vector<std::string> lines = split_lines(log);
    EXPECT_GE(index_of_line(lines, "[info] [app] shutting down"), 0) << log;
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(ends_with(lines.back(), "[info] [app] clean shutdown")) << log;
    EXPECT_TRUE(std::filesystem::exists(settings_path())) << "the settings were saved";
  }
}

// The system ending the program ends it even with unsaved changes: no question holds it
// back, the settings and the workspace are written, and the log names the unsaved file,
// which keeps what it had on disk.
TEST(StopSignalTest, WithAnUnsavedTabEachStopSignalStillEndsTheRunCleanly) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal_number);
    test::TempDir home;
    const std::string root = home.path() + "/story";
    test::write_text_file(root + "/.brackle/project.json", R"({"name": "story"})");
    test::write_text_file(root + "/a.vesk", "=== A {\n}\n");
    test::write_text_file(home.path() + "/brackle/settings.json", R"({"window_width": 1000, "window_height": 700})");
    // File > Open Project with the folder, quick open of the file, and a typed word.
    test::write_text_file(home.path() + "/script.txt", "folder " + root +
                                                           "\nclick 10 10\nclick 30 70\nindex\nkey ctrl+o\nframe\ntype a.vesk\n"
                                                           "key return\nframe\ntype unsaved\nframe\n");
    ProgramRun run(home.path(), {"BH_SCRIPT=" + home.path() + "/script.txt"});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for_log("[info] [app] script finished")) << run.log_text() << run.output_text();
    run.send(signal_number);
    const auto status = run.wait_exit();
    const std::string log = run.log_text();
    ASSERT_TRUE(status && status->exited && status->code == 0)
        << "signal " << (status ? status->signal : -1) << "\n" << log << run.output_text();
    EXPECT_NE(log.find("[warning] [tabs] ended by the system with unsaved changes: " + root + "/a.vesk"),
              std::string::npos)
        << log;
    EXPECT_TRUE(log.ends_with("[info] [app] clean shutdown\n")) << log;
    EXPECT_TRUE(std::filesystem::exists(home.path() + "/brackle/settings.json"));
    EXPECT_TRUE(std::filesystem::exists(root + "/.brackle/workspace.json"));
    EXPECT_EQ(read_text(root + "/a.vesk"), "=== A {\n}\n");
  }
}

TEST_F(EndToEndTest, ASavedWindowLargerThanTheDisplayOpensFitted) {
  write_settings(R"({"window_width": 16384, "window_height": 16384})");
  const std::string log = run_and_stop();
  const std::size_t at = log.find("[info] [app] window 16384x16384 does not fit the display's ");
  ASSERT_NE(at, std::string::npos) << log;
  unsigned display_width = 0, display_height = 0, width = 0, height = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "[info] [app] window 16384x16384 does not fit the display's %ux%u; opening at %ux%u",
                        &display_width, &display_height, &width, &height),
            4);
  EXPECT_LE(width, display_width);
  EXPECT_LE(height, display_height);
  auto saved = config::parse_settings_json(read_text(settings_path()));
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->window_width, width);
  EXPECT_EQ(saved->window_height, height);
}

std::size_t count_lines(const std::vector<std::string>& lines, std::string_view needle) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(needle) != std::string::npos;
  }));
}

// The first frame that is on screen comes after the nine failed ones.
TEST_F(EndToEndTest, AFewFailedFramesAreLoggedAndSkipped) {
  const std::string log = run_and_stop(SIGTERM, {"BH_FORCE_FRAME_FAILURES=9"});
  const std::vector<std::string> lines = split_lines(log);
  EXPECT_EQ(count_lines(lines, "[error] [render] frame failed: SdlError"), 9u) << log;
  EXPECT_EQ(count_lines(lines, "frames presented: 0,"), 0u) << log;
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(ends_with(lines.back(), "[info] [app] clean shutdown")) << log;
}

TEST_F(EndToEndTest, TenFailedFramesInARowEndTheProgramWithOne) {
  ProgramRun run(m_home.path(), {"BH_FORCE_FRAME_FAILURES=10"});
  ASSERT_TRUE(run.started());
  const auto status = run.wait_exit();
  ASSERT_TRUE(status && status->exited) << run.output_text();
  EXPECT_EQ(status->code, 1);

  const std::string log = run.log_text();
  const std::vector<std::string> lines = split_lines(log);
  EXPECT_EQ(count_lines(lines, "[error] [render] frame failed: SdlError"), 10u) << log;
  const auto stopping = index_of_line(lines, "[error] [app] 10 frames failed in a row; stopping");
  EXPECT_GT(stopping, 0) << log;
  EXPECT_GT(index_of_line(lines, "[info] [app] shutting down"), stopping) << "the full shutdown still runs";
  EXPECT_TRUE(std::filesystem::exists(settings_path())) << "and saves the settings";
}

TEST_F(EndToEndTest, RendererFailureLogsAndExitsWithOne) {
  ProgramRun run(m_home.path(), {"BH_FORCE_RENDERER_FAILURE=1"});
  ASSERT_TRUE(run.started());
  const auto status = run.wait_exit();
  ASSERT_TRUE(status && status->exited) << run.output_text();
  EXPECT_EQ(status->code, 1);

  const std::string log = run.log_text();
  const std::vector<std::string> lines = split_lines(log);
  EXPECT_GE(index_of_line(lines, "[error] [app] renderer init failed: SdlError"), 0) << log;
  EXPECT_EQ(index_of_line(lines, "init complete"), -1) << log;
  // The failure path closes the log before the entry's error-exit line could be written.
  EXPECT_EQ(index_of_line(lines, "[error] [default]"), -1) << log;
  EXPECT_FALSE(std::filesystem::exists(settings_path())) << "a failed start saves nothing";
}

// The shipped program reads none of the test switches: with a renderer failure asked for
// and a script that would quit at once, it starts, draws and runs until it is stopped.
TEST_F(EndToEndTest, TheShippedProgramIgnoresTheTestSwitches) {
  std::filesystem::create_directories(m_home.path());
  test::write_text_file(m_home.path() + "/script.txt", "quit\n");
  ProgramRun run(m_home.path(),
                 {"BH_FORCE_RENDERER_FAILURE=1", "BH_FORCE_FRAME_FAILURES=1000", "BH_SCRIPT=" + m_home.path() + "/script.txt"},
                 test::Program::shipped);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for_log("] [info] [app] first frame after ")) << run.log_text() << run.output_text();
  run.send(SIGTERM);
  const auto status = run.wait_exit();
  ASSERT_TRUE(status && status->exited) << run.output_text();
  EXPECT_EQ(status->code, 0);
  const std::string log = run.log_text();
  EXPECT_EQ(log.find("frame failed"), std::string::npos) << log;
  EXPECT_EQ(log.find("[app] script"), std::string::npos) << log;
}

// A run that reuses a configuration home finds the previous run's log there until it
// opens its own; a wait for a line reads only this run's. This run never opens its log (it
// has no video), so the line the old log holds is not its own.
TEST_F(EndToEndTest, AWaitForALogLineReadsOnlyThisRunsLog) {
  std::filesystem::create_directories(config_dir());
  std::ofstream(config_dir() + "/brackle.log", std::ios::binary)
      << "[2024-05-01 10:00:00.000] [info] [app] Brackenhall (Release, linux-x86_64) gcc 12.2.0 pid=1\n"
         "[2024-05-01 10:00:00.400] [info] [app] first frame after 400 ms\n";
  ProgramRun run(m_home.path(), {"SDL_VIDEODRIVER=no_such_driver"});
  ASSERT_TRUE(run.started());
  EXPECT_FALSE(run.wait_for_log("first frame after ")) << run.log_text();
  EXPECT_EQ(run.this_run_log(), "");
  const auto status = run.wait_exit();
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(status->code, 1);
}

// Without video the program says why on its standard error and exits with 1; it never
// falls back to drawing offscreen unless SDL_VIDEODRIVER asks for that.
TEST_F(EndToEndTest, NoVideoSaysWhyAndExitsWithOneBeforeTouchingTheLog) {
  struct Case {
    std::vector<std::string> env;
    const char* reason;
  };
  const Case cases[] = {
      {{"SDL_VIDEODRIVER=no_such_driver"}, "no_such_driver"},
      {{"SDL_VIDEODRIVER=", "DISPLAY=", "WAYLAND_DISPLAY="}, "no display found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    ProgramRun run(m_home.path(), c.env);
    ASSERT_TRUE(run.started());
    const auto status = run.wait_exit();
    ASSERT_TRUE(status && status->exited) << run.output_text();
    EXPECT_EQ(status->code, 1);
    EXPECT_NE(run.output_text().find(c.reason), std::string::npos) << run.output_text();
    EXPECT_FALSE(std::filesystem::exists(config_dir())) << "no log, no configuration folder";
  }
}

// ---- input through the BH_SCRIPT hook ----

class ScriptedRunTest : public EndToEndTest {
 protected:
  std::string file(const std::string& name) const { return m_home.path() + "/" + name; }
  // Writes `text` to `name` below the home folder, making the folders on its way.
  void write_file(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
    std::ofstream(file(name), std::ios::binary) << text;
  }

  // Runs the program with `script` and waits for it to end by itself (the script quits).
  std::string run_script(const std::string& script) {
    std::ofstream(file("script.txt"), std::ios::binary) << script;
    ProgramRun run(m_home.path(), {"BH_SCRIPT=" + file("script.txt")});
    EXPECT_TRUE(run.started());
    const auto status = run.wait_exit();
    EXPECT_TRUE(status && status->exited && status->code == 0)
        << "signal " << (status ? status->signal : -1) << "\n" << run.log_text() << run.output_text();
    return run.log_text();
  }

  io::Json read_state(const std::string& name) {
    auto state = io::parse_json_strict(read_text(file(name)));
    EXPECT_TRUE(state.ok()) << name;
    return state.ok() ? *state : io::Json::object();
  }
};

struct Band {
  int x0, y0, x1, y1;
};

// Pixels in the band that differ clearly from `background`: the strokes of drawn text.
int ink_pixels(const platform::Image& image, Band band, const std::uint8_t* background) {
  int count = 0;
  for (int y = std::max(0, band.y0); y < std::min<int>(band.y1, static_cast<int>(image.height)); ++y) {
    for (int x = std::max(0, band.x0); x < std::min<int>(band.x1, static_cast<int>(image.width)); ++x) {
      const std::uint8_t* pixel = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
      const int distance =
          std::abs(pixel[0] - background[0]) + std::abs(pixel[1] - background[1]) + std::abs(pixel[2] - background[2]);
      if (distance > 60) ++count;
    }
  }
  return count;
}

// Typed keys reach the file dropped on the window and the screen; Ctrl+S saves it; a
// hotkey changes the theme through the tick; an overridden hotkey quits the program, which
// saves the new theme.
TEST_F(ScriptedRunTest, TypedTextShowsOnScreenAndHotkeysRunThroughTheTick) {
  write_settings(R"({"window_width": 1000, "window_height": 700,
    "hotkey_overrides": [{"action": "quit_app", "char": 113, "ctrl": true}]})");
  std::ofstream(file("notes.txt"), std::ios::binary) << "";
  const std::string log = run_script(
      "drop " + file("notes.txt") + "\n"
      "type Hello, world\n"
      "key return\n"
      "type second line\n"
      "screenshot " + file("typed.png") + "\n"
      "state " + file("typed.json") + "\n"
      "key ctrl+s\n"
      "frame\n"
      "key f10\n"
      "state " + file("themed.json") + "\n"
      "key ctrl+q\n");
  const std::vector<std::string> lines = split_lines(log);
  EXPECT_GE(index_of_line(lines, "[info] [app] script finished"), 0) << log;
  EXPECT_EQ(index_of_line(lines, "[warning]"), -1) << log;
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(ends_with(lines.back(), "[info] [app] clean shutdown")) << log;

  const io::Json typed = read_state("typed.json");
  EXPECT_EQ(typed["text"], "Hello, world\nsecond line");
  EXPECT_EQ(typed["line"], 1);
  EXPECT_EQ(typed["column"], 11);
  EXPECT_EQ(typed["status"], "Ln 2, Col 12");
  EXPECT_EQ(typed["theme"], "Nord");
  EXPECT_EQ(read_state("themed.json")["theme"], "Dracula");
  EXPECT_EQ(read_text(file("notes.txt")), "Hello, world\nsecond line") << "Ctrl+S saved the tab";
  auto saved = config::parse_settings_json(read_text(settings_path()));
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->theme_name, "Dracula") << "the quit went through the normal shutdown";

  // The screenshot: both lines drawn in the editor's text area below the tab strip, and
  // nothing right of them or below them.
  const std::string png = read_text(file("typed.png"));
  auto image = platform::decode_png(std::span(reinterpret_cast<const unsigned char*>(png.data()), png.size()));
  ASSERT_TRUE(image.ok()) << "no screenshot";
  ASSERT_EQ(image->width, 1000u);
  ASSERT_EQ(image->height, 700u);
  const int line_height = static_cast<int>(typed["line_height"].get<double>());
  const int advance = static_cast<int>(typed["char_advance"].get<double>());
  const std::uint8_t* background = &image->rgba[(static_cast<std::size_t>(400) * image->width + 600) * 4];
  const int top = static_cast<int>(typed["text_y"].get<double>());
  const int left = static_cast<int>(typed["text_x"].get<double>());
  EXPECT_GT(ink_pixels(*image, {left, top, left + 12 * advance, top + line_height}, background), 40)
      << "\"Hello, world\" is drawn";
  EXPECT_GT(ink_pixels(*image, {left, top + line_height, left + 11 * advance, top + 2 * line_height}, background), 40)
      << "\"second line\" is drawn";
  EXPECT_EQ(ink_pixels(*image, {left + 14 * advance, top, left + 60 * advance, top + 2 * line_height}, background), 0);
  EXPECT_EQ(ink_pixels(*image, {left, top + 2 * line_height + 2, left + 60 * advance, top + 8 * line_height}, background),
            0);
}

// While the command palette is open Ctrl+S is no hotkey: the palette takes the keys, and
// the tab is saved only once it has closed.
TEST_F(ScriptedRunTest, AnOpenPaletteSwallowsCtrlS) {
  write_settings(R"({"window_width": 1000, "window_height": 700})");
  std::ofstream(file("notes.txt"), std::ios::binary) << "";
  const std::string log = run_script(
      "drop " + file("notes.txt") + "\n"
      "type draft\n"
      "key ctrl+k\n"
      "frame\n"
      "type sav\n"
      "key ctrl+s\n"
      "frame\n"
      "state " + file("palette.json") + "\n"
      "key escape\n"
      "key ctrl+s\n"
      "frame\n"
      "state " + file("saved.json") + "\n"
      "quit\n");
  const io::Json palette = read_state("palette.json");
  EXPECT_EQ(palette["palette"], true);
  EXPECT_EQ(palette["palette_query"], "sav");
  EXPECT_EQ(palette["text"], "draft");
  EXPECT_EQ(read_state("saved.json")["palette"], false);
  EXPECT_EQ(read_text(file("notes.txt")), "draft") << log;
  EXPECT_EQ(count_lines(split_lines(log), "[info] [tabs] saved: " + file("notes.txt")), 1u) << log;
}

// In vim mode the same keys are commands; ":qa" with unsaved changes refuses and says why,
// and ":reg" opens the registers, which hold the keyboard: the Ctrl+S that closes them
// saves nothing.
TEST_F(ScriptedRunTest, VimKeysEditAndTheRegistersHoldTheHotkeysBack) {
  write_settings(R"({"window_width": 1000, "window_height": 700, "vim_mode_enabled": true})");
  std::ofstream(file("notes.txt"), std::ios::binary) << "";
  const std::string log = run_script(
      "drop " + file("notes.txt") + "\n"
      "type ihello vim\n"
      "key escape\n"
      "type 0dw\n"
      "state " + file("vim.json") + "\n"
      "type :qa\n"
      "key return\n"
      "type :reg\n"
      "key return\n"
      "frame\n"  // the tick opens the registers; a key before it would replace the command
      "state " + file("registers.json") + "\n"
      "key ctrl+s\n"  // a key closes the listing, and is no hotkey meanwhile
      "frame\n"
      "state " + file("dismissed.json") + "\n"
      "key ctrl+s\n"
      "frame\n"
      "type :qa\n"
      "key return\n"
      "state " + file("closed.json") + "\n"
      "quit\n");
  const io::Json state = read_state("vim.json");
  EXPECT_EQ(state["text"], "vim");
  EXPECT_EQ(state["vim_mode"], "NORMAL");
  EXPECT_EQ(state["status"], "NORMAL  Ln 1, Col 1");
  const io::Json registers = read_state("registers.json");
  EXPECT_EQ(registers["dialog_open"], true);
  EXPECT_EQ(registers["text"], "vim") << ":qa closed nothing";
  EXPECT_EQ(read_state("dismissed.json")["dialog_open"], false);
  EXPECT_EQ(read_text(file("notes.txt")), "vim") << "the second Ctrl+S, after the registers closed, saved";
  EXPECT_EQ(read_state("closed.json")["dialog_open"], false);

  const std::vector<std::string> lines = split_lines(log);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(count_lines(lines, "[info] [tabs] saved: " + file("notes.txt")), 1u) << log;
  EXPECT_TRUE(ends_with(lines.back(), "[info] [app] clean shutdown")) << log;
}

// Alt+Up moves the caret's line in the editor and Ctrl+Z takes the move back; F5 plays the
// story from the caret's bough and, with the story panel focused, the same Alt+Up rewinds
// the story to its previous choice.
TEST_F(ScriptedRunTest, AltUpMovesALineInTheEditorAndRewindsInTheStoryPanel) {
  write_settings(R"({"window_width": 1000, "window_height": 700, "format_on_save": false})");
  const std::string story =
      "=== start {\n"
      "    :: \"Welcome.\"\n"
      "    fork first {\n"
      "        ~ \"Left\" {\n"
      "            :: \"You go left.\"\n"
      "            => middle\n"
      "        }\n"
      "    }\n"
      "}\n"
      "=== middle {\n"
      "    fork second {\n"
      "        ~ \"North\" {\n"
      "            :: \"North it is.\"\n"
      "            fin\n"
      "        }\n"
      "    }\n"
      "}\n";
  std::ofstream(file("tale.vesk"), std::ios::binary) << story;
  const std::string log = run_script(
      "drop " + file("tale.vesk") + "\n"
      "key down\n"
      "key alt+up\n"
      "frame\n"
      "state " + file("moved.json") + "\n"
      "key ctrl+z\n"
      "frame\n"
      "state " + file("undone.json") + "\n"
      "key f5\n"
      "frame\n"
      "key ctrl+alt+1\n"
      "frame\n"
      "key 1\n"
      "frame\n"
      "state " + file("second.json") + "\n"
      "key alt+up\n"
      "frame\n"
      "state " + file("rewound.json") + "\n"
      "quit\n");
  const io::Json moved = read_state("moved.json");
  EXPECT_EQ(moved["text"].get<std::string>().substr(0, 29), "    :: \"Welcome.\"\n=== start {") << log;
  EXPECT_EQ(moved["line"], 0);
  EXPECT_EQ(read_state("undone.json")["text"], story);
  const io::Json second = read_state("second.json");
  EXPECT_EQ(second["story_checkpoints"], 2) << log;
  EXPECT_EQ(second["story_last_line"], "You go left.");
  const io::Json rewound = read_state("rewound.json");
  EXPECT_EQ(rewound["story_checkpoints"], 1);
  EXPECT_EQ(rewound["story_last_line"], "Welcome.");
  EXPECT_EQ(rewound["text"], second["text"]) << "the editor kept its lines";
  const std::vector<std::string> lines = split_lines(log);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(ends_with(lines.back(), "[info] [app] clean shutdown")) << log;
}

// Boughs whose bodies include other files play from the editor as they play in vesk-run:
// F5 with the caret inside one, and the run marker of a nested one whose choice includes
// a file too.
TEST_F(ScriptedRunTest, BoughsThatIncludeFilesPlayFromTheEditor) {
  write_settings(R"({"window_width": 1000, "window_height": 700, "format_on_save": false})");
  write_file("tale/parts/intro.vesk", ":Ann: \"The lamp is out.\"\n");
  write_file("tale/parts/inner.vesk", ":Cy: \"The stairs turn.\"\n");
  write_file("tale/parts/choice.vesk", ":Di: \"The door gives.\"\n");
  write_file("tale/main.vesk", "=== START {\n"
                               "    include \"parts/intro.vesk\"\n"
                               "    :Bob: \"After the intro.\"\n"
                               "    fin\n"
                               "}\n"
                               "=== OUTER {\n"
                               "    === INNER {\n"
                               "        include \"parts/inner.vesk\"\n"
                               "        fork {\n"
                               "            ~ \"Push\" {\n"
                               "                include \"parts/choice.vesk\"\n"
                               "                fin\n"
                               "            }\n"
                               "        }\n"
                               "    }\n"
                               "}\n");
  const std::string log = run_script(
      "drop " + file("tale/main.vesk") + "\n"
      "key down\n"
      "key down\n"
      "key f5\n"
      "frame\n"
      "state " + file("start.json") + "\n"
      "gutter 6\n"
      "frame\n"
      "state " + file("inner.json") + "\n"
      "key ctrl+alt+1\n"
      "frame\n"
      "key 1\n"
      "frame\n"
      "state " + file("choice.json") + "\n"
      "quit\n");
  const io::Json start = read_state("start.json");
  EXPECT_EQ(start["story_last_line"], "After the intro.") << log;
  const io::Json inner = read_state("inner.json");
  EXPECT_EQ(inner["story_last_line"], "The stairs turn.") << log;
  EXPECT_EQ(read_state("choice.json")["story_last_line"], "The door gives.") << log;
}

// The Problems a writer sees for files that include others: an error in an included file
// leaves the root's own misspelt divert reported, and a missing include inside a bough is
// the directive's error alone.
TEST_F(ScriptedRunTest, AFileShowsItsOwnErrorsBesideThoseOfTheFilesItIncludes) {
  write_settings(R"({"window_width": 1000, "window_height": 700, "format_on_save": false})");
  write_file("tale/.brackle/project.json", R"({"name": "tale"})");
  write_file("tale/parts/lib.vesk", "var tide = zz\n");
  write_file("tale/main.vesk", "include \"parts/lib.vesk\"\n"
                               "=== START {\n"
                               "    => HARBOR\n"
                               "}\n"
                               "=== HARBOUR {\n"
                               "    fin\n"
                               "}\n");
  write_file("tale/side.vesk", "=== SIDE {\n"
                               "    include \"parts/gone.vesk\"\n"
                               "    :: \"x\"\n"
                               "}\n");
  const std::string log = run_script(
      "folder " + file("tale") + "\n"
      "click 10 10\n"
      "click 30 70\n"
      "index\n"
      "key ctrl+o\nframe\ntype main.vesk\nkey return\nframe\n"
      "state " + file("main.json") + "\n"
      "key ctrl+o\nframe\ntype side.vesk\nkey return\nframe\n"
      "state " + file("side.json") + "\n"
      "quit\n");
  auto messages = [](const io::Json& state) {
    std::vector<std::string> out;
    for (const io::Json& entry : state["diagnostics"]) {
      out.push_back(std::to_string(entry["line"].get<std::int64_t>()) + " " + entry["message"].get<std::string>());
    }
    return out;
  };
  const io::Json main = read_state("main.json");
  EXPECT_EQ(main["path"], file("tale/main.vesk")) << log;
  EXPECT_EQ(messages(main), std::vector<std::string>{"2 Could not find path 'HARBOR'"}) << log;
  EXPECT_EQ(messages(read_state("side.json")), std::vector<std::string>{"1 Include file 'gone.vesk' not found"}) << log;
}

// Go to definition goes where the compiler finds the name: a function of a file the story
// first reads inside a bough is unknown at the top level, so F12 on a top-level use of it
// stays put; one of a file read at the top level is found in its file.
TEST_F(ScriptedRunTest, GoToDefinitionFindsOnlyWhatTheStoryKnowsThere) {
  write_settings(R"({"window_width": 1000, "window_height": 700, "format_on_save": false})");
  write_file("tale/.brackle/project.json", R"({"name": "tale"})");
  write_file("tale/parts/lib.vesk", "fn helper || {\n    return 1\n}\n");
  write_file("tale/parts/shared.vesk", "fn shared || {\n    return 2\n}\n");
  write_file("tale/main.vesk", "=== B {\n"
                               "    include \"parts/lib.vesk\"\n"
                               "    var z = helper()\n"
                               "}\n"
                               "var x = helper()\n");
  write_file("tale/top.vesk", "include \"parts/shared.vesk\"\n"
                              "var y = shared()\n");
  const std::string log = run_script(
      "folder " + file("tale") + "\n"
      "click 10 10\n"
      "click 30 70\n"
      "index\n"
      "key ctrl+o\nframe\ntype main.vesk\nkey return\nframe\n"
      "key down\nkey down\nkey down\nkey down\nkey right\nkey right\nkey right\nkey right\nkey right\nkey right\n"
      "key right\nkey right\nkey right\n"
      "key f12\nframe\n"
      "state " + file("hidden.json") + "\n"
      // Inside the bough that reads the library, its text stands there.
      "key up\nkey up\nkey right\nkey right\nkey right\nkey right\n"
      "key f12\nframe\n"
      "state " + file("inside.json") + "\n"
      "key ctrl+o\nframe\ntype top.vesk\nkey return\nframe\n"
      "key down\nkey right\nkey right\nkey right\nkey right\nkey right\nkey right\nkey right\nkey right\n"
      "key right\n"
      "key f12\nframe\n"
      "state " + file("known.json") + "\n"
      "quit\n");
  const io::Json hidden = read_state("hidden.json");
  EXPECT_EQ(hidden["path"], file("tale/main.vesk")) << log;
  EXPECT_EQ(hidden["line"], 4);
  const io::Json inside = read_state("inside.json");
  EXPECT_EQ(inside["path"], file("tale/parts/lib.vesk")) << log;
  EXPECT_EQ(inside["line"], 0);
  const io::Json known = read_state("known.json");
  EXPECT_EQ(known["path"], file("tale/parts/shared.vesk")) << log;
  EXPECT_EQ(known["line"], 0);
}

TEST_F(ScriptedRunTest, AnUnreadableScriptLineIsLoggedAndSkipped) {
  std::ofstream(file("notes.txt"), std::ios::binary) << "";
  const std::string log = run_script("drop " + file("notes.txt") + "\ntype x\nkey hyper+x\nwobble\nstate " +
                                     file("state.json") + "\nkey ctrl+s\nquit\n");
  EXPECT_NE(log.find("[warning] [app] script line 3 cannot be read: key hyper+x"), std::string::npos) << log;
  EXPECT_NE(log.find("[warning] [app] script line 4 cannot be read: wobble"), std::string::npos) << log;
  EXPECT_EQ(read_state("state.json")["text"], "x");
}

// A file a tab cannot hold opens nothing, and says so: a link to a device (which no read
// would ever finish), a file past the largest a tab holds (which would hold the window for
// many seconds), a link that leads back into itself. The log names the path and the status line the reason, until a file
// opens.
TEST_F(ScriptedRunTest, AFileATabCannotHoldIsRefusedWithItsReason) {
  std::ofstream(file("notes.vesk"), std::ios::binary) << "fin\n";
  std::ofstream(file("other.vesk"), std::ios::binary) << "fin\n";
  std::filesystem::create_symlink("/dev/zero", file("zero.vesk"));
  std::filesystem::create_symlink("/dev/urandom", file("random.vesk"));
  std::filesystem::create_symlink(file("loop2.vesk"), file("loop.vesk"));
  std::filesystem::create_symlink(file("loop.vesk"), file("loop2.vesk"));
  std::ofstream(file("big.vesk"), std::ios::binary) << "fin\n";
  std::filesystem::resize_file(file("big.vesk"), project::MAX_DOCUMENT_BYTES + 1);
  const std::string log = run_script("drop " + file("notes.vesk") + "\nframe\n"
                                     "drop " + file("zero.vesk") + "\nframe\nstate " + file("zero.json") + "\n"
                                     "drop " + file("random.vesk") + "\nframe\nstate " + file("random.json") + "\n"
                                     "drop " + file("big.vesk") + "\nframe\nstate " + file("big.json") + "\n"
                                     "drop " + file("loop.vesk") + "\nframe\nstate " + file("loop.json") + "\n"
                                     "drop " + file("other.vesk") + "\nframe\nstate " + file("other.json") + "\n"
                                     "quit\n");
  const struct {
    const char* name;
    const char* message;
    const char* error;
  } refused[] = {
      {"zero", "Not opened: zero.vesk is not a regular file", "NotRegularFile"},
      {"random", "Not opened: random.vesk is not a regular file", "NotRegularFile"},
      {"big", "Not opened: big.vesk is larger than 64 MB", "FileTooLarge"},
      {"loop", "Not opened: loop.vesk is a link that points back into itself", "InvalidPath"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const io::Json state = read_state(std::string(c.name) + ".json");
    EXPECT_EQ(state["tabs"], io::Json::array({"notes.vesk"})) << log;
    EXPECT_EQ(state["path"], file("notes.vesk"));
    EXPECT_EQ(state["status_message"], c.message);
    EXPECT_NE(log.find("[warning] [tabs] open " + file(std::string(c.name) + ".vesk") + " failed: " + c.error),
              std::string::npos)
        << log;
  }
  const io::Json opened = read_state("other.json");
  EXPECT_EQ(opened["tabs"], io::Json::array({"notes.vesk", "other.vesk"}));
  EXPECT_EQ(opened["status_message"], "") << "the refusal is over once a file opens";
}

// Two command keys before one tick (a fast typist, a key macro): both commands run, in the
// order given, whichever comes first; the save is never dropped by the key after it.
TEST_F(ScriptedRunTest, TwoCommandKeysInOneFrameBothRunInOrder) {
  const struct {
    const char* name;
    const char* keys;  // consecutive key steps reach the event handler in the same frame
  } cases[] = {
      {"save first", "key ctrl+s\nkey f10\n"},
      {"save last", "key f10\nkey ctrl+s\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The quit saves the cycled theme: each run starts from the first one.
    write_settings(R"({"window_width": 1000, "window_height": 700})");
    std::ofstream(file("notes.txt"), std::ios::binary) << "";
    const std::string log = run_script("drop " + file("notes.txt") + "\n"
                                       "type draft\n"
                                       "frame\n" +
                                       c.keys +
                                       "frame\n"
                                       "state " + file("after.json") + "\n"
                                       "quit\n");
    EXPECT_EQ(read_text(file("notes.txt")), "draft") << log;
    EXPECT_EQ(count_lines(split_lines(log), "[info] [tabs] saved: " + file("notes.txt")), 1u) << log;
    const io::Json after = read_state("after.json");
    EXPECT_EQ(after["modified"], false);
    EXPECT_EQ(after["theme"], "Dracula") << "the other command ran too";
  }
}

// A workspace.json that names files outside the project (by hand, from an earlier version,
// or planted in a downloaded project) opens none of them: each is dropped with a warning
// naming it, so typing and Ctrl+S can only ever write the project's own file.
TEST_F(ScriptedRunTest, AStoredWorkspaceNeverOpensOrWritesFilesOutsideTheProject) {
  write_settings(R"({"window_width": 1000, "window_height": 700})");
  const std::string root = file("work/proj");
  std::filesystem::create_directories(root + "/.brackle");
  std::filesystem::create_directories(file("work/outside"));
  std::ofstream(root + "/.brackle/project.json", std::ios::binary) << R"({"name": "proj"})";
  std::ofstream(root + "/inside.txt", std::ios::binary) << "";
  std::ofstream(file("host.txt"), std::ios::binary) << "host\n";
  std::ofstream(file("work/outside/other.vesk"), std::ios::binary) << "other\n";
  std::filesystem::create_symlink(file("work/outside"), root + "/linked");
  const std::string outside_absolute = file("host.txt");
  std::ofstream(root + "/.brackle/workspace.json", std::ios::binary)
      << R"({"open_tabs": [")" << outside_absolute
      << R"(", "../outside/other.vesk", "linked/other.vesk", "inside.txt"], "active_tab_index": 0})";
  const std::string log = run_script("folder " + root + "\n"
                                     "key ctrl+shift+o\n"
                                     "frame\n"
                                     "state " + file("opened.json") + "\n"
                                     "type x\n"
                                     "key ctrl+s\n"
                                     "frame\n"
                                     "state " + file("saved.json") + "\n"
                                     "quit\n");
  const io::Json opened = read_state("opened.json");
  EXPECT_EQ(opened["tabs"], io::Json::array({"inside.txt"})) << log;
  EXPECT_EQ(opened["path"], root + "/inside.txt");
  for (const std::string& stored : {outside_absolute, std::string("../outside/other.vesk"), std::string("linked/other.vesk")}) {
    SCOPED_TRACE(stored);
    EXPECT_EQ(count_lines(split_lines(log), "[warning] [settings] workspace.json: " + stored +
                                                " lies outside the project; dropped"),
              1u)
        << log;
  }
  EXPECT_EQ(read_state("saved.json")["modified"], false);
  EXPECT_EQ(read_text(root + "/inside.txt"), "x");
  EXPECT_EQ(read_text(file("host.txt")), "host\n");
  EXPECT_EQ(read_text(file("work/outside/other.vesk")), "other\n");
}

}  // namespace end_to_end_test
}  // namespace bh::app
