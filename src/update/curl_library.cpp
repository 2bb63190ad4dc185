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
#define BH_CURL_RESOLVE(name) &&resolve(library, "curl_" #name, api.name)
  return true BH_CURL_FUNCTIONS(BH_CURL_RESOLVE);
#undef BH_CURL_RESOLVE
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
