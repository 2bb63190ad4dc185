// Language behaviour as small stories: every tests/compiler/data/*.vesk is compiled and the
// result (error name, diagnostics, then the program listing) is compared with the
// <name>.expected text beside it. Run with BH_UPDATE_GOLDEN=1 to rewrite the expected
// files after a deliberate change, then review the difference.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "compiler/listing.h"
#include "fmt/format.h"
#include "io/io.h"
#include "lang/module.h"
#include "lang/source_path.h"

namespace bh::compiler {
namespace story_test {

namespace fs = std::filesystem;

// The source folder comes from ctest's environment: __FILE__ may be relative to the build
// folder when the compiler cache rewrites paths.
fs::path data_folder() {
  const char* source = std::getenv("BH_SOURCE_DIR");
  return fs::path(source != nullptr ? source : ".") / "tests" / "compiler" / "data";
}

std::vector<std::string> story_names() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(data_folder(), error)) {
    if (entry.path().extension() == ".vesk" && entry.path().stem().string().find('.') == std::string::npos) {
      names.push_back(entry.path().stem().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string describe_diagnostics(const lang::Module& module) {
  std::string text;
  for (const lang::Diagnostic& diagnostic : module.diagnostics) {
    text += fmt::format("{} {}:{}:{}: {}\n", lang::severity_name(diagnostic.severity),
                        lang::source_base_name(diagnostic.path), diagnostic.token.line, diagnostic.token.column,
                        diagnostic.message);
    if (diagnostic.other_token) {
      text += fmt::format("  at {}:{}\n", diagnostic.other_token->line, diagnostic.other_token->column);
    }
    if (diagnostic.note) text += "  note: " + *diagnostic.note + "\n";
    if (diagnostic.help) text += "  help: " + *diagnostic.help + "\n";
  }
  return text;
}

// Compiles the story and describes the outcome.
std::string compile_and_describe(const fs::path& path) {
  auto created = lang::Module::init(io::system_io(), path.string());
  if (!created.ok()) return fmt::format("cannot open: {}\n", error_name(created.error()));
  lang::Module& module = **created;
  Result<vm::CompiledProgram> program = compile_module(module);
  std::string text = program.ok() ? "result: ok\n" : fmt::format("result: {}\n", error_name(program.error()));
  text += describe_diagnostics(module);
  if (program.ok()) text += program_listing(program.value());
  return text;
}

class StoryTest : public ::testing::TestWithParam<std::string> {};

TEST_P(StoryTest, CompilesToTheExpectedListing) {
  const fs::path story = data_folder() / (GetParam() + ".vesk");
  const fs::path expected_path = data_folder() / (GetParam() + ".expected");
  const std::string actual = compile_and_describe(story);
  if (std::getenv("BH_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(expected_path, std::ios::binary) << actual;
    return;
  }
  ASSERT_TRUE(fs::exists(expected_path)) << "missing " << expected_path << "; actual:\n" << actual;
  EXPECT_EQ(read_text(expected_path), actual);
}

INSTANTIATE_TEST_SUITE_P(Stories, StoryTest, ::testing::ValuesIn(story_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace story_test
}  // namespace bh::compiler
