#include "compiler/fusion.h"

#include <gtest/gtest.h>

#include "compiler/emit.h"
#include "compiler_fixture.h"

namespace bh::compiler {
namespace fusion_test {

using vm::OpCode;
class FusionTest : public testing::CompilerFixture {
 protected:
  // Emits an instruction whose bytes all come from `line`.
  void emit(OpCode op, std::initializer_list<std::pair<int, std::uint32_t>> operands, std::uint32_t line) {
    const lang::Token at = token(line);
    emit_op(*compiler, op, at);
    for (auto [width, value] : operands) {
      switch (width) {
        case 1: emit_u8(*compiler, static_cast<std::uint8_t>(value), at); break;
        case 2: emit_u16(*compiler, static_cast<std::uint16_t>(value), at); break;
        default: emit_u32(*compiler, value, at); break;
      }
    }
  }
};

TEST_F(FusionTest, SequencesJoinUnlessAJumpLandsInside) {
  emit(OpCode::OP_CONSTANT, {{4, 14}}, 1);                    // 0
  emit(OpCode::OP_GET_GLOBAL, {{4, 0}}, 1);                   // 5
  emit(OpCode::OP_GREATER_THAN, {}, 1);                       // 10
  emit(OpCode::OP_JUMP_IF_FALSE, {{4, 36}}, 1);               // 11
  emit(OpCode::OP_GET_LOCAL, {{2, 1}}, 2);                    // 16
  emit(OpCode::OP_ADD_TO_LOCAL, {{2, 2}}, 2);                 // 19: sum += i
  emit(OpCode::OP_GET_LOCAL, {{2, 0}}, 3);                    // 22
  emit(OpCode::OP_CONSTANT, {{4, 15}}, 3);                    // 25: a jump lands here
  emit(OpCode::OP_ADD, {}, 3);                                // 30
  emit(OpCode::OP_JUMP, {{4, 25}}, 3);                        // 31
  emit(OpCode::OP_END, {}, 4);                                // 36
  std::uint32_t entry = 16;  // an anchor entering at the sum
  std::uint32_t* entries[] = {&entry};
  fuse_instructions(top, {}, entries);
  EXPECT_EQ(listing(top.code),
            "0000 OP_CONSTANT            14 \n"
            "0005 OP_GET_GLOBAL           0\n"
            "0010 OP_GREATER_THAN_JUMP_IF_FALSE       33\n"
            "0015 OP_ADD_LOCAL_TO_LOCAL        2 1\n"
            "0020 OP_GET_LOCAL            0\n"
            "0023 OP_ADD_CONSTANT        15\n"
            "0028 OP_JUMP                23\n"
            "0033 OP_END           \n");
  EXPECT_EQ(entry, 15u);
  // Every byte keeps the line of the instruction it came from.
  const std::vector<LineEntry> positions = top.line_entries.to_vector();
  ASSERT_EQ(positions.size(), top.code.size());
  EXPECT_EQ(positions[0].line, 1u);
  EXPECT_EQ(positions[15].line, 2u);
  EXPECT_EQ(positions[23].line, 3u);
  EXPECT_EQ(positions[33].line, 4u);
}

TEST_F(FusionTest, MembersOfLocalsAndTheConstantForms) {
  emit(OpCode::OP_GET_LOCAL, {{2, 3}}, 1);
  emit(OpCode::OP_GET_MEMBER, {{4, 20}}, 1);
  emit(OpCode::OP_GET_LOCAL, {{2, 3}}, 1);
  emit(OpCode::OP_CONSTANT, {{4, 16}}, 1);
  emit(OpCode::OP_SUBTRACT, {}, 1);
  emit(OpCode::OP_GET_LOCAL, {{2, 3}}, 1);
  emit(OpCode::OP_SET_MEMBER, {{4, 20}}, 1);
  emit(OpCode::OP_GET_LOCAL, {{2, 3}}, 1);
  emit(OpCode::OP_GET_METHOD, {{4, 21}}, 1);
  emit(OpCode::OP_CONSTANT, {{4, 16}}, 1);
  emit(OpCode::OP_ADD_TO_LOCAL, {{2, 4}}, 1);
  emit(OpCode::OP_CONSTANT, {{4, 17}}, 1);  // i < 17 compiles as 17 > i
  emit(OpCode::OP_GET_LOCAL, {{2, 4}}, 1);
  emit(OpCode::OP_GREATER_THAN, {}, 1);
  emit(OpCode::OP_JUMP_IF_FALSE, {{4, 0}}, 1);
  emit(OpCode::OP_GET_LOCAL, {{2, 4}}, 1);
  emit(OpCode::OP_RETURN_VALUE, {}, 1);
  fuse_instructions(top, {}, {});
  EXPECT_EQ(listing(top.code),
            "0000 OP_GET_LOCAL_MEMBER        3 20\n"
            "0007 OP_SUBTRACT_LOCAL_CONSTANT        3 16\n"
            "0014 OP_SET_LOCAL_MEMBER        3 20\n"
            "0021 OP_GET_LOCAL_METHOD        3 21\n"
            "0028 OP_ADD_CONSTANT_TO_LOCAL        4 16\n"
            "0035 OP_COMPARE_LOCAL_JUMP_IF_FALSE OP_GREATER_THAN constant 17, local 4 -> 0\n"
            "0047 OP_RETURN_LOCAL         4\n");
}

// A loop's jump back takes its head's comparison along when the head compares a local
// with a constant, and a count of that local just before it takes the jump along; a jump
// forward, or back to a head of another kind, stays plain.
TEST_F(FusionTest, LoopJumpsBackJoinTheirHeads) {
  emit(OpCode::OP_CONSTANT, {{4, 17}}, 1);         // 0: head of the first loop, i < 17
  emit(OpCode::OP_GET_LOCAL, {{2, 4}}, 1);         // 5
  emit(OpCode::OP_GREATER_THAN, {}, 1);            // 8
  emit(OpCode::OP_JUMP_IF_FALSE, {{4, 27}}, 1);    // 9
  emit(OpCode::OP_ADD_CONSTANT_TO_LOCAL, {{2, 4}, {4, 16}}, 2);  // 14
  emit(OpCode::OP_JUMP, {{4, 0}}, 2);              // 21
  emit(OpCode::OP_POP, {}, 3);                     // 26
  emit(OpCode::OP_GET_GLOBAL, {{4, 0}}, 3);        // 27: head of the second loop, on a global
  emit(OpCode::OP_JUMP_IF_FALSE, {{4, 47}}, 3);    // 32
  emit(OpCode::OP_JUMP, {{4, 47}}, 3);             // 37: forward
  emit(OpCode::OP_JUMP, {{4, 27}}, 3);             // 42
  emit(OpCode::OP_END, {}, 4);                     // 47
  std::vector<vm::Value> constants(18, vm::Value::nil());
  constants[16] = vm::Value::from_number(1);
  constants[17] = vm::Value::from_number(10);
  fuse_instructions(top, constants, {});
  EXPECT_EQ(listing(top.code),
            "0000 OP_COMPARE_LOCAL_JUMP_IF_FALSE OP_GREATER_THAN constant 17, local 4 -> 25\n"
            "0012 OP_COUNT_TO_LESS_LOCAL        4 16\n"
            "0019 OP_JUMP_TO_COMPARE_LOCAL        0\n"
            "0024 OP_POP           \n"
            "0025 OP_GET_GLOBAL           0\n"
            "0030 OP_JUMP_IF_FALSE       45\n"
            "0035 OP_JUMP                45\n"
            "0040 OP_JUMP                25\n"
            "0045 OP_END           \n");
}

// The count before a head of `i < n` (compiled as `n > i`) takes the form that decides
// without reading the head's comparison; a head of any other comparison, or with the
// local first, keeps the general count.
TEST_F(FusionTest, ACountTakesTheFormOfItsHeadsComparison) {
  struct Head {
    OpCode first;
    std::uint32_t first_operand;
    OpCode second;
    std::uint32_t second_operand;
    OpCode comparison;
  };
  const Head heads[] = {
      {OpCode::OP_CONSTANT, 17, OpCode::OP_GET_LOCAL, 4, OpCode::OP_GREATER_THAN},        // i < 17
      {OpCode::OP_CONSTANT, 17, OpCode::OP_GET_LOCAL, 4, OpCode::OP_GREATER_THAN_EQUAL},  // i <= 17
      {OpCode::OP_GET_LOCAL, 4, OpCode::OP_CONSTANT, 17, OpCode::OP_GREATER_THAN},        // i > 17
      {OpCode::OP_CONSTANT, 17, OpCode::OP_GET_LOCAL, 4, OpCode::OP_NOT_EQUAL},           // i != 17
  };
  for (std::uint32_t loop = 0; loop < std::size(heads); ++loop) {
    const Head& head = heads[loop];
    const std::uint32_t start = loop * 26;
    const auto operand = [](OpCode op, std::uint32_t value) {
      return std::pair<int, std::uint32_t>{op == OpCode::OP_CONSTANT ? 4 : 2, value};
    };
    emit(head.first, {operand(head.first, head.first_operand)}, 1);
    emit(head.second, {operand(head.second, head.second_operand)}, 1);
    emit(head.comparison, {}, 1);
    emit(OpCode::OP_JUMP_IF_FALSE, {{4, start + 26}}, 1);
    emit(OpCode::OP_ADD_CONSTANT_TO_LOCAL, {{2, 4}, {4, 16}}, 2);  // i += 1
    emit(OpCode::OP_JUMP, {{4, start}}, 2);
  }
  emit(OpCode::OP_END, {}, 3);
  std::vector<vm::Value> constants(18, vm::Value::from_number(1));
  fuse_instructions(top, constants, {});
  EXPECT_EQ(listing(top.code),
            "0000 OP_COMPARE_LOCAL_JUMP_IF_FALSE OP_GREATER_THAN constant 17, local 4 -> 24\n"
            "0012 OP_COUNT_TO_LESS_LOCAL        4 16\n"
            "0019 OP_JUMP_TO_COMPARE_LOCAL        0\n"
            "0024 OP_COMPARE_LOCAL_JUMP_IF_FALSE OP_GREATER_THAN_EQUAL constant 17, local 4 -> 48\n"
            "0036 OP_COUNT_TO_COMPARE_LOCAL        4 16\n"
            "0043 OP_JUMP_TO_COMPARE_LOCAL       24\n"
            "0048 OP_COMPARE_LOCAL_JUMP_IF_FALSE OP_GREATER_THAN local 4, constant 17 -> 72\n"
            "0060 OP_COUNT_TO_COMPARE_LOCAL        4 16\n"
            "0067 OP_JUMP_TO_COMPARE_LOCAL       48\n"
            "0072 OP_COMPARE_LOCAL_JUMP_IF_FALSE OP_NOT_EQUAL constant 17, local 4 -> 96\n"
            "0084 OP_COUNT_TO_COMPARE_LOCAL        4 16\n"
            "0091 OP_JUMP_TO_COMPARE_LOCAL       72\n"
            "0096 OP_END           \n");
}

// A sum just before the round of a loop over a range goes on into the round, which the
// machine then does without asking whether the round's local lies above its count: a
// round on slot 0, which has no slot below it, keeps the sum plain.
TEST_F(FusionTest, ASumGoesOnIntoARangeRoundAboveItsCount) {
  emit(OpCode::OP_ADD_LOCAL_TO_LOCAL, {{2, 0}, {2, 2}}, 1);  // 0
  emit(OpCode::OP_ITER_COUNT_LOCAL, {{2, 2}, {4, 0}}, 1);    // 5
  emit(OpCode::OP_ADD_LOCAL_TO_LOCAL, {{2, 1}, {2, 3}}, 2);  // 12
  emit(OpCode::OP_ITER_COUNT_LOCAL, {{2, 0}, {4, 12}}, 2);   // 17
  emit(OpCode::OP_END, {}, 3);                               // 24
  fuse_instructions(top, {}, {});
  EXPECT_EQ(listing(top.code),
            "0000 OP_ADD_LOCAL_TO_LOCAL_RANGE        0 2\n"
            "0005 OP_ITER_COUNT_LOCAL        2 0\n"
            "0012 OP_ADD_LOCAL_TO_LOCAL        1 3\n"
            "0017 OP_ITER_COUNT_LOCAL        0 12\n"
            "0024 OP_END           \n");
}

// The machine counts with OP_COUNT_TO_COMPARE_LOCAL without asking whether its step and
// its head's limit are numbers: a count whose step or limit is anything else (or no
// constant of the table) keeps its plain form, whose jump still takes the head along.
TEST_F(FusionTest, ACountJoinsItsHeadOnlyWithNumbers) {
  // Three loops: a step that is no number, a limit that is none, a limit past the table.
  const std::uint32_t steps[] = {16, 18, 18};
  const std::uint32_t limits[] = {17, 19, 40};
  for (std::uint32_t loop = 0; loop < 3; ++loop) {
    const std::uint32_t head = loop * 26;
    emit(OpCode::OP_CONSTANT, {{4, limits[loop]}}, 1);                       // i < limit
    emit(OpCode::OP_GET_LOCAL, {{2, 4}}, 1);
    emit(OpCode::OP_GREATER_THAN, {}, 1);
    emit(OpCode::OP_JUMP_IF_FALSE, {{4, head + 26}}, 1);
    emit(OpCode::OP_ADD_CONSTANT_TO_LOCAL, {{2, 4}, {4, steps[loop]}}, 2);  // i += step
    emit(OpCode::OP_JUMP, {{4, head}}, 2);
  }
  emit(OpCode::OP_END, {}, 3);
  std::vector<vm::Value> constants(20, vm::Value::from_number(1));
  constants[16] = vm::Value::from_bool(true);
  constants[19] = vm::Value::nil();
  fuse_instructions(top, constants, {});
  EXPECT_EQ(listing(top.code),
            "0000 OP_COMPARE_LOCAL_JUMP_IF_FALSE OP_GREATER_THAN constant 17, local 4 -> 24\n"
            "0012 OP_ADD_CONSTANT_TO_LOCAL        4 16\n"
            "0019 OP_JUMP_TO_COMPARE_LOCAL        0\n"
            "0024 OP_COMPARE_LOCAL_JUMP_IF_FALSE OP_GREATER_THAN constant 19, local 4 -> 48\n"
            "0036 OP_ADD_CONSTANT_TO_LOCAL        4 18\n"
            "0043 OP_JUMP_TO_COMPARE_LOCAL       24\n"
            "0048 OP_COMPARE_LOCAL_JUMP_IF_FALSE OP_GREATER_THAN constant 40, local 4 -> 72\n"
            "0060 OP_ADD_CONSTANT_TO_LOCAL        4 18\n"
            "0067 OP_JUMP_TO_COMPARE_LOCAL       48\n"
            "0072 OP_END           \n");
}

// `c.n += k` marks its member read to do the whole update; a store into another member,
// or of another local, leaves the read plain.
TEST_F(FusionTest, AFieldRaisedByAConstantIsMarkedAtItsRead) {
  const std::uint16_t stores[][2] = {{3, 20}, {3, 21}, {5, 20}};
  for (const auto& store : stores) {
    emit(OpCode::OP_GET_LOCAL, {{2, 3}}, 1);
    emit(OpCode::OP_GET_MEMBER, {{4, 20}}, 1);
    emit(OpCode::OP_CONSTANT, {{4, 16}}, 1);
    emit(OpCode::OP_ADD, {}, 1);
    emit(OpCode::OP_GET_LOCAL, {{2, store[0]}}, 1);
    emit(OpCode::OP_SET_MEMBER, {{4, store[1]}}, 1);
  }
  fuse_instructions(top, {}, {});
  EXPECT_EQ(listing(top.code),
            "0000 OP_ADD_CONSTANT_TO_LOCAL_MEMBER        3 20\n"
            "0007 OP_ADD_CONSTANT        16\n"
            "0012 OP_SET_LOCAL_MEMBER        3 20\n"
            "0019 OP_GET_LOCAL_MEMBER        3 20\n"
            "0026 OP_ADD_CONSTANT        16\n"
            "0031 OP_SET_LOCAL_MEMBER        3 21\n"
            "0038 OP_GET_LOCAL_MEMBER        3 20\n"
            "0045 OP_ADD_CONSTANT        16\n"
            "0050 OP_SET_LOCAL_MEMBER        5 20\n");
}

// Reads and stores of `items[i]` with both in locals join the two reads; with a third
// local read before them (`x < items[i]`, `items[i] = x`) that read stays alone and the
// index still joins. `text += "{x}"` joins its format and its add.
TEST_F(FusionTest, IndexesOfLocalsAndAppendedFormats) {
  emit(OpCode::OP_GET_LOCAL, {{2, 0}}, 1);
  emit(OpCode::OP_GET_LOCAL, {{2, 5}}, 1);
  emit(OpCode::OP_GET_INDEX, {}, 1);
  emit(OpCode::OP_POP, {}, 1);
  emit(OpCode::OP_GET_LOCAL, {{2, 3}}, 2);
  emit(OpCode::OP_GET_LOCAL, {{2, 0}}, 2);
  emit(OpCode::OP_GET_LOCAL, {{2, 5}}, 2);
  emit(OpCode::OP_SET_PROPERTY, {}, 2);
  emit(OpCode::OP_GET_LOCAL, {{2, 1}}, 3);
  emit(OpCode::OP_GET_LOCAL, {{2, 2}}, 3);
  emit(OpCode::OP_GET_LOCAL, {{2, 3}}, 3);
  emit(OpCode::OP_GET_LOCAL, {{2, 4}}, 3);
  emit(OpCode::OP_GET_INDEX, {}, 3);
  emit(OpCode::OP_GET_LOCAL, {{2, 4}}, 4);
  emit(OpCode::OP_STRING, {{4, 30}, {1, 1}}, 4);
  emit(OpCode::OP_ADD_TO_LOCAL, {{2, 2}}, 4);
  fuse_instructions(top, {}, {});
  EXPECT_EQ(listing(top.code),
            "0000 OP_GET_LOCAL_INDEX_LOCAL        0 5\n"
            "0005 OP_POP           \n"
            "0006 OP_GET_LOCAL_TO_INDEX_LOCAL        3\n"
            "0009 OP_SET_LOCAL_INDEX_LOCAL        0 5\n"
            "0014 OP_GET_LOCAL_2          1 2\n"
            "0019 OP_GET_LOCAL_INDEX_LOCAL        3 4\n"
            "0024 OP_GET_LOCAL            4\n"
            "0027 OP_ADD_STRING_TO_LOCAL        2 30\n");
  const std::vector<LineEntry> positions = top.line_entries.to_vector();
  ASSERT_EQ(positions.size(), top.code.size());
  EXPECT_EQ(positions[9].line, 2u);
  EXPECT_EQ(positions[27].line, 4u);
}

// An item read that feeds a store into a local or into another item or is added into a
// local, a local stored into an item, and a local compared with an item for a jump: the
// first instruction is marked to do it all and the others stay in place, also when a jump
// lands on one of them.
TEST_F(FusionTest, ItemReadsAndStoresMarkTheirFirstInstruction) {
  emit(OpCode::OP_GET_LOCAL_INDEX_LOCAL, {{2, 0}, {2, 1}}, 1);     // 0
  emit(OpCode::OP_SET_LOCAL, {{2, 2}}, 1);                         // 5
  emit(OpCode::OP_GET_LOCAL_INDEX_LOCAL, {{2, 0}, {2, 1}}, 1);     // 8
  emit(OpCode::OP_SET_LOCAL_INDEX_LOCAL, {{2, 0}, {2, 3}}, 1);     // 13: a jump lands here
  emit(OpCode::OP_GET_LOCAL, {{2, 2}}, 2);                         // 18
  emit(OpCode::OP_SET_LOCAL_INDEX_LOCAL, {{2, 0}, {2, 1}}, 2);     // 21
  emit(OpCode::OP_GET_LOCAL, {{2, 2}}, 3);                         // 26
  emit(OpCode::OP_GET_LOCAL_INDEX_LOCAL, {{2, 0}, {2, 1}}, 3);     // 29
  emit(OpCode::OP_GREATER_THAN_JUMP_IF_FALSE, {{4, 13}}, 3);       // 34
  emit(OpCode::OP_GET_LOCAL, {{2, 2}}, 4);                         // 39
  emit(OpCode::OP_GET_LOCAL_INDEX_LOCAL, {{2, 0}, {2, 1}}, 4);     // 42
  emit(OpCode::OP_JUMP_IF_FALSE, {{4, 0}}, 4);                     // 47: no comparison
  emit(OpCode::OP_GET_LOCAL_INDEX_LOCAL, {{2, 0}, {2, 1}}, 5);     // 52
  emit(OpCode::OP_ADD_TO_LOCAL, {{2, 2}}, 5);                      // 57
  fuse_instructions(top, {}, {});
  EXPECT_EQ(listing(top.code),
            "0000 OP_GET_LOCAL_INDEX_LOCAL_TO_LOCAL        0 1\n"
            "0005 OP_SET_LOCAL            2\n"
            "0008 OP_GET_LOCAL_INDEX_LOCAL_TO_INDEX        0 1\n"
            "0013 OP_SET_LOCAL_INDEX_LOCAL        0 3\n"
            "0018 OP_GET_LOCAL_TO_INDEX_LOCAL        2\n"
            "0021 OP_SET_LOCAL_INDEX_LOCAL        0 1\n"
            "0026 OP_GET_LOCAL_COMPARE_INDEX_LOCAL        2\n"
            "0029 OP_GET_LOCAL_INDEX_LOCAL        0 1\n"
            "0034 OP_GREATER_THAN_JUMP_IF_FALSE       13\n"
            "0039 OP_GET_LOCAL            2\n"
            "0042 OP_GET_LOCAL_INDEX_LOCAL        0 1\n"
            "0047 OP_JUMP_IF_FALSE        0\n"
            "0052 OP_ADD_INDEX_LOCAL_TO_LOCAL        0 1\n"
            "0057 OP_ADD_TO_LOCAL         2\n");
}

// A callee and its argument `n - 1` or `n + 1` (a constant, a local, a constant added)
// mark the push of the two to do the sum as well; a multiplication leaves it plain.
TEST_F(FusionTest, ACalleeAndALocalWithAConstantAddedMarkTheirPush) {
  emit(OpCode::OP_CONSTANT, {{4, 13}}, 1);         // 0
  emit(OpCode::OP_GET_LOCAL, {{2, 0}}, 1);         // 5
  emit(OpCode::OP_CONSTANT, {{4, 16}}, 1);         // 8
  emit(OpCode::OP_SUBTRACT, {}, 1);                // 13
  emit(OpCode::OP_CALL, {{1, 1}}, 1);              // 14
  emit(OpCode::OP_CONSTANT, {{4, 13}}, 2);         // 16
  emit(OpCode::OP_GET_LOCAL, {{2, 0}}, 2);         // 21
  emit(OpCode::OP_CONSTANT, {{4, 15}}, 2);         // 24
  emit(OpCode::OP_ADD, {}, 2);                     // 29
  emit(OpCode::OP_CALL, {{1, 1}}, 2);              // 30
  emit(OpCode::OP_CONSTANT, {{4, 13}}, 3);         // 32
  emit(OpCode::OP_GET_LOCAL, {{2, 0}}, 3);         // 37
  emit(OpCode::OP_CONSTANT, {{4, 15}}, 3);         // 40
  emit(OpCode::OP_MULTIPLY, {}, 3);                // 45
  emit(OpCode::OP_CALL, {{1, 1}}, 3);              // 46
  fuse_instructions(top, {}, {});
  EXPECT_EQ(listing(top.code),
            "0000 OP_CONSTANT_GET_LOCAL_ARITHMETIC       13 0\n"
            "0007 OP_SUBTRACT_CONSTANT       16\n"
            "0012 OP_CALL                 1\n"
            "0014 OP_CONSTANT_GET_LOCAL_ARITHMETIC       13 0\n"
            "0021 OP_ADD_CONSTANT        15\n"
            "0026 OP_CALL                 1\n"
            "0028 OP_CONSTANT_GET_LOCAL       13 0\n"
            "0035 OP_CONSTANT            15 \n"
            "0040 OP_MULTIPLY      \n"
            "0041 OP_CALL                 1\n");
}

// `x = t[a]`, `t[a] = t[b]`, `t[b] = x` marks its first read to do all six instructions;
// the same shape through the list's own local, or with the second store at another item,
// marks only the pairs.
TEST_F(FusionTest, ASwapThroughALocalIsMarkedAtItsFirstRead) {
  const std::uint16_t swaps[][4] = {{0, 1, 2, 3}, {0, 1, 0, 3}, {0, 1, 2, 4}};  // t, a, x, and the last store's key
  for (const auto& swap : swaps) {
    const std::uint32_t t = swap[0];
    const std::uint32_t a = swap[1];
    const std::uint32_t x = swap[2];
    emit(OpCode::OP_GET_LOCAL_INDEX_LOCAL, {{2, t}, {2, a}}, 1);
    emit(OpCode::OP_SET_LOCAL, {{2, x}}, 1);
    emit(OpCode::OP_GET_LOCAL_INDEX_LOCAL, {{2, t}, {2, 3}}, 2);
    emit(OpCode::OP_SET_LOCAL_INDEX_LOCAL, {{2, t}, {2, a}}, 2);
    emit(OpCode::OP_GET_LOCAL, {{2, x}}, 3);
    emit(OpCode::OP_SET_LOCAL_INDEX_LOCAL, {{2, t}, {2, swap[3]}}, 3);
  }
  fuse_instructions(top, {}, {});
  EXPECT_EQ(listing(top.code),
            "0000 OP_SWAP_ITEMS_LOCAL        0 1\n"
            "0005 OP_SET_LOCAL            2\n"
            "0008 OP_GET_LOCAL_INDEX_LOCAL_TO_INDEX        0 3\n"
            "0013 OP_SET_LOCAL_INDEX_LOCAL        0 1\n"
            "0018 OP_GET_LOCAL_TO_INDEX_LOCAL        2\n"
            "0021 OP_SET_LOCAL_INDEX_LOCAL        0 3\n"
            "0026 OP_GET_LOCAL_INDEX_LOCAL_TO_LOCAL        0 1\n"
            "0031 OP_SET_LOCAL            0\n"
            "0034 OP_GET_LOCAL_INDEX_LOCAL_TO_INDEX        0 3\n"
            "0039 OP_SET_LOCAL_INDEX_LOCAL        0 1\n"
            "0044 OP_GET_LOCAL_TO_INDEX_LOCAL        0\n"
            "0047 OP_SET_LOCAL_INDEX_LOCAL        0 3\n"
            "0052 OP_GET_LOCAL_INDEX_LOCAL_TO_LOCAL        0 1\n"
            "0057 OP_SET_LOCAL            2\n"
            "0060 OP_GET_LOCAL_INDEX_LOCAL_TO_INDEX        0 3\n"
            "0065 OP_SET_LOCAL_INDEX_LOCAL        0 1\n"
            "0070 OP_GET_LOCAL_TO_INDEX_LOCAL        2\n"
            "0073 OP_SET_LOCAL_INDEX_LOCAL        0 4\n");
}

// Offsets that name no instruction of the code keep their value: one past its end, and
// one inside an instruction. The end itself moves with the code, and so do targets
// beyond the first 64 bytes, where the second fusion shifts them again.
TEST_F(FusionTest, JumpsToTheEndOrOutsideAnInstruction) {
  emit(OpCode::OP_GET_LOCAL, {{2, 1}}, 1);   // 0
  emit(OpCode::OP_GET_LOCAL, {{2, 2}}, 1);   // 3
  emit(OpCode::OP_JUMP, {{4, 78}}, 1);       // 6: the end
  emit(OpCode::OP_JUMP, {{4, 88}}, 1);       // 11: past the end
  emit(OpCode::OP_JUMP, {{4, 18}}, 1);       // 16: inside itself
  emit(OpCode::OP_JUMP, {{4, 77}}, 1);       // 21
  emit(OpCode::OP_JUMP, {{4, 6}}, 1);        // 26
  for (std::uint32_t i = 0; i < 8; ++i) emit(OpCode::OP_GET_GLOBAL, {{4, i}}, 2);  // 31 to 66
  emit(OpCode::OP_GET_LOCAL, {{2, 3}}, 3);   // 71
  emit(OpCode::OP_GET_LOCAL, {{2, 4}}, 3);   // 74
  emit(OpCode::OP_END, {}, 4);               // 77
  std::uint32_t offsets[] = {78, 77};  // entries at the end and at the last instruction
  std::uint32_t* entries[] = {&offsets[0], &offsets[1]};
  fuse_instructions(top, {}, entries);
  EXPECT_EQ(offsets[0], 76u);
  EXPECT_EQ(offsets[1], 75u);
  EXPECT_EQ(listing(top.code),
            "0000 OP_GET_LOCAL_2          1 2\n"
            "0005 OP_JUMP                76\n"
            "0010 OP_JUMP                88\n"
            "0015 OP_JUMP                18\n"
            "0020 OP_JUMP                75\n"
            "0025 OP_JUMP                 5\n"
            "0030 OP_GET_GLOBAL           0\n"
            "0035 OP_GET_GLOBAL           1\n"
            "0040 OP_GET_GLOBAL           2\n"
            "0045 OP_GET_GLOBAL           3\n"
            "0050 OP_GET_GLOBAL           4\n"
            "0055 OP_GET_GLOBAL           5\n"
            "0060 OP_GET_GLOBAL           6\n"
            "0065 OP_GET_GLOBAL           7\n"
            "0070 OP_GET_LOCAL_2          3 4\n"
            "0075 OP_END           \n");
}

}  // namespace fusion_test
}  // namespace bh::compiler
