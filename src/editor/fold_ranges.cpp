// The blocks a story's text can fold, from its token list.

#include "editor/fold_ranges.h"

#include <algorithm>
#include <array>

namespace bh::editor {

using lang::Token;
using lang::TokenTag;

namespace {

// What a token does to the foldable-range walk, by tag.
enum class FoldRole : std::uint8_t { other, opener, open_brace, close_brace, keeps_pending };

constexpr std::array<FoldRole, 256> fold_roles() {
  std::array<FoldRole, 256> roles{};
  roles[static_cast<std::size_t>(TokenTag::tilde)] = FoldRole::opener;
  roles[static_cast<std::size_t>(TokenTag::fn)] = FoldRole::opener;
  roles[static_cast<std::size_t>(TokenTag::bough)] = FoldRole::opener;
  roles[static_cast<std::size_t>(TokenTag::fork)] = FoldRole::opener;
  roles[static_cast<std::size_t>(TokenTag::left_brace)] = FoldRole::open_brace;
  roles[static_cast<std::size_t>(TokenTag::right_brace)] = FoldRole::close_brace;
  roles[static_cast<std::size_t>(TokenTag::left_paren)] = FoldRole::keeps_pending;
  roles[static_cast<std::size_t>(TokenTag::right_paren)] = FoldRole::keeps_pending;
  roles[static_cast<std::size_t>(TokenTag::identifier)] = FoldRole::keeps_pending;
  return roles;
}

constexpr std::array<FoldRole, 256> FOLD_ROLES = fold_roles();

}  // namespace

std::vector<FoldRange> foldable_ranges(std::span<const Token> tokens, bool markdown) {
  std::vector<FoldRange> ranges;
  if (markdown || tokens.empty()) return ranges;
  struct Open {
    std::uint64_t start_line;
    std::uint64_t depth;
  };
  constexpr std::size_t MAX_OPEN = 64;
  Open open[MAX_OPEN];
  std::size_t open_count = 0;
  std::uint64_t depth = 0;
  bool pending = false;
  std::uint32_t pending_line = 0;  // as the token counts it, from 1
  for (const Token& token : tokens) {
    switch (FOLD_ROLES[static_cast<std::size_t>(token.tag)]) {
      case FoldRole::keeps_pending: break;
      case FoldRole::other:
        if (token.line != pending_line) pending = false;
        break;
      case FoldRole::opener:
        pending = true;
        pending_line = token.line;
        break;
      case FoldRole::open_brace:
        ++depth;
        if (pending && open_count < MAX_OPEN) open[open_count++] = {pending_line > 0 ? pending_line - 1u : 0u, depth};
        pending = false;
        break;
      case FoldRole::close_brace:
        if (open_count > 0 && open[open_count - 1].depth == depth) {
          ranges.push_back({open[open_count - 1].start_line, token.line > 0 ? token.line - 1u : 0u});
          --open_count;
        }
        if (depth > 0) --depth;
        break;
    }
  }
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const FoldRange& a, const FoldRange& b) { return a.start_line < b.start_line; });
  return ranges;
}

// The walk reads only a token's tag and line, and a token that keeps a pending opener
// changes nothing; so when no line moved and the replaced tokens give the walk the same
// steps as their replacement, every range comes out the same.
bool fold_walk_unchanged(const DocumentTokens& document, std::uint64_t generation) {
  const TokenEdit& edit = document.last_edit;
  if (document.markdown || generation == 0 || edit.previous_generation != generation || edit.line_delta != 0) {
    return false;
  }
  if (edit.first + edit.inserted > document.tokens.size()) return false;
  const std::span<const Token> before = edit.removed;
  const std::span<const Token> after = std::span<const Token>(document.tokens).subspan(edit.first, edit.inserted);
  const auto counts = [](const Token& token) {
    return FOLD_ROLES[static_cast<std::size_t>(token.tag)] != FoldRole::keeps_pending;
  };
  std::size_t a = 0, b = 0;
  for (;;) {
    while (a < before.size() && !counts(before[a])) ++a;
    while (b < after.size() && !counts(after[b])) ++b;
    if (a == before.size() || b == after.size()) return a == before.size() && b == after.size();
    if (FOLD_ROLES[static_cast<std::size_t>(before[a].tag)] != FOLD_ROLES[static_cast<std::size_t>(after[b].tag)] ||
        before[a].line != after[b].line) {
      return false;
    }
    ++a;
    ++b;
  }
}

}  // namespace bh::editor
