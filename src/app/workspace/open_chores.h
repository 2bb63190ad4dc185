#pragma once
// The chores of opening a project that only touch the disk, run off the main thread: the
// stale temporaries an interrupted save left are removed, the project goes to the top of
// the recent projects, and the actor notes' names are listed. Nothing the open turn reads
// waits for them: the index's scan and the file tree list only kinds of file a temporary
// never is, the recents are read again only once no project is open (after a `wait`), and
// the names are taken in by the tick once the listing has finished.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/io.h"
#include "io/result.h"
#include "io/thread.h"

namespace bh::app {

struct OpenChoreRequest {
  std::string root;
  // The project's name, when it has one; a project without one is not recorded.
  std::optional<std::string> name;
  std::optional<std::string> config_dir;
  std::int64_t now_unix = 0;
};

// Does the chores one after the other on the calling thread; the actor notes' names.
std::vector<std::string> run_open_chores(io::Io& io, const OpenChoreRequest& request);

class OpenChores {
 public:
  OpenChores() = default;
  ~OpenChores() { (void)wait(); }
  OpenChores(const OpenChores&) = delete;
  OpenChores& operator=(const OpenChores&) = delete;

  // Waits for the chores of an earlier open, then starts these (on the calling thread
  // when no thread can be started).
  void start(io::Io& io, OpenChoreRequest request);
  // The actor names once the chores have finished (OutOfMemory when they ran out of it:
  // then what they had listed is dropped); none while they run, or when none have run
  // since the last take.
  std::optional<Result<std::vector<std::string>>> take_finished();
  // Waits for the chores; their actor names, none when none were waiting to be taken.
  std::optional<Result<std::vector<std::string>>> wait();

 private:
  io::Thread m_thread;
  bool m_started = false;
  std::atomic<bool> m_done{false};
  Result<std::vector<std::string>> m_names{std::vector<std::string>{}};  // the thread's until `m_done`
};

}  // namespace bh::app
