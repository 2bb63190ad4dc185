#include "compiler/statement.h"

#include "compiler/emit.h"
#include "compiler/statement_list.h"

namespace bh::compiler {

namespace {

Status compile_return_void(Compiler& compiler, const lang::Stmt& statement) {
  if (compiler.function_depth == 0) {
    return report(compiler, Report{lang::Severity::error, "'return' can only be used inside a function",
                                   statement.token, std::nullopt, std::nullopt, std::nullopt});
  }
  return emit_op(compiler, vm::OpCode::OP_RETURN_VOID, statement.token);
}

}  // namespace

Status compile_statement(Compiler& compiler, const lang::Stmt& statement) {
  switch (statement.kind) {
    case lang::StmtKind::block:
      // A plain block opens no scope: what it declares belongs to the enclosing scope.
      return check_reachability(compiler, statement.block.statements);
    case lang::StmtKind::comment:
    case lang::StmtKind::prong:
      return {};
    case lang::StmtKind::return_void:
      return compile_return_void(compiler, statement);
    case lang::StmtKind::fin:
      return emit_op(compiler, vm::OpCode::OP_FIN, statement.token);
    default:
      return fail(Error::NotYetImplemented);
  }
}

}  // namespace bh::compiler
