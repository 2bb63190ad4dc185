#include "lang/diagnostic.h"

#include <algorithm>
#include <new>
#include <unordered_map>

#include "lang/module.h"

namespace bh::lang {

namespace {

constexpr std::string_view RED = "\x1b[0;31m";
constexpr std::string_view YELLOW = "\x1b[0;33m";
constexpr std::string_view GREY = "\x1b[0;37m";
constexpr std::string_view CYAN = "\x1b[0;36m";
constexpr std::string_view RESET = "\x1b[0m";

std::string_view severity_colour(Severity severity) noexcept {
  switch (severity) {
    case Severity::info: return GREY;
    case Severity::warning: return YELLOW;
    default: return RED;
  }
}

// The lines of each file's source, found once per rendering: a list of thousands of
// entries about one large file would otherwise rescan the text from its start for every
// entry. Lines are the pieces between line feeds, so a text ending in a line feed has an
// empty last line.
class LineIndex {
 public:
  // The 1-based line `number` of `source` (the text of `file`), if the text has it.
  std::optional<std::string_view> line(const SourceFile* file, std::string_view source, std::uint64_t number) {
    std::vector<std::size_t>& starts = m_starts[file];
    if (starts.empty()) {
      starts.push_back(0);
      for (std::size_t feed = source.find('\n'); feed != std::string_view::npos; feed = source.find('\n', feed + 1)) {
        starts.push_back(feed + 1);
      }
    }
    if (number == 0 || number > starts.size()) return std::nullopt;
    const std::size_t start = starts[number - 1];
    const std::size_t end = number < starts.size() ? starts[number] - 1 : source.size();
    return source.substr(start, end - start);
  }

 private:
  std::unordered_map<const SourceFile*, std::vector<std::size_t>> m_starts;
};

// What is shown of a source line: a line of at most MAX_EXCERPT bytes whole, a longer one
// as a window of EXCERPT_WINDOW bytes that starts EXCERPT_CONTEXT bytes before the span,
// with "..." where it was cut. So a single line of hundreds of kilobytes (generated or
// hostile text) costs a few hundred bytes per diagnostic, not its whole length each time.
constexpr std::size_t MAX_EXCERPT = 200;
constexpr std::size_t EXCERPT_WINDOW = 160;
constexpr std::size_t EXCERPT_CONTEXT = 60;

struct Excerpt {
  std::string_view before;  // "..." when the line was cut before the window
  std::string_view text;
  std::string_view after;   // "..." when it was cut after
  std::size_t blanks = 0;   // before the underline
  std::size_t marks = 0;    // "~" of the underline
};

bool is_continuation_byte(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// `column` is the span's byte offset in the line, `length` its length in bytes.
Excerpt excerpt_of(std::string_view line, std::size_t column, std::size_t length) {
  Excerpt excerpt;
  excerpt.text = line;
  excerpt.blanks = column;
  excerpt.marks = length;
  if (line.size() > MAX_EXCERPT) {
    std::size_t first = column > EXCERPT_CONTEXT ? column - EXCERPT_CONTEXT : 0;
    if (first > line.size()) first = line.size();
    std::size_t last = std::min(line.size(), first + EXCERPT_WINDOW);
    // Whole UTF-8 characters only.
    while (first < last && is_continuation_byte(line[first])) ++first;
    while (last > first && last < line.size() && is_continuation_byte(line[last])) --last;
    excerpt.text = line.substr(first, last - first);
    if (first > 0) excerpt.before = "...";
    if (last < line.size()) excerpt.after = "...";
    excerpt.blanks = excerpt.before.size() + (column > first ? column - first : 0);
    const std::size_t room = column < last ? last - column : 0;
    excerpt.marks = std::min(length, room);
  }
  return excerpt;
}

Status render_one(const Module& module, const Diagnostic& diagnostic, LineIndex& lines, io::TextWriter& writer) {
  const std::string_view colour = severity_colour(diagnostic.severity);
  BH_TRY(writer.write(colour));
  BH_TRY(writer.write(severity_name(diagnostic.severity)));
  BH_TRY(writer.write(": "));
  BH_TRY(writer.write(RESET));
  BH_TRY(writer.write(diagnostic.message));
  BH_TRY(writer.write("\n"));
  BH_TRY(writer.write("file "));
  BH_TRY(writer.write(diagnostic.path));
  BH_TRY(writer.write(", line "));
  BH_TRY(writer.write(std::to_string(diagnostic.token.line)));
  BH_TRY(writer.write("\n======\n"));

  const SourceFile* file = module.files.find(diagnostic.path);
  if (file != nullptr && file->source) {
    const std::string_view source = *file->source;
    const std::uint64_t line_number = diagnostic.token.line == 0 ? 1 : diagnostic.token.line;
    if (std::optional<std::string_view> line = lines.line(file, source, line_number)) {
      std::string_view shown = *line;
      if (line_number == 1 && shown.size() > 2 && shown.substr(0, 3) == "\xEF\xBB\xBF") shown.remove_prefix(3);

      std::uint64_t start = diagnostic.token.start;
      std::uint64_t end = diagnostic.token.end;
      if (diagnostic.other_token && diagnostic.other_token->line == diagnostic.token.line &&
          diagnostic.other_token->file_index == diagnostic.token.file_index) {
        end = std::max<std::uint64_t>(end, diagnostic.other_token->end);
      }
      // A token at the very end of the text still gets one "~".
      if (!source.empty() && start >= source.size()) start = source.size() - 1;
      if (end > source.size()) end = source.size();
      const Excerpt excerpt = excerpt_of(shown, diagnostic.token.column > 0 ? diagnostic.token.column - 1 : 0,
                                         end > start ? end - start : 0);
      BH_TRY(writer.write(excerpt.before));
      BH_TRY(writer.write(excerpt.text));
      BH_TRY(writer.write(excerpt.after));
      BH_TRY(writer.write("\n"));
      BH_TRY(writer.write(std::string(excerpt.blanks, ' ')));
      BH_TRY(writer.write(colour));
      BH_TRY(writer.write(std::string(excerpt.marks, '~')));
      BH_TRY(writer.write("\n"));
      BH_TRY(writer.write(RESET));
    }
  }

  BH_TRY(writer.write("======\n"));
  if (diagnostic.help) {
    BH_TRY(writer.write(CYAN));
    BH_TRY(writer.write("help:"));
    BH_TRY(writer.write(RESET));
    BH_TRY(writer.write(" "));
    BH_TRY(writer.write(*diagnostic.help));
    BH_TRY(writer.write("\n"));
  }
  if (diagnostic.note) {
    BH_TRY(writer.write(CYAN));
    BH_TRY(writer.write("note:"));
    BH_TRY(writer.write(RESET));
    BH_TRY(writer.write(" "));
    BH_TRY(writer.write(*diagnostic.note));
    BH_TRY(writer.write("\n"));
  }
  return {};
}

}  // namespace

std::string_view severity_name(Severity severity) noexcept {
  switch (severity) {
    case Severity::info: return "info";
    case Severity::warning: return "warning";
    default: return "error";
  }
}

Status reserve_diagnostic(std::vector<Diagnostic>& diagnostics) {
  if (diagnostics.size() == diagnostics.capacity()) diagnostics.reserve(diagnostics.size() * 2 + 4);
  return {};
}

Status add_diagnostic(Module& module, Diagnostic diagnostic) {
  BH_TRY(reserve_diagnostic(module.diagnostics));
  module.diagnostics.push_back(std::move(diagnostic));
  return {};
}

bool has_errors(const Module& module) noexcept {
  return std::any_of(module.diagnostics.begin(), module.diagnostics.end(),
                     [](const Diagnostic& d) { return d.severity != Severity::info && d.severity != Severity::warning; });
}

void render_diagnostics(Module& module, io::TextWriter& writer) {
  LineIndex lines;
  while (!module.diagnostics.empty()) {
    const Diagnostic diagnostic = std::move(module.diagnostics.back());
    module.diagnostics.pop_back();
    if (!render_one(module, diagnostic, lines, writer).ok()) return;
  }
  (void)writer.flush();
}

}  // namespace bh::lang
