#pragma once
// The fixture of the end-to-end tests that drive the running program through the
// BH_SCRIPT hook: a fresh configuration home with a 1000 x 700 window, the script run to
// its end, and the state dumps it wrote.

#include <gtest/gtest.h>

#include <string>

#include "app/program_run.h"
#include "io/json.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace bh::app::testing {

class ScriptRunTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const { return m_home.path() + "/" + name; }

  // The script ends the program itself.
  void run_script(const std::string& script) {
    bh::test::write_text_file(file("brackle/settings.json"), R"({"window_width": 1000, "window_height": 700})");
    bh::test::write_text_file(file("script.txt"), script);
    test::ProgramRun run(m_home.path(), {"BH_SCRIPT=" + file("script.txt")});
    ASSERT_TRUE(run.started());
    const auto status = run.wait_exit();
    EXPECT_TRUE(status && status->exited && status->code == 0) << "signal " << (status ? status->signal : -1) << "\n"
                                                               << run.log_text() << run.output_text();
    m_log = run.log_text();
  }

  io::Json state(const std::string& name) {
    auto parsed = io::parse_json_strict(test::read_text(file(name)));
    EXPECT_TRUE(parsed.ok()) << name << "\n" << m_log;
    return parsed.ok() ? *parsed : io::Json::object();
  }

  bh::test::TempDir m_home;
  std::string m_log;
};

}  // namespace bh::app::testing
