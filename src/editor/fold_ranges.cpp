// The blocks a story's text can fold, from its token list.

#include "editor/fold_ranges.h"

#include <algorithm>
#include <array>
#include <optional>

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

namespace {

FoldRole role_of(const DocumentToken& token) { return FOLD_ROLES[static_cast<std::size_t>(token.tag)]; }

// Whether an opener waits for its "{" where the walk comes to a token, and its line (from 0).
struct Waiting {
  bool pending = false;
  std::uint64_t line = 0;
};

// The walk's waiting opener just before token `index`, found looking back from it: the
// nearest opener or "{" decides, and an opener still waits only when every token the walk
// looks up since stood on its line. None when that is further back than is worth looking.
std::optional<Waiting> waiting_before(const DocumentTokens& document, std::size_t index) {
  constexpr std::size_t MAX_LOOK_BACK = 4096;
  std::optional<std::uint64_t> last_other;  // the line of the last token that ends a wait on another line
  for (std::size_t i = index, looked = 0; i > 0;) {
    --i;
    if (++looked > MAX_LOOK_BACK) return std::nullopt;
    const DocumentToken& token = document.tokens[i];
    const FoldRole role = role_of(token);
    if (role == FoldRole::keeps_pending || role == FoldRole::close_brace) continue;
    if (role == FoldRole::open_brace) return Waiting{};
    const std::uint64_t line = document.line_of(token.start);
    if (role == FoldRole::opener) return Waiting{!last_other || *last_other == line, line};
    if (!last_other) {
      last_other = line;
    } else if (line < *last_other) {
      return Waiting{};  // any opener further back is on an earlier line than the last token
    }
  }
  return Waiting{};
}

// One step of the walk that matters to what comes after: an opener (its line), a "{"
// (whether an opener waited for it) or a "}" (its line).
struct WalkStep {
  FoldRole role;
  bool pending;
  std::uint64_t line;
};

// The walk's steps over a run of tokens from a waiting state, each token's line (from 0)
// given by `line_at(i)`; returns the state after the run.
template <typename LineAt>
Waiting walk_steps(std::span<const DocumentToken> tokens, Waiting state, LineAt&& line_at,
                   std::vector<WalkStep>& steps) {
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    switch (role_of(tokens[i])) {
      case FoldRole::keeps_pending: break;
      case FoldRole::other:
        if (state.pending && line_at(i) != state.line) state.pending = false;
        break;
      case FoldRole::opener:
        state = {true, line_at(i)};
        steps.push_back({FoldRole::opener, true, state.line});
        break;
      case FoldRole::open_brace:
        steps.push_back({FoldRole::open_brace, state.pending, 0});
        state.pending = false;
        break;
      case FoldRole::close_brace: steps.push_back({FoldRole::close_brace, false, line_at(i)}); break;
    }
  }
  return state;
}

}  // namespace

// The walk reads only a token's role and line, and compares a token's line only with the
// line of the opener waiting before it. The tokens before the replaced ones give the same
// steps as before on the same lines, those after them the same steps on lines moved by the
// change in line count. So when the replaced tokens and their replacement, walked from the
// state the tokens before leave, take the same steps, and the lines of those steps map one
// to one onto the new lines in the same order (lines that were equal stay equal, none
// become equal), every comparison of the whole walk comes out the same: the ranges are
// the old ones with each line moved where its tokens went, in the same order.
bool move_foldable_ranges(std::vector<FoldRange>& ranges, const DocumentTokens& document, std::uint64_t generation) {
  const TokenEdit& edit = document.last_edit;
  if (document.markdown || generation == 0 || edit.previous_generation != generation) return false;
  const std::vector<DocumentToken>& tokens = document.tokens;
  if (edit.first > tokens.size() || edit.inserted > tokens.size() - edit.first ||
      edit.removed_lines.size() != edit.removed.size()) {
    return false;
  }
  const std::optional<Waiting> entry = waiting_before(document, edit.first);
  if (!entry) return false;
  std::vector<WalkStep> before_steps, after_steps;
  const Waiting before_exit = walk_steps(edit.removed, *entry, [&](std::size_t i) { return edit.removed_lines[i]; },
                                         before_steps);
  const auto inserted = std::span<const DocumentToken>(tokens).subspan(edit.first, edit.inserted);
  const Waiting after_exit =
      walk_steps(inserted, *entry, [&](std::size_t i) { return document.line_of(inserted[i].start); }, after_steps);
  if (before_steps.size() != after_steps.size() || before_exit.pending != after_exit.pending) return false;

  // The lines of the steps, old and new, between the last line before the replaced tokens
  // (which stays) and the first line after them (which moves by the change in line count).
  struct LinePair {
    std::uint64_t old_line;
    std::uint64_t new_line;
  };
  std::vector<LinePair> pairs;
  pairs.reserve(before_steps.size() + 2);
  const bool has_before = edit.first > 0;
  const std::uint64_t before_line = has_before ? document.line_of(tokens[edit.first - 1].start) : 0;
  if (has_before) pairs.push_back({before_line, before_line});
  for (std::size_t i = 0; i < before_steps.size(); ++i) {
    const WalkStep& old_step = before_steps[i];
    const WalkStep& new_step = after_steps[i];
    if (old_step.role != new_step.role || old_step.pending != new_step.pending) return false;
    if (old_step.role != FoldRole::open_brace) pairs.push_back({old_step.line, new_step.line});
  }
  const std::size_t tail = edit.first + edit.inserted;
  const bool has_after = tail < tokens.size();
  std::uint64_t after_old_line = 0;
  if (has_after) {
    const std::uint64_t new_line = document.line_of(tokens[tail].start);
    const auto old_line = static_cast<std::int64_t>(new_line) - edit.line_delta;
    if (old_line < 0) return false;
    after_old_line = static_cast<std::uint64_t>(old_line);
    // An opener still waiting after the replaced tokens is on a line before every later token.
    if (before_exit.pending && (before_exit.line >= after_old_line || after_exit.line >= new_line)) return false;
    pairs.push_back({after_old_line, new_line});
  }
  for (std::size_t i = 1; i < pairs.size(); ++i) {
    if (pairs[i].old_line < pairs[i - 1].old_line || pairs[i].new_line < pairs[i - 1].new_line ||
        (pairs[i].old_line == pairs[i - 1].old_line) != (pairs[i].new_line == pairs[i - 1].new_line)) {
      return false;
    }
  }
  const bool moves = edit.line_delta != 0 || std::any_of(pairs.begin(), pairs.end(), [](const LinePair& p) {
                       return p.old_line != p.new_line;
                     });
  if (!moves) return true;
  const auto moved = [&](std::uint64_t& line) {
    if (has_before && line <= before_line) return true;
    if (has_after && line >= after_old_line) {
      line = static_cast<std::uint64_t>(static_cast<std::int64_t>(line) + edit.line_delta);
      return true;
    }
    const auto at = std::lower_bound(pairs.begin(), pairs.end(), line,
                                     [](const LinePair& p, std::uint64_t l) { return p.old_line < l; });
    if (at == pairs.end() || at->old_line != line) return false;
    line = at->new_line;
    return true;
  };
  for (FoldRange& range : ranges) {
    if (!moved(range.start_line) || !moved(range.end_line)) return false;
  }
  return true;
}

}  // namespace bh::editor
