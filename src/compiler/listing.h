#pragma once
// A readable listing of a compiled program, for `vesk-run --disasm` and the compiler's
// golden tests: the top-level code, the code of every function and class method, and the
// constants the story added after the builtins (anchors with their entry offsets, string
// texts, class defaults, enum members). Random object ids are left out, so the listing of
// a story is the same from one compilation to the next.

#include <string>

#include "io/result.h"
#include "io/text_writer.h"
#include "vm/program.h"

namespace bh::compiler {

Status write_program_listing(io::TextWriter& out, const vm::CompiledProgram& program);
std::string program_listing(const vm::CompiledProgram& program);

}  // namespace bh::compiler
