// The operators' full rules, out of the dispatch loop: what `+` does with visit counts and
// texts, arithmetic on timestamps, comparisons of every kind of value, and the messages
// when the kinds do not fit. The loop handles two numbers itself and calls these for
// everything else.

#include <cmath>
#include <limits>

#include "vm/interpreter.h"
#include "vm/opcodes.h"
#include "vm/printer.h"
#include "vm/value_map.h"

namespace bh::vm {

namespace {

inline bool is_text(Value value) noexcept {
  return value.is(ValueTag::const_string) || value.is_object(ObjectKind::string);
}

// The kind a comparison or addition sees: visits are numbers, both string forms are one.
std::string_view operand_kind(Value value) {
  if (value.is(ValueTag::visit)) return "number";
  if (value.is_object(ObjectKind::string)) return "const_string";
  return value_kind_name(value);
}

}  // namespace

std::string Interpreter::printed(Value value) { return value_text(value); }

Result<Value> Interpreter::add_slow(Vm& vm, Value a, Value b) {
  a = visit_as_number(a);
  b = visit_as_number(b);
  if (a.is(ValueTag::number) && b.is(ValueTag::number)) return Value::from_number(a.as_number() + b.as_number());
  std::string_view left;
  std::string_view right;
  if (value_text_of(a, left) && value_text_of(b, right)) return vm.join_texts(a, right);
  return vm.runtime_error("Cannot add types " + std::string(operand_kind(a)) + " and " +
                          std::string(operand_kind(b)) + ": " + printed(a) + " " + printed(b));
}

Result<Value> Interpreter::arithmetic_slow(Vm& vm, std::uint8_t op, Value a, Value b) {
  if (a.is(ValueTag::timestamp) && b.is(ValueTag::timestamp)) {
    // Unsigned arithmetic wraps instead of overflowing; division by zero and the one
    // quotient that does not fit are errors rather than a crash.
    std::int64_t x = a.as_timestamp();
    std::int64_t y = b.as_timestamp();
    auto ux = static_cast<std::uint64_t>(x);
    auto uy = static_cast<std::uint64_t>(y);
    switch (static_cast<OpCode>(op)) {
      case OpCode::OP_SUBTRACT: return Value::from_timestamp(static_cast<std::int64_t>(ux - uy));
      case OpCode::OP_MULTIPLY: return Value::from_timestamp(static_cast<std::int64_t>(ux * uy));
      default: break;
    }
    if (y == 0) return vm.runtime_error("Cannot divide timestamp " + std::to_string(x) + " by zero");
    if (x == std::numeric_limits<std::int64_t>::min() && y == -1) {
      return Value::from_timestamp(static_cast<OpCode>(op) == OpCode::OP_DIVIDE ? x : 0);
    }
    if (static_cast<OpCode>(op) == OpCode::OP_DIVIDE) return Value::from_timestamp(x / y);
    std::int64_t r = x % y;
    if (r != 0 && ((r < 0) != (y < 0))) r += y;  // the result takes the divisor's sign
    return Value::from_timestamp(r);
  }
  a = visit_as_number(a);
  b = visit_as_number(b);
  if (!a.is(ValueTag::number) || !b.is(ValueTag::number)) {
    return vm.runtime_error("Cannot perform binary operation on types of '" + std::string(value_kind_name(a)) +
                            "' and '" + std::string(value_kind_name(b)) + "'");
  }
  float x = a.as_number();
  float y = b.as_number();
  switch (static_cast<OpCode>(op)) {
    case OpCode::OP_SUBTRACT: return Value::from_number(x - y);
    case OpCode::OP_MULTIPLY: return Value::from_number(x * y);
    case OpCode::OP_DIVIDE: return Value::from_number(x / y);
    default: return Value::from_number(number_modulus(x, y));
  }
}

Result<Value> Interpreter::compare_slow(Vm& vm, std::uint8_t op, Value a, Value b) {
  a = visit_as_number(a);
  b = visit_as_number(b);
  bool same_kind = a.tag() == b.tag() || (is_text(a) && is_text(b));
  if (!same_kind) {
    return vm.runtime_error("Cannot compare mismatched types '" + std::string(value_kind_name(a)) + "' and '" +
                            std::string(value_kind_name(b)) + "': " + printed(a) + " " + printed(b));
  }
  auto code = static_cast<OpCode>(op);
  if (code == OpCode::OP_EQUAL) return Value::from_bool(values_equal(a, b));
  if (code == OpCode::OP_NOT_EQUAL) return Value::from_bool(!values_equal(a, b));
  // Ordering: numbers, enum members by declaration, timestamps.
  double x = 0;
  double y = 0;
  if (a.is(ValueTag::number)) {
    x = a.as_number();
    y = b.as_number();
  } else if (a.is(ValueTag::enum_value)) {
    x = a.enum_index();
    y = b.enum_index();
  } else if (a.is(ValueTag::timestamp)) {
    x = static_cast<double>(a.as_timestamp());
    y = static_cast<double>(b.as_timestamp());
  } else {
    return vm.runtime_error("Cannot order values of types '" + std::string(value_kind_name(a)) + "' and '" +
                            std::string(value_kind_name(b)) + "'");
  }
  return Value::from_bool(code == OpCode::OP_GREATER_THAN ? x > y : x >= y);
}

}  // namespace bh::vm
