#pragma once
// The analysis worker: at most one thread (16 MiB stack) that runs one `AnalysisJob` at a
// time and hands its results over through a mailbox guarded by the program's futex mutex.
// The main thread looks into the mailbox once per tick (`poll`), which costs one lock;
// the build's index (with its scan) arrives as soon as it is complete, the rest of a job
// when it ends, and the thread is joined then. The worker counts the build's files found
// and indexed on atomic counters that the frame reads without a lock ("Indexing:
// done/total").
//
// Order on the main thread: the mutex is released before anything handed over is used
// or freed and before the thread is joined, so a join never waits on a worker blocked on
// the mutex. When no thread can be started the job runs at once on the calling thread.
//
// The jobs parse file after file and drop each tree when its file is done, so their tree
// pages come from a small pool the worker keeps from job to job instead of being mapped
// and unmapped for every file (an unmap stalls every core of the process, the main thread
// included, while the kernel flushes their translation caches).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "analysis/analysis_job.h"
#include "io/io.h"
#include "io/mutex.h"
#include "io/system_pages.h"
#include "io/thread.h"

namespace bh::analysis {

enum class WorkerState : std::uint8_t { idle = 0, running = 1 };

// What one look into the mailbox found.
struct Delivery {
  std::optional<SymbolIndex> index;       // the build's complete index
  std::optional<ProjectScan> scan;        // with it, the scan the build's walk made
  std::unique_ptr<AnalysisJob> finished;  // the job, once it has ended and been joined
};

class AnalysisWorker {
 public:
  explicit AnalysisWorker(io::Io& io) noexcept : m_io(&io), m_mutex(io) {}
  ~AnalysisWorker() { discard(); }
  AnalysisWorker(const AnalysisWorker&) = delete;
  AnalysisWorker& operator=(const AnalysisWorker&) = delete;

  // Starts a job; the worker must be idle. True when it runs on the worker thread, false
  // when no thread could be started and it already ran here (its results wait in the
  // mailbox for the next `poll`).
  bool start(std::unique_ptr<AnalysisJob> job);

  WorkerState state() const noexcept { return m_state; }
  bool running() const noexcept { return m_state == WorkerState::running; }
  // The kind of the running job (meaningful while running).
  JobKind kind() const noexcept { return m_kind; }

  // Takes what the job has handed over so far; once the job has ended, joins the thread and
  // goes idle.
  Delivery poll();
  // Waits for the job to end and takes everything.
  Delivery wait();
  // Waits for the job to end and drops what it made.
  void discard();

  // The build's progress: files indexed and files to index (0 until its walk has found
  // them), both written by the worker.
  std::uint32_t done() const noexcept { return m_done.load(std::memory_order_relaxed); }
  std::uint32_t total() const noexcept { return m_total.load(std::memory_order_relaxed); }

 private:
  class Mailbox;
  static void thread_main(AnalysisWorker& worker);

  io::Io* m_io;
  io::Mutex m_mutex;
  // Guarded by the mutex.
  std::optional<SymbolIndex> m_slot_index;
  std::optional<ProjectScan> m_slot_scan;
  std::unique_ptr<AnalysisJob> m_slot_job;
  bool m_index_ready = false;
  bool m_job_ready = false;
  // Set before the thread starts and read only by it until it hands the job back.
  AnalysisJob* m_job = nullptr;
  // Main thread only.
  io::Thread m_thread;
  std::shared_ptr<io::SystemPagePool> m_tree_pages;  // made with the first job
  WorkerState m_state = WorkerState::idle;
  JobKind m_kind = JobKind::build;
  bool m_started = false;           // a job was started before
  bool m_give_back_first = false;   // the job follows a build: the heap's free pages go back first
  std::atomic<std::uint32_t> m_total{0};
  std::atomic<std::uint32_t> m_done{0};
};

}  // namespace bh::analysis
