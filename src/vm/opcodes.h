#pragma once
// The instruction set, as one table. An instruction is its opcode byte followed by its
// operands in the order listed, with nothing between them; u16 and u32 operands are
// little-endian, and every code offset is an absolute offset into the same code array.
// The enum, the names the disassembler prints, the operand widths, the instruction sizes
// and which operand is a code offset all come from this table, so adding an instruction
// is one row here plus its meaning in the machine.
//
// Columns: name, operand widths in bytes (in order), listing style (how the disassembler
// shows the operands), the operand that is a code offset (a jump target; -1 for none),
// and what the operands mean.
//
// Rows from OP_GET_LOCAL_2 on are fused instructions: one instruction doing the work of a
// short sequence of the ones above (named by what they do), which the compiler emits for
// the sequences stories are made of, so the machine dispatches once instead of two to
// four times. Each behaves exactly as its sequence would, errors included.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace bh::vm {

// How the disassembler writes an instruction's operands (numbers right-aligned in 8).
enum class OperandListing : std::uint8_t {
  none,          // nothing
  index_spaced,  // the u32, then one space
  first,         // the first operand only
  prong,         // target, "   = ", value count
  pair,          // first, one space, second
  dialogue,      // "true"/"false" for the has-speaker byte
  choice,        // target, " unique: ", bool, ", anchor: ", index, ", tags: ", count
  backup,        // return offset, one space, "fork" or "divert"
  compare,       // the comparison's name, "local", slot, "constant", index, target
};

// The comparison byte of OP_COMPARE_LOCAL_JUMP_IF_FALSE: the opcode of the comparison
// (OP_EQUAL, OP_NOT_EQUAL, OP_GREATER_THAN or OP_GREATER_THAN_EQUAL), with this bit set
// when the constant is the left operand (`N > i`, which is how `i < N` compiles).
inline constexpr std::uint8_t CONSTANT_FIRST = 0x80;

#define BH_DISPATCHED_OPCODES(X)                                                                                 \
  X(OP_CONSTANT, (4), index_spaced, -1, "push constant [index]")                                                 \
  X(OP_POP, (), none, -1, "drop the top value")                                                                  \
  X(OP_DUP, (), none, -1, "push a copy of the top value")                                                        \
  X(OP_ADD, (), none, -1, "add numbers, join strings")                                                           \
  X(OP_SUBTRACT, (), none, -1, "subtract the top from the one below")                                            \
  X(OP_MULTIPLY, (), none, -1, "multiply")                                                                       \
  X(OP_DIVIDE, (), none, -1, "divide the one below by the top")                                                  \
  X(OP_MODULUS, (), none, -1, "remainder")                                                                       \
  X(OP_NEGATE, (), none, -1, "negate a number")                                                                  \
  X(OP_NOT, (), none, -1, "logical not")                                                                         \
  X(OP_OR, (), none, -1, "logical or of the two top values")                                                     \
  X(OP_AND, (), none, -1, "logical and of the two top values")                                                   \
  X(OP_TRUE, (), none, -1, "push true")                                                                          \
  X(OP_FALSE, (), none, -1, "push false")                                                                        \
  X(OP_NIL, (), none, -1, "push nil")                                                                            \
  X(OP_EQUAL, (), none, -1, "values_equal of the two top values")                                                \
  X(OP_NOT_EQUAL, (), none, -1, "negated values_equal")                                                          \
  X(OP_GREATER_THAN, (), none, -1, "the one below > the top")                                                    \
  X(OP_GREATER_THAN_EQUAL, (), none, -1, "the one below >= the top")                                             \
  X(OP_JUMP, (4), first, 0, "jump to [target offset]")                                                           \
  X(OP_JUMP_IF_FALSE, (4), first, 0, "pop; jump to [target offset] when false")                                  \
  X(OP_PRONG, (4, 1), prong, 0, "[body offset] [value count, 0 for else and the default prong]")                 \
  X(OP_DECL_GLOBAL, (4), first, -1, "pop into global [slot] as its declaration")                                 \
  X(OP_GET_GLOBAL, (4), first, -1, "push global [slot]")                                                         \
  X(OP_SET_GLOBAL, (4), first, -1, "store the top into global [slot]")                                           \
  X(OP_GET_LOCAL, (2), first, -1, "push local [slot] of the current frame")                                      \
  X(OP_SET_LOCAL, (2), first, -1, "store the top into local [slot]")                                             \
  X(OP_SET_PROPERTY, (), none, -1, "store into an element or member")                                            \
  X(OP_GET_UPVALUE, (1, 2), pair, -1, "push [slot] of the frame [depth] function frames outward")                \
  X(OP_SET_UPVALUE, (1, 2), pair, -1, "store into [slot] of the frame [depth] outward")                          \
  X(OP_STRING, (4, 1), first, -1, "format string constant [index] with [count] interpolated values")             \
  X(OP_LOC, (4, 1), first, -1, "as OP_STRING for the text of line [index], for line and choice contents")        \
  X(OP_LIST, (2), first, -1, "make a list of [count] items")                                                     \
  X(OP_MAP, (2), first, -1, "make a map of [count] entries")                                                     \
  X(OP_SET, (2), first, -1, "make a set of [count] items")                                                       \
  X(OP_INSTANCE, (1), first, -1, "make an instance with [count] field initializers")                             \
  X(OP_RANGE, (), none, -1, "make a range of the two top numbers")                                               \
  X(OP_ITER_START, (), none, -1, "start iterating the top value")                                                \
  X(OP_ITER_NEXT, (), none, -1, "push the next element and whether there was one")                               \
  X(OP_ITER_END, (), none, -1, "drop the innermost iterator")                                                    \
  X(OP_INDEX, (), none, -1, "element, member or method (with its receiver) of the one below by the top")         \
  X(OP_CALL, (1), first, -1, "call with [argument count], a method's receiver included")                         \
  X(OP_DIALOGUE, (1, 1), dialogue, -1, "hand a line to the host [has speaker] [tag count]")                      \
  X(OP_FORK, (), none, -1, "offer the collected choices")                                                        \
  X(OP_CHOICE, (4, 1, 4, 1), choice, 0, "collect a choice [body offset] [unique] [anchor index] [tag count]")     \
  X(OP_DIVERT, (4), index_spaced, -1, "go to anchor [constant index]")                                           \
  X(OP_BACKUP, (4, 1), backup, 0, "push a jump-back point [return offset] [from fork]")                          \
  X(OP_RETURN_VOID, (), none, -1, "return nothing")                                                              \
  X(OP_RETURN_VALUE, (), none, -1, "return the top value")                                                       \
  X(OP_VISIT, (4), first, -1, "count a visit of anchor [constant index]")                                        \
  X(OP_END, (), none, -1, "end of a body: pop a jump-back point or end the story")                               \
  X(OP_FIN, (), none, -1, "end the story")                                                                       \
  X(OP_GET_LOCAL_2, (2, 2), pair, -1, "push locals [a] and [b]")                                                  \
  X(OP_GET_LOCAL_CONSTANT, (2, 4), pair, -1, "push local [slot], then constant [index]")                         \
  X(OP_CONSTANT_GET_LOCAL, (4, 2), pair, -1, "push constant [index], then local [slot]")                         \
  X(OP_ADD_CONSTANT, (4), first, -1, "add constant [index] to the top: OP_CONSTANT, OP_ADD")                     \
  X(OP_SUBTRACT_CONSTANT, (4), first, -1, "subtract constant [index] from the top: OP_CONSTANT, OP_SUBTRACT")    \
  X(OP_ADD_LOCAL_CONSTANT, (2, 4), pair, -1, "push local [slot] + constant [index]")                             \
  X(OP_SUBTRACT_LOCAL_CONSTANT, (2, 4), pair, -1, "push local [slot] - constant [index]")                        \
  X(OP_ADD_TO_LOCAL, (2), first, -1, "pop; local [slot] += it (`x += e` as a statement)")                        \
  X(OP_ADD_LOCAL_TO_LOCAL, (2, 2), pair, -1, "local [slot] += local [other]")                                    \
  X(OP_ADD_CONSTANT_TO_LOCAL, (2, 4), pair, -1, "local [slot] += constant [index]")                              \
  X(OP_EQUAL_JUMP_IF_FALSE, (4), first, 0, "OP_EQUAL, OP_JUMP_IF_FALSE [target]")                                \
  X(OP_NOT_EQUAL_JUMP_IF_FALSE, (4), first, 0, "OP_NOT_EQUAL, OP_JUMP_IF_FALSE [target]")                        \
  X(OP_GREATER_THAN_JUMP_IF_FALSE, (4), first, 0, "OP_GREATER_THAN, OP_JUMP_IF_FALSE [target]")                  \
  X(OP_GREATER_THAN_EQUAL_JUMP_IF_FALSE, (4), first, 0, "OP_GREATER_THAN_EQUAL, OP_JUMP_IF_FALSE [target]")      \
  X(OP_GET_INDEX, (), none, -1, "element or member of the one below by the top, read as a value")                \
  X(OP_GET_MEMBER, (4), first, -1, "member [name constant] of the top, read as a value")                         \
  X(OP_GET_METHOD, (4), first, -1, "member [name constant] of the top as a callee: OP_CONSTANT, OP_INDEX")       \
  X(OP_SET_MEMBER, (4), first, -1, "value target -> store into member [name constant]")                          \
  X(OP_GET_LOCAL_MEMBER, (2, 4), pair, -1, "OP_GET_LOCAL [slot], OP_GET_MEMBER [name]")                          \
  X(OP_GET_LOCAL_METHOD, (2, 4), pair, -1, "OP_GET_LOCAL [slot], OP_GET_METHOD [name]")                          \
  X(OP_SET_LOCAL_MEMBER, (2, 4), pair, -1, "OP_GET_LOCAL [slot], OP_SET_MEMBER [name]")                          \
  X(OP_ITER_LOOP_LOCAL, (2, 4), pair, 1, "the next element into local [slot] and back to [body]; on when done")   \
  X(OP_COMPARE_LOCAL_JUMP_IF_FALSE, (1, 2, 4, 4), compare, 3,                                                    \
    "[comparison] local [slot] and constant [index] as OP_CONSTANT, OP_GET_LOCAL (or the reverse), the "        \
    "comparison, OP_JUMP_IF_FALSE [target]")                                                                      \
  X(OP_RETURN_LOCAL, (2), first, -1, "OP_GET_LOCAL [slot], OP_RETURN_VALUE")                                   \
  X(OP_ITER_RANGE_LOCAL, (2, 4), pair, 1, "OP_ITER_LOOP_LOCAL of a loop over a range written in its head")      \
  X(OP_JUMP_TO_COMPARE_LOCAL, (4), first, 0,                                                                    \
    "OP_JUMP back to [target], an OP_COMPARE_LOCAL_JUMP_IF_FALSE, and that comparison at once")                \
  X(OP_ADD_CONSTANT_TO_LOCAL_MEMBER, (2, 4), pair, -1,                                                          \
    "OP_GET_LOCAL_MEMBER [slot] [name] followed by OP_ADD_CONSTANT and OP_SET_LOCAL_MEMBER of the same member, " \
    "all three at once")                                                                                          \
  X(OP_GET_LOCAL_INDEX_LOCAL, (2, 2), pair, -1, "OP_GET_LOCAL [target], OP_GET_LOCAL [key], OP_GET_INDEX")       \
  X(OP_SET_LOCAL_INDEX_LOCAL, (2, 2), pair, -1, "OP_GET_LOCAL [target], OP_GET_LOCAL [key], OP_SET_PROPERTY")   \
  X(OP_ADD_STRING_TO_LOCAL, (2, 4, 1), pair, -1,                                                                 \
    "OP_STRING [format] [value count], OP_ADD_TO_LOCAL [slot] (`text += \"...{x}\"` as a statement)")            \
  X(OP_ITER_PAIR_LOCAL, (2, 4), pair, 1,                                                                         \
    "OP_ITER_LOOP_LOCAL of a loop that reads its element only as .key and .value: a map's next entry goes into " \
    "the pair the element holds")                                                                               \
  X(OP_GET_LOCAL_INDEX_LOCAL_TO_LOCAL, (2, 2), pair, -1,                                                         \
    "OP_GET_LOCAL_INDEX_LOCAL [target] [key] followed by OP_SET_LOCAL, both at once")                           \
  X(OP_GET_LOCAL_INDEX_LOCAL_TO_INDEX, (2, 2), pair, -1,                                                         \
    "OP_GET_LOCAL_INDEX_LOCAL [target] [key] followed by OP_SET_LOCAL_INDEX_LOCAL, both at once")               \
  X(OP_GET_LOCAL_TO_INDEX_LOCAL, (2), first, -1, "OP_GET_LOCAL [slot] followed by OP_SET_LOCAL_INDEX_LOCAL, both at once") \
  X(OP_GET_LOCAL_COMPARE_INDEX_LOCAL, (2), first, -1,                                                           \
    "OP_GET_LOCAL [slot] followed by OP_GET_LOCAL_INDEX_LOCAL and a comparison deciding a jump, all at once")     \
  X(OP_SWAP_ITEMS_LOCAL, (2, 2), pair, -1,                                                                       \
    "OP_GET_LOCAL_INDEX_LOCAL [target] [key] starting a swap through a local (`x = t[a]`, `t[a] = t[b]`, "       \
    "`t[b] = x`): the six instructions at once")                                                                \
  X(OP_COUNT_TO_COMPARE_LOCAL, (2, 4), pair, -1,                                                                  \
    "OP_ADD_CONSTANT_TO_LOCAL [slot] [index] followed by an OP_JUMP_TO_COMPARE_LOCAL whose head compares that "   \
    "local: the count, the jump and the head at once")                                                          \
  X(OP_ITER_START_RANGE, (2), first, -1,                                                                        \
    "OP_ITER_START of a range written in a loop's head, with the range's count into local [slot]")               \
  X(OP_ITER_COUNT_LOCAL, (2, 4), pair, 1,                                                                        \
    "OP_ITER_LOOP_LOCAL of a loop over a range written in its head, counting in the slot below local [slot]")    \
  X(OP_CONSTANT_GET_LOCAL_ARITHMETIC, (4, 2), pair, -1,                                                          \
    "OP_CONSTANT_GET_LOCAL [index] [slot] followed by OP_ADD_CONSTANT or OP_SUBTRACT_CONSTANT (`f(n - 1)`), both " \
    "at once")                                                                                                    \
  X(OP_ADD_INDEX_LOCAL_TO_LOCAL, (2, 2), pair, -1,                                                               \
    "OP_GET_LOCAL_INDEX_LOCAL [target] [key] followed by OP_ADD_TO_LOCAL (`sum += items[i]`), both at once")      \
  X(OP_ADD_LOCAL_TO_LOCAL_RANGE, (2, 2), pair, -1,                                                               \
    "OP_ADD_LOCAL_TO_LOCAL [slot] [other] followed by the OP_ITER_COUNT_LOCAL of its loop: the sum and the next "  \
    "round at once")                                                                                              \
  X(OP_COUNT_TO_LESS_LOCAL, (2, 4), pair, -1,                                                                     \
    "OP_COUNT_TO_COMPARE_LOCAL [slot] [index] whose head is `local < constant` (`while i < n`)")

// The fused instructions of a plain dialogue line, the most of a story's code. Each hands
// the story to the host, which costs far more than a dispatch, so the machine dispatches
// them to OP_DIALOGUE's target, which tells the three apart (vm/interpreter.cpp), and its
// dispatch of the others stays as it was.
#define BH_LINE_OPCODES(X)                                                                                       \
  X(OP_SAY_LINE, (4), first, -1, "OP_LOC [line] 0, OP_DIALOGUE false 0: a line without a speaker, tag or value") \
  X(OP_SAY_LINE_SPEAKER, (4, 4), pair, -1,                                                                      \
    "OP_LOC [line] 0, OP_CONSTANT [speaker], OP_DIALOGUE true 0: a line with a speaker, without a tag or value")

#define BH_OPCODES(X) BH_DISPATCHED_OPCODES(X) BH_LINE_OPCODES(X)

enum class OpCode : std::uint8_t {
#define BH_OPCODE_ENUM(name, widths, listing, target, comment) name,
  BH_OPCODES(BH_OPCODE_ENUM)
#undef BH_OPCODE_ENUM
};

inline constexpr std::size_t OPCODE_COUNT = 0
#define BH_OPCODE_COUNT(name, widths, listing, target, comment) +1
    BH_OPCODES(BH_OPCODE_COUNT)
#undef BH_OPCODE_COUNT
    ;

// The most operands an instruction has.
inline constexpr std::size_t MAX_OPERANDS = 4;

struct OpCodeInfo {
  std::string_view name;  // "OP_CONSTANT"
  std::array<std::uint8_t, MAX_OPERANDS> widths;
  std::uint8_t operand_count;
  std::uint8_t size;  // opcode byte plus operands
  OperandListing listing;
  std::int8_t target_operand;  // the operand that is a code offset, or -1
  std::string_view comment;
};

namespace detail {

template <typename... Widths>
constexpr OpCodeInfo make_opcode_info(std::string_view name, OperandListing listing, int target,
                                      std::string_view comment, Widths... widths) {
  static_assert(sizeof...(Widths) <= MAX_OPERANDS);
  OpCodeInfo info{name,    {static_cast<std::uint8_t>(widths)...}, static_cast<std::uint8_t>(sizeof...(Widths)), 1,
                  listing, static_cast<std::int8_t>(target),        comment};
  for (std::uint8_t width : info.widths) info.size = static_cast<std::uint8_t>(info.size + width);
  return info;
}

#define BH_OPCODE_WIDTHS(...) __VA_OPT__(, ) __VA_ARGS__
#define BH_OPCODE_INFO(name, widths, listing, target, comment) \
  make_opcode_info(#name, OperandListing::listing, target, comment BH_OPCODE_WIDTHS widths),

inline constexpr std::array<OpCodeInfo, OPCODE_COUNT> OPCODE_TABLE{{BH_OPCODES(BH_OPCODE_INFO)}};

#undef BH_OPCODE_INFO
#undef BH_OPCODE_WIDTHS

}  // namespace detail

// The table row of an opcode byte; none for bytes that are not opcodes.
constexpr const OpCodeInfo* opcode_info(std::uint8_t byte) noexcept {
  return byte < OPCODE_COUNT ? &detail::OPCODE_TABLE[byte] : nullptr;
}

constexpr const OpCodeInfo& opcode_info(OpCode op) noexcept {
  return detail::OPCODE_TABLE[static_cast<std::size_t>(op)];
}

constexpr std::string_view opcode_name(OpCode op) noexcept { return opcode_info(op).name; }

// Bytes of the whole instruction, opcode included.
constexpr std::size_t instruction_size(OpCode op) noexcept { return opcode_info(op).size; }

// Every code-offset operand is a u32.
static_assert([] {
  for (const OpCodeInfo& info : detail::OPCODE_TABLE) {
    if (info.target_operand >= 0 && info.widths[static_cast<std::size_t>(info.target_operand)] != 4) return false;
  }
  return true;
}());

// The longest instruction, opcode byte included.
inline constexpr std::size_t MAX_INSTRUCTION_SIZE = [] {
  std::size_t longest = 0;
  for (const OpCodeInfo& info : detail::OPCODE_TABLE) longest = info.size > longest ? info.size : longest;
  return longest;
}();

// The byte that ends a story wherever it is met; it is no opcode.
inline constexpr std::uint8_t END_OF_STORY_BYTE = 0xAA;
static_assert(END_OF_STORY_BYTE >= OPCODE_COUNT);

// Every code array the compiler makes (the program's and each function body's) ends with
// this many end-of-story bytes after its last instruction. An instruction that starts
// inside the code then always has its operands inside the array, and one reached past the
// last instruction ends the story, so the machine fetches and reads operands without a
// bounds check per instruction. The padding is part of the array and of its line ranges;
// listings leave it out.
inline constexpr std::size_t CODE_PADDING = 16;
static_assert(CODE_PADDING >= MAX_INSTRUCTION_SIZE);

// Whether the code ends with the padding.
constexpr bool is_padded(std::span<const std::uint8_t> code) noexcept {
  if (code.size() < CODE_PADDING) return false;
  for (std::size_t i = code.size() - CODE_PADDING; i < code.size(); ++i) {
    if (code[i] != END_OF_STORY_BYTE) return false;
  }
  return true;
}

// The instructions of the code, without its padding.
constexpr std::span<const std::uint8_t> instructions_of(std::span<const std::uint8_t> code) noexcept {
  return is_padded(code) ? code.first(code.size() - CODE_PADDING) : code;
}

static_assert(static_cast<int>(OpCode::OP_FIN) == 51, "the 52 instructions of the byte-code format come first");
static_assert(instruction_size(OpCode::OP_CHOICE) == 11);
static_assert(instruction_size(OpCode::OP_PRONG) == 6);
static_assert(instruction_size(OpCode::OP_GET_UPVALUE) == 4);

// Little-endian operand reads, the one definition for the machine, the compiler and the
// disassembler. The caller has checked that the bytes exist (the code padding guarantees
// it for every instruction of a compiled body).
inline std::uint16_t read_u16(const std::uint8_t* bytes) noexcept {
  std::uint16_t value;
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = static_cast<std::uint16_t>((value << 8) | (value >> 8));
  return value;
}

inline std::uint32_t read_u32(const std::uint8_t* bytes) noexcept {
  std::uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
  return value;
}

inline std::uint16_t read_u16(std::span<const std::uint8_t> code, std::size_t offset) noexcept {
  return read_u16(code.data() + offset);
}

inline std::uint32_t read_u32(std::span<const std::uint8_t> code, std::size_t offset) noexcept {
  return read_u32(code.data() + offset);
}

// Where the code-offset operand (a u32) of the instruction at `offset` lies; none for an
// instruction without one. The instruction must lie inside the code.
inline std::optional<std::size_t> jump_target_position(std::span<const std::uint8_t> code,
                                                      std::size_t offset) noexcept {
  const OpCodeInfo* info = opcode_info(code[offset]);
  if (info == nullptr || info->target_operand < 0) return std::nullopt;
  std::size_t position = offset + 1;
  for (int i = 0; i < info->target_operand; ++i) position += info->widths[static_cast<std::size_t>(i)];
  return position;
}

// The code offset the instruction at `offset` may jump to; none as above.
inline std::optional<std::uint32_t> jump_target(std::span<const std::uint8_t> code, std::size_t offset) noexcept {
  const std::optional<std::size_t> position = jump_target_position(code, offset);
  if (!position) return std::nullopt;
  return read_u32(code, *position);
}

}  // namespace bh::vm
