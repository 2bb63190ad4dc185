/*
 * Pins down the opcode table and the text listing that is made from bytecode. The table tests
 * compare numbers, names, operand widths and sizes with rows written out by hand, so that a change
 * to the instruction set has to be made in both places. The listing tests put together raw bytes,
 * mostly with a small chained builder, send them through one helper to the disassembler and
 * compare the text, including padding and trailing spaces. Offsets in the expected text follow
 * from the instruction sizes, so a wrong width shows up in all the lines after it.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <span>
#include <vector>

#include "vm/disassembler.h"
#include "vm/opcodes.h"

namespace bh::vm {
namespace disassembler_test {

// Builds code the way the compiler emits it: opcode bytes and little-endian operands.
class Code {
 public:
  // Each of these adders returns the builder, so an instruction and its operands read as one
  // chain. Nothing checks the operands against the opcode: the caller must add them in the table's
  // order and widths, such as a u32 and then a u8 for OP_PRONG.
  Code& op(OpCode op) {
    bytes.push_back(static_cast<std::uint8_t>(op));
    return *this;
  }
  Code& u8(std::uint8_t value) {
    bytes.push_back(value);
    return *this;
  }
  Code& u16(std::uint16_t value) {
    // The low byte goes first, so 300, or 0x012C, is stored as 2C 01.
    for (int i = 0; i < 2; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }
  Code& u32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }
  std::vector<std::uint8_t> bytes;
};

// Without a line table, the listing shows the operand of a line instruction as it stands; with
// one, it shows the table's entry for it.
std::string listing(const std::vector<std::uint8_t>& code, std::span<const std::uint32_t> line_texts = {}) {
  io::StringWriter out;
  // Malformed code must also return ok here, since the disassembler reports it inside the text and
  // not through its status.
  EXPECT_TRUE(disassemble_chunk(out, code, line_texts).ok());
  return out.text();
}

// The size counts the opcode byte as well as the operands, so OP_CHOICE is 1 + 4 + 1 + 4 + 1 = 11.
TEST(OpCodes, TableGivesNamesAndSizes) {
  struct Case {
    OpCode op;
    std::string_view name;
    std::size_t size;
  } cases[] = {
      {OpCode::OP_CONSTANT, "OP_CONSTANT", 5},    {OpCode::OP_POP, "OP_POP", 1},
      {OpCode::OP_PRONG, "OP_PRONG", 6},          {OpCode::OP_GET_LOCAL, "OP_GET_LOCAL", 3},
      {OpCode::OP_GET_UPVALUE, "OP_GET_UPVALUE", 4}, {OpCode::OP_STRING, "OP_STRING", 6},
      {OpCode::OP_INSTANCE, "OP_INSTANCE", 2},    {OpCode::OP_DIALOGUE, "OP_DIALOGUE", 3},
      {OpCode::OP_CHOICE, "OP_CHOICE", 11},       {OpCode::OP_BACKUP, "OP_BACKUP", 6},
      {OpCode::OP_VISIT, "OP_VISIT", 5},          {OpCode::OP_FIN, "OP_FIN", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(opcode_name(c.op), c.name);
    EXPECT_EQ(instruction_size(c.op), c.size);
  }
  // The count is itself the first byte value with no opcode, so the lookup must return null there.
  EXPECT_EQ(opcode_info(OPCODE_COUNT), nullptr);
}

// The whole instruction set: the byte of every opcode, its name and the widths of its
// operands in order. Compiled code and the machine agree only through these numbers.
TEST(OpCodes, EveryOpcodeHasItsNumberNameAndOperandWidths) {
  struct Row {
    std::string_view name;
    std::vector<std::uint8_t> widths;
  };
  // A row's position is its opcode's byte. A row put in the middle moves the number of every later
  // one, so the order here must match the enum exactly.
  const Row rows[] = {
      {"OP_CONSTANT", {4}},    {"OP_POP", {}},           {"OP_DUP", {}},
      {"OP_ADD", {}},          {"OP_SUBTRACT", {}},      {"OP_MULTIPLY", {}},
      {"OP_DIVIDE", {}},       {"OP_MODULUS", {}},       {"OP_NEGATE", {}},
      {"OP_NOT", {}},          {"OP_OR", {}},            {"OP_AND", {}},
      {"OP_TRUE", {}},         {"OP_FALSE", {}},         {"OP_NIL", {}},
      {"OP_EQUAL", {}},        {"OP_NOT_EQUAL", {}},     {"OP_GREATER_THAN", {}},
      {"OP_GREATER_THAN_EQUAL", {}}, {"OP_JUMP", {4}},   {"OP_JUMP_IF_FALSE", {4}},
      {"OP_PRONG", {4, 1}},    {"OP_DECL_GLOBAL", {4}},  {"OP_GET_GLOBAL", {4}},
      {"OP_SET_GLOBAL", {4}},  {"OP_GET_LOCAL", {2}},    {"OP_SET_LOCAL", {2}},
      {"OP_SET_PROPERTY", {}}, {"OP_GET_UPVALUE", {1, 2}}, {"OP_SET_UPVALUE", {1, 2}},
      {"OP_STRING", {4, 1}},   {"OP_LOC", {4, 1}},       {"OP_LIST", {2}},
      {"OP_MAP", {2}},         {"OP_SET", {2}},          {"OP_INSTANCE", {1}},
      {"OP_RANGE", {}},        {"OP_ITER_START", {}},    {"OP_ITER_NEXT", {}},
      {"OP_ITER_END", {}},     {"OP_INDEX", {}},         {"OP_CALL", {1}},
      {"OP_DIALOGUE", {1, 1}}, {"OP_FORK", {}},          {"OP_CHOICE", {4, 1, 4, 1}},
      {"OP_DIVERT", {4}},      {"OP_BACKUP", {4, 1}},    {"OP_RETURN_VOID", {}},
      {"OP_RETURN_VALUE", {}}, {"OP_VISIT", {4}},        {"OP_END", {}},
      {"OP_FIN", {}},
      // The fused instructions.
      {"OP_GET_LOCAL_2", {2, 2}}, {"OP_GET_LOCAL_CONSTANT", {2, 4}}, {"OP_CONSTANT_GET_LOCAL", {4, 2}},
      {"OP_ADD_CONSTANT", {4}},   {"OP_SUBTRACT_CONSTANT", {4}},      {"OP_ADD_LOCAL_CONSTANT", {2, 4}},
      {"OP_SUBTRACT_LOCAL_CONSTANT", {2, 4}}, {"OP_ADD_TO_LOCAL", {2}}, {"OP_ADD_LOCAL_TO_LOCAL", {2, 2}},
      {"OP_ADD_CONSTANT_TO_LOCAL", {2, 4}}, {"OP_EQUAL_JUMP_IF_FALSE", {4}}, {"OP_NOT_EQUAL_JUMP_IF_FALSE", {4}},
      {"OP_GREATER_THAN_JUMP_IF_FALSE", {4}}, {"OP_GREATER_THAN_EQUAL_JUMP_IF_FALSE", {4}}, {"OP_GET_INDEX", {}},
      {"OP_GET_MEMBER", {4}},     {"OP_GET_METHOD", {4}},             {"OP_SET_MEMBER", {4}},
      {"OP_GET_LOCAL_MEMBER", {2, 4}}, {"OP_GET_LOCAL_METHOD", {2, 4}}, {"OP_SET_LOCAL_MEMBER", {2, 4}},
      {"OP_ITER_LOOP_LOCAL", {2, 4}}, {"OP_COMPARE_LOCAL_JUMP_IF_FALSE", {1, 2, 4, 4}}, {"OP_RETURN_LOCAL", {2}},
      {"OP_ITER_RANGE_LOCAL", {2, 4}}, {"OP_JUMP_TO_COMPARE_LOCAL", {4}},
      {"OP_ADD_CONSTANT_TO_LOCAL_MEMBER", {2, 4}}, {"OP_GET_LOCAL_INDEX_LOCAL", {2, 2}},
      {"OP_SET_LOCAL_INDEX_LOCAL", {2, 2}}, {"OP_ADD_STRING_TO_LOCAL", {2, 4, 1}}, {"OP_ITER_PAIR_LOCAL", {2, 4}},
      {"OP_GET_LOCAL_INDEX_LOCAL_TO_LOCAL", {2, 2}}, {"OP_GET_LOCAL_INDEX_LOCAL_TO_INDEX", {2, 2}},
      {"OP_GET_LOCAL_TO_INDEX_LOCAL", {2}}, {"OP_GET_LOCAL_COMPARE_INDEX_LOCAL", {2}},
      {"OP_SWAP_ITEMS_LOCAL", {2, 2}}, {"OP_COUNT_TO_COMPARE_LOCAL", {2, 4}},
      {"OP_ITER_START_RANGE", {2}}, {"OP_ITER_COUNT_LOCAL", {2, 4}}, {"OP_CONSTANT_GET_LOCAL_ARITHMETIC", {4, 2}}, {"OP_ADD_INDEX_LOCAL_TO_LOCAL", {2, 2}},
      {"OP_ADD_LOCAL_TO_LOCAL_RANGE", {2, 2}}, {"OP_COUNT_TO_LESS_LOCAL", {2, 4}}, {"OP_SAY_LINE", {4}},
      {"OP_SAY_LINE_SPEAKER", {4, 4}},
  };
  // This check must stop the test, because the loop below takes its bound from the rows and would
  // otherwise compare opcodes that are out of step.
  ASSERT_EQ(std::size(rows), OPCODE_COUNT);
  for (std::size_t byte = 0; byte < std::size(rows); ++byte) {
    SCOPED_TRACE(rows[byte].name);
    const OpCodeInfo* info = opcode_info(static_cast<std::uint8_t>(byte));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, rows[byte].name);
    // Only the first operand_count entries of the widths belong to the instruction, so just those
    // are copied for the comparison.
    std::vector<std::uint8_t> widths(info->widths.begin(), info->widths.begin() + info->operand_count);
    EXPECT_EQ(widths, rows[byte].widths);
    // Starts at 1 for the opcode byte: OP_COMPARE_LOCAL_JUMP_IF_FALSE comes to 1 + 1 + 2 + 4 + 4 =
    // 12.
    std::size_t size = 1;
    for (std::uint8_t width : rows[byte].widths) size += width;
    EXPECT_EQ(info->size, size);
  }
  // The counter is wider than a byte so that it can reach 256; an 8-bit one would wrap to 0 and
  // the loop would not end.
  for (std::size_t byte = OPCODE_COUNT; byte < 256; ++byte) {
    EXPECT_EQ(opcode_info(static_cast<std::uint8_t>(byte)), nullptr);
  }
}

TEST(Disassembler, EveryListingStyle) {
  // The number beside each instruction is its offset, the sum of the sizes before it: OP_CHOICE at
  // 38 takes 11 bytes, which puts the next one at 49.
  Code code;
  code.op(OpCode::OP_CONSTANT).u32(12);                                  // 0
  code.op(OpCode::OP_GREATER_THAN_EQUAL);                                // 5
  // The largest 32-bit operand is wider than its column and must still be printed whole, as must
  // the long opcode name before it.
  code.op(OpCode::OP_JUMP_IF_FALSE).u32(4294967295u);                    // 6
  code.op(OpCode::OP_PRONG).u32(40).u8(2);                               // 11
  code.op(OpCode::OP_GET_LOCAL).u16(65535);                              // 17
  code.op(OpCode::OP_GET_UPVALUE).u8(1).u16(300);                        // 20
  // No line table is passed in this test, so the raw index 7 is shown; the second operand, 3, does
  // not appear.
  code.op(OpCode::OP_LOC).u32(7).u8(3);                                  // 24
  code.op(OpCode::OP_CALL).u8(2);                                        // 30
  // The two dialogue instructions carry opposite flags, which proves that the listing shows the
  // first operand and not the second.
  code.op(OpCode::OP_DIALOGUE).u8(0).u8(1);                              // 32
  code.op(OpCode::OP_DIALOGUE).u8(1).u8(0);                              // 35
  code.op(OpCode::OP_CHOICE).u32(40).u8(1).u32(14).u8(2);                // 38
  // The last operand selects the word at the end of the line: 1 prints fork and 0 prints divert.
  code.op(OpCode::OP_BACKUP).u32(60).u8(1);                              // 49
  code.op(OpCode::OP_BACKUP).u32(61).u8(0);                              // 55
  code.op(OpCode::OP_DIVERT).u32(9);                                     // 61
  code.op(OpCode::OP_POP);                                               // 66
  EXPECT_EQ(listing(code.bytes),
            "0000 OP_CONSTANT            12 \n"
            "0005 OP_GREATER_THAN_EQUAL \n"
            "0006 OP_JUMP_IF_FALSE 4294967295\n"
            "0011 OP_PRONG               40   = 2\n"
            "0017 OP_GET_LOCAL        65535\n"
            "0020 OP_GET_UPVALUE          1 300\n"
            "0024 OP_LOC                  7\n"
            "0030 OP_CALL                 2\n"
            "0032 OP_DIALOGUE         false\n"
            "0035 OP_DIALOGUE          true\n"
            "0038 OP_CHOICE              40 unique: true, anchor: 14, tags: 2\n"
            "0049 OP_BACKUP              60 fork\n"
            "0055 OP_BACKUP              61 divert\n"
            "0061 OP_DIVERT               9 \n"
            "0066 OP_POP           \n");
}

// An OP_LOC names its line's entry in the line table; the listing shows the line's text
// constant, as an OP_STRING shows its own, so lines that share a text show one constant.
TEST(Disassembler, ALineShowsItsTextConstant) {
  Code code;
  code.op(OpCode::OP_LOC).u32(0).u8(0);
  code.op(OpCode::OP_LOC).u32(1).u8(0);
  code.op(OpCode::OP_LOC).u32(2).u8(1);
  // This operand already names a constant, so it must stay 2 even though the line table has an
  // entry at index 2.
  code.op(OpCode::OP_STRING).u32(2).u8(0);
  code.op(OpCode::OP_SAY_LINE).u32(1);
  // Only the first operand goes through the line table, where 2 becomes 41; the 7 is printed
  // unchanged.
  code.op(OpCode::OP_SAY_LINE_SPEAKER).u32(2).u32(7);
  const std::uint32_t line_texts[] = {40, 40, 41};
  EXPECT_EQ(listing(code.bytes, line_texts),
            "0000 OP_LOC                 40\n"
            "0006 OP_LOC                 40\n"
            "0012 OP_LOC                 41\n"
            "0018 OP_STRING               2\n"
            "0024 OP_SAY_LINE            40\n"
            "0029 OP_SAY_LINE_SPEAKER       41 7\n");
}

TEST(Disassembler, WideOffsetsShiftTheLine) {
  // With one byte per instruction, 10001 of them put the last at offset 10000, the first that
  // needs five digits.
  std::vector<std::uint8_t> code(10001, static_cast<std::uint8_t>(OpCode::OP_POP));
  std::string text = listing(code);
  EXPECT_NE(text.find("9999 OP_POP           \n10000 OP_POP           \n"), std::string::npos);
}

TEST(Disassembler, MalformedCodeIsShownNotReadPast) {
  EXPECT_EQ(listing({}), "");
  // Byte 200 has no opcode, so it is listed as unknown and reading goes on at the next byte.
  // OP_JUMP then needs four operand bytes and finds two, so it is marked as truncated and the
  // listing ends there, without decoding the leftover 1 and 0 as instructions.
  EXPECT_EQ(listing({200, static_cast<std::uint8_t>(OpCode::OP_JUMP), 1, 0}),
            "0000 OP_UNKNOWN            200\n"
            "0001 OP_JUMP          <truncated>\n");
}

}  // namespace disassembler_test
}  // namespace bh::vm
