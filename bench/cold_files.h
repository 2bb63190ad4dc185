#pragma once
// What the start-up benchmark's cold starts need: fresh copies of the programs and of their
// shared libraries, the files a process reads at start, and dropping files from the page
// cache while keeping them on disk, as a reboot leaves them. Without root the page cache
// cannot be emptied whole; a file can be advised out of it, except for the pages another
// process maps.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/text_files.h"

namespace bh::bench {

// Copies of the program and of the bare window in a folder of their own, written to the
// disk and dropped from the page cache, so that a start reads its binary from the disk as
// the first start after installing does; the benchmark starts these while it lives.
class FreshBinaries {
 public:
  FreshBinaries() : m_previous(std::getenv("BH_BIN_DIR")) {
    for (const char* name : {"brackenhall", "bench_bare_window"}) {
      const std::string copy = m_folder.file(name);
      std::error_code error;
      std::filesystem::copy_file(m_previous + "/" + name, copy, error);
      if (error) continue;
      const int fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      (void)::fdatasync(fd);
      (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::close(fd);
    }
    ::setenv("BH_BIN_DIR", m_folder.path().c_str(), 1);
  }
  ~FreshBinaries() { ::setenv("BH_BIN_DIR", m_previous.c_str(), 1); }
  FreshBinaries(const FreshBinaries&) = delete;
  FreshBinaries& operator=(const FreshBinaries&) = delete;

 private:
  std::string m_previous;
  bh::test::TempDir m_folder;
};

// The regular files a running process reads from: what it maps (its binary, its
// libraries, the driver's, mapped caches) and what it holds open (a file it reads as it
// goes), added to `files`.
inline void add_files_of_process(pid_t pid, std::set<std::string>& files) {
  const auto add = [&files](const std::string& path) {
    struct stat about {};
    if (path.starts_with('/') && ::stat(path.c_str(), &about) == 0 && S_ISREG(about.st_mode)) files.insert(path);
  };
  std::istringstream maps(bh::test::read_text_file("/proc/" + std::to_string(pid) + "/maps"));
  for (std::string line; std::getline(maps, line);) {
    if (const std::size_t at = line.find('/'); at != std::string::npos) add(line.substr(at));
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code link_error;
    const auto target = std::filesystem::read_symlink(entry.path(), link_error);
    if (!link_error) add(target.string());
  }
}

// Every file in `folder` and below, added to `files`.
inline void add_files_below(const std::string& folder, std::set<std::string>& files) {
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error)) files.insert(it->path().string());
  }
}

// Drops `files` from the page cache, kept on disk, as a reboot leaves them; pages another
// process maps stay. Megabytes of them still in memory afterwards.
inline double drop_from_page_cache(const std::set<std::string>& files) {
  double resident = 0;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  for (const std::string& path : files) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    (void)::fdatasync(fd);  // a dirty page is not dropped
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    struct stat about {};
    if (::fstat(fd, &about) == 0 && about.st_size > 0) {
      const auto size = static_cast<std::size_t>(about.st_size);
      if (void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0); mapped != MAP_FAILED) {
        std::vector<unsigned char> in_memory((size + page - 1) / page);
        if (::mincore(mapped, size, in_memory.data()) == 0) {
          for (const unsigned char bit : in_memory) resident += (bit & 1) ? static_cast<double>(page) : 0.0;
        }
        ::munmap(mapped, size);
      }
    }
    ::close(fd);
  }
  return resident / (1024.0 * 1024.0);
}

// Copies of the shared libraries in `files` (the loader's own excepted) in a folder of
// their own, under every name the loader looks them up by (the symbolic links beside each
// original), the GL driver in a "dri" folder below; while an `InUse` lives, the programs
// started load them from there (LD_LIBRARY_PATH, LIBGL_DRIVERS_PATH). A library another
// process maps keeps its pages in memory whatever it is advised; its copy is mapped by no
// one else, so it can be dropped as a reboot leaves the library. `copied` holds the
// originals replaced, `copies` the copies.
class FreshLibraries {
 public:
  explicit FreshLibraries(const std::set<std::string>& files) {
    std::error_code error;
    std::filesystem::create_directories(m_folder.file("dri"), error);
    for (const std::string& path : files) {
      const std::filesystem::path original(path);
      const std::string name = original.filename().string();
      if (name.find(".so") == std::string::npos || name.starts_with("ld-linux")) continue;
      const bool driver = original.parent_path().filename() == "dri";
      const std::string copy = driver ? m_folder.file("dri/" + name) : m_folder.file(name);
      std::error_code copy_error;
      if (!std::filesystem::copy_file(original, copy, std::filesystem::copy_options::skip_existing, copy_error)) continue;
      copied.insert(path);
      copies.insert(copy);
      m_by_folder[original.parent_path().string()].push_back(name);
      if (const int fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        (void)::fdatasync(fd);
        ::close(fd);
      }
    }
    // The names the loader asks for (a soname, "libGL.so.1") are links to the files.
    for (const auto& [folder, names] : m_by_folder) {
      for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code link_error;
        if (!entry.is_symlink(link_error)) continue;
        const std::string target = std::filesystem::canonical(entry.path(), link_error).filename().string();
        if (link_error || std::find(names.begin(), names.end(), target) == names.end()) continue;
        const bool driver = std::filesystem::path(folder).filename() == "dri";
        const std::string link = m_folder.file((driver ? "dri/" : "") + entry.path().filename().string());
        std::filesystem::create_symlink(target, link, link_error);
      }
    }
  }
  FreshLibraries(const FreshLibraries&) = delete;
  FreshLibraries& operator=(const FreshLibraries&) = delete;

  // While one lives, the programs started load the copies.
  class InUse {
   public:
    explicit InUse(const FreshLibraries& libraries) {
      for (const char* name : {"LD_LIBRARY_PATH", "LIBGL_DRIVERS_PATH"}) {
        if (const char* value = std::getenv(name)) m_previous.emplace_back(name, value);
      }
      ::setenv("LD_LIBRARY_PATH", libraries.m_folder.path().c_str(), 1);
      ::setenv("LIBGL_DRIVERS_PATH", libraries.m_folder.file("dri").c_str(), 1);
    }
    ~InUse() {
      ::unsetenv("LD_LIBRARY_PATH");
      ::unsetenv("LIBGL_DRIVERS_PATH");
      for (const auto& [name, value] : m_previous) ::setenv(name.c_str(), value.c_str(), 1);
    }
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;

   private:
    std::vector<std::pair<std::string, std::string>> m_previous;
  };

  std::set<std::string> copied;
  std::set<std::string> copies;

 private:
  bh::test::TempDir m_folder;
  std::map<std::string, std::vector<std::string>> m_by_folder;
};

}  // namespace bh::bench
