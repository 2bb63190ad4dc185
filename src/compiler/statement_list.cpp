#include "compiler/statement_list.h"

#include <optional>

#include "compiler/statement.h"

namespace bh::compiler {

namespace {

bool list_has_exit(lang::StmtList statements) noexcept {
  for (const lang::Stmt& statement : statements) {
    if (always_exits(statement)) return true;
  }
  return false;
}

bool branch_exits(lang::StmtList statements) noexcept {
  return !statements.empty() && list_has_exit(statements);
}

std::string_view exit_keyword(lang::StmtKind kind) noexcept {
  switch (kind) {
    case lang::StmtKind::fork: return "fork";
    case lang::StmtKind::if_: return "if";
    case lang::StmtKind::divert: return "divert";
    case lang::StmtKind::return_:
    case lang::StmtKind::return_void: return "return";
    case lang::StmtKind::fin: return "fin";
    case lang::StmtKind::switch_: return "switch";
    default: return "";
  }
}

std::optional<std::string> exit_note(lang::StmtKind kind) {
  if (kind == lang::StmtKind::if_) return "all branches of this 'if' exit";
  if (kind == lang::StmtKind::switch_) return "all prongs of this 'switch' exit";
  return std::nullopt;
}

}  // namespace

bool always_exits(const lang::Stmt& statement) noexcept {
  switch (statement.kind()) {
    case lang::StmtKind::return_:
    case lang::StmtKind::return_void:
    case lang::StmtKind::fin:
      return true;
    case lang::StmtKind::divert:
      return !statement.divert().backup();
    case lang::StmtKind::fork:
      return !statement.fork().backup();
    case lang::StmtKind::if_:
      return statement.if_().else_body().has_value() && branch_exits(statement.if_().then_body()) &&
             branch_exits(*statement.if_().else_body());
    case lang::StmtKind::switch_: {
      const lang::StmtList& prongs = statement.switch_().prongs();
      if (prongs.empty()) return false;
      bool has_else = false;
      for (const lang::Stmt& prong : prongs) {
        if (prong.kind() != lang::StmtKind::prong || !branch_exits(prong.prong().body())) return false;
        if (prong.prong().values().empty()) has_else = true;
      }
      return has_else;
    }
    default:
      return false;
  }
}

std::string format_unreachable(std::string_view keyword) {
  return "Unreachable code after '" + std::string(keyword) + "'";
}

Status check_reachability(Compiler& compiler, lang::StmtList statements) {
  std::optional<std::size_t> exit_at;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    if (!exit_at && always_exits(statements[i])) exit_at = i;
    BH_TRY(compile_statement(compiler, statements[i]));
  }
  if (!exit_at || *exit_at + 1 == statements.size()) return {};
  for (std::size_t i = *exit_at + 1; i < statements.size(); ++i) {
    if (statements[i].kind() == lang::StmtKind::bough) continue;
    lang::StmtKind kind = statements[*exit_at].kind();
    return report(compiler, Report{lang::Severity::warning, format_unreachable(exit_keyword(kind)),
                                   statements[i].token(), std::nullopt, exit_note(kind), std::nullopt});
  }
  return {};
}

}  // namespace bh::compiler
