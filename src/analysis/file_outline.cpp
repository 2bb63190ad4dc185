#include "analysis/file_outline.h"

#include "analysis/symbol_walkers.h"

namespace bh::analysis {

std::vector<std::unique_ptr<SymbolNode>> outline_of(const lang::StmtList& statements) {
  SymbolCollector collector;
  if (statements.empty()) return {};
  // The scope and the top-level walk that indexing gives the file's statements.
  collect_definitions(statements, {1, statements.back().line()}, nullptr, {}, true, collector);
  return std::move(collector.symbols.outline);
}

}  // namespace bh::analysis
