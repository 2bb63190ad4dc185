/*
 * Pins the exact text that numbers and runtime values print as, down to spacing and line breaks.
 * The tests build objects on a local heap, wrap them in a Value and compare the resulting string.
 * Where the status or a partial result matters, they print into a writer instead. write_value_text
 * tracks the objects already printed, while print_value with a null set leaves the depth limit as
 * the only stop for a cycle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_objects.h"
#include "vm/opcodes.h"
#include "vm/printer.h"

namespace bh::vm {
namespace printer_test {

using testing::num;
using testing::TestHeap;
using testing::text;

// Rounding starts from the shortest decimal that reads back as the same float, not from the
// float's exact binary value. 123456.7f is stored as 123456.703125, yet has to print as
// 123456.70000. Rounding may also carry into a new leading digit, as 9.999996 does, and negative
// zero keeps its sign.
TEST(FormatNumber, FiveDecimalsFromTheShortestForm) {
  struct Case {
    float number;
    const char* text;
  } cases[] = {
      {3.0f, "3.00000"},
      {0.1f, "0.10000"},
      {2.5e-6f, "0.00000"},
      {5e-6f, "0.00001"},
      {1e10f, "10000000000.00000"},
      {-0.0f, "-0.00000"},
      {1.0f / 3.0f, "0.33333"},
      {2.0f / 3.0f, "0.66667"},
      {-2.5f, "-2.50000"},
      {9.999996f, "10.00000"},
      {123456.7f, "123456.70000"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {std::numeric_limits<float>::infinity(), "inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Comparing texts rather than numbers lets the NaN row work, since NaN is not equal to itself.
    EXPECT_EQ(format_number_fixed(c.number), c.text);
  }
}

TEST(Printer, EveryKind) {
  TestHeap heap;
  auto* enumeration = heap.make<EnumObject>();
  enumeration->name = "Color";
  // Members are counted from zero, so the enum value built with index 1 below prints as
  // Color.Green.
  enumeration->members = {"Red", "Green"};
  auto* klass = heap.make<ClassObject>();
  klass->name = "Hero";
  // The order matters: an instance's values are matched to these fields by position, so "Ada"
  // prints under name and 10 under hp.
  klass->fields = {{"name", Value{}}, {"hp", Value{}}};
  auto* empty_class = heap.make<ClassObject>();
  empty_class->name = "Empty";
  auto* anchor = heap.make<AnchorObject>();
  anchor->set_name("intro.fork");
  // The expected text shows entry first and then visit_global in parentheses: "42 (3)".
  anchor->entry = 42;
  anchor->visit_global = 3;
  auto* builtin = heap.make<BuiltinObject>(Builtin{nullptr, "rnd", 2, false});
  auto* external = heap.make<ExternFunctionObject>();
  external->name = "save_game";
  auto* function = heap.make<FunctionObject>();
  // Two one-byte instructions, so the listing has offsets 0000 and 0001. The opcode names are
  // padded to a common width, and those trailing spaces are part of the expected text.
  function->own({static_cast<std::uint8_t>(OpCode::OP_NIL), static_cast<std::uint8_t>(OpCode::OP_RETURN_VALUE)}, {});

  struct Case {
    // Labels the row in a failure message, because some expected texts span several lines.
    const char* name;
    Value value;
    const char* text;
  } cases[] = {
      {"void", Value{}, "void"},
      {"nil", Value::nil(), "nil"},
      {"bool", Value::from_bool(false), "false"},
      {"number", num(3), "3.00000"},
      {"range", Value::from_range(-3, -1), "-3..-1"},
      {"visit", Value::from_visit(4), "visit 4"},
      {"timestamp", Value::from_timestamp(-12), "timestamp -12"},
      {"const string", text("hello"), "hello"},
      {"reference", Value::reference(), "ref"},
      {"map pair", Value::from_pair(heap.make<PairObject>(num(1), num(2))), "map_pair"},
      {"enum value", Value::from_enum(enumeration, 1), "Color.Green"},
      {"enum", Value::from_object(enumeration), "Color{Red, Green}"},
      {"string", heap.string("a b"), "a b"},
      {"list", heap.list({num(1), heap.string("a"), Value::from_bool(true), Value::nil()}),
       "List{1.00000, a, true, nil}"},
      {"empty collections", heap.list({heap.list(), heap.set(), heap.map()}), "List{List{}, Set{}, Map{}}"},
      {"set", heap.set({num(2), text("x")}), "Set{2.00000, x}"},
      {"map", heap.map({{text("x"), num(1)}, {num(2), heap.list()}}), "Map{x:1.00000, 2.00000:List{}}"},
      {"function", Value::from_object(function), "[fn]\n0000 OP_NIL           \n0001 OP_RETURN_VALUE  \n"},
      {"extern function", Value::from_object(external), "[extern fn] save_game"},
      {"builtin", Value::from_object(builtin), "[builtin] rnd"},
      {"class", Value::from_object(klass), "Hero"},
      {"instance", Value::from_object(heap.make<InstanceObject>(klass, std::vector<Value>{text("Ada"), num(10)})),
       "Hero.instance {\n    name: Ada\n    hp: 10.00000\n}"},
      {"instance without fields", Value::from_object(heap.make<InstanceObject>(empty_class)), "Empty.instance {\n}"},
      {"anchor", Value::from_object(anchor), "[anchor] intro.fork 42 (3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(value_text(c.value), c.text);
  }
}

// Indentation does not grow with depth: the inner instance's field also gets four spaces, and its
// closing brace starts at the margin.
TEST(Printer, NestedInstancesKeepFourSpaces) {
  TestHeap heap;
  auto* klass = heap.make<ClassObject>();
  klass->name = "Box";
  klass->fields = {{"inner", Value{}}};
  Value inner = Value::from_object(heap.make<InstanceObject>(klass, std::vector<Value>{num(1)}));
  Value outer = Value::from_object(heap.make<InstanceObject>(klass, std::vector<Value>{heap.list({inner})}));
  EXPECT_EQ(value_text(outer), "Box.instance {\n    inner: List{Box.instance {\n    inner: 1.00000\n}}\n}");
}

TEST(Printer, RepeatedAndCyclicObjectsPrintCircular) {
  TestHeap heap;
  Value shared = heap.list({num(1)});
  // An object stays marked after its printing ends, so a second mention prints CIRCULAR even
  // though this list contains no cycle.
  EXPECT_EQ(value_text(heap.list({shared, shared})), "List{List{1.00000}, CIRCULAR}");

  Value self = heap.list();
  self.object_as<ListObject>()->items.push_back(self);
  EXPECT_EQ(value_text(self), "List{CIRCULAR}");

  Value map = heap.map();
  ASSERT_TRUE(map.object_as<MapObject>()->map.put(text("me"), map).ok());
  io::StringWriter out;
  ASSERT_TRUE(write_value_text(out, map).ok());  // guarded by a printed set, no endless output
  EXPECT_EQ(out.text(), "Map{me:CIRCULAR}");

  // Strings are not tracked: the same string prints every time.
  Value word = heap.string("w");
  EXPECT_EQ(value_text(heap.list({word, word})), "List{w, w}");
}

TEST(Printer, DeepNestingStopsAtTheDepthLimit) {
  TestHeap heap;
  Value value = heap.list({num(1)});
  // Gives 100001 nested lists. The test relies on this being more than MAX_PRINT_DEPTH, or the
  // dots would never appear.
  for (int i = 0; i < 100000; ++i) value = heap.list({value});
  std::string printed = value_text(value);
  std::string expected;
  for (std::size_t i = 0; i < MAX_PRINT_DEPTH; ++i) expected += "List{";
  expected += "...";
  for (std::size_t i = 0; i < MAX_PRINT_DEPTH; ++i) expected += "}";
  EXPECT_EQ(printed, expected);
  // Without a printed set a cycle is cut by the same limit.
  Value self = heap.list();
  self.object_as<ListObject>()->items.push_back(self);
  io::StringWriter out;
  ASSERT_TRUE(print_value(out, self, nullptr).ok());
  // Each level adds "List{" and "}", six bytes, and the cut adds three dots. A limit of 2 would
  // give "List{List{...}}", 2 * 6 + 3 = 15 bytes.
  EXPECT_EQ(out.text().size(), MAX_PRINT_DEPTH * 6 + 3);
}

TEST(Printer, NanKeyShowsItsValueAsVoid) {
  TestHeap heap;
  // The entry holds 1, but NaN equals no key, itself included, so the expected text shows void, as
  // for a value that a lookup cannot find.
  Value map = heap.map({{num(std::numeric_limits<float>::quiet_NaN()), num(1)}});
  EXPECT_EQ(value_text(map), "Map{nan:void}");
}

// A writer that accepts a fixed number of bytes and then fails.
class ShortWriter final : public TextWriter {
 public:
  explicit ShortWriter(std::size_t room) : m_room(room) {}
  Status write(std::string_view bytes) override {
    // A write is taken whole or not at all: a refused one leaves both the text and the remaining
    // room unchanged. This check also keeps the subtraction below from wrapping.
    if (bytes.size() > m_room) return fail(Error::WriteFailed);
    m_room -= bytes.size();
    text.append(bytes);
    return {};
  }
  std::string text;

 private:
  std::size_t m_room;
};

TEST(Printer, WriterErrorEndsThePrinting) {
  TestHeap heap;
  // "List{" uses five of the seven bytes, and "1.00000" needs seven with two left. The closing
  // brace would still fit, so its absence shows that printing stopped at the error.
  ShortWriter out(7);
  Value list = heap.list({num(1), num(2)});
  Status status = print_value(out, list, nullptr);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), Error::WriteFailed);
  EXPECT_EQ(out.text, "List{");  // the number did not fit whole; nothing after it was tried
  // With no room even the opening text fails, and write_value_text must pass that error on as
  // well.
  ShortWriter tiny(0);
  EXPECT_EQ(write_value_text(tiny, list).error(), Error::WriteFailed);
}

}  // namespace printer_test
}  // namespace bh::vm
