#pragma once
// Rewriting a story file that is open in the editor: the formatter, the save-time
// stamping and the Stamp IDs command each produce a new text from the file on disk and,
// when it differs, replace the file and then the buffer's text.

#include <string_view>

#include "io/io.h"
#include "io/log.h"
#include "io/result.h"

namespace bh::editor {
class TextBuffer;
}

namespace bh::localization {

// Writes `text` over the file at `path` through the atomic writer (which logs a failure
// in `scope`); only when that succeeded, replaces the buffer's whole text as one undo step
// with the cursor kept, clamped to the new text.
Status rewrite_document(io::Io& io, std::string_view path, editor::TextBuffer& buffer, std::string_view text,
                        io::LogScope scope);

}  // namespace bh::localization
