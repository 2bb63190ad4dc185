#include "editor/document_tokens.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

#include "lang/tokenizer.h"

namespace bh::editor {

using lang::Token;
using lang::TokenTag;
using Tokens = std::vector<DocumentToken>;

namespace {

constexpr std::uint64_t LINE_ID_SPAN_LENGTH = 18;  // "@" and the 17-character ID
// A retokenize that replaced more tokens than this records no edit: its readers rebuild.
constexpr std::size_t MAX_RECORDED_TOKENS = 4096;

std::uint64_t next_generation() noexcept {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool is_id_char(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

DocumentToken table_token(const Token& token) noexcept { return {token.start, token.end, token.tag}; }

// Appends the tokens of one slice of the snapshot, up to but not including its `eof`.
void tokenize_region(std::string_view snapshot, std::uint64_t start, std::uint64_t end, Tokens& out) {
  lang::Tokenizer tokenizer(snapshot.substr(start, end - start), start);
  while (true) {
    Token token = tokenizer.next_token();
    if (token.tag == TokenTag::eof) return;
    out.push_back(table_token(token));
  }
}

std::uint64_t line_end(std::string_view text, std::uint64_t from) {
  std::size_t feed = text.find('\n', from);
  return feed == std::string_view::npos ? text.size() : feed;
}

std::uint64_t next_line_start(std::string_view text, std::uint64_t from) {
  std::size_t feed = text.find('\n', from);
  return feed == std::string_view::npos ? text.size() : feed + 1;
}

bool is_fence_line(std::string_view text, std::uint64_t start, std::uint64_t end) {
  std::uint64_t i = start;
  while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
  return end - i >= 3 && text.substr(i, 3) == "```";
}

// Inline code spans of one Markdown line: `code`, never a run of two or more backticks.
void tokenize_inline_code(std::string_view text, std::uint64_t start, std::uint64_t end, Tokens& out) {
  std::uint64_t i = start;
  while (i < end) {
    if (text[i] != '`') {
      ++i;
      continue;
    }
    if (i + 1 < end && text[i + 1] == '`') {
      while (i < end && text[i] == '`') ++i;
      continue;
    }
    std::size_t close = text.substr(0, end).find('`', i + 1);
    if (close == std::string_view::npos) {
      ++i;  // no partner on this line: this backtick starts nothing
      continue;
    }
    if (close > i + 1) tokenize_region(text, i + 1, close, out);
    i = close + 1;
  }
}

void tokenize_markdown(std::string_view text, Tokens& out) {
  std::uint64_t line = 0;
  while (line < text.size()) {
    std::uint64_t end = line_end(text, line);
    if (!is_fence_line(text, line, end)) {
      tokenize_inline_code(text, line, end, out);
      line = next_line_start(text, line);
      continue;
    }
    std::uint64_t region_start = next_line_start(text, line);
    std::uint64_t closing = region_start;
    while (closing < text.size() && !is_fence_line(text, closing, line_end(text, closing))) {
      closing = next_line_start(text, closing);
    }
    if (closing > region_start) tokenize_region(text, region_start, std::min<std::uint64_t>(closing, text.size()), out);
    line = closing < text.size() ? next_line_start(text, closing) : text.size();
  }
}

bool is_bracket(TokenTag tag) {
  switch (tag) {
    case TokenTag::left_paren: case TokenTag::right_paren:
    case TokenTag::left_brace: case TokenTag::right_brace:
    case TokenTag::left_bracket: case TokenTag::right_bracket:
      return true;
    default:
      return false;
  }
}

bool is_opening(TokenTag tag) {
  return tag == TokenTag::left_paren || tag == TokenTag::left_brace || tag == TokenTag::left_bracket;
}

TokenTag partner_tag(TokenTag tag) {
  switch (tag) {
    case TokenTag::left_paren: return TokenTag::right_paren;
    case TokenTag::right_paren: return TokenTag::left_paren;
    case TokenTag::left_brace: return TokenTag::right_brace;
    case TokenTag::right_brace: return TokenTag::left_brace;
    case TokenTag::left_bracket: return TokenTag::right_bracket;
    default: return TokenTag::left_bracket;
  }
}

// The bracket token under an offset and the index of its partner, when both exist.
bool match_at(const Tokens& tokens, std::uint64_t offset, std::size_t& bracket, std::size_t& partner) {
  auto under = std::upper_bound(tokens.begin(), tokens.end(), offset,
                                [](std::uint64_t d, const DocumentToken& token) { return d < token.end; });
  if (under == tokens.end() || under->start > offset || !is_bracket(under->tag)) return false;
  const std::size_t index = static_cast<std::size_t>(under - tokens.begin());
  const TokenTag same = under->tag;
  const TokenTag other = partner_tag(same);
  // An opening bracket looks forward for its partner, a closing one backward; brackets of
  // the same kind on the way nest one level deeper.
  const bool forward = is_opening(same);
  std::uint64_t depth = 1;
  for (std::size_t i = index; forward ? ++i < tokens.size() : i-- > 0;) {
    if (tokens[i].tag == same) ++depth;
    if (tokens[i].tag != other) continue;
    if (depth == 1) {
      bracket = index;
      partner = i;
      return true;
    }
    --depth;
  }
  return false;
}

}  // namespace

bool is_line_id_text(std::string_view text) noexcept {
  if (text.size() != 17 || text[8] != '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 8 && !is_id_char(text[i])) return false;
  }
  return true;
}

TextPosition DocumentTokens::position_of(std::uint64_t offset) const noexcept {
  if (line_starts.empty()) return {0, offset};
  const std::uint64_t line = line_of(offset);
  return {line, offset - line_starts[line]};
}

std::uint64_t DocumentTokens::line_of(std::uint64_t offset) const noexcept {
  if (line_starts.empty()) return 0;
  auto after = std::upper_bound(line_starts.begin(), line_starts.end(), offset);
  return after == line_starts.begin() ? 0 : static_cast<std::uint64_t>(after - line_starts.begin()) - 1;
}

std::span<const DocumentToken> DocumentTokens::tokens_on_line(std::uint64_t line) const noexcept {
  if (line >= line_starts.size()) return {};
  std::uint64_t start = line_starts[line];
  std::uint64_t end = line + 1 < line_starts.size() ? line_starts[line + 1] : UINT64_MAX;
  auto first = std::lower_bound(tokens.begin(), tokens.end(), start,
                                [](const DocumentToken& token, std::uint64_t at) { return token.start < at; });
  auto last = std::lower_bound(first, tokens.end(), end,
                               [](const DocumentToken& token, std::uint64_t at) { return token.start < at; });
  return std::span<const DocumentToken>(tokens).subspan(static_cast<std::size_t>(first - tokens.begin()),
                                                        static_cast<std::size_t>(last - first));
}

std::span<const lang::Token> bough_head_tokens(DocumentTokens& document) {
  if (document.bough_heads_generation == document.generation && document.generation != 0) {
    return document.bough_heads;
  }
  document.bough_heads.clear();
  std::uint64_t line = 0;  // walked forward with the tokens, which are in offset order
  for (const DocumentToken& token : document.tokens) {
    if (token.tag != TokenTag::bough) continue;
    while (line + 1 < document.line_starts.size() && document.line_starts[line + 1] <= token.start) ++line;
    Token head;
    head.start = token.start;
    head.end = token.end;
    head.line = static_cast<std::uint32_t>(line + 1);
    head.tag = token.tag;
    document.bough_heads.push_back(head);
  }
  document.bough_heads_generation = document.generation;
  return document.bough_heads;
}

namespace {

// Whether an interpolated string is open after the tokens [from, to): the last of the
// string pieces that open or close one decides; `open` is the state before `from`.
bool interpolation_open_after(const Tokens& tokens, std::size_t from, std::size_t to, bool open) {
  for (std::size_t i = from; i < to; ++i) {
    const TokenTag tag = tokens[i].tag;
    if (tag == TokenTag::string_start || tag == TokenTag::string_fragment) open = true;
    if (tag == TokenTag::string_end) open = false;
  }
  return open;
}

// Whether an interpolated string is open after the first `end` tokens: the last string
// piece before them that opens or closes one decides.
bool interpolation_open_before(const Tokens& tokens, std::size_t end) {
  for (std::size_t i = end; i-- > 0;) {
    const TokenTag tag = tokens[i].tag;
    if (tag == TokenTag::string_start || tag == TokenTag::string_fragment) return true;
    if (tag == TokenTag::string_end) return false;
  }
  return false;
}

// A tag token starts at its word, after the "#" and any blanks and line feeds: the "#" of
// a tag at the start of a line may stand on an earlier line. Where it does, the position
// just after that "#"; otherwise none.
std::optional<std::uint64_t> hash_before_line(std::string_view text, const DocumentToken& token, std::uint64_t line_start) {
  if (token.tag != TokenTag::hash) return std::nullopt;
  std::uint64_t at = token.start;
  while (at > line_start && (text[at - 1] == ' ' || text[at - 1] == '\t' || text[at - 1] == '\r' ||
                             text[at - 1] == '\n')) {
    --at;
  }
  if (at > line_start) return std::nullopt;
  while (at > 0 && text[at - 1] != '#') --at;
  return at;
}

// The first token that ends at or after an offset. A string piece leaves its closing
// quote or brace out, so a string whose quote stands at the start of a line ends exactly
// there: only a token that ends before a line start has been scanned completely by then.
std::size_t first_token_ending_at_or_after(const Tokens& tokens, std::uint64_t offset) {
  return static_cast<std::size_t>(
      std::lower_bound(tokens.begin(), tokens.end(), offset,
                       [](const DocumentToken& token, std::uint64_t at) { return token.end < at; }) -
      tokens.begin());
}

std::size_t first_token_starting_at(const Tokens& tokens, std::uint64_t offset) {
  return static_cast<std::size_t>(
      std::lower_bound(tokens.begin(), tokens.end(), offset,
                       [](const DocumentToken& token, std::uint64_t at) { return token.start < at; }) -
      tokens.begin());
}

std::uint64_t line_of(const std::vector<std::uint64_t>& line_starts, std::uint64_t offset) {
  return static_cast<std::uint64_t>(std::upper_bound(line_starts.begin(), line_starts.end(), offset) -
                                    line_starts.begin()) - 1;
}

void build_line_starts(std::string_view text, std::vector<std::uint64_t>& line_starts) {
  line_starts.clear();
  line_starts.push_back(0);
  for (const char* at = text.data(), *end = text.data() + text.size();;) {
    const void* feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (feed == nullptr) break;
    at = static_cast<const char*>(feed) + 1;
    line_starts.push_back(static_cast<std::uint64_t>(at - text.data()));
  }
}

// The length of the common start of two texts, compared a block at a time.
std::size_t common_prefix(std::string_view a, std::string_view b) {
  constexpr std::size_t BLOCK = 256;
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t at = 0;
  while (at + BLOCK <= common && std::memcmp(a.data() + at, b.data() + at, BLOCK) == 0) at += BLOCK;
  while (at < common && a[at] == b[at]) ++at;
  return at;
}

// The length of the common end of two texts, at most `limit`.
std::size_t common_suffix(std::string_view a, std::string_view b, std::size_t limit) {
  constexpr std::size_t BLOCK = 256;
  std::size_t length = 0;
  while (length + BLOCK <= limit &&
         std::memcmp(a.data() + a.size() - length - BLOCK, b.data() + b.size() - length - BLOCK, BLOCK) == 0) {
    length += BLOCK;
  }
  while (length < limit && a[a.size() - 1 - length] == b[b.size() - 1 - length]) ++length;
  return length;
}

std::optional<CollapsedSpan> line_id_span(const DocumentTokens& document, const DocumentToken& token) {
  const std::string& text = document.snapshot.str();
  if (token.tag != TokenTag::at || token.end - token.start != LINE_ID_SPAN_LENGTH) return std::nullopt;
  if (token.end > text.size() || text[token.start] != '@') return std::nullopt;
  if (!is_line_id_text(std::string_view(text).substr(token.start + 1, 17))) return std::nullopt;
  // The column from the offset, so a byte-order mark on the first line cannot shift it.
  const TextPosition at = document.position_of(token.start);
  return CollapsedSpan{at.line, at.column, LINE_ID_SPAN_LENGTH};
}

// Tokenizes a story document again after an edit, reusing the old tables on both sides of
// the change. The tokenizer's only state between tokens is whether an interpolated string
// is open, so from a line start that no token reaches and where no interpolation is open,
// scanning gives the same tokens as scanning from the start. The scan begins at such a
// line start before the first changed byte and ends at the first such line start after
// the change where the old tokens were in the same state: from there the old tokens
// follow, moved by the change in length and in line count. The tables come out exactly as
// a whole scan would make them, and the work outside the scanned lines is a move and an
// adjustment of the tables' tails.
//
// The edit is given as bytes [prefix, old_end) of the old snapshot becoming `replacement`;
// the snapshot is edited in place once the old text has been looked at.
struct SnapshotEdit {
  std::size_t prefix = 0;
  std::size_t old_end = 0;
  std::string replacement;
};

void retokenize_story(DocumentTokens& document, const SnapshotEdit& edit) {
  const std::string_view old_text = document.snapshot;
  Tokens& tokens = document.tokens;
  std::vector<std::uint64_t>& line_starts = document.line_starts;
  const std::size_t prefix = edit.prefix;
  const std::size_t suffix = old_text.size() - edit.old_end;

  // Back from the first change to a neutral line start.
  std::uint64_t restart_line = line_of(line_starts, prefix);
  std::size_t kept = 0;
  while (restart_line > 0) {
    const std::uint64_t restart = line_starts[restart_line];
    kept = first_token_ending_at_or_after(tokens, restart);
    if (kept < tokens.size() && tokens[kept].start < restart) {  // a token reaches the line start
      restart_line = line_of(line_starts, tokens[kept].start);
      continue;
    }
    if (kept < tokens.size()) {
      if (const auto hash = hash_before_line(old_text, tokens[kept], restart)) {
        restart_line = line_of(line_starts, *hash > 0 ? *hash - 1 : 0);
        continue;
      }
    }
    if (!interpolation_open_before(tokens, kept)) break;
    // Inside an interpolation: back to the line of the string that opened it.
    std::size_t opening = kept;
    while (opening > 0 && tokens[opening - 1].tag != TokenTag::string_start) --opening;
    restart_line = opening > 0 ? line_of(line_starts, tokens[opening - 1].start) : 0;
  }
  std::uint64_t restart = line_starts[restart_line];
  const std::size_t old_size = old_text.size();
  document.snapshot.edit().replace(prefix, edit.old_end - prefix, edit.replacement);  // old_text is gone from here
  const std::string& text = document.snapshot.str();
  // A byte-order mark is skipped only at the very start of a scan.
  if (restart > 0 && std::string_view(text).substr(restart, 3) == "\xEF\xBB\xBF") restart = restart_line = 0;
  if (restart_line == 0) kept = 0;

  // The new line starts: the old ones before the change, those of the changed bytes, and
  // the old ones after it moved by the change in length.
  const std::uint64_t old_change_end = edit.old_end;
  const std::uint64_t change_end = text.size() - suffix;
  const auto delta = static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(old_size);
  const auto old_line_count = static_cast<std::int64_t>(line_starts.size());
  const auto keep = std::upper_bound(line_starts.begin(), line_starts.end(), prefix) - line_starts.begin();
  // The old line starts inside the changed bytes, for the lines of the old tokens there.
  std::vector<std::uint64_t> erased;
  {
    const auto tail = std::lower_bound(line_starts.begin(), line_starts.end(), old_change_end + 1) - line_starts.begin();
    std::vector<std::uint64_t> changed;
    for (std::uint64_t at = prefix; at < change_end; ++at) {
      if (text[at] == '\n') changed.push_back(at + 1);
    }
    erased.assign(line_starts.begin() + keep, line_starts.begin() + tail);
    line_starts.erase(line_starts.begin() + keep, line_starts.begin() + tail);
    line_starts.insert(line_starts.begin() + keep, changed.begin(), changed.end());
    for (auto it = line_starts.begin() + keep + static_cast<std::ptrdiff_t>(changed.size()); it != line_starts.end(); ++it) {
      *it = static_cast<std::uint64_t>(static_cast<std::int64_t>(*it) + delta);
    }
  }
  const std::int64_t line_delta = static_cast<std::int64_t>(line_starts.size()) - old_line_count;
  // The line (from 0) an offset of the old text was on: before the change as now, inside it
  // by the old starts it removed, after it moved by the change in line count.
  const auto old_line_of = [&](std::uint64_t old_offset) -> std::uint64_t {
    if (old_offset < prefix) return line_of(line_starts, old_offset);
    if (old_offset >= old_change_end) {
      return static_cast<std::uint64_t>(static_cast<std::int64_t>(line_of(line_starts, old_offset + delta)) - line_delta);
    }
    const auto inside = std::upper_bound(erased.begin(), erased.end(), old_offset) - erased.begin();
    return static_cast<std::uint64_t>(keep + inside) - 1;
  };

  // Scan from the restart until the old tokens can be taken over.
  Tokens middle;
  std::optional<std::size_t> take_over;  // the first old token that follows the scanned ones
  lang::Tokenizer tokenizer(std::string_view(text).substr(restart), restart);
  bool open = false;  // in the new scan, before the next token
  std::uint64_t previous_end = restart;
  std::size_t old_index = kept;  // the old tokens' state is followed forward from the restart
  bool old_open = false;
  for (;;) {
    const DocumentToken token = table_token(tokenizer.next_token());
    if (token.tag != TokenTag::eof && token.start > change_end && !open) {
      const std::uint64_t line_start = line_starts[line_of(line_starts, token.start)];
      if (line_start > change_end && line_start > previous_end && !hash_before_line(text, token, line_start)) {
        const auto old_start = static_cast<std::uint64_t>(static_cast<std::int64_t>(line_start) - delta);
        const std::size_t next = first_token_starting_at(tokens, old_start);
        old_open = interpolation_open_after(tokens, old_index, next, old_open);
        old_index = next;
        if (next < tokens.size() && tokens[next].tag == token.tag && !old_open &&
            static_cast<std::int64_t>(tokens[next].start) + delta == static_cast<std::int64_t>(token.start) &&
            (next == 0 || tokens[next - 1].end < old_start)) {
          take_over = next;
          break;
        }
      }
    }
    middle.push_back(token);
    if (token.tag == TokenTag::eof) break;
    previous_end = token.end;
    open = tokenizer.in_interpolation();
  }

  // The line-ID stamps: those before the restart stay, those of the old tail move.
  std::vector<CollapsedSpan>& spans = document.line_id_spans;
  const auto spans_kept = std::lower_bound(spans.begin(), spans.end(), restart_line,
                                           [](const CollapsedSpan& span, std::uint64_t line) { return span.line < line; });
  auto spans_tail = spans.end();
  if (take_over && *take_over < tokens.size()) {
    const std::uint64_t tail_line = old_line_of(tokens[*take_over].start);
    spans_tail = std::lower_bound(spans_kept, spans.end(), tail_line,
                                  [](const CollapsedSpan& span, std::uint64_t line) { return span.line < line; });
  }
  const std::ptrdiff_t kept_spans = spans_kept - spans.begin();
  spans.erase(spans_kept, spans_tail);
  for (auto it = spans.begin() + kept_spans; it != spans.end(); ++it) {
    it->line = static_cast<std::uint64_t>(static_cast<std::int64_t>(it->line) + line_delta);
  }

  // One move of the tail: the scanned tokens take the place of the old ones between.
  const std::size_t tail = take_over.value_or(tokens.size());
  const std::size_t removed = tail - kept;
  TokenEdit& record = document.last_edit;
  record = TokenEdit{};
  if (removed <= MAX_RECORDED_TOKENS && middle.size() <= MAX_RECORDED_TOKENS) {
    record.previous_generation = document.generation;
    record.first = kept;
    record.removed.assign(tokens.begin() + static_cast<std::ptrdiff_t>(kept),
                          tokens.begin() + static_cast<std::ptrdiff_t>(tail));
    record.removed_lines.reserve(record.removed.size());
    for (const DocumentToken& token : record.removed) record.removed_lines.push_back(old_line_of(token.start));
    record.inserted = middle.size();
    record.line_delta = line_delta;
  }
  if (middle.size() > removed) {
    tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(tail), middle.size() - removed, DocumentToken{});
  } else if (middle.size() < removed) {
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(kept + middle.size()),
                 tokens.begin() + static_cast<std::ptrdiff_t>(tail));
  }
  std::copy(middle.begin(), middle.end(), tokens.begin() + static_cast<std::ptrdiff_t>(kept));
  for (auto it = tokens.begin() + static_cast<std::ptrdiff_t>(kept + middle.size()); it != tokens.end(); ++it) {
    it->start = static_cast<std::uint32_t>(static_cast<std::int64_t>(it->start) + delta);
    it->end = static_cast<std::uint32_t>(static_cast<std::int64_t>(it->end) + delta);
  }

  std::vector<CollapsedSpan> scanned;
  for (const DocumentToken& token : middle) {
    if (auto span = line_id_span(document, token)) scanned.push_back(*span);
  }
  spans.insert(spans.begin() + kept_spans, scanned.begin(), scanned.end());
}

// The edit between the snapshot and the buffer from the lines the buffer changed since
// the snapshot was taken: the changed lines' bytes and the line feed before the next line
// are the only ones that can differ. None when the buffer cannot tell.
std::optional<SnapshotEdit> edit_since_snapshot(const DocumentTokens& document, const TextBuffer& buffer) {
  if (document.revision == 0) return std::nullopt;
  const std::optional<LineChange> change = buffer.changes_since(document.revision);
  const std::uint64_t old_count = document.line_starts.size();
  if (!change || !change->fits(old_count, buffer.line_count())) {
    return std::nullopt;
  }
  SnapshotEdit edit;
  if (change->empty()) {
    edit.prefix = edit.old_end = document.snapshot.size();
    return edit;
  }
  edit.prefix = document.line_starts[change->first];
  edit.old_end = change->old_end < old_count ? document.line_starts[change->old_end] - 1 : document.snapshot.size();
  if (edit.old_end < edit.prefix || edit.old_end > document.snapshot.size()) return std::nullopt;
  for (std::uint64_t line = change->first; line < change->new_end; ++line) {
    if (line > change->first) edit.replacement.push_back('\n');
    edit.replacement.append(buffer.line_text(line));
  }
  return edit;
}

// The edit between the snapshot and a whole new text: their common start and end set aside.
SnapshotEdit edit_between(std::string_view old_text, std::string_view text) {
  SnapshotEdit edit;
  edit.prefix = common_prefix(old_text, text);
  const std::size_t suffix = common_suffix(old_text, text, std::min(old_text.size(), text.size()) - edit.prefix);
  edit.old_end = old_text.size() - suffix;
  edit.replacement.assign(text.substr(edit.prefix, text.size() - suffix - edit.prefix));
  return edit;
}

}  // namespace

void retokenize_document(DocumentTokens& document, const TextBuffer& buffer) {
  const bool tables = document.story_tables && !document.markdown && !document.snapshot.empty() &&
                      !document.tokens.empty() && !document.line_starts.empty();
  std::optional<SnapshotEdit> edit;
  if (tables) edit = edit_since_snapshot(document, buffer);
  // A story whose tables stay, edited in place: only an emptied text is scanned anew.
  if (edit && document.snapshot.size() - (edit->old_end - edit->prefix) + edit->replacement.size() > 0) {
    if (edit->prefix != edit->old_end || !edit->replacement.empty()) {
      retokenize_story(document, *edit);
    } else {
      document.last_edit = TokenEdit{};  // the same tokens
      document.last_edit.previous_generation = document.generation;
    }
    document.generation = next_generation();
    document.story_tables = true;
    document.retokenize_request = false;
    document.layout_changed = true;
    document.revision = buffer.revision();
    return;
  }
  // A text unchanged since it was loaded is shared with the buffer, not joined again.
  const io::SharedText* loaded = buffer.loaded_text();
  io::SharedText joined = loaded ? *loaded : io::SharedText(buffer_text(buffer));
  const std::string_view text = joined;
  const bool reuse = tables && !text.empty();
  if (reuse) {
    retokenize_story(document, edit_between(document.snapshot, text));
    if (loaded) document.snapshot = *loaded;  // the same characters, kept once
  } else {
    document.last_edit = TokenEdit{};
    document.tokens.clear();
    document.line_id_spans.clear();
    // Both tables made near their size at once: the smaller blocks a table grows out of
    // would stay free on the heap, and resident, after a large file is opened. A story
    // has a token for every 8 bytes or more (17 in prose), and room not written to takes
    // no memory in a block of the size that is mapped on its own.
    document.line_starts.reserve(buffer.line_count());
    if (!document.markdown) document.tokens.reserve(text.size() / 8 + 1);
    build_line_starts(text, document.line_starts);
    if (text.empty()) {
      document.tokens.push_back(DocumentToken{0, 0, TokenTag::eof});
    } else if (!document.markdown) {
      lang::Tokenizer tokenizer(text);
      while (true) {
        const Token token = tokenizer.next_token();
        document.tokens.push_back(table_token(token));
        if (token.tag == TokenTag::eof) break;
      }
    } else {
      tokenize_markdown(text, document.tokens);
    }
    document.snapshot = std::move(joined);
    if (!document.markdown && !document.snapshot.empty()) {
      for (const DocumentToken& token : document.tokens) {
        if (auto span = line_id_span(document, token)) document.line_id_spans.push_back(*span);
      }
    }
  }
  document.story_tables = !document.markdown && !document.snapshot.empty();
  document.retokenize_request = false;
  document.layout_changed = true;
  document.revision = buffer.revision();
  document.generation = next_generation();
}

void update_bracket_match(DocumentTokens& document, TextPosition caret) {
  document.bracket_match = BracketMatch{};
  if (document.tokens.empty()) return;
  std::uint64_t line_start =
      caret.line < document.line_starts.size() ? document.line_starts[caret.line] : document.snapshot.size();
  std::uint64_t offset = line_start + caret.column;
  std::size_t bracket = 0, partner = 0;
  bool found = match_at(document.tokens, offset, bracket, partner);
  if (!found) found = match_at(document.tokens, offset == 0 ? 0 : offset - 1, bracket, partner);
  if (!found) return;
  document.bracket_match.bracket = document.position_of(document.tokens[bracket].start);
  document.bracket_match.partner = document.position_of(document.tokens[partner].start);
  document.bracket_match.present = true;
}

}  // namespace bh::editor
