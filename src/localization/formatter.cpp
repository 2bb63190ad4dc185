#include "localization/formatter.h"

#include "io/log.h"
#include "io/system_pages.h"
#include "lang/syntax_tree.h"
#include "localization/document_rewrite.h"
#include "localization/source_printer.h"
#include "localization/story_file.h"

namespace bh::localization {

namespace {

// The syntax-tree pages of the file formatted last on this thread, kept for its next
// format: a save formats the same file again and again, and pages taken fresh from the
// system cost a fault each, many times the clearing of a kept one. Formatting another
// file lets them go. Bounded, so a huge file keeps no more than this resident between
// saves.
constexpr std::size_t KEPT_TREE_PAGE_BYTES = std::size_t{64} << 20;

struct KeptTreePages {
  std::string path;
  std::shared_ptr<io::SystemPagePool> pool;
};

const std::shared_ptr<io::SystemPagePool>& tree_pages_for(std::string_view path) {
  thread_local KeptTreePages kept;
  if (!kept.pool || kept.path != path) {
    kept.pool.reset();
    kept.path = path;
    kept.pool = std::make_shared<io::SystemPagePool>(KEPT_TREE_PAGE_BYTES);
  }
  return kept.pool;
}

// The canonical text of the file on disk, or nothing when that is the file's own text.
Result<std::optional<std::string>> format_loaded(io::Io& io, std::string_view path, StampIds stamp, int tab_width) {
  BH_TRY_ASSIGN(std::string absolute, absolute_path(io, path));
  const lang::ScopedTreePagePool pooled(tree_pages_for(absolute));
  // Each statement is printed right after its parse, while its records are in the cache;
  // a file that does not load throws that text away.
  FilePrint print(io, tab_width, stamp);
  BH_TRY_ASSIGN(LoadedFile loaded, load_story_file(io, absolute, IncludeProblems::fail, TreeUse::rewrite, &print));
  return print.finish(loaded.source(), loaded.statements());
}

}  // namespace

Result<std::string> format_file(io::Io& io, std::string_view path, StampIds stamp, int tab_width) {
  BH_TRY_ASSIGN(std::string absolute, absolute_path(io, path));
  BH_TRY_ASSIGN(LoadedFile loaded, load_story_file(io, absolute));
  return print_source(io, loaded.source(), loaded.statements(), tab_width, stamp);
}

void format_source(io::Io& io, std::string_view path, editor::TextBuffer& buffer, StampIds stamp, int tab_width) {
  Result<std::optional<std::string>> formatted = format_loaded(io, path, stamp, tab_width);
  Status status;
  if (!formatted) {
    // A file that ends up without text or tree is not a story to format.
    if (formatted.error() == Error::FileSourceNotLoaded || formatted.error() == Error::FileTreeNotLoaded) return;
    status = fail(formatted.error());
  } else if (formatted->has_value()) {
    status = rewrite_document(io, path, buffer, **formatted, io::LogScope::vesk);
  }
  if (!status) io::log_warning(io::LogScope::vesk, "format {} failed: {}", path, error_name(status.error()));
}

}  // namespace bh::localization
