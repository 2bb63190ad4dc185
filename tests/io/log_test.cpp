/*
 * Drives the process-wide log through open, write and close, then reads the file back and checks
 * it line by line. A run normally leaves two banner lines, the messages from index 2 on, and a
 * last "clean shutdown" line, so line counts are the messages plus three. ConfigHome points the
 * log at a temporary folder, and ClockIo pins the time so that whole lines can be compared. The
 * log goes on using the I/O object given to open_log, so that object has to live until close_log,
 * and the file is read only after closing.
 */
#include "io/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "log_fixtures.h"

namespace bh::io {
namespace log_test {

using test::ClockIo;
using test::ConfigHome;
using test::ScopedEnv;
using test::slurp;
using test::split_lines;
using test::starts_with_pattern;

constexpr std::string_view TIMESTAMP_PATTERN = "[####-##-## ##:##:##.###] ";

// The ASSERT checks return from this helper only, so a failed banner does not stop the calling
// test. The version, process number and current folder vary between runs, hence the checks on
// fixed parts alone.
void expect_banner(const std::vector<std::string>& lines, const std::string& log_file) {
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(starts_with_pattern(lines[0], std::string(TIMESTAMP_PATTERN) + "[info] [app] Brackenhall (")) << lines[0];
  EXPECT_NE(lines[0].find(", linux-"), std::string::npos) << lines[0];
  const std::size_t pid = lines[0].rfind(" pid=");
  ASSERT_NE(pid, std::string::npos) << lines[0];
  // Skips the five characters of " pid=", so nothing but digits may follow up to the end of the
  // line.
  EXPECT_TRUE(test::all_digits(std::string_view(lines[0]).substr(pid + 5))) << lines[0];
  EXPECT_TRUE(starts_with_pattern(lines[1], std::string(TIMESTAMP_PATTERN) + "[info] [app] cwd=")) << lines[1];
  EXPECT_TRUE(lines[1].ends_with(" log=" + log_file)) << lines[1];
}

// Three runs are the fewest that show the limit: the third start moves run two to the previous
// file, and run one, which was there, is gone.
TEST(Log, EachStartKeepsOnlyThePreviousRun) {
  ConfigHome home;
  // The configuration folder does not exist yet: the first start makes it.
  for (const char* run : {"run one", "run two", "run three"}) {
    open_log(system_io());
    ASSERT_TRUE(log_enabled());
    EXPECT_EQ(log_path(), home.log_file());
    log_info(LogScope::app, "{}", run);
    close_log();
  }

  const auto current = split_lines(slurp(home.log_file()));
  expect_banner(current, home.log_file());
  ASSERT_EQ(current.size(), 4u);
  EXPECT_TRUE(current[2].ends_with("[info] [app] run three"));
  EXPECT_TRUE(current[3].ends_with("[info] [app] clean shutdown"));

  const std::string previous = slurp(home.prev_log_file());
  EXPECT_NE(previous.find("run two"), std::string::npos);
  EXPECT_EQ(previous.find("run one"), std::string::npos);
  // Closing also clears the path, so an empty path and a disabled log go together.
  EXPECT_FALSE(log_enabled());
  EXPECT_EQ(log_path(), "");
}

TEST(Log, LineFormatAcrossCalendarEdges) {
  struct Case {
    std::int64_t unix_ns;
    const char* timestamp;
  };
  // The last case shows why the rounding direction matters: -1 ns cut towards zero would be
  // millisecond 0 and print 1970, while rounding down gives millisecond -1, which is 23:59:59.999
  // the day before.
  const Case cases[] = {
      {1'709'210'096'789'999'999, "[2024-02-29 12:34:56.789]"},  // leap day; milliseconds round down
      {946'684'799'999'000'000, "[1999-12-31 23:59:59.999]"},
      {946'684'800'000'000'000, "[2000-01-01 00:00:00.000]"},
      {951'811'200'001'000'000, "[2000-02-29 08:00:00.001]"},  // 2000 is a leap year
      {4'107'542'399'999'000'000, "[2100-02-28 23:59:59.999]"},
      {4'107'542'400'000'000'000, "[2100-03-01 00:00:00.000]"},  // 2100 is not
      {0, "[1970-01-01 00:00:00.000]"},
      {-1, "[1969-12-31 23:59:59.999]"},  // floor division before the epoch
  };
  ConfigHome home;
  ClockIo io;
  open_log(io);
  for (const Case& c : cases) {
    io.now_ns = c.unix_ns;
    log_warning(LogScope::vesk, "at {}", c.timestamp);
  }
  // Despite its name this call returns; it writes the error's name at level error under the
  // default scope, and the test carries on.
  log_error_exit(Error::SdlError);
  log_line(LogLevel::info, LogScope::updates, "plain");
  close_log();

  const auto lines = split_lines(slurp(home.log_file()));
  // Two banner lines, eight cases, then the error, the plain line and the shutdown line make 13,
  // so the error is at index 10.
  ASSERT_EQ(lines.size(), 2 + std::size(cases) + 3);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].timestamp);
    EXPECT_EQ(lines[2 + i], std::string(cases[i].timestamp) + " [warning] [vesk] at " + cases[i].timestamp);
  }
  // The clock stayed at the last case for the rest.
  EXPECT_EQ(lines[10], "[1969-12-31 23:59:59.999] [error] [default] SdlError");
  EXPECT_EQ(lines[11], "[1969-12-31 23:59:59.999] [info] [updates] plain");
  EXPECT_EQ(lines[12], "[1969-12-31 23:59:59.999] [info] [app] clean shutdown");
}

TEST(Log, LineThatDoesNotFitIsDroppedWhole) {
  ConfigHome home;
  ClockIo io;
  open_log(io);
  // 25 bytes of timestamp, 14 of prefix and the line feed leave 4,056 for the message.
  const std::string fits(4096 - 25 - 14 - 1, 'a');
  const std::string one_too_many(fits.size() + 1, 'b');
  log_info(LogScope::app, "before");
  // The oversized text goes in by both routes, as a format argument here and as a ready message
  // through log_line below.
  log_info(LogScope::app, "{}", std::string(5000, 'x'));
  log_line(LogLevel::info, LogScope::app, std::string(5000, 'y'));
  log_line(LogLevel::info, LogScope::app, one_too_many);
  log_line(LogLevel::info, LogScope::app, fits);
  log_info(LogScope::app, "after");
  close_log();

  // Nothing of the dropped lines reaches the file: banner, before, fits, after, shutdown.
  const auto lines = split_lines(slurp(home.log_file()));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2], "[2024-02-29 12:34:56.789] [info] [app] before");
  // The longest line fills all 4,096 bytes; splitting takes away the line feed, which leaves
  // 4,095.
  EXPECT_EQ(lines[3].size(), 4095u);
  EXPECT_TRUE(lines[3].ends_with(fits));
  EXPECT_EQ(lines[4], "[2024-02-29 12:34:56.789] [info] [app] after");
}

TEST(Log, ControlBytesAndInvalidTextAreEscaped) {
  struct Case {
    std::string message;
    const char* written;
  };
  // Bytes c2 9b are valid UTF-8 but encode a control character, so validity alone does not let
  // text through. The NUL case passes its length of 10, because a plain literal would end at the
  // NUL.
  const Case cases[] = {
      {"plain text, é and ✓ stay", "plain text, é and ✓ stay"},
      {"red \x1b[31mtext\x1b[0m", "red \\x1b[31mtext\\x1b[0m"},
      {"two\nlines\r and a\ttab", "two\\x0alines\\x0d and a\\x09tab"},
      {"bad \xff\xc3 bytes", "bad \\xff\\xc3 bytes"},
      {"c1 \xc2\x9b control", "c1 \\xc2\\x9b control"},
      {std::string("nul \0 byte", 10), "nul \\x00 byte"},
  };
  ConfigHome home;
  ClockIo io;
  open_log(io);
  for (const Case& c : cases) log_line(LogLevel::warning, LogScope::vim, c.message);
  close_log();
  const auto lines = split_lines(slurp(home.log_file()));
  ASSERT_EQ(lines.size(), 2 + std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].written);
    EXPECT_EQ(lines[2 + i], std::string("[2024-02-29 12:34:56.789] [warning] [vim] ") + cases[i].written);
  }
}

TEST(Log, NeverWritesThroughALinkPlantedUnderItsName) {
  ConfigHome home;
  const std::string folder = home.path() + "/brackle";
  std::filesystem::create_directories(folder);
  const std::string victim = home.path() + "/victim.txt";
  { std::ofstream(victim) << "precious"; }
  // The link needs its parent folder to exist, which is why the folder is made by hand before
  // open_log.
  std::filesystem::create_symlink(victim, home.log_file());
  // A folder in the way of the rotation keeps the link where it is.
  std::filesystem::create_directories(home.prev_log_file() + "/blocker");
  open_log(system_io());
  log_info(LogScope::app, "must not land in the victim");
  close_log();
  EXPECT_EQ(slurp(victim), "precious");
}

TEST(Log, WithoutConfigurationHomeThereIsNoLog) {
  struct Case {
    const char* name;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
  };
  // A plain TempDir is used here because ConfigHome would set XDG_CONFIG_HOME, the very variable
  // under test.
  bh::test::TempDir dir;
  const Case cases[] = {
      {"both unset", std::nullopt, std::nullopt},
      {"both empty", "", ""},
      {"both relative", "relative/config", "relative/home"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());  // a relative value must not land here either
    open_log(system_io());
    EXPECT_FALSE(log_enabled());
    EXPECT_EQ(log_path(), "");
    log_info(LogScope::app, "nowhere to go");
    close_log();
    // The working folder is put back before the check, so later cases and the removal of the
    // temporary folder do not run from inside it.
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

TEST(Log, NothingIsWrittenAfterClose) {
  ConfigHome home;
  open_log(system_io());
  log_info(LogScope::app, "while open");
  close_log();
  const std::string closed = slurp(home.log_file());
  log_info(LogScope::app, "after close");
  log_error_exit(Error::OutOfMemory);
  write_log_raw("raw after close\n");
  close_log();  // a second close does nothing
  // Comparing the whole file also shows that the second close added no second shutdown line.
  EXPECT_EQ(slurp(home.log_file()), closed);
  EXPECT_NE(closed.find("while open"), std::string::npos);
}

TEST(Log, BannerThatDoesNotFitIsLeftOut) {
  // A current folder too long for the banner buffer.
  class LongCwdIo : public ClockIo {
   public:
    // The path is 3,001 bytes long. Both banner lines go missing, even the first, which does not
    // hold the folder.
    Result<std::string> current_dir() override { return "/" + std::string(3000, 'd'); }
  };
  ConfigHome home;
  LongCwdIo io;
  open_log(io);
  EXPECT_TRUE(log_enabled());
  log_info(LogScope::app, "first line");
  close_log();
  const auto lines = split_lines(slurp(home.log_file()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[2024-02-29 12:34:56.789] [info] [app] first line");
}

TEST(Log, ShortAndFailedWritesKeepLinesWhole) {
  // Writes at most 7 bytes per call, and fails every write of a line holding "lost".
  class StingyIo : public ClockIo {
   public:
    Result<std::size_t> write(const File& file, std::span<const std::byte> bytes) override {
      std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      // The whole line arrives in the first call, so the failure comes before a single byte of it
      // is written and no fragment is left in the file.
      if (text.find("lost") != std::string_view::npos) return fail(Error::NoSpaceLeft);
      // A short write makes the log call again with the rest: the "kept one" line is 52 bytes with
      // its line feed and needs eight calls of at most 7.
      return inner().write(file, bytes.first(std::min<std::size_t>(bytes.size(), 7)));
    }
  };
  ConfigHome home;
  StingyIo io;
  open_log(io);
  log_info(LogScope::project, "kept one");
  log_info(LogScope::project, "lost");
  log_info(LogScope::project, "kept two");
  close_log();
  const auto lines = split_lines(slurp(home.log_file()));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "[2024-02-29 12:34:56.789] [info] [project] kept one");
  EXPECT_EQ(lines[3], "[2024-02-29 12:34:56.789] [info] [project] kept two");
}

TEST(Log, LinesFromManyThreadsNeverInterleave) {
  constexpr int THREADS = 8;
  constexpr int LINES = 2000;
  ConfigHome home;
  open_log(system_io());
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    // The thread number is captured by value because the loop changes it while earlier threads are
    // still running.
    threads.emplace_back([t] {
      for (int i = 0; i < LINES; ++i) log_info(LogScope::vesk, "thread {} line {} {}", t, i, std::string(100, 'a' + t));
    });
  }
  for (auto& thread : threads) thread.join();
  close_log();

  const auto lines = split_lines(slurp(home.log_file()));
  ASSERT_EQ(lines.size(), 2u + THREADS * LINES + 1);
  // Every line is one whole statement: the prefix, then its own thread's filler to the end.
  const std::string_view marker = "] [info] [vesk] thread ";
  std::vector<int> per_thread(THREADS);
  // Starts after the banner and stops before the shutdown line, neither of which has the marker.
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::size_t at = line.find(marker);
    // The marker begins with the bracket that closes the 25-byte timestamp, hence index 24; a
    // larger index would mean that other text came first.
    ASSERT_EQ(at, 24u) << line;
    // Reads a single digit, so THREADS must not go above 10. The range check that follows guards
    // the index into per_thread.
    const int thread = line[at + marker.size()] - '0';
    ASSERT_TRUE(thread >= 0 && thread < THREADS) << line;
    ASSERT_TRUE(line.ends_with(" " + std::string(100, static_cast<char>('a' + thread)))) << line;
    ++per_thread[thread];
  }
  for (int count : per_thread) EXPECT_EQ(count, LINES);
}

TEST(Log, LevelAndScopeTexts) {
  EXPECT_EQ(log_level_text(LogLevel::warning), "warning");
  EXPECT_EQ(log_scope_text(LogScope::default_scope), "default");
  EXPECT_EQ(log_scope_text(LogScope::render), "render");
  char buffer[32];
  BoundedWriter writer(buffer);
  EXPECT_TRUE(write_log_prefix(writer, LogLevel::error, LogScope::vim).ok());
  // The prefix has a space at both ends, 15 bytes in all, so it joins a timestamp and a message
  // directly.
  EXPECT_EQ(writer.text(), " [error] [vim] ");
  // Closed log: the timestamp appends nothing and succeeds.
  EXPECT_TRUE(write_log_timestamp(writer).ok());
  EXPECT_EQ(writer.size(), 15u);
  // A full writer fails and keeps what fitted.
  BoundedWriter small(std::span(buffer, 8));
  // This writer shares the buffer with the first one and overwrites its text, so the first must
  // not be read from here on. Eight bytes hold " [warnin", and the cut text stays in place.
  EXPECT_FALSE(write_log_prefix(small, LogLevel::warning, LogScope::app).ok());
  EXPECT_EQ(small.text(), " [warnin");
  EXPECT_FALSE(small.append("x").ok());
}

}  // namespace log_test
}  // namespace bh::io
