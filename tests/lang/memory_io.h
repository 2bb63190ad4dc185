/*
 * Serves files, folders and special entries out of in-memory tables keyed by normalized path, so
 * two spellings that normalize alike reach the same entry. `open_file` appends a handle and gives
 * out its index as the descriptor; `read` and `file_stat` use that index to find the content and
 * the read position again. Folders are not stored as a tree: `is_folder` and `open_dir` work them
 * out from the prefixes of the file paths. Counters of reads and open handles run alongside, for
 * tests to check.
 */
#pragma once
// An in-memory file system for front-end tests and the fuzzer: files are path -> bytes,
// folders exist wherever a file lies below them, and a special entry stands for a FIFO or
// a device: it opens at once, as the real open without waiting does, reports itself as no
// regular file, and a read of it counts in `special_reads` (the real system would block
// there). Everything else is the real system.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "io/forwarding_io.h"
#include "io/paths.h"

namespace bh::lang::test {

class MemoryIo : public io::ForwardingIo {
 public:
  // Adding a path a second time replaces its content in place. A test may also add a file after a
  // failed open, and the next open finds it.
  void add_file(std::string path, std::string content) { m_files[io::path_normalize(path)] = std::move(content); }
  void add_folder(std::string path) { m_folders.push_back(io::path_normalize(path)); }
  void add_special(std::string path) { m_specials.push_back(io::path_normalize(path)); }
  // A symbolic link to a special entry: the entry as a listing or `path_info` sees it is the
  // link, the file opened through it is the special one.
  void add_link_to_special(std::string path) {
    // Being in `m_specials` is what makes the path open as a special entry; `m_links` only changes
    // the kind that `path_info` reports.
    add_special(path);
    m_links.push_back(io::path_normalize(path));
  }
  int special_reads() const { return m_special_reads; }
  int open_count() const { return m_open_count; }
  int reads() const { return m_reads; }

  Result<io::File> open_file(std::string_view path) override {
    const std::string key = io::path_normalize(path);
    auto found = m_files.find(key);
    if (is_special(key)) {
      // The shared empty string gives the handle a valid content pointer, so `read` and
      // `file_stat` need no separate branch: the size is 0 and a read returns 0 bytes.
      m_handles.push_back(Handle{&m_nothing, 0, true});
      ++m_open_count;
      return io::File(*this, static_cast<int>(m_handles.size() - 1));
    }
    // A folder exists as soon as a file lies below it: with only "s/dir/x.vesk" added, opening
    // "s/dir" gives IsDir and "s/other" gives FileNotFound.
    if (found == m_files.end()) return fail(is_folder(key) ? Error::IsDir : Error::FileNotFound);
    // The handle points into the map. `std::map` keeps its elements in place while others are
    // added, so the pointer outlasts later `add_file` calls.
    m_handles.push_back(Handle{&found->second, 0, false});
    ++m_open_count;
    return io::File(*this, static_cast<int>(m_handles.size() - 1));
  }
  Result<std::size_t> read(const io::File& file, std::span<std::byte> buffer) override {
    // Counted for each call, including the last one that finds no more bytes.
    ++m_reads;
    Handle& handle = m_handles.at(static_cast<std::size_t>(file.fd()));
    if (handle.special) ++m_special_reads;
    // With 4 bytes of content, position 3 and a buffer of 10, the count is 1; the next call gives
    // 0, which marks the end.
    std::size_t count = std::min(buffer.size(), handle.content->size() - handle.position);
    for (std::size_t i = 0; i < count; ++i) buffer[i] = static_cast<std::byte>((*handle.content)[handle.position + i]);
    handle.position += count;
    return count;
  }
  Result<io::FileStat> file_stat(const io::File& file) override {
    const Handle& handle = m_handles.at(static_cast<std::size_t>(file.fd()));
    io::FileStat stat;
    stat.size = handle.content->size();
    stat.kind = handle.special ? io::EntryKind::other : io::EntryKind::file;
    return stat;
  }
  // Only the count drops. The entry stays in `m_handles`, so the indices of other open files do
  // not shift.
  void close_handle(int) override { --m_open_count; }
  Result<io::PathInfo> path_info(std::string_view path) override {
    const std::string key = io::path_normalize(path);
    io::PathInfo info;
    if (auto found = m_files.find(key); found != m_files.end()) {
      info.kind = io::EntryKind::file;
      info.size = found->second.size();
    } else if (is_special(key)) {
      info.kind = std::find(m_links.begin(), m_links.end(), key) != m_links.end() ? io::EntryKind::symlink
                                                                                   : io::EntryKind::other;
    } else if (is_folder(key)) {
      info.kind = io::EntryKind::directory;
    } else {
      return fail(Error::FileNotFound);
    }
    return info;
  }

  Result<io::Dir> open_dir(std::string_view path) override {
    const std::string key = io::path_normalize(path);
    if (m_files.count(key) != 0) return fail(Error::NotDir);
    if (!is_folder(key)) return fail(Error::FileNotFound);
    auto listing = std::make_unique<Listing>();
    // The slash keeps "s" from matching "story/a.vesk". The root has an empty prefix, which each
    // stored path matches.
    const std::string prefix = key == "." ? "" : key + "/";
    for (const auto& [name, content] : m_files) {
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      std::string rest = name.substr(prefix.size());
      std::size_t slash = rest.find('/');
      // For folder "s" and file "s/dir/x.vesk" the rest is "dir/x.vesk", so the entry is "dir", a
      // directory; for "s/a.vesk" it is "a.vesk", a file.
      io::DirEntry entry{slash == std::string::npos ? rest : rest.substr(0, slash),
                         slash == std::string::npos ? io::EntryKind::file : io::EntryKind::directory};
      bool seen = false;
      // Several files below one subfolder yield the same name, which must be listed once.
      for (const auto& e : listing->entries) seen = seen || e.name == entry.name;
      if (!seen) listing->entries.push_back(entry);
    }
    // Each listing has its own allocation because the returned `Dir` holds a bare pointer to it,
    // which must survive the vector growing.
    m_listings.push_back(std::move(listing));
    return io::Dir{m_listings.back().get()};
  }
  Result<std::optional<io::DirEntry>> dir_next(io::Dir& dir) override {
    auto* listing = static_cast<Listing*>(dir.handle);
    if (listing->position >= listing->entries.size()) return std::optional<io::DirEntry>();
    return std::optional<io::DirEntry>(listing->entries[listing->position++]);
  }
  // The listing itself stays owned by `m_listings` until the file system is destroyed.
  void close_dir(io::Dir& dir) override { dir.handle = nullptr; }

 private:
  struct Handle {
    const std::string* content;
    std::size_t position;
    bool special;
  };
  struct Listing {
    std::vector<io::DirEntry> entries;
    std::size_t position = 0;
  };

  bool is_special(const std::string& key) const {
    for (const auto& special : m_specials) {
      if (special == key) return true;
    }
    return false;
  }
  bool is_folder(const std::string& key) const {
    // The root counts as a folder even when nothing has been added.
    if (key == ".") return true;
    for (const auto& folder : m_folders) {
      if (folder == key) return true;
    }
    const std::string prefix = key + "/";
    for (const auto& [name, content] : m_files) {
      if (name.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
  }

  std::map<std::string, std::string> m_files;
  std::vector<std::string> m_folders;
  std::vector<std::string> m_specials;
  std::vector<std::string> m_links;
  inline static const std::string m_nothing;  // what a special entry holds
  std::vector<Handle> m_handles;
  std::vector<std::unique_ptr<Listing>> m_listings;
  int m_open_count = 0;
  int m_reads = 0;
  int m_special_reads = 0;
};

}  // namespace bh::lang::test
