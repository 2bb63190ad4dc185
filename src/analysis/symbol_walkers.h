#pragma once
// The two walkers that turn one file's syntax tree into its symbol lists.
// `collect_definitions` records what the file declares (definitions, outline nodes, scoped
// variables, speaker names); `collect_references` records every identifier it declares or
// uses (identifier uses and spans). Each makes one pass, linear in the size of the tree;
// the step before each frame runs them on the shown document whenever it parses it again.
//
// Both only read the tree and add to a SymbolCollector (symbol_collector.h), whose texts
// view the tree until `finish` stores them with the file's lists; outline nodes copy
// their texts as they are made.
//
// Positions come from the tree's tokens (lines and columns from 1); spans store them from
// 0. A scope is a pair of 1-based lines, first and last inclusive; the last line of a body
// is the line of its last statement's first token, or a fallback when the body is empty.

#include <cstdint>
#include <span>
#include <string_view>

#include "analysis/symbol_collector.h"
#include "analysis/symbol_index.h"
#include "lang/ast.h"

namespace bh::analysis {

struct LineScope {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

// Walks `statements` (declarations). `parent` is the outline node the statements lie in, or
// null at the outline's top; `prefix` is that node's dotted path ("" at the top). Only the
// file's own top-level statements are walked with `top_level` set.
void collect_definitions(const lang::StmtList& statements, LineScope scope, SymbolNode* parent,
                         std::string_view prefix, bool top_level, SymbolCollector& collector);

// Walks `statements` (references). `parameters` are the names of the function the
// statements lie in, empty outside functions.
void collect_references(const lang::StmtList& statements, SymbolCollector& collector,
                        std::span<const std::string_view> parameters);
void collect_expression_refs(const lang::Expr& expression, SymbolCollector& collector,
                             std::span<const std::string_view> parameters);

// Both walks over a file's top-level statements, as indexing runs them: scope from line 1
// to the line of the last statement, no parent, no prefix; the lists finished afterwards.
FileSymbols collect_file_statements(const lang::StmtList& statements);

}  // namespace bh::analysis
