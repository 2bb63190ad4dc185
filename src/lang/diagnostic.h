#pragma once
// Diagnostics: every problem the front end and the compiler find in a story, kept in the
// order found in the list of the module being processed, so one run reports them all.
// Also the "did you mean" search used by the include loader, the compiler's unknown names
// and the VM's runtime errors.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/result.h"
#include "lang/text_writer.h"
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

// Makes room for one more entry, so that the append that follows cannot fail.
Status reserve_diagnostic(std::vector<Diagnostic>& diagnostics);

// Appends an entry to the module's list (room is made first).
Status add_diagnostic(Module& module, Diagnostic diagnostic);

// True when any entry of the module's list has error severity.
bool has_errors(const Module& module) noexcept;

// The candidate most similar to `name`, or nothing. Similar means an edit distance
// (ignoring ASCII letter case) within min(3, max(1, length / 3)); a candidate equal to the
// name ignoring case is never suggested; the earliest of equally close candidates wins.
std::optional<std::string> find_similar_name(std::string_view name, std::span<const std::string_view> candidates);
std::optional<std::string> find_similar_name(std::string_view name, std::span<const std::string> candidates);

// "did you mean '<name>'?"
std::string format_did_you_mean(std::string_view name);

// Writes every diagnostic of the module, newest first, with its excerpt and "~"
// underline (in terminal colours), removing each from the list as it goes. When the
// writer fails, the entry being written is dropped and the older ones stay in the list.
void render_diagnostics(Module& module, TextWriter& writer);

}  // namespace bh::lang
