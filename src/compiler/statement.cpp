/*
 * Picks the compiler for a statement by its kind and passes its status back to the caller. Control
 * can loop: a block goes to check_reachability, which compiles the block's statements through
 * compile_statement again, so nesting in the story becomes recursion here.
 */
#include "compiler/statement.h"

#include "compiler/codegen.h"
#include "compiler/emit.h"
#include "compiler/statement_list.h"

namespace bh::compiler {

Status compile_statement(Compiler& compiler, const lang::Stmt& statement) {
  // Checked before the dispatch, so nested blocks meet the limit before they recurse further; a
  // statement too deep is reported at its own token and not compiled.
  NestingGuard nesting(compiler);
  if (nesting.too_deep()) return report_too_deep(compiler, statement.token());

  switch (statement.kind()) {
    case lang::StmtKind::block:
      // A plain block opens no scope: what it declares belongs to the enclosing scope.
      return check_reachability(compiler, statement.block().statements());
    // Neither emits code here; prongs stand in their switch's own list.
    case lang::StmtKind::comment:
    case lang::StmtKind::prong:
      return {};
    case lang::StmtKind::bough: return compile_bough(compiler, statement);
    case lang::StmtKind::dialogue: return compile_dialogue(compiler, statement);
    case lang::StmtKind::choice: return compile_choice(compiler, statement);
    case lang::StmtKind::fork: return compile_fork(compiler, statement);
    case lang::StmtKind::divert: return compile_divert(compiler, statement);
    case lang::StmtKind::fin:
      // Yields no status to pass on, so success is returned separately.
      compile_fin(compiler, statement);
      return {};
    case lang::StmtKind::variable: return compile_variable(compiler, statement);
    case lang::StmtKind::expression: return compile_expression_statement(compiler, statement);
    case lang::StmtKind::return_:
    case lang::StmtKind::return_void: return compile_return(compiler, statement);
    case lang::StmtKind::if_: return compile_if(compiler, statement);
    case lang::StmtKind::while_: return compile_while(compiler, statement);
    case lang::StmtKind::for_: return compile_for(compiler, statement);
    case lang::StmtKind::break_:
    case lang::StmtKind::continue_: return compile_break_or_continue(compiler, statement);
    case lang::StmtKind::switch_: return compile_switch(compiler, statement);
    case lang::StmtKind::function: return compile_function_statement(compiler, statement);
    case lang::StmtKind::class_: return compile_class(compiler, statement);
    case lang::StmtKind::enum_: return compile_enum(compiler, statement);
    // Includes listed directly in a block don't arrive here: check_reachability expands them
    // itself.
    case lang::StmtKind::include: return compile_include(compiler, statement);
  }
  // Reached only by a kind without a case above, which compiles to nothing and succeeds.
  return {};
}

}  // namespace bh::compiler
