// A class may be declared inside a bough (or a fork's choice, or a file included there);
// its name is then qualified by the bough's path and read, like every declared name, from
// that bough and the boughs inside it. There it makes instances, checks their fields and
// runs their methods exactly as the same class declared at the top level does, wherever
// in the bough the class stands. Each row of the first table plays a story both ways.
//
// A class is also made for the code that names it before its statement and does not run
// in the file's order: a function or method above it (or the class's own methods), a
// class default, a bough's code above a class of that bough. Its methods still see what
// stands at its statement. The second table plays such stories.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "transcript_compare.h"
#include "vm/story_support.h"

namespace bh::compiler::testing {
namespace class_placement_test {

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

// Each lamp made by `lit_after` links to the one it was made from.
const std::string LINKED_LAMP =
    "class Lamp {\n"
    "  wick = 1\n"
    "  next = nil\n"
    "  links = 0\n"
    "  fn lit_after |wick| {\n"
    "    var lamp = new Lamp { wick = wick, next = self, links = self.links + 1 }\n"
    "    lamp.total()\n"
    "    return lamp\n"
    "  }\n"
    "  fn total || {\n"
    "    if self.links == 0 {\n"
    "      return self.wick\n"
    "    }\n"
    "    return self.wick + self.next.total()\n"
    "  }\n"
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
      {"with a method making its own class, below its use",
       "=== START {\n  var chain = new Lamp {}.lit_after(2).lit_after(3)\n  :: \"{chain.total()} {chain.next.wick}\"\n@}\n",
       "line - \"6 2\"", LINKED_LAMP},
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

struct Ordered {
  const char* name;
  std::string story;
  std::string transcript;  // the whole of it
  std::map<std::string, std::string> files = {};
};

TEST(ClassOrder, CodeThatRunsLaterMakesAClassDeclaredAfterIt) {
  const std::string lamp_below = "class Lamp {\n  wick = 3\n  fn trimmed |by| {\n    self.wick -= by\n    return self.wick\n  }\n}\n";
  const std::string lamp_of = "fn lamp_of |wick| {\n  return new Lamp { wick = wick }\n}\n";
  const std::string play_lamp_of = "=== START {\n  :: \"{lamp_of(5).trimmed(1)}\"\n}\n";
  const std::string bough_lamp = "  class Lamp {\n    fn fuel || {\n      return oil\n    }\n  }\n";
  const std::vector<Ordered> stories = {
      {"a method making its own class",
       LINKED_LAMP + "=== START {\n  var chain = new Lamp {}.lit_after(2).lit_after(3)\n"
                     "  :: \"{chain.total()} {chain.next.wick} {chain.links}\"\n}\n",
       "line - \"6 2 2\"\nend\n"},
      {"a function above the class", lamp_of + lamp_below + play_lamp_of, "line - \"4\"\nend\n"},
      {"a function above the include of the class's file", lamp_of + "include \"lamp.vesk\"\n" + play_lamp_of,
       "line - \"4\"\nend\n", {{"lamp.vesk", lamp_below}}},
      {"two classes whose methods make each other",
       "class Moth {\n  lamp = nil\n  fn circle || {\n    return new Lamp { moth = self, wick = self.lamp.wick - 1 }\n  }\n}\n"
       "class Lamp {\n  wick = 3\n  moth = nil\n  fn lure || {\n    return new Moth { lamp = self }\n  }\n}\n"
       "=== START {\n  var lamp = new Lamp {}.lure().circle()\n  :: \"{lamp.wick} {lamp.moth.lamp.wick}\"\n}\n",
       "line - \"2 3\"\nend\n"},
      {"defaults reading a class and an enum declared below",
       "class Shade {\n  tide = Tide.High\n  wick = Lamp.wick\n}\nenum Tide { Low, High }\nclass Lamp {\n  wick = 4\n}\n"
       "=== START {\n  :: \"{new Shade {}.tide} {new Shade {}.wick}\"\n}\n",
       "line - \"1 4\"\nend\n"},
      {"defaults reading each other",
       "class Shade {\n  wick = Lamp.wick\n}\nclass Lamp {\n  wick = Shade.wick\n}\n"
       "=== START {\n  :: \"{new Shade {}.wick}\"\n}\n",
       "diag error 5:15 \"Cannot resolve this indexer at compile time\" note \"could not resolve 'Shade.wick' at compile "
       "time\"\ncompile-failed IllegalOperation\n"},
      {"a function naming no field of the class below it",
       "fn lamp_of |wick| {\n  return new Lamp { wik = wick }\n}\n" + lamp_below + play_lamp_of,
       "diag error 2:21 \"Class 'Lamp' has no field 'wik'\" help \"did you mean 'wick'?\"\n"
       "compile-failed CompilerError\n"},
      {"a method reading no member of its own class",
       "class Lamp {\n  wick = 3\n  fn copy || {\n    var lamp = new Lamp {}\n    return lamp.wik\n  }\n}\n"
       "=== START {\n  :: \"{new Lamp {}.copy()}\"\n}\n",
       "diag error 5:12 \"Class 'Lamp' does not contain a field 'wik'\" help \"did you mean 'wick'?\"\n"
       "compile-failed CompilerError\n"},
      // The file is taken at its first include, in the bough; the one at the top level
      // stands for nothing, so the class below is the only top-level Lamp.
      {"a file included in a bough and at the top level, above a class of the same name",
       "=== START {\n  :: \"{new Lamp {}.glow()}\"\n  include \"lamp.vesk\"\n  => OTHER\n}\n"
       "=== OTHER {\n  :: \"{new Lamp {}.other()}\"\n}\n"
       "include \"lamp.vesk\"\nclass Lamp {\n  fn other || {\n    return 1\n  }\n}\n",
       "line - \"2\"\nline - \"1\"\nend\n",
       {{"lamp.vesk", "class Lamp {\n  wick = 2\n  fn glow || {\n    return self.wick\n  }\n}\n"}}},
      // A method of a bough's class reads the bough's variables declared above the class,
      // whichever comes first, the class or a use of it.
      {"a bough's class above its use",
       "=== START {\n  var oil = 5\n" + bough_lamp + "  :: \"{new Lamp {}.fuel()}\"\n}\n", "line - \"5\"\nend\n"},
      {"a bough's class below its use",
       "=== START {\n  var oil = 5\n  :: \"{new Lamp {}.fuel()}\"\n" + bough_lamp + "}\n", "line - \"5\"\nend\n"},
      {"a bough's class below a bough inside it that uses it",
       "=== START {\n  var oil = 5\n  === INNER {\n    :: \"{new Lamp {}.fuel()}\"\n  }\n" + bough_lamp +
           "  => INNER\n}\n",
       "line - \"5\"\nend\n"},
  };
  for (const Ordered& ordered : stories) {
    SCOPED_TRACE(ordered.name);
    const vm::testing::Played played = vm::testing::play_text(ordered.story, vm::testing::start_at("START"), ordered.files);
    EXPECT_EQ(played.transcript, ordered.transcript);
  }
}

}  // namespace class_placement_test
}  // namespace bh::compiler::testing
