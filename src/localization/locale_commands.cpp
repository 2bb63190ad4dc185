#include "localization/locale_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "editor/text_buffer.h"
#include "io/bounded_writer.h"
#include "io/file_util.h"
#include "io/log.h"
#include "io/paths.h"
#include "lang/source_path.h"
#include "io/text_writer.h"
#include "localization/csv.h"
#include "localization/csv_export.h"
#include "localization/project_files.h"
#include "localization/stamping.h"
#include "localization/story_file.h"
#include "localization/veskl.h"
#include "project/source_cache.h"

namespace bh::localization {

namespace {

struct StampedFile {
  std::string text;
  bool changed = false;
};

// The file as stored on disk, stamped by the localization walk. A file that cannot be
// stamped (it does not parse, or its tree does not cover it) is named in the log with why,
// as the save's own steps name theirs.
Result<StampedFile> stamp_file_on_disk(io::Io& io, std::string_view path) {
  Result<StampedFile> stamped = [&]() -> Result<StampedFile> {
    BH_TRY_ASSIGN(LoadedFile loaded, load_story_file(io, path));
    StampedFile file;
    BH_TRY_ASSIGN(file.text, stamp_source(io, loaded.source(), loaded.statements(), StampWalk::localization));
    file.changed = file.text != loaded.source();
    return file;
  }();
  if (!stamped) io::log_warning(io::LogScope::vesk, "stamp {} failed: {}", path, error_name(stamped.error()));
  return stamped;
}

// Replaces the buffer's text as one undo step and puts the caret back where it stood,
// clamped to the new text, without a selection.
void replace_keeping_caret(editor::TextBuffer& buffer, std::string_view text) {
  const editor::TextPosition caret = buffer.primary().caret();
  editor::replace_content(buffer, text);
  buffer.primary().set_caret(buffer.clamp(caret));
  buffer.primary().clear_anchor();
}

// Errors of the atomic writer that say the CSV cannot be created where it belongs, as
// against failing while its bytes are written.
bool is_creation_error(Error error) noexcept {
  switch (error) {
    case Error::AccessDenied:
    case Error::ReadOnly:
    case Error::FileNotFound:
    case Error::NotDir:
    case Error::IsDir:
    case Error::NameTooLong:
    case Error::InvalidPath:
    case Error::PathAlreadyExists:
    case Error::NotRegularFile:
      return true;
    default:
      return false;
  }
}

enum class CsvWrite { written, cannot_create, failed };

struct CsvOutcome {
  CsvWrite write = CsvWrite::written;
  Error error = Error::Unexpected;
};

// Exports the CSV of `source_path` over its existing one. The new text is produced in
// memory and replaces the file only once it is complete.
CsvOutcome write_csv(io::Io& io, std::string_view source_path) {
  const std::string csv_path = csv_path_for(source_path);
  Result<std::string> existing = io::read_file(io, csv_path);
  io::StringWriter text;
  const std::optional<std::string_view> current =
      existing ? std::optional<std::string_view>(*existing) : std::nullopt;
  if (Status exported = export_csv(io, source_path, text, current); !exported) {
    io::log_warning(io::LogScope::vesk, "export {} failed: {}", source_path, error_name(exported.error()));
    return {CsvWrite::failed, exported.error()};
  }
  const Status written = io::write_file_atomic(io, csv_path, text.text(), io::LogScope::vesk);
  if (written) return {};
  return {is_creation_error(written.error()) ? CsvWrite::cannot_create : CsvWrite::failed, written.error()};
}

// Appends a failure to a command's combined detail: the name it goes by, ":" and a line
// feed, then its text. What does not fit is dropped.
void append_failure(io::BoundedWriter& combined, std::string_view name, std::string_view text) {
  (void)combined.append(name);
  (void)combined.append(":\n");
  (void)combined.append(text);
}

// The folders and files the story listing could not read count as failures of a command
// over all stories: the stories they may hold were not worked on. Each is named by its
// path below the project.
std::uint64_t append_unread(io::BoundedWriter& combined, std::string_view project_root,
                            const std::vector<UnreadPath>& unread) {
  for (const UnreadPath& path : unread) {
    const std::string name = lang::relative_source_path(project_root, path.path);
    const std::string text = fmt::format("{}: {}\n", path.folder ? "Cannot list folder" : "Cannot read file",
                                         error_name(path.error));
    append_failure(combined, name, text);
  }
  return unread.size();
}

std::string output_folder_for(std::string_view source_path) {
  std::string_view folder = lang::source_folder_part(source_path);
  if (folder.empty()) folder = ".";
  return fmt::format("{}/{}.locales", folder, localization_stem(source_path));
}

}  // namespace

void stamp_ids_command(io::Io& io, const LocaleTarget& target, LocaleStatus& status) {
  if (target.active_path.empty()) return;
  Result<std::string> path = absolute_path(io, target.active_path);
  if (!path) return;
  Result<StampedFile> stamped = stamp_file_on_disk(io, *path);
  if (!stamped) {
    set_locale_status(status, "Stamp failed", StatusKind::problem);
    return;
  }
  if (!stamped->changed) {
    set_locale_status(status, "No changes needed", StatusKind::ok);
    refresh_locale_status(io, status);
    return;
  }
  if (!io::write_file_atomic(io, *path, stamped->text, io::LogScope::vesk)) return;
  if (target.active_buffer != nullptr) replace_keeping_caret(*target.active_buffer, stamped->text);
  set_locale_status(status, "IDs stamped", StatusKind::ok);
  refresh_locale_status(io, status);
}

void stamp_all(io::Io& io, const LocaleTarget& target, LocaleStatus& status) {
  if (target.project_root.empty()) return;
  std::vector<std::string> files;
  list_vesk_files(io, target.project_root, files);
  std::uint64_t stamped_count = 0;
  for (const std::string& file : files) {
    Result<StampedFile> stamped = stamp_file_on_disk(io, file);
    if (!stamped || !stamped->changed) continue;
    if (io::write_file_atomic(io, file, stamped->text, io::LogScope::vesk)) ++stamped_count;
  }

  // The active tab follows its file whether or not that changed: its text is what the
  // disk holds now.
  if (!target.active_path.empty() && target.active_buffer != nullptr) {
    Result<std::string> absolute = absolute_path(io, target.active_path);
    const bool listed = std::any_of(files.begin(), files.end(), [&](const std::string& file) {
      return file == target.active_path || (absolute && file == *absolute);
    });
    if (listed) {
      Result<std::string> text = io::read_file(io, absolute ? std::string_view(*absolute) : target.active_path);
      if (text) {
        editor::replace_content(*target.active_buffer, *text);
        if (target.source_cache != nullptr) {
          project::set_cached_source(*target.source_cache, target.active_path, *target.active_buffer);
        }
        io::log_info(io::LogScope::tabs, "reloaded from disk: {}", target.active_path);
      } else {
        io::log_warning(io::LogScope::tabs, "reload {} failed: {}", target.active_path, error_name(text.error()));
      }
    }
  }

  set_locale_status(status, fmt::format("Stamped {} file(s)", stamped_count), StatusKind::ok);
  refresh_locale_status(io, status);
}

void export_csv_command(io::Io& io, const LocaleTarget& target, LocaleStatus& status) {
  if (target.active_path.empty()) return;
  Result<std::string> path = absolute_path(io, target.active_path);
  if (!path) return;
  switch (write_csv(io, *path).write) {
    case CsvWrite::cannot_create: set_locale_status(status, "Failed to create CSV", StatusKind::problem); return;
    case CsvWrite::failed: set_locale_status(status, "Export failed", StatusKind::problem); return;
    case CsvWrite::written:
      set_locale_status(status, "CSV exported", StatusKind::ok);
      refresh_locale_status(io, status);
      return;
  }
}

void export_all_csv(io::Io& io, const LocaleTarget& target, LocaleStatus& status) {
  if (target.project_root.empty()) return;
  std::uint64_t exported = 0;
  std::uint64_t failed = 0;
  std::array<char, 2048> combined_buffer;
  io::BoundedWriter combined(combined_buffer);
  const StoryFiles files = list_story_files(io, target.project_root);
  for (const std::string& file : files.stories) {
    const CsvOutcome outcome = write_csv(io, file);
    if (outcome.write == CsvWrite::written) {
      ++exported;
      continue;
    }
    ++failed;
    const char* what = outcome.write == CsvWrite::cannot_create ? "Failed to create CSV" : "Export failed";
    append_failure(combined, lang::source_base_name(file), fmt::format("{}: {}\n", what, error_name(outcome.error)));
  }
  failed += append_unread(combined, target.project_root, files.unread);

  std::string text = fmt::format("Exported {} file(s)", exported);
  if (failed > 0) text += fmt::format(", {} failed", failed);
  set_locale_status(status, text, failed > 0 ? StatusKind::problem : StatusKind::ok);
  status.detail.assign(combined.text());
  refresh_locale_status(io, status);
}

void generate_current_veskl(io::Io& io, const LocaleTarget& target, LocaleStatus& status) {
  if (target.active_path.empty()) return;
  Result<std::string> path = absolute_path(io, target.active_path);
  if (!path) return;
  const std::string folder = output_folder_for(*path);
  if (!io.make_path(folder)) {
    set_locale_status(status, "Failed to create output folder", StatusKind::problem);
    return;
  }
  std::array<char, 1024> buffer;
  io::BoundedWriter bounded(buffer);
  io::BoundedTextWriter detail(bounded);
  Result<GenerateResult> result = generate_veskl(io, *path, folder, detail);
  if (!result) {
    static_assert(MAX_LANGUAGE_COLUMNS == 1000, "the status names the limit");
    const bool too_many = result.error() == Error::TooManyLanguageColumns;
    set_locale_status(status, too_many ? TOO_MANY_LANGUAGES_STATUS : "Generate failed", StatusKind::problem);
    status.detail.assign(bounded.text());
    return;
  }
  if (result->has_findings()) {
    set_locale_status(status,
                      format_warning_summary(result->missing.size(), result->extra.size(),
                                             result->missing_csvs.size()),
                      StatusKind::problem);
    return;
  }
  set_locale_status(status, "Generated successfully", StatusKind::ok);
}

void generate_all_veskl(io::Io& io, const LocaleTarget& target, LocaleStatus& status) {
  if (target.project_root.empty()) return;
  std::uint64_t generated = 0;
  std::uint64_t with_warnings = 0;
  std::uint64_t failed = 0;
  std::array<char, 2048> combined_buffer;
  io::BoundedWriter combined(combined_buffer);
  // One line per story with findings, after the failures, so that the count names them.
  std::string warnings;
  const StoryFiles files = list_story_files(io, target.project_root);
  for (const std::string& file : files.stories) {
    std::array<char, 512> buffer;
    io::BoundedWriter bounded(buffer);
    io::BoundedTextWriter detail(bounded);
    // The story's folder is made only when a table is written into it.
    Result<GenerateResult> result = generate_veskl(io, file, output_folder_for(file), detail);
    if (result) {
      ++generated;
      if (!result->has_findings()) continue;
      ++with_warnings;
      warnings += fmt::format("{}: {} missing, {} extra, {} missing CSVs, {} empty cells\n",
                              lang::source_base_name(file), result->missing.size(), result->extra.size(),
                              result->missing_csvs.size(), result->untranslated.size());
      continue;
    }
    ++failed;
    if (bounded.size() == 0) continue;
    append_failure(combined, lang::source_base_name(file), bounded.text());
  }
  failed += append_unread(combined, target.project_root, files.unread);
  (void)combined.append(warnings);

  std::string text = fmt::format("Generated {} file(s)", generated);
  if (failed > 0) {
    text += fmt::format(", {} failed, {} with warnings", failed, with_warnings);
  } else if (with_warnings > 0) {
    text += fmt::format(", {} with warnings", with_warnings);
  }
  set_locale_status(status, text, failed > 0 || with_warnings > 0 ? StatusKind::problem : StatusKind::ok);
  status.detail.assign(combined.text());
}

void run_panel_command(io::Io& io, PanelCommand command, const LocaleTarget& target, LocaleStatus& status) {
  switch (command) {
    case PanelCommand::stamp_ids: stamp_ids_command(io, target, status); return;
    case PanelCommand::export_csv: export_csv_command(io, target, status); return;
    case PanelCommand::generate: generate_current_veskl(io, target, status); return;
    case PanelCommand::stamp_all: stamp_all(io, target, status); return;
    case PanelCommand::export_all: export_all_csv(io, target, status); return;
    case PanelCommand::generate_all: generate_all_veskl(io, target, status); return;
  }
}

}  // namespace bh::localization
