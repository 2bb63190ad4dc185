// Builtin functions and collection and string methods, beyond what the story cases show:
// the edge cases of each, the kind checks, and the change notifications.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "io/hash.h"
#include "vm_test_support.h"

namespace bh::vm::testing {
namespace builtins_test {

// Wraps the body in a bough named t, puts the text of before ahead of it at the top level, plays
// it and boils the result down to one string. Spoken lines are joined with a bar, so lines a and b
// give a|b. When the run fails, the lines already spoken are dropped and only the error text comes
// back, with its hint after a slash if there is one. A story that does not compile returns a fixed
// text, so a table row fails on its own and the loop goes on.
std::string outcome(const std::string& body, const std::string& before = {}) {
  auto story = compile_story(before + "\n=== t {\n" + body + "\n}\n");
  if (!story) return "compile failed";
  EXPECT_TRUE(vm_start(*story->vm, "t").ok());
  // The status is kept rather than asserted, since for many rows the error is the expected result.
  Status ran = story->run_until_waiting();
  std::string lines;
  for (const std::string& line : story->listener.lines) lines += (lines.empty() ? "" : "|") + line;
  if (!ran.ok()) return "error: " + story->vm->error_message + (story->vm->error_hint.empty() ? "" : " / " + story->vm->error_hint);
  return lines;
}

// Several rows fix a rule that is easy to break. Rounding drops the fraction, so 2.5 gives 2 and
// -3.7 gives -3. An empty item list yields nil even when the weights differ in length, so that
// case is decided before the length check. The number 1 does not pass as true in an assertion, and
// a message of the wrong kind does no harm while the assertion holds.
TEST(Builtins, EdgeCasesAndKindChecks) {
  struct Case {
    const char* body;
    const char* expected;
  };
  // Rows that call rnd for a result use equal bounds, which leaves one possible draw and keeps the
  // expected text independent of the seed.
  const Case cases[] = {
      {":: \"{round(2.5)} {round(-0.5)} {round(-3.7)} {abs(-0)}\"", "2 0 -3 0"},
      // NaN, the infinities and values past the 64-bit range all round to the lowest value.
      {":: \"{round(1 / 0) == -9223372036854775808} {round(-1 / 0) == -9223372036854775808} "
       "{round(0 / 0) == -9223372036854775808} {round(99999999999 * 99999999999) == -9223372036854775808}\"",
       "true true true true"},
      // Bounds past the 32-bit range become the lowest 32-bit value before the draw.
      {":: \"{rnd(10000000000, 10000000000) == -2147483648} {rnd(-1 / 0, -1 / 0) == -2147483648}\"", "true true"},
      {":: \"{rnd(3, 3)} {rnd(6, 6) == 6}\"", "3 true"},
      {":: \"{weighted(List{\"a\"}, List{0}) == nil} {weighted(List{}, List{1}) == nil}\"", "true true"},
      {"var x = weighted(List{\"a\", \"b\"}, List{1})",
       "error: 'weighted' expects items and weights to have the same length, but got 2 items and 1 weights"},
      {"assert(1, \"m\")", "error: Assertion Failed: m"},
      {"assert(true, 5)\n:: \"passed\"", "passed"},
      {"var x = cycle(5)", "error: Builtin 'cycle' expects a list, but found 'number'"},
      {"var x = rnd(\"a\", 2)", "error: Builtin 'rnd' expects a number, but found 'const_string'"},
      {":: \"{cycle(List{}) == nil} {shuffle(List{}) == nil} {random(List{}) == nil}\"", "true true true"},
      {"var f = abs\n:: \"{f(1, 2)}\"", "error: Builtin Function expected 1 arguments, but found 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(outcome(c.body), c.expected);
  }
}

// A list's content key hashes each number by a fixed bit pattern (it is stored in saves):
// the low 32 bits of its multiple of 10000, 0 for NaN and products past the 64-bit range.
TEST(Builtins, VariationKeysHashNumbersByTheirScaledBits) {
  auto key_of = [](float number) { return variation_key(std::vector<Value>{Value::from_number(number)}); };
  // The key of plain 0 is the reference for the loop below, where every number must fall back to
  // the same zero bits.
  const std::uint32_t zero = key_of(0);
  // The explicit length is needed because the literal holds zero bytes, and a view made from the
  // bare pointer would end at the first of them.
  EXPECT_EQ(zero, static_cast<std::uint32_t>(io::wyhash(std::string_view("\0\0\0\0", 4))));
  for (float number : {INFINITY, -INFINITY, NAN, 1e30f, -1e30f}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(key_of(number), zero);
  }
  // 1.5 times 10000 is 15000, or 0x3A98, which is hashed low byte first as 98 3A 00 00.
  EXPECT_EQ(key_of(1.5f), static_cast<std::uint32_t>(io::wyhash(std::string_view("\x98\x3A\0\0", 4))));
  // -1 times 10000 is -10000, whose low 32 bits are 0xFFFFD8F0 in two's complement, giving the
  // bytes F0 D8 FF FF.
  EXPECT_EQ(key_of(-1.0f), static_cast<std::uint32_t>(io::wyhash(std::string_view("\xF0\xD8\xFF\xFF", 4))));
}

// Both bounds of rnd are included, so -2 to 2 has five possible values, and 1.9 to 2.9 draws only
// 1 and 2 because the bounds lose their fractions first. Five calls of shuffle on a deck of five
// must give five different items, in each of twenty passes.
TEST(Builtins, RandomDrawsCoverTheirWholeRange) {
  // A fixed seed, set before the story runs, makes the 400 draws repeatable.
  seed_thread_random(99);
  auto story = compile_story(R"(
    var seen = Set{}
    var halves = Set{}
    var deck = List{1, 2, 3, 4, 5}
    var passes_ok = true
    === t {
        for 1..400 |i| {
            seen.add(rnd(-2, 2))
            halves.add(rnd(1.9, 2.9))
        }
        for 1..20 |pass| {
            var drawn = Set{}
            for 1..5 |i| {
                drawn.add(shuffle(deck))
            }
            if drawn.count() != 5 {
                passes_ok = false
            }
        }
        :: "{seen.count()} {halves.count()} {halves.has(1)} {halves.has(2)} {passes_ok}"
    }
  )");
  ASSERT_TRUE(story);
  ASSERT_TRUE(vm_start(*story->vm, "t").ok());
  ASSERT_TRUE(story->run_until_waiting().ok());
  EXPECT_EQ(story->listener.lines, std::vector<std::string>{"5 2 true true true"});
}

TEST(Methods, StringAndCollectionEdgeCases) {
  struct Case {
    const char* body;
    const char* expected;
  };
  // The substr rows show that the end index is included and that both ends are clamped: -3 to 0 on
  // abc gives a, and 1 to 100 gives bc. Splitting by an empty separator gives one part per
  // character, while splitting an empty text still gives one part. The list row removes by value
  // and only the first match, since removing index 1 would leave 1 and 1. Argument counts in the
  // errors include the receiver, so has without arguments reports 1 found.
  const Case cases[] = {
      {":: \"[{\"\\t x \\r\\n\".trim()}] {\"abc\".has(\"\")} {\"abc\".has(\"bc\")}\"", "[x] false true"},
      {":: \"{\"abc\".substr(1, 100)}|{\"abc\".substr(5, 9)}|{\"abc\".substr(2, 1)}|{\"abc\".substr(-3, 0)}\"",
       "bc|||a"},
      {":: \"{\"aaa\".replace(\"aa\", \"b\")} {\"ab\".split(\"\").count()} {\"\".split(\",\").count()} "
       "{\"a,b,\".split(\",\").count()}\"",
       "ba 2 1 3"},
      {":: \"{\"Ärger\".upper()} {\"ÄRGER\".lower()}\"", "ÄRGER Ärger"},
      {"var l = List{1, 2, 1}\nl.remove(1)\n:: \"{l[0]} {l[1]} {l.count()}\"", "2 1 2"},
      {"var m = Map{\"count\": 7}\n:: \"{m.count}\"", "7"},
      // A key that names a method hides it from reads, not from calls.
      {"var m = Map{\"count\": 7, \"add\": 1}\nm.add(\"x\", 2)\n:: \"{m.count} {m[\"count\"]} {m.count()} {m[\"x\"]}\"",
       "7 7 3 2"},
      {"var l = List{}\nl.clear()\nl.add(3)\n:: \"{l.count()} {l[0]}\"", "1 3"},
      {"fn f |x| {\nreturn x.length()\n}\nvar y = f(List{})",
       "error: Unknown method 'length' on list. Valid methods are: count, add, remove, has, clear."},
      {"fn f |x| {\nreturn x.has()\n}\nvar y = f(\"s\")", "error: Builtin Function expected 2 arguments, but found 1"},
      {"fn f |x| {\nreturn x.zzzzzz()\n}\nvar y = f(Set{})",
       "error: Unknown method 'zzzzzz' on set. Valid methods are: count, add, remove, has, clear."},
      {"fn f |x| {\nreturn x.__addmap(1, 2)\n}\nvar y = f(List{})",
       "error: Unknown method '__addmap' on list. Valid methods are: count, add, remove, has, clear."},
      {"fn f |x| {\nreturn x.trim()\n}\n:: \"[{f(List{1})}]\"", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(outcome(c.body), c.expected);
  }
}

TEST(Methods, ACalleeThatIsNoMethodKeepsTheStackInPlace) {
  // The call counts a receiver after its callee; a plain value found there is called
  // with nil as that receiver, never with whatever lay below it on the stack.
  struct Case {
    const char* body;
    const char* expected;
  };
  // These declarations go in through the second parameter of outcome, because they belong at the
  // top level and not inside the bough. The function five takes no parameters, so the nil receiver
  // alone makes its call fail with 1 argument found.
  const std::string classes = "class C {\n x = 5\n}\nfn five || {\n return 5\n}";
  const Case cases[] = {
      {"var o = new C {}\nvar y = o.x()", "error: Cannot call non-function type number"},
      {"var l = List{1}\nvar y = l[0]()", "error: Cannot call non-function type number"},
      {"var m = Map{\"go\": five}\nvar y = m[\"go\"]()", "error: Function expected 0 arguments, but found 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(outcome(c.body, classes), c.expected);
  }
}

// The five expected entries are the add, the remove, the clear, the assignment and the add to the
// newly assigned list. The change to other adds none, and neither does the declaration of bag,
// although the watch is set before the start. Watching goes by the global's name, so it carries
// over to the new list.
TEST(Methods, MutationsOfAWatchedGlobalNotifyTheHost) {
  auto story = compile_story(R"(
    var bag = List{}
    var other = List{}
    === t {
        bag.add(1)
        bag.remove(1)
        bag.clear()
        other.add(2)
        bag = List{5}
        bag.add(6)
    }
  )");
  ASSERT_TRUE(story);
  story->vm->watched_globals.insert("bag");
  ASSERT_TRUE(vm_start(*story->vm, "t").ok());
  ASSERT_TRUE(story->run_until_waiting().ok());
  // The extra parentheses keep the preprocessor from splitting the braced list into separate macro
  // arguments at its commas.
  EXPECT_EQ(story->listener.changes, (std::vector<std::string>{"bag", "bag", "bag", "bag", "bag"}));
}

}  // namespace builtins_test
}  // namespace bh::vm::testing
