#pragma once
// The steps a save runs on a story file after writing it (project/save_steps.h): format
// it with the live tab width, stamping too when the settings ask, or only stamp it.

#include <memory>
#include <string_view>

#include "io/io.h"
#include "project/save_steps.h"

namespace bh::editor {
class TextBuffer;
}

namespace bh::localization {

// The steps the application hands to the on-save hook.
std::unique_ptr<project::SaveSteps> make_save_steps();

// Stamping on save without formatting: the file just written is parsed again (its
// includes loaded so it parses, never stamped) and every bough, fork, choice and dialogue
// line without a real line ID gets one; the file and then the buffer are rewritten only
// when that changes the text. A failure is logged as "stamp <path> failed: <Error>" at
// level warning in scope "vesk" and leaves file and buffer as they were.
void stamp_on_save(io::Io& io, std::string_view path, editor::TextBuffer& buffer);

}  // namespace bh::localization
