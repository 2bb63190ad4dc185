// An include stands for the statements of the file it names, at the place where it stands:
// a story whose include is replaced by the included file's text plays the same. Each row
// puts an include at one of the places a statement can stand and plays the story both
// ways; the included file holds one of everything a file can declare.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "transcript_compare.h"
#include "vm/story_support.h"

namespace bh::compiler::testing {
namespace include_placement_test {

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

// A file reached by more than one include is taken once, at the first of them in the
// order the story reads (depth first: a file's own includes where they stand, those in
// boughs and functions among them), and every pass of the compilation takes it there; the
// later includes of it stand for nothing. Each row is played split over its files and
// written in one file that way, and says what it plays.
struct Reached {
  const char* name;
  std::string root;
  std::map<std::string, std::string> files;
  std::string transcript;  // the whole of it
  bool writable = true;    // false: a cycle, which has no form in one file
};

// `text` with each include written out where its file's first include stands and left
// out where that file was written before.
std::string written_once(const std::string& text, const std::map<std::string, std::string>& files,
                         std::set<std::string>& written) {
  std::string out = text;
  for (std::size_t at; (at = out.find("include \"")) != std::string::npos;) {
    const std::size_t end = out.find('"', at + 9);
    const std::string path = out.substr(at + 9, end - at - 9);
    std::string by;
    if (written.insert(path).second) by = written_once(files.at(path), files, written);
    out.replace(at, end + 1 - at, by);
  }
  return out;
}

TEST(IncludePlacement, AFileReachedTwiceIsTakenAtItsFirstInclude) {
  // An enum, a function reading it and a bough; enum members print by name.
  const std::string lamp =
      "enum Lamp { Dim, Bright }\n"
      "fn glow || {\n"
      "  return Lamp.Bright\n"
      "}\n"
      "=== LIT {\n"
      "  :: \"lit\"\n"
      "}\n";
  const std::string use = "  :: \"{glow()} {Lamp.Dim}\"\n  => LIT\n";
  const std::string played = "line - \"Bright Dim\"\nline - \"lit\"\nend\n";
  const std::string in_start = "=== START {\n  include \"lamp.vesk\"\n" + use + "}\n";
  const std::vector<Reached> rows = {
      {"in a bough, then at the top level", in_start + "include \"lamp.vesk\"\n", {{"lamp.vesk", lamp}}, played},
      {"at the top level, then in a bough", "include \"lamp.vesk\"\n" + in_start, {{"lamp.vesk", lamp}}, played},
      {"in a bough, then at the top level above a use there",
       in_start + "include \"lamp.vesk\"\nvar shade = Lamp.Dim\n", {{"lamp.vesk", lamp}},
       "diag error 7:13 \"Unknown name 'Lamp'\"\ncompile-failed SymbolNotFound\n"},
      {"in two boughs, the second reading it",
       "=== START {\n  include \"lamp.vesk\"\n  => OTHER\n}\n=== OTHER {\n  include \"lamp.vesk\"\n" + use + "}\n",
       {{"lamp.vesk", lamp}}, "diag error 7:8 \"Unknown name 'glow'\"\ncompile-failed SymbolNotFound\n"},
      {"through a file included in a bough, then at the top level",
       "=== START {\n  include \"shelf.vesk\"\n" + use + "}\ninclude \"lamp.vesk\"\n",
       {{"lamp.vesk", lamp}, {"shelf.vesk", "include \"lamp.vesk\"\n"}}, played},
      {"through a file included at the top level, then there again",
       "include \"shelf.vesk\"\ninclude \"lamp.vesk\"\n=== START {\n" + use + "}\n",
       {{"lamp.vesk", lamp}, {"shelf.vesk", "include \"lamp.vesk\"\n"}}, played},
      {"in a bough of a file included at the top level, then there again",
       "include \"side.vesk\"\ninclude \"lamp.vesk\"\n=== START {\n  => SIDE\n}\n",
       {{"lamp.vesk", lamp}, {"side.vesk", "=== SIDE {\n  include \"lamp.vesk\"\n" + use + "}\n"}}, played},
      {"in a function of a bough, then at the top level",
       "=== START {\n  fn lit || {\n    include \"code.vesk\"\n    return tally\n  }\n  :: \"{lit()}\"\n  => OTHER\n}\n"
       "=== OTHER {\n  :: \"{tally}\"\n}\ninclude \"code.vesk\"\n",
       {{"code.vesk", "var tally = 2\n"}},
       "diag error 10:8 \"Unknown name 'tally'\"\ncompile-failed SymbolNotFound\n"},
      {"in a top-level function, then at the top level",
       "fn lit || {\n  include \"code.vesk\"\n  return tally\n}\n=== START {\n  :: \"{lit()}\"\n  :: \"{tally}\"\n}\n"
       "include \"code.vesk\"\n",
       {{"code.vesk", "var tally = 2\n"}}, "diag error 7:8 \"Unknown name 'tally'\"\ncompile-failed SymbolNotFound\n"},
      {"in a bough and by the file it includes",
       "=== START {\n  include \"lamp.vesk\"\n}\n", {{"lamp.vesk", "include \"main.vesk\"\n" + lamp}},
       "diag error 1:1 \"Circular include: main.vesk -> lamp.vesk -> main.vesk\" note \"remove one of the include "
       "directives, or break the cycle by moving shared content into a third file\"\ncompile-failed CompilerError\n",
       false},
  };
  for (const Reached& row : rows) {
    SCOPED_TRACE(row.name);
    const tools::PlayOptions options = vm::testing::start_at("START");
    const vm::testing::Played split = vm::testing::play_text(row.root, options, row.files);
    EXPECT_EQ(split.transcript, row.transcript);
    if (!row.writable) continue;
    std::set<std::string> written;
    const vm::testing::Played whole = vm::testing::play_text(written_once(row.root, row.files, written), options);
    EXPECT_EQ(without_positions(split.transcript), without_positions(whole.transcript));
  }
}

}  // namespace include_placement_test
}  // namespace bh::compiler::testing
