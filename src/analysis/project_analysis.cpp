/*
 * Drives the main thread's side of the analysis: it lends work to the worker and reconciles the
 * results with what was saved meanwhile. poll_hand_over is the hub, taking back the scan, then the
 * index, then filing a slice, then analysing the saves that waited and starting the next job.
 * Whether a change is analysed at once or only noted depends on m_scan_lent, m_index_ready and
 * diagnostics_owned. Queued compiles and spelling checks go ahead of a wanted walk.
 */
#include "analysis/project_analysis.h"

#include <algorithm>

#include "io/log.h"

namespace bh::analysis {
namespace {

// The views borrow from `paths`, which must outlive them.
std::vector<std::string_view> path_views(const std::vector<std::string>& paths) { return {paths.begin(), paths.end()}; }

void merge(HandOver& into, HandOver&& from) {
  into.index_arrived = into.index_arrived || from.index_arrived;
  for (std::string& path : from.external.changed) into.external.changed.push_back(std::move(path));
  for (std::string& path : from.external.removed) into.external.removed.push_back(std::move(path));
}

}  // namespace

ProjectAnalysis::ProjectAnalysis(io::Io& io) : m_io(&io), m_index(io), m_worker(io) {}

// A job holds a raw pointer to m_watch, so the worker is done with before the members go.
ProjectAnalysis::~ProjectAnalysis() { m_worker.discard(); }

void ProjectAnalysis::open_project(std::string_view root) {
  close_project();
  m_scan.project_root = root;
  m_scan.project_loaded = true;
  load_spell_ignore(*m_io, m_spelling, root);
  m_watch = m_io->make_dir_watch();
  // The build walks the project for the hashes on the worker, with the scan lent to it.
  auto job = std::make_unique<AnalysisJob>(*m_io, JobKind::build);
  job->scan.project_root = m_scan.project_root;
  job->scan.project_loaded = true;
  job->scan.watch = m_watch.get();
  job->spelling = spell_input();
  // Set before start(): without a thread, start() runs the job and polls at once, and take_scan
  // must find the flag already set to clear it. Setting it afterwards would leave the scan marked
  // as lent with no job to return it.
  m_scan_lent = true;
  start(std::move(job));
}

void ProjectAnalysis::close_project() {
  // Comes first because a running job may still use m_watch, which is freed below.
  m_worker.discard();
  m_filing.reset();
  m_scan_lent = false;
  m_respell_wanted = false;
  m_carried = {};
  m_scan = ProjectScan{};
  m_watch.reset();
  m_full_walk_ms.reset();
  m_index = SymbolIndex(*m_io);
  m_index_ready = false;
  // The revision counts on instead of returning to 0, so anything derived from the closed
  // project's index sees a change.
  ++m_index_revision;
  m_diagnostics.clear();
  m_spelling.ignored.clear();
  m_hover.lines.clear();
  m_hover.state = HoverState::hidden;
  m_pending_index.clear();
  m_pending_diagnostics.clear();
  m_queued_roots.clear();
  m_queued_spelling.clear();
  m_written_during_rescan.clear();
  m_walk_wanted = false;
  m_bulk_written = {};
  // An end_bulk_write that arrives after the project closed then does nothing.
  m_bulk_writing = false;
  m_hashes_stale = false;
}

void ProjectAnalysis::refresh_project(std::span<const std::string> written) {
  if (!m_scan.project_loaded) return;
  m_walk_wanted = true;
  if (scan_lent()) {
    for (const std::string& path : written) {
      bool large = false;
      // The content is hashed now, while it is what the workbench wrote, so that is_own_write can
      // later compare it with what the rescan saw. A second save of the same file replaces the
      // first hash.
      std::optional<std::uint64_t> hash = small_source_hash(*m_io, path, large);
      if (large) {
        leave_to_walk(path);
        continue;
      }
      m_written_during_rescan.insert_or_assign(path, hash);
    }
    return;
  }
  analyse_written({written.begin(), written.end()});
  start_queued_job();
}

void ProjectAnalysis::begin_bulk_write(std::vector<std::string> paths) {
  if (!m_scan.project_loaded) return;
  m_bulk_written.add(std::move(paths));
  m_bulk_writing = true;
}

void ProjectAnalysis::end_bulk_write() {
  if (!m_bulk_writing) return;
  m_bulk_writing = false;
  m_walk_wanted = true;
  start_queued_job();
}

void ProjectAnalysis::leave_to_walk(const std::string& path) {
  // The walk finds the change and analyses the file on the worker; the workbench wrote it,
  // so it is no other program's change.
  m_bulk_written.add({path});
  m_walk_wanted = true;
}

void ProjectAnalysis::analyse_written(const std::vector<std::string>& written) {
  std::vector<std::string> changed;
  std::vector<std::string> removed;
  for (const std::string& path : written) {
    switch (scan_written_file(*m_io, m_scan, path)) {
      case WrittenScan::changed: changed.push_back(path); break;
      case WrittenScan::removed: removed.push_back(path); break;
      case WrittenScan::large: leave_to_walk(path); break;
      case WrittenScan::unchanged:
      case WrittenScan::not_a_source: break;
    }
  }
  // Files that turned out large have already been left to the walk, so there may be nothing to do
  // here although something changed.
  if (changed.empty() && removed.empty()) return;
  m_hashes_stale = true;
  // The results still being filed were made from the older text, so these files are marked before
  // they are analysed anew.
  if (m_filing) {
    m_filing->superseded.insert(changed.begin(), changed.end());
    m_filing->superseded.insert(removed.begin(), removed.end());
  }
  analyse_index(changed, removed);
  analyse_diagnostics(changed, removed);
}

void ProjectAnalysis::analyse_written_during_rescan() {
  if (m_written_during_rescan.empty() || scan_lent()) return;
  // Emptying the map means is_own_write answers false for every path from here on. The hashes are
  // not needed further, since analyse_written looks at each file again.
  const auto written = std::exchange(m_written_during_rescan, {});
  std::vector<std::string> paths;
  paths.reserve(written.size());
  for (const auto& [path, hash] : written) paths.push_back(path);
  analyse_written(paths);
}

HandOver ProjectAnalysis::poll_hand_over() {
  // Starts from what a job run without a thread brought since the last tick.
  HandOver outcome = std::exchange(m_carried, HandOver{});
  Delivery delivery = m_worker.poll();
  // The scan has to be back before the index is taken: analyse_pending_index asks file_hashes
  // which files exist, and against the empty map of a lent scan it would unindex every pending
  // path.
  if (delivery.scan) take_scan(std::move(*delivery.scan));
  if (delivery.index) {
    take_index(std::move(*delivery.index));
    outcome.index_arrived = true;
  }
  // Beginning a filing sorts out a rescan's changes, which counts against the tick's slice.
  const auto until = std::chrono::steady_clock::now() + FILING_SLICE_TIME;
  if (delivery.finished) begin_filing(std::move(delivery.finished));
  if (m_filing) file_slice(outcome, until);
  analyse_written_during_rescan();
  // Without a thread this polls again from inside start(); what that brings goes to m_carried and
  // is reported by the next tick, not in this outcome.
  start_queued_job();
  return outcome;
}

void ProjectAnalysis::periodic_rescan(std::int64_t now_ms) {
  if (!m_scan.project_loaded) return;
  if (now_ms < m_scan.last_scan_ms) {
    // The clock went back: the period starts again from now rather than from a time that
    // may lie hours ahead.
    m_scan.last_scan_ms = now_ms;
    return;
  }
  // With the last scan at 10000, a tick at 11500 waits and one at 12000 may start. A busy worker
  // leaves last_scan_ms alone, so an overdue rescan starts at the first tick that finds it free.
  if (now_ms - m_scan.last_scan_ms < RESCAN_PERIOD_MS || worker_running() || m_bulk_writing) return;
  m_scan.last_scan_ms = now_ms;
  start_rescan();
}

void ProjectAnalysis::start_rescan() {
  // Any rescan is the walk a save asked for, as long as it starts after the save.
  m_walk_wanted = false;
  auto job = std::make_unique<AnalysisJob>(*m_io, JobKind::rescan);
  job->scan.project_root = m_scan.project_root;
  job->scan.project_loaded = true;
  job->scan.file_hashes = std::move(m_scan.file_hashes);
  // A moved-from map has no promised content, so it is set to empty explicitly; lookups while the
  // scan is away then find nothing.
  m_scan.file_hashes = FileHashMap{};
  job->scan.watch = m_watch.get();
  // The watch's changes are read on the worker: after a rename they are tens of
  // thousands of events, a long turn's reading on the main thread.
  job->take_watch_changes = m_watch != nullptr;
  // Without a watch full_walk_due is not called, so its period does not advance.
  job->full_walk = job->take_watch_changes && full_walk_due();
  // This job takes over the note that the hashes are stale; a save from now on raises it again for
  // the next rescan.
  job->hashes_stale = std::exchange(m_hashes_stale, false);
  job->spelling = spell_input();
  // Once this walk is filed, the bulk writes are its changes like any other.
  job->bulk_written = std::exchange(m_bulk_written, {});
  m_scan_lent = true;
  start(std::move(job));
}

bool ProjectAnalysis::scan_lent() const noexcept { return m_scan_lent; }

bool ProjectAnalysis::full_walk_due() {
  const std::int64_t now_ms = m_scan.last_scan_ms;
  // The first call only sets the starting point. Started at 2000, a rescan at 60000 is 58000 in
  // and not due, while one at 62000 is. A clock that went back starts the period again.
  if (!m_full_walk_ms || now_ms < *m_full_walk_ms) m_full_walk_ms = now_ms;
  if (now_ms - *m_full_walk_ms < FULL_WALK_PERIOD_MS) return false;
  m_full_walk_ms = now_ms;
  return true;
}

void ProjectAnalysis::take_scan(ProjectScan scan) {
  // Only the hashes are taken over; the root and the loaded flag in m_scan stayed in place while
  // the scan was lent.
  m_scan.file_hashes = std::move(scan.file_hashes);
  m_scan_lent = false;
  if (scan.watch_failed && m_watch) {
    // Some folder goes unwatched: from now on every rescan walks the whole project.
    io::log_info(io::LogScope::project, "folder watch incomplete: every rescan walks the project");
    m_watch.reset();
  }
  // The setting was switched on while the scan was away: every file it knows is checked.
  if (std::exchange(m_respell_wanted, false) && m_spell_enabled) {
    for (const auto& [path, entry] : m_scan.file_hashes) m_queued_spelling.insert(path);
  }
}

void ProjectAnalysis::add_spelling_word(std::string_view word, std::string_view active_path) {
  if (!m_scan.project_loaded) return;
  (void)accept_spelling_word(*m_io, m_spelling, m_scan.project_root, word);
  if (active_path.empty()) return;
  // Only the shown document is checked here; this call leaves the marks of the other files as they
  // are.
  const std::string_view changed[] = {active_path};
  check_spelling(*m_io, m_diagnostics, m_spelling, m_spell_enabled, m_scan.project_root, changed, {});
}

void ProjectAnalysis::set_spell_check_enabled(bool enabled) {
  if (enabled == m_spell_enabled) return;
  m_spell_enabled = enabled;
  if (!m_scan.project_loaded) return;
  if (!enabled) {
    // The files' marks go from the store, whoever knows the files: a job's findings are
    // filed only while the setting is on.
    std::vector<std::string> marked;
    for (const auto& [path, entries] : m_diagnostics.files()) marked.push_back(path);
    check_spelling(*m_io, m_diagnostics, m_spelling, false, m_scan.project_root, path_views(marked), {});
    m_queued_spelling.clear();
    m_respell_wanted = false;
    return;
  }
  // While a job holds the scan, the files are checked once it is back.
  if (scan_lent()) {
    m_respell_wanted = true;
    return;
  }
  for (const auto& [path, entry] : m_scan.file_hashes) m_queued_spelling.insert(path);
  start_queued_job();
}

std::optional<HoverContent> ProjectAnalysis::hover_request(std::string_view path, std::string_view line_text,
                                                           std::uint64_t line, std::uint64_t column) {
  // Until the index is ready its pointer is null, and without a project so is that of the
  // diagnostics, so hover_content has to cope with either.
  const HoverSources sources{live_index(), diagnostics(), &m_spelling};
  return hover_content(sources, path, line_text, line, column);
}

// Only the worker's job and its unfiled results go; the rest of the project's state stays until
// close_project.
void ProjectAnalysis::join_workers() {
  m_worker.discard();
  m_filing.reset();
}

const std::vector<FileDiagnostic>* ProjectAnalysis::diagnostics_of(std::string_view path) const noexcept {
  return m_scan.project_loaded ? m_diagnostics.file(path) : nullptr;
}

IndexProgress ProjectAnalysis::progress() const noexcept {
  IndexProgress progress;
  // Turns false as soon as the index is taken, even while the build goes on with diagnostics and
  // spelling.
  progress.indexing = m_worker.running() && m_worker.kind() == JobKind::build && !m_index_ready;
  progress.done = m_worker.done();
  progress.total = m_worker.total();
  return progress;
}

void ProjectAnalysis::start(std::unique_ptr<AnalysisJob> job) {
  if (m_worker.start(std::move(job))) return;
  // No thread: the job already ran here; its filing begins at once, and the next tick
  // reports what the first slice brought.
  merge(m_carried, poll_hand_over());
}

// True only when the scan holds exactly the content the workbench saved. If another program
// changed the file after the save, the hashes differ and the change counts as foreign, as it does
// when the saved file could not be read back. The scan must be back, since a lent one has no
// hashes.
bool ProjectAnalysis::is_own_write(std::string_view path) const {
  const auto written = m_written_during_rescan.find(path);
  if (written == m_written_during_rescan.end() || !written->second) return false;
  const auto found = m_scan.file_hashes.find(path);
  return found != m_scan.file_hashes.end() && found->second.hash == *written->second;
}

void ProjectAnalysis::take_index(SymbolIndex index) {
  // Assigned in place, since live_index hands out the address of m_index.
  m_index = std::move(index);
  m_index_ready = true;
  ++m_index_revision;
  analyse_pending_index();
}

void ProjectAnalysis::analyse_pending_index() {
  const auto pending = std::exchange(m_pending_index, {});
  for (const std::string& path : pending) {
    // The scan as it stands now decides, not how the path was noted: a file removed and then
    // written again while the build ran is indexed.
    if (m_scan.file_hashes.contains(path)) {
      m_index.index_file(path);
    } else {
      m_index.unindex_file(path);
    }
  }
  if (!pending.empty()) ++m_index_revision;
}

void ProjectAnalysis::analyse_pending_diagnostics() {
  // Emptied first, because analyse_diagnostics puts the paths back into this set if a job owns the
  // diagnostics again.
  const auto pending = std::exchange(m_pending_diagnostics, {});
  std::vector<std::string> changed;
  std::vector<std::string> removed;
  for (const std::string& path : pending) (m_scan.file_hashes.contains(path) ? changed : removed).push_back(path);
  if (!pending.empty()) analyse_diagnostics(changed, removed);
}

void ProjectAnalysis::analyse_index(const std::vector<std::string>& changed, const std::vector<std::string>& removed) {
  if (!m_index_ready) {
    m_pending_index.insert(changed.begin(), changed.end());
    m_pending_index.insert(removed.begin(), removed.end());
    return;
  }
  for (const std::string& path : changed) m_index.index_file(path);
  for (const std::string& path : removed) m_index.unindex_file(path);
  // One step covers the whole batch, so views built from the index are made again once and not per
  // file.
  ++m_index_revision;
}

void ProjectAnalysis::analyse_diagnostics(const std::vector<std::string>& changed,
                                          const std::vector<std::string>& removed) {
  if (diagnostics_owned()) {
    m_pending_diagnostics.insert(changed.begin(), changed.end());
    m_pending_diagnostics.insert(removed.begin(), removed.end());
    return;
  }
  const std::vector<std::string_view> changed_views = path_views(changed);
  m_diagnostics.update_diagnostics(*m_io, changed_views, removed);
  check_spelling(*m_io, m_diagnostics, m_spelling, m_spell_enabled, m_scan.project_root, changed_views, removed);
  // Comes after the update, so the roots are looked up in the store as it now stands.
  queue_dependents(changed, removed);
}

void ProjectAnalysis::queue_dependents(const std::vector<std::string>& changed,
                                       const std::vector<std::string>& removed) {
  std::vector<std::string> joined;
  if (!removed.empty()) {
    // The joined list is built only when something was removed; otherwise `changed` serves without
    // a copy.
    joined = changed;
    joined.insert(joined.end(), removed.begin(), removed.end());
  }
  for (std::string& root : m_diagnostics.dependent_roots(removed.empty() ? changed : joined)) {
    // The store may name a root the scan no longer holds; such a file is not queued for compiling.
    if (m_scan.file_hashes.contains(root)) m_queued_roots.insert(std::move(root));
  }
}

void ProjectAnalysis::start_queued_job() {
  if (worker_running()) return;
  if (m_queued_roots.empty() && m_queued_spelling.empty()) {
    // During a bulk write the wish for a walk stays set, and end_bulk_write comes back here to
    // start it.
    if (m_walk_wanted && !m_bulk_writing) start_rescan();
    return;
  }
  auto job = std::make_unique<AnalysisJob>(*m_io, JobKind::diagnose);
  // The sets hold each path once, so a root touched by several saves is compiled once per job.
  job->paths.assign(m_queued_roots.begin(), m_queued_roots.end());
  job->spell_paths.assign(m_queued_spelling.begin(), m_queued_spelling.end());
  // Cleared before start(): a job run without a thread polls and returns to this method, which
  // would otherwise queue the same paths again and again.
  m_queued_roots.clear();
  m_queued_spelling.clear();
  job->spelling = spell_input();
  start(std::move(job));
}

bool ProjectAnalysis::diagnostics_owned() const noexcept {
  // A rescan does not count, so saves during one still update the diagnostics. Nor does m_filing:
  // while results are being filed, a save is analysed at once and wins through `superseded`.
  return m_worker.running() && m_worker.kind() != JobKind::rescan;
}

SpellInput ProjectAnalysis::spell_input() const {
  SpellInput input;
  // The setting goes along as it stands when the job is made; switching it later does not reach
  // that job.
  input.enabled = m_spell_enabled;
  input.dictionary = m_spelling.dictionary;
  input.ignored = m_spelling.ignored;
  return input;
}

}  // namespace bh::analysis
