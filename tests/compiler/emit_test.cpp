#include <gtest/gtest.h>

#include "compiler/emit.h"
#include "compiler_fixture.h"

namespace bh::compiler {
namespace emit_test {

using vm::OpCode;
using EmitTest = testing::CompilerFixture;

TEST_F(EmitTest, EveryByteTakesTheLineOfItsToken) {
  emit_op(*compiler, OpCode::OP_GET_LOCAL, token(3));
  emit_u16(*compiler, 0x0102, token(3));
  EXPECT_EQ(top.last_instruction_offset, 0u);
  emit_op(*compiler, OpCode::OP_GET_UPVALUE, token(4, 1));
  emit_u8(*compiler, 2, token(4, 1));
  emit_u16(*compiler, 7, token(4, 1));
  const std::size_t operand = emit_u32(*compiler, 0, token(5));  // an operand does not move the last instruction
  EXPECT_EQ(operand, 7u);
  EXPECT_EQ(top.last_instruction_offset, 3u);
  EXPECT_TRUE(top.last_instruction_valid);

  EXPECT_EQ(top.code, (std::vector<std::uint8_t>{25, 0x02, 0x01, 28, 2, 7, 0, 0, 0, 0, 0}));
  std::vector<LineEntry> expected(3, LineEntry{0, 3});
  expected.insert(expected.end(), 4, LineEntry{1, 4});
  expected.insert(expected.end(), 4, LineEntry{0, 5});
  EXPECT_EQ(top.line_entries.to_vector(), expected);
}

TEST_F(EmitTest, ForwardJumpsLandAfterTheirBody) {
  const std::size_t jump = emit_jump(*compiler, OpCode::OP_JUMP_IF_FALSE, token(1));
  emit_op(*compiler, OpCode::OP_NIL, token(2));
  emit_visit(*compiler, 14, token(2));
  ASSERT_TRUE(patch_to_here(*compiler, jump).ok());
  EXPECT_EQ(listing(top.code),
            "0000 OP_JUMP_IF_FALSE       11\n"
            "0005 OP_NIL           \n"
            "0006 OP_VISIT               14\n");
}

TEST_F(EmitTest, PlaceholdersArePatchedFromTheStartOffset) {
  auto emit_placeholder_jump = [&](std::uint32_t placeholder) {
    emit_op(*compiler, OpCode::OP_JUMP, token(1));
    emit_u32(*compiler, placeholder, token(1));
  };
  emit_placeholder_jump(BREAK_PLACEHOLDER);     // 0: before the loop, left alone
  emit_placeholder_jump(CONTINUE_PLACEHOLDER);  // 5: another placeholder, left alone
  emit_placeholder_jump(BREAK_PLACEHOLDER);     // 10
  // The byte 19 (OP_JUMP) as an operand followed by the placeholder still matches: the
  // scan tests every byte position.
  emit_op(*compiler, OpCode::OP_CALL, token(1));  // 15
  emit_u8(*compiler, static_cast<std::uint8_t>(OpCode::OP_JUMP), token(1));
  emit_u32(*compiler, BREAK_PLACEHOLDER, token(1));
  patch_placeholders(*compiler, 5, BREAK_PLACEHOLDER, 99);
  EXPECT_EQ(vm::read_u32(top.code, 1), BREAK_PLACEHOLDER);
  EXPECT_EQ(vm::read_u32(top.code, 6), CONTINUE_PLACEHOLDER);
  EXPECT_EQ(vm::read_u32(top.code, 11), 99u);
  EXPECT_EQ(vm::read_u32(top.code, 17), 99u);

  // Four bytes or fewer after the start: nothing to scan.
  Chunk tiny;
  tiny.code = {19, 0xFF, 0xFF, 0xFF, 0xFF};
  compiler->chunk = &tiny;
  patch_placeholders(*compiler, 1, 0xFFFFFFFF, 0);
  EXPECT_EQ(vm::read_u32(tiny.code, 1), BREAK_PLACEHOLDER);
  patch_placeholders(*compiler, 0, 0xFFFFFFFF, 0);
  EXPECT_EQ(vm::read_u32(tiny.code, 1), 0u);
  patch_placeholders(*compiler, 40, 0xFFFFFFFF, 0);  // a start past the end is harmless
}

}  // namespace emit_test
}  // namespace bh::compiler
