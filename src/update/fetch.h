#pragma once
// One HTTPS GET of the update manifest, with the hardening the endpoint needs: TLS
// verification on, https:// only (the first address and every redirect), at most three
// redirects, connection and total time limits and a cap on the body. The request runs
// on the calling thread and can be ended at once from another one, so the program's
// shutdown never waits for a slow server.

#include <atomic>
#include <string>

#include "io/io.h"
#include "io/mutex.h"
#include "io/result.h"
#include "update/check_settings.h"

namespace bh::update {

struct CurlApi;
class CurlLibrary;

struct HttpResponse {
  long status = 0;
  std::string body;
};

// Ends a running fetch from any thread. The fetching thread registers its transfer for
// the length of the request, so `cancel` can wake it from its wait on the network.
class FetchCancel {
 public:
  explicit FetchCancel(io::Io& io) noexcept : m_mutex(io) {}

  // Any thread. The running fetch (or the next one, until `reset`) ends with Canceled.
  void cancel() noexcept;
  void reset() noexcept { m_canceled.store(false, std::memory_order_release); }
  bool canceled() const noexcept { return m_canceled.load(std::memory_order_acquire); }

  // The fetching thread: registers its transfer, and the curl that runs it, for waking;
  // false when a cancel came first.
  bool attach(const CurlApi& curl, void* transfer) noexcept;
  void detach() noexcept;

 private:
  io::Mutex m_mutex;  // guards m_curl and m_transfer, so a cancel never wakes a transfer being freed
  const CurlApi* m_curl = nullptr;
  void* m_transfer = nullptr;
  std::atomic<bool> m_canceled{false};
};

// The response whatever its status, or the failure: Timeout, InsecureUrl (an address or a
// redirect that is not https://), ValueTooLong (a body over the cap), Canceled,
// OutOfMemory, or NetworkError for everything else (no connection, a certificate that
// does not verify, a broken response). A libcurl that cannot be loaded fails the fetch
// with NetworkError too, as an unreachable server does.
Result<HttpResponse> https_get(const CheckSettings& settings, FetchCancel& cancel);

// The same through a given libcurl rather than the process's shared one.
Result<HttpResponse> https_get(const CurlLibrary& curl, const CheckSettings& settings, FetchCancel& cancel);

}  // namespace bh::update
