#include "compiler/emit.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace bh::compiler {

namespace {

// The bytes of one instruction or operand, all or none, with their position. The count is
// known where they are made, so the stores are unrolled, with no call (a range insert
// would make one to copy a handful of bytes). The code's room is made before the line
// entries grow, so an allocation that fails leaves both as they were, the same length.
template <std::size_t N>
void append_bytes(Compiler& compiler, const std::uint8_t (&bytes)[N], const lang::Token& token) {
  Chunk& chunk = *compiler.chunk;
  // Room is made once, doubling, then the bytes are stored one by one.
  std::vector<std::uint8_t>& code = chunk.code;
  if (code.capacity() - code.size() < N) code.reserve(std::max(code.size() + N, 2 * code.capacity()));
  chunk.code_resident.reach(code, code.size() + N);
  chunk.line_entries.push_back(LineEntry{token.file_index, token.line}, N);
  for (const std::uint8_t byte : bytes) code.push_back(byte);
}

void append_byte(Compiler& compiler, std::uint8_t byte, const lang::Token& token) {
  const std::uint8_t bytes[1] = {byte};
  append_bytes(compiler, bytes, token);
}

void store_u32(std::uint8_t* at, std::uint32_t value) noexcept {
  for (std::size_t i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void write_u32(std::vector<std::uint8_t>& code, std::size_t offset, std::uint32_t value) noexcept {
  for (std::size_t i = 0; i < 4; ++i) code[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

void emit_op(Compiler& compiler, vm::OpCode op, const lang::Token& token) {
  Chunk& chunk = *compiler.chunk;
  const std::size_t offset = chunk.code.size();
  append_byte(compiler, static_cast<std::uint8_t>(op), token);
  chunk.last_instruction_offset = offset;
  chunk.last_instruction_valid = true;
}

void emit_u8(Compiler& compiler, std::uint8_t value, const lang::Token& token) { append_byte(compiler, value, token); }

void emit_u16(Compiler& compiler, std::uint16_t value, const lang::Token& token) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
  append_bytes(compiler, bytes, token);
}

std::size_t emit_u32(Compiler& compiler, std::uint32_t value, const lang::Token& token) {
  const std::size_t offset = compiler.chunk->code.size();
  std::uint8_t bytes[4];
  store_u32(bytes, value);
  append_bytes(compiler, bytes, token);
  return offset;
}

void emit_op_u32(Compiler& compiler, vm::OpCode op, std::uint32_t value, const lang::Token& token) {
  Chunk& chunk = *compiler.chunk;
  const std::size_t offset = chunk.code.size();
  std::uint8_t bytes[5] = {static_cast<std::uint8_t>(op)};
  store_u32(bytes + 1, value);
  append_bytes(compiler, bytes, token);
  chunk.last_instruction_offset = offset;
  chunk.last_instruction_valid = true;
}

std::size_t emit_jump(Compiler& compiler, vm::OpCode op, const lang::Token& token) {
  emit_op(compiler, op, token);
  return emit_u32(compiler, JUMP_PLACEHOLDER, token);
}

Result<std::uint32_t> code_offset(const Compiler& compiler) {
  const std::size_t length = compiler.chunk->code.size();
  if (length > std::numeric_limits<std::uint32_t>::max()) return fail(Error::Overflow);
  return static_cast<std::uint32_t>(length);
}

Status patch_to_here(Compiler& compiler, std::size_t operand_offset) {
  BH_TRY_ASSIGN(std::uint32_t target, code_offset(compiler));
  std::vector<std::uint8_t>& code = compiler.chunk->code;
  assert(operand_offset + 4 <= code.size() && "patching past the end of the code");
  write_u32(code, operand_offset, target);
  return {};
}

void patch_placeholders(Compiler& compiler, std::size_t start, std::uint32_t placeholder, std::uint32_t target) {
  std::vector<std::uint8_t>& code = compiler.chunk->code;
  if (code.size() < 5) return;
  for (std::size_t p = start; p + 5 <= code.size(); ++p) {
    if (code[p] != static_cast<std::uint8_t>(vm::OpCode::OP_JUMP)) continue;
    if (vm::read_u32(code, p + 1) == placeholder) write_u32(code, p + 1, target);
  }
}

void emit_padding(Compiler& compiler) {
  lang::Token position;  // an empty body: the first line of the root file
  position.line = 1;
  if (!compiler.chunk->line_entries.empty()) {
    const LineEntry last = compiler.chunk->line_entries.back();
    position.file_index = static_cast<std::uint16_t>(last.file_index);
    position.line = last.line;
  }
  for (std::size_t i = 0; i < vm::CODE_PADDING; ++i) append_byte(compiler, vm::END_OF_STORY_BYTE, position);
}

void emit_visit(Compiler& compiler, std::uint32_t anchor_index, const lang::Token& token) {
  emit_op(compiler, vm::OpCode::OP_VISIT, token);
  emit_u32(compiler, anchor_index, token);
}

}  // namespace bh::compiler
