#pragma once
// Internal to the machine: the pieces of the dispatch loop that live out of line, shared
// by interpreter.cpp (the loop and the core instructions), operators.cpp (the operators'
// full rules), story.cpp (lines, choices and diverts), objects.cpp (construction,
// indexing, property stores, calls of natives) and iteration.cpp. Each helper works on the Vm's own state: the loop stores its cached stack
// count and instruction offset into the Vm before calling one and reloads them afterwards.
//
// A helper that fails has already filled the error record (runtime errors) or returns
// OutOfMemory; a story helper answers whether `run` must return to the host now.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "io/result.h"
#include "vm/vm.h"

namespace bh::vm {

// What a story instruction asks of the loop once it is done.
enum class Flow : std::uint8_t {
  next,       // continue with the frame's (possibly changed) instruction offset
  hand_over,  // a line or a choice set went to the host, or the story ended: return 0
};

class Interpreter {
 public:
  static Status run(Vm& vm);

  // --- Operators beyond two numbers (operators.cpp) ---
  static Result<Value> add_slow(Vm& vm, Value a, Value b);
  static Result<Value> arithmetic_slow(Vm& vm, std::uint8_t op, Value a, Value b);
  static Result<Value> compare_slow(Vm& vm, std::uint8_t op, Value a, Value b);
  static std::string printed(Value value);

  // --- Story instructions (story.cpp); operands already read ---
  // OP_STRING formats constant `operand`; OP_LOC (`is_line`) formats the text of line
  // `operand` of the program's line table, translated when the Vm has a translation.
  static Status format_text(Vm& vm, std::uint32_t operand, std::uint8_t count, bool is_line);
  // OP_STRING [constant] [count] followed by OP_ADD_TO_LOCAL of the stack index `local`,
  // which holds a text: the formatted piece is joined onto it without a string of its own.
  static Status add_format_to_text(Vm& vm, std::size_t local, std::uint32_t constant, std::uint8_t count);
  static Result<Flow> dialogue(Vm& vm, bool has_speaker, std::uint8_t tag_count);
  static Result<Flow> choice(Vm& vm, std::uint32_t target, bool unique, std::uint32_t anchor, std::uint8_t tag_count);
  static Result<Flow> fork(Vm& vm);
  static Result<Flow> divert(Vm& vm, std::uint32_t anchor);
  static void backup(Vm& vm, std::uint32_t return_ip, bool from_fork);
  static Status visit(Vm& vm, std::uint32_t anchor);
  static Result<Flow> end(Vm& vm);
  // The line's instruction at the frame's op start (OP_DIALOGUE, OP_SAY_LINE or
  // OP_SAY_LINE_SPEAKER): its operands read and stepped over, the line said.
  static Result<Flow> line_instruction(Vm& vm);

  // --- Objects (objects.cpp) ---
  static Status set_property(Vm& vm);
  static Status make_list(Vm& vm, std::uint16_t count);
  static Status make_map(Vm& vm, std::uint16_t count);
  static Status make_set(Vm& vm, std::uint16_t count);
  static Status make_instance(Vm& vm, std::uint8_t count);
  // The key on top of the target: an element, member or method. A value read pushes what
  // it finds alone; a callee read pushes a method and its receiver (or a plain value and
  // nil), for the call that counts the receiver among its arguments.
  enum class Use : std::uint8_t { value, callee };
  static Status index(Vm& vm, Use use);
  // Where the member named by constant `name` is in an instance of its class (a field or
  // a method), through the member cache; null when the class has no such member. A hit
  // costs a few instructions; a miss looks the name up and fills the cache.
  // Inlined into the loop: a call there costs more than the hit itself, and makes the loop
  // put the numbers it keeps in registers (see ADD_KEPT) into memory and back around it.
  [[gnu::always_inline]] static const Vm::MemberCacheEntry* member_of(Vm& vm, const InstanceObject& instance,
                                                                      std::uint32_t name) noexcept {
    Vm::MemberCacheEntry& entry = vm.member_cache(instance.klass, name);
    if (entry.klass == instance.klass && entry.name == name) [[likely]] return &entry;
    return cache_member(vm, entry, instance, name) ? &entry : nullptr;
  }
  // The member's value: the field value or the method's function.
  static std::optional<Value> member_value(const InstanceObject& instance, const Vm::MemberCacheEntry& member) noexcept {
    if (!member.is_field) return instance.klass->methods[member.position].function;
    if (member.position >= instance.fields.size()) return std::nullopt;
    return instance.fields[member.position];
  }
  // The field or method of an instance by the name in constant `name`; none when the class
  // has no such member.
  static std::optional<Value> instance_member(Vm& vm, const InstanceObject& instance, std::uint32_t name) noexcept {
    const Vm::MemberCacheEntry* member = member_of(vm, instance, name);
    if (member == nullptr) return std::nullopt;
    return member_value(instance, *member);
  }
  // Calls a builtin, method or extern function; the callee sits below the arguments.
  static Status call_native(Vm& vm, Value callee, std::uint8_t count);

  // --- Iteration (iteration.cpp) ---
  static Status iter_start(Vm& vm);
  static Status iter_next(Vm& vm);
  // The next element into local `slot` of the current frame; false when there is none.
  static Result<bool> iter_next_into(Vm& vm, std::uint16_t slot);

  // --- Access for the helpers ---
  // Looks the name up in the class (fields first) and fills the entry; false for none.
  static bool cache_member(Vm& vm, Vm::MemberCacheEntry& entry, const InstanceObject& instance,
                           std::uint32_t name) noexcept;
  static Value* stack(Vm& vm) noexcept { return vm.m_stack.get(); }
  static std::size_t& stack_count(Vm& vm) noexcept { return vm.m_stack_count; }
  static CallFrame& top_frame(Vm& vm) noexcept { return vm.m_frames[vm.m_frame_count - 1]; }
  static IteratorEntry* iterators(Vm& vm) noexcept { return vm.m_iterators.get(); }
  static std::size_t& iterator_count(Vm& vm) noexcept { return vm.m_iterator_count; }
};

// The item of a list that a number key names (the key with its fraction dropped), or null
// when it names none: the key's whole part is at least 0 and below the count taken as a
// number (so a list longer than 2^24 items is reached as far as numbers reach); a key in
// (-1, 0) names item 0.
[[gnu::always_inline]] inline Value* list_item(ListObject& list, float key) noexcept {
  const std::size_t count = list.items.size();
#if defined(__x86_64__)
  // The processor's truncation to 64 bits gives its one out-of-range answer, the lowest
  // 64-bit number, for a key that is not a number or lies outside that range; that answer
  // and the truncation of every key at or below -1 (above, it is 0) are past any count as
  // unsigned numbers.
  // One conversion and one compare, where a list is read or written in a loop. Past 2^24
  // a count may not be exact as a number, and the key is compared with it as one.
  const auto position = static_cast<std::uint64_t>(_mm_cvttss_si64(_mm_set_ss(key)));
  if (position >= count) return nullptr;
  if (position >= 16777216 && !(key < static_cast<float>(count))) [[unlikely]] return nullptr;
  return &list.items[position];
#else
  if (!(key > -1.0f && key < static_cast<float>(count))) return nullptr;
  const auto position = static_cast<std::size_t>(static_cast<std::int64_t>(key));
  return position < count ? &list.items[position] : nullptr;
#endif
}

// x % y as the language defines it: the remainder takes the sign of the divisor.
[[gnu::always_inline]] inline float number_modulus(float x, float y) noexcept {
  // The common case, a number at or above 0 by a positive divisor with a quotient below
  // 2^24, is worked out in doubles instead of by a library call: the quotient's integer
  // part is the true one or one more (a quotient just below a whole number may round up
  // to it, which leaves a remainder below 0 that one more divisor corrects), its product
  // with the divisor has at most 48 significant bits, and the difference is exact, so the
  // result is fmod's to the bit.
  if (x >= 0.0f && y > 0.0f && y < std::numeric_limits<float>::infinity()) {
    const double quotient = static_cast<double>(x) / static_cast<double>(y);
    if (quotient < 16777216.0) {
      double remainder = static_cast<double>(x) - static_cast<double>(static_cast<std::int64_t>(quotient)) * y;
      if (remainder < 0.0) remainder += y;
      return static_cast<float>(remainder);
    }
  }
  float r = std::fmod(x, y);
  if (x < 0) r = std::fmod(r + y, y);
  return r;
}

// A visit count where a number is wanted (arithmetic, comparisons, switch subjects).
inline Value visit_as_number(Value value) noexcept {
  return value.is(ValueTag::visit) ? Value::from_number(static_cast<float>(value.as_visit())) : value;
}

// An `enumseq` variable only moves forward: a store of an earlier member is ignored.
[[gnu::always_inline]] inline bool sequence_blocks(const Value& old_value, const Value& new_value) noexcept {
  if (!old_value.is(ValueTag::enum_value) || !new_value.is(ValueTag::enum_value)) return false;
  if (old_value.enum_object() != new_value.enum_object()) return false;
  return old_value.enum_object()->is_seq && new_value.enum_index() < old_value.enum_index();
}

// The value of constant `index`, or none when the index is out of range.
inline const Value* constant_at(const Vm& vm, std::uint32_t index) noexcept {
  const auto& constants = vm.program().constants;
  return index < constants.size() ? &constants[index] : nullptr;
}

}  // namespace bh::vm
