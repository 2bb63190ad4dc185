/*
 * Walks a byte array from offset 0 and lets the instruction table supply each opcode's name, total
 * size, operand widths and printing style. disassemble_chunk owns the offset and checks that a
 * whole instruction is left before it calls write_operands, which reads operand bytes with no
 * bounds check of its own. The first failed write ends the walk.
 */
#include "vm/disassembler.h"

#include "vm/opcodes.h"

namespace bh::vm {

namespace {

constexpr int OFFSET_WIDTH = 4;
constexpr int NAME_WIDTH = 16;
constexpr int OPERAND_WIDTH = 8;

Status write_right(TextWriter& out, std::uint64_t value) {
  return write_padded(out, value, OPERAND_WIDTH, ' ');
}

// The name left-aligned in its column, then the one space every line has after it.
Status write_name(TextWriter& out, std::string_view name) {
  BH_TRY(out.write(name));
  // A name longer than the column is not cut: the loop does not run and one space still follows.
  // "OP_UNKNOWN" has 10 characters, so it gets 6 spaces and then that one.
  for (std::size_t i = name.size(); i < NAME_WIDTH; ++i) BH_TRY(write_char(out, ' '));
  return write_char(out, ' ');
}

Status write_operands(TextWriter& out, const OpCodeInfo& info, std::span<const std::uint8_t> code,
                      std::size_t at, std::span<const std::uint32_t> line_texts) {
  // Operand values in table order, each read at its width.
  std::uint32_t operands[MAX_OPERANDS] = {};
  std::size_t position = at + 1;
  // With widths 1 and 2 at offset 10, the operands are read at 11 and 12. Slots the opcode does
  // not use stay 0.
  for (std::size_t i = 0; i < info.operand_count; ++i) {
    switch (info.widths[i]) {
      case 1: operands[i] = code[position]; break;
      case 2: operands[i] = read_u16(code, position); break;
      default: operands[i] = read_u32(code, position); break;
    }
    position += info.widths[i];
  }
  const bool names_line = code[at] == static_cast<std::uint8_t>(OpCode::OP_LOC) ||
                          code[at] == static_cast<std::uint8_t>(OpCode::OP_SAY_LINE) ||
                          code[at] == static_cast<std::uint8_t>(OpCode::OP_SAY_LINE_SPEAKER);
  // Swapped before the switch, so the listing styles need not know about line entries. An index
  // past the table's end is printed unchanged.
  if (names_line && operands[0] < line_texts.size()) {
    operands[0] = line_texts[operands[0]];
  }
  switch (info.listing) {
    case OperandListing::none:
      return {};
    case OperandListing::index_spaced:
      BH_TRY(write_right(out, operands[0]));
      return write_char(out, ' ');
    case OperandListing::first:
      return write_right(out, operands[0]);
    case OperandListing::prong:
      BH_TRY(write_right(out, operands[0]));
      BH_TRY(out.write("   = "));
      return write_unsigned(out, operands[1]);
    case OperandListing::pair:
      BH_TRY(write_right(out, operands[0]));
      BH_TRY(write_char(out, ' '));
      return write_unsigned(out, operands[1]);
    case OperandListing::dialogue:
      return write_padded(out, operands[0] == 1 ? "true" : "false", OPERAND_WIDTH);
    case OperandListing::choice:
      BH_TRY(write_right(out, operands[0]));
      BH_TRY(out.write(" unique: "));
      BH_TRY(out.write(operands[1] == 1 ? "true" : "false"));
      BH_TRY(out.write(", anchor: "));
      BH_TRY(write_unsigned(out, operands[2]));
      BH_TRY(out.write(", tags: "));
      return write_unsigned(out, operands[3]);
    case OperandListing::backup:
      BH_TRY(write_right(out, operands[0]));
      BH_TRY(write_char(out, ' '));
      return out.write(operands[1] == 1 ? "fork" : "divert");
    case OperandListing::compare: {
      // The first operand holds an opcode and the CONSTANT_FIRST flag together, so the flag is
      // masked off before the lookup.
      const OpCodeInfo* comparison = opcode_info(static_cast<std::uint8_t>(operands[0] & ~CONSTANT_FIRST));
      BH_TRY(out.write(comparison != nullptr ? comparison->name : "OP_UNKNOWN"));
      BH_TRY(out.write((operands[0] & CONSTANT_FIRST) != 0 ? " constant " : " local "));
      // operands[1] is the local and operands[2] the constant in both forms; the flag only changes
      // the printed order. For 3 and 7 that gives "local 3, constant 7" or "constant 7, local 3".
      BH_TRY(write_unsigned(out, (operands[0] & CONSTANT_FIRST) != 0 ? operands[2] : operands[1]));
      BH_TRY(out.write((operands[0] & CONSTANT_FIRST) != 0 ? ", local " : ", constant "));
      BH_TRY(write_unsigned(out, (operands[0] & CONSTANT_FIRST) != 0 ? operands[1] : operands[2]));
      BH_TRY(out.write(" -> "));
      return write_unsigned(out, operands[3]);
    }
  }
  return {};
}

}  // namespace

Status disassemble_chunk(TextWriter& out, std::span<const std::uint8_t> padded_code,
                         std::span<const std::uint32_t> line_texts) {
  const std::span<const std::uint8_t> code = instructions_of(padded_code);
  std::size_t offset = 0;
  while (offset < code.size()) {
    BH_TRY(write_padded(out, offset, OFFSET_WIDTH, '0'));
    BH_TRY(write_char(out, ' '));
    const OpCodeInfo* info = opcode_info(code[offset]);
    if (info == nullptr) {
      BH_TRY(write_name(out, "OP_UNKNOWN"));
      BH_TRY(write_right(out, code[offset]));
      BH_TRY(write_char(out, '\n'));
      // An unknown opcode has no known size, so the walk resumes at the very next byte.
      offset += 1;
      continue;
    }
    BH_TRY(write_name(out, info->name));
    // The size includes the opcode byte: size 3 at offset 8 of 10 bytes ends at 11 and is cut off.
    // The listing then ends with success.
    if (offset + info->size > code.size()) {
      BH_TRY(out.write("<truncated>\n"));
      return {};
    }
    BH_TRY(write_operands(out, *info, code, offset, line_texts));
    BH_TRY(write_char(out, '\n'));
    offset += info->size;
  }
  return {};
}

}  // namespace bh::vm
