#pragma once
// Lists of statements below the top level (blocks, bodies, branches, prongs) compile
// through `check_reachability`, which compiles every statement in order and then warns
// once when a statement that always ends the flow is followed by code that can never run.
// Boughs after it do not count: a bough's code is jumped over and entered only through
// its anchor.

#include <string>
#include <string_view>

#include "compiler/compiler.h"
#include "io/result.h"
#include "lang/ast.h"
#include "lang/slice.h"

namespace bh::compiler {

// True when control never reaches the statement after this one. Only the statement's
// own list is looked at for `if` branches and switch prongs; a nested block counts as
// not exiting even when its contents do.
bool always_exits(const lang::Stmt& statement) noexcept;

// Compiles the statements in order; the first failing statement's error is returned at
// once. Adds the unreachable-code warning described above.
Status check_reachability(Compiler& compiler, lang::StmtList statements);

// "Unreachable code after '" keyword "'"
std::string format_unreachable(std::string_view keyword);

}  // namespace bh::compiler
