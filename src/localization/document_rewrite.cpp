/*
 * Puts a new text on disk first and into the open buffer second.
 */
#include "localization/document_rewrite.h"

#include "editor/text_buffer.h"
#include "io/file_util.h"

namespace bh::localization {

Status rewrite_document(io::Io& io, std::string_view path, editor::TextBuffer& buffer, std::string_view text,
                        io::LogScope scope) {
  // A failed write returns here, before the buffer gets an undo step for text the file did not
  // take.
  BH_TRY(io::write_file_atomic(io, path, text, scope));
  editor::replace_content(buffer, text);
  return {};
}

}  // namespace bh::localization
