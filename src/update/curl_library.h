#pragma once
// libcurl, opened the first time a fetch runs instead of when the program starts. Linked
// at build time it and the two dozen libraries it needs were loaded and relocated before
// `main` on every start, though only the update check uses it. The fetch calls curl
// through the table below; <curl/curl.h> still gives the types and constants.

#include <curl/curl.h>

namespace bh::update {

// The runtime name of the libcurl the program is built against.
inline constexpr const char* CURL_SONAME = "libcurl.so.4";

// The curl functions the fetch calls. One list makes both the table and its lookup, so
// no slot can be left without its function.
#define BH_CURL_FUNCTIONS(X)                                                                                   \
  X(global_init) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_getinfo) X(multi_init) X(multi_cleanup) \
  X(multi_add_handle) X(multi_remove_handle) X(multi_perform) X(multi_info_read) X(multi_poll) X(multi_wakeup)

// Each slot is typed as the header declares `curl_<name>`.
struct CurlApi {
#define BH_CURL_SLOT(name) decltype(&::curl_##name) name = nullptr;
  BH_CURL_FUNCTIONS(BH_CURL_SLOT)
#undef BH_CURL_SLOT
};

class CurlLibrary {
 public:
  // Opens `soname`, resolves every function of the table and runs curl's global set-up.
  // A library or a function that is missing, or a set-up that fails, leaves it unusable.
  // A usable library stays loaded for the rest of the process: curl and the TLS library
  // under it do not support being unloaded.
  explicit CurlLibrary(const char* soname) noexcept;
  CurlLibrary(const CurlLibrary&) = delete;
  CurlLibrary& operator=(const CurlLibrary&) = delete;

  // The table, or null when the library could not be used.
  const CurlApi* api() const noexcept { return m_usable ? &m_api : nullptr; }

  // The process's libcurl, opened by the first caller on whichever thread. Every later
  // call gets the same outcome, so a missing library is looked for once, not per check.
  static const CurlLibrary& shared() noexcept;

 private:
  CurlApi m_api;
  bool m_usable = false;
};

}  // namespace bh::update
