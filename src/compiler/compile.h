#pragma once
// Compiling a story: `compile_module` loads the module's root file and every file it
// includes, parses them all, and compiles the statements into one CompiledProgram (the
// top-level code, constants, global names and line tables). Every problem found in the
// source goes into the module's diagnostics, warnings also after a success; the result
// reports only the error code.
//
// Lifetimes: the program points into texts of the module (interned strings, the names of
// extern functions), so the module must outlive the program.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "io/result.h"
#include "lang/module.h"
#include "vm/object.h"
#include "vm/program.h"

namespace bh::compiler {

struct CompileOptions {
  // The rows of the 13 builtin functions (rnd, abs, rnd01, print, round, cycle, assert,
  // mstime, random, typeOf, shuffle, weighted, sequence, in this order) that become
  // constants 0 to 12. Empty: rows with the builtins' names and arities and no native
  // entry, which is enough for checking a story and for listing its code.
  std::span<const vm::Builtin> builtins;
};

// Errors: the root file's read error; ParserError for syntax errors; CompilerError when
// any error diagnostic was recorded (a missing or circular include included) or the root
// file has no statements to compile; the passes' own codes (IllegalOperation,
// SymbolNotFound, ...); OutOfScope for a scope left open; OutOfMemory. The module's load,
// parse, compile and total durations, file count and source bytes are filled as far as
// the compilation got.
Result<vm::CompiledProgram> compile_module(lang::Module& module, const CompileOptions& options = {});

// a + "." + b: the dotted path of b inside a (the story runner finds a bough by its path).
std::string join_dotted_path(std::string_view a, std::string_view b);

}  // namespace bh::compiler
