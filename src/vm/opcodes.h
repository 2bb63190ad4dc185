#pragma once
// The instruction set, as one table. An instruction is its opcode byte followed by its
// operands in the order listed, with nothing between them; u16 and u32 operands are
// little-endian, and every code offset is an absolute offset into the same code array.
// The enum, the names the disassembler prints, the operand widths and the instruction
// sizes all come from this table, so adding an instruction is one line here plus its
// listing style.
//
// Columns: name, operand widths in bytes (in order), listing style (how the disassembler
// shows the operands), and what the operands mean.

#include <array>
#include <cstddef>
#include <cstdint>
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
  upvalue,       // depth, one space, slot
  dialogue,      // "true"/"false" for the has-speaker byte
  choice,        // target, " unique: ", bool, ", anchor: ", index, ", tags: ", count
  backup,        // return offset, one space, "fork" or "divert"
};

#define BH_OPCODES(X)                                                                                            \
  X(OP_CONSTANT, (4), index_spaced, "push constant [index]")                                                     \
  X(OP_POP, (), none, "drop the top value")                                                                      \
  X(OP_DUP, (), none, "push a copy of the top value")                                                            \
  X(OP_ADD, (), none, "add numbers, join strings")                                                               \
  X(OP_SUBTRACT, (), none, "subtract the top from the one below")                                                \
  X(OP_MULTIPLY, (), none, "multiply")                                                                           \
  X(OP_DIVIDE, (), none, "divide the one below by the top")                                                      \
  X(OP_MODULUS, (), none, "remainder")                                                                           \
  X(OP_NEGATE, (), none, "negate a number")                                                                      \
  X(OP_NOT, (), none, "logical not")                                                                             \
  X(OP_OR, (), none, "logical or of the two top values")                                                         \
  X(OP_AND, (), none, "logical and of the two top values")                                                       \
  X(OP_TRUE, (), none, "push true")                                                                              \
  X(OP_FALSE, (), none, "push false")                                                                            \
  X(OP_NIL, (), none, "push nil")                                                                                \
  X(OP_EQUAL, (), none, "values_equal of the two top values")                                                    \
  X(OP_NOT_EQUAL, (), none, "negated values_equal")                                                              \
  X(OP_GREATER_THAN, (), none, "the one below > the top")                                                        \
  X(OP_GREATER_THAN_EQUAL, (), none, "the one below >= the top")                                                 \
  X(OP_JUMP, (4), first, "jump to [target offset]")                                                              \
  X(OP_JUMP_IF_FALSE, (4), first, "pop; jump to [target offset] when false")                                     \
  X(OP_PRONG, (4, 1), prong, "[body offset] [value count, 0 for else and the default prong]")                    \
  X(OP_DECL_GLOBAL, (4), first, "pop into global [slot] as its declaration")                                     \
  X(OP_GET_GLOBAL, (4), first, "push global [slot]")                                                             \
  X(OP_SET_GLOBAL, (4), first, "store the top into global [slot]")                                               \
  X(OP_GET_LOCAL, (2), first, "push local [slot] of the current frame")                                          \
  X(OP_SET_LOCAL, (2), first, "store the top into local [slot]")                                                 \
  X(OP_SET_PROPERTY, (), none, "store into an element or member")                                                \
  X(OP_GET_UPVALUE, (1, 2), upvalue, "push [slot] of the frame [depth] function frames outward")                 \
  X(OP_SET_UPVALUE, (1, 2), upvalue, "store into [slot] of the frame [depth] outward")                           \
  X(OP_STRING, (4, 1), first, "format string constant [index] with [count] interpolated values")                 \
  X(OP_LOC, (4, 1), first, "as OP_STRING, for line and choice contents")                                         \
  X(OP_LIST, (2), first, "make a list of [count] items")                                                         \
  X(OP_MAP, (2), first, "make a map of [count] entries")                                                         \
  X(OP_SET, (2), first, "make a set of [count] items")                                                           \
  X(OP_INSTANCE, (1), first, "make an instance with [count] field initializers")                                 \
  X(OP_RANGE, (), none, "make a range of the two top numbers")                                                   \
  X(OP_ITER_START, (), none, "start iterating the top value")                                                    \
  X(OP_ITER_NEXT, (), none, "push the next element and whether there was one")                                   \
  X(OP_ITER_END, (), none, "drop the innermost iterator")                                                        \
  X(OP_INDEX, (), none, "element, member or method of the one below by the top")                                 \
  X(OP_CALL, (1), first, "call with [argument count], a method's receiver included")                             \
  X(OP_DIALOGUE, (1, 1), dialogue, "hand a line to the host [has speaker] [tag count]")                          \
  X(OP_FORK, (), none, "offer the collected choices")                                                            \
  X(OP_CHOICE, (4, 1, 4, 1), choice, "collect a choice [body offset] [unique] [anchor index] [tag count]")       \
  X(OP_DIVERT, (4), index_spaced, "go to anchor [constant index]")                                               \
  X(OP_BACKUP, (4, 1), backup, "push a jump-back point [return offset] [from fork]")                             \
  X(OP_RETURN_VOID, (), none, "return nothing")                                                                  \
  X(OP_RETURN_VALUE, (), none, "return the top value")                                                           \
  X(OP_VISIT, (4), first, "count a visit of anchor [constant index]")                                            \
  X(OP_END, (), none, "end of a body: pop a jump-back point or end the story")                                   \
  X(OP_FIN, (), none, "end the story")

enum class OpCode : std::uint8_t {
#define BH_OPCODE_ENUM(name, widths, listing, comment) name,
  BH_OPCODES(BH_OPCODE_ENUM)
#undef BH_OPCODE_ENUM
};

inline constexpr std::size_t OPCODE_COUNT = 0
#define BH_OPCODE_COUNT(name, widths, listing, comment) +1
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
  std::string_view comment;
};

namespace detail {

template <typename... Widths>
constexpr OpCodeInfo make_opcode_info(std::string_view name, OperandListing listing, std::string_view comment,
                                      Widths... widths) {
  static_assert(sizeof...(Widths) <= MAX_OPERANDS);
  OpCodeInfo info{name, {static_cast<std::uint8_t>(widths)...}, static_cast<std::uint8_t>(sizeof...(Widths)), 1,
                  listing, comment};
  for (std::uint8_t width : info.widths) info.size = static_cast<std::uint8_t>(info.size + width);
  return info;
}

#define BH_OPCODE_WIDTHS(...) __VA_OPT__(, ) __VA_ARGS__
#define BH_OPCODE_INFO(name, widths, listing, comment) \
  make_opcode_info(#name, OperandListing::listing, comment BH_OPCODE_WIDTHS widths),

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

static_assert(OPCODE_COUNT == 52, "the byte-code format has 52 opcodes");
static_assert(instruction_size(OpCode::OP_CHOICE) == 11);
static_assert(instruction_size(OpCode::OP_PRONG) == 6);
static_assert(instruction_size(OpCode::OP_GET_UPVALUE) == 4);
static_assert(static_cast<int>(OpCode::OP_FIN) == 51);

// Little-endian operand reads. The caller has checked that the bytes exist.
inline std::uint16_t read_u16(std::span<const std::uint8_t> code, std::size_t offset) noexcept {
  return static_cast<std::uint16_t>(code[offset] | (code[offset + 1] << 8));
}

inline std::uint32_t read_u32(std::span<const std::uint8_t> code, std::size_t offset) noexcept {
  return static_cast<std::uint32_t>(code[offset]) | (static_cast<std::uint32_t>(code[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(code[offset + 2]) << 16) | (static_cast<std::uint32_t>(code[offset + 3]) << 24);
}

}  // namespace bh::vm
