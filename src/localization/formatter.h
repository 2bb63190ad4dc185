#pragma once
// The source formatter as the editor runs it: from a save with formatting on, or from the
// format command. It parses the file as written on disk (with its includes loaded), prints
// it in canonical form (source_printer.h) and, only when that differs from the file,
// rewrites the file and then the buffer. Failures are logged as "format <path> failed:
// <Error>" at level warning in scope "vesk" and leave file and buffer as they were; a file
// that does not parse is left exactly as written.

#include <string_view>

#include "io/io.h"
#include "localization/source_printer.h"

namespace bh::editor {
class TextBuffer;
}

namespace bh::localization {

// `tab_width` spaces per indentation level; with `stamp` on, boughs, forks, choices and
// dialogue lines without a real line ID get a new one.
void format_source(io::Io& io, std::string_view path, editor::TextBuffer& buffer, StampIds stamp, int tab_width);

// The canonical text of the file at `path` (which needs a folder part), or the error that
// stopped it: the loader's, ParserError, OutOfMemory.
Result<std::string> format_file(io::Io& io, std::string_view path, StampIds stamp, int tab_width);

}  // namespace bh::localization
