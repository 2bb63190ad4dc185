#include "analysis/analysis_worker.h"

#include <cassert>

#include "io/out_of_memory.h"
#include "io/system_pages.h"
#include "lang/syntax_tree.h"

namespace bh::analysis {

// The job's reports, written into the mailbox under the mutex.
class AnalysisWorker::Mailbox final : public JobReport {
 public:
  explicit Mailbox(AnalysisWorker& worker) noexcept : m_worker(worker) {}

  void files_found(std::uint32_t count) override { m_worker.m_total.store(count, std::memory_order_relaxed); }

  void file_indexed() override { m_worker.m_done.fetch_add(1, std::memory_order_relaxed); }

  void index_done(SymbolIndex index, ProjectScan scan) override {
    // The flow graph's list of files is made here rather than on the main thread.
    (void)index.outline_paths();
    io::MutexLock lock(m_worker.m_mutex);
    m_worker.m_slot_index.emplace(std::move(index));
    m_worker.m_slot_scan.emplace(std::move(scan));
    m_worker.m_index_ready = true;
  }

 private:
  AnalysisWorker& m_worker;
};

void AnalysisWorker::thread_main(AnalysisWorker& worker) {
  AnalysisJob* job = worker.m_job;
  // What a build made was filed and freed by the main thread meanwhile, into this
  // thread's heap, along with the transient copies of the files opened while it ran (a
  // large story's read text, its tables' predecessors): megabytes free but resident that
  // no later job reuses. Handed back once, here, off the main thread.
  if (worker.m_give_back_first) io::give_back_free_heap();
  const lang::ScopedTreePagePool pooled(worker.m_tree_pages);
  Mailbox mailbox(worker);
  // A job that runs out of memory ends there, failed; the main thread files none of it.
  job->status = io::out_of_memory_boundary([&] { run_job(*worker.m_io, *job, mailbox); });
  // A whole build leaves tens of megabytes freed on the heap (each file's text, tree and
  // tables, and the main thread's copies of the text it opened meanwhile); given back
  // before the job is handed over, so the main thread never waits for it.
  if (job->kind == JobKind::build) io::give_back_free_heap();
  io::MutexLock lock(worker.m_mutex);
  worker.m_slot_job.reset(job);
  worker.m_job_ready = true;
}

bool AnalysisWorker::start(std::unique_ptr<AnalysisJob> job) {
  assert(!running() && "one analysis job at a time");
  m_give_back_first = m_started && m_kind == JobKind::build;
  m_started = true;
  m_kind = job->kind;
  if (!m_tree_pages) m_tree_pages = std::make_shared<io::SystemPagePool>(lang::TREE_PAGE_POOL_BYTES);
  m_total.store(0, std::memory_order_relaxed);
  m_done.store(0, std::memory_order_relaxed);
  m_state = WorkerState::running;
  m_job = job.release();
  Result<io::Thread> thread = io::spawn_thread([this] { thread_main(*this); }, io::ThreadPriority::background);
  if (thread) {
    m_thread = std::move(*thread);
    return true;
  }
  thread_main(*this);
  return false;
}

Delivery AnalysisWorker::poll() {
  Delivery delivery;
  if (!running()) return delivery;
  {
    io::MutexLock lock(m_mutex);
    if (m_index_ready) {
      delivery.index = std::move(m_slot_index);
      delivery.scan = std::move(m_slot_scan);
      m_slot_index.reset();
      m_slot_scan.reset();
      m_index_ready = false;
    }
    if (m_job_ready) {
      delivery.finished = std::move(m_slot_job);
      m_job_ready = false;
    }
  }
  if (delivery.finished) {
    m_thread.join();
    m_job = nullptr;
    m_state = WorkerState::idle;
  }
  return delivery;
}

Delivery AnalysisWorker::wait() {
  if (!running()) return {};
  m_thread.join();
  return poll();
}

void AnalysisWorker::discard() { (void)wait(); }

}  // namespace bh::analysis
