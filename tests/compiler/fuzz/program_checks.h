#pragma once
// What the compiler fuzzers check of a story they compile: a failure comes with an error
// diagnostic, and a program is well formed: every body padded, every instruction
// complete, every jump landing on an instruction, every constant, line and global
// operand inside its table, and every code byte covered by the line tables.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "compiler/compile.h"
#include "compiler/listing.h"
#include "lang/memory_io.h"
#include "lang/module.h"
#include "vm/object.h"
#include "vm/opcodes.h"

namespace bh::compiler::fuzz {

inline void check(bool condition) {
  if (!condition) std::abort();
}

// The operand position of a constant index, for the instructions that have one.
inline std::optional<std::size_t> constant_operand(vm::OpCode op) {
  switch (op) {
    case vm::OpCode::OP_CONSTANT:
    case vm::OpCode::OP_STRING:
    case vm::OpCode::OP_ADD_CONSTANT:
    case vm::OpCode::OP_SUBTRACT_CONSTANT:
    case vm::OpCode::OP_CONSTANT_GET_LOCAL:
    case vm::OpCode::OP_CONSTANT_GET_LOCAL_ARITHMETIC:
    case vm::OpCode::OP_GET_MEMBER:
    case vm::OpCode::OP_GET_METHOD:
    case vm::OpCode::OP_SET_MEMBER: return 1;
    case vm::OpCode::OP_GET_LOCAL_CONSTANT:
    case vm::OpCode::OP_ADD_LOCAL_CONSTANT:
    case vm::OpCode::OP_SUBTRACT_LOCAL_CONSTANT:
    case vm::OpCode::OP_ADD_CONSTANT_TO_LOCAL:
    case vm::OpCode::OP_COUNT_TO_COMPARE_LOCAL:
    case vm::OpCode::OP_COUNT_TO_LESS_LOCAL:
    case vm::OpCode::OP_GET_LOCAL_MEMBER:
    case vm::OpCode::OP_GET_LOCAL_METHOD:
    case vm::OpCode::OP_SET_LOCAL_MEMBER: return 3;
    default: return std::nullopt;
  }
}

inline void check_code(const vm::CompiledProgram& program, std::span<const std::uint8_t> padded,
                       std::span<const vm::LineTable> tables) {
  check(vm::is_padded(padded));
  const std::span<const std::uint8_t> code = vm::instructions_of(padded);
  std::vector<bool> starts(code.size() + 1, false);
  std::size_t offset = 0;
  while (offset < code.size()) {
    const vm::OpCodeInfo* info = vm::opcode_info(code[offset]);
    check(info != nullptr);
    check(offset + info->size <= code.size());
    starts[offset] = true;
    offset += info->size;
  }
  starts[code.size()] = true;

  const std::size_t constants = program.constants.size();
  const std::size_t globals = program.global_names.size();
  // Every body ends in OP_END or a return, so a jump past the last instruction falls off
  // the code; only a jump straight after a return (which never runs) may point there.
  bool after_return = false;
  for (offset = 0; offset < code.size(); offset += vm::opcode_info(code[offset])->size) {
    const auto op = static_cast<vm::OpCode>(code[offset]);
    const auto u32 = [&](std::size_t at) { return vm::read_u32(code, offset + at); };
    if (std::optional<std::uint32_t> target = vm::jump_target(code, offset)) {
      const bool may_end = op == vm::OpCode::OP_JUMP && after_return;
      check(*target < code.size() ? starts[*target] : may_end && *target == code.size());
    }
    if (std::optional<std::size_t> at = constant_operand(op)) check(u32(*at) < constants);
    switch (op) {
      case vm::OpCode::OP_CHOICE: check(program.constants[u32(6)].is_object(vm::ObjectKind::anchor)); break;
      case vm::OpCode::OP_DIVERT:
      case vm::OpCode::OP_VISIT:
        check(u32(1) < constants && program.constants[u32(1)].is_object(vm::ObjectKind::anchor));
        break;
      case vm::OpCode::OP_SAY_LINE_SPEAKER:
        // The speaker is a text constant.
        check(u32(5) < constants);
        check(program.constants[u32(5)].is(vm::ValueTag::const_string) ||
              program.constants[u32(5)].is_object(vm::ObjectKind::string));
        [[fallthrough]];
      case vm::OpCode::OP_SAY_LINE:
      case vm::OpCode::OP_LOC: {
        // A line of the line table, whose text is a text constant with an ID.
        const std::optional<std::uint32_t> text = vm::line_text_constant(program, u32(1));
        check(text.has_value());
        const vm::Value value = program.constants[*text];
        check(value.is(vm::ValueTag::const_string) || value.is_object(vm::ObjectKind::string));
        check(vm::line_id_of_line(program, u32(1)).has_value());
        break;
      }
      case vm::OpCode::OP_COUNT_TO_COMPARE_LOCAL:
      case vm::OpCode::OP_COUNT_TO_LESS_LOCAL: {
        // The machine counts, jumps and compares without checking the shape it was made for.
        const std::size_t jump = offset + vm::instruction_size(op);
        check(jump < code.size() && code[jump] == static_cast<std::uint8_t>(vm::OpCode::OP_JUMP_TO_COMPARE_LOCAL));
        const std::uint32_t head = vm::read_u32(code, jump + 1);
        check(head <= offset && code[head] == static_cast<std::uint8_t>(vm::OpCode::OP_COMPARE_LOCAL_JUMP_IF_FALSE));
        // The count for `i < n` decides as `n > i` without reading the head's comparison.
        constexpr std::uint8_t LESS = vm::CONSTANT_FIRST | static_cast<std::uint8_t>(vm::OpCode::OP_GREATER_THAN);
        if (op == vm::OpCode::OP_COUNT_TO_LESS_LOCAL) check(code[head + 1] == LESS);
        check(vm::read_u16(code, head + 2) == vm::read_u16(code, offset + 1) && vm::read_u32(code, head + 4) < constants);
        // Nor that the step and the limit are numbers.
        check(program.constants[u32(3)].is(vm::ValueTag::number));
        check(program.constants[vm::read_u32(code, head + 4)].is(vm::ValueTag::number));
        break;
      }
      case vm::OpCode::OP_CONSTANT_GET_LOCAL_ARITHMETIC: {
        // The machine adds or subtracts the constant of the instruction after it without
        // checking what that instruction is or that its constant is the program's.
        const std::size_t next = offset + vm::instruction_size(op);
        check(next < code.size() && (code[next] == static_cast<std::uint8_t>(vm::OpCode::OP_ADD_CONSTANT) ||
                                     code[next] == static_cast<std::uint8_t>(vm::OpCode::OP_SUBTRACT_CONSTANT)));
        check(vm::read_u32(code, next + 1) < constants);
        break;
      }
      case vm::OpCode::OP_ITER_COUNT_LOCAL:
        // The machine jumps back to the body without checking that it lies behind.
        check(u32(3) <= offset);
        break;
      case vm::OpCode::OP_ADD_LOCAL_TO_LOCAL_RANGE: {
        // The machine does the round after it without checking what it is, nor that its
        // local lies above a slot for the count.
        const std::size_t round = offset + vm::instruction_size(op);
        check(round < code.size() && code[round] == static_cast<std::uint8_t>(vm::OpCode::OP_ITER_COUNT_LOCAL));
        check(vm::read_u16(code, round + 1) != 0);
        break;
      }
      case vm::OpCode::OP_ADD_INDEX_LOCAL_TO_LOCAL:
      case vm::OpCode::OP_GET_LOCAL_TO_INDEX_LOCAL: {
        // The machine does the instruction after it too without checking what it is.
        const std::size_t next = offset + vm::instruction_size(op);
        const vm::OpCode paired = op == vm::OpCode::OP_ADD_INDEX_LOCAL_TO_LOCAL ? vm::OpCode::OP_ADD_TO_LOCAL
                                                                                 : vm::OpCode::OP_SET_LOCAL_INDEX_LOCAL;
        check(next < code.size() && code[next] == static_cast<std::uint8_t>(paired));
        break;
      }
      case vm::OpCode::OP_GET_LOCAL_COMPARE_INDEX_LOCAL: {
        // The machine reads the item and decides the jump without checking the two after it.
        const std::size_t read = offset + vm::instruction_size(op);
        const std::size_t compare = read + vm::instruction_size(vm::OpCode::OP_GET_LOCAL_INDEX_LOCAL);
        check(compare < code.size() && code[read] == static_cast<std::uint8_t>(vm::OpCode::OP_GET_LOCAL_INDEX_LOCAL));
        check(code[compare] >= static_cast<std::uint8_t>(vm::OpCode::OP_EQUAL_JUMP_IF_FALSE) &&
              code[compare] <= static_cast<std::uint8_t>(vm::OpCode::OP_GREATER_THAN_EQUAL_JUMP_IF_FALSE));
        const std::uint32_t target = vm::read_u32(code, compare + 1);
        check(target > compare && target < code.size() && starts[target]);
        break;
      }
      case vm::OpCode::OP_SWAP_ITEMS_LOCAL: {
        // The machine swaps without checking the five after it: each in one of its forms,
        // the stores naming the reads' list and keys, the held local none of the others.
        using vm::OpCode;
        const auto is = [&](std::size_t at, OpCode plain, OpCode marked) {
          return at < code.size() && (code[at] == static_cast<std::uint8_t>(plain) || code[at] == static_cast<std::uint8_t>(marked));
        };
        const auto u16 = [&](std::size_t at) { return vm::read_u16(code, at); };
        const std::size_t held_at = offset + vm::instruction_size(op);
        const std::size_t read_at = held_at + vm::instruction_size(OpCode::OP_SET_LOCAL);
        const std::size_t first_store = read_at + vm::instruction_size(OpCode::OP_GET_LOCAL_INDEX_LOCAL);
        const std::size_t local_at = first_store + vm::instruction_size(OpCode::OP_SET_LOCAL_INDEX_LOCAL);
        const std::size_t second_store = local_at + vm::instruction_size(OpCode::OP_GET_LOCAL);
        check(is(held_at, OpCode::OP_SET_LOCAL, OpCode::OP_SET_LOCAL));
        check(is(read_at, OpCode::OP_GET_LOCAL_INDEX_LOCAL, OpCode::OP_GET_LOCAL_INDEX_LOCAL_TO_INDEX));
        check(is(first_store, OpCode::OP_SET_LOCAL_INDEX_LOCAL, OpCode::OP_SET_LOCAL_INDEX_LOCAL));
        check(is(local_at, OpCode::OP_GET_LOCAL, OpCode::OP_GET_LOCAL_TO_INDEX_LOCAL));
        check(is(second_store, OpCode::OP_SET_LOCAL_INDEX_LOCAL, OpCode::OP_SET_LOCAL_INDEX_LOCAL));
        const std::uint16_t target = u16(offset + 1);
        const std::uint16_t a = u16(offset + 3);
        const std::uint16_t held = u16(held_at + 1);
        const std::uint16_t b = u16(read_at + 3);
        check(u16(read_at + 1) == target && u16(first_store + 1) == target && u16(first_store + 3) == a);
        check(u16(local_at + 1) == held && u16(second_store + 1) == target && u16(second_store + 3) == b);
        check(held != target && held != a && held != b);
        break;
      }
      case vm::OpCode::OP_DECL_GLOBAL:
      case vm::OpCode::OP_GET_GLOBAL:
      case vm::OpCode::OP_SET_GLOBAL: check(u32(1) < globals); break;
      default: break;
    }
    after_return = op == vm::OpCode::OP_RETURN_VOID || op == vm::OpCode::OP_RETURN_VALUE;
  }
  std::size_t covered = 0;
  for (const vm::LineTable& table : tables) {
    for (const vm::LineRange& range : table.ranges) covered += range.end - range.start;
  }
  check(covered == padded.size());
}

// The whole program: its main code and the code of every function and method.
inline void check_program(const vm::CompiledProgram& compiled) {
  const std::span<const std::uint8_t> instructions = vm::instructions_of(compiled.code);
  check(instructions.empty() || instructions.back() == static_cast<std::uint8_t>(vm::OpCode::OP_END));
  check_code(compiled, compiled.code, compiled.line_tables);
  for (const vm::Value& constant : compiled.constants) {
    if (const auto* function = constant.object_as<vm::FunctionObject>()) {
      check_code(compiled, function->code, function->line_tables);
    }
    if (const auto* klass = constant.object_as<vm::ClassObject>()) {
      for (const vm::ClassMethod& method : klass->methods) {
        const auto* function = method.function.object_as<vm::FunctionObject>();
        check(function != nullptr);
        check_code(compiled, function->code, function->line_tables);
      }
    }
  }
  check(!program_listing(compiled).empty());
}

// Compiles the story whose root is story/main.vesk in `io` and checks the outcome.
inline void compile_and_check(lang::test::MemoryIo& io) {
  auto created = lang::Module::init(io, "story/main.vesk");
  check(created.ok());
  lang::Module& module = **created;
  Result<vm::CompiledProgram> program = compile_module(module);
  if (!program.ok()) {
    check(program.error() == Error::OutOfMemory || lang::has_errors(module));
    return;
  }
  check(!lang::has_errors(module));
  check_program(program.value());
}

}  // namespace bh::compiler::fuzz
