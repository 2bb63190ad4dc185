#pragma once
// Diagnostics: every problem the front end and the compiler find in a story, kept in the
// order found in the list of the module being processed, so one run reports them all.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/result.h"
#include "io/text_writer.h"
#include "lang/token.h"

namespace bh::lang {

class Module;

enum class Severity : std::uint8_t { info, warning, error };

// "info", "warning" or "error" (any other value prints as an error).
std::string_view severity_name(Severity severity) noexcept;

struct Diagnostic {
  std::string_view path;  // the file's path, a string of the module's arena; names its entry in `files`
  std::string message;
  // What it points at: line and column place it, start and end give the span. Tokens of
  // the include scan carry file index 0 whatever their file; `path` names the file.
  Token token;
  // A second token of the same problem; on the same line of the same file the underline
  // reaches to its end.
  std::optional<Token> other_token;
  std::optional<std::string> note;  // shown after "note:"
  std::optional<std::string> help;  // shown after "help:"
  Severity severity = Severity::error;
};

// Makes room for one more entry, so that the append that follows cannot fail. Throws
// std::bad_alloc when there is none: the parse, the include walk or the compilation that
// reports is the boundary.
Status reserve_diagnostic(std::vector<Diagnostic>& diagnostics);

// Appends an entry to the module's list (room is made first).
Status add_diagnostic(Module& module, Diagnostic diagnostic);

// True when any entry of the module's list has error severity.
bool has_errors(const Module& module) noexcept;

// Writes every diagnostic of the module, newest first, with its excerpt and "~"
// underline (in terminal colours), removing each from the list as it goes. When the
// writer fails, the entry being written is dropped and the older ones stay in the list.
void render_diagnostics(Module& module, io::TextWriter& writer);

}  // namespace bh::lang
