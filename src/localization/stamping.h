#pragma once
// Line-ID stamping: gives a new random line ID to every line of a file that lacks a real
// one, by copying the source and inserting IDs at fixed points, without reformatting
// anything else. Two walks:
//
// - the on-save walk stamps boughs, forks, choices and dialogue lines: " @" and the ID
//   after a bough's name, after a fork's head, after a line's last tag or else after its
//   content;
// - the localization walk (the Stamp IDs and Stamp All commands) stamps only choices and
//   dialogue lines, the lines exported for translation: "@" and the ID right after the
//   closing quote of a line without tags, " @" and the ID after the last tag otherwise
//   (the parser reads tags before the ID).
//
// An all-zero ID written in the source (which is what a malformed one reads as) is
// replaced in place; a real one is left untouched. An ID that would run into a following
// character (a prong's comma, a closing brace) is followed by a blank, since an ID token
// runs to the next blank. The stamped text parses back to the same statements.

#include <cstddef>
#include <string>
#include <string_view>

#include "io/io.h"
#include "io/result.h"
#include "lang/ast.h"

namespace bh::localization {

enum class StampWalk { on_save, localization };

// The whole stamped text of a parsed source. OutOfMemory, or UnexpectedToken for a file
// whose statements were partly scanned inside a string (a divert path that runs into an
// interpolated string), where no ID can be placed safely.
Result<std::string> stamp_source(io::Io& io, std::string_view source, const lang::StmtList& statements,
                                 StampWalk walk);

// The file at `path` as stored on disk, stamped by the localization walk: its own
// statements only (includes are loaded so that the file parses, never stamped). The
// errors of `load_story_file`.
Result<std::string> stamp_text(io::Io& io, std::string_view path);

}  // namespace bh::localization
