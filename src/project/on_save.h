#pragma once
// The on-save hook: every way of saving a tab ends here. It writes the tab's text to its
// file, then, for story sources, formats or stamps the file as the settings ask (through
// the steps the localization library provides), makes the written text the source cache's
// saved text, clears the tab's unsaved flag and logs "saved: <path>" in scope tabs.
// Built-in documents are never saved. Main thread only.

#include "config/settings.h"
#include "io/io.h"
#include "project/save_steps.h"
#include "project/source_cache.h"
#include "project/tabs.h"

namespace bh::project {

struct SaveContext {
  io::Io& io;
  SourceCache& cache;
  const config::LiveSettings& settings;  // format_on_save, stamp_ids_on_save, tab_width
  // The format and stamp steps; none skips both, exactly as when both settings are off.
  SaveSteps* steps = nullptr;
  // The open project's root (empty without one): a file inside its `.brackle` folder is
  // project state, written only as a real entry there, never through a link.
  std::string_view project_root;
};

// Success when the file was written. A failed write (logged by the writer) stops the save
// with its error: the tab stays unsaved, the cache keeps the old saved text and nothing
// more is logged. A failed format or stamp step is logged by the step and the save
// completes. ReadOnly, with nothing done, for a built-in document.
Status on_save(const SaveContext& context, Tab& tab);

}  // namespace bh::project
