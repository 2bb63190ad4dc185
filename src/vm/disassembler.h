#pragma once
// Byte code as readable text, one line per instruction: the offset (four digits, zero
// padded), the opcode name padded to 16 columns, one space, and the operands as the
// opcode's listing style shows them. The value printer uses it to show a function value.
//
// It lives beside the instruction table rather than in the compiler because the printer
// (here in the VM library) needs it, and the compiler already depends on this library.

#include <cstdint>
#include <span>

#include "io/result.h"
#include "vm/writer.h"

namespace bh::vm {

// Writes the listing; stops at the first write error and returns it. An empty array writes
// nothing, and the padding at the end of a compiled body is left out. Bytes that are not
// opcodes are listed as "OP_UNKNOWN" with their value, and an instruction cut off by the
// end of the code as its name and "<truncated>", so malformed code is shown rather than
// read past its end.
//
// An OP_LOC names its line's entry in the program's line table, which holds the line's
// text constant; given that table (`line_texts`), the listing shows the constant, as it
// does for OP_STRING. Without it the entry is shown.
Status disassemble_chunk(TextWriter& out, std::span<const std::uint8_t> code,
                         std::span<const std::uint32_t> line_texts = {});

}  // namespace bh::vm
