// An include stands for the statements of the file it names, at the place where it stands:
// a story whose include is replaced by the included file's text plays the same. Each row
// puts an include at one of the places a statement can stand and plays the story both
// ways; the included file holds one of everything a file can declare.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "transcript_compare.h"
#include "vm/story_support.h"

namespace bh::compiler::testing {
namespace {

// A function, a class, an enum, a global and a bough.
const std::string EVERYTHING =
    "fn twice |n| {\n"
    "  return n * 2\n"
    "}\n"
    "class Lamp {\n"
    "  wick = 3\n"
    "  fn trimmed || {\n"
    "    return self.wick - 1\n"
    "  }\n"
    "}\n"
    "enum Tide { Low, High }\n"
    "var tally = twice(2)\n"
    "=== INNER {\n"
    "  :: \"inner {tally}\"\n"
    "}\n";

// What a function body may hold.
const std::string CODE =
    "var tally = 2\n"
    ":: \"code {tally}\"\n";

// Reads what EVERYTHING declares, from where the include stood.
const std::string USE =
    ":: \"{twice(tally)} {Tide.High} {new Lamp {}.trimmed()}\"\n"
    "=> INNER\n";

// The place of the include in the root file is "@".
struct Placement {
  const char* name;
  std::string root;
  std::string included;
  std::vector<std::string> picks;
  bool plays;  // false: both forms fail to compile, with the same message
};

std::string replace_mark(std::string text, const std::string& by) {
  const std::size_t at = text.find('@');
  return at == std::string::npos ? text : text.replace(at, 1, by);
}

TEST(IncludePlacement, AnIncludedFilePlaysAsItsTextWrittenInPlace) {
  const std::string in_bough = "=== START {\n  @\n  " + USE + "}\n";
  const std::vector<Placement> placements = {
      {"top level", "@\n=== START {\n" + USE + "}\n", EVERYTHING, {}, true},
      {"bough", in_bough, EVERYTHING, {}, true},
      {"nested bough", "=== START {\n  === DEEP {\n    @\n    " + USE + "  }\n  => DEEP\n}\n", EVERYTHING, {}, true},
      {"choice body", "=== START {\n  fork {\n    ~ \"go\" {\n      @\n      " + USE + "    }\n  }\n}\n", EVERYTHING,
       {"1"}, true},
      {"fork", "=== START {\n  fork {\n    @\n    ~ \"stay\" { fin }\n  }\n}\n",
       "~ \"leave\" {\n  :: \"left\"\n  fin\n}\n", {"1"}, true},
      {"if in a bough", "=== START {\n  if true {\n    @\n    " + USE + "  }\n}\n", EVERYTHING, {}, true},
      {"while in a bough", "=== START {\n  var n = 0\n  while n < 2 {\n    n += 1\n    @\n  }\n  :: \"{n}\"\n}\n", CODE,
       {}, true},
      {"function at the top level", "fn host || {\n  @\n  return tally\n}\n=== START {\n  :: \"{host()}\"\n}\n", CODE,
       {}, true},
      {"function in a bough", "=== START {\n  fn host || {\n    @\n    return tally\n  }\n  :: \"{host()}\"\n}\n", CODE,
       {}, true},
      {"method", "class Host {\n  fn run || {\n    @\n    return tally\n  }\n}\n=== START {\n  :: \"{new Host {}.run()}\"\n}\n",
       CODE, {}, true},
      {"function holding declarations", "fn host || {\n  @\n}\n=== START {\n  :: \"{host()}\"\n}\n", EVERYTHING, {},
       false},
  };
  for (const Placement& placement : placements) {
    SCOPED_TRACE(placement.name);
    const tools::PlayOptions options = vm::testing::start_at("START", placement.picks);
    const vm::testing::Played split = vm::testing::play_text(replace_mark(placement.root, "include \"inner.vesk\""),
                                                             options, {{"inner.vesk", placement.included}});
    const vm::testing::Played whole = vm::testing::play_text(replace_mark(placement.root, placement.included), options);
    EXPECT_EQ(without_positions(split.transcript), without_positions(whole.transcript));
    EXPECT_EQ(split.exit_code, whole.exit_code);
    EXPECT_EQ(whole.exit_code, placement.plays ? 0 : 1) << whole.transcript;
  }
}

// An include inside a bough names a file that includes others: at its top level, in a
// bough, in a function. Each is written in place, in one file, as deep as it goes.
TEST(IncludePlacement, IncludesInsideABoughTakeWhatTheirFilesIncludeWhereverItStands) {
  const std::map<std::string, std::string> files = {
      {"middle.vesk", "include \"inner.vesk\"\nfn helper || {\n  include \"code.vesk\"\n  return tally\n}\n"
                      "=== SIDE {\n  include \"line.vesk\"\n}\n"},
      {"inner.vesk", EVERYTHING},
      {"code.vesk", CODE},
      {"line.vesk", ":: \"a line\"\n"},
  };
  auto written_in_place = [&](std::string text) {
    for (std::size_t at; (at = text.find("include \"")) != std::string::npos;) {
      const std::size_t end = text.find('"', at + 9);
      text.replace(at, end + 1 - at, files.at(text.substr(at + 9, end - at - 9)));
    }
    return text;
  };
  const std::string root = "=== START {\n  include \"middle.vesk\"\n  :: \"{helper()}\"\n  => SIDE\n}\n";
  const tools::PlayOptions options = vm::testing::start_at("START");
  const vm::testing::Played split = vm::testing::play_text(root, options, files);
  const vm::testing::Played whole = vm::testing::play_text(written_in_place(root), options);
  EXPECT_EQ(without_positions(split.transcript), without_positions(whole.transcript));
  EXPECT_EQ(whole.exit_code, 0) << whole.transcript;
}

}  // namespace
}  // namespace bh::compiler::testing
