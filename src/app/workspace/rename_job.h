#pragma once
// The closed files of a rename, rewritten off the main thread: a few threads take the
// files in turn, each reading its file, replacing the old name at the positions the index
// gave where the bytes still hold it (from the last position to the first, so that a
// replacement never moves one still to come) and writing the file back whole. A file is
// one thread's from the moment it takes it until its new text is on disk. A thread writes
// the temporaries of several files and starts them towards the disk before it flushes and
// renames them, so their flushes wait for the disk together; it flushes the entries of the
// folders it wrote into once, when it has no file left.
//
// The main thread may need one of the files before its thread comes to it (a tab opening
// it, a file operation on it): `take_over` makes the file its own and rewrites it at once,
// or waits for the commit that holds it, so that the file holds the rename whenever the
// main thread reads it. Everything else reads the files only once the job has finished.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/string_map.h"
#include "io/io.h"
#include "io/thread.h"

namespace bh::io {
class AtomicWriteBatch;
}  // namespace bh::io

namespace bh::app {

// Where one occurrence's bytes lie, counted from 0.
struct RenameSpot {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
};

// Whether `line` holds `name` from byte `column` on: a rename rewrites a position only
// where the bytes still hold the old name, since the index may be older than the text.
bool holds_name_at(std::string_view line, std::uint64_t column, std::string_view name) noexcept;

// One closed file of a rename: its spots, last first, and what its rewrite did.
struct FileRewrite {
  std::string path;
  std::vector<RenameSpot> spots;
  std::size_t replaced = 0;
  std::size_t skipped = 0;
  bool kept_old_text = false;  // it could not be read, or its new text not written
};

// What a rename did.
struct RenameOutcome {
  std::size_t replaced = 0;  // positions rewritten
  std::size_t skipped = 0;   // stale positions whose bytes no longer held the old name
  std::vector<std::string> files;  // every file with an occurrence that the rename covered, in path order
  // Files with an occurrence that keep their old text (unreadable, or the write failed),
  // in path order: the rename did not reach them, and its outcome says so.
  std::vector<std::string> not_renamed;
};

class RenameJob {
 public:
  // `outcome` holds what the rename did in the open tabs, with their files' paths;
  // `tab_files` the tabs' files it wrote.
  RenameJob(io::Io& io, std::vector<FileRewrite> closed, std::string old_name, std::string new_name,
            RenameOutcome outcome, std::vector<std::string> tab_files);
  ~RenameJob();  // waits for the files still being rewritten
  RenameJob(const RenameJob&) = delete;
  RenameJob& operator=(const RenameJob&) = delete;

  // Starts the threads (the rewrites run here at once when none can be started).
  void start();
  // Closed files rewritten (or found unchanged) so far, and all of them.
  std::size_t done() const noexcept { return m_done.load(std::memory_order_acquire); }
  std::size_t total() const noexcept { return m_closed.size(); }
  // Every file written and every thread past its folders' flush, so that `finish` waits
  // for nothing: the main thread takes the outcome without sitting out a disk flush.
  bool finished() const noexcept {
    return done() == total() && m_running.load(std::memory_order_acquire) == 0;
  }
  // Makes sure `path`, and every closed file below it when it is a folder, holds the
  // rename before the main thread goes on.
  void take_over(std::string_view path);
  // Waits for the threads; the whole outcome, tabs and closed files. The job is done
  // with then: the closed files' paths have moved to the outcome.
  RenameOutcome finish();
  const std::string& old_name() const noexcept { return m_old_name; }
  const std::vector<std::string>& tab_files() const noexcept { return m_tab_files; }
  // The closed files' paths.
  std::vector<std::string> closed_paths() const;
  const std::string& new_name() const noexcept { return m_new_name; }

 private:
  enum class FileState : std::uint8_t { waiting, taken, written };
  void run_thread();
  // Rewrites and writes the file through `folders`, then marks it written.
  void rewrite_file(std::size_t file, io::AtomicWriteBatch& folders);
  // Commits the files staged in `folders` (their indices in `staged`, emptied) and marks them
  // written, those whose write failed as keeping their old text.
  void commit_staged(io::AtomicWriteBatch& folders, std::vector<std::size_t>& staged);
  void mark_written(std::size_t file) noexcept;
  bool take(std::size_t file) noexcept;

  io::Io* m_io;
  std::vector<FileRewrite> m_closed;  // each written only by whoever took it
  std::unique_ptr<std::atomic<FileState>[]> m_states;
  // Main thread only, made at the first `take_over`.
  analysis::TextMap<std::size_t> m_by_path;
  std::string m_old_name;
  std::string m_new_name;
  RenameOutcome m_outcome;
  std::vector<std::string> m_tab_files;
  std::atomic<std::size_t> m_next{0};
  std::atomic<std::size_t> m_done{0};
  std::atomic<std::size_t> m_running{0};  // threads not yet past their folders' flush
  std::vector<io::Thread> m_threads;
};

}  // namespace bh::app
