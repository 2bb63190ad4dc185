// libFuzzer target for the compiler. Each input is a small story: its text is split at
// "\n%%\n" into up to four in-memory files (main.vesk, a.vesk, sub/b.vesk, c.vesk) that
// may include each other. Whatever parses is compiled; a failure must come with an error
// diagnostic, and a program must be well formed: every body padded, every instruction
// complete, every jump landing on an instruction, every constant and global operand
// inside its table, and every code byte covered by the line tables.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compile.h"
#include "compiler/listing.h"
#include "lang/memory_io.h"
#include "lang/module.h"
#include "vm/object.h"
#include "vm/opcodes.h"

namespace {

using bh::vm::OpCode;

void check(bool condition) {
  if (!condition) std::abort();
}

// The operand position of a constant index, for the instructions that have one.
std::optional<std::size_t> constant_operand(OpCode op) {
  switch (op) {
    case OpCode::OP_CONSTANT:
    case OpCode::OP_STRING:
    case OpCode::OP_LOC:
    case OpCode::OP_ADD_CONSTANT:
    case OpCode::OP_SUBTRACT_CONSTANT:
    case OpCode::OP_CONSTANT_GET_LOCAL:
    case OpCode::OP_GET_MEMBER:
    case OpCode::OP_GET_METHOD:
    case OpCode::OP_SET_MEMBER: return 1;
    case OpCode::OP_GET_LOCAL_CONSTANT:
    case OpCode::OP_ADD_LOCAL_CONSTANT:
    case OpCode::OP_SUBTRACT_LOCAL_CONSTANT:
    case OpCode::OP_ADD_CONSTANT_TO_LOCAL:
    case OpCode::OP_GET_LOCAL_MEMBER:
    case OpCode::OP_GET_LOCAL_METHOD:
    case OpCode::OP_SET_LOCAL_MEMBER: return 3;
    default: return std::nullopt;
  }
}

void check_code(const bh::vm::CompiledProgram& program, std::span<const std::uint8_t> padded,
                std::span<const bh::vm::LineTable> tables) {
  check(bh::vm::is_padded(padded));
  const std::span<const std::uint8_t> code = bh::vm::instructions_of(padded);
  std::vector<bool> starts(code.size() + 1, false);
  std::size_t offset = 0;
  while (offset < code.size()) {
    const bh::vm::OpCodeInfo* info = bh::vm::opcode_info(code[offset]);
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
  for (offset = 0; offset < code.size(); offset += bh::vm::opcode_info(code[offset])->size) {
    const auto op = static_cast<OpCode>(code[offset]);
    const auto u32 = [&](std::size_t at) { return bh::vm::read_u32(code, offset + at); };
    if (std::optional<std::uint32_t> target = bh::vm::jump_target(code, offset)) {
      const bool may_end = op == OpCode::OP_JUMP && after_return;
      check(*target < code.size() ? starts[*target] : may_end && *target == code.size());
    }
    if (std::optional<std::size_t> at = constant_operand(op)) check(u32(*at) < constants);
    switch (op) {
      case OpCode::OP_CHOICE: check(program.constants[u32(6)].is_object(bh::vm::ObjectKind::anchor)); break;
      case OpCode::OP_DIVERT:
      case OpCode::OP_VISIT: check(u32(1) < constants && program.constants[u32(1)].is_object(bh::vm::ObjectKind::anchor)); break;
      case OpCode::OP_DECL_GLOBAL:
      case OpCode::OP_GET_GLOBAL:
      case OpCode::OP_SET_GLOBAL: check(u32(1) < globals); break;
      default: break;
    }
    after_return = op == OpCode::OP_RETURN_VOID || op == OpCode::OP_RETURN_VALUE;
  }
  std::size_t covered = 0;
  for (const bh::vm::LineTable& table : tables) {
    for (const bh::vm::LineRange& range : table.ranges) covered += range.end - range.start;
  }
  check(covered == padded.size());
}

void fuzz_compile(std::string_view text) {
  static const char* const NAMES[] = {"story/main.vesk", "story/a.vesk", "story/sub/b.vesk", "story/c.vesk"};
  bh::lang::test::MemoryIo io;
  for (int i = 0; i < 4; ++i) {
    const std::size_t cut = text.find("\n%%\n");
    io.add_file(NAMES[i], std::string(text.substr(0, cut)));
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 4);
  }
  auto created = bh::lang::Module::init(io, "story/main.vesk");
  check(created.ok());
  bh::lang::Module& module = **created;
  bh::Result<bh::vm::CompiledProgram> program = bh::compiler::compile_module(module);
  if (!program.ok()) {
    check(program.error() == bh::Error::OutOfMemory || bh::lang::has_errors(module));
    return;
  }
  check(!bh::lang::has_errors(module));
  const bh::vm::CompiledProgram& compiled = program.value();
  const std::span<const std::uint8_t> instructions = bh::vm::instructions_of(compiled.code);
  check(instructions.empty() || instructions.back() == static_cast<std::uint8_t>(OpCode::OP_END));
  check_code(compiled, compiled.code, compiled.line_tables);
  for (const bh::vm::Value& constant : compiled.constants) {
    if (const auto* function = constant.object_as<bh::vm::FunctionObject>()) {
      check_code(compiled, function->code, function->line_tables);
    }
    if (const auto* klass = constant.object_as<bh::vm::ClassObject>()) {
      for (const bh::vm::ClassMethod& method : klass->methods) {
        const auto* function = method.function.object_as<bh::vm::FunctionObject>();
        check(function != nullptr);
        check_code(compiled, function->code, function->line_tables);
      }
    }
  }
  check(!bh::compiler::program_listing(compiled).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_compile(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
