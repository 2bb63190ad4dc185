#pragma once
// The work the analysis does off the main thread, one job at a time:
//
// - build: when a project opens, load the stored hashes and detect the changes against
//   them (reading and hashing every source file, and writing `file_hashes.json` when
//   anything changed), with the scan lent to the job; then index every source file into a
//   private index (counting each file on the progress counter), hand the index over with
//   the scan, and compile every file as a root and check its spelling;
// - rescan: every two seconds, and after the workbench saved files, detect what changed on
//   disk (over the whole project, or over what the folder watch named) and analyse just
//   those files (index, compile, spelling), with the scan itself lent
//   to the job and handed back; when anything changed, or the main thread recorded files
//   since the hashes were last written, the job also writes them to `file_hashes.json`;
// - diagnose: compile given roots again (the roots that include a file that changed) and
//   check the spelling of given files.
//
// A job owns everything it works on. It reads nothing the main thread writes while it
// runs: its inputs are copies or were moved in (the dictionary, which never changes once
// built, is shared), and what it produces reaches the main thread through the worker's
// hand-over, where the main thread files it into the live records.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/diagnostics.h"
#include "analysis/project_scan.h"
#include "analysis/spelling.h"
#include "analysis/symbol_index.h"
#include "io/io.h"

namespace bh::analysis {

enum class JobKind : std::uint8_t { build, rescan, diagnose };

// Paths kept sorted, so that a long list is searched by halving and built without a node
// per path.
class SortedPaths {
 public:
  void add(std::vector<std::string> paths);
  bool contains(std::string_view path) const noexcept;
  bool empty() const noexcept { return m_paths.empty(); }

 private:
  std::vector<std::string> m_paths;
};

// What a job's spell checks use, as the main thread had it when the job started.
struct SpellInput {
  bool enabled = true;
  std::shared_ptr<const Dictionary> dictionary;  // loaded by the job when null and needed
  TextSet ignored;
};

// The spelling entries a job found, per file it checked (a file without findings has an
// empty list, so that its old entries go).
struct SpellingFound {
  std::vector<std::string> checked;
  Diagnostics entries;
};

struct AnalysisJob {
  // A rescan's index only carries the changed files' lists to the live index, which files
  // them one by one: it keeps no table of names.
  explicit AnalysisJob(io::Io& io, JobKind job_kind)
      : kind(job_kind), index(io, job_kind == JobKind::rescan ? IndexNames::none : IndexNames::kept) {}

  JobKind kind;

  // Inputs.
  std::vector<std::string> paths;        // build: every source file (the walk's); diagnose: the roots to compile
  std::vector<std::string> spell_paths;  // diagnose: the files to check again
  SpellInput spelling;
  // Lent by the main thread: build: the open project's, handed back with the index;
  // rescan: handed back with the result.
  ProjectScan scan;
  // rescan: the main thread recorded saved files in the scan since the hashes were last
  // written, so they are written even when the walk finds nothing.
  bool hashes_stale = false;
  // rescan: files the workbench wrote itself from another thread before the walk began.
  SortedPaths bulk_written;
  // rescan: the paths the folder watch named since the last walk, when it can vouch for
  // every change (only those are looked at); none for a walk over the whole project.
  std::optional<std::vector<std::string>> named;
  // rescan: `named` is taken from the scan's watch on the worker. The changes are taken
  // on every rescan, so that what a whole walk is about to see anyway is not looked at once
  // more by the next one; with `full_walk`, or when the watch lost events (`watch_lost`,
  // a result), the rescan walks the whole project.
  bool take_watch_changes = false;
  bool full_walk = false;
  bool watch_lost = false;

  // Results.
  SymbolIndex index;                // build: every file; rescan: the changed files
  std::vector<RootCompile> compiles;  // in the order compiled
  SpellingFound spelling_found;
  Status scan_status;  // rescan: the change detection's outcome
  ChangeSet changes;   // rescan: views the keys of `scan`
  // OutOfMemory when the job was cut short: nothing it made is filed, only the scan it
  // was lent comes back.
  Status status;
};

// What a running job tells the main thread before it ends.
class JobReport {
 public:
  virtual ~JobReport() = default;
  // The build's walk found this many source files to index.
  virtual void files_found(std::uint32_t count) = 0;
  // One more file of the build's index is done.
  virtual void file_indexed() = 0;
  // The build's index is complete, and the scan its walk made is handed back with it; the
  // job goes on with the compiles and spell checks.
  virtual void index_done(SymbolIndex index, ProjectScan scan) = 0;
};

// Runs the job on the calling thread.
void run_job(io::Io& io, AnalysisJob& job, JobReport& report);

}  // namespace bh::analysis
