#include "lang/module.h"

#include <algorithm>
#include <new>

#include "io/file_util.h"
#include "io/paths.h"
#include "io/system_pages.h"
#include "io/out_of_memory.h"
#include "lang/include_loader.h"
#include "lang/source_path.h"

namespace bh::lang {

namespace {

// Below this a text takes a few pages, and asking for them costs about as much as it saves.
constexpr std::size_t PREFAULT_BYTES = std::size_t{256} * 1024;
// A piece of text read at once: well inside a core's cache.
constexpr std::size_t READ_PIECE_BYTES = std::size_t{128} * 1024;
// The word "include" is seven bytes: one across two pieces begins at most six before the second.
constexpr std::size_t INCLUDE_OVERLAP = 6;

}  // namespace

SourceFile* FileMap::find(std::string_view path) const noexcept {
  auto found = m_index.find(path);
  return found == m_index.end() ? nullptr : m_files[found->second];
}

std::optional<std::size_t> FileMap::index_of(std::string_view path) const noexcept {
  auto found = m_index.find(path);
  if (found == m_index.end()) return std::nullopt;
  return found->second;
}

void FileMap::insert(SourceFile* file) {
  // Room first, so the index and the list cannot disagree when growing fails; the room
  // grows geometrically, or registering many files would copy the list every time.
  if (m_files.size() == m_files.capacity()) m_files.reserve(m_files.empty() ? 8 : m_files.size() * 2);
  m_index.emplace(file->path, m_files.size());
  m_files.push_back(file);
}

Result<std::unique_ptr<Module>> Module::init(io::Io& io, std::string_view path) {
  return io::out_of_memory_boundary([&]() -> Result<std::unique_ptr<Module>> {
    const std::string_view folder = source_folder_part(path);
    if (folder.empty()) return fail(Error::InvalidArgument);
    // Only the check that the folder opens: files are opened by path below it.
    // A folder written with "\" (a path typed as on Windows) opens with "/".
    BH_TRY_ASSIGN(io::Dir dir, io.open_dir(io::normalize_separators(folder)));
    io.close_dir(dir);

    std::unique_ptr<Module> module(new Module(io));
    module->root_dir_path = std::string(folder);
    BH_TRY_ASSIGN(module->root_file, module_add_file(*module, source_base_name(path)));
    return module;
  });
}

std::unique_ptr<Module> Module::without_folder(io::Io& io) { return std::unique_ptr<Module>(new Module(io)); }

Result<SourceFile*> module_add_file(Module& module, std::string_view path) {
  if (SourceFile* existing = module.files.find(path)) return existing;
  // Tokens carry 16-bit file indices.
  if (module.files.size() >= MAX_MODULE_FILES) return fail(Error::Overflow);
  return io::out_of_memory_boundary([&]() -> Result<SourceFile*> {
    SourceFile* file = module.arena.make<SourceFile>();
    file->path = module.arena.copy_string(path);
    file->base_name = source_base_name(file->path);
    file->folder = source_folder_part(file->path);
    if (file->folder.empty()) file->folder = ".";
    file->module = &module;
    module.files.insert(file);
    if (module.root_file == nullptr) module.root_file = file;
    return file;
  });
}

std::string module_file_disk_path(const Module& module, std::string_view path) {
  const std::string relative = io::normalize_separators(path);
  if (module.root_dir_path.empty()) return relative;
  return io::path_join(io::normalize_separators(module.root_dir_path), relative);
}

Status loadSource(SourceFile& file) {
  if (file.source) return {};
  Module& module = *file.module;
  io::Io& io = *module.io;
  return io::out_of_memory_boundary([&]() -> Status {
    const std::string disk_path = module_file_disk_path(module, file.path);
    // Only a regular file (or a link to one) is read: a read of a FIFO or a terminal would
    // hang the load, and a device may never end.
    BH_TRY_ASSIGN(const io::RegularFile opened, io::open_regular_file(io, disk_path));
    const io::File& handle = opened.file;
    // Token offsets are 32-bit; a larger file would be cut short without a word.
    if (opened.size > MAX_TOKEN_OFFSET) return fail(Error::Overflow);
    const std::size_t size = static_cast<std::size_t>(opened.size);
    char* bytes = size == 0 ? nullptr : static_cast<char*>(module.arena.allocate(size, 1));
    // The read fills every page of a large text; making them resident first is cheaper
    // than a fault for each as the read copies into it.
    if (size >= PREFAULT_BYTES) io::prefault_pages(bytes, size);
    // A large text is read a piece at a time, and each piece is searched for line feeds
    // and the include word while it is still in the cache: searched after the whole read,
    // a story's text would come from memory once more for each search.
    std::size_t filled = 0;
    std::size_t lines = 1;
    std::size_t ats = 0;
    bool include_word = false;
    while (filled < size) {
      const std::size_t wanted = std::min(size - filled, READ_PIECE_BYTES);
      auto buffer = std::as_writable_bytes(std::span<char>(bytes + filled, wanted));
      BH_TRY_ASSIGN(std::size_t count, io.read(handle, buffer));
      if (count == 0) return fail(Error::EndOfStream);
      lines += count_byte(std::string_view(bytes + filled, count), '\n');
      ats += count_byte(std::string_view(bytes + filled, count), '@');
      if (!include_word) {
        // From a few bytes back, so a word across two pieces is found.
        const std::size_t back = std::min(filled, INCLUDE_OVERLAP);
        include_word = may_hold_include(std::string_view(bytes + filled - back, count + back));
      }
      filled += count;
    }
    file.source = size == 0 ? std::string_view() : std::string_view(bytes, size);
    file.load_scan = SourceFile::LoadScan{file.source->data(), size, lines, ats, include_word};
    return {};
  });
}

}  // namespace bh::lang
