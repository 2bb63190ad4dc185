#pragma once
// The background update check. One `UpdateChecker` per process: the main thread starts a
// check, which runs on its own worker thread (fetch the manifest, read it, compare the
// versions, log the outcome) and publishes one `UpdateResult` under the checker's mutex;
// the main thread's tick collects the result and joins the worker. One check runs at a
// time. Shutdown cancels a running check, so quitting never waits for the network.
//
// The worker touches nothing but this record and the log. The thread handle is only ever
// read and written on the main thread.

#include <atomic>
#include <cstdint>
#include <optional>

#include "io/io.h"
#include "io/mutex.h"
#include "io/thread.h"
#include "update/check_settings.h"
#include "update/fetch.h"
#include "update/manifest.h"

namespace bh::update {

enum class UpdateResultKind : std::uint8_t { none = 0, up_to_date = 1, available = 2, failed = 3 };

struct UpdateResult {
  UpdateResultKind kind = UpdateResultKind::none;
  UpdateInfo info;     // `available` only
  Error error{};       // `failed` only
};

enum class UpdateWorkerState : std::uint8_t { idle = 0, running = 1, finished = 2 };

class UpdateChecker {
 public:
  explicit UpdateChecker(CheckSettings settings, io::Io& io = io::system_io());
  ~UpdateChecker();  // shuts down
  UpdateChecker(const UpdateChecker&) = delete;
  UpdateChecker& operator=(const UpdateChecker&) = delete;

  // Main thread. Starts one check on a new worker thread and does nothing while one runs.
  // A result still waiting to be collected is discarded. Without an endpoint nothing
  // starts, and the first such call says so in the log.
  void start_update_check();

  // Main thread, every tick. When the worker has finished: moves its result out, returns
  // to idle and joins the worker. Nothing otherwise.
  std::optional<UpdateResult> collect_result();

  // Main thread, at shutdown: cancels a running check, joins the worker and frees a
  // waiting result. Later starts do nothing.
  void shutdown();

  UpdateWorkerState state();

 private:
  static void run_update_check(UpdateChecker& checker);
  UpdateResult check_once();
  void publish(UpdateResult result);
  // With the mutex held.
  void clear_update_result() noexcept;

  const CheckSettings m_settings;
  io::Mutex m_mutex;
  // Guarded by the mutex.
  UpdateResult m_result;
  bool m_has_result = false;
  UpdateWorkerState m_state = UpdateWorkerState::idle;
  // Main thread only.
  io::Thread m_worker;
  bool m_reported_no_endpoint = false;
  bool m_shut_down = false;
  FetchCancel m_cancel;
};

// Whether the tick offers an available update: not when the user skipped that version.
bool should_offer_update(const UpdateResult& result, std::string_view skipped_version) noexcept;

}  // namespace bh::update
