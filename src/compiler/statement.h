#pragma once
// The statement dispatcher: every statement below the top level passes through here on
// its way to the compiler of its kind.

#include "compiler/compiler.h"
#include "io/result.h"
#include "lang/ast.h"

namespace bh::compiler {

// Compiles one statement into the current chunk; returns its error, after recording a
// diagnostic for anything wrong with the story.
Status compile_statement(Compiler& compiler, const lang::Stmt& statement);

}  // namespace bh::compiler
