#pragma once
// Loading one story file for the localization walks. Every walk reads the file as stored
// on disk, never the editor's text. The file's include directives are resolved first, so
// a file that includes others parses as it does in a story, but only the file's own
// statements are parsed and walked: each file stamps and exports its own lines.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "io/io.h"
#include "io/result.h"
#include "lang/module.h"

namespace bh::localization {

// The longest path a command resolves, in bytes.
inline constexpr std::size_t MAX_PATH_BYTES = 98'302;

// An absolute path is returned unchanged; a relative one is joined to the current folder.
// NameTooLong past MAX_PATH_BYTES; the current folder's error when it cannot be read.
Result<std::string> absolute_path(io::Io& io, std::string_view path);

struct LoadedFile {
  std::unique_ptr<lang::Module> module;
  lang::SourceFile* file = nullptr;  // the root file: loaded and parsed

  std::string_view source() const noexcept { return file->source.value_or(std::string_view()); }
  const lang::StmtList& statements() const noexcept { return file->statements; }
};

// Loads the file at `path` (which needs a folder part; absolute paths have one), loads
// its includes and parses the file itself. Errors: the module's and the loader's (a
// missing file gives FileNotFound), ParserError when an include is missing, unreadable or
// circular (the include loader's diagnostics stay in the module) or the file does not parse,
// FileSourceNotLoaded and FileTreeNotLoaded when the file ends up without text or tree,
// TextAfterNulByte (below), OutOfMemory.
// With `IncludeProblems::pass` the include problems are left to the caller: the file loads
// when its own text parses (the project-wide commands list such a file and report it when
// its turn comes).
enum class IncludeProblems : std::uint8_t { fail, pass };
// A file loaded to be rewritten from its tree (formatted, stamped, its CSV exported) must
// be accounted for by the tree in full (`check_tree_covers_source`): TextAfterNulByte
// otherwise, and it is left as written. One loaded only to be read (counted, listed) is
// taken as far as the tree goes.
enum class TreeUse : std::uint8_t { rewrite, read };
// A `listener` sees the file's statements while it is parsed (see lang::StatementListener).
Result<LoadedFile> load_story_file(io::Io& io, std::string_view path,
                                   IncludeProblems includes = IncludeProblems::fail, TreeUse use = TreeUse::rewrite,
                                   lang::StatementListener* listener = nullptr);

// Whether a tree parsed from `source` accounts for all of it. The tokenizer ends the text at
// a zero byte; when anything but blanks and line ends stands from there on (the zero byte
// itself included), that is in no statement, and a text made from the tree would lose it:
// TextAfterNulByte.
Status check_tree_covers_source(std::string_view source) noexcept;

}  // namespace bh::localization
