#pragma once
// A file that blocks whoever reads it: a FIFO, or a link to a pipe the way /dev/stdin links
// to a terminal or a pipe, whose write end the fixture holds open, so that a read waits for
// bytes that never come. A guard thread closes the write end after one generous limit,
// which ends such a read with the end of the file, and records that it had to: a test of a
// reader that should have refused the file fails naming it instead of hanging the run.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace bh::test {

class BlockingFile {
 public:
  enum class Kind { fifo, pipe_link };
  static constexpr std::chrono::seconds LIMIT{20};

  BlockingFile(Kind kind, std::string path) : m_path(std::move(path)) {
    if (kind == Kind::fifo) {
      // Opened for reading and writing, the FIFO has a writer at once without waiting for a
      // reader; the program's reader then waits on it.
      if (::mkfifo(m_path.c_str(), 0600) == 0) m_writer = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC);
    } else {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) == 0) {
        m_reader = ends[0];
        m_writer = ends[1];
        std::error_code ignored;
        std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(m_reader), m_path, ignored);
      }
    }
    m_ready = m_writer >= 0 && std::filesystem::is_symlink(m_path) == (kind == Kind::pipe_link);
    m_guard = std::thread([this] {
      std::unique_lock lock(m_mutex);
      if (m_stop.wait_for(lock, LIMIT, [this] { return m_stopping; })) return;
      m_released = true;
      close_writer();
    });
  }
  ~BlockingFile() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_stop.notify_all();
    m_guard.join();
    close_writer();
    if (m_reader >= 0) ::close(m_reader);
  }
  BlockingFile(const BlockingFile&) = delete;
  BlockingFile& operator=(const BlockingFile&) = delete;

  // Whether the file could be made: the test has nothing to show otherwise.
  bool ready() const { return m_ready; }
  // Whether a reader was still waiting on the file when the limit ran out.
  bool released_by_guard() {
    std::lock_guard lock(m_mutex);
    return m_released;
  }
  const std::string& path() const { return m_path; }

 private:
  void close_writer() {
    if (m_writer >= 0) ::close(m_writer);
    m_writer = -1;
  }

  std::string m_path;
  int m_reader = -1;
  int m_writer = -1;
  bool m_ready = false;
  std::mutex m_mutex;
  std::condition_variable m_stop;
  bool m_stopping = false;
  bool m_released = false;
  std::thread m_guard;
};

}  // namespace bh::test
