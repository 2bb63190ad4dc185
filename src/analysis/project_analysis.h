#pragma once
// The project analysis as the application drives it: the scan with its content hashes, the
// live symbol index, the diagnostics store, the spell sets, the hover popup and the
// worker, with the operations of opening, refreshing and closing a project and the tick's
// share. Main thread only; the worker's jobs get copies (analysis_job.h).
//
// Who owns what while a job runs:
// - The first build owns the index until it hands it over, and the compiler diagnostics
//   and spelling until it ends; a diagnose job owns the diagnostics of its roots. A
//   refresh meanwhile detects changes as usual but leaves the owned parts alone and notes
//   the paths; once the job's results are filed, those paths are analysed again, so a file
//   changed while the worker ran never keeps what the worker saw.
// - The first build and a rescan borrow the scan itself: the build until its index is
//   handed over, a rescan until its results are. Nothing on the main thread waits for
//   either, since that would stall the frame: a save meanwhile notes the saved files, and
//   they are analysed once the scan is back; a spell-check setting switched on checks the
//   files then.
// Everything a job produces is filed on the main thread, a slice per tick (at most
// FILING_SLICE of its files' index entries, compiles and spelling checks, and at most
// FILING_SLICE_TIME), so that a job over the whole
// project never stalls a frame; no other job starts until the last slice is filed. A file
// the workbench analyses anew meanwhile (a save) keeps what that analysis found: the
// job's older findings for it are dropped.
//
// A save costs the main thread what the saved files cost, never what the project does: it
// reads and hashes each file it wrote, and indexes, compiles and spell-checks the ones that
// changed at once, so whatever reads the analysis right after (rename, references, the flow
// graph, the marks) sees the saved text. A large file (LARGE_SOURCE_BYTES or more) is the
// exception: the main thread never reads it, and the walk the save asks for analyses it on
// the worker. The roots that include them, the walk over the
// whole project for anything else that changed and writing `file_hashes.json` are the
// worker's; their results arrive through the hand-over.
//
// The walks watch each folder they enter (io/dir_watch.h), and a rescan then looks only at
// what the watch named since the last one, plus the files that have no stamp yet: at rest
// that is nothing, and a rescan costs a look into the watch. The whole project is walked
// again when the watch lost events, every FULL_WALK_PERIOD_MS, and at every rescan once a
// folder could not be watched (the system's limit of watches reached) or when the system
// gives no watch at all.
//
// Opening a project diagnoses every source file, not only the files whose hash changed
// since the last visit: diagnostics are not stored between visits, so a file that still
// has errors would otherwise show none after the project is opened again. Opening reads
// no source file on the main thread: the build's walk reads and hashes them all.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "analysis/analysis_worker.h"
#include "analysis/completion_source.h"
#include "analysis/diagnostics.h"
#include "analysis/hover.h"
#include "analysis/project_scan.h"
#include "analysis/spelling.h"
#include "analysis/symbol_index.h"
#include "io/hash.h"
#include "io/io.h"

namespace bh::analysis {

inline constexpr std::int64_t RESCAN_PERIOD_MS = 2000;
// With a folder watch, a rescan looks only at what the watch named; this often one walks
// the whole project all the same. It is the net under what a watch cannot see: a change
// to the file a link names, a file system that reports nothing (a network mount written
// from another machine). At a minute the walk's cost is a thirtieth of what walking every
// period cost, and a change the watch missed still shows within a minute.
inline constexpr std::int64_t FULL_WALK_PERIOD_MS = 60'000;
// How many of a finished job's results (a file's index entry, a root's compile, a file's
// spelling) one tick files at most, and how long it may take: what a result costs grows
// with its file and with the project (the larger the index's tables, the dearer each
// store), so a slice also ends once FILING_SLICE_TIME has passed, after at least one
// result.
inline constexpr std::size_t FILING_SLICE = 128;
inline constexpr std::chrono::microseconds FILING_SLICE_TIME{4000};
// How many of a rescan's changed files one tick looks up the dependent roots of: a lookup
// is a search by path, far cheaper than filing a result. The slice's time bounds it too.
inline constexpr std::size_t DEPENDENTS_SLICE = 1024;

// The files a rescan found changed or removed on disk, for the application to compare
// with its open tabs.
struct ExternalChanges {
  std::vector<std::string> changed;
  std::vector<std::string> removed;
  bool empty() const noexcept { return changed.empty() && removed.empty(); }
};

// What the tick's look into the worker brought.
struct HandOver {
  bool index_arrived = false;     // the live index became ready (views derived from it rebuild)
  ExternalChanges external;       // a rescan's findings, already filed
};

// The build's progress as the frame shows it ("Indexing: done/total") while `indexing`.
struct IndexProgress {
  bool indexing = false;
  std::uint32_t done = 0;
  std::uint32_t total = 0;
};

class ProjectAnalysis {
 public:
  explicit ProjectAnalysis(io::Io& io);
  ~ProjectAnalysis();
  ProjectAnalysis(const ProjectAnalysis&) = delete;
  ProjectAnalysis& operator=(const ProjectAnalysis&) = delete;

  // Opens the project at `root` (closing any other first) and starts the build on the
  // worker (inline when no thread starts): the stored hashes loaded and the changes
  // detected against them, then the index, the diagnostics and the spelling of every
  // source file.
  void open_project(std::string_view root);
  // Waits for the worker and frees everything of the project.
  void close_project();
  // After the workbench wrote files (`written`, the paths it wrote): each written source
  // file whose content changed is indexed, compiled and checked again at once (the roots
  // that include it follow on the worker); then the worker walks the whole project for
  // anything else that changed and writes the hashes. While a rescan holds the scan the
  // written files wait for its results.
  void refresh_project(std::span<const std::string> written = {});
  // Another thread of the workbench is writing `paths` (a rename's closed files): until
  // `end_bulk_write`, no walk starts, and what a walk finds in those files is never taken
  // for another program's change.
  void begin_bulk_write(std::vector<std::string> paths);
  // They are written: a walk on the worker analyses those that changed (index, compile,
  // spelling) and records their hashes; the results arrive through the hand-over, so the
  // main thread reads none of them.
  void end_bulk_write();

  // The tick's share, every frame: files what the worker handed over and starts the next
  // queued job.
  HandOver poll_hand_over();
  // The tick's share, every frame: once the rescan period has passed (a clock that went
  // back counts as no time), starts a rescan on the worker; its findings arrive through a
  // later `poll_hand_over`.
  void periodic_rescan(std::int64_t now_ms);
  // A refresh has just looked at the disk: the next periodic rescan waits a whole period
  // from `now_ms`.
  void restart_rescan_period(std::int64_t now_ms) noexcept { m_scan.last_scan_ms = now_ms; }
  // The user accepts a marked word: it joins the project's words and the shown document
  // is checked again.
  void add_spelling_word(std::string_view word, std::string_view active_path);
  // The setting changed: every source file is checked again (or loses its marks).
  void set_spell_check_enabled(bool enabled);
  bool spell_check_enabled() const noexcept { return m_spell_enabled; }
  // The popup's content at a text position of a document; none when there is nothing.
  std::optional<HoverContent> hover_request(std::string_view path, std::string_view line_text, std::uint64_t line,
                                            std::uint64_t column);
  HoverInfo& hover() noexcept { return m_hover; }
  const HoverInfo& hover() const noexcept { return m_hover; }

  // Waits for the worker (shutdown) and drops what it made.
  void join_workers();

  // Readers. The index is null until it is ready.
  bool project_loaded() const noexcept { return m_scan.project_loaded; }
  const std::string& project_root() const noexcept { return m_scan.project_root; }
  const SymbolIndex* live_index() const noexcept { return m_index_ready ? &m_index : nullptr; }
  // The live index for the frame's live spans of the shown document.
  SymbolIndex* live_index() noexcept { return m_index_ready ? &m_index : nullptr; }
  // Changes whenever the live index does (hand-over, a file indexed again).
  std::uint64_t index_revision() const noexcept { return m_index_revision; }
  // A job's index entries are being filed, a slice per tick: the index changes at every
  // tick until the last one. What is made from the whole index off the main thread (the
  // flow graph) waits for that, or each slice would have it made again.
  bool filing_index() const noexcept { return m_filing.has_value() && m_filing->next_entry < m_filing->changed.size(); }
  const editor::CompletionSource* completion_source() const noexcept {
    return m_index_ready ? &m_completion : nullptr;
  }
  // The store while a project is open; null otherwise.
  const Diagnostics* diagnostics() const noexcept { return m_scan.project_loaded ? &m_diagnostics : nullptr; }
  const std::vector<FileDiagnostic>* diagnostics_of(std::string_view path) const noexcept;
  IndexProgress progress() const noexcept;
  // A job runs on the worker, or its results are still being filed (they arrive through
  // `poll_hand_over`).
  bool worker_running() const noexcept { return m_worker.running() || m_filing.has_value(); }
  SpellSets& spell_sets() noexcept { return m_spelling; }

 private:
  void take_scan(ProjectScan scan);
  void analyse_written(const std::vector<std::string>& written);
  // A large file the workbench wrote: the next walk reads and analyses it on the worker.
  void leave_to_walk(const std::string& path);
  void analyse_written_during_rescan();
  void start_rescan();
  // Whether the rescan starting now walks the whole project however well the watch
  // vouches for its changes: once every FULL_WALK_PERIOD_MS.
  bool full_walk_due();
  bool scan_lent() const noexcept;
  void begin_filing(std::unique_ptr<AnalysisJob> job);
  // Files what the slice's budget allows, until `until` at most.
  void file_slice(HandOver& outcome, std::chrono::steady_clock::time_point until);
  void finish_filing(HandOver& outcome);
  // What is left of a tick's filing: a count of results and a time.
  struct SliceBudget {
    std::size_t items = 0;
    std::chrono::steady_clock::time_point until;
    bool left() const noexcept { return items > 0 && std::chrono::steady_clock::now() < until; }
  };
  bool file_index_entries(SliceBudget& budget);
  bool file_compiles(SliceBudget& budget);
  bool file_spelling(SliceBudget& budget);
  bool file_dependents(SliceBudget& budget);
  bool file_external_changes(SliceBudget& budget);
  void take_index(SymbolIndex index);
  void analyse_pending_index();
  void analyse_pending_diagnostics();
  void analyse_index(const std::vector<std::string>& changed, const std::vector<std::string>& removed);
  void analyse_diagnostics(const std::vector<std::string>& changed, const std::vector<std::string>& removed);
  void queue_dependents(const std::vector<std::string>& changed, const std::vector<std::string>& removed);
  bool is_own_write(std::string_view path) const;
  void start_queued_job();
  void start(std::unique_ptr<AnalysisJob> job);
  bool diagnostics_owned() const noexcept;
  SpellInput spell_input() const;

  io::Io* m_io;
  ProjectScan m_scan;
  // The open project's folder watch; none without one, or once a walk could not watch a
  // folder. The worker adds folders while a walk it runs holds the scan; the main thread
  // takes the changes only while no job runs.
  std::unique_ptr<io::DirWatch> m_watch;
  // The tick's clock when the last walk over the whole project began; none until the first
  // periodic rescan after opening (the build's walk is one).
  std::optional<std::int64_t> m_full_walk_ms;
  SpellSets m_spelling;
  bool m_spell_enabled = true;
  SymbolIndex m_index;
  bool m_index_ready = false;
  std::uint64_t m_index_revision = 0;
  IndexCompletionSource m_completion{m_index};
  Diagnostics m_diagnostics;
  HoverInfo m_hover;
  AnalysisWorker m_worker;
  // What a job run without a thread brought, filed at once; the next tick reports it.
  HandOver m_carried;
  // A job holds the scan (`m_scan.file_hashes` is empty until it is back).
  bool m_scan_lent = false;
  // The spell check was switched on while the scan was lent.
  bool m_respell_wanted = false;
  // Files changed or removed while a job owned their index or diagnostics.
  std::set<std::string, std::less<>> m_pending_index;
  std::set<std::string, std::less<>> m_pending_diagnostics;
  // Roots to compile again on the worker, and files to check again.
  std::set<std::string, std::less<>> m_queued_roots;
  std::set<std::string, std::less<>> m_queued_spelling;
  // Files the workbench wrote while a job held the scan, with the hash of what it wrote
  // (none when the file could not be read back), recorded once the scan is back. A rescan
  // that finds a file changed to exactly that content found the workbench's own write.
  std::map<std::string, std::optional<std::uint64_t>, std::less<>> m_written_during_rescan;
  // A save asked for a walk over the project; it starts once the worker is free.
  bool m_walk_wanted = false;
  // Files the workbench writes from another thread, and whether it still does. They stay
  // the workbench's own until a walk that started after the writes has been filed.
  SortedPaths m_bulk_written;
  bool m_bulk_writing = false;
  // Saved files were recorded in the scan since `file_hashes.json` was last written.
  bool m_hashes_stale = false;
  // A finished job whose results are being filed, and how far.
  struct Filing {
    std::unique_ptr<AnalysisJob> job;
    std::vector<std::string> changed;  // rescan: the files it found changed
    // rescan: those of them it found as the workbench itself wrote them while it ran
    std::set<std::string, std::less<>> own_writes;
    std::size_t next_entry = 0;
    std::size_t next_compile = 0;
    std::size_t next_spelling = 0;
    // rescan: how many of the changed and removed files have had the roots that load them
    // looked up, those files themselves (views of `changed` and the job's removed paths),
    // and the roots found that are none of them, queued once the last slice is filed.
    std::size_t next_dependent = 0;
    std::unordered_set<std::string_view, io::TextHash, std::equal_to<>> walked;
    std::set<std::string, std::less<>> dependents;
    // rescan: how many of the changed files have been told apart from the workbench's own
    // writes, and those that are other programs' changes.
    std::size_t next_external = 0;
    std::vector<std::string> external;
    // Files analysed anew since the job ended: what it found for them is dropped.
    std::set<std::string, std::less<>> superseded;
  };
  std::optional<Filing> m_filing;
};

}  // namespace bh::analysis
