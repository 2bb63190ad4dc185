#pragma once
// The fusion pass: once a body's code is complete, the short instruction sequences that
// stories run most (reading two locals, adding a constant, a comparison that decides a
// jump, a member of a local) are joined into the fused instructions of the instruction
// table, so the machine dispatches once where it would dispatch two or three times.
//
// A sequence is joined only when no jump lands inside it, so every path through the code
// still meets whole instructions. The code shrinks; jump operands, and the offsets that
// point into the code from outside (the entries of boughs, forks and choices), move with
// it. Each new instruction keeps the source position of its first byte.

#include <cstdint>
#include <functional>
#include <span>

#include "compiler/chunk.h"
#include "io/result.h"
#include "vm/value.h"

namespace bh::compiler {

// Rewrites the chunk's code (in place) and its line entries; `entries` are the outside
// offsets to move (each an offset of an instruction start of this code, or its end).
// `constants` is the program's constant table as far as it is made: a fused instruction
// that the machine runs trusting its constants to be numbers is made only where they are.
// An allocation that fails (std::bad_alloc) fails the compilation.
void fuse_instructions(Chunk& chunk, std::span<const vm::Value> constants, std::span<std::uint32_t* const> entries);

// The outside offsets to move when they lie in records of their own rather than in a
// list of pointers: `each(visit)` calls `visit` on every one of them, and the fusion calls
// it twice, to read them and to move them.
class EntryWalk {
 public:
  using Visit = std::function<void(std::uint32_t&)>;
  explicit EntryWalk(std::function<void(const Visit&)> each) : m_each(std::move(each)) {}
  void operator()(const Visit& visit) const { m_each(visit); }

 private:
  std::function<void(const Visit&)> m_each;
};
void fuse_instructions(Chunk& chunk, std::span<const vm::Value> constants, const EntryWalk& entries);

}  // namespace bh::compiler
