#include "app/workspace/rename_job.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "io/file_util.h"
#include "io/log.h"
#include "io/out_of_memory.h"

namespace bh::app {

namespace {

// A few threads: a rewrite waits for its file to reach the disk, and those waits overlap.
constexpr std::size_t REWRITE_THREADS = 4;
// How many files a thread stages before it commits them: their temporaries are written and
// on their way to the disk together, so the flushes that follow mostly find their data
// already written and wait for the disk about once, not once per file. It bounds the files
// a thread holds open.
constexpr std::size_t STAGED_FILES = 64;

// Reads the file and applies its replacements from the last to the first; the new text,
// when anything was replaced.
std::optional<std::string> rewrite_text(io::Io& io, FileRewrite& file, std::string_view old_name,
                                        std::string_view new_name) {
  Result<std::string> text = io::read_regular_file(io, file.path);
  if (!text) {
    io::log_warning(io::LogScope::actions, "rename: read {} failed: {}", file.path, error_name(text.error()));
    file.kept_old_text = true;
    return std::nullopt;
  }
  // Lines are the pieces between line feeds; a carriage return stays in its line.
  std::vector<std::string> lines;
  for (std::size_t at = 0;;) {
    const std::size_t feed = text->find('\n', at);
    lines.emplace_back(text->substr(at, feed == std::string::npos ? std::string::npos : feed - at));
    if (feed == std::string::npos) break;
    at = feed + 1;
  }
  for (const RenameSpot& spot : file.spots) {
    if (spot.line >= lines.size() || !holds_name_at(lines[spot.line], spot.column, old_name)) {
      ++file.skipped;
      continue;
    }
    lines[spot.line].replace(spot.column, old_name.size(), new_name);
    ++file.replaced;
  }
  if (file.replaced == 0) return std::nullopt;
  std::string rewritten;
  rewritten.reserve(text->size() + file.replaced * new_name.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) rewritten += '\n';
    rewritten += lines[i];
  }
  return rewritten;
}

}  // namespace

bool holds_name_at(std::string_view line, std::uint64_t column, std::string_view name) noexcept {
  return column <= line.size() && line.size() - column >= name.size() && line.substr(column, name.size()) == name;
}

RenameJob::RenameJob(io::Io& io, std::vector<FileRewrite> closed, std::string old_name, std::string new_name,
                     RenameOutcome outcome, std::vector<std::string> tab_files)
    : m_io(&io),
      m_closed(std::move(closed)),
      m_states(std::make_unique<std::atomic<FileState>[]>(m_closed.size())),
      m_old_name(std::move(old_name)),
      m_new_name(std::move(new_name)),
      m_outcome(std::move(outcome)),
      m_tab_files(std::move(tab_files)) {
  for (std::size_t i = 0; i < m_closed.size(); ++i) m_states[i].store(FileState::waiting, std::memory_order_relaxed);
}

RenameJob::~RenameJob() {
  for (io::Thread& thread : m_threads) thread.join();
}

void RenameJob::start() {
  const std::size_t count = std::min(REWRITE_THREADS, m_closed.size());
  for (std::size_t i = 0; i < count; ++i) {
    m_running.fetch_add(1, std::memory_order_relaxed);
    Result<io::Thread> thread = io::spawn_thread([this] {
      struct Leaving {
        std::atomic<std::size_t>& running;
        ~Leaving() { running.fetch_sub(1, std::memory_order_release); }
      } leaving{m_running};
      run_thread();
    }, io::ThreadPriority::background);
    if (!thread) {
      m_running.fetch_sub(1, std::memory_order_relaxed);
      break;
    }
    m_threads.push_back(std::move(*thread));
  }
  // Without a thread of its own the rename runs here, as it would have all at once.
  if (m_threads.empty()) run_thread();
}

bool RenameJob::take(std::size_t file) noexcept {
  FileState expected = FileState::waiting;
  return m_states[file].compare_exchange_strong(expected, FileState::taken, std::memory_order_acq_rel);
}

void RenameJob::run_thread() {
  // The folders this thread wrote into are flushed once, when it has no file left: each
  // file is on disk under its name as soon as its commit returns, and a flush of the
  // folder per few files cost the rename a disk flush in every nine.
  //
  // A crash keeps each file whole: a file's new text replaces its old one only by a rename
  // of a temporary that has been flushed in full (the batch's commit), so a file holds its
  // old text or its new one, never part of either. Staging many files first changes only
  // when the flushes wait, not what they promise.
  //
  // A thread that runs out of memory ends the rename there: the files it staged, the one
  // it was rewriting and those no thread has taken yet keep their old texts (the batch
  // removes the temporaries it never committed) and are reported not renamed.
  std::vector<std::size_t> staged;  // in staging order, as the commit gives its results
  std::optional<std::size_t> rewriting;
  const Status ran = io::out_of_memory_boundary([&] {
    io::AtomicWriteBatch folders(*m_io, io::LogScope::actions);
    for (std::size_t file = m_next.fetch_add(1); file < m_closed.size(); file = m_next.fetch_add(1)) {
      if (!take(file)) continue;  // the main thread took it over
      rewriting = file;
      if (std::optional<std::string> text = rewrite_text(*m_io, m_closed[file], m_old_name, m_new_name)) {
        folders.stage(m_closed[file].path, *text);
        staged.push_back(file);
        rewriting.reset();
        if (staged.size() == STAGED_FILES) commit_staged(folders, staged);
      } else {
        rewriting.reset();
        mark_written(file);  // nothing to write
      }
    }
    commit_staged(folders, staged);
    folders.finish();
  });
  if (ran) return;
  const auto keep_old_text = [this](std::size_t file) noexcept {
    m_closed[file].replaced = 0;
    m_closed[file].kept_old_text = true;
    mark_written(file);
  };
  for (const std::size_t file : staged) keep_old_text(file);
  if (rewriting) keep_old_text(*rewriting);
  for (std::size_t file = m_next.fetch_add(1); file < m_closed.size(); file = m_next.fetch_add(1)) {
    if (take(file)) keep_old_text(file);
  }
}

void RenameJob::commit_staged(io::AtomicWriteBatch& folders, std::vector<std::size_t>& staged) {
  const std::vector<Status> written = folders.commit();
  for (std::size_t i = 0; i < staged.size(); ++i) {
    if (!written[i]) {
      // The file kept its old text; the failed write is logged with its cause.
      m_closed[staged[i]].replaced = 0;
      m_closed[staged[i]].kept_old_text = true;
    }
    mark_written(staged[i]);
  }
  staged.clear();
}

void RenameJob::mark_written(std::size_t file) noexcept {
  m_states[file].store(FileState::written, std::memory_order_release);
  m_done.fetch_add(1, std::memory_order_acq_rel);
}

void RenameJob::rewrite_file(std::size_t file, io::AtomicWriteBatch& folders) {
  if (std::optional<std::string> text = rewrite_text(*m_io, m_closed[file], m_old_name, m_new_name)) {
    if (!folders.write(m_closed[file].path, *text)) {
      // The file kept its old text; the failed write is logged with its cause.
      m_closed[file].replaced = 0;
      m_closed[file].kept_old_text = true;
    }
  }
  mark_written(file);
}

void RenameJob::take_over(std::string_view path) {
  auto settle = [&](std::size_t file) {
    if (take(file)) {
      io::AtomicWriteBatch folder(*m_io, io::LogScope::actions);
      rewrite_file(file, folder);
      folder.finish();
      return;
    }
    // Its thread has it: the commit of the few files staged with it.
    while (m_states[file].load(std::memory_order_acquire) != FileState::written) std::this_thread::yield();
  };
  if (m_by_path.empty()) {
    for (std::size_t i = 0; i < m_closed.size(); ++i) m_by_path.emplace(m_closed[i].path, i);
  }
  if (auto found = m_by_path.find(path); found != m_by_path.end()) settle(found->second);
  // The files below a folder.
  std::string folder(path);
  if (!folder.ends_with('/')) folder += '/';
  for (std::size_t file = 0; file < m_closed.size(); ++file) {
    if (m_closed[file].path.starts_with(folder)) settle(file);
  }
}

std::vector<std::string> RenameJob::closed_paths() const {
  std::vector<std::string> paths;
  paths.reserve(m_closed.size());
  for (const FileRewrite& file : m_closed) paths.push_back(file.path);
  return paths;
}

RenameOutcome RenameJob::finish() {
  for (io::Thread& thread : m_threads) thread.join();
  m_threads.clear();
  std::vector<std::string>& files = m_outcome.files;
  const auto tabs_end = static_cast<std::ptrdiff_t>(files.size());
  files.reserve(files.size() + m_closed.size());
  for (FileRewrite& file : m_closed) {
    m_outcome.replaced += file.replaced;
    m_outcome.skipped += file.skipped;
    (file.kept_old_text ? m_outcome.not_renamed : files).push_back(std::move(file.path));
  }
  // The tabs' files and the closed ones, each in the plan's path order: one list in order.
  const auto middle = files.begin() + tabs_end;
  if (std::is_sorted(files.begin(), middle) && std::is_sorted(middle, files.end())) {
    std::inplace_merge(files.begin(), middle, files.end());
  } else {
    std::sort(files.begin(), files.end());
  }
  return std::move(m_outcome);
}

}  // namespace bh::app
