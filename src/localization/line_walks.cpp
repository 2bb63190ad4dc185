#include "localization/line_walks.h"

namespace bh::localization {

bool is_stamped(const lang::Stmt& line) noexcept {
  if (line.kind() == lang::StmtKind::dialogue) return is_stamped(line.dialogue().has_line_id(), line.dialogue().line_id());
  if (line.kind() == lang::StmtKind::choice) return is_stamped(line.choice().has_line_id(), line.choice().line_id());
  return false;
}

bool is_quoted_content(const lang::Expr& content) noexcept {
  return content.token_tag() == lang::TokenTag::string || content.token_tag() == lang::TokenTag::string_start;
}

bool is_closable_string(std::string_view raw) noexcept {
  std::size_t backslashes = 0;
  while (backslashes < raw.size() && raw[raw.size() - 1 - backslashes] == '\\') ++backslashes;
  return backslashes % 2 == 0;
}

ContentEnd content_end(std::string_view source, const lang::Expr& content) noexcept {
  ContentEnd end;
  end.offset = content.start() + content.string_literal().raw().size();
  if (end.offset > source.size()) end.offset = source.size();
  if (!is_quoted_content(content)) return end;
  if (end.offset < source.size() && source[end.offset] == '"') {
    ++end.offset;
  } else {
    end.missing_quote = true;
  }
  return end;
}

bool line_has_room_for_id(const lang::Expr& content, const lang::TokenList& tags) noexcept {
  // An empty last tag stands at the end of the file ("#" and nothing after it): it would
  // take an ID written after it as its own word.
  if (!tags.empty()) return !tags.back().text().empty();
  // Content found at the end of the file: nothing, or a "#" with nothing after it.
  if (content.token_tag() == lang::TokenTag::eof) return false;
  if (content.token_tag() == lang::TokenTag::hash && content.string_literal().raw().empty()) return false;
  // A comment among the file's first tokens, taken as the text, runs to the end of its line.
  if (content.token_tag() == lang::TokenTag::comment) return false;
  return !is_quoted_content(content) || is_closable_string(content.string_literal().raw());
}

LineCounts count_localizable_lines(const lang::StmtList& statements) {
  LineCounts counts;
  for_each_localizable_line(statements, [&](const lang::Stmt& line) {
    ++counts.lines;
    if (!is_stamped(line)) ++counts.unstamped;
    return true;
  });
  return counts;
}

}  // namespace bh::localization
