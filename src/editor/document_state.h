#pragma once
// What the frame brings up to date about the shown document before it draws: the change
// marks of the gutter (the buffer against the text the file had when it was opened or
// last saved) and the word under the caret, whose other occurrences the pane outlines.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "editor/text_buffer.h"

namespace bh::editor {

inline constexpr std::uint8_t LINE_UNCHANGED = 0;
inline constexpr std::uint8_t LINE_ADDED = 1;
inline constexpr std::uint8_t LINE_MODIFIED = 2;

// More differing lines than this are not searched for: every line is marked modified.
inline constexpr std::uint32_t MAX_CHANGE_MARK_EDITS = 2000;

// Compares the saved text (lines joined by "\n") with the buffer's lines by the Myers
// difference of the two line sequences, lines comparing equal when their 64-bit hashes
// do. `line_marks` gets one mark per buffer line (unchanged, added, modified); `gap_marks`
// one per gap between lines (line count + 1; gap k lies just above line k), 1 where lines
// were deleted. The search keeps only the part of each step's state that the way back
// reads, so a large file with a few changes costs little.
// An allocation that fails throws std::bad_alloc and leaves the marks as far as they got;
// the step of the loop that asked for them ends there.
void compute_change_marks(std::string_view saved_text, std::span<const TextLine> lines,
                          std::vector<std::uint8_t>& line_marks, std::vector<std::uint8_t>& gap_marks);

// What the change marks were last computed from, kept so that the next computation hashes
// only what changed: the saved text's line hashes with the version of that text they were
// made for (0: none), and the buffer's line hashes with its revision (0: none; empty: as saved).
// With them, the runs of lines the last marks found equal in both, moved along with every
// edit since (the parts an edit did not touch stay equal), so that the next search crosses
// them without comparing them again.
struct EqualRun {
  std::uint64_t old_start = 0;  // in the saved text's lines
  std::uint64_t new_start = 0;  // in the buffer's
  std::uint64_t length = 0;
};

struct ChangeMarkHashes {
  std::uint64_t saved_version = 0;
  std::vector<std::uint64_t> saved;
  std::uint64_t revision = 0;
  std::vector<std::uint64_t> lines;
  std::vector<EqualRun> equal_runs;  // in order, for `saved` against `lines` (or `saved` itself)
};

// The same marks for the shown buffer, hashing the saved text again only when its version
// changed (0: always) and the buffer only in the lines changed since the last call, and
// comparing only the lines outside the runs the last marks found equal.
void compute_change_marks(ChangeMarkHashes& hashes, std::string_view saved_text, std::uint64_t saved_version,
                          const TextBuffer& buffer, std::vector<std::uint8_t>& line_marks,
                          std::vector<std::uint8_t>& gap_marks);

// The word under the primary caret (ASCII letters, digits, "_"), at least two bytes long,
// as a view into its line; empty with a selection or when the caret touches no word. A
// caret just after a word takes that word.
std::string_view word_under_caret(const TextBuffer& buffer) noexcept;

}  // namespace bh::editor
