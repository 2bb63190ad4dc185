#include "platform/gl_driver_preload.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <optional>

#include "io/thread.h"

namespace bh::platform::detail {

namespace {

constexpr std::string_view MESA_SOFTWARE_DRIVER = "swrast_dri.so";

// Touched only by the thread that starts and ends the video.
bool preload_started = false;
std::optional<io::Thread> preload_worker;

std::string driver_in(std::string_view folder) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += MESA_SOFTWARE_DRIVER;
  return path;
}

// The folder of a loaded library, from the path the loader found it at.
std::string folder_of(void* library) {
  link_map* map = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) return {};
  const std::string_view path = map->l_name;
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

void preload() {
  // The same library and flags the windowing library opens it with, so its own open is a
  // lookup; the handle is never closed, as the window keeps the library for the process.
  void* gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (gl == nullptr) return;
  const std::string folder = folder_of(gl);
  if (folder.empty()) return;
  // Mesa opens its driver global and resolved at once; a file that is missing or is no
  // driver is simply not loaded, and the window loads what it needs as it would anyway.
  for (const std::string& candidate : mesa_driver_candidates(folder, std::getenv("LIBGL_DRIVERS_PATH"))) {
    if (dlopen(candidate.c_str(), RTLD_NOW | RTLD_GLOBAL) != nullptr) return;
  }
}

}  // namespace

std::vector<std::string> mesa_driver_candidates(std::string_view gl_library_folder, const char* drivers_path) {
  std::vector<std::string> candidates;
  std::string_view list = drivers_path != nullptr ? drivers_path : "";
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    const std::string_view folder = list.substr(0, colon);
    if (!folder.empty()) candidates.push_back(driver_in(folder));
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  if (!gl_library_folder.empty()) candidates.push_back(driver_in(std::string(gl_library_folder) + "/dri"));
  return candidates;
}

void start_gl_driver_preload() {
  if (preload_started) return;
  preload_started = true;
  // Without a worker there is nothing to gain: the window loads the driver itself.
  if (Result<io::Thread> worker = io::spawn_thread(preload)) preload_worker.emplace(std::move(*worker));
}

void finish_gl_driver_preload() {
  if (preload_worker) preload_worker->join();
  preload_worker.reset();
}

}  // namespace bh::platform::detail
