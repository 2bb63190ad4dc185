#include "localization/story_file.h"

#include <algorithm>

#include "io/paths.h"
#include "lang/include_loader.h"
#include "lang/tokenizer.h"

namespace bh::localization {

Result<std::string> absolute_path(io::Io& io, std::string_view path) {
  if (io::path_is_absolute(path)) {
    if (path.size() > MAX_PATH_BYTES) return fail(Error::NameTooLong);
    return std::string(path);
  }
  BH_TRY_ASSIGN(std::string folder, io.current_dir());
  std::string joined = io::path_join(folder, path);
  if (joined.size() > MAX_PATH_BYTES) return fail(Error::NameTooLong);
  return joined;
}

namespace {

bool any_error(const std::vector<lang::Diagnostic>& diagnostics, std::size_t from) {
  return std::any_of(diagnostics.begin() + static_cast<std::ptrdiff_t>(from), diagnostics.end(),
                     [](const lang::Diagnostic& d) { return d.severity == lang::Severity::error; });
}

}  // namespace

Status check_tree_covers_source(std::string_view source) noexcept {
  const std::string_view rest = source.substr(lang::scanned_end(source));
  if (rest.find_first_not_of(" \t\r\n") != std::string_view::npos) return fail(Error::TextAfterNulByte);
  return {};
}

Result<LoadedFile> load_story_file(io::Io& io, std::string_view path, IncludeProblems includes, TreeUse use,
                                   lang::StatementListener* listener) {
  LoadedFile loaded;
  BH_TRY_ASSIGN(loaded.module, lang::Module::init(io, path));
  loaded.file = loaded.module->root_file;
  BH_TRY(lang::loadSource(*loaded.file));
  if (use == TreeUse::rewrite) BH_TRY(check_tree_covers_source(loaded.source()));
  const std::vector<lang::Diagnostic>& diagnostics = loaded.module->diagnostics;
  const std::size_t before_includes = diagnostics.size();
  BH_TRY(lang::load_includes(*loaded.module, *loaded.file));
  // A missing, unreadable or circular include makes the story something else than the
  // file says; rewriting or exporting it then would act on a story that does not load.
  if (includes == IncludeProblems::fail && any_error(diagnostics, before_includes)) return fail(Error::ParserError);
  const std::size_t before_parse = diagnostics.size();
  Status parsed = listener != nullptr ? lang::parse_file(*loaded.file, *listener) : lang::parse_file(*loaded.file);
  // The directives the loader reported fail their statements without a second message;
  // a parse that added none of its own failed on those alone.
  const bool only_includes = !parsed && parsed.error() == Error::ParserError && !any_error(diagnostics, before_parse);
  if (!parsed && !(includes == IncludeProblems::pass && only_includes)) return fail(parsed.error());
  if (!loaded.file->source) return fail(Error::FileSourceNotLoaded);
  if (!loaded.file->parsed) return fail(Error::FileTreeNotLoaded);
  return loaded;
}

}  // namespace bh::localization
