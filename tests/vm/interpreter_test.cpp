// The dispatch loop: core instructions, calls and frames, and the checks that keep
// malformed code from reading outside the machine's stacks and tables.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <functional>
#include <span>

#include "io/random.h"
#include "vm/interpreter.h"
#include "vm/printer.h"
#include "vm_test_support.h"

namespace bh::vm::testing {
namespace interpreter_test {

// Runs `body` inside a bough and answers its lines joined by "|", or "error: " and the
// message when it stopped with a runtime error.
std::string outcome(const std::string& body, const std::string& before = {}) {
  auto story = compile_story(before + "\n=== t {\n" + body + "\n}\n");
  if (!story) return "compile failed";
  EXPECT_TRUE(vm_start(*story->vm, "t").ok());
  Status ran = story->run_until_waiting();
  std::string lines;
  for (const std::string& line : story->listener.lines) lines += (lines.empty() ? "" : "|") + line;
  if (!ran.ok()) return "error: " + story->vm->error_message;
  return lines;
}

// A body and what it says, or its error.
struct OutcomeCase {
  const char* body;
  const char* expected;
};

// Runs each case's body after `before` and compares what it said.
void expect_outcomes(std::span<const OutcomeCase> cases, const std::string& before = {}) {
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(outcome(c.body, before), c.expected);
  }
}

TEST(Interpreter, OperatorsFollowTheLanguageRules) {
  const OutcomeCase cases[] = {
      {":: \"{-7 % 3} {7 % -3} {5 / 0} {-5 / 0}\"", "2 1 inf -inf"},
      {":: \"{!0} {!0.5} {!nil} {!\"text\"}\"", "true false true false"},
      {":: \"{1 + 2 * 3} {0.1 + 0.2} {2.5 * 2} {1 / 3}\"", "7 0.3 5 0.33333334"},
      {":: \"{\"ab\" + \"cd\"} {\"a\" + \"b\" == \"ab\"} {1 == 1.000001} {2 != 3}\"", "abcd true true true"},
      {":: \"{3 > 2} {2 >= 2} {1 < 2} {2 <= 1}\"", "true true true false"},
      {"if 0.000001 {\n:: \"taken\"\n} else {\n:: \"not taken\"\n}", "not taken"},
      {"var x = 1 + \"a\"", "error: Cannot add types number and const_string: 1.00000 a"},
      {"var x = nil == 0", "error: Cannot compare mismatched types 'nil' and 'number': nil 0.00000"},
      {"var x = true and 1", "error: Conditionals must be of type bool not types bool and number"},
      {"var x = List{} - 1", "error: Cannot perform binary operation on types of 'list' and 'number'"},
      {"if List{} {\n}", "error: Cannot evaluate condition of type 'list'"},
      {"var x = -\"a\"", "error: Cannot negate type 'const_string'"},
      {"var x = \"a\" > \"b\"", "error: Cannot order values of types 'const_string' and 'const_string'"},
  };
  expect_outcomes(cases);
}

// The fused instructions behave as the sequences they replace, for every kind of operand
// and every error, not only for the numbers they are fast for.
TEST(Interpreter, FusedInstructionsKeepTheFullRules) {
  const char* before = "class C {\n x = 1\n}\nenumseq Act { A, B, C }\n";
  const OutcomeCase cases[] = {
      {"var s = \"a\"\ns += \"b\" + \"c\"\n:: \"{s}\"", "abc"},
      {"var n = 1\nn += \"x\"", "error: Cannot add types number and const_string: 1.00000 x"},
      {"var v = nil\nwhile v < 3 {\n}", "error: Cannot compare mismatched types 'number' and 'nil': 3.00000 nil"},
      {"var i = 0\ni += 1\ni -= 5\n:: \"{i - 1} {i + 1} {t + 1}\"", "-5 -3 2"},
      {"var c = new C {}\nc.x = 5\nc.x += 2\n:: \"{c.x}\"", "7"},
      {"var c = new C {}\nc.x += \"!\"", "error: Cannot add types number and const_string: 1.00000 !"},
      {"var c = new C {}\nc.x = nil\nc.x += 1", "error: Cannot add types nil and number: nil 1.00000"},
      {"var items = List{new C {}}\nfor items |c| {\n:: \"{c.y}\"\n}", "error: Unknown field 'y' on instance of 'C'"},
      {"var m = Map{}\nm.count = 3\n:: \"{m.count} {m.count()}\"", "3 1"},
      {"var total = 0\nvar m = Map{\"a\": 1, \"b\": 2}\nfor m |p| {\ntotal += p.value\n}\n:: \"{total}\"", "3"},
      {"var l = List{1, 2}\nfor l |x| {\nl.add(x)\nif l.count() > 5 {\nbreak\n}\n}\n:: \"{l.count()}\"", "6"},
      {"var w = \"w\"\nfor 1..3 |k| {\nw += k\n}", "error: Cannot add types const_string and number: w 1.00000"},
      // A swap through an `enumseq` local that refuses the earlier member keeps it, and
      // the second item takes the local's own value.
      {"var items = List{Act.A, Act.C}\nvar held = Act.B\nvar i = 0\nvar j = 1\nheld = items[i]\nitems[i] = items[j]\n"
       "items[j] = held\n:: \"{items[0]} {items[1]} {held}\"",
       "C B B"},
  };
  expect_outcomes(cases, before);
}

// Items and entries read and stored through two locals (`items[i]`, `items[i] = v`), and
// texts built with `text += "...{x}..."`: every kind of target and key, the keys that
// name no item, and the errors of the plain instructions.
TEST(Interpreter, IndexedLocalsAndTextAppendsKeepTheFullRules) {
  const char* before = "fn at |target, key| {\nreturn target[key]\n}\nfn put |target, key| {\ntarget[key] = 1\nreturn target\n}\n";
  const OutcomeCase cases[] = {
      {"var l = List{10, 20, 30}\nvar o = \"\"\nvar keys = List{0, 2, 1.9, -0.5, 3, -1, 0.5 - 1.5}\nfor keys |k| {\no += typeOf(l[k])\no += \" \"\n}\n:: \"{o}\"",
       "number number number number nil nil nil "},
      {"var l = List{10, 20, 30}\nvar k = -0.5\nvar j = 2.7\n:: \"{l[k]} {l[j]}\"", "10 30"},
      {"var l = List{}\nvar k = -0.5\n:: \"{typeOf(l[k])}\"", "nil"},
      {"var l = List{1, 2}\nvar k = 1.5\nvar v = 7\nl[k] = v\n:: \"{l[1]}\"", "7"},
      {"var l = List{1, 2}\nvar k = 2\nl[k] = 3", "error: Index 2 out of bounds for list of length 2"},
      {"var l = List{1, 2}\nvar k = -1\nl[k] = 3", "error: Index -1 out of bounds for list of length 2"},
      {"var l = List{1}\nvar k = \"a\"\nl[k] = 3", "error: Cannot index 'const_string' into type list"},
      {"var m = Map{\"a\": 1}\nvar k = \"a\"\nvar n = \"new\"\nm[n] = m[k] + 1\nm[k] = 5\n:: \"{m[k]} {m[n]} {m.count()}\"",
       "5 2 2"},
      {"var m = Map{}\nvar k = \"count\"\n:: \"{typeOf(m[k])} {typeOf(at(m, k))}\"", "function function"},
      {"var s = Set{1}\nvar k = 1\n:: \"{s[k]}\"", "error: Can only query set methods by string name, found 'number'"},
      {"var c = 1\nvar k = 0\n:: \"{c[k]}\"", "error: Invalid index 'number' on target type 'number'"},
      {"var c = 1\nvar k = 0\nc[k] = 2", "error: Property may only be set on object types, found 'number'"},
      {"var text = \"\"\nfor 1..3 |i| {\ntext += \"<{i}>\"\n}\nvar copy = text\ntext += \"{copy}!\"\n:: \"{text} {copy}\"",
       "<1><2><3><1><2><3>! <1><2><3>"},
      {"var n = 2\nn += \"{n}\"", "error: Cannot add types number and const_string: 2.00000 2"},
      {"var text = \"a\"\nvar l = List{}\ntext += \"{l}\"", "error: Unsupported interpolated type 'list' for '{0}'"},
      {":: \"{put(List{0}, 0)[0]} {put(Map{}, \"k\")[\"k\"]}\"", "1 1"},
  };
  expect_outcomes(cases, before);
}

// A call on a list, map, set or text finds its method in a table, by its name and the
// receiver's kind alone; a map entry that holds a method is called as a value, with no
// receiver, and leaves no method behind for another map.
TEST(Interpreter, MethodCallsDependOnTheNameAndTheReceiversKindOnly) {
  const char* before = "fn call_foo |m| {\nreturn m.foo(1)\n}\nfn size |c| {\nreturn c.count()\n}\n";
  const OutcomeCase cases[] = {
      {"var l = List{}\nvar m = Map{\"foo\": l.add, \"count\": 7}\n:: \"{typeOf(call_foo(m))} {l.count()} {size(m)}\"",
       "void 0 2"},
      {"var m = Map{\"foo\": List{}.add}\nvar r = call_foo(m)\nvar r2 = call_foo(Map{})",
       "error: Unknown method 'foo' on map. Valid methods are: count, add, remove, has, clear."},
      {":: \"{size(List{1})} {size(Map{1: 2, 3: 4})} {size(Set{1, 2, 3})} {size(\"ab\".split(\"\"))} {size(List{})}\"",
       "1 2 3 2 0"},
      {"var r = size(\"text\")", "error: Unknown method 'count' on string. Valid methods are: length, has, upper, lower, replace, split, substr, trim."},
  };
  expect_outcomes(cases, before);
}

// x % y with a dividend at or above 0 and a positive divisor is worked out in doubles:
// it must give fmod's result to the bit, for every quotient the shortcut takes.
TEST(Interpreter, ModulusGivesTheResultsOfFmod) {
  auto reference = [](float x, float y) {
    float r = std::fmod(x, y);
    if (x < 0) r = std::fmod(r + y, y);
    return r;
  };
  std::vector<std::pair<float, float>> pairs = {
      {7, 3},       {-7, 3},   {7, -3},   {0, 5},    {-0.0f, 5},  {5, 0},     {1e30f, 3},    {16777215, 1},
      {16777216, 1}, {3, 1e-30f}, {0.3f, 0.1f}, {1, 0.1f},  {2.5f, std::numeric_limits<float>::infinity()},
      {std::numeric_limits<float>::infinity(), 2}, {std::numeric_limits<float>::quiet_NaN(), 2},
      {1e-40f, 3e-41f}, {65536.0f * 75 + 74, 65537}, {4.9e6f, 0.7f},
  };
  io::Xoshiro256pp random(99);
  auto any_float = [&random] {
    const auto bits = static_cast<std::uint32_t>(random.next());
    return std::bit_cast<float>(bits & 0x7FFFFFFFu);  // at or above 0, NaN and infinities included
  };
  for (int i = 0; i < 200000; ++i) pairs.emplace_back(any_float(), any_float());
  for (int i = 0; i < 200000; ++i) {
    const float y = static_cast<float>(random.next() % 1000 + 1) / 7.0f;
    pairs.emplace_back(static_cast<float>(random.next() % 100000000) / 3.0f, y);
  }
  for (auto [x, y] : pairs) {
    const float expected = reference(x, y);
    const float got = number_modulus(x, y);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(got)) << x << " % " << y;
      continue;
    }
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected)) << x << " % " << y;
  }
}

// An add into a local starts from the number the last one stored while the slot still
// holds it: every other write of the slot in between (a store, a captured write from a
// call, a text, an add into another local, a zero of the other sign) must be seen.
TEST(Interpreter, AddsIntoALocalSeeEveryWriteBetweenThem) {
  const char* before = "fn twice |n| {\nreturn n * 2\n}\n";
  const OutcomeCase cases[] = {
      {"var s = 0\nfor 1..4 |i| {\ns += i\ns = s * 2\n}\n:: \"{s}\"", "52"},
      {"var a = 0\nvar b = 100\nfor 1..3 |i| {\na += i\nb += i\nb += 1\n}\n:: \"{a} {b}\"", "6 109"},
      {"var s = 0\nfn bump |k| {\ns = s * 10\nreturn k\n}\nfor 1..3 |i| {\ns += i\nbump(i)\n}\n:: \"{s}\"", "1230"},
      {"var s = 0\nfor 1..3 |i| {\ns += twice(i)\ns += i\n}\n:: \"{s}\"", "18"},
      {"var s = 1\ns += 1\ns = \"a\"\ns += \"b\"\n:: \"{s}\"", "ab"},
      {"var z = 0\nz += z\nvar w = -z\nw += w\n:: \"{z} {w}\"", "0 -0"},
      {"var i = 0\nvar n = 0\nwhile i < 10 {\ni += 1\nif i == 3 {\ni = 7\n}\nn += 1\n}\n:: \"{n} {i}\"", "6 10"},
      {"var i = 0\nvar j = 0\nwhile i < 4 {\ni += 1\nj += 1\nj += 1\n}\n:: \"{i} {j}\"", "4 8"},
  };
  expect_outcomes(cases, before);
}

// A range written in a loop's head is counted by its own round: both directions, bounds
// that are no whole numbers or lie at the ends of the whole-number range, leaving early,
// nesting, a loop local whose slot held a text before, and bounds that are no numbers.
TEST(Interpreter, RangeLoopsCountEveryNumberOnce) {
  const OutcomeCase cases[] = {
      {"var o = \"\"\nfor 1..3 |i| {\no += \"{i}\"\n}\nfor 3..1 |i| {\no += \"{i}\"\n}\n:: \"{o}\"", "123321"},
      {"var o = \"\"\nfor 0.5..2.7 |i| {\no += \"{i}\"\n}\nfor 5..5 |i| {\no += \"{i}\"\n}\n:: \"{o}\"", "0125"},
      {"var o = \"\"\nfor 1..9 |i| {\nif i == 2 {\ncontinue\n}\nif i == 4 {\nbreak\n}\no += \"{i}\"\n}\n:: \"{o}\"", "13"},
      {"var n = 0\nfor 2147483000..2147483647 |i| {\nn += 1\n}\nfor -2147483648..-2147483000 |i| {\nn += 1\n}\n:: \"{n}\"",
       "1281"},
      {"var n = 0\nfor 1..3 |a| {\nfor 1..a |b| {\nn += b\n}\n}\n:: \"{n}\"", "10"},
      {"var o = \"\"\nvar words = List{\"a\", \"b\"}\nfor words |w| {\no += w\n}\nfor 1..2 |i| {\no += \"{i + 1}\"\n}\n:: \"{o}\"",
       "ab23"},
      {"var o = \"\"\nvar r = 3..1\nfor r |i| {\no += \"{i}\"\n}\n:: \"{o}\"", "321"},
      {"for \"a\"..2 |i| {\n}", "error: Range must be two number, found 'const_string' and 'number'"},
  };
  expect_outcomes(cases);
}

TEST(Interpreter, SwitchProngsMatchValuesAndInclusiveRanges) {
  const char* body = R"(
    var numbers = List{7, 5.9, 11, 3}
    for numbers |n| {
        switch n {
            0..5: :: "low {n}",
            6..10: :: "high {n}",
            3: :: "never"
        }
    }
    switch "b" {
        "a", "b": :: "letter",
        else: :: "other"
    }
  )";
  EXPECT_EQ(outcome(body), "high 7|low 5.9|low 3|letter");
}

TEST(Interpreter, IndexingAndPropertyStoresWithTheirErrors) {
  // Parameters hide the static types, so these reach the machine's own checks.
  const std::string before = R"(
    enum Mood { Calm, Nervous }
    class C {
        name = "a"
        fn who || {
            return self == nil
        }
    }
    fn read |x| {
        return x.nme
    }
    fn store |x| {
        x.zz = 1
    }
  )";
  struct Case {
    const char* body;
    const char* expected;
  };
  const Case cases[] = {
      {"var l = List{1, 2, 3}\n:: \"{l[5] == nil} {l[-1] == nil} {l[1.7]}\"", "true true 2"},
      {"var l = List{1}\nl[5] = 2", "error: Index 5 out of bounds for list of length 1"},
      {"var m = Map{\"c\": 1, \"a\": 2, \"b\": 3}\nvar s = \"\"\nfor m |p| {\ns = s + p.key\n}\n:: \"{s}\"", "cab"},
      {":: \"{C.who()}\"", "true"},
      {"var y = read(new C {})", "error: Unknown field 'nme' on instance of 'C' / did you mean 'name'?"},
      {"var y = read(C)", "error: Unknown value 'nme' on Class 'C' / did you mean 'name'?"},
      {"var y = read(Mood)", "error: Unknown value 'nme' on enum 'Mood'"},
      {"var y = read(read)",
       "error: Unknown target type 'function' to index. Only lists, maps, sets, or instances can be indexed."},
      {"var y = read(1)", "error: Invalid index 'const_string' on target type 'number'"},
      {"var y = read(\"abc\")",
       "error: Unknown method 'nme' on string. Valid methods are: length, has, upper, lower, replace, split, substr, "
       "trim."},
      {"var m = Map{\"a\": 1}\nfor m |p| {\nvar k = read(p)\n}",
       "error: Unknown index key 'const_string' on map key/value pair. Only \"key\" or \"value\" are allowed."},
      {"store(1)", "error: Property may only be set on object types, found 'number'"},
      {"store(new C {})", "error: Instance of 'C' does not contain field 'zz'"},
      {"store(Set{})", "error: Cannot index 'const_string' into type set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto story = compile_story(before + "\n=== t {\n" + c.body + "\n}\n");
    ASSERT_TRUE(story);
    ASSERT_TRUE(vm_start(*story->vm, "t").ok());
    Status ran = story->run_until_waiting();
    std::string seen = story->listener.lines.empty() ? "" : story->listener.lines.front();
    if (!ran.ok()) {
      seen = "error: " + story->vm->error_message;
      if (!story->vm->error_hint.empty()) seen += " / " + story->vm->error_hint;
    }
    EXPECT_EQ(seen, c.expected);
  }
}

// Every bough, fork and choice has a visit counter among the globals, before the story's
// own variables: a large story has far more than 65,536 of them.
TEST(Interpreter, GlobalsPastTheSixteenBitRange) {
  std::string before = "var first = 1\n";
  for (int i = 0; i < 22000; ++i) {
    before += "=== b" + std::to_string(i) + " {\nfork f {\n~ a \"a\" {\nfin\n}\n~ \"b\" {\nfin\n}\n}\n}\n";
  }
  before += "var last = 2\n";
  EXPECT_EQ(outcome("last += first\nfirst = 7\n:: \"{last} {first} {b21999.f.a} {t}\"", before), "3 7 0 1");
}

// A machine refers to the program's code and line tables (a test run makes a fresh
// machine for every play of a large story), and refuses code without the padding the
// loop relies on.
TEST(Interpreter, AMachineViewsTheProgramsCode) {
  auto story = compile_story("=== t {\n:: \"hi\"\n}\n");
  ASSERT_TRUE(story);
  EXPECT_EQ(story->vm->main_function().code.data(), story->program->code.data());
  EXPECT_EQ(story->vm->main_function().line_tables.data(), story->program->line_tables.data());

  Assembler unpadded;
  unpadded.op(OpCode::OP_END);
  RecordingListener listener;
  auto refused = vm_init(io::system_io(), unpadded.program, &listener);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), Error::InvalidArgument);
}

// Lines and choices are translated by their line IDs, whether the text is a view of the
// source (its ID kept in the program's line table) or an unescaped copy (an object with
// its ID), and also when lines with the same text share its constant.
TEST(Interpreter, LinesAndChoicesAreTranslatedByTheirLineIds) {
  auto story = compile_story(
      "var gold = 3\n=== t {\n"
      ":: \"hello\" @AAAAAAAA-00000001\n"
      ":: \"you have {gold}\" @AAAAAAAA-00000002\n"
      ":: \"say \\\"hi\\\"\" @AAAAAAAA-00000003\n"
      ":: \"untranslated\" @AAAAAAAA-00000004\n"
      ":: \"hello\" @AAAAAAAA-00000006\n"
      ":: \"hello\"\n"
      ":Ada: \"hello\" @AAAAAAAA-00000007\n"
      "fork {\n~ \"go\" @AAAAAAAA-00000005 {\nfin\n}\n~ \"hello\" @AAAAAAAA-00000008 {\nfin\n}\n}\n}\n");
  ASSERT_TRUE(story);
  story->vm->localization = std::make_unique<LocalizationTable>();
  story->vm->localization->texts = {{"AAAAAAAA-00000001", "bonjour"},
                                    {"AAAAAAAA-00000002", "tu as {0}"},
                                    {"AAAAAAAA-00000003", "dis salut"},
                                    {"AAAAAAAA-00000005", "aller"},
                                    {"AAAAAAAA-00000006", "salut"},
                                    {"AAAAAAAA-00000007", "coucou"},
                                    {"AAAAAAAA-00000008", "rebonjour"}};
  ASSERT_TRUE(vm_start(*story->vm, "t").ok());
  ASSERT_TRUE(story->run_until_waiting().ok());
  EXPECT_EQ(story->listener.lines, (std::vector<std::string>{"bonjour", "tu as 3", "dis salut", "untranslated",
                                                             "salut", "hello", "coucou"}));
  EXPECT_EQ(story->listener.offers, (std::vector<std::vector<std::string>>{{"aller", "rebonjour"}}));
}

TEST(Interpreter, DeclarationKeepsAValueSetBeforeItRuns) {
  auto story = compile_story("var gold = 5\n=== t {\n:: \"{gold}\"\n}\n");
  ASSERT_TRUE(story);
  const auto& names = story->program->global_names;
  std::size_t gold = 0;
  while (gold < names.size() && names[gold].name() != "gold") ++gold;
  ASSERT_NE(gold, names.size());
  story->vm->globals[gold] = Value::from_number(9);  // as a loaded save would
  ASSERT_TRUE(vm_start(*story->vm, "t").ok());
  ASSERT_TRUE(story->run_until_waiting().ok());
  EXPECT_EQ(story->listener.lines, std::vector<std::string>{"9"});
}

TEST(Interpreter, CallsCheckArityAndDepth) {
  EXPECT_EQ(outcome("var f = add\n:: \"{f(1)}\"", "fn add |a, b| {\nreturn a + b\n}"),
            "error: Function expected 2 arguments, but found 1");
  auto story = compile_story("fn down |n| {\nreturn down(n + 1)\n}\n=== t {\ndown(0)\n}\n");
  ASSERT_TRUE(story);
  ASSERT_TRUE(vm_start(*story->vm, "t").ok());
  Status ran = story->run_until_waiting();
  ASSERT_FALSE(ran.ok());
  EXPECT_EQ(ran.error(), Error::RuntimeError);
  EXPECT_EQ(story->vm->error_message, "Stack overflow: too many nested function calls (max 255)");
  // One entry per frame, innermost first; afterwards only the main frame is left.
  ASSERT_EQ(story->vm->trace.size(), 255u);
  EXPECT_EQ(story->vm->trace.front().function, "down");
  EXPECT_EQ(story->vm->trace.front().line, 2u);
  EXPECT_EQ(story->vm->trace.back().function, "");
  EXPECT_EQ(story->vm->trace.back().line, 5u);
  EXPECT_EQ(story->vm->frames().size(), 1u);
  EXPECT_FALSE(story->vm->running);
}

TEST(Interpreter, LoopExitsKeepTheStacksBalanced) {
  // Thousands of loops left by break, continue and return: an unbalanced exit would fill
  // the value stack or leave iterators behind for the enclosing loop.
  const char* before = R"(
    fn first |items| {
        for items |item| {
            if item > 1 {
                return item
            }
        }
        return 0
    }
  )";
  const char* body = R"(
    var total = 0
    var outer = List{1, 2, 3}
    var pair = List{0, 1}
    for 1..3000 |round| {
        for outer |o| {
            total += first(outer)
            for 0..9 |i| {
                if i == 1 {
                    continue
                }
                if i == 3 {
                    break
                }
            }
            switch o {
                2: for pair |j| {
                    break
                }
            }
        }
    }
    :: "{total}"
  )";
  EXPECT_EQ(outcome(body, before), "18000");
}

TEST(Interpreter, StartPathMustMatchExactly) {
  auto story = compile_story("=== Manor {\n:: \"in\"\n}\n");
  ASSERT_TRUE(story);
  Status started = vm_start(*story->vm, "manor");
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), Error::BoughNotFound);
  EXPECT_EQ(story->vm->error_message, "Could not find starting path manor");
  EXPECT_TRUE(story->vm->trace.empty());
}

TEST(Interpreter, ALoopingForkDoesNotGrowTheEnteredBoughs) {
  auto story = compile_story(R"(
    === hall {
        fork ask {
            ~ "Again" {
                => ask
            }
        }
    }
  )");
  ASSERT_TRUE(story);
  ASSERT_TRUE(vm_start(*story->vm, "hall").ok());
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(story->run_until_waiting().ok());
    ASSERT_TRUE(take_choice(*story->vm, 0).ok());
  }
  ASSERT_TRUE(story->run_until_waiting().ok());
  EXPECT_LE(story->vm->entered_boughs.size(), 3u);
  EXPECT_FALSE(take_choice(*story->vm, 1).ok());  // only one choice is offered
}

// One budget covers a whole step, however many lines it hands over: a loop that talks
// for ever, a divert cycle and endless recursion all stop, and a fresh step (after a
// choice) starts with the whole budget again.
TEST(Interpreter, TheStepBudgetStopsEndlessWorkThatTalks) {
  struct Case {
    const char* source;
    const char* start;
  };
  const Case cases[] = {
      {"=== t {\nwhile true {\n}\n}\n", "t"},
      {"=== t {\nwhile true {\n:: \"again\"\n}\n}\n", "t"},
      {"=== a {\n:: \"x\"\n=> a\n}\n", "a"},
      {"fn f |n| {\nif n > 0 {\nf(n - 1)\nf(n - 1)\n}\nreturn 0\n}\n=== t {\n:: \"{f(100)}\"\n}\n", "t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto story = compile_story(c.source);
    ASSERT_TRUE(story);
    story->vm->set_limits(VmLimits{1000, DEFAULT_HEAP_LIMIT});
    ASSERT_TRUE(vm_start(*story->vm, c.start).ok());
    Status ran = story->run_until_waiting();
    ASSERT_FALSE(ran.ok());
    EXPECT_EQ(ran.error(), Error::BudgetExceeded);
    EXPECT_EQ(story->vm->error_message, "Step budget of 1000 exceeded");
    EXPECT_FALSE(story->vm->running);
    EXPECT_LE(story->listener.lines.size(), 1001u);
  }

  // 600 rounds before each choice: two steps of 600 fit a budget of 1000 each.
  auto story = compile_story(R"(
    === t {
        var n = 0
        while n < 600 {
            n += 1
        }
        fork again {
            ~ "more" {
                n = 0
                while n < 600 {
                    n += 1
                }
                => again
            }
        }
    }
  )");
  ASSERT_TRUE(story);
  story->vm->set_limits(VmLimits{1000, DEFAULT_HEAP_LIMIT});
  ASSERT_TRUE(vm_start(*story->vm, "t").ok());
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(story->run_until_waiting().ok()) << story->vm->error_message;
    ASSERT_TRUE(take_choice(*story->vm, 0).ok());
  }
}

// A `while` loop that counts its local by a constant ends where its head says, for every
// comparison the head makes, and also when the local counted is not the one compared.
TEST(Interpreter, CountingLoopsEndWhereTheirHeadsSay) {
  struct Case {
    const char* body;
    const char* line;
  };
  const Case cases[] = {
      {"var i = 0\nwhile i < 5 {\ni += 1\n}\n:: \"{i}\"", "5"},
      {"var i = 0\nwhile i <= 5 {\ni += 1\n}\n:: \"{i}\"", "6"},
      {"var i = 0\nwhile i != 4 {\ni += 1\n}\n:: \"{i}\"", "4"},
      {"var i = 0\nwhile i == 0 {\ni += 1\n}\n:: \"{i}\"", "1"},
      {"var i = 0\nwhile i > -3 {\ni += -1\n}\n:: \"{i}\"", "-3"},
      {"var i = 0\nwhile i >= -3 {\ni += -1\n}\n:: \"{i}\"", "-4"},
      {"var i = 0\nwhile i < 1 {\ni += 0.25\n}\n:: \"{i}\"", "1"},
      {"var i = 0\nwhile i < 0 {\ni += 1\n}\n:: \"{i}\"", "0"},
      {"var i = 0\nvar j = 0\nwhile j < 3 {\nj += 1\ni += 2\n}\n:: \"{i} {j}\"", "6 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto story = compile_story(std::string("=== t {\n") + c.body + "\n}\n");
    ASSERT_TRUE(story);
    ASSERT_TRUE(vm_start(*story->vm, "t").ok());
    ASSERT_TRUE(story->run_until_waiting().ok()) << story->vm->error_message;
    ASSERT_EQ(story->listener.lines.size(), 1u);
    EXPECT_EQ(story->listener.lines[0], c.line);
  }
}

// Every round of a loop uses one unit of the budget, whatever instructions the loop is
// compiled to: a loop of 12 rounds needs 5 units more than the same loop of 7.
TEST(Interpreter, EveryLoopRoundUsesOneUnitOfTheBudget) {
  struct Case {
    const char* name;
    std::string (*source)(int rounds);
  };
  const Case cases[] = {
      {"while on a local",
       [](int n) { return "=== t {\nvar i = 0\nwhile i < " + std::to_string(n) + " {\ni += 1\n}\n:: \"done\"\n}\n"; }},
      {"while on a global",
       [](int n) { return "var g = 0\n=== t {\nwhile g < " + std::to_string(n) + " {\ng += 1\n}\n:: \"done\"\n}\n"; }},
      {"range upward", [](int n) { return "=== t {\nfor 1.." + std::to_string(n) + " |k| {\n}\n:: \"done\"\n}\n"; }},
      {"range downward", [](int n) { return "=== t {\nfor " + std::to_string(n) + "..1 |k| {\n}\n:: \"done\"\n}\n"; }},
      {"list", [](int n) {
         std::string items = "1";
         for (int i = 1; i < n; ++i) items += ", 1";
         return "=== t {\nvar l = List{" + items + "}\nfor l |x| {\n}\n:: \"done\"\n}\n";
       }},
  };
  // The least budget with which the story reaches its line.
  auto least_budget = [](const std::string& source) -> std::uint64_t {
    for (std::uint64_t budget = 1; budget < 64; ++budget) {
      auto story = compile_story(source);
      if (!story) return 0;
      story->vm->set_limits(VmLimits{budget, DEFAULT_HEAP_LIMIT});
      if (!vm_start(*story->vm, "t").ok()) return 0;
      if (story->run_until_waiting().ok() && !story->listener.lines.empty()) return budget;
    }
    return 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t seven = least_budget(c.source(7));
    const std::uint64_t twelve = least_budget(c.source(12));
    ASSERT_NE(seven, 0u);
    EXPECT_EQ(twelve - seven, 5u);
  }
}

// The heap limit ends a story that doubles a string for ever with OutOfMemory, as a
// runtime error with its trace, before the system runs out.
TEST(Interpreter, TheHeapLimitStopsAStoryThatGrowsWithoutEnd) {
  struct Case {
    const char* body;
    std::uint64_t limit;
    std::uint32_t line;
  };
  const Case cases[] = {
      {"var s = \"ab\"\nwhile true {\ns = s + s\n}", 1u << 24, 4},
      {"var l = List{}\nwhile true {\nl.add(l)\n}", 1u << 20, 4},
      {"var m = Map{}\nvar i = 0\nwhile true {\nm[i] = i\ni += 1\n}", 1u << 20, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto story = compile_story(std::string("=== t {\n") + c.body + "\n}\n");
    ASSERT_TRUE(story);
    story->vm->set_limits(VmLimits{0, c.limit});
    ASSERT_TRUE(vm_start(*story->vm, "t").ok());
    Status ran = story->run_until_waiting();
    ASSERT_FALSE(ran.ok());
    EXPECT_EQ(ran.error(), Error::OutOfMemory);
    EXPECT_EQ(story->vm->error_message, "Out of memory: the story's objects would pass the heap limit of " +
                                            std::to_string(c.limit) + " bytes");
    ASSERT_EQ(story->vm->trace.size(), 1u);
    EXPECT_EQ(story->vm->trace[0].line, c.line);
    EXPECT_FALSE(story->vm->running);
    EXPECT_LE(story->vm->heap().live_bytes(), c.limit);
  }
}

// --- Hand-built code ---

std::string failure_of(Assembler& code) {
  Machine machine(code.program);
  Status ran = machine.run_to_end();
  if (ran.ok()) return machine.vm->running ? "running" : "ended";
  return machine.vm->error_message;
}

TEST(Interpreter, MalformedCodeIsARuntimeErrorNeverAStrayRead) {
  struct Case {
    const char* name;
    std::function<void(Assembler&)> build;
    const char* expected;
  };
  const Case cases[] = {
      {"unknown opcode", [](Assembler& a) { a.u8(200); }, "Unknown instruction 200 at offset 0"},
      {"end-of-story byte", [](Assembler& a) { a.u8(0xAA).op(OpCode::OP_POP); }, "ended"},
      // The operand runs into the padding after the code, which reads as no constant.
      {"cut-off operand", [](Assembler& a) { a.op(OpCode::OP_CONSTANT).u8(1); },
       "Constant index 2863311361 outside of bounds length 13"},
      {"constant index", [](Assembler& a) { a.op(OpCode::OP_CONSTANT).u32(99); },
       "Constant index 99 outside of bounds length 13"},
      {"pop empty", [](Assembler& a) { a.op(OpCode::OP_POP); }, "Trying to pop an empty stack"},
      {"local slot", [](Assembler& a) { a.op(OpCode::OP_GET_LOCAL).u16(3); },
       "Internal error: local variable index 3 out of range (stack size 0, base 0)"},
      {"global slot", [](Assembler& a) { a.op(OpCode::OP_TRUE).op(OpCode::OP_SET_GLOBAL).u32(70000); },
       "Globals index 70000 is out of bounds of current size 0"},
      {"global count", [](Assembler& a) { a.op(OpCode::OP_GET_GLOBAL).u32(2); },
       "Globals index 2 is out of bounds of current size 0"},
      {"upvalue read", [](Assembler& a) { a.op(OpCode::OP_GET_UPVALUE).u8(1).u16(0); },
       "Cannot read captured variable: its frame has already returned"},
      {"upvalue write", [](Assembler& a) { a.op(OpCode::OP_TRUE).op(OpCode::OP_SET_UPVALUE).u8(4).u16(0); },
       "Cannot write captured variable: its frame has already returned"},
      {"iterator step", [](Assembler& a) { a.op(OpCode::OP_ITER_NEXT); }, "No loop is iterating"},
      {"return from main", [](Assembler& a) { a.op(OpCode::OP_RETURN_VOID); }, "Cannot return from the main code"},
      {"visit of a number", [](Assembler& a) { a.op(OpCode::OP_VISIT).u32(0); },
       "Visited constant 0 is not an anchor"},
      {"iterate a number", [](Assembler& a) { a.op(OpCode::OP_CONSTANT).u32(a.number(3)).op(OpCode::OP_ITER_START); },
       "Cannot iterate over a value of type 'number'"},
      {"call a number", [](Assembler& a) { a.op(OpCode::OP_CONSTANT).u32(a.number(3)).op(OpCode::OP_CALL).u8(0); },
       "Cannot call non-function type number"},
      {"jump past the end", [](Assembler& a) { a.op(OpCode::OP_JUMP).u32(1000).op(OpCode::OP_POP); }, "ended"},
      {"second local of a sum", [](Assembler& a) { a.op(OpCode::OP_TRUE).op(OpCode::OP_ADD_LOCAL_TO_LOCAL).u16(0).u16(5); },
       "Internal error: local variable index 5 out of range (stack size 1, base 0)"},
      {"range round without a loop", [](Assembler& a) { a.op(OpCode::OP_TRUE).op(OpCode::OP_ITER_RANGE_LOCAL).u16(0).u32(0); },
       "No loop is iterating"},
      // A range round whose iterator is a list walks it as the general round does.
      {"range round over a list",
       [](Assembler& a) {
         a.op(OpCode::OP_TRUE).op(OpCode::OP_TRUE).op(OpCode::OP_LIST).u16(1).op(OpCode::OP_ITER_START);
         const std::uint32_t round = a.offset();
         a.op(OpCode::OP_ITER_RANGE_LOCAL).u16(0).u32(round).op(OpCode::OP_GET_LOCAL).u16(0).op(OpCode::OP_VISIT).u32(0);
       },
       "Visited constant 0 is not an anchor"},
      // A field update whose two other instructions are missing runs as the member read
      // it starts with.
      {"field update alone",
       [](Assembler& a) {
         a.op(OpCode::OP_TRUE).op(OpCode::OP_ADD_CONSTANT_TO_LOCAL_MEMBER).u16(0).u32(a.string("x"));
       },
       "Invalid index 'string' on target type 'bool'"},
      // The head of a loop meets a value it cannot compare: the jump back leaves it to the
      // head, which fails as it would after a plain jump.
      {"loop head on a bool",
       [](Assembler& a) {
         const std::uint32_t five = a.number(5);
         a.op(OpCode::OP_CONSTANT).u32(a.number(3));
         const std::uint32_t head = a.offset();
         a.op(OpCode::OP_COMPARE_LOCAL_JUMP_IF_FALSE).u8(static_cast<std::uint8_t>(OpCode::OP_GREATER_THAN) | CONSTANT_FIRST)
             .u16(0).u32(five).u32(1000);
         a.op(OpCode::OP_TRUE).op(OpCode::OP_SET_LOCAL).u16(0).op(OpCode::OP_JUMP_TO_COMPARE_LOCAL).u32(head);
       },
       "Cannot compare mismatched types 'number' and 'bool': 5.00000 true"},
      // A count that leaves a text in the local, and a count whose head compares with a
      // text: each goes back to the head (entered first through the count), which cannot
      // compare them.
      {"count into a text",
       [](Assembler& a) {
         const std::uint32_t five = a.number(5);
         a.op(OpCode::OP_CONSTANT).u32(a.string("a"));
         const std::uint32_t head = a.offset() + static_cast<std::uint32_t>(instruction_size(OpCode::OP_JUMP));
         a.op(OpCode::OP_JUMP).u32(head + static_cast<std::uint32_t>(instruction_size(OpCode::OP_COMPARE_LOCAL_JUMP_IF_FALSE)));
         a.op(OpCode::OP_COMPARE_LOCAL_JUMP_IF_FALSE).u8(static_cast<std::uint8_t>(OpCode::OP_GREATER_THAN) | CONSTANT_FIRST)
             .u16(0).u32(five).u32(1000);
         a.op(OpCode::OP_ADD_CONSTANT_TO_LOCAL).u16(0).u32(a.string("b")).op(OpCode::OP_JUMP_TO_COMPARE_LOCAL).u32(head);
       },
       "Cannot compare mismatched types 'number' and 'string': 5.00000 ab"},
      {"count against a text",
       [](Assembler& a) {
         const std::uint32_t text = a.string("t");
         a.op(OpCode::OP_CONSTANT).u32(a.number(3));
         const std::uint32_t head = a.offset() + static_cast<std::uint32_t>(instruction_size(OpCode::OP_JUMP));
         a.op(OpCode::OP_JUMP).u32(head + static_cast<std::uint32_t>(instruction_size(OpCode::OP_COMPARE_LOCAL_JUMP_IF_FALSE)));
         a.op(OpCode::OP_COMPARE_LOCAL_JUMP_IF_FALSE).u8(static_cast<std::uint8_t>(OpCode::OP_GREATER_THAN) | CONSTANT_FIRST)
             .u16(0).u32(text).u32(1000);
         a.op(OpCode::OP_ADD_CONSTANT_TO_LOCAL).u16(0).u32(a.number(1)).op(OpCode::OP_JUMP_TO_COMPARE_LOCAL).u32(head);
       },
       "Cannot compare mismatched types 'string' and 'number': t 4.00000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Assembler code;
    c.build(code);
    EXPECT_EQ(failure_of(code), c.expected);
  }
}

// What hand-built code leaves: the stack printed, or the error that stopped it.
std::string leftover_of(Assembler& code) {
  Machine machine(code.program);
  Status ran = machine.run_to_end();
  if (!ran.ok()) return "error: " + machine.vm->error_message;
  std::string stack;
  for (Value value : machine.vm->stack()) stack += value_text(value) + ";";
  return stack;
}

// Each fused instruction against the sequence it stands for, on the same stack: locals 0
// and 1 from a table of values and a number in local 2, locals that do not exist, and a
// stack too full for the sequence's pushes. A marked instruction whose partner is missing
// (only hand-built code has that) does what its plain form does.
TEST(Interpreter, FusedInstructionsLeaveWhatTheirSequencesLeave) {
  using Setup = std::function<void(Assembler&)>;
  auto push = [](std::function<Value(Assembler&)> make) {
    return [make](Assembler& a) { a.op(OpCode::OP_CONSTANT).u32(a.constant(make(a))); };
  };
  auto list = [](Assembler& a) {
    a.op(OpCode::OP_CONSTANT).u32(a.number(4)).op(OpCode::OP_CONSTANT).u32(a.number(5)).op(OpCode::OP_LIST).u16(2);
  };
  auto map = [](Assembler& a) {
    a.op(OpCode::OP_CONSTANT).u32(a.string("k")).op(OpCode::OP_CONSTANT).u32(a.number(1)).op(OpCode::OP_MAP).u16(1);
  };
  auto number = [](float n) { return [n](Assembler&) { return Value::from_number(n); }; };
  const Setup targets[] = {list, map, push(number(3)), push([](Assembler& a) { return a.program.constants[a.string("text")]; }),
                           push([](Assembler&) { return Value::from_const_string("interned"); })};
  const Setup keys[] = {
      push(number(1)), push(number(-0.5f)), push(number(2)), push(number(-1)),
      push([](Assembler& a) { return a.program.constants[a.string("k")]; }),
      push([](Assembler&) { return Value::from_const_string("count"); }), push([](Assembler&) { return Value::nil(); }),
  };
  using Emit = std::function<void(Assembler&, std::uint16_t, std::uint16_t)>;
  struct Form {
    const char* name;
    Emit plain;
    Emit fused;
  };
  auto op2 = [](Assembler& a, OpCode op, std::uint16_t x, std::uint16_t y) { a.op(op).u16(x).u16(y); };
  auto local = [](Assembler& a, std::uint16_t slot) { a.op(OpCode::OP_GET_LOCAL).u16(slot); };
  auto plain_read = [local](Assembler& a, std::uint16_t t, std::uint16_t k) {
    local(a, t);
    local(a, k);
    a.op(OpCode::OP_GET_INDEX);
  };
  const Form forms[] = {
      {"read", plain_read, [op2](Assembler& a, std::uint16_t t, std::uint16_t k) { op2(a, OpCode::OP_GET_LOCAL_INDEX_LOCAL, t, k); }},
      {"store",
       [local](Assembler& a, std::uint16_t t, std::uint16_t k) {
         local(a, 2);
         local(a, t);
         local(a, k);
         a.op(OpCode::OP_SET_PROPERTY).op(OpCode::OP_GET_LOCAL).u16(0);
       },
       [local, op2](Assembler& a, std::uint16_t t, std::uint16_t k) {
         local(a, 2);
         op2(a, OpCode::OP_SET_LOCAL_INDEX_LOCAL, t, k);
         local(a, 0);
       }},
      {"read into a local",
       [op2](Assembler& a, std::uint16_t t, std::uint16_t k) {
         op2(a, OpCode::OP_GET_LOCAL_INDEX_LOCAL, t, k);
         a.op(OpCode::OP_SET_LOCAL).u16(2);
       },
       [op2](Assembler& a, std::uint16_t t, std::uint16_t k) {
         op2(a, OpCode::OP_GET_LOCAL_INDEX_LOCAL_TO_LOCAL, t, k);
         a.op(OpCode::OP_SET_LOCAL).u16(2);
       }},
      {"read into an item",
       [op2, local](Assembler& a, std::uint16_t t, std::uint16_t k) {
         op2(a, OpCode::OP_GET_LOCAL_INDEX_LOCAL, t, k);
         op2(a, OpCode::OP_SET_LOCAL_INDEX_LOCAL, t, 1);
         local(a, t);
       },
       [op2, local](Assembler& a, std::uint16_t t, std::uint16_t k) {
         op2(a, OpCode::OP_GET_LOCAL_INDEX_LOCAL_TO_INDEX, t, k);
         op2(a, OpCode::OP_SET_LOCAL_INDEX_LOCAL, t, 1);
         local(a, t);
       }},
      {"local into an item",
       [op2, local](Assembler& a, std::uint16_t t, std::uint16_t k) {
         local(a, 2);
         op2(a, OpCode::OP_SET_LOCAL_INDEX_LOCAL, t, k);
         local(a, t);
       },
       [op2, local](Assembler& a, std::uint16_t t, std::uint16_t k) {
         a.op(OpCode::OP_GET_LOCAL_TO_INDEX_LOCAL).u16(2);
         op2(a, OpCode::OP_SET_LOCAL_INDEX_LOCAL, t, k);
         local(a, t);
       }},
      {"comparison",
       [op2](Assembler& a, std::uint16_t t, std::uint16_t k) {
         a.op(OpCode::OP_GET_LOCAL).u16(2);
         op2(a, OpCode::OP_GET_LOCAL_INDEX_LOCAL, t, k);
         a.op(OpCode::OP_GREATER_THAN_JUMP_IF_FALSE).u32(a.offset() + 5 + 1).op(OpCode::OP_TRUE);
       },
       [op2](Assembler& a, std::uint16_t t, std::uint16_t k) {
         a.op(OpCode::OP_GET_LOCAL_COMPARE_INDEX_LOCAL).u16(2);
         op2(a, OpCode::OP_GET_LOCAL_INDEX_LOCAL, t, k);
         a.op(OpCode::OP_GREATER_THAN_JUMP_IF_FALSE).u32(a.offset() + 5 + 1).op(OpCode::OP_TRUE);
       }},
      {"swap through a local",
       [op2, local](Assembler& a, std::uint16_t t, std::uint16_t k) {
         op2(a, OpCode::OP_GET_LOCAL_INDEX_LOCAL, t, k);
         a.op(OpCode::OP_SET_LOCAL).u16(2);
         op2(a, OpCode::OP_GET_LOCAL_INDEX_LOCAL, t, 1);
         op2(a, OpCode::OP_SET_LOCAL_INDEX_LOCAL, t, k);
         local(a, 2);
         op2(a, OpCode::OP_SET_LOCAL_INDEX_LOCAL, t, 1);
         local(a, t);
       },
       [op2](Assembler& a, std::uint16_t t, std::uint16_t k) {
         op2(a, OpCode::OP_SWAP_ITEMS_LOCAL, t, k);
         a.op(OpCode::OP_SET_LOCAL).u16(2);
         op2(a, OpCode::OP_GET_LOCAL_INDEX_LOCAL_TO_INDEX, t, 1);
         op2(a, OpCode::OP_SET_LOCAL_INDEX_LOCAL, t, k);
         a.op(OpCode::OP_GET_LOCAL_TO_INDEX_LOCAL).u16(2);
         op2(a, OpCode::OP_SET_LOCAL_INDEX_LOCAL, t, 1);
         a.op(OpCode::OP_GET_LOCAL).u16(t);
       }},
      {"marked alone",
       [plain_read](Assembler& a, std::uint16_t t, std::uint16_t k) {
         plain_read(a, t, k);
         a.op(OpCode::OP_DUP);
       },
       [op2](Assembler& a, std::uint16_t t, std::uint16_t k) {
         op2(a, OpCode::OP_GET_LOCAL_INDEX_LOCAL_TO_INDEX, t, k);
         a.op(OpCode::OP_DUP);
       }},
      {"append",
       [](Assembler& a, std::uint16_t t, std::uint16_t k) {
         const std::uint32_t format = a.string("<{0}>");
         a.op(OpCode::OP_GET_LOCAL).u16(k).op(OpCode::OP_STRING).u32(format).u8(1).op(OpCode::OP_ADD_TO_LOCAL).u16(t);
       },
       [](Assembler& a, std::uint16_t t, std::uint16_t k) {
         const std::uint32_t format = a.string("<{0}>");
         a.op(OpCode::OP_GET_LOCAL).u16(k).op(OpCode::OP_ADD_STRING_TO_LOCAL).u16(t).u32(format).u8(1);
       }},
  };
  for (const Form& form : forms) {
    for (std::size_t t = 0; t < std::size(targets); ++t) {
      for (std::size_t k = 0; k < std::size(keys); ++k) {
        for (auto [target_slot, key_slot] : {std::pair<std::uint16_t, std::uint16_t>{0, 1}, {1, 0}, {0, 7}, {9, 1}}) {
          SCOPED_TRACE(std::string(form.name) + " target " + std::to_string(t) + " key " + std::to_string(k) +
                       " slots " + std::to_string(target_slot) + "," + std::to_string(key_slot));
          Assembler plain;
          Assembler fused;
          for (Assembler* a : {&plain, &fused}) {
            targets[t](*a);
            keys[k](*a);
            a->op(OpCode::OP_CONSTANT).u32(a->number(9));
          }
          form.plain(plain, target_slot, key_slot);
          form.fused(fused, target_slot, key_slot);
          EXPECT_EQ(leftover_of(fused), leftover_of(plain));
        }
      }
    }
  }
  // With room for a few more values only, a sequence's pushes fail.
  for (const Form& form : forms) {
    for (std::size_t room = 1; room <= 3; ++room) {
      SCOPED_TRACE(std::string(form.name) + " room " + std::to_string(room));
      Assembler plain;
      Assembler fused;
      for (Assembler* a : {&plain, &fused}) {
        list(*a);
        a->op(OpCode::OP_CONSTANT).u32(a->number(0));
        a->op(OpCode::OP_CONSTANT).u32(a->number(9));
        for (std::size_t i = 3; i + room < STACK_CAPACITY; ++i) a->op(OpCode::OP_TRUE);
      }
      form.plain(plain, 0, 1);
      form.fused(fused, 0, 1);
      EXPECT_EQ(leftover_of(fused), leftover_of(plain));
    }
  }
}

TEST(Interpreter, StackAndIteratorLimits) {
  Assembler pushes;
  std::uint32_t loop = pushes.offset();
  pushes.op(OpCode::OP_TRUE).op(OpCode::OP_JUMP).u32(loop);
  Machine full(pushes.program);
  ASSERT_FALSE(full.run_to_end().ok());
  EXPECT_EQ(full.vm->error_message, "Stack is full");
  EXPECT_EQ(full.vm->stack_count(), STACK_CAPACITY);

  Assembler nested;
  std::uint32_t one = nested.number(1);
  for (int i = 0; i < 256; ++i) {
    nested.op(OpCode::OP_CONSTANT).u32(one).op(OpCode::OP_CONSTANT).u32(one).op(OpCode::OP_RANGE);
    nested.op(OpCode::OP_ITER_START);
  }
  Machine iterators(nested.program);
  ASSERT_FALSE(iterators.run_to_end().ok());
  EXPECT_EQ(iterators.vm->error_message, "Iterator overflow: too many nested iterators (max 255)");
  EXPECT_EQ(iterators.vm->iterators().size(), 255u);
}

// 255 loops may nest (one iterator each); the 256th overflows when it starts, with the
// machine's own message, not a refusal by the parser or the compiler.
TEST(Interpreter, TwoHundredFiftyFiveLoopsNestAndTheNextOverflows) {
  for (int loops : {255, 256}) {
    SCOPED_TRACE(loops);
    std::string body = "var total = 0\n";
    for (int i = 0; i < loops; ++i) body += "for 1..1 |i" + std::to_string(i) + "| {\n";
    body += "total += 1\n";
    for (int i = 0; i < loops; ++i) body += "}\n";
    body += ":: \"{total}\"";
    EXPECT_EQ(outcome(body), loops == 255 ? "1" : "error: Iterator overflow: too many nested iterators (max 255)");
  }
}

TEST(Interpreter, ErrorLinesPointAtTheFailingInstruction) {
  // Line 1 ends where line 2's failing instruction begins; the trace must name line 2.
  Assembler code;
  code.op(OpCode::OP_TRUE).op(OpCode::OP_POP);
  code.line(1);
  code.op(OpCode::OP_POP);
  code.line(2);
  Machine machine(code.program);
  ASSERT_FALSE(machine.run_to_end().ok());
  ASSERT_EQ(machine.vm->trace.size(), 1u);
  EXPECT_EQ(machine.vm->trace[0].file, "test.vesk");
  EXPECT_EQ(machine.vm->trace[0].line, 2u);

  // A second error reports its own trace only.
  ASSERT_TRUE(vm_start(*machine.vm, "nothing").error() == Error::BoughNotFound);
  machine.vm->running = true;
  ASSERT_FALSE(machine.run_to_end().ok());
  EXPECT_EQ(machine.vm->trace.size(), 1u);
}

TEST(Interpreter, AnErrorAfterARewindReportsOnlyItsOwnHintAndTrace) {
  auto story = compile_story(R"(
    fn deep |s| {
        return s.ad(1)
    }
    === t {
        fork {
            ~ "misspelt" {
                var x = deep(Set{})
            }
            ~ "plain" {
                var y = 1 + nil
            }
        }
    }
  )");
  ASSERT_TRUE(story);
  story->vm->snapshot_limit = 4;
  ASSERT_TRUE(vm_start(*story->vm, "t").ok());
  ASSERT_TRUE(story->run_until_waiting().ok());
  ASSERT_TRUE(take_choice(*story->vm, 0).ok());
  ASSERT_EQ(story->run_until_waiting().error(), Error::RuntimeError);
  EXPECT_EQ(story->vm->error_hint, "did you mean 'add'?");
  EXPECT_EQ(story->vm->trace.size(), 2u);

  ASSERT_TRUE(restore_snapshot(story->vm->snapshots[0], *story->vm).ok());
  story->vm->resend_choices = true;
  ASSERT_TRUE(story->run_until_waiting().ok());
  ASSERT_TRUE(take_choice(*story->vm, 1).ok());
  ASSERT_EQ(story->run_until_waiting().error(), Error::RuntimeError);
  EXPECT_EQ(story->vm->error_message, "Cannot add types number and nil: 1.00000 nil");
  EXPECT_EQ(story->vm->error_hint, "");
  EXPECT_EQ(story->vm->trace.size(), 1u);
}

TEST(Interpreter, SkipModeHandsOverOnlyOnTheJumpOverTheScheduledBough) {
  // Main code: a jump that skips a line (an `if` in the parent), then the jump over the
  // bough. Only the second hands over; the first must be taken normally.
  Assembler code;
  std::uint32_t bough = code.anchor("B");
  std::uint32_t text = code.line_text("in B");
  std::uint32_t skipped = code.line_text("skipped");
  code.op(OpCode::OP_JUMP).u32(0);  // patched below: over the next line
  std::uint32_t first_jump = 1;
  code.op(OpCode::OP_LOC).u32(skipped).u8(0).op(OpCode::OP_DIALOGUE).u8(0).u8(0);
  std::uint32_t after_line = code.offset();
  code.op(OpCode::OP_JUMP).u32(0);
  std::uint32_t second_jump = code.offset() - 4;
  code.enter(bough);
  code.op(OpCode::OP_VISIT).u32(bough).op(OpCode::OP_LOC).u32(text).u8(0);
  code.op(OpCode::OP_DIALOGUE).u8(0).u8(0).op(OpCode::OP_END);
  std::uint32_t end = code.offset();
  code.op(OpCode::OP_END);
  for (int i = 0; i < 4; ++i) {
    code.program.code[first_jump + i] = static_cast<std::uint8_t>(after_line >> (8 * i));
    code.program.code[second_jump + i] = static_cast<std::uint8_t>(end >> (8 * i));
  }
  Machine machine(code.program);
  ASSERT_TRUE(vm_start(*machine.vm, "B").ok());
  ASSERT_TRUE(machine.run_to_end().ok());
  EXPECT_EQ(machine.listener.lines, std::vector<std::string>{"in B"});
  EXPECT_TRUE(machine.vm->bough_entry_stack.empty());
}

// Who says what, as the host is handed it.
class SpeakerListener final : public VmListener {
 public:
  void on_dialogue(Vm& vm, const Dialogue& line) override {
    said.push_back((line.has_speaker() ? std::string(line.speaker) + ": " : std::string("-: ")) + std::string(line.content));
    continue_after_line(vm);
  }
  void on_choices(Vm&, std::span<const Choice>) override {}
  std::vector<std::string> said;
};

// A plain line's fused instruction hands the host what OP_LOC, OP_CONSTANT and
// OP_DIALOGUE hand it, and is dropped alike while a bough's parent runs for its effects.
TEST(Interpreter, ASaidLineIsTheLineItsPlainInstructionsSay) {
  for (const bool fused : {false, true}) {
    SCOPED_TRACE(fused ? "fused" : "plain");
    Assembler code;
    const std::uint32_t parent = code.anchor("P");
    const std::uint32_t child = code.anchor("P.C", parent);
    const std::uint32_t alone = code.line_text("alone");
    const std::uint32_t spoken = code.line_text("spoken");
    const std::uint32_t skipped = code.line_text("skipped");
    const std::uint32_t speaker = code.string("Ada");
    auto say = [&](std::uint32_t line, std::optional<std::uint32_t> who) {
      if (fused && who) code.op(OpCode::OP_SAY_LINE_SPEAKER).u32(line).u32(*who);
      if (fused && !who) code.op(OpCode::OP_SAY_LINE).u32(line);
      if (fused) return;
      code.op(OpCode::OP_LOC).u32(line).u8(0);
      if (who) code.op(OpCode::OP_CONSTANT).u32(*who);
      code.op(OpCode::OP_DIALOGUE).u8(who ? 1 : 0).u8(0);
    };
    code.op(OpCode::OP_END);
    code.enter(parent);
    code.op(OpCode::OP_VISIT).u32(parent);
    say(skipped, speaker);
    say(skipped, std::nullopt);
    code.op(OpCode::OP_JUMP).u32(0);
    const std::uint32_t jump = code.offset() - 4;
    code.enter(child);
    code.op(OpCode::OP_VISIT).u32(child);
    say(alone, std::nullopt);
    say(spoken, speaker);
    code.op(OpCode::OP_END);
    const std::uint32_t after = code.offset();
    code.op(OpCode::OP_END);
    for (int i = 0; i < 4; ++i) code.program.code[jump + i] = static_cast<std::uint8_t>(after >> (8 * i));
    code.program.code.insert(code.program.code.end(), CODE_PADDING, END_OF_STORY_BYTE);
    SpeakerListener listener;
    auto made = vm_init(io::system_io(), code.program, &listener, TEST_LIMITS);
    ASSERT_TRUE(made.ok());
    Vm& vm = **made;
    ASSERT_TRUE(vm_start(vm, "P.C").ok());
    while (vm.running && !vm.waiting) ASSERT_TRUE(run(vm).ok());
    EXPECT_EQ(listener.said, (std::vector<std::string>{"-: alone", "Ada: spoken"}));
  }
}

TEST(Interpreter, AnExternFunctionRunsTheHostsBindingWhenThereIsOne) {
  const char* source = "extern fn greet |name| {\nreturn \"script \" + name\n}\n=== t {\n:: \"{greet(\"Ada\")}\"\n}\n";
  auto unbound = compile_story(source);
  ASSERT_TRUE(unbound);
  ASSERT_TRUE(vm_start(*unbound->vm, "t").ok());
  ASSERT_TRUE(unbound->run_until_waiting().ok());
  EXPECT_EQ(unbound->listener.lines, std::vector<std::string>{"script Ada"});

  auto bound = compile_story(source);
  ASSERT_TRUE(bound);
  static int calls = 0;
  ExternCall host = [](Value& result, void*, const Value*, std::uint64_t argc) -> Status {
    ++calls;
    result = Value::from_const_string(argc == 1 ? "host" : "?");
    return {};
  };
  EXPECT_EQ(bind_extern_function(*bound->program, "greet", host, &calls), 1u);
  ASSERT_TRUE(vm_start(*bound->vm, "t").ok());
  ASSERT_TRUE(bound->run_until_waiting().ok());
  EXPECT_EQ(bound->listener.lines, std::vector<std::string>{"host"});
  EXPECT_EQ(calls, 1);
}

TEST(Interpreter, AMethodReadAsAValueLeavesNoStrayReceiver) {
  // list.count read twice: once as a value, once as a callee (method and receiver for the
  // call that follows).
  Assembler code;
  std::uint32_t global = code.global("f");
  std::uint32_t name = code.constant(Value::from_const_string("count"));
  code.op(OpCode::OP_LIST).u16(0).op(OpCode::OP_GET_MEMBER).u32(name);
  code.op(OpCode::OP_DECL_GLOBAL).u32(global);
  code.op(OpCode::OP_LIST).u16(0).op(OpCode::OP_GET_METHOD).u32(name);
  Machine machine(code.program);
  ASSERT_TRUE(machine.run_to_end().ok());
  auto* method = machine.vm->globals[global].object_as<BuiltinObject>();
  ASSERT_NE(method, nullptr);
  EXPECT_EQ(method->row.name, "count");
  ASSERT_EQ(machine.vm->stack_count(), 2u);
  EXPECT_TRUE(machine.vm->stack()[0].is_object(ObjectKind::builtin));
  EXPECT_TRUE(machine.vm->stack()[1].is_object(ObjectKind::list));
}

TEST(Interpreter, EachOccurrenceInAFieldDefaultIsCopiedApart) {
  // B.pair's default holds A.inner's list twice: a new B gets two separate lists, and
  // every new instance its own.
  const char* before = R"(
    class A {
        inner = List{1}
    }
    class B {
        pair = List{A.inner, A.inner}
        keyed = Map{"x": A.inner, "y": A.inner}
    }
  )";
  EXPECT_EQ(outcome(R"(
    var b = new B {}
    b.pair[0].add(2)
    b.keyed["x"].add(3)
    var other = new B {}
    :: "{b.pair[0].count()} {b.pair[1].count()} {b.keyed["x"].count()} {b.keyed["y"].count()} {other.pair[0].count()}"
    :: "{B.pair[0].count()} {A.inner.count()}"
  )", before),
            "2 1 2 1 1|1 1");

  // A list that contains itself (twice) is copied as one list that contains itself.
  auto story = compile_story("=== t {\n}\n");
  ASSERT_TRUE(story);
  story->vm->set_collect_on_every_allocation(true);
  auto made = story->vm->make<ListObject>();
  ASSERT_TRUE(made.ok());
  ListObject* cycle = made.value();
  cycle->items = {Value::from_object(cycle), Value::from_number(1), Value::from_object(cycle)};
  ASSERT_TRUE(story->vm->push(Value::from_object(cycle)).ok());
  auto copied = clone_value(*story->vm, Value::from_object(cycle));
  ASSERT_TRUE(copied.ok());
  auto* copy = copied.value().object_as<ListObject>();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, cycle);
  ASSERT_EQ(copy->items.size(), 3u);
  EXPECT_EQ(copy->items[0].as_object(), copy);
  EXPECT_EQ(copy->items[2].as_object(), copy);
}

}  // namespace interpreter_test
}  // namespace bh::vm::testing
