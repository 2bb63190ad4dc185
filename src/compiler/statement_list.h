#pragma once
// Lists of statements below the top level (blocks, bodies, branches, prongs) compile
// through `check_reachability`, which compiles every statement in order and then warns
// once when a statement that always ends the flow is followed by code that can never run.
// Boughs after it do not count: a bough's code is jumped over and entered only through
// its anchor. An include in a list stands for the statements of the file it names, and
// the checks here see them where it stands (when the pass compiles them there).

#include <string>
#include <string_view>
#include <vector>

#include "compiler/compiler.h"
#include "io/result.h"
#include "lang/ast.h"
#include "lang/slice.h"

namespace bh::compiler {

// True when control never reaches the statement after this one. Only the statement's
// own list is looked at for `if` branches and switch prongs; a nested block counts as
// not exiting even when its contents do. Read alone, an include stands for nothing.
bool always_exits(const lang::Stmt& statement) noexcept;

// Compiles the statements in order; the first failing statement's error is returned at
// once. Adds the unreachable-code warning described above.
Status check_reachability(Compiler& compiler, lang::StmtList statements);

// "Unreachable code after '" keyword "'"
std::string format_unreachable(std::string_view keyword);

// A choice of a plain fork must end the flow somewhere in its own body: after a choice
// body the story only goes on through a jump back up, which a plain fork does not set.
// The choices of a fork body (its own and those its includes bring) whose bodies have no
// statement that always exits, each with the file it stands in. Read before the body is
// compiled, as its compilation will take the includes.
struct SilentChoice {
  lang::Token token;
  lang::SourceFile* file;
};
std::vector<SilentChoice> find_silent_choices(Compiler& compiler, lang::StmtList fork_body);
// One warning for each, in its file.
void warn_silent_choices(Compiler& compiler, const std::vector<SilentChoice>& choices);

}  // namespace bh::compiler
