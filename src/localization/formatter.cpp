#include "localization/formatter.h"

#include "io/log.h"
#include "localization/document_rewrite.h"
#include "localization/story_file.h"

namespace bh::localization {

namespace {

// The canonical text of the file on disk, or nothing when that is the file's own text.
Result<std::optional<std::string>> format_loaded(io::Io& io, std::string_view path, StampIds stamp, int tab_width) {
  BH_TRY_ASSIGN(std::string absolute, absolute_path(io, path));
  BH_TRY_ASSIGN(LoadedFile loaded, load_story_file(io, absolute));
  return print_source_changes(io, loaded.source(), loaded.statements(), tab_width, stamp);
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
