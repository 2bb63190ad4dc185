#pragma once
// The on-save hook: every way of saving a tab ends here. It writes the tab's text to its
// file, then, for story sources, formats or stamps the file as the settings ask (through
// the steps the localization library provides), makes the written text the source cache's
// saved text, clears the tab's unsaved flag and logs "saved: <path>" in scope tabs.
// Built-in documents are never saved. Main thread only.
//
// A save never overwrites what it has not seen: before it writes, the file on disk is
// compared with the saved text the tab last read or wrote, and a file another program
// changed meanwhile is left alone until the user has said what to do with it.

#include <string>

#include "config/settings.h"
#include "io/io.h"
#include "project/save_steps.h"
#include "project/source_cache.h"
#include "project/tabs.h"

namespace bh::project {

// The error of a save called off because the file changed on disk since the tab last read
// or wrote it: nothing failed, the user has yet to choose which text stays.
inline constexpr Error MODIFIED_ON_DISK = Error::Canceled;

// What a save does about a file that changed on disk since the tab last read or wrote it.
enum class DiskChange {
  refuse,     // write nothing: MODIFIED_ON_DISK, for the caller to ask the user
  overwrite,  // the user has answered "Save to Disk"
};

struct SaveContext {
  io::Io& io;
  SourceCache& cache;
  const config::LiveSettings& settings;  // format_on_save, stamp_ids_on_save, tab_width
  // The format and stamp steps; none skips both, exactly as when both settings are off.
  SaveSteps* steps = nullptr;
  // The open project's root (empty without one): a file inside its `.brackle` folder is
  // project state, written only as a real entry there, never through a link. A tab whose
  // folder was removed is saved into the folder made anew, while the root itself exists.
  std::string_view project_root;
  DiskChange disk_change = DiskChange::refuse;
};

// What a completed save did besides writing the file.
struct SaveReport {
  // The tab's folder, made anew because it had been removed; empty when it was there.
  std::string recreated_folder;
};

// The report when the file was written. MODIFIED_ON_DISK, with nothing written or logged,
// when the file on disk is not the text the tab last read or wrote (unless `disk_change`
// says overwrite); a file that is gone is no such change, and is written anew. A failed
// write (logged by the writer) stops the save with its error: the tab stays unsaved, the
// cache keeps the old saved text and nothing more is logged. A failed format or stamp step
// is logged by the step and the save completes. ReadOnly, with nothing done, for a
// built-in document.
Result<SaveReport> on_save(const SaveContext& context, Tab& tab);

}  // namespace bh::project
