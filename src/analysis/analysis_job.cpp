/*
 * Carries out one analysis job: run_job picks a build, a rescan or a diagnosis, which takes its
 * input from the AnalysisJob and leaves compiles and spelling results in it. A build hands its
 * index and scan to the report before compiling, so later steps work from job.paths alone. The
 * loops over files call step_aside_for_frame before each file. SortedPaths stands apart as a set
 * of paths kept in a sorted vector.
 */
#include "analysis/analysis_job.h"

#include <algorithm>

#include "io/thread.h"

namespace bh::analysis {

// Leaves the paths sorted and free of duplicates, which the binary search in contains relies on:
// {a, c} plus {c, b} becomes {a, b, c}.
void SortedPaths::add(std::vector<std::string> paths) {
  if (m_paths.empty()) {
    m_paths = std::move(paths);
  } else {
    m_paths.insert(m_paths.end(), std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
  }
  // A rename's files come in path order already.
  if (!std::is_sorted(m_paths.begin(), m_paths.end())) std::sort(m_paths.begin(), m_paths.end());
  // std::unique drops only neighbouring equals, so this must follow the sort.
  m_paths.erase(std::unique(m_paths.begin(), m_paths.end()), m_paths.end());
}

bool SortedPaths::contains(std::string_view path) const noexcept {
  const auto found = std::lower_bound(m_paths.begin(), m_paths.end(), path,
                                      [](const std::string& a, std::string_view b) { return a < b; });
  // lower_bound gives the first path not less than the one sought: "b" in {a, c} lands on c, hence
  // the comparison.
  return found != m_paths.end() && *found == path;
}

namespace {

void check_files(io::Io& io, AnalysisJob& job, const std::vector<std::string>& paths) {
  if (!job.spelling.enabled) return;
  if (!job.spelling.dictionary) job.spelling.dictionary = load_word_list();
  for (const std::string& path : paths) {
    io::step_aside_for_frame();
    // Listed before the check, so a file that adds no entries still counts as checked.
    job.spelling_found.checked.push_back(path);
    check_file_spelling(io, job.spelling_found.entries, path, *job.spelling.dictionary, job.spelling.ignored);
  }
}

void run_build(io::Io& io, AnalysisJob& job, JobReport& report) {
  load_file_hashes(io, job.scan);
  // Written here rather than on the main thread, like a rescan's: the walk reads every file.
  if (Result<ChangeSet> changes = detect_changes(io, job.scan); changes && !changes->empty()) {
    write_file_hashes(io, job.scan);
  }
  // Copied out because the scan is moved away before the compile and spelling loops need the
  // paths.
  job.paths.reserve(job.scan.file_hashes.size());
  for (const auto& [path, entry] : job.scan.file_hashes) job.paths.push_back(path);
  std::sort(job.paths.begin(), job.paths.end());
  report.files_found(static_cast<std::uint32_t>(job.paths.size()));
  for (const std::string& path : job.paths) {
    io::step_aside_for_frame();
    job.index.index_file(path);
    report.file_indexed();
  }
  report.index_done(std::move(job.index), std::move(job.scan));
  for (const std::string& path : job.paths) {
    io::step_aside_for_frame();
    job.compiles.push_back(compile_root(io, path));
  }
  check_files(io, job, job.paths);
}

void run_rescan(io::Io& io, AnalysisJob& job) {
  if (job.take_watch_changes && job.scan.watch != nullptr) {
    io::DirChanges taken = job.scan.watch->take_changes();
    job.watch_lost = taken.lost;
    // After lost changes or for a full walk the taken paths are dropped; if job.named is unset,
    // detect_changes runs instead.
    if (!taken.lost && !job.full_walk) job.named = std::move(taken.paths);
  }
  Result<ChangeSet> changes = job.named ? detect_named_changes(io, job.scan, *job.named) : detect_changes(io, job.scan);
  if (!changes) {
    job.scan_status = fail(changes.error());
    return;
  }
  job.changes = std::move(*changes);
  // Written here rather than when the main thread files the result: the write waits for the
  // disk. Nothing else writes the file while the scan is lent to the job.
  if (!job.changes.empty() || job.hashes_stale) write_file_hashes(io, job.scan);
  // Stale hashes alone cause a write above but no indexing or compiling.
  if (job.changes.empty()) return;
  std::vector<std::string> changed(job.changes.changed.begin(), job.changes.changed.end());
  for (const std::string& path : changed) {
    io::step_aside_for_frame();
    job.index.index_file(path);
    job.compiles.push_back(compile_root(io, path));
  }
  check_files(io, job, changed);
}

// Compiling and spelling follow separate lists here, and the index stays untouched.
void run_diagnose(io::Io& io, AnalysisJob& job) {
  for (const std::string& root : job.paths) {
    io::step_aside_for_frame();
    job.compiles.push_back(compile_root(io, root));
  }
  check_files(io, job, job.spell_paths);
}

}  // namespace

void run_job(io::Io& io, AnalysisJob& job, JobReport& report) {
  switch (job.kind) {
    case JobKind::build: run_build(io, job, report); break;
    case JobKind::rescan: run_rescan(io, job); break;
    case JobKind::diagnose: run_diagnose(io, job); break;
  }
}

}  // namespace bh::analysis
