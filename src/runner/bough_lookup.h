#pragma once
// Playing and testing from the editor: which bough the cursor is in, by the dotted path of
// the bough whose head is on a line, and the start of the story view at it. The caller
// (the application's play and test commands and its tick) chooses the line: the nearest
// line at or above the cursor that holds a bough head. Saving the tab, refreshing the
// project and opening the panel happen in the application before these calls; the bough
// is then looked up in the saved file, so that the line means what it meant in the editor.
//
// Lines are counted from 0 here, as the editor counts them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/text_buffer.h"
#include "io/io.h"
#include "io/result.h"
#include "lang/ast.h"
#include "lang/token.h"
#include "runner/story_view.h"

namespace bh::runner {

// The nearest line at or above `line` that holds a bough head ("==="), from the tokens of
// the document (sorted by offset, as the editor keeps them); none when there is none.
std::optional<std::uint64_t> nearest_bough_head_line(std::span<const lang::Token> tokens, std::uint64_t line) noexcept;

// A bough head's place among the document's heads (0 for the first), from its line; none
// when no head stands on the line. A save that formats the text moves lines but keeps the
// boughs in their order, so the place finds the same head in the saved text.
std::optional<std::size_t> bough_head_place(std::span<const lang::Token> tokens, std::uint64_t line) noexcept;
// The line of the head at that place; none when the text has fewer heads.
std::optional<std::uint64_t> bough_head_line(std::span<const lang::Token> tokens, std::size_t place) noexcept;

// The walk behind `bough_path_at_line`: boughs at the top level, in blocks and in both
// branches of an `if`, nested boughs by their dotted path. Boughs inside other statements
// (fork prongs, functions) are not found. `stack` holds the names of the enclosing boughs.
std::optional<std::string> find_bough_at_line(lang::StmtList statements, std::uint64_t line,
                                              std::vector<std::string_view>& stack);

// The dotted path of the bough whose head is on that line of the file. Only the file itself
// is read and parsed (includes are not followed); none when there is no such bough or the
// file cannot be read.
std::optional<std::string> bough_path_at_line(io::Io& io, std::string_view path, std::uint64_t line);

// The same in a story's text as the editor holds it, saved or not.
std::optional<std::string> bough_path_in_text(io::Io& io, std::string_view text, std::uint64_t line);

// Answers `bough_path_in_text` for an editor buffer again without parsing while the buffer
// keeps its text (its revision) and the line stays the same. The tick asks every frame
// while the Test panel is shown; parsing a large story each frame would cost the frame.
struct BoughPathCache {
  std::uint64_t revision = 0;
  std::uint64_t line = 0;
  std::optional<std::string> result;
  bool valid = false;
};
std::optional<std::string> bough_path_at_line(io::Io& io, BoughPathCache& cache, const editor::TextBuffer& buffer,
                                              std::uint64_t line);

// An absolute path is kept; a relative one is resolved against the current folder.
Result<std::string> absolute_story_path(io::Io& io, std::string_view path);
// The log line of a path that could not be made absolute (level error, scope vesk).
void log_realpath_failure(std::string_view path, Error error);

// The story view's share of playing from the editor, after the application saved the tab,
// refreshed the project and opened the panel: logs the start, makes the tab's path
// absolute (logging a failure and stopping) and opens the story at the bough with the
// current save.
void play_story_at(StoryView& view, std::string_view tab_path, std::string_view bough_path,
                   std::optional<std::string_view> current_save);

}  // namespace bh::runner
