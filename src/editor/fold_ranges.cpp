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

// The walk over tokens in offset order; `line_of(token)` is the line a token starts on,
// counted from 1, asked for tokens in increasing order (not for every token).
template <typename TokenList, typename LineOf>
std::vector<FoldRange> walk_foldable_ranges(const TokenList& tokens, LineOf&& line_of) {
  std::vector<FoldRange> ranges;
  struct Open {
    std::uint64_t start_line;
    std::uint64_t depth;
  };
  constexpr std::size_t MAX_OPEN = 64;
  Open open[MAX_OPEN];
  std::size_t open_count = 0;
  std::uint64_t depth = 0;
  bool pending = false;
  std::uint64_t pending_line = 0;  // as the tokenizer counts it, from 1
  for (const auto& token : tokens) {
    switch (FOLD_ROLES[static_cast<std::size_t>(token.tag)]) {
      case FoldRole::keeps_pending: break;
      case FoldRole::other:
        // Looked up only while an opener waits: most tokens are of this kind.
        if (pending && line_of(token) != pending_line) pending = false;
        break;
      case FoldRole::opener:
        pending = true;
        pending_line = line_of(token);
        break;
      case FoldRole::open_brace:
        ++depth;
        if (pending && open_count < MAX_OPEN) open[open_count++] = {pending_line > 0 ? pending_line - 1u : 0u, depth};
        pending = false;
        break;
      case FoldRole::close_brace: {
        const std::uint64_t line = line_of(token);
        if (open_count > 0 && open[open_count - 1].depth == depth) {
          ranges.push_back({open[open_count - 1].start_line, line > 0 ? line - 1u : 0u});
          --open_count;
        }
        if (depth > 0) --depth;
        break;
      }
    }
  }
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const FoldRange& a, const FoldRange& b) { return a.start_line < b.start_line; });
  return ranges;
}

}  // namespace

std::vector<FoldRange> foldable_ranges(std::span<const Token> tokens, bool markdown) {
  if (markdown || tokens.empty()) return {};
  return walk_foldable_ranges(tokens, [](const Token& token) -> std::uint64_t { return token.line; });
}

std::vector<FoldRange> foldable_ranges(const DocumentTokens& document, bool markdown) {
  if (markdown || document.tokens.empty()) return {};
  // The tokens are in offset order, so their line is found walking the line starts along.
  const std::vector<std::uint64_t>& starts = document.line_starts;
  std::uint64_t line = 0;
  return walk_foldable_ranges(document.tokens, [&](const DocumentToken& token) -> std::uint64_t {
    while (line + 1 < starts.size() && starts[line + 1] <= token.start) ++line;
    return line + 1;
  });
}

// The walk reads only a token's tag and line, and a token that keeps a pending opener
// changes nothing; so when no line moved and the replaced tokens give the walk the same
// steps as their replacement, every range comes out the same.
bool fold_walk_unchanged(const DocumentTokens& document, std::uint64_t generation) {
  const TokenEdit& edit = document.last_edit;
  if (document.markdown || generation == 0 || edit.previous_generation != generation || edit.line_delta != 0) {
    return false;
  }
  if (edit.first + edit.inserted > document.tokens.size() || edit.removed_lines.size() != edit.removed.size()) {
    return false;
  }
  const std::span<const DocumentToken> before = edit.removed;
  const std::span<const DocumentToken> after =
      std::span<const DocumentToken>(document.tokens).subspan(edit.first, edit.inserted);
  const auto counts = [](const DocumentToken& token) {
    return FOLD_ROLES[static_cast<std::size_t>(token.tag)] != FoldRole::keeps_pending;
  };
  std::size_t a = 0, b = 0;
  for (;;) {
    while (a < before.size() && !counts(before[a])) ++a;
    while (b < after.size() && !counts(after[b])) ++b;
    if (a == before.size() || b == after.size()) return a == before.size() && b == after.size();
    if (FOLD_ROLES[static_cast<std::size_t>(before[a].tag)] != FOLD_ROLES[static_cast<std::size_t>(after[b].tag)] ||
        edit.removed_lines[a] != document.line_of(after[b].start)) {
      return false;
    }
    ++a;
    ++b;
  }
}

}  // namespace bh::editor
