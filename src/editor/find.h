#pragma once
// Find and replace over a buffer's lines: the matching routine every search of the editor
// shares (the find bar, vim's searches and substitutions, the menu commands), and the find
// bar's state with its select, replace and step operations.
//
// The bar's match list is derived data: a buffer change only marks it stale
// (`FindState::note_buffer_change`) and the next operation that reads it recomputes it
// once (`ensure_matches`). Only an open bar with a needle follows the buffer, as before.
// Matches never span lines, so a list made from a buffer is brought up to date by
// searching again only the lines the buffer changed since and moving the matches below
// them: a keystroke costs the edited lines, and the list equals a search of the whole text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/line_layout.h"
#include "editor/text_buffer.h"
#include "editor/text_field.h"
#include "io/result.h"

namespace bh::editor {

struct FindMatch {
  std::uint64_t line = 0;
  std::uint64_t column = 0;  // byte offset
  std::uint64_t length = 0;
  friend constexpr bool operator==(const FindMatch&, const FindMatch&) = default;
};

struct FindOptions {
  std::uint64_t first_line = 0;
  std::uint64_t end_line = 0;  // exclusive; used only with restrict_to_range
  bool restrict_to_range = false;
  bool case_sensitive = false;
  bool whole_word = false;  // no word character (ASCII letter, digit, '_') on either side
  bool first_match_per_line = false;
};

// Every match of the needle, in document order, never overlapping. ASCII letters fold
// when not case-sensitive; other bytes compare exactly.
std::vector<FindMatch> find_matches(std::span<const TextLine> lines, std::string_view needle,
                                    const FindOptions& options);

enum class FindField : std::uint8_t { needle = 0, replacement = 1 };

struct FindState {
  TextField needle;
  TextField replacement;
  std::vector<FindMatch> matches;
  std::uint64_t current = 0;  // below the match count; 0 when there is none
  bool open = false;
  bool focus = false;
  bool replace_row = false;
  bool case_sensitive = false;
  bool whole_word = false;
  FindField focused_field = FindField::needle;
  std::optional<std::uint8_t> hovered_button;
  bool scroll_to_caret = false;  // taken by the next tick, which scrolls the caret into view
  bool matches_stale = false;
  // What the list was searched for: the buffer's revision (0: not searched in a buffer),
  // the needle and the options, so a later update may search only the changed lines.
  std::uint64_t matches_revision = 0;
  std::string matched_needle;
  bool matched_case_sensitive = false;
  bool matched_whole_word = false;

  // The shown buffer changed: an open bar with a needle recomputes its matches when next read.
  void note_buffer_change() noexcept {
    if (open && !needle.text.empty()) matches_stale = true;
  }
};

// Recomputes the bar's matches (whole document, the bar's options) and keeps the current
// index below the new count.
void refresh_matches(FindState& find, std::span<const TextLine> lines);
void refresh_matches(FindState& find, const TextBuffer& buffer);
// Recomputes them only when a buffer change made them stale; from a buffer, only in the
// lines changed since they were last searched there with the same needle and options.
void ensure_matches(FindState& find, std::span<const TextLine> lines);
void ensure_matches(FindState& find, const TextBuffer& buffer);

// Selects the current match (anchor at its start, caret at its end), opening a fold that
// hides it, and asks for the caret to be scrolled into view.
void select_current_match(FindState& find, TextBuffer& buffer, LineLayout& layout);
// Replaces the current match by the replacement text as one undo step, then selects the
// next remaining match.
void replace_current_match(FindState& find, TextBuffer& buffer, LineLayout& layout);
// Replaces every match as one undo step; the replacement text is never matched again.
// Returns how many were replaced; a read-only buffer is an error.
Result<std::size_t> replace_all_matches(FindState& find, TextBuffer& buffer);
// Makes the first match at or after a position current (wrapping to the first) and puts
// the caret on its start.
void select_match_at_or_after(FindState& find, TextBuffer& buffer, LineLayout& layout, TextPosition position);

// Text typed into the bar while it has the focus: edits the focused field; an edited
// needle recomputes the matches.
void find_bar_text_input(FindState& find, const TextBuffer& buffer, std::string_view text);

}  // namespace bh::editor
