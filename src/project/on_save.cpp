#include "project/on_save.h"

#include "io/log.h"
#include "project/documents.h"
#include "project/project_paths.h"

namespace bh::project {

Status on_save(const SaveContext& context, Tab& tab) {
  if (is_builtin_path(tab.path)) return fail(Error::ReadOnly);
  const bool state_file =
      !context.project_root.empty() && path_is_within(tab.path, brackle_path(context.project_root));
  BH_TRY_ASSIGN(std::string text, document_text(tab.path, *tab.buffer));
  BH_TRY(write_document_text(context.io, tab.path, text, state_file ? context.project_root : std::string_view()));
  const std::uint64_t written_revision = tab.buffer->revision();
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
  // The text written is the saved text, unless a step replaced it; a story of many
  // megabytes is then not joined a second time.
  if (tab.buffer->revision() == written_revision) {
    (void)context.cache.store(tab.path, std::move(text));
  } else {
    set_cached_source(context.cache, tab.path, *tab.buffer);
  }
  io::log_info(io::LogScope::tabs, "saved: {}", tab.path);
  return {};
}

}  // namespace bh::project
