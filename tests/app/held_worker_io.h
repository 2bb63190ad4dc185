#pragma once
// An I/O double for the App tests that watch which thread reads the project's stories:
// while its gate is closed, a story file opened by any thread but the one that made the
// double waits until the gate opens (the wait ends by itself after a generous limit, so a
// main thread that waited for a held thread ends the test instead of hanging it), and it
// records the story files the making thread opens or creates.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "io/forwarding_io.h"

namespace bh::app::testing {

class HeldWorkerIo final : public io::ForwardingIo {
 public:
  Result<io::File> open_file(std::string_view path) override {
    note(path);
    return io::ForwardingIo::open_file(path);
  }
  Result<io::File> create_file(std::string_view path, io::CreateMode mode) override {
    note(path);
    return io::ForwardingIo::create_file(path, mode);
  }
  void close_gate() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
  }
  void open_gate() {
    {
      std::lock_guard lock(m_mutex);
      m_closed = false;
    }
    m_changed.notify_all();
  }
  // Whether another thread came to the gate within the limit.
  bool wait_until_held() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_holding; });
  }
  // The story files (temporaries of their writes too) the making thread opened or created
  // since the last call.
  std::vector<std::string> take_own_story_files() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_own, {});
  }

 private:
  static bool is_story(std::string_view path) { return path.find(".vesk") != std::string_view::npos; }
  void note(std::string_view path) {
    if (!is_story(path)) return;
    std::unique_lock lock(m_mutex);
    if (std::this_thread::get_id() == m_owner) {
      m_own.emplace_back(path);
      return;
    }
    m_holding = true;
    m_changed.notify_all();
    m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return !m_closed; });
    m_holding = false;
  }

  const std::thread::id m_owner = std::this_thread::get_id();
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_closed = false;
  bool m_holding = false;
  std::vector<std::string> m_own;
};

}  // namespace bh::app::testing
