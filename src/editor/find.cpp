/*
 * Searches lines for a needle and keeps the find bar's match list in step with the buffer, so that
 * matches can be selected and replaced. All searching goes through `find_matches`: a scan proposes
 * offsets where the first byte fits, then the whole needle and, on request, its word borders are
 * checked. The list, its stale flag and the current index live in `FindState`; the select and
 * replace operations bring the list up to date before they index it. A list made from a buffer
 * also records the revision, needle and options it was made with, which decide whether a later
 * update can be partial.
 */
#include "editor/find.h"

#include <algorithm>

#include "editor/text_util.h"

namespace bh::editor {

namespace {

constexpr unsigned char fold_ascii(unsigned char c) noexcept { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// The needle must fit at `at`: the folding loop indexes the text without a bounds check.
bool equal_at(std::string_view text, std::size_t at, std::string_view needle, bool case_sensitive) {
  if (case_sensitive) return text.compare(at, needle.size(), needle) == 0;
  for (std::size_t i = 0; i < needle.size(); ++i) {
    if (fold_ascii(static_cast<unsigned char>(text[at + i])) != fold_ascii(static_cast<unsigned char>(needle[i]))) {
      return false;
    }
  }
  return true;
}

// Line ends count as word borders. For "cat" in "concat" the byte before offset 3 is 'n', so the
// match is refused.
bool stands_alone(std::string_view text, std::size_t at, std::size_t length) {
  if (at > 0 && is_word_byte(text[at - 1])) return false;
  return at + length >= text.size() || !is_word_byte(text[at + length]);
}

constexpr bool is_ascii_letter(unsigned char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Where the needle's first byte stands next, in either case when folding. Each case is
// found with a byte search and remembered until the scan passes it, so a long line is
// searched once per case, not once per candidate.
class CandidateScan {
 public:
  // `last` is the last offset at which the whole needle still fits. The scan keeps only a view, so
  // the text must outlive it.
  CandidateScan(std::string_view text, std::size_t last, unsigned char first, bool case_sensitive)
      : m_text(text), m_last(last) {
    const bool fold = !case_sensitive && is_ascii_letter(first);
    m_bytes[0] = static_cast<char>(fold ? fold_ascii(first) : first);
    m_bytes[1] = static_cast<char>(fold ? m_bytes[0] - ('a' - 'A') : first);
    m_count = fold ? 2 : 1;
  }

  // The first candidate at or after `from`; npos when there is none.
  std::size_t next(std::size_t from) {
    // `from` must not go backwards between calls, since a remembered offset would hide earlier
    // ones. In "xAyab" with first byte 'a', the call from 0 finds 'a' at 3 and 'A' at 1 and
    // returns 1; from 2 only 'A' is searched again, and the kept 3 is returned.
    std::size_t best = std::string_view::npos;
    for (std::size_t i = 0; i < m_count; ++i) {
      // An npos is kept: a byte absent from the rest of the line stays absent further on.
      if (m_next[i] != std::string_view::npos && m_next[i] < from) m_next[i] = SEARCH;
      if (m_next[i] == SEARCH) m_next[i] = m_text.find(m_bytes[i], from);
      best = std::min(best, m_next[i]);
    }
    return best == std::string_view::npos || best > m_last ? std::string_view::npos : best;
  }

 private:
  static constexpr std::size_t SEARCH = std::string_view::npos - 1;  // not searched from here yet
  std::string_view m_text;
  std::size_t m_last;
  char m_bytes[2] = {};
  std::size_t m_next[2] = {SEARCH, SEARCH};
  std::size_t m_count = 1;
};

// Callers index `matches[current]` after checking only that the list is not empty, so every
// rebuild of the list must end here.
void clamp_current(FindState& find) {
  if (find.matches.empty()) {
    find.current = 0;
  } else if (find.current >= find.matches.size()) {
    find.current = find.matches.size() - 1;
  }
}

void reveal(LineLayout& layout, std::uint64_t line, std::span<const TextLine> lines) {
  reveal_folded_line(layout, line, lines);
}

}  // namespace

std::vector<FindMatch> find_matches(std::span<const TextLine> lines, std::string_view needle,
                                    const FindOptions& options) {
  std::vector<FindMatch> matches;
  // An empty needle has no first byte to scan for, and a match of length 0 would never advance the
  // loop.
  if (needle.empty()) return matches;
  std::uint64_t end = lines.size();
  if (options.restrict_to_range && options.end_line < end) end = options.end_line;
  const unsigned char first = static_cast<unsigned char>(needle[0]);
  for (std::uint64_t line = options.first_line; line < end; ++line) {
    std::string_view text = lines[line].text();
    // Keeps the unsigned subtraction below from wrapping on a line shorter than the needle.
    if (text.size() < needle.size()) continue;
    const std::size_t last = text.size() - needle.size();
    CandidateScan candidates(text, last, first, options.case_sensitive);
    std::size_t at = 0;
    while (at <= last) {
      at = candidates.next(at);
      if (at == std::string_view::npos) break;
      bool found = equal_at(text, at, needle, options.case_sensitive) &&
                   (!options.whole_word || stands_alone(text, at, needle.size()));
      // A failed candidate advances by one byte only: "aab" in "aaab" fails at 0 and matches at 1.
      if (!found) {
        ++at;
        continue;
      }
      matches.push_back({line, at, needle.size()});
      if (options.first_match_per_line) break;
      // Continuing after the match keeps matches from overlapping: "aa" in "aaaa" gives offsets 0
      // and 2, not 1.
      at += needle.size();
    }
  }
  return matches;
}

FindOptions bar_options(const FindState& find) {
  FindOptions options;
  options.case_sensitive = find.case_sensitive;
  options.whole_word = find.whole_word;
  return options;
}

void refresh_matches(FindState& find, std::span<const TextLine> lines) {
  find.matches = find_matches(lines, find.needle.text, bar_options(find));
  find.matches_stale = false;
  // Bare lines carry no revision; 0 makes the next stale update from a buffer search everything.
  find.matches_revision = 0;
  clamp_current(find);
}

void refresh_matches(FindState& find, const TextBuffer& buffer) {
  refresh_matches(find, buffer.lines());
  // Set after the call above, which resets the revision to 0.
  find.matches_revision = buffer.revision();
  find.matched_needle = find.needle.text;
  find.matched_case_sensitive = find.case_sensitive;
  find.matched_whole_word = find.whole_word;
}

void ensure_matches(FindState& find, std::span<const TextLine> lines) {
  if (find.matches_stale) refresh_matches(find, lines);
}

void ensure_matches(FindState& find, const TextBuffer& buffer) {
  if (!find.matches_stale) return;
  std::optional<LineChange> change;
  // With another needle or other options, the matches kept outside the changed lines would answer
  // a different search.
  if (find.matches_revision != 0 && find.matched_needle == find.needle.text &&
      find.matched_case_sensitive == find.case_sensitive && find.matched_whole_word == find.whole_word) {
    change = buffer.changes_since(find.matches_revision);
  }
  // Without a usable change range the whole buffer is searched.
  if (!change || change->new_end > buffer.line_count()) {
    refresh_matches(find, buffer);
    return;
  }
  // The matches of the changed lines are searched again; those below move with the lines.
  FindOptions options = bar_options(find);
  options.first_line = change->first;
  options.end_line = change->new_end;
  options.restrict_to_range = true;
  std::vector<FindMatch> fresh = find_matches(buffer.lines(), find.needle.text, options);
  std::vector<FindMatch>& matches = find.matches;
  const auto line_below = [](const FindMatch& match, std::uint64_t line) { return match.line < line; };
  // The binary searches rely on the list being in document order. `first` to `after` are the
  // matches on the replaced lines, numbered as before the change.
  const auto first = std::lower_bound(matches.begin(), matches.end(), change->first, line_below);
  const auto after = std::lower_bound(first, matches.end(), change->old_end, line_below);
  for (auto it = after; it != matches.end(); ++it) it->line = it->line - change->old_end + change->new_end;
  const auto at = matches.erase(first, after);
  matches.insert(at, fresh.begin(), fresh.end());
  find.matches_stale = false;
  find.matches_revision = buffer.revision();
  clamp_current(find);
}

void select_current_match(FindState& find, TextBuffer& buffer, LineLayout& layout) {
  ensure_matches(find, buffer);
  if (find.matches.empty()) return;
  const FindMatch match = find.matches[find.current];
  reveal(layout, match.line, buffer.lines());
  Cursor& cursor = buffer.primary();
  cursor.set_anchor({match.line, match.column});
  cursor.set_caret({match.line, match.column + match.length});
  find.scroll_to_caret = true;
}

// The current index is left alone across the edit: replacing match 1 of 0 to 2 with text that
// lacks the needle leaves two matches, and index 1 is then the former third. After the last match
// the index is clamped to the new last one, not wrapped.
void replace_current_match(FindState& find, TextBuffer& buffer, LineLayout& layout) {
  refresh_matches(find, buffer);
  if (find.matches.empty() || buffer.read_only()) return;
  {
    EditGroup group(buffer);
    select_current_match(find, buffer, layout);
    delete_selection(buffer);
    buffer_insert(buffer, find.replacement.text);
  }
  // The edit changed the text under the match list; take the fresh one.
  refresh_matches(find, buffer);
  if (find.matches.empty()) return;
  select_current_match(find, buffer, layout);
}

Result<std::size_t> replace_all_matches(FindState& find, TextBuffer& buffer) {
  if (buffer.read_only()) return fail(Error::ReadOnly);
  // Replacing edits the text, so the list must describe this buffer as it is now, even if
  // it was made before a tab switch; finding again is cheap next to the edits.
  refresh_matches(find, buffer);
  // Walk a copy from the last match to the first, so the positions of the matches not
  // yet replaced stay valid, and the replacement text is never searched.
  const std::vector<FindMatch> matches = find.matches;
  {
    EditGroup group(buffer);
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
      Cursor& cursor = buffer.primary();
      cursor.set_anchor({it->line, it->column});
      cursor.set_caret({it->line, it->column + it->length});
      delete_selection(buffer);
      buffer_insert(buffer, find.replacement.text);
    }
  }
  find.current = 0;
  // The list still holds positions from before the edits; in an open bar this makes the next
  // reader search again.
  find.note_buffer_change();
  return matches.size();
}

void select_match_at_or_after(FindState& find, TextBuffer& buffer, LineLayout& layout, TextPosition position) {
  ensure_matches(find, buffer);
  if (find.matches.empty()) return;
  // A match starting exactly at the position counts. With matches at columns 2 and 9 of one line,
  // column 5 picks 9 and column 10 wraps to 2.
  auto it = std::find_if(find.matches.begin(), find.matches.end(), [&](const FindMatch& match) {
    return !(TextPosition{match.line, match.column} < position);
  });
  find.current = it == find.matches.end() ? 0 : static_cast<std::uint64_t>(it - find.matches.begin());
  const FindMatch match = find.matches[find.current];
  reveal(layout, match.line, buffer.lines());
  Cursor& cursor = buffer.primary();
  cursor.set_caret({match.line, match.column});
  // Anchor and caret coincide, so nothing is selected, unlike in `select_current_match`.
  cursor.set_anchor({match.line, match.column});
  cursor.remembered_column.reset();
  find.scroll_to_caret = true;
}

void find_bar_text_input(FindState& find, const TextBuffer& buffer, std::string_view text) {
  if (find.focused_field == FindField::replacement) {
    text_field_insert_text(find.replacement, text);
    return;
  }
  text_field_insert_text(find.needle, text);
  // Searched at once, because editing the needle does not set the stale flag and `ensure_matches`
  // would keep the old list.
  refresh_matches(find, buffer);
}

}  // namespace bh::editor
