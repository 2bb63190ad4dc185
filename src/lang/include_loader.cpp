#include "lang/include_loader.h"

#include <string.h>

#include <cstring>
#include <new>
#include <span>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "io/paths.h"
#include "io/similar_name.h"
#include "io/out_of_memory.h"
#include "lang/diagnostic.h"
#include "lang/source_path.h"
#include "lang/tokenizer.h"

namespace bh::lang {

namespace {

constexpr std::string_view CYCLE_NOTE =
    "remove one of the include directives, or break the cycle by moving shared content into a third file";
constexpr std::string_view MISSING_NOTE = "include paths are resolved relative to the file containing the directive";

bool ends_with(std::string_view text, std::string_view suffix) noexcept {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

Diagnostic error_at(const SourceFile& file, std::string message, const Token& token) {
  Diagnostic diagnostic;
  diagnostic.path = file.path;
  diagnostic.message = std::move(message);
  diagnostic.token = token;
  diagnostic.severity = Severity::error;
  return diagnostic;
}

// Whether `word` occurs in `text`. Sixteen places are tried at a
// time where the processor allows: only those whose first and last bytes are the word's
// have the rest compared, and in prose those are rare. A general search (memmem) steps
// through text many times slower, and every story's every file is searched this way.
bool contains_word(std::string_view text, std::string_view word) noexcept {
  const std::size_t length = word.size();
  if (length < 2) return text.find(word) != std::string_view::npos;
  if (text.size() < length) return false;
  const char* const data = text.data();
  std::size_t at = 0;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(word.front());
  const __m128i last = _mm_set1_epi8(word.back());
  for (; at + length - 1 + 16 <= text.size(); at += 16) {
    const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + length - 1));
    const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last));
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(both)); mask != 0; mask &= mask - 1) {
      const std::size_t place = at + static_cast<std::size_t>(__builtin_ctz(mask));
      if (std::memcmp(data + place + 1, word.data() + 1, length - 2) == 0) return true;
    }
  }
#endif
  return memmem(data + at, text.size() - at, word.data(), length) != nullptr;
}

// The include directives of a file's text, in source order. Strings and comments are
// single tokens, so text inside them is never a directive. A text without the word has
// none, and most stories' large files are of that kind: they are not scanned.
Status scan_includes(Module& module, const SourceFile& file, std::vector<IncludeRef>& includes) {
  const std::string_view source = *file.source;
  const bool may_hold = file.load_scan.holds_for(source) ? file.load_scan.has_include_word : may_hold_include(source);
  if (!may_hold) return {};
  Tokenizer tokenizer(source);
  for (;;) {
    const Token token = tokenizer.next_token(0);
    if (token.tag == TokenTag::eof) return {};
    if (token.tag != TokenTag::include) continue;
    const Token path = tokenizer.next_token(0);
    if (path.tag == TokenTag::string) {
      includes.push_back(IncludeRef{token_text(source, path), token});
      continue;
    }
    Diagnostic diagnostic = error_at(file, "'include' must be followed by a file path string", token);
    diagnostic.other_token = path;
    BH_TRY(add_diagnostic(module, std::move(diagnostic)));
  }
}

// The names of the `.vesk` files in `folder` (relative to the module's root), in listing
// order; none when the folder cannot be listed.
std::vector<std::string> vesk_files_in(Module& module, std::string_view folder) {
  std::vector<std::string> names;
  io::Io& io = *module.io;
  Result<io::Dir> dir = io.open_dir(module_file_disk_path(module, folder));
  if (!dir.ok()) return names;
  for (;;) {
    Result<std::optional<io::DirEntry>> entry = io.dir_next(*dir);
    if (!entry.ok()) {
      names.clear();
      break;
    }
    if (!entry->has_value()) break;
    const io::DirEntry& item = **entry;
    if (item.kind == io::EntryKind::file && item.name.size() >= 5 && ends_with(item.name, ".vesk")) {
      names.push_back(item.name);
    }
  }
  io.close_dir(*dir);
  return names;
}

Status load_includes_at(Module& module, SourceFile& file, IncludeChain& chain, VisitedSet& visited);

// Follows one directive of `file`; adds the file it names to `named`.
Status follow_include(Module& module, SourceFile& file, const IncludeRef& include, IncludeChain& chain,
                      VisitedSet& visited, std::vector<SourceFile*>& named) {
  BH_TRY_ASSIGN(std::string_view resolved, resolve_include_path(module, file, include.path));

  for (std::size_t first = 0; first < chain.size(); ++first) {
    if (chain[first] != resolved) continue;
    std::string text;
    for (std::size_t i = first; i < chain.size(); ++i) {
      text.append(source_base_name(chain[i]));
      text.append(" -> ");
    }
    text.append(source_base_name(resolved));
    Diagnostic diagnostic = error_at(file, "Circular include: " + text, include.keyword);
    diagnostic.note = std::string(CYCLE_NOTE);
    BH_TRY(add_diagnostic(module, std::move(diagnostic)));
    BH_TRY_ASSIGN(SourceFile * again, module_add_file(module, resolved));
    named.push_back(again);
    return {};
  }

  BH_TRY_ASSIGN(SourceFile * included, module_add_file(module, resolved));
  named.push_back(included);
  if (visited.count(included->path) != 0) return {};
  if (chain.size() >= MAX_INCLUDE_DEPTH) {
    return add_diagnostic(module, error_at(file,
                                           "Includes nested too deeply (more than " +
                                               std::to_string(MAX_INCLUDE_DEPTH) + " files)",
                                           include.keyword));
  }
  Status loaded = loadSource(*included);
  if (!loaded.ok()) {
    if (loaded.error() == Error::OutOfMemory) return loaded;
    if (loaded.error() == Error::FileNotFound) return report_missing_include(module, file, include, resolved);
    // A file that exists but cannot be read (a folder, no permission) is reported on the
    // directive like a missing one, and the walk goes on.
    return add_diagnostic(module, error_at(file,
                                           "Include file '" + std::string(source_base_name(resolved)) +
                                               "' could not be read: " + std::string(error_name(loaded.error())),
                                           include.keyword));
  }
  return load_includes_at(module, *included, chain, visited);
}

Status load_includes_at(Module& module, SourceFile& file, IncludeChain& chain, VisitedSet& visited) {
  if (visited.count(file.path) != 0) return {};
  chain.push_back(file.path);
  struct Pop {
    IncludeChain& chain;
    ~Pop() { chain.pop_back(); }
  } pop{chain};

  if (!file.source) {
    visited.insert(file.path);
    return {};
  }
  std::vector<IncludeRef> includes;
  BH_TRY(scan_includes(module, file, includes));
  std::vector<SourceFile*> named;
  named.reserve(includes.size());
  for (const IncludeRef& include : includes) {
    BH_TRY(follow_include(module, file, include, chain, visited, named));
  }
  file.includes = module.arena.copy_array(std::span<SourceFile* const>(named.data(), named.size()));
  visited.insert(file.path);
  return {};
}

}  // namespace

bool may_hold_include(std::string_view text) noexcept { return contains_word(text, "include"); }

Status load_includes(Module& module, SourceFile& file, IncludeChain& chain, VisitedSet& visited) {
  return io::out_of_memory_boundary([&]() -> Status {
    return load_includes_at(module, file, chain, visited);
  });
}

Status load_includes(Module& module, SourceFile& file) {
  IncludeChain chain;
  VisitedSet visited;
  return load_includes(module, file, chain, visited);
}

Result<std::string_view> resolve_include_path(Module& module, const SourceFile& file, std::string_view written) {
  if (module.root_dir_path.empty()) return module.arena.copy_string(resolve_source_path(file.folder, written));
  // Through the root folder and back, so that a path that climbs out of the story and
  // in again ("../../stories/main.vesk" from "stories/chapters") names the same file by
  // the same key as the plain spelling; two keys for one file would load it twice.
  const std::string root = io::path_normalize(io::normalize_separators(module.root_dir_path));
  const std::string folder = io::path_join(root, io::normalize_separators(file.folder));
  const std::string full = resolve_source_path(folder, written);
  return module.arena.copy_string(relative_source_path(root, full));
}

Status report_missing_include(Module& module, const SourceFile& file, const IncludeRef& include,
                              std::string_view resolved) {
  const std::string_view base = source_base_name(resolved);
  std::string_view folder = source_folder_part(resolved);
  if (folder.empty()) folder = ".";
  const std::vector<std::string> candidates = vesk_files_in(module, folder);
  const std::optional<std::string> suggestion = io::find_similar_name(base, std::span<const std::string>(candidates));

  Diagnostic diagnostic = error_at(file, "Include file '" + std::string(base) + "' not found", include.keyword);
  diagnostic.note = std::string(MISSING_NOTE);
  if (suggestion) {
    const std::string_view written_folder = source_folder_part(include.path);
    if (written_folder.empty()) {
      diagnostic.help = io::format_did_you_mean(*suggestion);
    } else {
      diagnostic.help = "did you mean '" + std::string(written_folder) + "/" + *suggestion + "'?";
    }
  }
  return add_diagnostic(module, std::move(diagnostic));
}

std::string format_unresolved_include(std::string_view path) {
  return "Could not resolve include path '" + std::string(path) + "'";
}

}  // namespace bh::lang
