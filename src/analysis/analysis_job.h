#pragma once
// The work the analysis does off the main thread, one job at a time:
//
// - build: when a project opens, index every known source file into a private index
//   (counting each file on the progress counter), hand the index over, then compile every
//   file as a root and check its spelling;
// - rescan: every two seconds, and after the workbench saved files, detect what changed on
//   disk and analyse just those files (index, compile, spelling), with the scan itself lent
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
#include <string>
#include <vector>

#include "analysis/diagnostics.h"
#include "analysis/project_scan.h"
#include "analysis/spelling.h"
#include "analysis/symbol_index.h"
#include "io/io.h"

namespace bh::analysis {

enum class JobKind : std::uint8_t { build, rescan, diagnose };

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
  explicit AnalysisJob(io::Io& io, JobKind job_kind) : kind(job_kind), index(io) {}

  JobKind kind;

  // Inputs.
  std::vector<std::string> paths;        // build: every known file; diagnose: the roots to compile
  std::vector<std::string> spell_paths;  // diagnose: the files to check again
  SpellInput spelling;
  ProjectScan scan;  // rescan: lent by the main thread, handed back with the result
  // rescan: the main thread recorded saved files in the scan since the hashes were last
  // written, so they are written even when the walk finds nothing.
  bool hashes_stale = false;

  // Results.
  SymbolIndex index;                // build: every file; rescan: the changed files
  std::vector<RootCompile> compiles;  // in the order compiled
  SpellingFound spelling_found;
  Status scan_status;  // rescan: the change detection's outcome
  ChangeSet changes;   // rescan: views the keys of `scan`
};

// What a running job tells the main thread before it ends.
class JobReport {
 public:
  virtual ~JobReport() = default;
  // One more file of the build's index is done.
  virtual void file_indexed() = 0;
  // The build's index is complete; the job goes on with the compiles and spell checks.
  virtual void index_done(SymbolIndex index) = 0;
};

// Runs the job on the calling thread.
void run_job(io::Io& io, AnalysisJob& job, JobReport& report);

}  // namespace bh::analysis
