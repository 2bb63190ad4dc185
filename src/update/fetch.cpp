// The fetch runs on libcurl's multi interface even for a single transfer: its wait can be
// woken from another thread (curl_multi_wakeup), which is how a cancel ends a request that
// is stuck on a silent server without waiting for the time limit. Every curl call goes
// through the table of the library loaded at the first fetch.

#include "update/fetch.h"

#include <memory>
#include <new>

#include "update/curl_library.h"

namespace bh::update {
namespace {

// The longest single wait; curl wakes earlier for its own timers and for a cancel.
constexpr int POLL_INTERVAL_MS = 1000;

struct EasyDeleter {
  const CurlApi* curl;
  void operator()(CURL* easy) const noexcept { curl->easy_cleanup(easy); }
};
struct MultiDeleter {
  const CurlApi* curl;
  void operator()(CURLM* multi) const noexcept { curl->multi_cleanup(multi); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// The body as it arrives, after content decoding, so the cap also bounds a small
// compressed response that inflates.
struct BodySink {
  std::string body;
  std::size_t limit = 0;
  bool over_limit = false;
  bool out_of_memory = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* context) {
  auto& sink = *static_cast<BodySink*>(context);
  const std::size_t length = size * count;
  if (length > sink.limit - sink.body.size()) {
    sink.over_limit = true;
    return 0;  // anything but `length` ends the transfer
  }
  try {
    sink.body.append(data, length);
  } catch (const std::bad_alloc&) {
    sink.out_of_memory = true;
    return 0;
  }
  return length;
}

Status configure(const CurlApi& curl, CURL* easy, const CheckSettings& settings, BodySink& sink) {
  bool ok = true;
  auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl.easy_setopt(easy, CURLOPT_URL, settings.endpoint.c_str()));
  set(curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https"));
  set(curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
  set(curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L));
  set(curl.easy_setopt(easy, CURLOPT_MAXREDIRS, 3L));
  set(curl.easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
  set(curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
  set(curl.easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
  set(curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout_ms)));
  set(curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.total_timeout_ms)));
  set(curl.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.max_body_bytes)));
  // Every coding this libcurl can decode.
  set(curl.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ""));
  // Worker threads must not take signals, and a cancelled name lookup must not hold the
  // shutdown until it finishes.
  set(curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
  set(curl.easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L));
  set(curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, write_body));
  set(curl.easy_setopt(easy, CURLOPT_WRITEDATA, &sink));
  if (!settings.test_trusted_pem.empty()) {
    curl_blob blob{const_cast<char*>(settings.test_trusted_pem.data()), settings.test_trusted_pem.size(),
                   CURL_BLOB_COPY};
    set(curl.easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob));
    set(curl.easy_setopt(easy, CURLOPT_CAPATH, nullptr));
  }
  if (!ok) return fail(Error::NetworkError);
  return {};
}

Error transfer_error(CURLcode code, const BodySink& sink) noexcept {
  if (sink.over_limit || code == CURLE_FILESIZE_EXCEEDED) return Error::ValueTooLong;
  if (sink.out_of_memory || code == CURLE_OUT_OF_MEMORY) return Error::OutOfMemory;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return Error::Timeout;
    // Only https is enabled, so any other scheme, first or redirected to, lands here.
    case CURLE_UNSUPPORTED_PROTOCOL: return Error::InsecureUrl;
    default: return Error::NetworkError;
  }
}

// Drives the transfer until it completes or the fetch is cancelled.
Result<CURLcode> run_transfer(const CurlApi& curl, CURLM* multi, FetchCancel& cancel) {
  while (!cancel.canceled()) {
    int running = 0;
    if (curl.multi_perform(multi, &running) != CURLM_OK) return fail(Error::NetworkError);
    if (running == 0) {
      int queued = 0;
      while (CURLMsg* message = curl.multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE) return message->data.result;
      }
      return fail(Error::NetworkError);
    }
    if (curl.multi_poll(multi, nullptr, 0, POLL_INTERVAL_MS, nullptr) != CURLM_OK) return fail(Error::NetworkError);
  }
  return fail(Error::Canceled);
}

}  // namespace

void FetchCancel::cancel() noexcept {
  io::MutexLock lock(m_mutex);
  m_canceled.store(true, std::memory_order_release);
  if (m_transfer != nullptr) m_curl->multi_wakeup(static_cast<CURLM*>(m_transfer));
}

bool FetchCancel::attach(const CurlApi& curl, void* transfer) noexcept {
  io::MutexLock lock(m_mutex);
  if (canceled()) return false;
  m_curl = &curl;
  m_transfer = transfer;
  return true;
}

void FetchCancel::detach() noexcept {
  io::MutexLock lock(m_mutex);
  m_transfer = nullptr;
  m_curl = nullptr;
}

Result<HttpResponse> https_get(const CheckSettings& settings, FetchCancel& cancel) {
  return https_get(CurlLibrary::shared(), settings, cancel);
}

Result<HttpResponse> https_get(const CurlLibrary& library, const CheckSettings& settings, FetchCancel& cancel) {
  const CurlApi* loaded = library.api();
  if (loaded == nullptr) return fail(Error::NetworkError);
  const CurlApi& curl = *loaded;
  EasyHandle easy(curl.easy_init(), EasyDeleter{&curl});
  MultiHandle multi(curl.multi_init(), MultiDeleter{&curl});
  if (!easy || !multi) return fail(Error::OutOfMemory);

  BodySink sink;
  sink.limit = settings.max_body_bytes;
  BH_TRY(configure(curl, easy.get(), settings, sink));
  if (curl.multi_add_handle(multi.get(), easy.get()) != CURLM_OK) return fail(Error::NetworkError);

  Result<CURLcode> outcome = fail(Error::Canceled);
  if (cancel.attach(curl, multi.get())) {
    outcome = run_transfer(curl, multi.get(), cancel);
    cancel.detach();
  }
  curl.multi_remove_handle(multi.get(), easy.get());
  if (!outcome) return fail(outcome.error());
  if (*outcome != CURLE_OK) return fail(transfer_error(*outcome, sink));

  HttpResponse response;
  curl.easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(sink.body);
  return response;
}

}  // namespace bh::update
