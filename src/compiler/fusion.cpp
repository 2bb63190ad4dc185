#include "compiler/fusion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "compiler/page_allocator.h"
#include "vm/opcodes.h"

namespace bh::compiler {

namespace {

using vm::OpCode;

struct Instruction {
  std::size_t offset = 0;
  OpCode op = OpCode::OP_POP;
  std::size_t size = 0;
};

// The code being read, and which of its offsets are jump targets (a bit per offset: every
// instruction asks about the one after it, often twice).
class Input {
 public:
  Input(std::span<const std::uint8_t> code, std::span<const std::uint64_t> targets) noexcept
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

  std::uint8_t u8(const Instruction& instruction, std::size_t at) const noexcept {
    return m_code[instruction.offset + at];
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
  bool is_target(std::size_t offset) const noexcept { return ((m_targets[offset / 64] >> (offset % 64)) & 1) != 0; }

  std::span<const std::uint8_t> m_code;
  std::span<const std::uint64_t> m_targets;
};

// One instruction of the rewritten code, written over the input: a fused instruction is
// never longer than the sequence it replaces, so the write position never passes the
// read position and what is still to be read is never overwritten.
class Output {
 public:
  Output(std::span<std::uint8_t> code, std::size_t& end) noexcept : m_code(code), m_end(end) {}

  Output& op(OpCode op) { return byte(static_cast<std::uint8_t>(op)); }
  Output& u8(std::uint8_t value) { return byte(value); }
  Output& u16(std::uint16_t value) {
    for (int shift = 0; shift < 16; shift += 8) byte(static_cast<std::uint8_t>(value >> shift));
    return *this;
  }
  Output& u32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) byte(static_cast<std::uint8_t>(value >> shift));
    return *this;
  }

 private:
  Output& byte(std::uint8_t value) noexcept {
    m_code[m_end++] = value;
    return *this;
  }

  std::span<std::uint8_t> m_code;
  std::size_t& m_end;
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

// The fused form of two local reads followed by `op`, when `op` indexes the first by the
// second (a read or a store of `items[i]`).
std::optional<OpCode> indexed_by_local(OpCode op) noexcept {
  switch (op) {
    case OpCode::OP_GET_INDEX: return OpCode::OP_GET_LOCAL_INDEX_LOCAL;
    case OpCode::OP_SET_PROPERTY: return OpCode::OP_SET_LOCAL_INDEX_LOCAL;
    default: return std::nullopt;
  }
}

// A fused instruction and its operands (as read from the sequence it replaces).
struct Fused {
  OpCode op = OpCode::OP_POP;
  std::array<std::uint32_t, vm::MAX_OPERANDS> operands{};
  std::size_t covered = 0;  // input bytes it replaces
};

Fused fused(OpCode op, std::size_t covered, std::uint32_t first, std::uint32_t second = 0) {
  return Fused{op, {first, second, 0, 0}, covered};
}

// A comparison of a local and a constant that decides a jump: `third` and the one after
// it, when they are a comparison and OP_JUMP_IF_FALSE.
std::optional<Fused> compare_and_jump(const Input& in, const Instruction& third, std::size_t before,
                                      std::uint8_t order, std::uint16_t slot, std::uint32_t constant) {
  if (!fused_comparison(third.op)) return std::nullopt;
  const std::optional<Instruction> jump = in.joinable_after(third);
  if (!is(jump, OpCode::OP_JUMP_IF_FALSE)) return std::nullopt;
  const auto comparison = static_cast<std::uint32_t>(static_cast<std::uint8_t>(third.op) | order);
  return Fused{OpCode::OP_COMPARE_LOCAL_JUMP_IF_FALSE,
               {comparison, slot, constant, in.u32(*jump)},
               before + third.size + jump->size};
}

// The fused form of the sequence that starts with `first`; none when no fused instruction
// starts there.
std::optional<Fused> fusion_at(const Input& in, const Instruction& first) {
  const std::optional<Instruction> second = in.joinable_after(first);
  if (!second) return std::nullopt;
  const std::size_t two = first.size + second->size;
  switch (first.op) {
    case OpCode::OP_GET_LOCAL: {
      const std::uint16_t slot = in.u16(first);
      switch (second->op) {
        case OpCode::OP_CONSTANT: {
          const std::uint32_t constant = in.u32(*second);
          if (const std::optional<Instruction> third = in.joinable_after(*second)) {
            if (third->op == OpCode::OP_ADD) return fused(OpCode::OP_ADD_LOCAL_CONSTANT, two + third->size, slot, constant);
            if (third->op == OpCode::OP_SUBTRACT) {
              return fused(OpCode::OP_SUBTRACT_LOCAL_CONSTANT, two + third->size, slot, constant);
            }
            if (auto compare = compare_and_jump(in, *third, two, 0, slot, constant)) return compare;
          }
          return fused(OpCode::OP_GET_LOCAL_CONSTANT, two, slot, constant);
        }
        case OpCode::OP_GET_LOCAL: {
          if (const std::optional<Instruction> third = in.joinable_after(*second)) {
            if (const std::optional<OpCode> indexed = indexed_by_local(third->op)) {
              return fused(*indexed, two + third->size, slot, in.u16(*second));
            }
            // `x < items[i]`: the index joins with its two locals, and this read stays alone.
            if (third->op == OpCode::OP_GET_LOCAL) {
              const std::optional<Instruction> fourth = in.joinable_after(*third);
              if (fourth && indexed_by_local(fourth->op)) return std::nullopt;
            }
          }
          return fused(OpCode::OP_GET_LOCAL_2, two, slot, in.u16(*second));
        }
        case OpCode::OP_ADD_TO_LOCAL: return fused(OpCode::OP_ADD_LOCAL_TO_LOCAL, two, in.u16(*second), slot);
        case OpCode::OP_GET_MEMBER: return fused(OpCode::OP_GET_LOCAL_MEMBER, two, slot, in.u32(*second));
        case OpCode::OP_GET_METHOD: return fused(OpCode::OP_GET_LOCAL_METHOD, two, slot, in.u32(*second));
        case OpCode::OP_SET_MEMBER: return fused(OpCode::OP_SET_LOCAL_MEMBER, two, slot, in.u32(*second));
        case OpCode::OP_RETURN_VALUE: return fused(OpCode::OP_RETURN_LOCAL, two, slot);
        default: return std::nullopt;
      }
    }
    case OpCode::OP_CONSTANT: {
      const std::uint32_t constant = in.u32(first);
      switch (second->op) {
        case OpCode::OP_ADD: return fused(OpCode::OP_ADD_CONSTANT, two, constant);
        case OpCode::OP_SUBTRACT: return fused(OpCode::OP_SUBTRACT_CONSTANT, two, constant);
        case OpCode::OP_ADD_TO_LOCAL: return fused(OpCode::OP_ADD_CONSTANT_TO_LOCAL, two, in.u16(*second), constant);
        case OpCode::OP_GET_LOCAL: {
          const std::uint16_t slot = in.u16(*second);
          if (const std::optional<Instruction> third = in.joinable_after(*second)) {
            if (auto compare = compare_and_jump(in, *third, two, vm::CONSTANT_FIRST, slot, constant)) return compare;
          }
          return fused(OpCode::OP_CONSTANT_GET_LOCAL, two, constant, slot);
        }
        default: return std::nullopt;
      }
    }
    case OpCode::OP_STRING:
      if (second->op != OpCode::OP_ADD_TO_LOCAL) return std::nullopt;
      return Fused{OpCode::OP_ADD_STRING_TO_LOCAL, {in.u16(*second), in.u32(first), in.u8(first, 5), 0}, two};
    default: {
      const std::optional<OpCode> comparison = fused_comparison(first.op);
      if (!comparison || second->op != OpCode::OP_JUMP_IF_FALSE) return std::nullopt;
      return fused(*comparison, two, in.u32(*second));
    }
  }
}

// Writes the instruction with its operands at the widths the table gives them.
void write(Output out, const Fused& fused) {
  const vm::OpCodeInfo& info = vm::opcode_info(fused.op);
  assert(info.size <= fused.covered && "a fused instruction is never longer than its sequence");
  out.op(fused.op);
  for (std::size_t i = 0; i < info.operand_count; ++i) {
    switch (info.widths[i]) {
      case 1: out.u8(static_cast<std::uint8_t>(fused.operands[i])); break;
      case 2: out.u16(static_cast<std::uint16_t>(fused.operands[i])); break;
      default: out.u32(fused.operands[i]); break;
    }
  }
}

// What the passes below read of an instruction, by its opcode byte: its size, and where
// its code-offset operand lies (0 when it has none). A byte that is no opcode counts as
// one byte without a target.
struct Shape {
  std::uint8_t size = 1;
  std::uint8_t target_at = 0;
};

constexpr std::array<Shape, 256> SHAPES = [] {
  std::array<Shape, 256> shapes{};
  for (std::size_t byte = 0; byte < vm::OPCODE_COUNT; ++byte) {
    const vm::OpCodeInfo& info = vm::opcode_info(static_cast<OpCode>(byte));
    shapes[byte].size = static_cast<std::uint8_t>(info.size);
    if (info.target_operand < 0) continue;
    std::size_t position = 1;
    for (int i = 0; i < info.target_operand; ++i) position += info.widths[static_cast<std::size_t>(i)];
    shapes[byte].target_at = static_cast<std::uint8_t>(position);
  }
  return shapes;
}();

// The set bits of a word. A build for any x86-64 processor makes std::popcount a library
// call, and the ranks below count bits several times for every jump; these few
// arithmetic steps are inlined.
constexpr std::size_t bit_count(std::uint64_t bits) noexcept {
  bits -= (bits >> 1) & 0x5555555555555555ull;
  bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<std::size_t>((bits * 0x0101010101010101ull) >> 56);
}
static_assert(bit_count(0) == 0 && bit_count(~std::uint64_t{0}) == 64 && bit_count(0x8000000000000001ull) == 2);

bool is_compare_jump(std::uint8_t byte) noexcept {
  return byte >= static_cast<std::uint8_t>(OpCode::OP_EQUAL_JUMP_IF_FALSE) &&
         byte <= static_cast<std::uint8_t>(OpCode::OP_GREATER_THAN_EQUAL_JUMP_IF_FALSE);
}

// Whether the item read at `offset` starts `x = t[a]`, `t[a] = t[b]`, `t[b] = x`: the
// read, OP_SET_LOCAL x, OP_GET_LOCAL_INDEX_LOCAL t b, OP_SET_LOCAL_INDEX_LOCAL t a,
// OP_GET_LOCAL x, OP_SET_LOCAL_INDEX_LOCAL t b, with x none of t, a and b.
bool starts_swap(std::span<const std::uint8_t> code, std::size_t offset) noexcept {
  struct Step {
    OpCode op;
    std::size_t at;
  };
  constexpr std::size_t READ = vm::instruction_size(OpCode::OP_GET_LOCAL_INDEX_LOCAL);
  constexpr std::size_t STORE = vm::instruction_size(OpCode::OP_SET_LOCAL_INDEX_LOCAL);
  constexpr std::size_t LOCAL = vm::instruction_size(OpCode::OP_GET_LOCAL);
  constexpr Step STEPS[] = {{OpCode::OP_SET_LOCAL, READ},
                            {OpCode::OP_GET_LOCAL_INDEX_LOCAL, READ + LOCAL},
                            {OpCode::OP_SET_LOCAL_INDEX_LOCAL, 2 * READ + LOCAL},
                            {OpCode::OP_GET_LOCAL, 2 * READ + LOCAL + STORE},
                            {OpCode::OP_SET_LOCAL_INDEX_LOCAL, 2 * READ + 2 * LOCAL + STORE}};
  constexpr std::size_t LENGTH = 2 * READ + 2 * LOCAL + 2 * STORE;
  if (code.size() - offset < LENGTH) return false;
  for (const Step& step : STEPS) {
    if (code[offset + step.at] != static_cast<std::uint8_t>(step.op)) return false;
  }
  auto operand = [&](std::size_t at) { return vm::read_u16(code, offset + at); };
  const std::uint16_t target = operand(1);
  const std::uint16_t a = operand(3);
  const std::uint16_t held = operand(READ + 1);
  const std::uint16_t b = operand(READ + LOCAL + 3);
  return operand(READ + LOCAL + 1) == target && operand(2 * READ + LOCAL + 1) == target &&
         operand(2 * READ + LOCAL + 3) == a && operand(2 * READ + LOCAL + STORE + 1) == held &&
         operand(2 * READ + 2 * LOCAL + STORE + 1) == target && operand(2 * READ + 2 * LOCAL + STORE + 3) == b &&
         held != target && held != a && held != b;
}

// The opcode that does the instruction at `offset` together with what follows it: a read
// of an item of a local followed by the store it feeds or the sum into a local it is added
// to, a local stored into an item, a local and an item read for the comparison that
// decides a jump, or a constant and a local pushed with a constant added to the local;
// none otherwise.
std::optional<OpCode> paired_form(std::span<const std::uint8_t> code, std::size_t offset) noexcept {
  const auto op = static_cast<OpCode>(code[offset]);
  if (op != OpCode::OP_GET_LOCAL_INDEX_LOCAL && op != OpCode::OP_GET_LOCAL && op != OpCode::OP_CONSTANT_GET_LOCAL) {
    return std::nullopt;
  }
  const std::size_t next = offset + vm::instruction_size(op);
  if (next >= code.size()) return std::nullopt;
  const auto second = static_cast<OpCode>(code[next]);
  if (op == OpCode::OP_CONSTANT_GET_LOCAL) {
    if (second == OpCode::OP_ADD_CONSTANT || second == OpCode::OP_SUBTRACT_CONSTANT) {
      return OpCode::OP_CONSTANT_GET_LOCAL_ARITHMETIC;
    }
    return std::nullopt;
  }
  if (op == OpCode::OP_GET_LOCAL) {
    if (second == OpCode::OP_SET_LOCAL_INDEX_LOCAL) return OpCode::OP_GET_LOCAL_TO_INDEX_LOCAL;
    const std::size_t third = next + vm::instruction_size(OpCode::OP_GET_LOCAL_INDEX_LOCAL);
    if (second == OpCode::OP_GET_LOCAL_INDEX_LOCAL && third < code.size() && is_compare_jump(code[third])) {
      return OpCode::OP_GET_LOCAL_COMPARE_INDEX_LOCAL;
    }
    return std::nullopt;
  }
  if (second == OpCode::OP_SET_LOCAL) {
    return starts_swap(code, offset) ? OpCode::OP_SWAP_ITEMS_LOCAL : OpCode::OP_GET_LOCAL_INDEX_LOCAL_TO_LOCAL;
  }
  if (second == OpCode::OP_SET_LOCAL_INDEX_LOCAL) return OpCode::OP_GET_LOCAL_INDEX_LOCAL_TO_INDEX;
  if (second == OpCode::OP_ADD_TO_LOCAL) return OpCode::OP_ADD_INDEX_LOCAL_TO_LOCAL;
  return std::nullopt;
}
static_assert(vm::instruction_size(OpCode::OP_GET_LOCAL_INDEX_LOCAL) ==
              vm::instruction_size(OpCode::OP_ADD_INDEX_LOCAL_TO_LOCAL));
static_assert(vm::instruction_size(OpCode::OP_CONSTANT_GET_LOCAL) ==
              vm::instruction_size(OpCode::OP_CONSTANT_GET_LOCAL_ARITHMETIC));
static_assert(vm::instruction_size(OpCode::OP_GET_LOCAL_INDEX_LOCAL) ==
              vm::instruction_size(OpCode::OP_GET_LOCAL_INDEX_LOCAL_TO_LOCAL));
static_assert(vm::instruction_size(OpCode::OP_GET_LOCAL_INDEX_LOCAL) ==
              vm::instruction_size(OpCode::OP_GET_LOCAL_INDEX_LOCAL_TO_INDEX));
static_assert(vm::instruction_size(OpCode::OP_GET_LOCAL) == vm::instruction_size(OpCode::OP_GET_LOCAL_TO_INDEX_LOCAL));
static_assert(vm::instruction_size(OpCode::OP_GET_LOCAL_INDEX_LOCAL) == vm::instruction_size(OpCode::OP_SWAP_ITEMS_LOCAL));

// The offsets that jumps and entries name, as one bit per offset of the code and one for
// its end, and the new offset of each, found by its rank among the set bits.
class Targets {
 public:
  using Words = std::vector<std::uint64_t, PageAllocator<std::uint64_t>>;
  using Offsets = std::vector<std::uint32_t, PageAllocator<std::uint32_t>>;

  explicit Targets(std::size_t code_size) : m_limit(code_size), m_bits(code_size / 64 + 1, 0) {}

  // An offset past the end names no instruction: it is never moved.
  void add(std::uint32_t offset) noexcept {
    if (offset <= m_limit) m_bits[offset / 64] |= std::uint64_t{1} << (offset % 64);
  }
  std::span<const std::uint64_t> bits() const noexcept { return m_bits; }
  bool contains(std::size_t offset) const noexcept { return ((m_bits[offset / 64] >> (offset % 64)) & 1) != 0; }

  // After the last `add`: every target keeps its old offset until `move` says otherwise,
  // which leaves an offset inside an instruction as it was.
  void rank() {
    m_ranks.reserve(m_bits.size() / RANKED_WORDS + 1);
    std::uint32_t count = 0;
    for (std::size_t word = 0; word < m_bits.size(); ++word) {
      if (word % RANKED_WORDS == 0) m_ranks.push_back(count);
      count += static_cast<std::uint32_t>(bit_count(m_bits[word]));
    }
    m_moved_to.reserve(count);
    for (std::size_t word = 0; word < m_bits.size(); ++word) {
      for (std::uint64_t bits = m_bits[word]; bits != 0; bits &= bits - 1) {
        m_moved_to.push_back(static_cast<std::uint32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
      }
    }
  }
  // The target at `offset` (one of them) now lies at `to`.
  void move(std::size_t offset, std::size_t to) noexcept { m_moved_to[index_of(offset)] = static_cast<std::uint32_t>(to); }
  // The new offset of an old one that a jump or an entry names.
  std::uint32_t moved(std::uint32_t offset) const noexcept {
    return offset <= m_limit && contains(offset) ? m_moved_to[index_of(offset)] : offset;
  }

 private:
  // A rank is kept for every few words only, so the table stays small beside the code.
  static constexpr std::size_t RANKED_WORDS = 8;

  std::size_t index_of(std::size_t offset) const noexcept {
    const std::size_t word = offset / 64;
    std::size_t index = m_ranks[word / RANKED_WORDS];
    for (std::size_t before = word - word % RANKED_WORDS; before < word; ++before) {
      index += bit_count(m_bits[before]);
    }
    const std::uint64_t below = m_bits[word] & ((std::uint64_t{1} << (offset % 64)) - 1);
    return index + bit_count(below);
  }

  std::size_t m_limit;
  Words m_bits;
  Offsets m_ranks;
  Offsets m_moved_to;
};

}  // namespace

void fuse_instructions(Chunk& chunk, std::span<const vm::Value> constants, std::span<std::uint32_t* const> entries) {
  fuse_instructions(chunk, constants, EntryWalk([&](const EntryWalk::Visit& visit) {
                      for (std::uint32_t* entry : entries) visit(*entry);
                    }));
}

void fuse_instructions(Chunk& chunk, std::span<const vm::Value> constants, const EntryWalk& entries) {
  std::vector<std::uint8_t>& code = chunk.code;
  // From system pages when large: the program's last tables are made right after these go.
  Targets targets(code.size());
  entries([&](std::uint32_t& entry) { targets.add(entry); });
  for (std::size_t offset = 0; offset < code.size();) {
    const Shape shape = SHAPES[code[offset]];
    if (shape.target_at != 0) targets.add(vm::read_u32(code, offset + shape.target_at));
    offset += shape.size;
  }
  targets.rank();

  // From here on the code is rewritten in place, and its line entries beside it: only
  // their new packed runs allocate, and a failure there fails the compilation, which
  // drops the half rewritten chunk.
  const Input in(code, targets.bits());
  LineEntries::Compactor positions(chunk.line_entries);
  std::size_t written = 0;
  for (std::size_t offset = 0; offset < code.size();) {
    if (targets.contains(offset)) targets.move(offset, written);
    const Instruction instruction = in.at(offset);
    const LineEntry position = positions.at(offset);
    const std::size_t start = written;
    std::size_t covered = instruction.size;
    if (const std::optional<Fused> fused = fusion_at(in, instruction)) {
      write(Output(code, written), *fused);
      covered = fused->covered;
    } else if (written == offset) {
      written += instruction.size;  // nothing fused before it yet: it stays where it is
    } else {
      // A few bytes, moved towards the start: a forward copy never overwrites what it
      // has still to read, and costs less than a call.
      for (std::size_t i = 0; i < instruction.size; ++i) code[written + i] = code[offset + i];
      written += instruction.size;
    }
    positions.append(position, written - start);
    offset += covered;
  }
  if (targets.contains(code.size())) targets.move(code.size(), written);
  code.resize(written);
  positions.finish();

  // One pass over the new code moves the jumps and joins what only changes an opcode:
  // - a jump back to a loop head that compares a local with a constant takes the
  //   comparison along;
  // - `c.n += k` as a statement (OP_GET_LOCAL_MEMBER, OP_ADD_CONSTANT, OP_SET_LOCAL_MEMBER
  //   of the same local and member) has its first instruction do all three;
  // - an item read stored into a local or into another item, a local stored into an item,
  //   a local compared with an item for a jump, and two items swapped through a local,
  //   have their first instruction do it all.
  // Every new opcode is as long as the old one, so the walk steps the same way. The
  // instructions after the first stay in place, so a jump that lands on one of them
  // still finds it.
  static_assert(vm::instruction_size(OpCode::OP_JUMP) == vm::instruction_size(OpCode::OP_JUMP_TO_COMPARE_LOCAL));
  static_assert(vm::instruction_size(OpCode::OP_GET_LOCAL_MEMBER) ==
                vm::instruction_size(OpCode::OP_ADD_CONSTANT_TO_LOCAL_MEMBER));
  constexpr std::size_t ADD_AT = vm::instruction_size(OpCode::OP_GET_LOCAL_MEMBER);
  constexpr std::size_t STORE_AT = ADD_AT + vm::instruction_size(OpCode::OP_ADD_CONSTANT);
  constexpr std::size_t UPDATE_END = STORE_AT + vm::instruction_size(OpCode::OP_SET_LOCAL_MEMBER);
  constexpr std::size_t COUNT_SIZE = vm::instruction_size(OpCode::OP_ADD_CONSTANT_TO_LOCAL);
  static_assert(COUNT_SIZE == vm::instruction_size(OpCode::OP_COUNT_TO_COMPARE_LOCAL) &&
                COUNT_SIZE == vm::instruction_size(OpCode::OP_COUNT_TO_LESS_LOCAL));
  std::size_t previous = code.size();  // where the instruction before `offset` starts
  constexpr std::size_t SUM_SIZE = vm::instruction_size(OpCode::OP_ADD_LOCAL_TO_LOCAL);
  static_assert(SUM_SIZE == vm::instruction_size(OpCode::OP_ADD_LOCAL_TO_LOCAL_RANGE));
  for (std::size_t offset = 0; offset < code.size();) {
    const Shape shape = SHAPES[code[offset]];
    if (shape.target_at != 0) {
      const std::size_t at = offset + shape.target_at;
      const std::uint32_t target = targets.moved(vm::read_u32(code, at));
      for (int i = 0; i < 4; ++i) code[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(target >> (8 * i));
      if (code[offset] == static_cast<std::uint8_t>(OpCode::OP_JUMP) && target <= offset &&
          code[target] == static_cast<std::uint8_t>(OpCode::OP_COMPARE_LOCAL_JUMP_IF_FALSE)) {
        code[offset] = static_cast<std::uint8_t>(OpCode::OP_JUMP_TO_COMPARE_LOCAL);
        // `i += k` just before it, on the local the head compares, counts and jumps at once
        // (when the step and the head's limit are numbers, which the machine then trusts).
        const auto number = [&](std::uint32_t index) {
          return index < constants.size() && constants[index].is(vm::ValueTag::number);
        };
        if (previous + COUNT_SIZE == offset && code[previous] == static_cast<std::uint8_t>(OpCode::OP_ADD_CONSTANT_TO_LOCAL) &&
            vm::read_u16(code, previous + 1) == vm::read_u16(code, target + 2) &&
            number(vm::read_u32(code, previous + 3)) && number(vm::read_u32(code, target + 4))) {
          // `i < n` (compiled as `n > i`), the head of nearly every counting loop, has a
          // count of its own that does not read the head's comparison.
          constexpr std::uint8_t LESS = vm::CONSTANT_FIRST | static_cast<std::uint8_t>(OpCode::OP_GREATER_THAN);
          code[previous] = static_cast<std::uint8_t>(code[target + 1] == LESS ? OpCode::OP_COUNT_TO_LESS_LOCAL
                                                                                : OpCode::OP_COUNT_TO_COMPARE_LOCAL);
        }
      }
    } else if (code[offset] == static_cast<std::uint8_t>(OpCode::OP_ADD_LOCAL_TO_LOCAL) &&
               offset + SUM_SIZE < code.size() &&
               code[offset + SUM_SIZE] == static_cast<std::uint8_t>(OpCode::OP_ITER_COUNT_LOCAL) &&
               vm::read_u16(code, offset + SUM_SIZE + 1) != 0) {
      // `sum += i` just before the round of a loop over a range goes on into the round
      // (whose count lies in the slot below its local, which the machine then trusts).
      code[offset] = static_cast<std::uint8_t>(OpCode::OP_ADD_LOCAL_TO_LOCAL_RANGE);
    } else if (const std::optional<OpCode> paired = paired_form(code, offset)) {
      code[offset] = static_cast<std::uint8_t>(*paired);
    } else if (code[offset] == static_cast<std::uint8_t>(OpCode::OP_GET_LOCAL_MEMBER) &&
               code.size() - offset >= UPDATE_END) {
      const std::uint8_t* head = code.data() + offset;
      if (head[ADD_AT] == static_cast<std::uint8_t>(OpCode::OP_ADD_CONSTANT) &&
          head[STORE_AT] == static_cast<std::uint8_t>(OpCode::OP_SET_LOCAL_MEMBER) &&
          std::memcmp(head + 1, head + STORE_AT + 1, UPDATE_END - STORE_AT - 1) == 0) {
        code[offset] = static_cast<std::uint8_t>(OpCode::OP_ADD_CONSTANT_TO_LOCAL_MEMBER);
      }
    }
    previous = offset;
    offset += shape.size;
  }
  entries([&](std::uint32_t& entry) { entry = targets.moved(entry); });
  chunk.last_instruction_valid = false;
}

}  // namespace bh::compiler
