#pragma once
// libcurl, opened the first time a fetch runs instead of when the program starts. Linked
// at build time it and the two dozen libraries it needs were loaded and relocated before
// `main` on every start, though only the update check uses it. The fetch calls curl
// through the table below; <curl/curl.h> still gives the types and constants.

#include <curl/curl.h>

namespace bh::update {

// The runtime name of the libcurl the program is built against.
inline constexpr const char* CURL_SONAME = "libcurl.so.4";

// The curl functions the fetch calls, each typed as the header declares it.
struct CurlApi {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_multi_init) multi_init = nullptr;
  decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&::curl_multi_perform) multi_perform = nullptr;
  decltype(&::curl_multi_info_read) multi_info_read = nullptr;
  decltype(&::curl_multi_poll) multi_poll = nullptr;
  decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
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
