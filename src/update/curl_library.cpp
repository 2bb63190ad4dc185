#include "update/curl_library.h"

#include <dlfcn.h>

namespace bh::update {
namespace {

template <typename Function>
bool resolve(void* library, const char* name, Function& slot) noexcept {
  slot = reinterpret_cast<Function>(dlsym(library, name));
  return slot != nullptr;
}

bool resolve_all(void* library, CurlApi& api) noexcept {
  return resolve(library, "curl_global_init", api.global_init) && resolve(library, "curl_easy_init", api.easy_init) &&
         resolve(library, "curl_easy_cleanup", api.easy_cleanup) &&
         resolve(library, "curl_easy_setopt", api.easy_setopt) &&
         resolve(library, "curl_easy_getinfo", api.easy_getinfo) &&
         resolve(library, "curl_multi_init", api.multi_init) &&
         resolve(library, "curl_multi_cleanup", api.multi_cleanup) &&
         resolve(library, "curl_multi_add_handle", api.multi_add_handle) &&
         resolve(library, "curl_multi_remove_handle", api.multi_remove_handle) &&
         resolve(library, "curl_multi_perform", api.multi_perform) &&
         resolve(library, "curl_multi_info_read", api.multi_info_read) &&
         resolve(library, "curl_multi_poll", api.multi_poll) &&
         resolve(library, "curl_multi_wakeup", api.multi_wakeup);
}

}  // namespace

CurlLibrary::CurlLibrary(const char* soname) noexcept {
  // Local binding keeps curl's symbols out of the lookups of everything loaded later.
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return;
  // Nothing of a library without the whole table has run yet, so it can go again.
  if (!resolve_all(library, m_api)) {
    dlclose(library);
    return;
  }
  m_usable = m_api.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

const CurlLibrary& CurlLibrary::shared() noexcept {
  // A function-local static is made once even when several threads arrive together.
  static const CurlLibrary library(CURL_SONAME);
  return library;
}

}  // namespace bh::update
