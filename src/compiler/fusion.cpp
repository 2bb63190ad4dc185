#include "compiler/fusion.h"

#include <algorithm>
#include <new>
#include <vector>

#include "vm/opcodes.h"

namespace bh::compiler {

namespace {

using vm::OpCode;

struct Instruction {
  std::size_t offset = 0;
  OpCode op = OpCode::OP_POP;
  std::size_t size = 0;
};

// The code being read, and which of its offsets are jump targets (sorted).
class Input {
 public:
  Input(std::span<const std::uint8_t> code, std::span<const std::uint32_t> targets) noexcept
      : m_code(code), m_targets(targets) {}

  std::size_t size() const noexcept { return m_code.size(); }

  Instruction at(std::size_t offset) const noexcept {
    const vm::OpCodeInfo* info = vm::opcode_info(m_code[offset]);
    const std::size_t size = info != nullptr ? info->size : 1;
    return Instruction{offset, static_cast<OpCode>(m_code[offset]), std::min(size, m_code.size() - offset)};
  }

  // The instruction after `before`, when there is one and no jump lands on it.
  std::optional<Instruction> joinable_after(const Instruction& before) const noexcept {
    const std::size_t offset = before.offset + before.size;
    if (offset >= m_code.size() || is_target(offset)) return std::nullopt;
    return at(offset);
  }

  std::uint16_t u16(const Instruction& instruction, std::size_t at = 1) const noexcept {
    return vm::read_u16(m_code, instruction.offset + at);
  }
  std::uint32_t u32(const Instruction& instruction, std::size_t at = 1) const noexcept {
    return vm::read_u32(m_code, instruction.offset + at);
  }
  std::span<const std::uint8_t> bytes(const Instruction& instruction) const noexcept {
    return m_code.subspan(instruction.offset, instruction.size);
  }

 private:
  bool is_target(std::size_t offset) const noexcept {
    return std::binary_search(m_targets.begin(), m_targets.end(), static_cast<std::uint32_t>(offset));
  }

  std::span<const std::uint8_t> m_code;
  std::span<const std::uint32_t> m_targets;
};

// One instruction of the rewritten code.
class Output {
 public:
  explicit Output(std::vector<std::uint8_t>& code) noexcept : m_code(code) {}

  Output& op(OpCode op) {
    m_code.push_back(static_cast<std::uint8_t>(op));
    return *this;
  }
  Output& u16(std::uint16_t value) {
    for (int shift = 0; shift < 16; shift += 8) m_code.push_back(static_cast<std::uint8_t>(value >> shift));
    return *this;
  }
  Output& u32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) m_code.push_back(static_cast<std::uint8_t>(value >> shift));
    return *this;
  }

 private:
  std::vector<std::uint8_t>& m_code;
};

bool is(const std::optional<Instruction>& instruction, OpCode op) noexcept {
  return instruction && instruction->op == op;
}

std::optional<OpCode> fused_comparison(OpCode op) noexcept {
  switch (op) {
    case OpCode::OP_EQUAL: return OpCode::OP_EQUAL_JUMP_IF_FALSE;
    case OpCode::OP_NOT_EQUAL: return OpCode::OP_NOT_EQUAL_JUMP_IF_FALSE;
    case OpCode::OP_GREATER_THAN: return OpCode::OP_GREATER_THAN_JUMP_IF_FALSE;
    case OpCode::OP_GREATER_THAN_EQUAL: return OpCode::OP_GREATER_THAN_EQUAL_JUMP_IF_FALSE;
    default: return std::nullopt;
  }
}

// Writes the fused form of the sequence that starts with `first` and answers how many
// input bytes it covers, or 0 when no fused instruction starts there.
std::size_t fuse_at(const Input& in, const Instruction& first, Output out) {
  const std::optional<Instruction> second = in.joinable_after(first);
  if (!second) return 0;
  const std::size_t two = first.size + second->size;
  switch (first.op) {
    case OpCode::OP_GET_LOCAL: {
      const std::uint16_t slot = in.u16(first);
      if (second->op == OpCode::OP_CONSTANT) {
        const std::uint32_t constant = in.u32(*second);
        const std::optional<Instruction> third = in.joinable_after(*second);
        if (is(third, OpCode::OP_ADD) || is(third, OpCode::OP_SUBTRACT)) {
          out.op(third->op == OpCode::OP_ADD ? OpCode::OP_ADD_LOCAL_CONSTANT : OpCode::OP_SUBTRACT_LOCAL_CONSTANT)
              .u16(slot)
              .u32(constant);
          return two + third->size;
        }
        out.op(OpCode::OP_GET_LOCAL_CONSTANT).u16(slot).u32(constant);
        return two;
      }
      switch (second->op) {
        case OpCode::OP_GET_LOCAL: out.op(OpCode::OP_GET_LOCAL_2).u16(slot).u16(in.u16(*second)); return two;
        case OpCode::OP_ADD_TO_LOCAL: out.op(OpCode::OP_ADD_LOCAL_TO_LOCAL).u16(in.u16(*second)).u16(slot); return two;
        case OpCode::OP_GET_MEMBER: out.op(OpCode::OP_GET_LOCAL_MEMBER).u16(slot).u32(in.u32(*second)); return two;
        case OpCode::OP_GET_METHOD: out.op(OpCode::OP_GET_LOCAL_METHOD).u16(slot).u32(in.u32(*second)); return two;
        case OpCode::OP_SET_MEMBER: out.op(OpCode::OP_SET_LOCAL_MEMBER).u16(slot).u32(in.u32(*second)); return two;
        default: return 0;
      }
    }
    case OpCode::OP_CONSTANT: {
      const std::uint32_t constant = in.u32(first);
      switch (second->op) {
        case OpCode::OP_ADD: out.op(OpCode::OP_ADD_CONSTANT).u32(constant); return two;
        case OpCode::OP_SUBTRACT: out.op(OpCode::OP_SUBTRACT_CONSTANT).u32(constant); return two;
        case OpCode::OP_ADD_TO_LOCAL:
          out.op(OpCode::OP_ADD_CONSTANT_TO_LOCAL).u16(in.u16(*second)).u32(constant);
          return two;
        case OpCode::OP_GET_LOCAL: out.op(OpCode::OP_CONSTANT_GET_LOCAL).u32(constant).u16(in.u16(*second)); return two;
        default: return 0;
      }
    }
    default: {
      const std::optional<OpCode> fused = fused_comparison(first.op);
      if (!fused || second->op != OpCode::OP_JUMP_IF_FALSE) return 0;
      out.op(*fused).u32(in.u32(*second));
      return two;
    }
  }
}

// The new offset of an old one that a jump or an entry names; the old one when it names
// no instruction start (an offset past the end keeps ending the story).
std::uint32_t moved(std::span<const std::uint32_t> targets, std::span<const std::uint32_t> moved_to,
                    std::uint32_t offset) noexcept {
  auto found = std::lower_bound(targets.begin(), targets.end(), offset);
  if (found == targets.end() || *found != offset) return offset;
  return moved_to[static_cast<std::size_t>(found - targets.begin())];
}

}  // namespace

Status fuse_instructions(Chunk& chunk, std::span<std::uint32_t* const> entries) {
  const std::span<const std::uint8_t> code = chunk.code;
  try {
    std::vector<std::uint32_t> targets;
    for (std::uint32_t* entry : entries) targets.push_back(*entry);
    for (std::size_t offset = 0; offset < code.size();) {
      if (std::optional<std::uint32_t> target = vm::jump_target(code, offset)) targets.push_back(*target);
      const vm::OpCodeInfo* info = vm::opcode_info(code[offset]);
      offset += info != nullptr ? info->size : 1;
    }
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    // Offsets that are not instruction starts keep their value (see `moved`).
    std::vector<std::uint32_t> moved_to(targets.begin(), targets.end());

    const Input in(code, targets);
    std::vector<std::uint8_t> fused;
    fused.reserve(code.size());
    LineEntries lines;
    lines.reserve(chunk.line_entries.run_count());
    LineEntries::Reader positions(chunk.line_entries);
    std::size_t next_target = 0;
    auto note_offset = [&](std::size_t offset) {
      while (next_target < targets.size() && targets[next_target] <= offset) {
        if (targets[next_target] == offset) moved_to[next_target] = static_cast<std::uint32_t>(fused.size());
        ++next_target;
      }
    };
    for (std::size_t offset = 0; offset < code.size();) {
      note_offset(offset);
      const Instruction instruction = in.at(offset);
      const std::size_t start = fused.size();
      std::size_t covered = fuse_at(in, instruction, Output(fused));
      if (covered == 0) {
        const std::span<const std::uint8_t> bytes = in.bytes(instruction);
        fused.insert(fused.end(), bytes.begin(), bytes.end());
        covered = instruction.size;
      }
      const LineEntry position = positions.at(offset);
      for (std::size_t i = start; i < fused.size(); ++i) lines.push_back(position);
      offset += covered;
    }
    note_offset(code.size());

    for (std::size_t offset = 0; offset < fused.size();) {
      if (std::optional<std::size_t> at = vm::jump_target_position(fused, offset)) {
        const std::uint32_t target = moved(targets, moved_to, vm::read_u32(fused, *at));
        for (int i = 0; i < 4; ++i) fused[*at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(target >> (8 * i));
      }
      const vm::OpCodeInfo* info = vm::opcode_info(fused[offset]);
      offset += info != nullptr ? info->size : 1;
    }
    for (std::uint32_t* entry : entries) *entry = moved(targets, moved_to, *entry);
    chunk.code = std::move(fused);
    chunk.line_entries = std::move(lines);
    chunk.last_instruction_valid = false;
    return {};
  } catch (const std::bad_alloc&) {
    return fail(Error::OutOfMemory);
  }
}

}  // namespace bh::compiler
