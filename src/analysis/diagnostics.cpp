/*
 * Compiles roots into lists of entries and merges those lists into the one list each file shows.
 * The store keeps three maps in step: the shown lists, each root's last compile, and the reverse
 * map from a file to the roots that loaded it or spoke about it. Filing a compile first forgets
 * the root's previous one, then notes the files whose entries may differ, and those lists are
 * rebuilt afterwards. Compiler entries can be rebuilt from the root records, but spelling entries
 * exist only in the shown lists, so a rebuild has to carry them over.
 */
#include "analysis/diagnostics.h"

#include <algorithm>
#include <unordered_set>

#include "compiler/compile.h"
#include "io/hash.h"
#include "io/log.h"
#include "lang/module.h"
#include "lang/source_path.h"

namespace bh::analysis {
namespace {

// Turns a position counted from 1 into one counted from 0: 5 becomes 4, and a 0 stays 0 instead of
// wrapping round to the largest value.
std::uint64_t from_one(std::uint64_t position) noexcept { return position > 0 ? position - 1 : 0; }

// A token's length in bytes; an empty one (the end of the file) marks one byte.
std::uint64_t marked_length(const lang::Token& token) noexcept {
  return token.end > token.start ? token.end - token.start : 1;
}

std::string full_path(const lang::Module& module, std::string_view path) {
  return lang::resolve_source_path(module.root_dir_path, path);
}

// Swap-removes the entries of one source: each freed place takes the list's last entry.
void remove_source(std::vector<FileDiagnostic>& list, DiagnosticSource source) {
  std::size_t i = 0;
  while (i < list.size()) {
    if (list[i].source != source) {
      ++i;
      continue;
    }
    // The index stays put after a removal, because the entry moved in has not been looked at yet.
    // The last entry is only popped, never moved onto itself.
    if (i + 1 != list.size()) list[i] = std::move(list.back());
    list.pop_back();
  }
}

}  // namespace

FileDiagnostic to_file_diagnostic(const lang::Diagnostic& diagnostic) {
  FileDiagnostic entry;
  entry.line = from_one(diagnostic.token.line);
  entry.column = from_one(diagnostic.token.column);
  // With the token at column 5 and 4 bytes long, the range is 4 to 8; a second token on that line
  // at column 12, 3 bytes long, stretches it to 11 + 3 = 14. One on another line is ignored, since
  // an entry marks a single line.
  if (diagnostic.other_token && diagnostic.other_token->line == diagnostic.token.line) {
    entry.end_column = from_one(diagnostic.other_token->column) + marked_length(*diagnostic.other_token);
  } else {
    entry.end_column = entry.column + marked_length(diagnostic.token);
  }
  entry.message = diagnostic.message;
  entry.note = diagnostic.note;
  entry.help = diagnostic.help;
  entry.severity = diagnostic.severity;
  entry.source = DiagnosticSource::compiler;
  return entry;
}

const FileDiagnostic* diagnostic_under_caret(const std::vector<FileDiagnostic>& entries, std::uint64_t line,
                                             std::uint64_t column) noexcept {
  const FileDiagnostic* first_on_line = nullptr;
  for (const FileDiagnostic& entry : entries) {
    if (entry.line != line) continue;
    if (entry.column <= column && column < std::max(entry.column + 1, entry.end_column)) return &entry;
    // Only a fallback: the search goes on, as a later entry on the line may hold the caret and
    // then wins.
    if (!first_on_line) first_on_line = &entry;
  }
  return first_on_line;
}

RootCompile compile_root(io::Io& io, std::string_view root) {
  RootCompile compile;
  compile.root = root;
  // Listed before the module is made, so a root that fails to load still counts as loading itself,
  // and filing its empty result clears what its last compile said.
  compile.files.push_back(compile.root);
  Result<std::unique_ptr<lang::Module>> module = lang::Module::init(io, root);
  if (!module) {
    io::log_warning(io::LogScope::vesk, "Diagnostics Module.init {}: {}", root, error_name(module.error()));
    return compile;
  }
  // A failed compile is no failure here: its diagnostics are what the store shows.
  (void)compiler::compile_module(**module);
  for (const lang::SourceFile* file : (*module)->files) {
    if (file == (*module)->root_file) continue;
    compile.files.push_back(full_path(**module, file->path));
  }
  for (const lang::Diagnostic& diagnostic : (*module)->diagnostics) {
    // Entries about the root go under the path the caller gave, the same key the root is filed by;
    // paths of other files are resolved against the module's root directory.
    const std::string path = diagnostic.path == (*module)->root_file->path ? compile.root
                                                                           : full_path(**module, diagnostic.path);
    compile.entries[path].push_back(to_file_diagnostic(diagnostic));
  }
  return compile;
}

const std::vector<FileDiagnostic>* Diagnostics::file(std::string_view path) const noexcept {
  auto found = m_files.find(path);
  return found == m_files.end() ? nullptr : &found->second;
}

void Diagnostics::update_diagnostics(io::Io& io, std::span<const std::string_view> changed,
                                     std::span<const std::string> removed) {
  // Removal comes first, so a path in both lists ends up compiled again rather than gone.
  for (const std::string& path : removed) remove_file(path);
  std::vector<RootCompile> compiles;
  compiles.reserve(changed.size());
  for (std::string_view path : changed) compiles.push_back(compile_root(io, path));
  replace_roots(compiles);
}

// A file's list is gathered from the entries the roots filed under it, so only the files a
// root said something about are touched by its coming or going; the files it merely loaded
// keep their lists.
void Diagnostics::forget_root(std::string_view root, TouchedFiles& touched) {
  auto found = m_roots.find(root);
  if (found == m_roots.end()) return;
  auto forget = [&](const std::string& file) {
    auto roots = m_roots_of.find(file);
    if (roots == m_roots_of.end()) return;
    // Erases by the stored key, and drops a set once it is empty, so that `roots_loading` returns
    // null for a file no root is tied to.
    roots->second.erase(found->first);
    if (roots->second.empty()) m_roots_of.erase(roots);
  };
  for (const std::string& file : found->second.files) forget(file);
  for (const auto& [file, entries] : found->second.entries) {
    forget(file);
    // Noted even if the new compile says nothing about the file, since its shown list still holds
    // the old entries.
    touched.insert(file);
  }
  m_roots.erase(found);
}

void Diagnostics::file_root(RootCompile compile, TouchedFiles& touched) {
  // Forgetting first makes `touched` the union of old and new: entries in a and b before, in b and
  // c now, note a, b and c.
  forget_root(compile.root, touched);
  for (const std::string& file : compile.files) m_roots_of[file].insert(compile.root);
  for (const auto& [file, entries] : compile.entries) {
    m_roots_of[file].insert(compile.root);
    touched.insert(file);
  }
  // The key is a copy because the compile is moved in the same call and must keep its own `root`.
  std::string root = compile.root;
  m_roots.insert_or_assign(std::move(root), std::move(compile));
}

void Diagnostics::replace_root(RootCompile compile) { replace_roots(std::span(&compile, 1)); }

void Diagnostics::replace_roots(std::span<RootCompile> compiles) {
  TouchedFiles touched;
  for (RootCompile& compile : compiles) file_root(std::move(compile), touched);
  gather_touched(touched);
}

// Until this has run, the touched files still show the lists they had before the batch.
void Diagnostics::gather_touched(const TouchedFiles& touched) {
  for (const std::string& file : touched) rebuild_file(file);
}

// What other roots said about the file must leave their records before the rebuild at the end: the
// file can be among the touched ones itself, and its old entries would otherwise come back.
void Diagnostics::remove_file(std::string_view path) {
  if (auto found = m_files.find(path); found != m_files.end()) m_files.erase(found);
  TouchedFiles touched;
  forget_root(path, touched);
  // Other roots keep the file among those they loaded, so that they are compiled again, but
  // what they said about it is gone with it.
  if (auto roots = m_roots_of.find(path); roots != m_roots_of.end()) {
    for (const std::string& root : roots->second) {
      if (auto compile = m_roots.find(root); compile != m_roots.end()) {
        if (auto entries = compile->second.entries.find(path); entries != compile->second.entries.end()) {
          compile->second.entries.erase(entries);
        }
      }
    }
  }
  for (const std::string& file : touched) rebuild_file(file);
}

void Diagnostics::remove_file_diagnostics(std::string_view path, DiagnosticSource source) {
  // Compiler entries must also go from the root records, or the next rebuild of the file would
  // restore them. Spelling entries have no such second copy.
  if (source == DiagnosticSource::compiler) {
    if (auto roots = m_roots_of.find(path); roots != m_roots_of.end()) {
      for (const std::string& root : roots->second) {
        if (auto compile = m_roots.find(root); compile != m_roots.end()) {
          if (auto entries = compile->second.entries.find(path); entries != compile->second.entries.end()) {
            compile->second.entries.erase(entries);
          }
        }
      }
    }
  }
  auto found = m_files.find(path);
  if (found == m_files.end()) return;
  remove_source(found->second, source);
  if (found->second.empty()) m_files.erase(found);
}

// Goes straight into the shown list and into no root's record, so only a spelling entry outlasts
// the next rebuild of the file. Equal entries are not merged here.
void Diagnostics::add(std::string_view path, FileDiagnostic diagnostic) {
  auto found = m_files.find(path);
  if (found == m_files.end()) found = m_files.emplace(std::string(path), std::vector<FileDiagnostic>{}).first;
  found->second.push_back(std::move(diagnostic));
}

std::vector<std::string> Diagnostics::dependent_roots(std::span<const std::string> paths) const {
  // A walk that found the whole project changed passes every file, and a library included
  // by all of them lists every root: the given paths are looked up by hash, and a root
  // among them never joins the sorted set, which then holds only what is left.
  const std::unordered_set<std::string_view, io::TextHash, std::equal_to<>> given(paths.begin(), paths.end());
  std::set<std::string_view> roots;
  for (const std::string& path : paths) {
    const std::set<std::string, std::less<>>* loading = roots_loading(path);
    if (!loading) continue;
    for (const std::string& root : *loading) {
      // If a and lib are given and lib is loaded by a, b and c, the result is b and c, sorted and
      // each once.
      if (!given.contains(root)) roots.insert(root);
    }
  }
  return {roots.begin(), roots.end()};
}

// The pointer leads into the store, and filing or forgetting a root can free the set behind it.
const std::set<std::string, std::less<>>* Diagnostics::roots_loading(std::string_view path) const noexcept {
  const auto found = m_roots_of.find(path);
  return found == m_roots_of.end() ? nullptr : &found->second;
}

void Diagnostics::clear() noexcept {
  m_files.clear();
  m_roots.clear();
  m_roots_of.clear();
}

// If the file's own compile says E1 and E2, another root says E2 and E3, and the old list holds
// the spelling entry S, the new list is E1, E2, E3, S. Two entries count as the same only when all
// their fields are equal.
void Diagnostics::rebuild_file(std::string_view path) {
  std::vector<FileDiagnostic> rebuilt;
  auto gather = [&](const RootCompile& compile) {
    auto entries = compile.entries.find(path);
    if (entries == compile.entries.end()) return;
    for (const FileDiagnostic& entry : entries->second) {
      if (std::find(rebuilt.begin(), rebuilt.end(), entry) == rebuilt.end()) rebuilt.push_back(entry);
    }
  };
  if (auto roots = m_roots_of.find(path); roots != m_roots_of.end()) {
    if (auto own = m_roots.find(path); own != m_roots.end() && roots->second.contains(path)) gather(own->second);
    for (const std::string& root : roots->second) {
      if (root == path) continue;
      if (auto compile = m_roots.find(root); compile != m_roots.end()) gather(compile->second);
    }
  }
  auto found = m_files.find(path);
  if (found != m_files.end()) {
    for (FileDiagnostic& entry : found->second) {
      if (entry.source == DiagnosticSource::spelling) rebuilt.push_back(std::move(entry));
    }
  }
  // Nothing is lost by erasing here: a spelling entry in the old list would have made the new one
  // non-empty. Erasing keeps the rule that a listed file has entries.
  if (rebuilt.empty()) {
    if (found != m_files.end()) m_files.erase(found);
    return;
  }
  if (found == m_files.end()) {
    m_files.emplace(std::string(path), std::move(rebuilt));
  } else {
    found->second = std::move(rebuilt);
  }
}

}  // namespace bh::analysis
