#pragma once
// Worker threads: every worker runs one routine on a 16 MiB stack (parsing and compiling
// deep stories needs more than the default), and is joined without a time limit.

#include <cstdint>
#include <functional>

#include "io/result.h"

namespace bh::io {

// How a thread shares the processors with the main thread and the rasteriser.
// `background` is for work no key waits on (indexing, the flow graph, searches, a rename's
// closed files, the chores of opening, the update check): it lowers its own priority as it
// starts (nice 10 on Linux), so a key's turn and its frame take a busy core first, the
// work loses nothing while the cores are free, and still moves on a machine kept busy by
// other programs. The threads a background thread starts are background too.
enum class ThreadPriority : std::uint8_t { normal, background };

class Thread {
 public:
  Thread() = default;
  Thread(Thread&& other) noexcept : m_handle(other.m_handle), m_running(other.m_running) { other.m_running = false; }
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();  // a thread still running is joined

  bool joinable() const noexcept { return m_running; }
  void join() noexcept;

 private:
  friend Result<Thread> spawn_thread(std::function<void()> routine, ThreadPriority priority);
  unsigned long m_handle = 0;
  bool m_running = false;
};

inline constexpr unsigned long THREAD_STACK_SIZE = 16ul * 1024 * 1024;

// Starts `routine` on a new thread. OutOfMemory, or ThreadSpawnFailed when the system
// refuses the thread; the routine then never runs.
Result<Thread> spawn_thread(std::function<void()> routine, ThreadPriority priority = ThreadPriority::normal);

// A frame being drawn and presented. On three or four cores the rasteriser's threads and
// the display's server share them with the workers while it is out, and a lower priority
// alone does not keep the workers off: a key's frame that redrew most of the window took
// 20-32 ms beside the index and flow graph workers, against 10-15 ms without them. While a
// hold lasts, a background thread that reaches a checkpoint between two pieces of its work
// (`step_aside_for_frame`) waits until the frame is out, and never past `limit_ns` from the
// hold's start, so a frame that hangs does not stop the work. The main thread holds one
// frame at a time.
inline constexpr std::uint64_t FRAME_HOLD_LIMIT_NS = 50'000'000;
class FrameHold {
 public:
  explicit FrameHold(std::uint64_t limit_ns = FRAME_HOLD_LIMIT_NS) noexcept;
  ~FrameHold();
  FrameHold(const FrameHold&) = delete;
  FrameHold& operator=(const FrameHold&) = delete;
};

// A checkpoint of background work: on a background thread (or one a background thread
// started), waits while a frame is held; on any other thread, returns at once.
void step_aside_for_frame() noexcept;

// How many threads wait at a checkpoint now; whether a frame is held.
std::uint32_t threads_stepped_aside() noexcept;
bool frame_held() noexcept;

}  // namespace bh::io
