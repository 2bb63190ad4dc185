#pragma once
// Appending byte code to the current chunk. Every byte, operand bytes included, takes one
// line entry from the token of the construct being compiled, so a runtime error at any
// offset can name its source line. Opcodes also record where the last instruction began,
// which is how a function body knows whether it already ends in a return.
//
// Forward jumps are written with a placeholder target and patched once the target is
// known: `emit_jump` + `patch_to_here` for one jump, `patch_placeholders` for the break,
// continue and switch-end jumps a loop or switch body leaves behind.

#include <cstddef>
#include <cstdint>

#include "compiler/compiler.h"
#include "io/result.h"
#include "lang/token.h"
#include "vm/opcodes.h"

namespace bh::compiler {

inline constexpr std::uint32_t BREAK_PLACEHOLDER = 0xFFFFFFFF;
inline constexpr std::uint32_t CONTINUE_PLACEHOLDER = 0xFFFFFFFE;
inline constexpr std::uint32_t SWITCH_END_PLACEHOLDER = 0xFFFFFFFD;
inline constexpr std::uint32_t JUMP_PLACEHOLDER = 0xFFFFFFFC;

// The emitters only allocate: a failure is the std::bad_alloc that ends the compilation.
void emit_op(Compiler& compiler, vm::OpCode op, const lang::Token& token);
void emit_u8(Compiler& compiler, std::uint8_t value, const lang::Token& token);
void emit_u16(Compiler& compiler, std::uint16_t value, const lang::Token& token);
// Returns the offset of the operand's first byte.
std::size_t emit_u32(Compiler& compiler, std::uint32_t value, const lang::Token& token);
// An opcode with one u32 operand, appended as one piece.
void emit_op_u32(Compiler& compiler, vm::OpCode op, std::uint32_t value, const lang::Token& token);

// `op` with a JUMP_PLACEHOLDER target; returns the offset of the target operand.
std::size_t emit_jump(Compiler& compiler, vm::OpCode op, const lang::Token& token);
// Makes the jump whose target operand is at `operand_offset` land at the current end of
// the code. Overflow when the code has outgrown 32-bit offsets.
Status patch_to_here(Compiler& compiler, std::size_t operand_offset);
// Replaces `placeholder` by `target` in every OP_JUMP from `start` on. Every byte
// position is tested, not only instruction starts; inner loops and switches have patched
// theirs before an outer one scans.
void patch_placeholders(Compiler& compiler, std::size_t start, std::uint32_t placeholder, std::uint32_t target);

// Ends a finished body with the code padding (vm/opcodes.h); the padding takes the
// position of the byte before it, so it opens no line range of its own.
void emit_padding(Compiler& compiler);

// OP_VISIT with the anchor's constant index.
void emit_visit(Compiler& compiler, std::uint32_t anchor_index, const lang::Token& token);

// The current code length as a jump target; Overflow past 32 bits.
Result<std::uint32_t> code_offset(const Compiler& compiler);

}  // namespace bh::compiler
