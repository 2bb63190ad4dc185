#include "localization/story_file.h"

#include "io/paths.h"
#include "lang/include_loader.h"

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

Result<LoadedFile> load_story_file(io::Io& io, std::string_view path) {
  LoadedFile loaded;
  BH_TRY_ASSIGN(loaded.module, lang::Module::init(io, path));
  loaded.file = loaded.module->root_file;
  BH_TRY(lang::loadSource(*loaded.file));
  BH_TRY(lang::load_includes(*loaded.module, *loaded.file));
  BH_TRY(lang::parse_file(*loaded.file));
  if (!loaded.file->source) return fail(Error::FileSourceNotLoaded);
  if (!loaded.file->parsed) return fail(Error::FileTreeNotLoaded);
  return loaded;
}

}  // namespace bh::localization
