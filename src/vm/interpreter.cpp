// The dispatch loop and the core instructions: constants and stack shuffling, arithmetic,
// comparison and logic, jumps and switch prongs, globals, locals and captured variables,
// and the call and return of script functions. Everything else is dispatched to the
// out-of-line helpers of interpreter.h.
//
// The loop is the hot path. It keeps the stack count, the instruction offset and the top
// frame's code in locals, and dispatches through a table of label addresses (computed
// goto, which both supported compilers provide). Per instruction it checks the budget,
// that the opcode exists and that all of its operand bytes are inside the code; the
// common instructions allocate nothing. Before any helper runs, the locals are stored
// back into the Vm (SAVE) and afterwards reloaded (LOAD), so the helpers, the collector
// and the error trace always see the true state.

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vm/interpreter.h"
#include "vm/opcodes.h"
#include "vm/printer.h"
#include "vm/value_map.h"

namespace bh::vm {

namespace {

constexpr float NUMBER_EPSILON = 0.00001f;

constexpr std::array<std::uint8_t, OPCODE_COUNT> make_sizes() {
  std::array<std::uint8_t, OPCODE_COUNT> sizes{};
  for (std::size_t i = 0; i < OPCODE_COUNT; ++i) sizes[i] = opcode_info(static_cast<std::uint8_t>(i))->size;
  return sizes;
}
constexpr std::array<std::uint8_t, OPCODE_COUNT> INSTRUCTION_SIZES = make_sizes();
constexpr std::int64_t MAX_INSTRUCTION_SIZE = 11;  // OP_CHOICE
static_assert(instruction_size(OpCode::OP_CHOICE) == MAX_INSTRUCTION_SIZE);

// The byte that ends a story wherever it is met.
constexpr std::uint8_t END_OF_STORY_BYTE = 0xAA;

inline std::uint16_t load_u16(const std::uint8_t* p) noexcept {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t load_u32(const std::uint8_t* p) noexcept {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Stores a number or a bool into a stack slot with one full-width store of the payload
// and one of the tag word. Building the value in a temporary first (narrow stores) and
// copying it makes the next full copy of the slot wait for the narrow stores to drain,
// which dominated the arithmetic loop. The layout (16-byte payload, then the tag) is the
// Value's own; the tests check that these stores read back as from_number and from_bool.
inline void store_words(Value& slot, std::uint64_t first, ValueTag tag) noexcept {
  static_assert(sizeof(Value) == 24);
#if defined(__SSE2__)
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&slot), _mm_cvtsi64_si128(static_cast<long long>(first)));
#else
  const std::uint64_t payload[2] = {first, 0};
  std::memcpy(&slot, payload, sizeof payload);
#endif
  const std::uint64_t tag_word = static_cast<std::uint8_t>(tag);
  std::memcpy(reinterpret_cast<unsigned char*>(&slot) + 16, &tag_word, sizeof tag_word);
}

inline void store_number(Value& slot, float number) noexcept {
  store_words(slot, std::bit_cast<std::uint32_t>(number), ValueTag::number);
}

inline void store_bool(Value& slot, bool value) noexcept { store_words(slot, value ? 1 : 0, ValueTag::bool_); }

inline bool is_text(Value value) noexcept {
  return value.is(ValueTag::const_string) || value.is_object(ObjectKind::string);
}

inline Value visit_as_number(Value value) noexcept {
  return value.is(ValueTag::visit) ? Value::from_number(static_cast<float>(value.as_visit())) : value;
}

// An `enumseq` variable only moves forward: a store of an earlier member is ignored.
inline bool sequence_blocks(Value old_value, Value new_value) noexcept {
  if (!old_value.is(ValueTag::enum_value) || !new_value.is(ValueTag::enum_value)) return false;
  if (old_value.enum_object() != new_value.enum_object()) return false;
  return old_value.enum_object()->is_seq && new_value.enum_index() < old_value.enum_index();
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
  if (value_text_of(a, left) && value_text_of(b, right)) {
    // A doubling string reaches the heap limit here, before the joined text is built.
    BH_TRY(vm.heap().check_room(left.size() + right.size()));
    std::string joined;
    joined.reserve(left.size() + right.size());
    joined.append(left);
    joined.append(right);
    return vm.make_string(std::move(joined));
  }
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
    default: {
      float r = std::fmod(x, y);
      if (x < 0) r = std::fmod(r + y, y);
      return Value::from_number(r);
    }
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

Status Vm::execute() {
  Status status;
  try {
    status = Interpreter::run(*this);
  } catch (const std::bad_alloc&) {
    status = fail(Error::OutOfMemory);
  }
  // An allocation that failed (the heap limit, or the system) stops the story like a
  // runtime error, where it happened; the loop saved its state before every allocation.
  if (status.ok() || status.error() != Error::OutOfMemory || !running) return status;
  std::string message = "Out of memory";
  if (m_heap.limit_reached()) {
    message += ": the story's objects would pass the heap limit of " + std::to_string(m_limits.heap_limit) + " bytes";
  }
  m_heap.clear_limit_reached();
  Failure stopped = runtime_error(std::move(message));
  (void)stopped;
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
#define BH_OPCODE_LABEL(name, widths, listing, comment) &&L_##name,
      BH_OPCODES(BH_OPCODE_LABEL)
#undef BH_OPCODE_LABEL
      BH_INVALID_64, BH_INVALID_64, BH_INVALID_64, BH_INVALID_4, BH_INVALID_4, BH_INVALID_4,
  };
#undef BH_INVALID_64
#undef BH_INVALID_16
#undef BH_INVALID_4
  static_assert(OPCODE_COUNT + 3 * 64 + 3 * 4 == 256, "one dispatch entry per byte value");

  Value* const stack = vm.m_stack.get();
  const Value* const constants = vm.program().constants.data();
  const std::size_t constant_count = vm.program().constants.size();
  Value* const globals = vm.globals.data();
  const std::size_t global_count = vm.globals.size();

  std::size_t sp = vm.m_stack_count;
  CallFrame* frame = nullptr;
  const std::uint8_t* code = nullptr;
  std::size_t length = 0;
  std::size_t base = 0;
  std::size_t ip = 0;
  std::size_t op_start = 0;  // offset of the instruction being executed
  std::uint8_t op = 0;
  Value a;
  Value b;

#define LOAD_FRAME()                                 \
  do {                                               \
    frame = &vm.m_frames[vm.m_frame_count - 1];      \
    code = frame->function->code.data();             \
    length = frame->function->code.size();           \
    base = frame->slot_base;                         \
    ip = frame->ip;                                  \
  } while (0)
#define SAVE()                  \
  do {                          \
    vm.m_stack_count = sp;      \
    frame->ip = ip;             \
    vm.ip = op_start;           \
  } while (0)
#define LOAD()                  \
  do {                          \
    sp = vm.m_stack_count;      \
    LOAD_FRAME();               \
  } while (0)
#define RAISE(message)                             \
  do {                                             \
    SAVE();                                        \
    return vm.runtime_error(message);              \
  } while (0)
#define PUSH(value)                                \
  do {                                             \
    if (sp >= STACK_CAPACITY) RAISE("Stack is full"); \
    stack[sp++] = (value);                         \
  } while (0)
#define POP(into)                                  \
  do {                                             \
    if (sp == 0) RAISE("Trying to pop an empty stack"); \
    (into) = stack[--sp];                          \
  } while (0)
#define NEED(count)                                \
  do {                                             \
    if (sp < (count)) RAISE("Trying to pop an empty stack"); \
  } while (0)
#define HELPER(call)                               \
  do {                                             \
    SAVE();                                        \
    Status helper_status_ = (call);                \
    if (!helper_status_.ok()) return helper_status_; \
    LOAD();                                        \
  } while (0)
#define STOP_RUNNING()                             \
  do {                                             \
    SAVE();                                        \
    vm.running = false;                            \
    return {};                                     \
  } while (0)
// Each instruction ends with its own copy of the fetch, so every one has its own indirect
// jump (and its own branch history) instead of sharing one.
#define DISPATCH_NEXT()                                                                      \
  do {                                                                                       \
    op_start = ip;                                                                           \
    if (static_cast<std::int64_t>(length) - static_cast<std::int64_t>(ip) < MAX_INSTRUCTION_SIZE) \
      goto near_end;                                                                         \
    op = code[ip++];                                                                         \
    goto *DISPATCH[op];                                                                      \
  } while (0)
// A jump: past the end of the code it ends the story; backward it uses a unit of the step
// budget.
#define JUMP_TO(target)                         \
  do {                                          \
    if ((target) > length) STOP_RUNNING();      \
    if ((target) <= op_start) TICK();           \
    ip = (target);                              \
  } while (0)
// One unit of the step budget, where execution can repeat (backward jumps, calls, diverts).
#define TICK()                                  \
  do {                                          \
    if (vm.m_step_left == 0) goto budget_exhausted; \
    --vm.m_step_left;                           \
  } while (0)

  LOAD_FRAME();

  // One test covers the common case: at least the longest instruction fits before the end
  // of the code, so neither the opcode nor any operand can be read past it.
  op_start = ip;
  if (static_cast<std::int64_t>(length) - static_cast<std::int64_t>(ip) < MAX_INSTRUCTION_SIZE) goto near_end;
  op = code[ip++];
  goto *DISPATCH[op];

near_end:
  if (ip >= length) STOP_RUNNING();
  op = code[ip];
  if (op < OPCODE_COUNT && length - ip < INSTRUCTION_SIZES[op]) {
    RAISE("Instruction " + std::string(opcode_name(static_cast<OpCode>(op))) + " at offset " + std::to_string(ip) +
          " is cut off by the end of the code");
  }
  ++ip;
  goto *DISPATCH[op];

budget_exhausted: {
  // The story stops like after a runtime error (message and trace say where), but the
  // host learns that it was the budget.
  SAVE();
  Failure stopped = vm.runtime_error("Step budget of " + std::to_string(vm.m_limits.step_budget) + " exceeded");
  return fail(stopped.error == Error::RuntimeError ? Error::BudgetExceeded : stopped.error);
}

L_INVALID:
  if (op == END_OF_STORY_BYTE) STOP_RUNNING();
  RAISE("Unknown instruction " + std::to_string(op) + " at offset " + std::to_string(op_start));

L_OP_CONSTANT: {
  std::uint32_t index = load_u32(code + ip);
  ip += 4;
  if (index >= constant_count) {
    RAISE("Constant index " + std::to_string(index) + " outside of bounds length " + std::to_string(constant_count));
  }
  const Value* value = &constants[index];
  // A function declared `extern` runs the host's binding when there is one.
  if (value->is_object(ObjectKind::function) && index + 1 < constant_count) {
    if (auto* external = constants[index + 1].object_as<ExternFunctionObject>(); external && external->context) {
      value = &constants[index + 1];
    }
  }
  PUSH(*value);
  DISPATCH_NEXT();
}

L_OP_POP:
  NEED(1);
  --sp;
  DISPATCH_NEXT();

L_OP_DUP:
  NEED(1);
  a = stack[sp - 1];
  PUSH(a);
  DISPATCH_NEXT();

// The number result of an arithmetic instruction. When the next instruction stores it
// into a local (`x += y`, `x = a * b`), it goes straight there, together with the read-back
// and drop of an assignment statement (see OP_SET_LOCAL).
#define STORE_ARITHMETIC(result)                                                              \
  do {                                                                                        \
    float result_ = (result);                                                                 \
    if (length - ip >= 3 && code[ip] == static_cast<std::uint8_t>(OpCode::OP_SET_LOCAL)) {    \
      std::uint16_t slot_ = load_u16(code + ip + 1);                                          \
      if (base + slot_ < sp - 2) {                                                            \
        store_number(stack[base + slot_], result_);                                           \
        sp -= 2;                                                                              \
        ip += 3;                                                                              \
        if (length - ip >= 4 && code[ip] == static_cast<std::uint8_t>(OpCode::OP_GET_LOCAL) && \
            load_u16(code + ip + 1) == slot_ && code[ip + 3] == static_cast<std::uint8_t>(OpCode::OP_POP)) { \
          ip += 4;                                                                            \
        }                                                                                     \
        DISPATCH_NEXT();                                                                      \
      }                                                                                       \
    }                                                                                         \
    store_number(stack[sp - 2], result_);                                                     \
    --sp;                                                                                     \
    DISPATCH_NEXT();                                                                          \
  } while (0)

L_OP_ADD:
  NEED(2);
  // The fast paths read and write the stack slots in place; copying operands into
  // temporaries first costs more than the arithmetic.
  if (stack[sp - 2].is(ValueTag::number) && stack[sp - 1].is(ValueTag::number)) {
    STORE_ARITHMETIC(stack[sp - 2].as_number() + stack[sp - 1].as_number());
  }
  a = stack[sp - 2];
  b = stack[sp - 1];
  {
    // The operands stay on the stack while a joined string is allocated.
    SAVE();
    auto result = add_slow(vm, a, b);
    if (!result.ok()) return fail(result.error());
    sp -= 2;
    stack[sp++] = result.value();
  }
  DISPATCH_NEXT();

L_OP_SUBTRACT:
L_OP_MULTIPLY:
L_OP_DIVIDE:
L_OP_MODULUS:
  NEED(2);
  if (stack[sp - 2].is(ValueTag::number) && stack[sp - 1].is(ValueTag::number)) {
    float x = stack[sp - 2].as_number();
    float y = stack[sp - 1].as_number();
    float r;
    switch (static_cast<OpCode>(op)) {
      case OpCode::OP_SUBTRACT: r = x - y; break;
      case OpCode::OP_MULTIPLY: r = x * y; break;
      case OpCode::OP_DIVIDE: r = x / y; break;
      default:
        r = std::fmod(x, y);
        if (x < 0) r = std::fmod(r + y, y);
        break;
    }
    STORE_ARITHMETIC(r);
  }
  a = stack[sp - 2];
  b = stack[sp - 1];
  {
    SAVE();
    auto result = arithmetic_slow(vm, op, a, b);
    if (!result.ok()) return fail(result.error());
    sp -= 2;
    stack[sp++] = result.value();
  }
  DISPATCH_NEXT();

L_OP_NEGATE:
  NEED(1);
  a = visit_as_number(stack[sp - 1]);
  if (!a.is(ValueTag::number)) RAISE("Cannot negate type '" + std::string(value_kind_name(a)) + "'");
  stack[sp - 1] = Value::from_number(-a.as_number());
  DISPATCH_NEXT();

L_OP_NOT: {
  NEED(1);
  a = stack[sp - 1];
  bool result = false;
  if (a.is_nil()) {
    result = true;
  } else if (a.is(ValueTag::bool_)) {
    result = !a.as_bool();
  } else if (a.is(ValueTag::number)) {
    result = !(std::fabs(a.as_number()) > NUMBER_EPSILON);
  } else if (a.is(ValueTag::visit)) {
    // A visit count is true in a condition when it is not 0, so `!cellar` asks "not
    // visited yet" and must be its negation, not false whatever the count.
    result = a.as_visit() == 0;
  }
  stack[sp - 1] = Value::from_bool(result);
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
  stack[sp - 2] = Value::from_bool(op == static_cast<std::uint8_t>(OpCode::OP_OR) ? (a.as_bool() || b.as_bool())
                                                                                   : (a.as_bool() && b.as_bool()));
  --sp;
  DISPATCH_NEXT();

L_OP_TRUE:
  PUSH(Value::from_bool(true));
  DISPATCH_NEXT();
L_OP_FALSE:
  PUSH(Value::from_bool(false));
  DISPATCH_NEXT();
L_OP_NIL:
  // An `if` without `else` ends in OP_NIL, OP_POP: nothing to do.
  if (ip < length && code[ip] == static_cast<std::uint8_t>(OpCode::OP_POP)) {
    ++ip;
    DISPATCH_NEXT();
  }
  PUSH(Value::nil());
  DISPATCH_NEXT();

L_OP_EQUAL:
L_OP_NOT_EQUAL:
L_OP_GREATER_THAN:
L_OP_GREATER_THAN_EQUAL:
  NEED(2);
  if (stack[sp - 2].is(ValueTag::number) && stack[sp - 1].is(ValueTag::number)) {
    float x = stack[sp - 2].as_number();
    float y = stack[sp - 1].as_number();
    bool result;
    switch (static_cast<OpCode>(op)) {
      case OpCode::OP_EQUAL: result = std::fabs(x - y) < NUMBER_EPSILON; break;
      case OpCode::OP_NOT_EQUAL: result = !(std::fabs(x - y) < NUMBER_EPSILON); break;
      case OpCode::OP_GREATER_THAN: result = x > y; break;
      default: result = x >= y; break;
    }
    // A comparison that a conditional jump consumes at once decides the jump directly.
    if (length - ip >= 5 && code[ip] == static_cast<std::uint8_t>(OpCode::OP_JUMP_IF_FALSE)) {
      std::uint32_t target = load_u32(code + ip + 1);
      ip += 5;
      sp -= 2;
      if (!result) {
        JUMP_TO(target);
      }
      DISPATCH_NEXT();
    }
    store_bool(stack[sp - 2], result);
    --sp;
    DISPATCH_NEXT();
  }
  a = stack[sp - 2];
  b = stack[sp - 1];
  {
    SAVE();
    auto result = compare_slow(vm, op, a, b);
    if (!result.ok()) return fail(result.error());
    stack[sp - 2] = result.value();
    --sp;
  }
  DISPATCH_NEXT();

L_OP_JUMP: {
  std::uint32_t target = load_u32(code + ip);
  ip += 4;
  // Starting at a nested bough: the ancestors run for their effects until the main code
  // (or an ancestor) jumps over the bough whose entry is scheduled next; that jump hands
  // over to the entry. Every other jump, and any jump inside a called function, is plain.
  if (!vm.bough_entry_stack.empty() && vm.m_frame_count == 1) {
    std::uint32_t entry = vm.bough_entry_stack.back();
    if (entry >= ip && entry < target) {
      vm.bough_entry_stack.pop_back();
      ip = entry;
      DISPATCH_NEXT();
    }
  }
  JUMP_TO(target);
  DISPATCH_NEXT();
}

L_OP_JUMP_IF_FALSE: {
  std::uint32_t target = load_u32(code + ip);
  ip += 4;
  POP(a);
  bool truthy;
  switch (a.tag()) {
    case ValueTag::nil: truthy = false; break;
    case ValueTag::bool_: truthy = a.as_bool(); break;
    case ValueTag::number: truthy = std::fabs(a.as_number()) > NUMBER_EPSILON; break;
    case ValueTag::visit: truthy = a.as_visit() != 0; break;
    default: RAISE("Cannot evaluate condition of type '" + std::string(value_kind_name(a)) + "'");
  }
  if (!truthy) {
    JUMP_TO(target);
  }
  DISPATCH_NEXT();
}

L_OP_PRONG: {
  std::uint32_t target = load_u32(code + ip);
  std::uint8_t count = code[ip + 4];
  ip += 5;
  NEED(static_cast<std::size_t>(count) + 1);
  if (count == 0) {
    JUMP_TO(target);
    DISPATCH_NEXT();
  }
  // A visit count is matched as the number it counts, as `==` compares it.
  Value subject = visit_as_number(stack[sp - count - 1]);
  bool matched = false;
  for (std::size_t i = 0; i < count && !matched; ++i) {
    Value candidate = stack[sp - 1 - i];
    if (candidate.is(ValueTag::range)) {
      Value number = subject;
      if (!number.is(ValueTag::number)) continue;
      std::int32_t s = saturate_i32(number.as_number());
      std::int32_t low = std::min(candidate.range_start(), candidate.range_end());
      std::int32_t high = std::max(candidate.range_start(), candidate.range_end());
      matched = low <= s && s <= high;
    } else {
      matched = values_equal(subject, candidate);
    }
  }
  sp -= count;
  if (matched) {
    JUMP_TO(target);
  }
  DISPATCH_NEXT();
}

L_OP_DECL_GLOBAL: {
  std::uint32_t slot = load_u32(code + ip);
  ip += 4;
  if (slot >= global_count) {
    RAISE("Globals index " + std::to_string(slot) + " is out of bounds of current size " +
          std::to_string(global_count));
  }
  POP(a);
  Value& global = globals[slot];
  // A value restored from a save or a snapshot survives the re-run of the declaration.
  if (global.is_void()) {
    global = a;
    if (a.is_object()) vm.record_object_global(a.as_object(), slot);
  } else if (global.is_object()) {
    vm.record_object_global(global.as_object(), slot);
  }
  DISPATCH_NEXT();
}

L_OP_GET_GLOBAL: {
  std::uint32_t slot = load_u32(code + ip);
  ip += 4;
  if (slot >= global_count) {
    RAISE("Globals index " + std::to_string(slot) + " is out of bounds of current size " +
          std::to_string(global_count));
  }
  PUSH(globals[slot]);
  DISPATCH_NEXT();
}

L_OP_SET_GLOBAL: {
  std::uint32_t slot = load_u32(code + ip);
  ip += 4;
  if (slot >= global_count) {
    RAISE("Globals index " + std::to_string(slot) + " is out of bounds of current size " +
          std::to_string(global_count));
  }
  POP(a);
  Value old_value = globals[slot];
  if (sequence_blocks(old_value, a)) DISPATCH_NEXT();
  globals[slot] = a;
  if (length - ip >= 6 && code[ip] == static_cast<std::uint8_t>(OpCode::OP_GET_GLOBAL) &&
      load_u32(code + ip + 1) == slot && code[ip + 5] == static_cast<std::uint8_t>(OpCode::OP_POP)) {
    ip += 6;  // the read-back of a statement `x = v`, dropped at once (see OP_SET_LOCAL)
  }
  if (!vm.watched_globals.empty() && vm.listener() != nullptr && slot < vm.program().global_names.size()) {
    const std::string& name = vm.program().global_names[slot].name;
    if (vm.watched_globals.contains(name)) {
      // A collection stored here later tells the host of its changes too.
      if (a.is_object()) vm.record_object_global(a.as_object(), slot);
      if (!values_equal(old_value, a)) {
        SAVE();
        vm.listener()->on_value_changed(vm, name, globals[slot]);
      }
    }
  }
  DISPATCH_NEXT();
}

L_OP_GET_LOCAL: {
  std::uint16_t slot = load_u16(code + ip);
  ip += 2;
  std::size_t index = base + slot;
  if (index >= sp) {
    RAISE("Internal error: local variable index " + std::to_string(slot) + " out of range (stack size " +
          std::to_string(sp) + ", base " + std::to_string(base) + ")");
  }
  PUSH(stack[index]);
  DISPATCH_NEXT();
}

L_OP_SET_LOCAL: {
  std::uint16_t slot = load_u16(code + ip);
  ip += 2;
  POP(a);
  std::size_t index = base + slot;
  if (index >= sp) {
    RAISE("Internal error: local variable index " + std::to_string(slot) + " out of range (stack size " +
          std::to_string(sp) + ", base " + std::to_string(base) + ")");
  }
  if (!sequence_blocks(stack[index], a)) stack[index] = a;
  // `x += 1` as a statement stores, reads the value back and drops it again: the read and
  // the drop change nothing after the store, so they are stepped over.
  if (length - ip >= 4 && code[ip] == static_cast<std::uint8_t>(OpCode::OP_GET_LOCAL) &&
      load_u16(code + ip + 1) == slot && code[ip + 3] == static_cast<std::uint8_t>(OpCode::OP_POP)) {
    ip += 4;
  }
  DISPATCH_NEXT();
}

// An assignment statement `o.f = v` leaves the value (below the store's operands) for the
// OP_POP that follows: drop it here and step over the pop.
#define SKIP_DROPPED_RESULT()                                                            \
  do {                                                                                   \
    if (sp > 0 && ip < length && code[ip] == static_cast<std::uint8_t>(OpCode::OP_POP)) { \
      --sp;                                                                              \
      ++ip;                                                                              \
    }                                                                                    \
  } while (0)
L_OP_SET_PROPERTY:
  NEED(3);
  a = stack[sp - 2];  // the target; the key is on top, the value below
  b = stack[sp - 1];
  if (a.is_object()) {
    HeapObject* object = a.as_object();
    if (object->kind == ObjectKind::instance && b.is(ValueTag::const_string)) {
      auto* instance = static_cast<InstanceObject*>(object);
      std::string_view name = b.as_const_string();
      const auto& fields = instance->klass->fields;
      for (std::size_t i = 0; i < fields.size() && i < instance->fields.size(); ++i) {
        if (fields[i].name != name) continue;
        instance->fields[i] = stack[sp - 3];
        sp -= 3;
        SKIP_DROPPED_RESULT();
        DISPATCH_NEXT();
      }
    } else if (object->kind == ObjectKind::map) {
      // A store that grows the map is counted out of line.
      ValueMap& map = static_cast<MapObject*>(object)->map;
      if (map.size() < map.capacity() && map.put(b, stack[sp - 3]).ok()) {
        sp -= 3;
        SKIP_DROPPED_RESULT();
        DISPATCH_NEXT();
      }
    }
  }
  HELPER(set_property(vm));
  DISPATCH_NEXT();

L_OP_GET_UPVALUE:
L_OP_SET_UPVALUE: {
  std::uint8_t depth = code[ip];
  std::uint16_t slot = load_u16(code + ip + 1);
  ip += 3;
  bool reading = op == static_cast<std::uint8_t>(OpCode::OP_GET_UPVALUE);
  if (depth >= vm.m_frame_count) {
    RAISE(reading ? "Cannot read captured variable: its frame has already returned"
                  : "Cannot write captured variable: its frame has already returned");
  }
  const CallFrame& owner = vm.m_frames[vm.m_frame_count - 1 - depth];
  std::size_t index = owner.slot_base + slot;
  if (reading) {
    if (index >= sp) RAISE("Cannot read captured variable: its slot " + std::to_string(slot) + " is out of range");
    PUSH(stack[index]);
    DISPATCH_NEXT();
  }
  POP(a);
  if (index >= sp) RAISE("Cannot write captured variable: its slot " + std::to_string(slot) + " is out of range");
  stack[index] = a;
  DISPATCH_NEXT();
}

L_OP_STRING:
L_OP_LOC: {
  std::uint32_t index = load_u32(code + ip);
  std::uint8_t count = code[ip + 4];
  ip += 5;
  HELPER(format_text(vm, index, count, op == static_cast<std::uint8_t>(OpCode::OP_LOC)));
  DISPATCH_NEXT();
}

L_OP_LIST: {
  std::uint16_t count = load_u16(code + ip);
  ip += 2;
  HELPER(make_list(vm, count));
  DISPATCH_NEXT();
}

L_OP_MAP: {
  std::uint16_t count = load_u16(code + ip);
  ip += 2;
  HELPER(make_map(vm, count));
  DISPATCH_NEXT();
}

L_OP_SET: {
  std::uint16_t count = load_u16(code + ip);
  ip += 2;
  HELPER(make_set(vm, count));
  DISPATCH_NEXT();
}

L_OP_INSTANCE: {
  std::uint8_t count = code[ip];
  ip += 1;
  HELPER(make_instance(vm, count));
  DISPATCH_NEXT();
}

L_OP_RANGE:
  NEED(2);
  a = stack[sp - 1];  // the start is on top
  b = stack[sp - 2];
  if (!a.is(ValueTag::number) || !b.is(ValueTag::number)) {
    RAISE("Range must be two number, found '" + std::string(value_kind_name(a)) + "' and '" +
          std::string(value_kind_name(b)) + "'");
  }
  stack[sp - 2] = Value::from_range(saturate_i32(a.as_number()), saturate_i32(b.as_number()));
  --sp;
  DISPATCH_NEXT();

L_OP_ITER_START:
  HELPER(iter_start(vm));
  DISPATCH_NEXT();

L_OP_ITER_NEXT: {
  if (vm.m_iterator_count == 0) RAISE("No loop is iterating");
  IteratorEntry& entry = vm.m_iterators[vm.m_iterator_count - 1];
  // Ranges and lists are walked here; everything else out of line.
  if (entry.iterable.is(ValueTag::range)) {
    std::int64_t start = entry.iterable.range_start();
    std::int64_t end = entry.iterable.range_end();
    std::uint64_t count = static_cast<std::uint64_t>(start <= end ? end - start : start - end) + 1;
    if (sp + 2 > STACK_CAPACITY) RAISE("Stack is full");
    if (entry.index < count) {
      std::int64_t i = static_cast<std::int64_t>(entry.index);
      stack[sp++] = Value::from_number(static_cast<float>(start <= end ? start + i : start - i));
      stack[sp++] = Value::from_bool(true);
    } else {
      stack[sp++] = Value::nil();
      stack[sp++] = Value::from_bool(false);
    }
    ++entry.index;
    DISPATCH_NEXT();
  }
  if (auto* list = entry.iterable.object_as<ListObject>()) {
    if (sp + 2 > STACK_CAPACITY) RAISE("Stack is full");
    if (entry.index < list->items.size()) {
      stack[sp++] = list->items[entry.index];
      stack[sp++] = Value::from_bool(true);
    } else {
      stack[sp++] = Value::nil();
      stack[sp++] = Value::from_bool(false);
    }
    ++entry.index;
    DISPATCH_NEXT();
  }
  HELPER(iter_next(vm));
  DISPATCH_NEXT();
}

L_OP_ITER_END:
  if (vm.m_iterator_count == 0) RAISE("No loop is iterating");
  --vm.m_iterator_count;
  vm.m_iterators[vm.m_iterator_count].iterable = Value{};
  DISPATCH_NEXT();

// A member read that is not a callee is marked by OP_DUP, OP_POP after its OP_INDEX (see
// `read_as_value` in objects.cpp). The fast paths below answer only such reads, for which
// the pair is a no-op that is stepped over; a callee read goes out of line.
#define SKIP_VALUE_MARK() (ip += 2)
L_OP_INDEX:
  NEED(2);
  a = stack[sp - 2];
  b = stack[sp - 1];
  // The common reads are answered here: an instance field by its interned name, a list
  // item by number, a map value by its key. Everything else (callees, every miss with its
  // error and hint) goes out of line.
  if (a.is_object() && length - ip >= 2 && code[ip] == static_cast<std::uint8_t>(OpCode::OP_DUP) &&
      code[ip + 1] == static_cast<std::uint8_t>(OpCode::OP_POP)) {
    HeapObject* object = a.as_object();
    if (object->kind == ObjectKind::instance && b.is(ValueTag::const_string)) {
      auto* instance = static_cast<InstanceObject*>(object);
      std::string_view name = b.as_const_string();
      const auto& fields = instance->klass->fields;
      for (std::size_t i = 0; i < fields.size() && i < instance->fields.size(); ++i) {
        if (fields[i].name != name) continue;
        Value member = instance->fields[i];
        if (member.is_object(ObjectKind::function)) break;
        stack[sp - 2] = member;
        --sp;
        SKIP_VALUE_MARK();
        DISPATCH_NEXT();
      }
    } else if (object->kind == ObjectKind::list && b.is(ValueTag::number)) {
      const auto& items = static_cast<ListObject*>(object)->items;
      float position = std::trunc(b.as_number());
      stack[sp - 2] = position >= 0 && position < static_cast<float>(items.size())
                          ? items[static_cast<std::size_t>(position)]
                          : Value::nil();
      --sp;
      SKIP_VALUE_MARK();
      DISPATCH_NEXT();
    } else if (object->kind == ObjectKind::map) {
      if (auto found = static_cast<MapObject*>(object)->map.get(b)) {
        stack[sp - 2] = *found;
        --sp;
        SKIP_VALUE_MARK();
        DISPATCH_NEXT();
      }
    }
  }
  HELPER(index(vm));
  DISPATCH_NEXT();

L_OP_CALL: {
  std::uint8_t count = code[ip];
  ip += 1;
  NEED(static_cast<std::size_t>(count) + 1);
  Value callee = stack[sp - count - 1];
  if (!callee.is_object()) RAISE("Cannot call non-function type " + std::string(value_kind_name(callee)));
  if (callee.as_object()->kind != ObjectKind::function) {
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
  std::size_t slot_base = sp - count;
  std::uint64_t slots = function->slot_count > count ? function->slot_count : count;
  if (slots > STACK_CAPACITY - slot_base) RAISE("Stack is full");
  for (std::size_t i = sp; i < slot_base + slots; ++i) stack[i] = Value{};
  sp = slot_base + slots;
  frame->ip = ip;
  vm.m_frames[vm.m_frame_count++] =
      CallFrame{function, 0, slot_base, static_cast<std::uint32_t>(vm.m_iterator_count)};
  LOAD_FRAME();
  DISPATCH_NEXT();
}

L_OP_RETURN_VOID:
L_OP_RETURN_VALUE: {
  if (vm.m_frame_count <= 1) RAISE("Cannot return from the main code");
  Value result;
  if (op == static_cast<std::uint8_t>(OpCode::OP_RETURN_VALUE)) POP(result);
  sp = frame->slot_base - 1;
  // Loops left by the return close with it.
  while (vm.m_iterator_count > frame->iterator_base) vm.m_iterators[--vm.m_iterator_count].iterable = Value{};
  --vm.m_frame_count;
  LOAD_FRAME();
  stack[sp++] = result;
  DISPATCH_NEXT();
}

L_OP_DIALOGUE: {
  bool has_speaker = code[ip] == 1;
  std::uint8_t tags = code[ip + 1];
  ip += 2;
  SAVE();
  auto flow = dialogue(vm, has_speaker, tags);
  if (!flow.ok()) return fail(flow.error());
  if (flow.value() == Flow::hand_over) return {};
  LOAD();
  DISPATCH_NEXT();
}

L_OP_FORK: {
  SAVE();
  auto flow = fork(vm);
  if (!flow.ok()) return fail(flow.error());
  if (flow.value() == Flow::hand_over) return {};
  LOAD();
  DISPATCH_NEXT();
}

L_OP_CHOICE: {
  std::uint32_t target = load_u32(code + ip);
  bool unique = code[ip + 4] == 1;
  std::uint32_t anchor = load_u32(code + ip + 5);
  std::uint8_t tags = code[ip + 9];
  ip += 10;
  SAVE();
  auto flow = choice(vm, target, unique, anchor, tags);
  if (!flow.ok()) return fail(flow.error());
  LOAD();
  DISPATCH_NEXT();
}

L_OP_DIVERT: {
  std::uint32_t anchor = load_u32(code + ip);
  ip += 4;
  TICK();
  SAVE();
  auto flow = divert(vm, anchor);
  if (!flow.ok()) return fail(flow.error());
  if (flow.value() == Flow::hand_over) return {};
  LOAD();
  DISPATCH_NEXT();
}

L_OP_BACKUP: {
  std::uint32_t return_ip = load_u32(code + ip);
  bool from_fork = code[ip + 4] == 1;
  ip += 5;
  backup(vm, return_ip, from_fork);
  DISPATCH_NEXT();
}

L_OP_VISIT: {
  std::uint32_t anchor = load_u32(code + ip);
  ip += 4;
  HELPER(visit(vm, anchor));
  DISPATCH_NEXT();
}

L_OP_END: {
  SAVE();
  auto flow = end(vm);
  if (!flow.ok()) return fail(flow.error());
  if (flow.value() == Flow::hand_over) return {};
  LOAD();
  DISPATCH_NEXT();
}

L_OP_FIN:
  STOP_RUNNING();

#undef LOAD_FRAME
#undef SAVE
#undef LOAD
#undef RAISE
#undef PUSH
#undef POP
#undef NEED
#undef HELPER
#undef STOP_RUNNING
#undef DISPATCH_NEXT
#undef TICK
#undef JUMP_TO
#undef SKIP_DROPPED_RESULT
#undef SKIP_VALUE_MARK
#undef STORE_ARITHMETIC
}

}  // namespace bh::vm
