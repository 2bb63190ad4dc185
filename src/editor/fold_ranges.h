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

// Brings `ranges`, the foldable ranges of the token list numbered `generation`, up to
// date with the document's tokens without walking them all, when the last retokenize was
// made from that list and its replaced tokens take the walk's steps of the tokens they
// replaced: the ranges then move with the lines of those steps, and come out as a walk of
// the whole list would make them. False when that cannot be told; `ranges` are then to be
// made again by a whole walk.
bool move_foldable_ranges(std::vector<FoldRange>& ranges, const DocumentTokens& document, std::uint64_t generation);

}  // namespace bh::editor
