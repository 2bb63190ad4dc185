#pragma once
// The outline of one file as indexing makes it (its boughs and named forks with their
// dotted paths and lines), for whoever needs the outline without the rest of the index's
// lists: the flow graph's worker walks each file it parses with this.

#include <memory>
#include <vector>

#include "analysis/symbol_index.h"
#include "lang/ast.h"

namespace bh::analysis {

// The outline of a file's top-level statements, the same the index stores for the file.
std::vector<std::unique_ptr<SymbolNode>> outline_of(const lang::StmtList& statements);

}  // namespace bh::analysis
