#pragma once
// What a save does to a story source after the bytes are on disk: format it, or stamp
// fresh line IDs into its dialogue, as the settings ask. The steps belong to the
// localization library, which builds on this one; the application hands them to the
// on-save hook, so the workspace never links the formatter. Without steps (or with both
// settings off) a save only writes.
//
// Both steps run on the main thread right after the file was written. Each reads the file
// back, rewrites it and replaces the buffer's text (one undo group) only when its result
// differs, and logs and swallows its own failures: a failed step never fails the save.

#include <string_view>

#include "io/io.h"

namespace bh::editor {
class TextBuffer;
}

namespace bh::project {

class SaveSteps {
 public:
  virtual ~SaveSteps() = default;

  // Formats the story file just written at `path` with `tab_width` spaces per level,
  // stamping line IDs into it too when `stamp_ids` is set.
  virtual void format_saved(io::Io& io, std::string_view path, editor::TextBuffer& buffer,
                            bool stamp_ids, int tab_width) = 0;

  // Stamps a fresh line ID into every dialogue line, choice, fork and bough of the story
  // file just written at `path` that has none. Included files are left alone.
  virtual void stamp_saved(io::Io& io, std::string_view path, editor::TextBuffer& buffer) = 0;
};

}  // namespace bh::project
