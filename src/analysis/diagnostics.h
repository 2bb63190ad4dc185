#pragma once
// The diagnostics store: for every file of the open project, the problems the editor shows:
// the errors, warnings and notes of the front end and the compiler, and the possible
// spelling mistakes of the spell checker. Positions count from 0.
//
// Compiler entries come from compiling a file as a story root: the module's diagnostics
// are filed under the full path of the file each names, so one root's compile can add
// entries to every file it includes. A root's compile replaces everything its previous
// compile said, in every file that compile touched; the store remembers, per root, what
// it said and which files it loaded. The list a file shows is rebuilt from the roots that
// speak about it (the file's own compile first, then the others by path), with an entry
// that two roots both report shown once, followed by the file's spelling entries. The two
// sources are kept apart, so a refresh of one never disturbs the other.
//
// A root's compile (`compile_root`) needs nothing of the store, so the analysis worker
// runs it off the main thread and the main thread files the result (`replace_root`).

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/io.h"
#include "lang/diagnostic.h"

namespace bh::analysis {

enum class DiagnosticSource : std::uint8_t { compiler = 0, spelling = 1 };

struct FileDiagnostic {
  std::uint64_t line = 0;        // from 0
  std::uint64_t column = 0;      // byte column, from 0
  std::uint64_t end_column = 0;  // just after the marked text, on the same line
  std::string message;
  std::optional<std::string> note;
  std::optional<std::string> help;
  lang::Severity severity = lang::Severity::error;
  DiagnosticSource source = DiagnosticSource::compiler;
  friend bool operator==(const FileDiagnostic&, const FileDiagnostic&) = default;
};

// What one root's compile said: its entries by file, and every file its module loaded
// (the root first), all as full paths.
struct RootCompile {
  std::string root;
  std::map<std::string, std::vector<FileDiagnostic>, std::less<>> entries;
  std::vector<std::string> files;
};

// The entry for one front-end or compiler diagnostic: 0-based line and column of its
// token, its end column from the second token when that stands on the same line
// (otherwise from the token itself; an empty token marks one byte), and copies of its
// texts.
FileDiagnostic to_file_diagnostic(const lang::Diagnostic& diagnostic);

// The entry the diagnostic peek shows for a caret (0-based line and byte column): the first
// entry on the caret's line whose range, from its column to the larger of column + 1 and
// its end column, holds the caret; failing that, the first entry on the line; none when
// the line has no entry.
const FileDiagnostic* diagnostic_under_caret(const std::vector<FileDiagnostic>& entries, std::uint64_t line,
                                             std::uint64_t column) noexcept;

// Compiles `root` as a story root (loading, parsing and compiling it with its includes)
// and collects what the compile said. A root whose module cannot be made is logged and
// says nothing.
RootCompile compile_root(io::Io& io, std::string_view root);

class Diagnostics {
 public:
  using FileMap = std::map<std::string, std::vector<FileDiagnostic>, std::less<>>;

  // Files that have entries; a file with none has no entry.
  const FileMap& files() const noexcept { return m_files; }
  const std::vector<FileDiagnostic>* file(std::string_view path) const noexcept;

  // Drops the removed files (both sources, and what their own compiles said about other
  // files), then compiles each changed file as a root and files what it said.
  void update_diagnostics(io::Io& io, std::span<const std::string_view> changed,
                          std::span<const std::string> removed);
  // Files a root's compile, replacing what the root's previous compile said.
  void replace_root(RootCompile compile);
  // Files several roots' compiles at once. Each file whose entries they change is gathered
  // again once for the whole batch, not once per root: every root of a project may include
  // the same file, and gathering it per root would cost the square of the roots.
  void replace_roots(std::span<RootCompile> compiles);
  // The same, a root at a time, for a batch filed over a stretch of time: each root is
  // filed at once and the files its entries changed are noted in `touched`; those are
  // gathered again by `gather_touched` at the batch's end.
  using TouchedFiles = std::set<std::string, std::less<>>;
  void file_root(RootCompile compile, TouchedFiles& touched);
  void gather_touched(const TouchedFiles& touched);
  // Forgets a removed file: its entries of both sources, and its own compile's entries in
  // other files.
  void remove_file(std::string_view path);
  // Removes one source's entries of one file; the last entry moves into each freed place.
  void remove_file_diagnostics(std::string_view path, DiagnosticSource source);
  // Appends an entry to a file's list (the spell checker's way in).
  void add(std::string_view path, FileDiagnostic diagnostic);

  // The roots other than `paths` themselves whose last compile loaded any of `paths`: a
  // change to an included file changes what those roots say.
  std::vector<std::string> dependent_roots(std::span<const std::string> paths) const;
  // The roots whose last compile loaded `path` or filed entries under it; none when no
  // root did.
  const std::set<std::string, std::less<>>* roots_loading(std::string_view path) const noexcept;

  void clear() noexcept;

 private:
  void rebuild_file(std::string_view path);
  void forget_root(std::string_view root, TouchedFiles& touched);

  FileMap m_files;
  std::map<std::string, RootCompile, std::less<>> m_roots;
  // File -> the roots whose last compile loaded it or filed entries under it.
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> m_roots_of;
};

}  // namespace bh::analysis
