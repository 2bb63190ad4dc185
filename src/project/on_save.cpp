#include "project/on_save.h"

#include "io/file_util.h"
#include "io/log.h"
#include "io/paths.h"
#include "project/documents.h"
#include "project/project_paths.h"

namespace bh::project {

namespace {

// Whether the file on disk is still the text the tab last read or wrote. A file that
// cannot be read (gone, or no regular file) holds no text to lose; the write itself
// decides what becomes of it.
bool disk_holds_saved_text(const SaveContext& context, const Tab& tab) {
  Result<std::string> disk = read_document_text(context.io, tab.path);
  return !disk || !differs_from_saved(context.cache, tab.path, *disk);
}

// A tab's folder that was removed while the tab stayed open (a folder deleted in a file
// manager, a branch switched) is made again, so the text has somewhere to go, but only
// inside an open project that still exists: a path elsewhere, or a project that is gone
// altogether, is not rebuilt on a guess. The folder made, or empty when none was needed.
Result<std::string> recreate_missing_folder(const SaveContext& context, std::string_view path) {
  const std::string_view folder = io::path_dir_name(path);
  if (context.project_root.empty() || folder.empty() || !path_is_within(path, context.project_root)) return std::string();
  const Result<io::PathInfo> info = context.io.path_info(folder);
  if (info || info.error() != Error::FileNotFound) return std::string();
  const Result<io::PathInfo> root = context.io.path_info(context.project_root);
  if (!root || root->kind != io::EntryKind::directory) return std::string();
  BH_TRY(io::make_folder_for_write(context.io, context.project_root, path, io::LogScope::tabs));
  io::log_info(io::LogScope::tabs, "recreated folder {} for {}", folder, path);
  return std::string(folder);
}

}  // namespace

Result<SaveReport> on_save(const SaveContext& context, Tab& tab) {
  if (is_builtin_path(tab.path)) return fail(Error::ReadOnly);
  if (context.disk_change == DiskChange::refuse && !disk_holds_saved_text(context, tab)) {
    return fail(MODIFIED_ON_DISK);
  }
  const bool state_file =
      !context.project_root.empty() && path_is_within(tab.path, brackle_path(context.project_root));
  BH_TRY_ASSIGN(std::string text, document_text(tab.path, *tab.buffer));
  SaveReport report;
  BH_TRY_ASSIGN(report.recreated_folder, recreate_missing_folder(context, tab.path));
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
  return report;
}

}  // namespace bh::project
