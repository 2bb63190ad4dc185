// The dispatch loop and the core instructions: constants and stack shuffling, arithmetic,
// comparison and logic, jumps and switch prongs, globals, locals and captured variables,
// the call and return of script functions, and the fused instructions that join common
// sequences of them. Everything else is dispatched to the out-of-line helpers of
// interpreter.h.
//
// The loop is the hot path. It keeps the stack count, the instruction offset and the top
// frame's code in locals, and dispatches through a table of label addresses (computed
// goto, which both supported compilers provide). Every compiled body ends in the code
// padding (vm/opcodes.h), so an instruction is fetched and its operands read without a
// bounds check: every offset the loop runs from is inside the code, which the jumps and
// the returns from helpers check where they set it. The step budget is counted only where
// execution can repeat (backward jumps, calls, diverts). The common instructions allocate
// nothing. Before any helper runs, the locals are stored back into the Vm (SAVE) and
// afterwards reloaded (LOAD), so the helpers, the collector and the error trace always see
// the true state.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "io/out_of_memory.h"
#include "vm/interpreter.h"
#include "vm/opcodes.h"
#include "vm/value_map.h"

namespace bh::vm {

namespace {

constexpr float EQUAL_EPSILON = 0.00001f;

// The truth of a condition; none for a kind that is neither true nor false.
inline std::optional<bool> truthiness(Value value) noexcept {
  switch (value.tag()) {
    case ValueTag::nil: return false;
    case ValueTag::bool_: return value.as_bool();
    case ValueTag::number: return std::fabs(value.as_number()) > EQUAL_EPSILON;
    case ValueTag::visit: return value.as_visit() != 0;
    default: return std::nullopt;
  }
}

// Two numbers compared by the instruction `op` (one of the four comparisons). `>` is
// asked first: `a < b` compiles to it, and an instruction that decides its comparison at
// run time reaches the loop condition of a walk over a list with one test.
[[gnu::always_inline]] inline bool compare_numbers(OpCode op, float x, float y) noexcept {
  if (op == OpCode::OP_GREATER_THAN) return x > y;
  if (op == OpCode::OP_EQUAL) return std::fabs(x - y) < EQUAL_EPSILON;
  if (op == OpCode::OP_NOT_EQUAL) return !(std::fabs(x - y) < EQUAL_EPSILON);
  return x >= y;
}

// A local and a constant compared as OP_COMPARE_LOCAL_JUMP_IF_FALSE's comparison byte
// says. `i < N`, the head of nearly every counting `while` loop, compiles to `N > i` and
// is tested first, straight, without picking the comparison and the operands' order.
[[gnu::always_inline]] inline bool compare_local_constant(std::uint8_t mode, float local, float constant) noexcept {
  if (mode == (CONSTANT_FIRST | static_cast<std::uint8_t>(OpCode::OP_GREATER_THAN))) [[likely]] return constant > local;
  const auto comparison = static_cast<OpCode>(mode & ~CONSTANT_FIRST);
  return (mode & CONSTANT_FIRST) != 0 ? compare_numbers(comparison, constant, local)
                                      : compare_numbers(comparison, local, constant);
}

[[gnu::always_inline]] inline float arithmetic(OpCode op, float x, float y) noexcept {
  switch (op) {
    case OpCode::OP_ADD: return x + y;
    case OpCode::OP_SUBTRACT: return x - y;
    case OpCode::OP_MULTIPLY: return x * y;
    case OpCode::OP_DIVIDE: return x / y;
    default: return number_modulus(x, y);
  }
}

// The key or the value of a map pair when the name is "key" or "value"; null for any
// other name, which the index helper answers with its error.
[[gnu::always_inline]] inline const Value* pair_part(const PairObject& pair, const Value& name) noexcept {
  if (!name.is(ValueTag::const_string)) return nullptr;
  // Compared byte by byte with the two names, without a library call.
  const std::string_view text = name.as_const_string();
  if (text.size() == 5 && std::memcmp(text.data(), "value", 5) == 0) return &pair.value;
  if (text.size() == 3 && std::memcmp(text.data(), "key", 3) == 0) return &pair.key;
  return nullptr;
}

constexpr Value NIL = Value::nil();

// What `target[key]` reads when no helper is needed: a list item (nil for a key past the
// ends) or a map's value for a key it holds; null for everything else.
[[gnu::always_inline]] inline const Value* quick_read(const Value& target, const Value& key) noexcept {
  if (auto* list = target.object_as<ListObject>(); list != nullptr && key.is(ValueTag::number)) {
    const Value* item = list_item(*list, key.as_number());
    return item != nullptr ? item : &NIL;
  }
  if (auto* map = target.object_as<MapObject>()) return map->map.lookup(key);
  return nullptr;
}

// Stores `value` as `target[key]` when no helper is needed: a list item in range, or a
// map entry that takes no room the map does not have (a growth is counted out of line),
// of a collection no snapshot has seen since it last changed (a snapshot's contents are
// kept by the helper). False, with nothing changed, for everything else.
[[gnu::always_inline]] inline bool quick_store(const Vm& vm, const Value& target, const Value& key,
                                               const Value& value) noexcept {
  if (auto* list = target.object_as<ListObject>()) {
    if (!key.is(ValueTag::number) || !vm.may_change(list->versions)) return false;
    Value* item = list_item(*list, key.as_number());
    if (item == nullptr) return false;
    *item = value;
    return true;
  }
  if (auto* map = target.object_as<MapObject>()) {
    return vm.may_change(map->versions) && map->map.put_in_room(key, value);
  }
  return false;
}

// The kind whose methods a call on `receiver` finds in a method table (lists, maps, sets
// and both forms of text), as the method cache keeps it; NO_METHOD_RECEIVER for every
// other value.
inline std::uint8_t method_receiver_kind(const Value& receiver) noexcept {
  if (receiver.is(ValueTag::const_string)) return static_cast<std::uint8_t>(ObjectKind::string);
  if (!receiver.is_object()) return NO_METHOD_RECEIVER;
  const ObjectKind kind = receiver.as_object()->kind;
  switch (kind) {
    case ObjectKind::list:
    case ObjectKind::map:
    case ObjectKind::set:
    case ObjectKind::string: return static_cast<std::uint8_t>(kind);
    default: return NO_METHOD_RECEIVER;
  }
}

inline bool same_bits(const Value& a, const Value& b) noexcept { return std::memcmp(&a, &b, sizeof(Value)) == 0; }

// The failures of the checks that nearly every instruction makes, out of line so that the
// loop's common paths carry no message building.
[[gnu::cold, gnu::noinline]] Failure local_out_of_range(Vm& vm, std::size_t slot, std::size_t sp, std::size_t base) {
  return vm.runtime_error("Internal error: local variable index " + std::to_string(slot) + " out of range (stack size " +
                          std::to_string(sp) + ", base " + std::to_string(base) + ")");
}

[[gnu::cold, gnu::noinline]] Failure plain_error(Vm& vm, const char* message) { return vm.runtime_error(message); }

}  // namespace

Status Vm::execute() {
  // The run's one boundary.
  Status status = io::out_of_memory_boundary([this] { return Interpreter::run(*this); });
  // An allocation that failed (the heap limit, or the system) stops the story like a
  // runtime error, where it happened; the loop saved its state before every allocation.
  if (status.ok() || status.error() != Error::OutOfMemory || !running) return status;
  std::string message = "Out of memory";
  if (m_heap.limit_reached()) {
    message += ": the story's objects would pass the heap limit of " + std::to_string(m_limits.heap_limit) + " bytes";
  }
  m_heap.clear_limit_reached();
  // The message and trace are recorded as for any runtime error; the status still says
  // that memory ran out.
  (void)runtime_error(std::move(message));
  return fail(Error::OutOfMemory);
}

Status run(Vm& vm) { return vm.execute(); }

Status Interpreter::run(Vm& vm) {
  if (vm.resend_choices) {
    vm.resend_choices = false;
    if (vm.listener() != nullptr) vm.listener()->on_choices(vm, vm.choice_set);
    return {};
  }
  if (!vm.running || vm.waiting) return {};
  if (vm.m_step_starts) {
    vm.m_step_starts = false;
    vm.m_step_left = vm.m_limits.step_budget == 0 ? std::numeric_limits<std::uint64_t>::max() : vm.m_limits.step_budget;
  }

  // Every byte value has an entry: those that are no opcode lead to L_INVALID.
#define BH_INVALID_4 &&L_INVALID, &&L_INVALID, &&L_INVALID, &&L_INVALID
#define BH_INVALID_16 BH_INVALID_4, BH_INVALID_4, BH_INVALID_4, BH_INVALID_4
#define BH_INVALID_64 BH_INVALID_16, BH_INVALID_16, BH_INVALID_16, BH_INVALID_16
  static void* const DISPATCH[256] = {
#define BH_OPCODE_LABEL(name, widths, listing, target, comment) &&L_##name,
#define BH_LINE_LABEL(name, widths, listing, target, comment) &&L_OP_DIALOGUE,
      BH_DISPATCHED_OPCODES(BH_OPCODE_LABEL) BH_LINE_OPCODES(BH_LINE_LABEL)
#undef BH_OPCODE_LABEL
#undef BH_LINE_LABEL
      BH_INVALID_64, BH_INVALID_64, BH_INVALID_16, BH_INVALID_4, BH_INVALID_4, BH_INVALID_4, &&L_INVALID, &&L_INVALID,
      &&L_INVALID,
  };
#undef BH_INVALID_64
#undef BH_INVALID_16
#undef BH_INVALID_4
  static_assert(OPCODE_COUNT + 2 * 64 + 16 + 3 * 4 + 3 == 256, "one dispatch entry per byte value");

  Value* const stack = vm.m_stack.get();
  const Value* const constants = vm.program().constants.data();
  const std::size_t constant_count = vm.program().constants.size();

  std::size_t sp = vm.m_stack_count;
  const std::uint8_t* code = nullptr;
  std::size_t length = 0;
  std::size_t base = 0;
  std::size_t ip = 0;
  std::size_t op_start = 0;  // offset of the instruction being executed
  Value a;
  Value b;
  // The last numbers the adds into a local stored (see ADD_KEPT). The registers they live
  // in do not survive a call, so SAVE, which comes before every helper the loop calls,
  // forgets them (the compiler would otherwise keep them in memory, which is what they
  // are there to avoid): the next add then reads its slot.
  float last_sum = 0.0f;    // `x += e` and `x += y`
  float last_count = 0.0f;  // `x += 1`
  std::uint16_t add_slot = 0;  // the local of OP_ADD_TO_LOCAL, also when OP_ADD_STRING_TO_LOCAL goes on there

// The frame of the function being run.
#define TOP_FRAME() (vm.m_frames[vm.m_frame_count - 1])
#define LOAD_FRAME()                            \
  do {                                          \
    CallFrame& frame_ = TOP_FRAME();            \
    code = frame_.function->code.data();        \
    length = frame_.function->code.size();      \
    base = frame_.slot_base;                    \
    ip = frame_.ip;                             \
  } while (0)
#define SAVE()              \
  do {                      \
    vm.m_stack_count = sp;  \
    TOP_FRAME().ip = ip;    \
    vm.ip = op_start;       \
    last_sum = 0.0f;        \
    last_count = 0.0f;      \
  } while (0)
// After a helper: the state back in locals. A helper may have moved the frame to an
// offset at or past the end of its code (a divert to the end, a jump back up there),
// which ends the story as running off the end does.
#define LOAD()                          \
  do {                                  \
    sp = vm.m_stack_count;              \
    LOAD_FRAME();                       \
    if (ip >= length) STOP_RUNNING();   \
  } while (0)
#define RAISE(message)                \
  do {                                \
    SAVE();                           \
    return vm.runtime_error(message); \
  } while (0)
#define RAISE_PLAIN(message)              \
  do {                                    \
    SAVE();                               \
    return plain_error(vm, (message));    \
  } while (0)
#define PUSH(value)                                                     \
  do {                                                                  \
    if (sp >= STACK_CAPACITY) [[unlikely]] RAISE_PLAIN("Stack is full"); \
    stack[sp++] = (value);                                              \
  } while (0)
#define POP(into)                                                                \
  do {                                                                           \
    if (sp == 0) [[unlikely]] RAISE_PLAIN("Trying to pop an empty stack");       \
    (into) = stack[--sp];                                                        \
  } while (0)
#define NEED(count)                                                                   \
  do {                                                                                \
    if (sp < (count)) [[unlikely]] RAISE_PLAIN("Trying to pop an empty stack");       \
  } while (0)
// Runs an out-of-line helper with the state saved, returns its failure, reloads after.
#define HELPER(call)                                 \
  do {                                               \
    SAVE();                                          \
    Status helper_status_ = (call);                  \
    if (!helper_status_.ok()) return helper_status_; \
    LOAD();                                          \
  } while (0)
// The same for a story helper, which may also hand the story to the host.
#define STORY_HELPER(call)                            \
  do {                                                \
    SAVE();                                           \
    Result<Flow> flow_ = (call);                      \
    if (!flow_.ok()) return fail(flow_.error());      \
    if (flow_.value() == Flow::hand_over) return {};  \
    LOAD();                                           \
  } while (0)
#define STOP_RUNNING()     \
  do {                     \
    SAVE();                \
    vm.running = false;    \
    return {};             \
  } while (0)
// Each instruction ends with its own copy of the fetch, so every one has its own indirect
// jump (and its own branch history) instead of sharing one.
#define DISPATCH_NEXT()         \
  do {                          \
    op_start = ip;              \
    goto *DISPATCH[code[ip++]]; \
  } while (0)
// The opcode byte of the instruction being executed, for handlers that several share.
#define OP() code[op_start]
// One unit of the step budget, where execution can repeat (backward jumps, calls, diverts).
// The budget is counted in the Vm itself, not in a local: the loop has more values than
// registers to hold them, and the frame's base and the stack pointer, which nearly every
// instruction reads, have more use of one than the count, read only here.
// On x86-64 the count down and its test are one subtraction on the count where it lies,
// and a jump on its borrow (the compilers load, test, subtract and store it back).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TICK()                                                                          \
  do {                                                                                  \
    asm goto("subq $1, %0\n\tjb %l[budget_exhausted]" : "+m"(vm.m_step_left) : : "cc" : budget_exhausted); \
  } while (0)
#else
#define TICK()                                                                                         \
  do {                                                                                                 \
    if (__builtin_sub_overflow(vm.m_step_left, 1, &vm.m_step_left)) [[unlikely]] goto budget_exhausted; \
  } while (0)
#endif
// A jump: backward it uses a unit of the step budget; to or past the end of the code it
// ends the story (a backward jump, the common one in loops, lands inside by itself).
#define JUMP_TO(target)                          \
  do {                                           \
    if ((target) <= op_start) {                  \
      TICK();                                    \
    } else if ((target) >= length) {             \
      STOP_RUNNING();                            \
    }                                            \
    ip = (target);                               \
  } while (0)
// Operands, read at `ip`, which then moves past them.
#define READ_U8() (ip += 1, code[ip - 1])
#define READ_U16() (ip += 2, read_u16(code + ip - 2))
#define READ_U32() (ip += 4, read_u32(code + ip - 4))
// The stack index of local `slot` of the current frame, checked against the stack.
#define LOCAL_INDEX(into, slot)                          \
  do {                                                   \
    (into) = base + (slot);                              \
    if ((into) >= sp) [[unlikely]] {                     \
      SAVE();                                            \
      return local_out_of_range(vm, (slot), sp, base);   \
    }                                                    \
  } while (0)
// Pushes local `slot` of the current frame.
#define PUSH_LOCAL(slot)           \
  do {                             \
    std::size_t local_;            \
    LOCAL_INDEX(local_, (slot));   \
    PUSH(stack[local_]);           \
  } while (0)
// A global slot, checked against the globals.
#define CHECK_GLOBAL(slot)                                                                    \
  do {                                                                                        \
    if ((slot) >= vm.globals.size()) {                                                        \
      RAISE("Globals index " + std::to_string(slot) + " is out of bounds of current size " + \
            std::to_string(vm.globals.size()));                                               \
    }                                                                                         \
  } while (0)
// Pushes constant `index`. A function declared `extern` runs the host's binding when
// there is one: its extern object follows it among the constants.
#define PUSH_CONSTANT(index)                                                                                   \
  do {                                                                                                         \
    const std::uint32_t constant_ = (index);                                                                   \
    if (constant_ >= constant_count) {                                                                         \
      RAISE("Constant index " + std::to_string(constant_) + " outside of bounds length " +                     \
            std::to_string(constant_count));                                                                   \
    }                                                                                                          \
    const Value* value_ = &constants[constant_];                                                               \
    if (value_->is_object(ObjectKind::function) && static_cast<const FunctionObject*>(value_->as_object())->is_extern && \
        constant_ + 1 < constant_count) {                                                                      \
      if (auto* external_ = constants[constant_ + 1].object_as<ExternFunctionObject>(); external_ && external_->context) { \
        value_ = &constants[constant_ + 1];                                                                    \
      }                                                                                                        \
    }                                                                                                          \
    PUSH(*value_);                                                                                             \
  } while (0)
// Constant `index` is one of the program's.
#define CHECK_CONSTANT(index)                                                              \
  do {                                                                                     \
    const std::uint32_t constant_ = (index);                                               \
    if (constant_ >= constant_count) {                                                     \
      RAISE("Constant index " + std::to_string(constant_) + " outside of bounds length " + \
            std::to_string(constant_count));                                               \
    }                                                                                      \
  } while (0)
// A reference to constant `index`, checked. Arithmetic reads it where it lies: a copy
// would be tested for its tag in a register, which takes more instructions than a compare
// in memory.
#define CONSTANT_REF(into, index)              \
  CHECK_CONSTANT(index);                       \
  const Value& into = constants[(index)]
// The result of `left op right` into the slot `left` was read from: two numbers here,
// everything else through the operators' full rules (which may allocate a string; the
// operands stay on the stack meanwhile).
#define BINARY_INTO(slot, left, right, operation)                                                \
  do {                                                                                           \
    if (__builtin_expect(Value::both_numbers((left), (right)), 1)) {                             \
      Value::store_number((slot), arithmetic((operation), (left).as_number(), (right).as_number())); \
    } else {                                                                                     \
      const Value left_ = (left);                                                                \
      const Value right_ = (right);                                                              \
      SAVE();                                                                                    \
      Result<Value> result_ = (operation) == OpCode::OP_ADD                                      \
                                  ? add_slow(vm, left_, right_)                                  \
                                  : arithmetic_slow(vm, static_cast<std::uint8_t>(operation), left_, right_); \
      if (!result_.ok()) return fail(result_.error());                                           \
      (slot) = result_.value();                                                                  \
    }                                                                                            \
  } while (0)
// `left += right` into a local, whose number is also kept in `kept` (last_sum or
// last_count): when the slot still holds the number that was kept, the sum starts from
// the register instead of the slot. A loop that adds into a local each round then no
// longer waits for each round's store of it to come back through memory, which for a
// float takes several times as long as the addition. Whether the slot still holds it is
// told by its bits, read as an integer (which does not wait that way), so a write to the
// slot by anything else in between, or a number that only looks equal (-0 and 0), makes
// the sum start from the slot. The result is the same number either way. `store` is how
// the number goes into the slot: replace_number keeps the slot's tag and writes the
// number only, store_number writes the slot whole. `then` runs after the sum either way,
// with `counted` true when the slot then holds a number (always so after the sum of two);
// the sum of two numbers then goes on to the next instruction from here, with its own
// jump.
#define ADD_KEPT(slot, right, kept, store, then)                                                 \
  do {                                                                                           \
    Value& into_ = (slot);                                                                       \
    if (Value::both_numbers(into_, (right))) [[likely]] {                                        \
      const float addend_ = (right).as_number();                                                 \
      if (into_.number_bits() == std::bit_cast<std::uint32_t>(kept)) [[likely]] {                \
        (kept) += addend_;                                                                       \
      } else {                                                                                   \
        (kept) = into_.as_number() + addend_;                                                    \
      }                                                                                          \
      Value::store(into_, (kept));                                                               \
      {                                                                                          \
        [[maybe_unused]] constexpr bool counted = true;                                          \
        then;                                                                                    \
      }                                                                                          \
      DISPATCH_NEXT();                                                                           \
    } else {                                                                                     \
      const Value left_ = into_;                                                                 \
      const Value right_ = (right);                                                              \
      SAVE();                                                                                    \
      Result<Value> result_ = add_slow(vm, left_, right_);                                       \
      if (!result_.ok()) return fail(result_.error());                                           \
      into_ = result_.value();                                                                   \
      {                                                                                          \
        [[maybe_unused]] const bool counted = into_.is(ValueTag::number);                        \
        then;                                                                                    \
      }                                                                                          \
    }                                                                                            \
  } while (0)
// Goes on into instruction `op` when it is the next one, as its dispatch would, with a
// direct jump: for the pairs that make up the rounds of common loops.
#define FOLLOW_INTO(op)                                          \
  do {                                                           \
    if (code[ip] == static_cast<std::uint8_t>(OpCode::op)) {     \
      op_start = ip++;                                           \
      goto L_##op;                                               \
    }                                                            \
  } while (0)
// After `i += 1` into the local at stack index `to`: when the next instruction is the jump
// back to a loop head that compares this same local with a number constant (`while i <
// n`), the jump and the head are made here, on the number just counted, from where each
// stands (the jump takes its unit of the budget, the head decides), and the loop goes on
// into its body or out as they would send it, without reading the local back or checking
// it again (`counted`, from ADD_KEPT, says whether the local holds a number). Any other
// jump goes on into OP_JUMP_TO_COMPARE_LOCAL, which checks everything.
#define LOOP_BACK_AFTER_COUNT(to)                                                                      \
  do {                                                                                                 \
    if (code[ip] == static_cast<std::uint8_t>(OpCode::OP_JUMP_TO_COMPARE_LOCAL)) {                     \
      const std::size_t jump_at_ = ip;                                                                 \
      const std::size_t head_ = read_u32(code + jump_at_ + 1);                                         \
      if (head_ <= jump_at_ && code[head_] == static_cast<std::uint8_t>(OpCode::OP_COMPARE_LOCAL_JUMP_IF_FALSE) && \
          base + read_u16(code + head_ + 2) == (to) && counted) {                                   \
        const std::uint32_t head_constant_ = read_u32(code + head_ + 4);                               \
        if (head_constant_ < constant_count && constants[head_constant_].is(ValueTag::number)) {       \
          op_start = jump_at_;                                                                         \
          ip = jump_at_ + instruction_size(OpCode::OP_JUMP_TO_COMPARE_LOCAL);                          \
          TICK();                                                                                      \
          op_start = head_;                                                                            \
          if (compare_local_constant(code[head_ + 1], stack[(to)].as_number(),                         \
                                     constants[head_constant_].as_number())) [[likely]] {              \
            ip = head_ + instruction_size(OpCode::OP_COMPARE_LOCAL_JUMP_IF_FALSE);                     \
          } else {                                                                                     \
            ip = head_;                                                                                \
            JUMP_TO(read_u32(code + head_ + 8));                                                       \
          }                                                                                            \
          DISPATCH_NEXT();                                                                             \
        }                                                                                              \
      }                                                                                                \
      op_start = ip++;                                                                                 \
      goto L_OP_JUMP_TO_COMPARE_LOCAL;                                                                 \
    }                                                                                                  \
  } while (0)
// The truth of the comparison `op` of the two top values into `into`; both are popped.
#define COMPARE_TOP(into, comparison)                                                            \
  do {                                                                                           \
    NEED(2);                                                                                     \
    if (Value::both_numbers(stack[sp - 2], stack[sp - 1])) {                                     \
      (into) = compare_numbers((comparison), stack[sp - 2].as_number(), stack[sp - 1].as_number()); \
    } else {                                                                                     \
      SAVE();                                                                                    \
      Result<Value> result_ =                                                                    \
          compare_slow(vm, static_cast<std::uint8_t>(comparison), stack[sp - 2], stack[sp - 1]); \
      if (!result_.ok()) return fail(result_.error());                                           \
      (into) = result_.value().as_bool();                                                        \
    }                                                                                            \
    sp -= 2;                                                                                     \
  } while (0)

  LOAD_FRAME();
  if (ip >= length) STOP_RUNNING();
  DISPATCH_NEXT();

budget_exhausted: {
  // The story stops like after a runtime error (message and trace say where), but the
  // host learns that it was the budget. The count went past zero: none is left.
  vm.m_step_left = 0;
  SAVE();
  Failure stopped = vm.runtime_error("Step budget of " + std::to_string(vm.m_limits.step_budget) + " exceeded");
  return fail(stopped.error == Error::RuntimeError ? Error::BudgetExceeded : stopped.error);
}

L_INVALID:
  if (OP() == END_OF_STORY_BYTE) STOP_RUNNING();
  RAISE("Unknown instruction " + std::to_string(OP()) + " at offset " + std::to_string(op_start));

// --- Constants and the stack ---

L_OP_CONSTANT:
  PUSH_CONSTANT(READ_U32());
  DISPATCH_NEXT();

L_OP_POP:
  NEED(1);
  --sp;
  DISPATCH_NEXT();

L_OP_DUP:
  NEED(1);
  a = stack[sp - 1];
  PUSH(a);
  DISPATCH_NEXT();

L_OP_TRUE:
  PUSH(Value::from_bool(true));
  DISPATCH_NEXT();
L_OP_FALSE:
  PUSH(Value::from_bool(false));
  DISPATCH_NEXT();
L_OP_NIL:
  PUSH(Value::nil());
  DISPATCH_NEXT();

// --- Arithmetic, logic and comparisons ---

// The arithmetic and comparison instructions each have their own copy of their handler,
// so the operation is known where two numbers are combined.
#define BINARY_TOP(operation)                                                   \
  do {                                                                          \
    NEED(2);                                                                    \
    BINARY_INTO(stack[sp - 2], stack[sp - 2], stack[sp - 1], (operation));      \
    --sp;                                                                       \
    DISPATCH_NEXT();                                                            \
  } while (0)
L_OP_ADD:
  BINARY_TOP(OpCode::OP_ADD);
L_OP_SUBTRACT:
  BINARY_TOP(OpCode::OP_SUBTRACT);
L_OP_MULTIPLY:
  BINARY_TOP(OpCode::OP_MULTIPLY);
L_OP_DIVIDE:
  BINARY_TOP(OpCode::OP_DIVIDE);
L_OP_MODULUS:
  BINARY_TOP(OpCode::OP_MODULUS);
#undef BINARY_TOP

L_OP_NEGATE:
  NEED(1);
  a = visit_as_number(stack[sp - 1]);
  if (!a.is(ValueTag::number)) RAISE("Cannot negate type '" + std::string(value_kind_name(a)) + "'");
  Value::store_number(stack[sp - 1], -a.as_number());
  DISPATCH_NEXT();

L_OP_NOT: {
  NEED(1);
  // A visit count is true in a condition when it is not 0, so `!cellar` asks "not
  // visited yet"; every kind that is neither true nor false gives false.
  std::optional<bool> truth = truthiness(stack[sp - 1]);
  Value::store_bool(stack[sp - 1], truth.has_value() && !*truth);
  DISPATCH_NEXT();
}

L_OP_OR:
L_OP_AND:
  NEED(2);
  a = stack[sp - 2];
  b = stack[sp - 1];
  if (!a.is(ValueTag::bool_) || !b.is(ValueTag::bool_)) {
    RAISE("Conditionals must be of type bool not types " + std::string(value_kind_name(a)) + " and " +
          std::string(value_kind_name(b)));
  }
  Value::store_bool(stack[sp - 2], OP() == static_cast<std::uint8_t>(OpCode::OP_OR) ? (a.as_bool() || b.as_bool())
                                                                                   : (a.as_bool() && b.as_bool()));
  --sp;
  DISPATCH_NEXT();

#define COMPARE_PUSH(comparison)           \
  do {                                     \
    bool truth_;                           \
    COMPARE_TOP(truth_, (comparison));     \
    Value::store_bool(stack[sp], truth_);  \
    ++sp;                                  \
    DISPATCH_NEXT();                       \
  } while (0)
L_OP_EQUAL:
  COMPARE_PUSH(OpCode::OP_EQUAL);
L_OP_NOT_EQUAL:
  COMPARE_PUSH(OpCode::OP_NOT_EQUAL);
L_OP_GREATER_THAN:
  COMPARE_PUSH(OpCode::OP_GREATER_THAN);
L_OP_GREATER_THAN_EQUAL:
  COMPARE_PUSH(OpCode::OP_GREATER_THAN_EQUAL);
#undef COMPARE_PUSH

// --- Jumps ---

L_OP_JUMP: {
  const std::uint32_t target = READ_U32();
  // Starting at a nested bough: the ancestors run for their effects until the main code
  // (or an ancestor) jumps over the bough whose entry is scheduled next; that jump hands
  // over to the entry. Every other jump, and any jump inside a called function, is plain.
  if (!vm.bough_entry_stack.empty() && vm.m_frame_count == 1) {
    const std::uint32_t entry = vm.bough_entry_stack.back();
    if (entry >= ip && entry < target) {
      vm.bough_entry_stack.pop_back();
      JUMP_TO(entry);
      DISPATCH_NEXT();
    }
  }
  JUMP_TO(target);
  DISPATCH_NEXT();
}

L_OP_JUMP_IF_FALSE: {
  const std::uint32_t target = READ_U32();
  NEED(1);
  const Value& condition = stack[--sp];
  std::optional<bool> truth = truthiness(condition);
  if (!truth) RAISE("Cannot evaluate condition of type '" + std::string(value_kind_name(condition)) + "'");
  if (!*truth) JUMP_TO(target);
  DISPATCH_NEXT();
}

#define COMPARE_JUMP(comparison)                  \
  do {                                            \
    const std::uint32_t target_ = READ_U32();     \
    bool truth_;                                  \
    COMPARE_TOP(truth_, (comparison));            \
    if (!truth_) JUMP_TO(target_);                \
    DISPATCH_NEXT();                              \
  } while (0)
L_OP_EQUAL_JUMP_IF_FALSE:
  COMPARE_JUMP(OpCode::OP_EQUAL);
L_OP_NOT_EQUAL_JUMP_IF_FALSE:
  COMPARE_JUMP(OpCode::OP_NOT_EQUAL);
L_OP_GREATER_THAN_JUMP_IF_FALSE:
  COMPARE_JUMP(OpCode::OP_GREATER_THAN);
L_OP_GREATER_THAN_EQUAL_JUMP_IF_FALSE:
  COMPARE_JUMP(OpCode::OP_GREATER_THAN_EQUAL);
#undef COMPARE_JUMP

// A local and a constant compared (in either order) to decide a jump.
L_OP_COMPARE_LOCAL_JUMP_IF_FALSE: {
  const std::uint8_t mode = READ_U8();
  const std::uint16_t slot = READ_U16();
  const std::uint32_t constant = READ_U32();
  ip += 4;  // past the target, which is read only when the jump is taken
  std::size_t local;
  LOCAL_INDEX(local, slot);
  CHECK_CONSTANT(constant);
  // Each outcome goes on from its own branch, so the comparison decides the jump itself.
  if (Value::both_numbers(stack[local], constants[constant])) [[likely]] {
    // `i < n` (compiled as `n > i`) decides straight from its comparison.
    if (mode == (CONSTANT_FIRST | static_cast<std::uint8_t>(OpCode::OP_GREATER_THAN))) [[likely]] {
      if (constants[constant].as_number() > stack[local].as_number()) DISPATCH_NEXT();
    } else if (compare_local_constant(mode, stack[local].as_number(), constants[constant].as_number())) {
      DISPATCH_NEXT();
    }
  } else {
    const bool constant_first = (mode & CONSTANT_FIRST) != 0;
    const Value& left = constant_first ? constants[constant] : stack[local];
    const Value& right = constant_first ? stack[local] : constants[constant];
    const auto comparison = static_cast<OpCode>(mode & ~CONSTANT_FIRST);
    SAVE();
    Result<Value> compared = compare_slow(vm, static_cast<std::uint8_t>(comparison), left, right);
    if (!compared.ok()) return fail(compared.error());
    if (compared.value().as_bool()) DISPATCH_NEXT();
  }
  JUMP_TO(read_u32(code + ip - 4));
  DISPATCH_NEXT();
}

// A loop's jump back to its head, when the head compares a local with a constant (a
// `while i < n` loop): two numbers are compared here and the loop goes on into its body or
// out, as the head would send it, with one dispatch fewer. Anything else lands on the head
// as the plain jump does, and the head then does its own work.
L_OP_JUMP_TO_COMPARE_LOCAL: {
  const std::uint32_t head = READ_U32();
  if (head > op_start || code[head] != static_cast<std::uint8_t>(OpCode::OP_COMPARE_LOCAL_JUMP_IF_FALSE)) {
    ip = op_start + 1;
    goto L_OP_JUMP;
  }
  TICK();
  // The head lies inside the code, and so do its operands.
  const std::uint8_t mode = code[head + 1];
  const std::size_t local = base + read_u16(code + head + 2);
  const std::uint32_t constant = read_u32(code + head + 4);
  ip = head;
  if (local < sp && constant < constant_count && Value::both_numbers(stack[local], constants[constant])) {
    const bool result = compare_local_constant(mode, stack[local].as_number(), constants[constant].as_number());
    // The head's own jump, made from the head.
    op_start = head;
    const std::uint32_t exit = read_u32(code + head + 8);
    if (result) {
      ip = head + instruction_size(OpCode::OP_COMPARE_LOCAL_JUMP_IF_FALSE);
    } else {
      JUMP_TO(exit);
    }
  }
  DISPATCH_NEXT();
}

L_OP_PRONG: {
  const std::uint32_t target = READ_U32();
  const std::uint8_t count = READ_U8();
  NEED(static_cast<std::size_t>(count) + 1);
  if (count == 0) {
    JUMP_TO(target);
    DISPATCH_NEXT();
  }
  // A visit count is matched as the number it counts, as `==` compares it.
  const Value subject = visit_as_number(stack[sp - count - 1]);
  bool matched = false;
  for (std::size_t i = 0; i < count && !matched; ++i) {
    const Value candidate = stack[sp - 1 - i];
    if (candidate.is(ValueTag::range)) {
      if (!subject.is(ValueTag::number)) continue;
      const std::int32_t s = saturate_i32(subject.as_number());
      const std::int32_t low = std::min(candidate.range_start(), candidate.range_end());
      const std::int32_t high = std::max(candidate.range_start(), candidate.range_end());
      matched = low <= s && s <= high;
    } else {
      matched = values_equal(subject, candidate);
    }
  }
  sp -= count;
  if (matched) JUMP_TO(target);
  DISPATCH_NEXT();
}

// --- Globals, locals and captured variables ---

L_OP_DECL_GLOBAL: {
  const std::uint32_t slot = READ_U32();
  CHECK_GLOBAL(slot);
  POP(a);
  Value& global = vm.globals[slot];
  // A value restored from a save or a snapshot survives the re-run of the declaration.
  if (global.is_void()) {
    global = a;
    vm.global_changed(slot);
    if (a.is_object()) vm.record_object_global(a.as_object(), slot);
  } else if (global.is_object()) {
    vm.record_object_global(global.as_object(), slot);
  }
  DISPATCH_NEXT();
}

L_OP_GET_GLOBAL: {
  const std::uint32_t slot = READ_U32();
  CHECK_GLOBAL(slot);
  PUSH(vm.globals[slot]);
  DISPATCH_NEXT();
}

L_OP_SET_GLOBAL: {
  const std::uint32_t slot = READ_U32();
  CHECK_GLOBAL(slot);
  POP(a);
  const Value old_value = vm.globals[slot];
  if (sequence_blocks(old_value, a)) DISPATCH_NEXT();
  vm.globals[slot] = a;
  vm.global_changed(slot);
  if (!vm.watched_globals.empty() && vm.listener() != nullptr && slot < vm.program().global_names.size()) {
    // What follows calls out of the loop, as a helper does.
    SAVE();
    const std::string_view name = vm.program().global_names[slot].name();
    if (vm.watched_globals.contains(name)) {
      // A collection stored here later tells the host of its changes too.
      if (a.is_object()) vm.record_object_global(a.as_object(), slot);
      if (!values_equal(old_value, a)) vm.listener()->on_value_changed(vm, name, vm.globals[slot]);
    }
  }
  DISPATCH_NEXT();
}

L_OP_GET_LOCAL: {
  const std::uint16_t slot = READ_U16();
  PUSH_LOCAL(slot);
  DISPATCH_NEXT();
}

// The value is stored from where it lies: a copy would go through memory and be read
// back in parts, which waits until the copy's store has drained.
L_OP_SET_LOCAL: {
  const std::uint16_t slot = READ_U16();
  NEED(1);
  --sp;
  std::size_t local;
  LOCAL_INDEX(local, slot);
  if (!sequence_blocks(stack[local], stack[sp])) stack[local] = stack[sp];
  DISPATCH_NEXT();
}

L_OP_GET_UPVALUE:
L_OP_SET_UPVALUE: {
  const std::uint8_t depth = READ_U8();
  const std::uint16_t slot = READ_U16();
  const bool reading = OP() == static_cast<std::uint8_t>(OpCode::OP_GET_UPVALUE);
  if (depth >= vm.m_frame_count) {
    RAISE(reading ? "Cannot read captured variable: its frame has already returned"
                  : "Cannot write captured variable: its frame has already returned");
  }
  const CallFrame& owner = vm.m_frames[vm.m_frame_count - 1 - depth];
  const std::size_t captured = owner.slot_base + slot;
  if (reading) {
    if (captured >= sp) RAISE("Cannot read captured variable: its slot " + std::to_string(slot) + " is out of range");
    PUSH(stack[captured]);
    DISPATCH_NEXT();
  }
  POP(a);
  if (captured >= sp) RAISE("Cannot write captured variable: its slot " + std::to_string(slot) + " is out of range");
  stack[captured] = a;
  DISPATCH_NEXT();
}

// --- Fused reads and arithmetic ---

L_OP_GET_LOCAL_2: {
  const std::uint16_t first = READ_U16();
  const std::uint16_t second = READ_U16();
  PUSH_LOCAL(first);
  PUSH_LOCAL(second);
  DISPATCH_NEXT();
}

L_OP_GET_LOCAL_CONSTANT: {
  const std::uint16_t slot = READ_U16();
  const std::uint32_t constant = READ_U32();
  PUSH_LOCAL(slot);
  PUSH_CONSTANT(constant);
  DISPATCH_NEXT();
}

L_OP_CONSTANT_GET_LOCAL: {
  const std::uint32_t constant = READ_U32();
  const std::uint16_t slot = READ_U16();
  PUSH_CONSTANT(constant);
  PUSH_LOCAL(slot);
  DISPATCH_NEXT();
}

// OP_CONSTANT_GET_LOCAL, then OP_ADD_CONSTANT or OP_SUBTRACT_CONSTANT on the local it
// pushed (`f(n - 1)`: the callee, then its argument): both at once when the local and
// the second constant are numbers and the first constant is no extern function, which
// the push would replace by its binding; otherwise the first runs on its own. Only the
// fusion pass makes this instruction, and only where the add or the subtraction follows
// in place; both constants are the program's (the compiler's fuzzer checks all three), so
// their places in the table are not checked again here.
L_OP_CONSTANT_GET_LOCAL_ARITHMETIC: {
  constexpr std::size_t SECOND_AT = instruction_size(OpCode::OP_CONSTANT_GET_LOCAL);
  const std::uint8_t second = code[op_start + SECOND_AT];
  const std::uint32_t pushed = read_u32(code + op_start + 1);
  const std::size_t local = base + read_u16(code + op_start + 5);
  const std::uint32_t operand = read_u32(code + op_start + SECOND_AT + 1);
  if ((second == static_cast<std::uint8_t>(OpCode::OP_ADD_CONSTANT) ||
       second == static_cast<std::uint8_t>(OpCode::OP_SUBTRACT_CONSTANT)) &&
      local < sp && sp <= STACK_CAPACITY - 2) [[likely]] {
    const Value& value = constants[pushed];
    const bool bound = value.is_object(ObjectKind::function) &&
                       static_cast<const FunctionObject*>(value.as_object())->is_extern;
    if (!bound && Value::both_numbers(stack[local], constants[operand])) [[likely]] {
      const float number = stack[local].as_number();
      const float by = constants[operand].as_number();
      stack[sp] = value;
      Value::store_number(stack[sp + 1],
                          second == static_cast<std::uint8_t>(OpCode::OP_ADD_CONSTANT) ? number + by : number - by);
      sp += 2;
      op_start += SECOND_AT;
      ip = op_start + instruction_size(OpCode::OP_ADD_CONSTANT);
      // The call that most often follows (`f(n - 1)`) with a direct jump.
      FOLLOW_INTO(OP_CALL);
      DISPATCH_NEXT();
    }
  }
  goto L_OP_CONSTANT_GET_LOCAL;
}

// The top value, or a local pushed first, combined with a constant.
#define CONSTANT_ARITHMETIC(operation)                               \
  do {                                                               \
    const std::uint32_t operand_ = READ_U32();                       \
    NEED(1);                                                         \
    CONSTANT_REF(constant_value_, operand_);                         \
    BINARY_INTO(stack[sp - 1], stack[sp - 1], constant_value_, (operation)); \
    DISPATCH_NEXT();                                                 \
  } while (0)
#define LOCAL_CONSTANT_ARITHMETIC(operation)                         \
  do {                                                               \
    const std::uint16_t slot_ = READ_U16();                          \
    const std::uint32_t operand_ = READ_U32();                       \
    CONSTANT_REF(constant_value_, operand_);                         \
    PUSH_LOCAL(slot_);                                               \
    BINARY_INTO(stack[sp - 1], stack[sp - 1], constant_value_, (operation)); \
    DISPATCH_NEXT();                                                 \
  } while (0)
L_OP_ADD_CONSTANT:
  CONSTANT_ARITHMETIC(OpCode::OP_ADD);
L_OP_SUBTRACT_CONSTANT:
  CONSTANT_ARITHMETIC(OpCode::OP_SUBTRACT);
L_OP_ADD_LOCAL_CONSTANT:
  LOCAL_CONSTANT_ARITHMETIC(OpCode::OP_ADD);
L_OP_SUBTRACT_LOCAL_CONSTANT:
  LOCAL_CONSTANT_ARITHMETIC(OpCode::OP_SUBTRACT);
#undef CONSTANT_ARITHMETIC
#undef LOCAL_CONSTANT_ARITHMETIC

// `x += e` as a statement: the sum goes straight into the local. While a string is
// joined, the addend stays on the stack.
L_OP_ADD_TO_LOCAL:
  add_slot = READ_U16();
add_to_local: {
  NEED(1);
  std::size_t local;
  --sp;
  LOCAL_INDEX(local, add_slot);
  ++sp;
  ADD_KEPT(stack[local], stack[sp - 1], last_sum, replace_number, --sp);
  DISPATCH_NEXT();
}

// `text += "...{x}..."` as a statement: onto a text in the local, the formatted piece is
// joined without becoming a string of its own. Anything else formats the piece and adds
// it as the two instructions would.
L_OP_ADD_STRING_TO_LOCAL: {
  add_slot = READ_U16();
  const std::uint32_t format = READ_U32();
  const std::uint8_t count = READ_U8();
  const std::size_t local = base + add_slot;
  if (sp >= count && local < sp - count &&
      (stack[local].is(ValueTag::const_string) || stack[local].is_object(ObjectKind::string))) [[likely]] {
    HELPER(add_format_to_text(vm, local, format, count));
    DISPATCH_NEXT();
  }
  HELPER(format_text(vm, format, count, false));
  goto add_to_local;
}

L_OP_ADD_LOCAL_TO_LOCAL: {
  const std::size_t frame_base = base;
  const std::size_t to = frame_base + READ_U16();
  const std::size_t from = frame_base + READ_U16();
  if (to >= sp || from >= sp) [[unlikely]] {
    SAVE();
    return local_out_of_range(vm, to >= sp ? to - frame_base : from - frame_base, sp, frame_base);
  }
  // `sum += i` is often the whole body of a loop over a range, whose next round follows
  // with a direct jump instead of a dispatch.
  ADD_KEPT(stack[to], stack[from], last_sum, replace_number, FOLLOW_INTO(OP_ITER_COUNT_LOCAL));
  DISPATCH_NEXT();
}

// `sum += i` as the last statement of a loop over a range, the round's bytes in place
// after it (only the fusion pass makes this instruction, and only there, with the round's
// local above a slot for its count: that is not checked again here, and the compiler's
// fuzzer checks it): two numbers are added and the range's next number goes into the
// loop's local, with the checks of both made once. Anything but numbers and a count, and
// every check that fails, go the way of the two instructions.
L_OP_ADD_LOCAL_TO_LOCAL_RANGE: {
  constexpr std::size_t ROUND_AT = instruction_size(OpCode::OP_ADD_LOCAL_TO_LOCAL);
  const std::size_t frame_base = base;
  const std::size_t to = frame_base + read_u16(code + ip);
  const std::size_t from = frame_base + read_u16(code + ip + 2);
  const std::uint16_t slot = read_u16(code + op_start + ROUND_AT + 1);
  const std::size_t local = frame_base + slot;
  if (to < sp && from < sp && local < sp) [[likely]] {
    Value& into = stack[to];
    const Value& addend = stack[from];
    Value& count = stack[local - 1];
    if (Value::both_numbers(into, addend) && count.is(ValueTag::range)) [[likely]] {
      Value::replace_number(into, into.as_number() + addend.as_number());
      // The round, from where it stands.
      op_start += ROUND_AT;
      const std::int64_t number = count.count_next();
      if (number > count.count_last()) [[unlikely]] {
        ip = op_start + instruction_size(OpCode::OP_ITER_COUNT_LOCAL);
        DISPATCH_NEXT();
      }
      Value::advance_count(count, number + 1);
      Value& item = stack[local];
      if (item.is(ValueTag::number)) [[likely]] {
        Value::replace_number(item, static_cast<float>(number));
      } else {
        Value::store_number(item, static_cast<float>(number));
      }
      // The body lies at or before the round (the compiler puts it there, and the fuzzer
      // checks it): the jump back takes its unit of the budget and stays in the code.
      TICK();
      ip = read_u32(code + op_start + 3);
      DISPATCH_NEXT();
    }
  }
  goto L_OP_ADD_LOCAL_TO_LOCAL;
}

L_OP_ADD_CONSTANT_TO_LOCAL: {
  const std::uint16_t target = READ_U16();
  const std::uint32_t constant = READ_U32();
  std::size_t to;
  LOCAL_INDEX(to, target);
  CONSTANT_REF(addend, constant);
  // A counter (`i += 1`) is often read whole right after (pushed as a key or an argument),
  // which a store of its number alone would hold up: it is stored whole. It is also most
  // often the last statement of a `while` loop's body, followed by the jump back to the
  // loop's head, which then follows with a direct jump instead of a dispatch.
  ADD_KEPT(stack[to], addend, last_count, store_number, LOOP_BACK_AFTER_COUNT(to));
  DISPATCH_NEXT();
}

// `i += k` followed by the jump back to a loop head that compares `i` with a constant
// (`while i <= n`, `while i != n`, ...): the count, the jump and the head's comparison at
// once, on the number just counted, without reading the local back. Only the fusion pass
// makes this instruction, and only where it has seen that shape: the jump's bytes stay in
// place after the count, its head lies before it and compares this local with a
// constant, and both constants are numbers of the program's; none of that is checked
// again here. A local that holds no number goes the way of the two instructions.
// OP_COUNT_TO_LESS_LOCAL is the same for the common head `i < n` (compiled as `n > i`),
// which it decides without reading the head's comparison byte.
#define COUNT_TO_HEAD(continues)                                                              \
  do {                                                                                        \
    const std::size_t to = base + read_u16(code + ip);                                        \
    const Value& step = constants[read_u32(code + ip + 2)];                                   \
    const std::size_t jump_at = ip + 6;                                                       \
    const std::uint32_t head = read_u32(code + jump_at + 1);                                  \
    const Value& limit = constants[read_u32(code + head + 4)];                                \
    if (to < sp) [[likely]] {                                                                 \
      Value& counter = stack[to];                                                             \
      if (Value::both_numbers(counter, step)) [[likely]] {                                    \
        /* Stored whole: a counter is often read whole right after (pushed, or stored as an   \
           item), which a store of its number alone would hold up. */                         \
        const float counted = counter.as_number() + step.as_number();                         \
        Value::store_number(counter, counted);                                                \
        op_start = jump_at;                                                                   \
        TICK();                                                                               \
        op_start = head;                                                                      \
        if (continues) {                                                                      \
          ip = head + instruction_size(OpCode::OP_COMPARE_LOCAL_JUMP_IF_FALSE);               \
          DISPATCH_NEXT();                                                                    \
        }                                                                                     \
        ip = head;                                                                            \
        JUMP_TO(read_u32(code + head + 8));                                                   \
        DISPATCH_NEXT();                                                                      \
      }                                                                                       \
    }                                                                                         \
    goto L_OP_ADD_CONSTANT_TO_LOCAL;                                                          \
  } while (0)
L_OP_COUNT_TO_COMPARE_LOCAL: {
  COUNT_TO_HEAD(compare_local_constant(code[head + 1], counted, limit.as_number()));
}
L_OP_COUNT_TO_LESS_LOCAL: {
  COUNT_TO_HEAD(__builtin_expect(limit.as_number() > counted, 1));
}
#undef COUNT_TO_HEAD

// --- Objects: construction, indexing, members, property stores ---

L_OP_STRING:
L_OP_LOC: {
  const std::uint32_t format = READ_U32();
  const std::uint8_t count = READ_U8();
  HELPER(format_text(vm, format, count, OP() == static_cast<std::uint8_t>(OpCode::OP_LOC)));
  DISPATCH_NEXT();
}

L_OP_LIST: {
  const std::uint16_t count = READ_U16();
  HELPER(make_list(vm, count));
  DISPATCH_NEXT();
}

L_OP_MAP: {
  const std::uint16_t count = READ_U16();
  HELPER(make_map(vm, count));
  DISPATCH_NEXT();
}

L_OP_SET: {
  const std::uint16_t count = READ_U16();
  HELPER(make_set(vm, count));
  DISPATCH_NEXT();
}

L_OP_INSTANCE: {
  const std::uint8_t count = READ_U8();
  HELPER(make_instance(vm, count));
  DISPATCH_NEXT();
}

L_OP_RANGE: {
  NEED(2);
  const Value& start = stack[sp - 1];  // the start is on top
  const Value& end = stack[sp - 2];
  if (!start.is(ValueTag::number) || !end.is(ValueTag::number)) {
    RAISE("Range must be two number, found '" + std::string(value_kind_name(start)) + "' and '" +
          std::string(value_kind_name(end)) + "'");
  }
  stack[sp - 2] = Value::from_range(saturate_i32(start.as_number()), saturate_i32(end.as_number()));
  --sp;
  DISPATCH_NEXT();
}

L_OP_INDEX:
  HELPER(index(vm, Use::callee));
  DISPATCH_NEXT();

// A value read: an instance field, a list item or a map value is answered here, every
// other case (and every miss, with its error and hint) out of line.
L_OP_GET_INDEX: {
  NEED(2);
  if (const Value* read = quick_read(stack[sp - 2], stack[sp - 1])) {
    stack[sp - 2] = *read;
    --sp;
    DISPATCH_NEXT();
  }
  HELPER(index(vm, Use::value));
  DISPATCH_NEXT();
}

// obj.name read as a value, or as the callee of the call that follows: an instance's
// member, a map pair's key or value, and a method found before for the receiver's kind
// are answered here, everything else out of line. The receiver is a copy of its own, kept
// for the callee's receiver slot.
#define MEMBER_OF_TOP(name, use)                                                                                     \
  do {                                                                                                               \
    const Value receiver_ = stack[sp - 1];                                                                           \
    if (auto* instance_ = receiver_.object_as<InstanceObject>()) {                                                   \
      if (std::optional<Value> member_ = instance_member(vm, *instance_, (name))) {                                  \
        stack[sp - 1] = *member_;                                                                                    \
        if ((use) == Use::callee) PUSH(member_->is_object(ObjectKind::function) ? receiver_ : Value::nil());         \
        DISPATCH_NEXT();                                                                                             \
      }                                                                                                              \
    } else if (receiver_.is(ValueTag::map_pair) && (name) < constant_count && sp < STACK_CAPACITY) {                 \
      if (const Value* part_ = pair_part(*receiver_.as_pair(), constants[(name)])) {                                 \
        stack[sp - 1] = *part_;                                                                                      \
        if ((use) == Use::callee) PUSH(Value::nil());                                                                \
        DISPATCH_NEXT();                                                                                             \
      }                                                                                                              \
    }                                                                                                                \
    const std::uint8_t receiver_kind_ = (use) == Use::callee ? method_receiver_kind(receiver_) : NO_METHOD_RECEIVER; \
    if (receiver_kind_ != NO_METHOD_RECEIVER) {                                                                      \
      const Vm::MethodCacheEntry& cached_ = vm.method_cache((name), receiver_kind_);                                 \
      if (cached_.name == (name) && cached_.kind == receiver_kind_) {                                                \
        stack[sp - 1] = cached_.method;                                                                              \
        PUSH(receiver_);                                                                                             \
        DISPATCH_NEXT();                                                                                             \
      }                                                                                                              \
    }                                                                                                                \
    PUSH_CONSTANT(name);                                                                                             \
    HELPER(index(vm, (use)));                                                                                        \
    /* A method from a table comes with the receiver itself (a map's entry, with nil). */                            \
    if (receiver_kind_ != NO_METHOD_RECEIVER && stack[sp - 2].is_object(ObjectKind::builtin) &&                      \
        static_cast<const BuiltinObject*>(stack[sp - 2].as_object())->row.is_method &&                               \
        same_bits(stack[sp - 1], receiver_)) {                                                                       \
      vm.method_cache((name), receiver_kind_) = Vm::MethodCacheEntry{(name), receiver_kind_, stack[sp - 2]};         \
    }                                                                                                                \
  } while (0)

L_OP_GET_MEMBER: {
  const std::uint32_t name = READ_U32();
  NEED(1);
  MEMBER_OF_TOP(name, Use::value);
  DISPATCH_NEXT();
}

L_OP_GET_METHOD: {
  const std::uint32_t name = READ_U32();
  NEED(1);
  MEMBER_OF_TOP(name, Use::callee);
  DISPATCH_NEXT();
}

L_OP_GET_LOCAL_MEMBER:
L_OP_GET_LOCAL_METHOD: {
  const std::uint16_t slot = READ_U16();
  const std::uint32_t name = READ_U32();
  PUSH_LOCAL(slot);
  MEMBER_OF_TOP(name, OP() == static_cast<std::uint8_t>(OpCode::OP_GET_LOCAL_METHOD) ? Use::callee : Use::value);
  DISPATCH_NEXT();
}

// `c.n += 1` as a statement. The opcode stands in for the OP_GET_LOCAL_MEMBER of the
// sequence OP_GET_LOCAL_MEMBER, OP_ADD_CONSTANT, OP_SET_LOCAL_MEMBER (the other two stay
// in place after it): the read, the sum and the store in one dispatch, when the field and
// the constant are numbers. In every other case (and in code where the two others are not
// there, or name another member) the three run one by one.
L_OP_ADD_CONSTANT_TO_LOCAL_MEMBER: {
  constexpr std::size_t ADD_AT = instruction_size(OpCode::OP_GET_LOCAL_MEMBER);
  constexpr std::size_t STORE_AT = ADD_AT + instruction_size(OpCode::OP_ADD_CONSTANT);
  const std::uint8_t* const head = code + op_start;
  // The opcode at ADD_AT lies in the padding of the head's code; once it is no padding
  // byte, the store's bytes lie in the padding of that one.
  if (head[ADD_AT] == static_cast<std::uint8_t>(OpCode::OP_ADD_CONSTANT) &&
      head[STORE_AT] == static_cast<std::uint8_t>(OpCode::OP_SET_LOCAL_MEMBER) &&
      std::memcmp(head + 1, head + STORE_AT + 1, 6) == 0) {
    const std::size_t local = base + read_u16(head + 1);
    const std::uint32_t constant = read_u32(head + ADD_AT + 1);
    // The sequence would push the field: with a full stack it fails as the sequence does.
    if (local < sp && sp < STACK_CAPACITY && constant < constant_count) {
      if (auto* instance = stack[local].object_as<InstanceObject>()) {
        const Vm::MemberCacheEntry* member = member_of(vm, *instance, read_u32(head + 3));
        if (member != nullptr && member->is_field && member->position < instance->fields.size() &&
            vm.may_change(instance->versions)) {
          Value& field = instance->fields[member->position];
          if (Value::both_numbers(field, constants[constant])) {
            Value::store_number(field, field.as_number() + constants[constant].as_number());
            ip = op_start + STORE_AT + instruction_size(OpCode::OP_SET_LOCAL_MEMBER);
            DISPATCH_NEXT();
          }
        }
      }
    }
  }
  goto L_OP_GET_LOCAL_MEMBER;
}
#undef MEMBER_OF_TOP

// `items[i]` read, with both in locals: what needs no helper is read here (the two read
// in place: a copy of a slot would go through memory and be read back in parts, which
// waits until the copy's store has drained); everything else pushes the two and reads as
// OP_GET_INDEX does. The sequence pushes two values, so with no room for both it fails
// there as the sequence does.
L_OP_GET_LOCAL_INDEX_LOCAL: {
  const std::size_t target = base + READ_U16();
  const std::size_t key = base + READ_U16();
  if (target < sp && key < sp && sp <= STACK_CAPACITY - 2) [[likely]] {
    if (const Value* read = quick_read(stack[target], stack[key])) {
      stack[sp++] = *read;
      DISPATCH_NEXT();
    }
  }
  PUSH_LOCAL(target - base);
  PUSH_LOCAL(key - base);
  goto L_OP_GET_INDEX;
}

// `items[i] = value` with both in locals and the value on top: what needs no helper is
// stored here; everything else pushes the two and stores as OP_SET_PROPERTY does.
L_OP_SET_LOCAL_INDEX_LOCAL: {
  const std::size_t target = base + READ_U16();
  const std::size_t key = base + READ_U16();
  if (sp >= 1 && target < sp && key < sp && sp <= STACK_CAPACITY - 2) [[likely]] {
    if (quick_store(vm, stack[target], stack[key], stack[sp - 1])) {
      --sp;
      DISPATCH_NEXT();
    }
  }
  PUSH_LOCAL(target - base);
  PUSH_LOCAL(key - base);
  goto L_OP_SET_PROPERTY;
}

// The next three stand in for the first instruction of a pair whose second stays in place
// after it (`x = items[i]`, `items[j] = items[i]`, `items[i] = x`): both are done at once
// when the read and the store need no helper, and when the second is where it should be
// (hand-built code may have something else there). Otherwise the first runs on its own,
// and the second after it. The sequence's own pushes need their room on the stack; a
// local at or above the stack count fails over to the two instructions, which raise the
// error there is.
#define PAIRED_WITH(offset, op) (code[op_start + (offset)] == static_cast<std::uint8_t>(OpCode::op))

// OP_GET_LOCAL_INDEX_LOCAL [target] [key], then OP_SET_LOCAL [slot].
L_OP_GET_LOCAL_INDEX_LOCAL_TO_LOCAL: {
  constexpr std::size_t STORE_AT = instruction_size(OpCode::OP_GET_LOCAL_INDEX_LOCAL);
  const std::size_t target = base + read_u16(code + op_start + 1);
  const std::size_t key = base + read_u16(code + op_start + 3);
  const std::size_t into = base + read_u16(code + op_start + STORE_AT + 1);
  if (PAIRED_WITH(STORE_AT, OP_SET_LOCAL) && target < sp && key < sp && into < sp && sp <= STACK_CAPACITY - 2) {
    if (const Value* read = quick_read(stack[target], stack[key])) {
      if (!sequence_blocks(stack[into], *read)) stack[into] = *read;
      ip = op_start + STORE_AT + instruction_size(OpCode::OP_SET_LOCAL);
      DISPATCH_NEXT();
    }
  }
  goto L_OP_GET_LOCAL_INDEX_LOCAL;
}

// OP_GET_LOCAL_INDEX_LOCAL [target] [key], then OP_SET_LOCAL_INDEX_LOCAL of another item.
L_OP_GET_LOCAL_INDEX_LOCAL_TO_INDEX: {
  constexpr std::size_t STORE_AT = instruction_size(OpCode::OP_GET_LOCAL_INDEX_LOCAL);
  const std::size_t target = base + read_u16(code + op_start + 1);
  const std::size_t key = base + read_u16(code + op_start + 3);
  const std::size_t to_target = base + read_u16(code + op_start + STORE_AT + 1);
  const std::size_t to_key = base + read_u16(code + op_start + STORE_AT + 3);
  if (PAIRED_WITH(STORE_AT, OP_SET_LOCAL_INDEX_LOCAL) && target < sp && key < sp && to_target < sp && to_key < sp &&
      sp <= STACK_CAPACITY - 3) {
    if (const Value* read = quick_read(stack[target], stack[key])) {
      const Value moved = *read;
      if (quick_store(vm, stack[to_target], stack[to_key], moved)) {
        ip = op_start + STORE_AT + instruction_size(OpCode::OP_SET_LOCAL_INDEX_LOCAL);
        DISPATCH_NEXT();
      }
    }
  }
  goto L_OP_GET_LOCAL_INDEX_LOCAL;
}

// OP_GET_LOCAL_INDEX_LOCAL [target] [key], then OP_ADD_TO_LOCAL: an item or a map's value
// that is a number added into a local that holds one, without the push and the pop. Only
// the fusion pass makes this instruction, and only before OP_ADD_TO_LOCAL: that is not
// checked again here (the compiler's fuzzer checks it in every program it makes).
L_OP_ADD_INDEX_LOCAL_TO_LOCAL: {
  constexpr std::size_t ADD_AT = instruction_size(OpCode::OP_GET_LOCAL_INDEX_LOCAL);
  const std::size_t target = base + read_u16(code + op_start + 1);
  const std::size_t key = base + read_u16(code + op_start + 3);
  const std::size_t into = base + read_u16(code + op_start + ADD_AT + 1);
  if (std::max(std::max(target, key), into) < sp && sp <= STACK_CAPACITY - 2) {
    if (const Value* read = quick_read(stack[target], stack[key])) {
      Value& sum = stack[into];
      if (Value::both_numbers(sum, *read)) [[likely]] {
        if (sum.number_bits() == std::bit_cast<std::uint32_t>(last_sum)) [[likely]] {
          last_sum += read->as_number();
        } else {
          last_sum = sum.as_number() + read->as_number();
        }
        Value::replace_number(sum, last_sum);
        ip = op_start + ADD_AT + instruction_size(OpCode::OP_ADD_TO_LOCAL);
        DISPATCH_NEXT();
      }
    }
  }
  goto L_OP_GET_LOCAL_INDEX_LOCAL;
}

// OP_GET_LOCAL [slot], then OP_SET_LOCAL_INDEX_LOCAL. Only the fusion pass makes this
// instruction, and only there: that is not checked again here (the fuzzer checks it).
L_OP_GET_LOCAL_TO_INDEX_LOCAL: {
  constexpr std::size_t STORE_AT = instruction_size(OpCode::OP_GET_LOCAL);
  const std::size_t from = base + read_u16(code + op_start + 1);
  const std::size_t target = base + read_u16(code + op_start + STORE_AT + 1);
  const std::size_t key = base + read_u16(code + op_start + STORE_AT + 3);
  if (std::max(std::max(from, target), key) < sp && sp <= STACK_CAPACITY - 3) {
    if (quick_store(vm, stack[target], stack[key], stack[from])) {
      ip = op_start + STORE_AT + instruction_size(OpCode::OP_SET_LOCAL_INDEX_LOCAL);
      DISPATCH_NEXT();
    }
  }
  goto L_OP_GET_LOCAL;
}
// OP_GET_LOCAL [slot], then OP_GET_LOCAL_INDEX_LOCAL, then one of the comparisons that
// decide a jump (`x < items[i]` as a condition): two numbers are compared here and the
// jump taken or not, as the third would do it, from where the third stands. Only the
// fusion pass makes this instruction, and only where it has seen the three: the shape is
// not checked again here (the compiler's fuzzer checks it in every program it makes).
L_OP_GET_LOCAL_COMPARE_INDEX_LOCAL: {
  constexpr std::size_t READ_AT = instruction_size(OpCode::OP_GET_LOCAL);
  constexpr std::size_t COMPARE_AT = READ_AT + instruction_size(OpCode::OP_GET_LOCAL_INDEX_LOCAL);
  const std::size_t left = base + read_u16(code + op_start + 1);
  const std::size_t target = base + read_u16(code + op_start + READ_AT + 1);
  const std::size_t key = base + read_u16(code + op_start + READ_AT + 3);
  if (std::max(std::max(left, target), key) < sp && sp <= STACK_CAPACITY - 3) {
    const Value* right = quick_read(stack[target], stack[key]);
    if (right != nullptr && Value::both_numbers(stack[left], *right)) {
      // The comparisons' opcodes follow the order of the plain ones they join.
      static_assert(static_cast<int>(OpCode::OP_NOT_EQUAL_JUMP_IF_FALSE) - static_cast<int>(OpCode::OP_EQUAL_JUMP_IF_FALSE) ==
                        static_cast<int>(OpCode::OP_NOT_EQUAL) - static_cast<int>(OpCode::OP_EQUAL) &&
                    static_cast<int>(OpCode::OP_GREATER_THAN_EQUAL_JUMP_IF_FALSE) -
                            static_cast<int>(OpCode::OP_EQUAL_JUMP_IF_FALSE) ==
                        static_cast<int>(OpCode::OP_GREATER_THAN_EQUAL) - static_cast<int>(OpCode::OP_EQUAL));
      const std::uint8_t compare = code[op_start + COMPARE_AT];
      op_start += COMPARE_AT;
      ip = op_start + instruction_size(OpCode::OP_EQUAL_JUMP_IF_FALSE);
      // `items[i] < x` (compiled as `x > items[i]`), the common one, decides its jump
      // straight from the comparison.
      if (compare == static_cast<std::uint8_t>(OpCode::OP_GREATER_THAN_JUMP_IF_FALSE)) [[likely]] {
        if (stack[left].as_number() > right->as_number()) DISPATCH_NEXT();
      } else if (compare_numbers(static_cast<OpCode>(compare - static_cast<std::uint8_t>(OpCode::OP_EQUAL_JUMP_IF_FALSE) +
                                                     static_cast<std::uint8_t>(OpCode::OP_EQUAL)),
                                 stack[left].as_number(), right->as_number())) {
        DISPATCH_NEXT();
      }
      // The jump of a condition is forward and lands on an instruction (the fuzzer checks
      // that too), so it costs no unit of the budget and stays inside the code.
      ip = read_u32(code + op_start + 1);
      DISPATCH_NEXT();
    }
  }
  goto L_OP_GET_LOCAL;
}
// OP_GET_LOCAL_INDEX_LOCAL [target] [a], OP_SET_LOCAL [held], OP_GET_LOCAL_INDEX_LOCAL
// [target] [b], OP_SET_LOCAL_INDEX_LOCAL [target] [a], OP_GET_LOCAL [held],
// OP_SET_LOCAL_INDEX_LOCAL [target] [b]: two items of a list swapped through a local, the
// local keeping what the first held (unless an `enumseq` value in it refuses the store;
// then the local's own value goes into the second item, as the six would do it). The
// reads after the first may be in their marked forms, which the compiler gives them.
// Only the fusion pass makes this instruction, and only where it has seen the six with
// these operands and a local that is none of the others: that shape is not checked again
// here (the compiler's fuzzer checks it in every program it makes). Done here when both
// keys name items of a list; otherwise the first runs on its own.
L_OP_SWAP_ITEMS_LOCAL: {
  constexpr std::size_t HELD_AT = instruction_size(OpCode::OP_GET_LOCAL_INDEX_LOCAL);
  constexpr std::size_t READ_AT = HELD_AT + instruction_size(OpCode::OP_SET_LOCAL);
  constexpr std::size_t FIRST_STORE_AT = READ_AT + instruction_size(OpCode::OP_GET_LOCAL_INDEX_LOCAL);
  constexpr std::size_t LOCAL_AT = FIRST_STORE_AT + instruction_size(OpCode::OP_SET_LOCAL_INDEX_LOCAL);
  constexpr std::size_t SECOND_STORE_AT = LOCAL_AT + instruction_size(OpCode::OP_GET_LOCAL);
  constexpr std::size_t END = SECOND_STORE_AT + instruction_size(OpCode::OP_SET_LOCAL_INDEX_LOCAL);
  const std::uint8_t* const head = code + op_start;
  const std::uint16_t target = read_u16(head + 1);
  const std::uint16_t a = read_u16(head + 3);
  const std::uint16_t held = read_u16(head + HELD_AT + 1);
  const std::uint16_t b = read_u16(head + READ_AT + 3);
  // Pairwise maxima instead of a list of four: this runs at every swap of a sort.
  const std::size_t highest = std::max(std::max(target, a), std::max(b, held));
  if (base + highest < sp && sp <= STACK_CAPACITY - 3) {
    auto* list = stack[base + target].object_as<ListObject>();
    const Value& first_key = stack[base + a];
    const Value& second_key = stack[base + b];
    if (list != nullptr && first_key.is(ValueTag::number) && second_key.is(ValueTag::number) &&
        vm.may_change(list->versions)) {
      Value* first = list_item(*list, first_key.as_number());
      Value* second = first != nullptr ? list_item(*list, second_key.as_number()) : nullptr;
      if (second != nullptr) {
        // Each value is read once and written from a register: a slot just written is
        // not read back.
        Value& local = stack[base + held];
        Value kept = *first;
        if (sequence_blocks(local, kept)) [[unlikely]] kept = local;
        local = kept;
        *first = *second;
        *second = kept;
        ip = op_start + END;
        DISPATCH_NEXT();
      }
    }
  }
  goto L_OP_GET_LOCAL_INDEX_LOCAL_TO_LOCAL;
}
#undef PAIRED_WITH

// value target key ->
L_OP_SET_PROPERTY:
  NEED(3);
  if (quick_store(vm, stack[sp - 2], stack[sp - 1], stack[sp - 3])) {
    sp -= 3;
    DISPATCH_NEXT();
  }
  HELPER(set_property(vm));
  DISPATCH_NEXT();

// value target -> with the member's name in a constant.
#define STORE_MEMBER(name)                                                             \
  do {                                                                                 \
    if (auto* instance_ = stack[sp - 1].object_as<InstanceObject>()) {                 \
      const Vm::MemberCacheEntry* member_ = member_of(vm, *instance_, (name));         \
      if (member_ != nullptr && member_->is_field && member_->position < instance_->fields.size() && \
          vm.may_change(instance_->versions)) {                                        \
        instance_->fields[member_->position] = stack[sp - 2];                          \
        sp -= 2;                                                                       \
        DISPATCH_NEXT();                                                               \
      }                                                                                \
    }                                                                                  \
    PUSH_CONSTANT(name);                                                            \
    HELPER(set_property(vm));                                                       \
  } while (0)

L_OP_SET_MEMBER: {
  const std::uint32_t name = READ_U32();
  NEED(2);
  STORE_MEMBER(name);
  DISPATCH_NEXT();
}

L_OP_SET_LOCAL_MEMBER: {
  const std::uint16_t slot = READ_U16();
  const std::uint32_t name = READ_U32();
  NEED(1);
  PUSH_LOCAL(slot);
  STORE_MEMBER(name);
  DISPATCH_NEXT();
}
#undef STORE_MEMBER

// --- Iteration ---

// A range starts here (its placeholder, the first number, replaces it on the stack);
// everything else, and every failure, out of line.
L_OP_ITER_START:
  if (sp >= 1 && vm.m_iterator_count < ITERATOR_CAPACITY && stack[sp - 1].is(ValueTag::range)) {
    const Value range = stack[sp - 1];
    vm.m_iterators[vm.m_iterator_count++] = IteratorEntry{range, 0};
    Value::store_number(stack[sp - 1], static_cast<float>(range.range_start()));
    DISPATCH_NEXT();
  }
  HELPER(iter_start(vm));
  DISPATCH_NEXT();

// A range written in a loop's head starts here: the iterator and the placeholder as
// OP_ITER_START makes them, and the range's count (a rising range's; a falling one walks
// with the general round) into the local below the loop's own. Everything else, and
// every failure, as OP_ITER_START does it.
L_OP_ITER_START_RANGE: {
  const std::size_t count = base + READ_U16();
  if (sp >= 1 && count < sp && vm.m_iterator_count < ITERATOR_CAPACITY && stack[sp - 1].is(ValueTag::range))
      [[likely]] {
    const Value range = stack[sp - 1];
    vm.m_iterators[vm.m_iterator_count++] = IteratorEntry{range, 0};
    Value::store_number(stack[sp - 1], static_cast<float>(range.range_start()));
    stack[count] = range.range_start() <= range.range_end() ? Value::range_count(range.range_start(), range.range_end())
                                                            : Value::nil();
    DISPATCH_NEXT();
  }
  HELPER(iter_start(vm));
  if (count < sp) stack[count] = Value::nil();
  DISPATCH_NEXT();
}

L_OP_ITER_NEXT:
  HELPER(iter_next(vm));
  DISPATCH_NEXT();

// One round of a `for` loop: the next element into the loop's local and back to the
// body, or on past the loop when there is none.
// The operands of a loop round, the innermost iterator and the loop's local.
#define LOOP_ROUND_START()                                                \
  const std::uint16_t slot = READ_U16();                                  \
  const std::uint32_t body = READ_U32();                                  \
  if (vm.m_iterator_count == 0) RAISE("No loop is iterating");            \
  IteratorEntry& entry = vm.m_iterators[vm.m_iterator_count - 1];         \
  std::size_t local;                                                      \
  LOCAL_INDEX(local, slot)
L_OP_ITER_LOOP_LOCAL: {
  LOOP_ROUND_START();
  // Ranges and lists are walked here; everything else out of line.
  if (entry.iterable.is(ValueTag::range)) {
    const std::int64_t start = entry.iterable.range_start();
    const std::int64_t end = entry.iterable.range_end();
    const auto count = static_cast<std::uint64_t>(start <= end ? end - start : start - end) + 1;
    if (entry.index >= count) {
      ++entry.index;
      DISPATCH_NEXT();
    }
    const auto i = static_cast<std::int64_t>(entry.index++);
    Value::store_number(stack[local], static_cast<float>(start <= end ? start + i : start - i));
    JUMP_TO(body);
    DISPATCH_NEXT();
  }
  if (auto* list = entry.iterable.object_as<ListObject>()) {
    if (entry.index >= list->items.size()) {
      ++entry.index;
      DISPATCH_NEXT();
    }
    stack[local] = list->items[entry.index++];
    JUMP_TO(body);
    DISPATCH_NEXT();
  }
  SAVE();
  Result<bool> stepped = iter_next_into(vm, slot);
  if (!stepped.ok()) return fail(stepped.error());
  LOAD();
  if (stepped.value()) JUMP_TO(body);
  DISPATCH_NEXT();
}

// The round of a loop whose head is a range `a..b`: the range's next number into the
// loop's local. The iterator on top is that range, unless a story has left the loop in a
// way no compiled code does; then the general round above runs instead.
L_OP_ITER_RANGE_LOCAL: {
  // Every check fails over to the general round, which raises the error there is.
  const std::size_t local = base + read_u16(code + ip);
  const std::size_t loops = vm.m_iterator_count;
  if (loops == 0 || local >= sp) [[unlikely]] goto general_round;
  {
    IteratorEntry& entry = vm.m_iterators[loops - 1];
    if (!entry.iterable.is(ValueTag::range)) [[unlikely]] goto general_round;
    // Rounds past the last number count on, as OP_ITER_LOOP_LOCAL counts them. A rising
    // range counts up from its start, a falling one down. The count stays far below the
    // range of a 64-bit number, so start + count cannot overflow.
    const std::int64_t start = entry.iterable.range_start();
    const std::int64_t end = entry.iterable.range_end();
    const std::int64_t i = static_cast<std::int64_t>(entry.index++);
    std::int64_t number;
    if (start <= end) [[likely]] {
      number = start + i;
      if (number > end) [[unlikely]] {
        ip += 6;
        DISPATCH_NEXT();
      }
    } else {
      number = start - i;
      if (number < end) {
        ip += 6;
        DISPATCH_NEXT();
      }
    }
    // From the second round on the local holds the last number: only its four bytes
    // change, so the body's read of the local's tag finds it in memory rather than in a
    // store of the whole slot that has not drained yet.
    Value& item = stack[local];
    if (item.is(ValueTag::number)) [[likely]] {
      Value::replace_number(item, static_cast<float>(number));
    } else {
      Value::store_number(item, static_cast<float>(number));
    }
    // The body is read only now: one value fewer to keep across the round.
    const std::uint32_t body = read_u32(code + op_start + 3);
    JUMP_TO(body);
    DISPATCH_NEXT();
  }
general_round:
  ip = op_start + 1;
  goto L_OP_ITER_LOOP_LOCAL;
}

// The round of a loop whose head is a range `a..b`, counting in the slot below the
// loop's local: the next number into the local, or on past the loop after the last. A
// falling range, and a count that is not there, walk with the general round, from the
// iterator the loop started.
L_OP_ITER_COUNT_LOCAL: {
  const std::uint16_t slot = read_u16(code + ip);
  const std::size_t local = base + slot;
  if (local < sp && slot != 0) [[likely]] {
    Value& count = stack[local - 1];
    if (count.is(ValueTag::range)) [[likely]] {
      const std::int64_t number = count.count_next();
      if (number > count.count_last()) [[unlikely]] {
        ip += 6;
        DISPATCH_NEXT();
      }
      Value::advance_count(count, number + 1);
      Value& item = stack[local];
      if (item.is(ValueTag::number)) [[likely]] {
        Value::replace_number(item, static_cast<float>(number));
      } else {
        Value::store_number(item, static_cast<float>(number));
      }
      // The body lies at or before the round (the compiler puts it there, and the fuzzer
      // checks it): the jump back takes its unit of the budget and stays in the code.
      TICK();
      ip = read_u32(code + op_start + 3);
      DISPATCH_NEXT();
    }
  }
  goto L_OP_ITER_LOOP_LOCAL;
}

// The round of a loop whose body reads its element only as .key and .value (the compiler
// knows no other reference to the element can exist): over a map, the next entry goes into
// the pair the element already holds instead of a new one. Every other case, and every
// check that fails, is the general round's.
L_OP_ITER_PAIR_LOCAL: {
  const std::size_t local = base + read_u16(code + ip);
  const std::size_t loops = vm.m_iterator_count;
  if (loops == 0 || local >= sp || !stack[local].is(ValueTag::map_pair)) [[unlikely]] goto general_pair_round;
  {
    IteratorEntry& entry = vm.m_iterators[loops - 1];
    const MapObject* map = entry.iterable.object_as<MapObject>();
    if (map == nullptr) [[unlikely]] goto general_pair_round;
    if (entry.index >= map->map.size()) {
      ++entry.index;
      ip += 6;
      DISPATCH_NEXT();
    }
    PairObject* pair = stack[local].as_pair();
    // A pair a snapshot holds keeps its entry: the general round makes a new one.
    if (!vm.may_change(pair->versions)) [[unlikely]] goto general_pair_round;
    const std::size_t position = entry.index++;
    pair->key = map->map.key_at(position);
    pair->value = map->map.value_at(position);
    const std::uint32_t body = read_u32(code + op_start + 3);
    JUMP_TO(body);
    DISPATCH_NEXT();
  }
general_pair_round:
  ip = op_start + 1;
  goto L_OP_ITER_LOOP_LOCAL;
}

L_OP_ITER_END:
  if (vm.m_iterator_count == 0) RAISE("No loop is iterating");
  --vm.m_iterator_count;
  vm.m_iterators[vm.m_iterator_count].iterable = Value{};
  DISPATCH_NEXT();

// --- Calls and returns ---

L_OP_CALL: {
  const std::uint8_t count = READ_U8();
  NEED(static_cast<std::size_t>(count) + 1);
  const Value callee = stack[sp - count - 1];
  if (!callee.is_object()) RAISE("Cannot call non-function type " + std::string(value_kind_name(callee)));
  if (callee.as_object()->kind != ObjectKind::function) {
    // `items.add(x)` on a list that has room, whose contents no snapshot needs kept and
    // no host watches: the append alone, which is all the routine would do then.
    if (count == 2 && callee.as_object()->kind == ObjectKind::builtin &&
        static_cast<const BuiltinObject*>(callee.as_object())->row.function == &collection_add) {
      if (auto* list = stack[sp - 2].object_as<ListObject>(); list != nullptr && vm.may_change(list->versions) &&
                                                              list->items.size() < list->items.capacity() &&
                                                              vm.watched_globals.empty()) {
        list->items.push_back(stack[sp - 1]);
        sp -= 2;
        stack[sp - 1] = Value{};
        DISPATCH_NEXT();
      }
    }
    HELPER(call_native(vm, callee, count));
    DISPATCH_NEXT();
  }
  const auto* function = static_cast<const FunctionObject*>(callee.as_object());
  TICK();
  if (function->arity != count) {
    RAISE("Function expected " + std::to_string(function->arity) + " arguments, but found " + std::to_string(count));
  }
  if (vm.m_frame_count >= FRAME_CAPACITY) {
    RAISE("Stack overflow: too many nested function calls (max " + std::to_string(FRAME_CAPACITY) + ")");
  }
  const std::size_t slot_base = sp - count;
  const std::uint64_t slots = function->slot_count > count ? function->slot_count : count;
  if (slots > STACK_CAPACITY - slot_base) RAISE("Stack is full");
  for (std::size_t i = sp; i < slot_base + slots; ++i) stack[i] = Value{};
  sp = slot_base + slots;
  // The new frame's state goes into the locals from what is at hand, not read back from
  // the frame just written (which the compiler would have to, the count of frames being
  // the same kind of number as the frame's fields).
  CallFrame* const frames = vm.m_frames.get();
  const std::size_t depth = vm.m_frame_count;
  frames[depth - 1].ip = ip;
  frames[depth] = CallFrame{function, 0, slot_base, static_cast<std::uint32_t>(vm.m_iterator_count)};
  vm.m_frame_count = depth + 1;
  code = function->code.data();
  length = function->code.size();
  base = slot_base;
  ip = 0;
  if (length == 0) STOP_RUNNING();
  DISPATCH_NEXT();
}

// Back into the caller's frame with `result` pushed where the callee was. Loops left by
// the return close with it. The caller's state is read from its frame once, through one
// pointer to the frames.
#define RETURN_FROM_FRAME(result)                                                                   \
  do {                                                                                              \
    CallFrame* const frames_ = vm.m_frames.get();                                                   \
    const std::size_t depth_ = vm.m_frame_count - 1;                                                \
    const CallFrame& frame_ = frames_[depth_];                                                      \
    sp = frame_.slot_base - 1;                                                                      \
    const std::uint32_t iterator_base_ = frame_.iterator_base;                                      \
    while (vm.m_iterator_count > iterator_base_) vm.m_iterators[--vm.m_iterator_count].iterable = Value{}; \
    vm.m_frame_count = depth_;                                                                      \
    const CallFrame& caller_ = frames_[depth_ - 1];                                                 \
    code = caller_.function->code.data();                                                           \
    length = caller_.function->code.size();                                                         \
    base = caller_.slot_base;                                                                       \
    ip = caller_.ip;                                                                                \
    stack[sp++] = (result);                                                                         \
    DISPATCH_NEXT();                                                                                \
  } while (0)
L_OP_RETURN_VOID:
L_OP_RETURN_VALUE: {
  if (vm.m_frame_count <= 1) RAISE("Cannot return from the main code");
  Value result;
  if (OP() == static_cast<std::uint8_t>(OpCode::OP_RETURN_VALUE)) POP(result);
  RETURN_FROM_FRAME(result);
}

L_OP_RETURN_LOCAL: {
  const std::uint16_t slot = READ_U16();
  if (vm.m_frame_count <= 1) RAISE("Cannot return from the main code");
  std::size_t local;
  LOCAL_INDEX(local, slot);
  const Value result = stack[local];
  RETURN_FROM_FRAME(result);
}

// --- Story instructions ---

// OP_DIALOGUE, OP_SAY_LINE and OP_SAY_LINE_SPEAKER: the helper reads the operands.
L_OP_DIALOGUE:
  STORY_HELPER(line_instruction(vm));
  DISPATCH_NEXT();

L_OP_FORK:
  STORY_HELPER(fork(vm));
  DISPATCH_NEXT();

L_OP_CHOICE: {
  const std::uint32_t target = READ_U32();
  const bool unique = READ_U8() == 1;
  const std::uint32_t anchor = READ_U32();
  const std::uint8_t tags = READ_U8();
  STORY_HELPER(choice(vm, target, unique, anchor, tags));
  DISPATCH_NEXT();
}

L_OP_DIVERT: {
  const std::uint32_t anchor = READ_U32();
  TICK();
  STORY_HELPER(divert(vm, anchor));
  DISPATCH_NEXT();
}

L_OP_BACKUP: {
  const std::uint32_t return_ip = READ_U32();
  const bool from_fork = READ_U8() == 1;
  backup(vm, return_ip, from_fork);
  DISPATCH_NEXT();
}

L_OP_VISIT: {
  const std::uint32_t anchor = READ_U32();
  HELPER(visit(vm, anchor));
  DISPATCH_NEXT();
}

L_OP_END:
  STORY_HELPER(end(vm));
  DISPATCH_NEXT();

L_OP_FIN:
  STOP_RUNNING();

#undef LOAD_FRAME
#undef TOP_FRAME
#undef SAVE
#undef LOAD
#undef RAISE
#undef RAISE_PLAIN
#undef PUSH
#undef POP
#undef NEED
#undef HELPER
#undef STORY_HELPER
#undef STOP_RUNNING
#undef DISPATCH_NEXT
#undef OP
#undef TICK
#undef LOOP_ROUND_START
#undef JUMP_TO
#undef READ_U8
#undef READ_U16
#undef READ_U32
#undef LOCAL_INDEX
#undef PUSH_LOCAL
#undef CHECK_GLOBAL
#undef PUSH_CONSTANT
#undef CHECK_CONSTANT
#undef CONSTANT_REF
#undef BINARY_INTO
#undef ADD_KEPT
#undef FOLLOW_INTO
#undef RETURN_FROM_FRAME
#undef LOOP_BACK_AFTER_COUNT
#undef COMPARE_TOP
}

}  // namespace bh::vm
