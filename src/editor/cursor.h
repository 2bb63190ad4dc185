#pragma once
// Positions and cursors of a text buffer. Lines and columns count from 0; columns are
// byte offsets into the line.

#include <compare>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace bh::editor {

struct TextPosition {
  std::uint64_t line = 0;
  std::uint64_t column = 0;

  friend constexpr auto operator<=>(const TextPosition&, const TextPosition&) = default;
};

// A caret with an optional selection anchor. The two anchor parts are separate because
// some callers restore only the line; a cursor has a selection exactly when both are
// present. An anchor equal to the caret is still a selection (an empty one).
struct Cursor {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::optional<std::uint64_t> remembered_column;  // kept for vertical moves
  std::optional<std::uint64_t> anchor_line;
  std::optional<std::uint64_t> anchor_column;

  constexpr TextPosition caret() const noexcept { return {line, column}; }
  constexpr void set_caret(TextPosition position) noexcept {
    line = position.line;
    column = position.column;
  }
  constexpr bool has_selection() const noexcept { return anchor_line && anchor_column; }
  constexpr std::optional<TextPosition> anchor() const noexcept {
    if (!has_selection()) return std::nullopt;
    return TextPosition{*anchor_line, *anchor_column};
  }
  constexpr void set_anchor(TextPosition position) noexcept {
    anchor_line = position.line;
    anchor_column = position.column;
  }
  constexpr void clear_anchor() noexcept {
    anchor_line.reset();
    anchor_column.reset();
  }
  // The selection ordered into (start, end); when anchor and caret are equal the anchor is
  // the start. Only meaningful with a selection.
  constexpr std::pair<TextPosition, TextPosition> ordered_selection() const noexcept {
    TextPosition anchor_position{anchor_line.value_or(line), anchor_column.value_or(column)};
    if (anchor_position <= caret()) return {anchor_position, caret()};
    return {caret(), anchor_position};
  }

  friend constexpr bool operator==(const Cursor&, const Cursor&) = default;
};

// The cursors of a buffer as undo and redo put them back: the primary caret and anchor
// plus whole copies of every other cursor. The remembered column is not part of it.
struct CursorState {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::optional<std::uint64_t> anchor_line;
  std::optional<std::uint64_t> anchor_column;
  std::vector<Cursor> extra_cursors;

  friend bool operator==(const CursorState&, const CursorState&) = default;
};

// Sorts by caret (line, then column) and keeps one cursor per caret position.
void sort_and_merge_cursors(std::vector<Cursor>& cursors);

// An anchor equal to the caret (left by a click without a drag) is no selection for the
// editing keys and typing: they behave as if there were no anchor.
inline void drop_empty_selection(Cursor& cursor) {
  if (cursor.has_selection() && *cursor.anchor() == cursor.caret()) cursor.clear_anchor();
}

}  // namespace bh::editor
