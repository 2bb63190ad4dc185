#include "app/workspace/open_chores.h"

#include <utility>

#include "io/out_of_memory.h"
#include "project/actor_notes.h"
#include "project/recents.h"
#include "project/stale_temporaries.h"

namespace bh::app {

std::vector<std::string> run_open_chores(io::Io& io, const OpenChoreRequest& request) {
  project::remove_stale_temporaries(io, request.root);
  if (request.name) project::record_opened_project(io, request.config_dir, *request.name, request.root, request.now_unix);
  return project::list_actor_names(io, project::actors_folder(request.root));
}

void OpenChores::start(io::Io& io, OpenChoreRequest request) {
  (void)wait();
  m_started = true;
  m_done.store(false, std::memory_order_relaxed);
  // Out of memory the chores end there, failed: the main thread sees the failure and no
  // half list of names.
  const auto run = [this, &io, request]() {
    m_names = io::out_of_memory_boundary([&] { return Result<std::vector<std::string>>(run_open_chores(io, request)); });
    m_done.store(true, std::memory_order_release);
  };
  Result<io::Thread> thread = io::spawn_thread(run, io::ThreadPriority::background);
  if (thread) {
    m_thread = std::move(*thread);
    return;
  }
  // Without a thread of their own the chores run here, as they did in the open's turn.
  run();
}

std::optional<Result<std::vector<std::string>>> OpenChores::take_finished() {
  if (!m_started || !m_done.load(std::memory_order_acquire)) return std::nullopt;
  return wait();
}

std::optional<Result<std::vector<std::string>>> OpenChores::wait() {
  if (!m_started) return std::nullopt;
  if (m_thread.joinable()) m_thread.join();
  m_started = false;
  return std::exchange(m_names, std::vector<std::string>{});
}

}  // namespace bh::app
