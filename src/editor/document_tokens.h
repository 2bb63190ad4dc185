#pragma once
// The token tables of the shown document, from which the editor pane colours, matches and
// measures it: a text snapshot of the whole document, the start offset of every line, the
// language tokenizer's tokens over the snapshot, and the line-ID stamps the pane folds
// away. Also the bracket that matches the bracket at the caret.
//
// The tables are brought up to date at most once per frame, when the retokenize request is
// set (`retokenize_document`), and always equal a scan of the whole text. A Vesk document
// is tokenized in one pass; after an edit, only from a line before the change until the
// tokens meet the old ones again, the snapshot edited in the lines the buffer reports as
// changed. A Markdown document is tokenized only in its fenced code blocks and inline
// code spans, always whole.
// Every lookup is a binary search over the sorted tokens or line starts.
//
// A token of the table keeps its offsets and kind only: its line comes from the line
// starts, so a token takes 12 bytes where the tokenizer's own, with line, column and file,
// take 20 (a 100,000-line story has half a million of them).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "editor/line_layout.h"
#include "editor/text_buffer.h"
#include "io/shared_text.h"
#include "lang/token.h"

namespace bh::editor {

struct BracketMatch {
  TextPosition bracket;  // the bracket next to the caret
  TextPosition partner;
  bool present = false;
};

// One token of the shown document: bytes [start, end) of the snapshot and its kind.
struct DocumentToken {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  lang::TokenTag tag = lang::TokenTag::left_paren;
  friend bool operator==(const DocumentToken&, const DocumentToken&) = default;
};
static_assert(sizeof(DocumentToken) == 12);

// What one retokenize changed in the token list, for the tables derived from it: tokens
// [first, first + removed.size()) of the list numbered `previous_generation` became
// tokens [first, first + inserted), and the lines of the tokens after them moved by
// `line_delta` (their offsets too). A `previous_generation` of 0 says the list was made
// whole, or changed too much to tell. `removed_lines` holds the line (from 0) each removed
// token started on in the text before.
struct TokenEdit {
  std::uint64_t previous_generation = 0;
  std::size_t first = 0;
  std::vector<DocumentToken> removed;
  std::vector<std::uint64_t> removed_lines;
  std::size_t inserted = 0;
  std::int64_t line_delta = 0;
};

struct DocumentTokens {
  // The lines joined by "\n", no final line feed; shared with the source cache's saved
  // text while the two are the same.
  io::SharedText snapshot;
  std::vector<std::uint64_t> line_starts;  // one entry per line; entry 0 is 0
  std::vector<DocumentToken> tokens;       // sorted by offset, never overlapping
  std::vector<CollapsedSpan> line_id_spans;  // one per line-ID stamp of a Vesk document
  BracketMatch bracket_match;

  bool retokenize_request = false;  // set by whoever replaces or activates the document
  bool markdown = false;            // the shown document is a ".md" file
  bool layout_changed = false;      // new tables since the pane last looked
  // The tables are a story document's, scanned from `snapshot`: the next retokenize may
  // reuse the tokens outside the edited part.
  bool story_tables = false;
  // The buffer revision the snapshot was taken at (0: none), so the next retokenize can
  // take the changed lines from the buffer instead of comparing the whole text.
  std::uint64_t revision = 0;
  // A number no other token list of the process had, new on every retokenize (0: none
  // yet), and how the list came from the one before.
  std::uint64_t generation = 0;
  TokenEdit last_edit;

  // The bough keyword tokens with their lines, as `bough_head_tokens` gives them, and the
  // generation they were taken from (0: none).
  std::vector<lang::Token> bough_heads;
  std::uint64_t bough_heads_generation = 0;

  // The (line, column) of a snapshot offset; the column never goes negative.
  TextPosition position_of(std::uint64_t offset) const noexcept;
  // The line (from 0) a snapshot offset is on.
  std::uint64_t line_of(std::uint64_t offset) const noexcept;
  // The tokens that start on a line (by their start offset).
  std::span<const DocumentToken> tokens_on_line(std::uint64_t line) const noexcept;
};

// The document's `bough` tokens in order, their offsets, kind and line (from 1, as the
// tokenizer counts) filled in: what the story commands look bough heads up in. Made again
// only when the tokens changed since the last call.
std::span<const lang::Token> bough_head_tokens(DocumentTokens& document);

// Rebuilds the snapshot, line starts, tokens and line-ID spans of the buffer, and clears
// the retokenize request. A story document's tokens outside the edited lines are reused
// from the previous tables; the result is the same as a scan of the whole text.
void retokenize_document(DocumentTokens& document, const TextBuffer& buffer);

// Recomputes the bracket match for a caret: the bracket right of the caret first, then the
// one left of it. Brackets inside strings and comments never take part.
void update_bracket_match(DocumentTokens& document, TextPosition caret);

// Eight characters of "0-9A-Z", "-", eight more: the text of a line ID.
bool is_line_id_text(std::string_view text) noexcept;

}  // namespace bh::editor
