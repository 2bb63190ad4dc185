// A class may be declared inside a bough (or a fork's choice, or a file included there);
// its name is then qualified by the bough's path and read, like every declared name, from
// that bough and the boughs inside it. There it makes instances, checks their fields and
// runs their methods exactly as the same class declared at the top level does, wherever
// in the bough the class stands. Each row plays a story both ways.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "transcript_compare.h"
#include "vm/story_support.h"

namespace bh::compiler::testing {
namespace {

const std::string LAMP =
    "class Lamp {\n"
    "  wick = 3\n"
    "  fn trimmed |by| {\n"
    "    self.wick -= by\n"
    "    return self.wick\n"
    "  }\n"
    "}\n";

const std::string TIDAL_LAMP =
    "enum Tide { Low, High }\n"
    "class Lamp {\n"
    "  tide = Tide.High\n"
    "}\n";

// The story's place for the declarations is "@": in the bough form they are written
// there (or an include of a file holding them), in the other at the top of the file.
struct Placement {
  const char* name;
  std::string story;
  std::string said;  // a transcript line the bough form gives
  std::string declarations = LAMP;
  std::vector<std::string> picks = {};
  bool included = false;
  bool as_at_top_level = true;  // false: the name is out of reach outside the class's bough
};

std::string replace_mark(std::string text, const std::string& by) {
  const std::size_t at = text.find('@');
  return at == std::string::npos ? text : text.replace(at, 1, by);
}

TEST(ClassPlacement, AClassInABoughPlaysAsTheSameClassAtTheTopLevel) {
  const std::vector<Placement> placements = {
      {"after the class in its bough",
       "=== START {\n@  var lamp = new Lamp { wick = 5 }\n  :: \"{lamp.trimmed(2)} {lamp.wick} {Lamp.wick}\"\n}\n",
       "line - \"3 3 3\""},
      {"before the class in its bough", "=== START {\n  var lamp = new Lamp {}\n  :: \"{lamp.trimmed(1)}\"\n@}\n",
       "line - \"2\""},
      {"in a bough inside its bough, compiled before it",
       "=== START {\n  === INNER {\n    :: \"{new Lamp { wick = 9 }.trimmed(4)}\"\n  }\n@  => INNER\n}\n",
       "line - \"5\""},
      {"declared in a nested bough",
       "=== START {\n  => INNER\n  === INNER {\n    :: \"{new Lamp {}.wick}\"\n    === DEEP {\n"
       "      :: \"{new Lamp { wick = 1 }.trimmed(1)}\"\n    }\n@    => DEEP\n  }\n}\n",
       "line - \"0\""},
      {"declared in a choice",
       "=== START {\n  fork {\n    ~ \"light\" {\n@      :: \"{new Lamp {}.trimmed(1)}\"\n      fin\n    }\n  }\n}\n",
       "line - \"2\"", LAMP, {"1"}},
      {"from a file included in its bough", "=== START {\n@  :: \"{new Lamp {}.trimmed(3)}\"\n}\n", "line - \"0\"",
       LAMP, {}, true},
      {"with a default from an enum of its bough",
       "=== START {\n  :: \"{new Lamp {}.tide}\"\n@}\n", "line - \"1\"", TIDAL_LAMP},
      {"naming no field of it", "=== START {\n@  :: \"{new Lamp { wik = 1 }.wick}\"\n}\n",
       "\"Class 'Lamp' has no field 'wik'\" help \"did you mean 'wick'?\""},
      {"reading no member of an instance", "=== START {\n@  var lamp = new Lamp {}\n  :: \"{lamp.wik}\"\n}\n",
       "\"Class 'Lamp' does not contain a field 'wik'\""},
      {"reading no member of the class", "=== START {\n@  :: \"{Lamp.wik}\"\n}\n",
       "\"Class 'Lamp' does not contain a field 'wik'\""},
      {"outside its bough", "=== START {\n  :: \"{new Lamp {}.wick}\"\n}\n=== OTHER {\n@}\n",
       "\"Unknown class 'Lamp'\"", LAMP, {}, false, false},
  };
  for (const Placement& placement : placements) {
    SCOPED_TRACE(placement.name);
    const tools::PlayOptions options = vm::testing::start_at("START", placement.picks);
    const std::map<std::string, std::string> files =
        placement.included ? std::map<std::string, std::string>{{"lamp.vesk", placement.declarations}}
                           : std::map<std::string, std::string>{};
    const std::string declared = placement.included ? "include \"lamp.vesk\"\n" : placement.declarations;
    const vm::testing::Played in_bough = vm::testing::play_text(replace_mark(placement.story, declared), options, files);
    EXPECT_NE(in_bough.transcript.find(placement.said), std::string::npos) << in_bough.transcript;
    if (!placement.as_at_top_level) continue;
    const vm::testing::Played at_top = vm::testing::play_text(declared + replace_mark(placement.story, ""), options, files);
    EXPECT_EQ(without_positions(in_bough.transcript), without_positions(at_top.transcript));
    EXPECT_EQ(in_bough.exit_code, at_top.exit_code);
  }
}

}  // namespace
}  // namespace bh::compiler::testing
