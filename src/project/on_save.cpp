#include "project/on_save.h"

#include "io/log.h"
#include "project/documents.h"
#include "project/project_paths.h"

namespace bh::project {

bool on_save(const SaveContext& context, Tab& tab) {
  if (is_builtin_path(tab.path)) return false;
  if (!write_document(context.io, tab.path, *tab.buffer)) return false;
  if (context.steps && is_story_path(tab.path)) {
    if (context.settings.format_on_save) {
      context.steps->format_saved(context.io, tab.path, *tab.buffer, context.settings.stamp_ids_on_save,
                                  context.settings.tab_width);
    } else if (context.settings.stamp_ids_on_save) {
      context.steps->stamp_saved(context.io, tab.path, *tab.buffer);
    }
  }
  // After the steps: a replaced text has just marked the tab unsaved through its listener.
  tab.dirty = false;
  set_cached_source(context.cache, tab.path, *tab.buffer);
  io::log_info(io::LogScope::tabs, "saved: {}", tab.path);
  return true;
}

}  // namespace bh::project
