#pragma once
// Compiling a story: `compile_module` loads the module's root file and every file it
// includes, parses them all, and compiles the statements into one CompiledProgram (the
// top-level code, constants, global names and line tables). Every problem found in the
// source goes into the module's diagnostics, warnings also after a success; the result
// reports only the error code.
//
// Lifetimes: the program points into texts of the module (interned and line strings, the
// qualified names of anchors and globals, the names of extern functions, written line
// IDs), so the module must outlive the program. A compilation that gets past the parse
// consumes the syntax trees: it gives each part back once its last pass is done with it,
// and afterwards the files have no statements.

#include <cstdint>
#include <string>
#include <string_view>

#include "io/result.h"
#include "lang/module.h"
#include "vm/object.h"
#include "vm/program.h"

namespace bh::compiler {

// Errors: the root file's read error; ParserError for syntax errors; CompilerError when
// any error diagnostic was recorded (a missing or circular include included) or the root
// file has no statements to compile; the passes' own codes (IllegalOperation,
// SymbolNotFound, ...); OutOfScope for a scope left open; OutOfMemory. The module's load,
// parse, compile and total durations, file count and source bytes are filled as far as
// the compilation got.
// The builtin functions become constants 0 to 12 from the machine's own table
// (vm::builtin_table), so the compiler and the machine agree on their names, arities and
// natives.
Result<vm::CompiledProgram> compile_module(lang::Module& module);

// a + "." + b: the dotted path of b inside a (the story runner finds a bough by its path).
std::string join_dotted_path(std::string_view a, std::string_view b);

}  // namespace bh::compiler
