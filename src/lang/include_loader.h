#pragma once
// Include loading: before any file of a module is parsed, the loader walks the include
// graph from the root file, depth first, registering and reading every included file and
// scanning it for further includes. It scans raw tokens rather than parsing, so every
// file is in the module before the caller parses them all.
//
// Problems become diagnostics and the walk goes on, so one run reports them all: an
// `include` without a path string, a file that includes itself (directly or through
// others), a file that does not exist (with a "did you mean" hint from the `.vesk` files
// of the folder where it was looked for), a file that exists but cannot be read (a
// folder), and includes nested too deeply.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "io/result.h"
#include "lang/module.h"

namespace bh::lang {

// One `include` directive found by the scan.
struct IncludeRef {
  std::string_view path;  // as written between the quotes, escapes left as written
  Token keyword;          // the `include` token
};

// The paths of the files whose scan is in progress, root first.
using IncludeChain = std::vector<std::string_view>;
// The paths of the files whose scan has finished.
using VisitedSet = std::unordered_set<std::string_view>;

// Whether the word "include" occurs anywhere in `text` (in strings and comments too): a
// text without it holds no directive.
bool may_hold_include(std::string_view text) noexcept;

// Includes chained deeper than this are reported instead of followed.
inline constexpr std::size_t MAX_INCLUDE_DEPTH = 100;

// Walks the includes of `file` (whose source is normally loaded already). Fails only with
// OutOfMemory; every other problem is a diagnostic.
Status load_includes(Module& module, SourceFile& file, IncludeChain& chain, VisitedSet& visited);
Status load_includes(Module& module, SourceFile& file);

// The path under which an include written in `file` is registered: relative to the
// including file's folder, expressed relative to the module's root folder, with "/"
// separators ("chapters/one.vesk" including "../main.vesk" gives "main.vesk"). The
// result lives in the module's arena. Throws std::bad_alloc; called from the parse, the
// include walk and the compilation, whose boundaries turn it into OutOfMemory.
Result<std::string_view> resolve_include_path(Module& module, const SourceFile& file, std::string_view written);

// Appends the missing-file diagnostic for `include`, resolved to `resolved`; called from the
// include walk, whose boundary turns a std::bad_alloc into OutOfMemory.
Status report_missing_include(Module& module, const SourceFile& file, const IncludeRef& include,
                              std::string_view resolved);

// "Could not resolve include path '<path>'"
std::string format_unresolved_include(std::string_view path);

}  // namespace bh::lang
