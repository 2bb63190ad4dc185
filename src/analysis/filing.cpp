// Filing what a finished job made into the live records, a slice per tick: a rescan's
// index entries, the roots' compiles and the files' spelling, at most FILING_SLICE of them
// and FILING_SLICE_TIME at a time, in that order; then the roots that include a changed
// file are looked up, DEPENDENTS_SLICE files a tick within the same time, and queued to
// compile again at the end. What the job
// reports as a whole (the removed files, the external changes for the tabs) is filed at
// the start or the end. The old records a slice replaces are freed there, a
// slice's worth at a time too.

#include "analysis/project_analysis.h"

#include "io/log.h"

namespace bh::analysis {

void ProjectAnalysis::begin_filing(std::unique_ptr<AnalysisJob> job) {
  if (!job->status) {
    // A job cut short files nothing of what it made, half of it being missing: only the
    // scan it was lent comes back, and the next rescan walks the project again.
    io::log_error(io::LogScope::project, "analysis job failed: {}", error_name(job->status.error()));
    if (m_scan_lent) take_scan(std::move(job->scan));
    m_hashes_stale = m_hashes_stale || job->hashes_stale;
    return;
  }
  // From a value: clang checks the nested record's default construction while the class
  // around it is still being defined, and then finds none.
  Filing& filing = m_filing.emplace(Filing{});
  AnalysisJob& found = *job;
  filing.job = std::move(job);
  if (found.spelling.dictionary && !m_spelling.dictionary) m_spelling.dictionary = found.spelling.dictionary;
  if (m_spelling.dictionary) m_spelling.loaded = true;
  if (found.kind != JobKind::rescan) return;

  // A watch that lost events made this rescan a whole walk: the minute runs from it.
  if (found.watch_lost) m_full_walk_ms = m_scan.last_scan_ms;
  take_scan(std::move(found.scan));
  // A walk that failed wrote nothing; the next one writes what the saves recorded.
  if (!found.scan_status) m_hashes_stale = m_hashes_stale || found.hashes_stale;
  if (!found.scan_status || found.changes.empty()) return;
  filing.changed.assign(found.changes.changed.begin(), found.changes.changed.end());
  // What the workbench wrote itself is no other program's change: a rename's files, and a
  // file saved while the walk ran that it found with the content the save wrote. The saves
  // are told apart now, since the scan is back and what they wrote is analysed at once.
  for (const std::string& path : filing.changed) {
    if (is_own_write(path)) {
      filing.own_writes.insert(path);
    } else if (!found.bulk_written.contains(path) && !m_bulk_written.contains(path)) {
      io::log_info(io::LogScope::tabs, "external change: {}", path);
    }
  }
  for (const std::string& path : found.changes.removed) io::log_info(io::LogScope::tabs, "external remove: {}", path);
  if (m_index_ready) {
    for (const std::string& path : found.changes.removed) m_index.unindex_file(path);
    if (!found.changes.removed.empty()) ++m_index_revision;
  } else {
    // The build holds the index: its files are indexed again once it is handed over.
    m_pending_index.insert(filing.changed.begin(), filing.changed.end());
    m_pending_index.insert(found.changes.removed.begin(), found.changes.removed.end());
    filing.next_entry = filing.changed.size();
  }
  for (const std::string& path : found.changes.removed) m_diagnostics.remove_file(path);
}

void ProjectAnalysis::file_slice(HandOver& outcome, std::chrono::steady_clock::time_point until) {
  SliceBudget budget{FILING_SLICE, until};
  if (!file_index_entries(budget) || !file_compiles(budget) || !file_spelling(budget)) return;
  SliceBudget lookups{DEPENDENTS_SLICE, until};
  if (!file_dependents(lookups) || !file_external_changes(lookups)) return;
  finish_filing(outcome);
}

bool ProjectAnalysis::file_index_entries(SliceBudget& budget) {
  Filing& filing = *m_filing;
  bool stored = false;
  for (; filing.next_entry < filing.changed.size() && budget.left(); ++filing.next_entry, --budget.items) {
    const std::string& path = filing.changed[filing.next_entry];
    std::optional<FileSymbols> symbols = filing.job->index.take_file(path);
    if (filing.superseded.contains(path)) continue;
    m_index.store_file(path, std::move(symbols).value_or(FileSymbols{}));
    stored = true;
  }
  if (stored) ++m_index_revision;
  return filing.next_entry == filing.changed.size();
}

bool ProjectAnalysis::file_compiles(SliceBudget& budget) {
  Filing& filing = *m_filing;
  std::vector<RootCompile>& compiles = filing.job->compiles;
  // Each root is filed within the slice's time; the files they said something about are
  // gathered once for the slice.
  Diagnostics::TouchedFiles touched;
  for (; filing.next_compile < compiles.size() && budget.left(); ++filing.next_compile, --budget.items) {
    RootCompile& compile = compiles[filing.next_compile];
    // A root that disappeared since would otherwise come back with what it said then.
    if (filing.superseded.contains(compile.root) || !m_scan.file_hashes.contains(compile.root)) continue;
    m_diagnostics.file_root(std::move(compile), touched);
  }
  m_diagnostics.gather_touched(touched);
  return filing.next_compile == compiles.size();
}

bool ProjectAnalysis::file_spelling(SliceBudget& budget) {
  Filing& filing = *m_filing;
  const SpellingFound& found = filing.job->spelling_found;
  for (; filing.next_spelling < found.checked.size() && budget.left(); ++filing.next_spelling, --budget.items) {
    const std::string& path = found.checked[filing.next_spelling];
    if (filing.superseded.contains(path) || !m_scan.file_hashes.contains(path)) continue;
    m_diagnostics.remove_file_diagnostics(path, DiagnosticSource::spelling);
    // The setting may have been switched off, and words accepted, while the job ran.
    const std::vector<FileDiagnostic>* entries = found.entries.file(path);
    if (!m_spell_enabled || !entries) continue;
    for (const FileDiagnostic& entry : *entries) {
      if (!m_spelling.ignored.contains(spelling_key(misspelled_word_of(entry.message)))) m_diagnostics.add(path, entry);
    }
  }
  return filing.next_spelling == found.checked.size();
}

bool ProjectAnalysis::file_dependents(SliceBudget& budget) {
  Filing& filing = *m_filing;
  const std::vector<std::string>& removed = filing.job->changes.removed;
  const std::size_t total = filing.changed.size() + removed.size();
  if (filing.next_dependent == 0 && total > 0) {
    filing.walked.reserve(total);
    filing.walked.insert(filing.changed.begin(), filing.changed.end());
    filing.walked.insert(removed.begin(), removed.end());
  }
  for (; filing.next_dependent < total && budget.left(); ++filing.next_dependent, --budget.items) {
    const std::size_t at = filing.next_dependent;
    const std::string& path = at < filing.changed.size() ? filing.changed[at] : removed[at - filing.changed.size()];
    const std::set<std::string, std::less<>>* loading = m_diagnostics.roots_loading(path);
    if (!loading) continue;
    for (const std::string& root : *loading) {
      if (!filing.walked.contains(root)) filing.dependents.insert(root);
    }
  }
  return filing.next_dependent == total;
}

// After the dependents, which view the changed paths: their strings move on from here.
bool ProjectAnalysis::file_external_changes(SliceBudget& budget) {
  Filing& filing = *m_filing;
  const SortedPaths& bulk_written = filing.job->bulk_written;
  for (; filing.next_external < filing.changed.size() && budget.left(); ++filing.next_external, --budget.items) {
    std::string& path = filing.changed[filing.next_external];
    if (filing.own_writes.contains(path) || bulk_written.contains(path)) continue;
    filing.external.push_back(std::move(path));
  }
  return filing.next_external == filing.changed.size();
}

void ProjectAnalysis::finish_filing(HandOver& outcome) {
  Filing filing = std::move(*m_filing);
  m_filing.reset();
  AnalysisJob& job = *filing.job;
  if (job.kind != JobKind::rescan) {
    analyse_pending_diagnostics();
    return;
  }
  std::vector<std::string>& removed = job.changes.removed;
  // The roots that include a changed file say something else now.
  for (const std::string& root : filing.dependents) {
    if (m_scan.file_hashes.contains(root)) m_queued_roots.insert(root);
  }
  // What the workbench began writing in bulk since the last slice is its own too.
  if (!m_bulk_written.empty()) {
    std::erase_if(filing.external, [&](const std::string& path) { return m_bulk_written.contains(path); });
  }
  outcome.external.changed = std::move(filing.external);
  outcome.external.removed = std::move(removed);
}

}  // namespace bh::analysis
