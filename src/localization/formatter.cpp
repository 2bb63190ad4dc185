#include "localization/formatter.h"

#include "io/log.h"
#include "localization/document_rewrite.h"
#include "localization/story_file.h"

namespace bh::localization {

namespace {

struct Formatted {
  std::string text;
  bool changed = false;
};

Result<Formatted> format_loaded(io::Io& io, std::string_view path, StampIds stamp, int tab_width) {
  BH_TRY_ASSIGN(std::string absolute, absolute_path(io, path));
  BH_TRY_ASSIGN(LoadedFile loaded, load_story_file(io, absolute));
  Formatted formatted;
  BH_TRY_ASSIGN(formatted.text, print_source(io, loaded.source(), loaded.statements(), tab_width, stamp));
  formatted.changed = formatted.text != loaded.source();
  return formatted;
}

}  // namespace

Result<std::string> format_file(io::Io& io, std::string_view path, StampIds stamp, int tab_width) {
  BH_TRY_ASSIGN(Formatted formatted, format_loaded(io, path, stamp, tab_width));
  return std::move(formatted.text);
}

void format_source(io::Io& io, std::string_view path, editor::TextBuffer& buffer, StampIds stamp, int tab_width) {
  Result<Formatted> formatted = format_loaded(io, path, stamp, tab_width);
  Status status;
  if (!formatted) {
    // A file that ends up without text or tree is not a story to format.
    if (formatted.error() == Error::FileSourceNotLoaded || formatted.error() == Error::FileTreeNotLoaded) return;
    status = fail(formatted.error());
  } else if (formatted->changed) {
    status = rewrite_document(io, path, buffer, formatted->text, io::LogScope::vesk);
  }
  if (!status) io::log_warning(io::LogScope::vesk, "format {} failed: {}", path, error_name(status.error()));
}

}  // namespace bh::localization
