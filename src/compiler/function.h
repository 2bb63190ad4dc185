#pragma once
// Function bodies compile into a chunk of their own, with a fresh function scope whose
// slots start at 0: "self" first for a method, then the parameters in order, then the
// body's locals. The finished body becomes a compile-time function object owned by the
// program being built.

#include "compiler/compiler.h"
#include "io/result.h"
#include "lang/ast.h"
#include "vm/object.h"

namespace bh::compiler {

// Compiles a `function` statement's body. A body that does not end in a return gets
// OP_RETURN_VOID at the function statement's line. Errors: the first failing statement's,
// SymbolAlreadyDeclared for a repeated parameter (or a method parameter named "self"),
// CompilerError for more parameters than an arity byte holds, OutOfMemory. The compiler's
// chunk, scope and slot mark are as before the call whatever the outcome.
Result<vm::FunctionObject*> compile_function(Compiler& compiler, const lang::Stmt& function_statement);

}  // namespace bh::compiler
