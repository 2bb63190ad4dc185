#pragma once
// The blocks a story's text can fold, found from its token list: what the editor pane's
// gutter offers to fold and the fold command folds.

#include <cstdint>
#include <span>
#include <vector>

#include "editor/document_tokens.h"
#include "editor/line_layout.h"
#include "lang/token.h"

namespace bh::editor {

// The foldable ranges of a token list: blocks opened by "{" after `~`, `fn`, `bough` or
// `fork` (on the same line or with only names and parentheses between), at most 64 deep,
// sorted by start line. Markdown documents have none.
std::vector<FoldRange> foldable_ranges(std::span<const lang::Token> tokens, bool markdown);
// The same for the shown document's token table.
std::vector<FoldRange> foldable_ranges(const DocumentTokens& document, bool markdown);

// Whether the document's last retokenize, made from the tokens of `generation`, left its
// foldable ranges as they were.
bool fold_walk_unchanged(const DocumentTokens& document, std::uint64_t generation);

}  // namespace bh::editor
