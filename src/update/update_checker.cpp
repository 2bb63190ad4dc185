/*
 * Runs the update check as a small state machine shared by two threads. Starting a check moves it
 * to running and spawns the worker, which fetches, parses and compares, then stores its result and
 * moves the state to finished in one locked step. Collecting that result returns the state to
 * idle. A failed fetch, a malformed manifest and a thread that cannot be spawned all end as a
 * result of kind `failed`.
 */
#include "update/update_checker.h"

#include <new>
#include <string>

#include "io/log.h"
#include "update/version.h"

namespace bh::update {
namespace {

using io::LogScope;

// The manifest's version goes into the log line as it stands, except control characters:
// a line feed in the served text must not be able to forge a line of its own.
std::string printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Where plain char is signed, bytes from 0x80 up would be negative and count as control
    // characters; unsigned, UTF-8 text passes unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return out;
}

// A cancelled fetch comes through here too and is logged as a failure with Canceled.
UpdateResult failed_check(Error error) {
  io::log_warning(LogScope::updates, "update check failed: {}", error_name(error));
  UpdateResult result;
  result.kind = UpdateResultKind::failed;
  result.error = error;
  return result;
}

}  // namespace

UpdateChecker::UpdateChecker(CheckSettings settings, io::Io& io)
    : m_settings(std::move(settings)), m_mutex(io), m_cancel(io) {}

UpdateChecker::~UpdateChecker() { shutdown(); }

void UpdateChecker::start_update_check() {
  if (m_shut_down) return;
  if (m_settings.endpoint.empty()) {
    if (!m_reported_no_endpoint) {
      m_reported_no_endpoint = true;
      io::log_info(LogScope::updates, "update checks are off: this build has no update address");
    }
    return;
  }
  {
    io::MutexLock lock(m_mutex);
    if (m_state == UpdateWorkerState::running) return;
    clear_update_result();
    // Set before the thread exists: set afterwards, it could overwrite the `finished` of a worker
    // that was quicker.
    m_state = UpdateWorkerState::running;
  }
  // A previous worker has published by now; it only has to be reaped.
  m_worker.join();
  m_cancel.reset();
  // The worker uses `this`, so the checker must outlive it; the join in shutdown, which the
  // destructor also runs, sees to that.
  Result<io::Thread> thread = io::spawn_thread([this] { run_update_check(*this); }, io::ThreadPriority::background);
  if (thread) {
    m_worker = std::move(*thread);
    return;
  }
  io::log_warning(LogScope::updates, "spawn update thread failed: {}", error_name(thread.error()));
  UpdateResult result;
  result.kind = UpdateResultKind::failed;
  result.error = thread.error();
  // No worker will publish, so this thread does; otherwise the state would stay at running and
  // block later starts.
  publish(std::move(result));
}

std::optional<UpdateResult> UpdateChecker::collect_result() {
  std::optional<UpdateResult> collected;
  {
    io::MutexLock lock(m_mutex);
    if (m_state != UpdateWorkerState::finished) return std::nullopt;
    collected = std::move(m_result);
    m_result = UpdateResult{};
    m_has_result = false;
    m_state = UpdateWorkerState::idle;
  }
  m_worker.join();
  return collected;
}

void UpdateChecker::shutdown() {
  if (m_shut_down) return;
  m_shut_down = true;
  m_cancel.cancel();
  // Joined before the mutex is taken: the worker needs that mutex to publish, so joining with it
  // held could wait forever. A result published meanwhile is dropped below.
  m_worker.join();
  io::MutexLock lock(m_mutex);
  clear_update_result();
  m_state = UpdateWorkerState::idle;
}

UpdateWorkerState UpdateChecker::state() {
  io::MutexLock lock(m_mutex);
  return m_state;
}

void UpdateChecker::run_update_check(UpdateChecker& checker) {
  UpdateResult result;
  try {
    result = checker.check_once();
  } catch (const std::bad_alloc&) {
    // Turned into an ordinary result so that the state still reaches finished.
    result = failed_check(Error::OutOfMemory);
  }
  checker.publish(std::move(result));
}

UpdateResult UpdateChecker::check_once() {
  Result<HttpResponse> response = https_get(m_settings, m_cancel);
  if (!response) return failed_check(response.error());
  // curl counts an error page as a completed transfer, so a 404 arrives here with a body that must
  // not be parsed as a manifest.
  if (response->status != 200) {
    io::log_warning(LogScope::updates, "latest.json returned HTTP {}", response->status);
    return failed_check(Error::HttpStatus);
  }
  Result<UpdateManifest> manifest = parse_update_manifest(response->body);
  if (!manifest) return failed_check(manifest.error());
  Result<UpdateInfo> info = host_update_info(std::move(*manifest));
  if (!info) return failed_check(info.error());

  UpdateResult result;
  // Against a running 0.0.3, both 0.0.3 and 0.0.2 count as up to date, while 0.0.10 is newer.
  if (!is_newer_version(info->version, APP_VERSION)) {
    io::log_info(LogScope::updates, "up to date: running {}, latest {}", APP_VERSION, printable(info->version));
    result.kind = UpdateResultKind::up_to_date;
    return result;
  }
  io::log_info(LogScope::updates, "update available: running {}, latest {}", APP_VERSION, printable(info->version));
  result.kind = UpdateResultKind::available;
  result.info = std::move(*info);
  return result;
}

void UpdateChecker::publish(UpdateResult result) {
  io::MutexLock lock(m_mutex);
  m_result = std::move(result);
  m_has_result = true;
  m_state = UpdateWorkerState::finished;
}

void UpdateChecker::clear_update_result() noexcept {
  if (!m_has_result) return;
  m_result = UpdateResult{};
  m_has_result = false;
}

bool should_offer_update(const UpdateResult& result, std::string_view skipped_version) noexcept {
  if (result.kind != UpdateResultKind::available) return false;
  return skipped_version.empty() || skipped_version != result.info.version;
}

}  // namespace bh::update
