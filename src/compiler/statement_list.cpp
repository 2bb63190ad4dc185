#include "compiler/statement_list.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "compiler/codegen.h"
#include "compiler/statement.h"
#include "lang/include_loader.h"

namespace bh::compiler {

namespace {

// Reads statements as the compilation takes them: an include stands for the statements of
// the file it names when it is the include that takes that file and the pass has not taken
// it yet, and for nothing otherwise. One reading keeps the files it met, so that a file
// included twice within what it reads counts once, as it is compiled once. Without a
// compiler an include stands for nothing.
class IncludeReading {
 public:
  explicit IncludeReading(Compiler* compiler) noexcept : m_compiler(compiler) {}

  // True when control never reaches the statement after this one, which stands in `file`.
  bool always_exits(const lang::Stmt& statement, lang::SourceFile* file) {
    switch (statement.kind()) {
      case lang::StmtKind::return_:
      case lang::StmtKind::return_void:
      case lang::StmtKind::fin:
        return true;
      case lang::StmtKind::divert:
        return !statement.divert().backup();
      case lang::StmtKind::fork:
        return !statement.fork().backup();
      case lang::StmtKind::if_: {
        if (!statement.if_().else_body()) return false;
        // Both branches are read whole: what they include is met in the order the
        // compilation meets it.
        const bool then_exits = branch_exits(statement.if_().then_body(), file);
        return branch_exits(*statement.if_().else_body(), file) && then_exits;
      }
      case lang::StmtKind::switch_: {
        const lang::StmtList& prongs = statement.switch_().prongs();
        bool exits = !prongs.empty();
        bool has_else = false;
        for (const lang::Stmt& prong : prongs) {
          if (prong.kind() != lang::StmtKind::prong || !branch_exits(prong.prong().body(), file)) exits = false;
          if (prong.kind() == lang::StmtKind::prong && prong.prong().values().empty()) has_else = true;
        }
        return exits && has_else;
      }
      case lang::StmtKind::include: {
        bool exits = false;
        auto visit = [&](const lang::Stmt& included, lang::SourceFile* in) { exits = always_exits(included, in) || exits; };
        for_each_included(statement, file, visit);
        return exits;
      }
      default:
        return false;
    }
  }

  // Calls `visit` (statement, its file) for each statement of the list that stands in
  // `file`, an include by the statements it stands for.
  template <typename Visit>
  void for_each(lang::StmtList statements, lang::SourceFile* file, Visit&& visit) {
    for (const lang::Stmt& statement : statements) {
      if (statement.kind() == lang::StmtKind::include) {
        for_each_included(statement, file, visit);
      } else {
        visit(statement, file);
      }
    }
  }

 private:
  template <typename Visit>
  void for_each_included(const lang::Stmt& include, lang::SourceFile* from, Visit& visit) {
    lang::SourceFile* file = included(include, from);
    if (file == nullptr || m_depth > MAX_NESTING_DEPTH) return;
    ++m_depth;
    for_each(file->statements, file, visit);
    --m_depth;
  }

  // A list with an exit, read whole.
  bool branch_exits(lang::StmtList statements, lang::SourceFile* file) {
    bool exits = false;
    for_each(statements, file, [&](const lang::Stmt& statement, lang::SourceFile* in) {
      exits = always_exits(statement, in) || exits;
    });
    return exits;
  }

  // The file whose statements the include brings here, or none.
  lang::SourceFile* included(const lang::Stmt& include, lang::SourceFile* from) {
    if (m_compiler == nullptr || from == nullptr) return nullptr;
    Result<std::string_view> path = lang::resolve_include_path(m_compiler->module, *from, include.include().path());
    if (!path.ok() || m_compiler->included_files.contains(path.value())) return nullptr;
    if (std::find(m_met.begin(), m_met.end(), path.value()) != m_met.end()) return nullptr;
    lang::SourceFile* file = m_compiler->module.files.find(path.value());
    if (file == nullptr || !file->parsed) return nullptr;
    if (!takes_file_here(*m_compiler, *file, *from, include.token())) return nullptr;
    m_met.push_back(path.value());
    return file;
  }

  Compiler* m_compiler;
  std::vector<std::string_view> m_met;
  int m_depth = 0;
};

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

// What the check of one list has seen so far, in its own statements and in those its
// includes bring in: the first statement that always exits, and the first one after it
// that is not a bough, with the file it stands in.
struct ListReach {
  std::optional<lang::StmtKind> exit_kind;
  std::optional<lang::Token> unreachable;
  lang::SourceFile* unreachable_file = nullptr;
};

// The kinds of statement that can end the flow, by themselves or through their branches;
// most statements of a list are none of them, and are not read further.
bool may_exit(lang::StmtKind kind) noexcept {
  switch (kind) {
    case lang::StmtKind::return_:
    case lang::StmtKind::return_void:
    case lang::StmtKind::fin:
    case lang::StmtKind::divert:
    case lang::StmtKind::fork:
    case lang::StmtKind::if_:
    case lang::StmtKind::switch_:
      return true;
    default:
      return false;
  }
}

// Takes a statement of the list (not an include) into the check before it is compiled.
void reach_statement(Compiler& compiler, const lang::Stmt& statement, ListReach& reach) {
  const lang::StmtKind kind = statement.kind();
  if (!reach.exit_kind) {
    if (!may_exit(kind)) return;
    IncludeReading reading(&compiler);
    if (reading.always_exits(statement, compiler.current_file)) reach.exit_kind = kind;
  } else if (!reach.unreachable && kind != lang::StmtKind::bough) {
    reach.unreachable = statement.token();
    reach.unreachable_file = compiler.current_file;
  }
}

// An included file's statements are compiled as statements of the list the include
// stands in, and checked with it.
Status compile_included(Compiler& compiler, const lang::Stmt& include, ListReach& reach) {
  NestingGuard nesting(compiler);
  if (nesting.too_deep()) return report_too_deep(compiler, include.token());
  return for_each_included_statement(compiler, include, [&](const lang::Stmt& included) {
    if (included.kind() == lang::StmtKind::include) return compile_included(compiler, included, reach);
    reach_statement(compiler, included, reach);
    return compile_statement(compiler, included);
  });
}

// Reports with `file` as the current source file: the diagnostic carries its path.
Status report_in(Compiler& compiler, lang::SourceFile* file, Report entry) {
  lang::SourceFile* saved = compiler.current_file;
  compiler.current_file = file;
  Status reported = report(compiler, std::move(entry));
  compiler.current_file = saved;
  return reported;
}

constexpr std::string_view SILENT_CHOICE_WARNING =
    "choice has no divert or 'fin' -- execution will end silently after this choice";
constexpr std::string_view SILENT_CHOICE_HELP =
    "use 'fork^' to continue after the choice, or add a divert '=>' inside the choice body";

}  // namespace

bool always_exits(const lang::Stmt& statement) noexcept {
  IncludeReading reading(nullptr);
  return reading.always_exits(statement, nullptr);
}

std::string format_unreachable(std::string_view keyword) {
  return "Unreachable code after '" + std::string(keyword) + "'";
}

Status check_reachability(Compiler& compiler, lang::StmtList statements) {
  ListReach reach;
  for (const lang::Stmt& statement : statements) {
    if (statement.kind() == lang::StmtKind::include) {
      BH_TRY(compile_included(compiler, statement, reach));
      continue;
    }
    reach_statement(compiler, statement, reach);
    BH_TRY(compile_statement(compiler, statement));
  }
  if (!reach.unreachable) return {};
  const lang::StmtKind kind = *reach.exit_kind;
  return report_in(compiler, reach.unreachable_file,
                   Report{lang::Severity::warning, format_unreachable(exit_keyword(kind)), *reach.unreachable,
                          std::nullopt, exit_note(kind), std::nullopt});
}

std::vector<SilentChoice> find_silent_choices(Compiler& compiler, lang::StmtList fork_body) {
  std::vector<SilentChoice> silent;
  IncludeReading reading(&compiler);
  reading.for_each(fork_body, compiler.current_file, [&](const lang::Stmt& statement, lang::SourceFile* file) {
    if (statement.kind() != lang::StmtKind::choice) return;
    bool exits = false;
    reading.for_each(statement.choice().body(), file, [&](const lang::Stmt& inner, lang::SourceFile* in) {
      exits = reading.always_exits(inner, in) || exits;
    });
    if (!exits) silent.push_back(SilentChoice{statement.token(), file});
  });
  return silent;
}

void warn_silent_choices(Compiler& compiler, const std::vector<SilentChoice>& choices) {
  for (const SilentChoice& choice : choices) {
    (void)report_in(compiler, choice.file,
                    Report{lang::Severity::warning, std::string(SILENT_CHOICE_WARNING), choice.token, std::nullopt,
                           std::nullopt, std::string(SILENT_CHOICE_HELP)});
  }
}

}  // namespace bh::compiler
