#include "editor/document_tokens.h"

#include <algorithm>

#include "lang/tokenizer.h"

namespace bh::editor {

using lang::Token;
using lang::TokenTag;

namespace {

constexpr std::uint64_t LINE_ID_SPAN_LENGTH = 18;  // "@" and the 17-character ID

bool is_id_char(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// Appends the tokens of one slice of the snapshot, up to but not including its `eof`.
void tokenize_region(std::string_view snapshot, std::uint64_t start, std::uint64_t end, std::vector<Token>& out) {
  lang::Tokenizer tokenizer(snapshot.substr(start, end - start), start);
  while (true) {
    Token token = tokenizer.next_token();
    if (token.tag == TokenTag::eof) return;
    out.push_back(token);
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
void tokenize_inline_code(std::string_view text, std::uint64_t start, std::uint64_t end, std::vector<Token>& out) {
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

void tokenize_markdown(std::string_view text, std::vector<Token>& out) {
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
bool match_at(const std::vector<Token>& tokens, std::uint64_t offset, std::size_t& bracket, std::size_t& partner) {
  auto under = std::upper_bound(tokens.begin(), tokens.end(), offset,
                                [](std::uint64_t d, const Token& token) { return d < token.end; });
  if (under == tokens.end() || under->start > offset || !is_bracket(under->tag)) return false;
  const std::size_t index = static_cast<std::size_t>(under - tokens.begin());
  const TokenTag same = under->tag;
  const TokenTag other = partner_tag(same);
  std::uint64_t depth = 1;
  if (is_opening(same)) {
    for (std::size_t i = index + 1; i < tokens.size(); ++i) {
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
  for (std::size_t i = index; i-- > 0;) {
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
  auto after = std::upper_bound(line_starts.begin(), line_starts.end(), offset);
  std::uint64_t line = static_cast<std::uint64_t>(after - line_starts.begin()) - 1;
  return {line, offset - line_starts[line]};
}

std::span<const lang::Token> DocumentTokens::tokens_on_line(std::uint64_t line) const noexcept {
  if (line >= line_starts.size()) return {};
  std::uint64_t start = line_starts[line];
  std::uint64_t end = line + 1 < line_starts.size() ? line_starts[line + 1] : UINT64_MAX;
  auto first = std::lower_bound(tokens.begin(), tokens.end(), start,
                                [](const Token& token, std::uint64_t at) { return token.start < at; });
  auto last = std::lower_bound(first, tokens.end(), end,
                               [](const Token& token, std::uint64_t at) { return token.start < at; });
  return std::span<const lang::Token>(tokens).subspan(static_cast<std::size_t>(first - tokens.begin()),
                                                       static_cast<std::size_t>(last - first));
}

void retokenize_document(DocumentTokens& document, const TextBuffer& buffer) {
  document.snapshot = buffer_text(buffer);
  document.tokens.clear();
  document.line_starts.clear();
  document.line_id_spans.clear();
  const std::string& text = document.snapshot;

  document.line_starts.reserve(buffer.line_count());
  document.line_starts.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') document.line_starts.push_back(i + 1);
  }

  if (text.empty()) {
    Token eof;
    eof.line = 1;
    eof.column = 1;
    eof.tag = TokenTag::eof;
    document.tokens.push_back(eof);
  } else if (!document.markdown) {
    lang::Tokenizer tokenizer(text);
    while (true) {
      Token token = tokenizer.next_token();
      document.tokens.push_back(token);
      if (token.tag == TokenTag::eof) break;
    }
  } else {
    tokenize_markdown(text, document.tokens);
  }
  document.retokenize_request = false;

  if (!document.markdown && !text.empty()) {
    for (const Token& token : document.tokens) {
      if (token.tag != TokenTag::at || token.end - token.start != LINE_ID_SPAN_LENGTH) continue;
      if (token.end > text.size() || text[token.start] != '@') continue;
      if (!is_line_id_text(std::string_view(text).substr(token.start + 1, 17))) continue;
      // The column from the offset, so a byte-order mark on the first line cannot shift it.
      TextPosition at = document.position_of(token.start);
      document.line_id_spans.push_back({at.line, at.column, LINE_ID_SPAN_LENGTH});
    }
  }
  document.layout_changed = true;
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
