#pragma once
// The localization commands behind the locale panel's buttons: stamping line IDs,
// exporting CSV tables and generating string tables, for the active tab's file or for
// every story file of the open project. They run on the main thread inside the click,
// read files as stored on disk (unsaved edits are not seen) and report only through the
// `LocaleStatus`: "Stamp failed", "CSV exported", "Generated 2 file(s), 1 failed, 1 with
// warnings" and the rest. Stamp All also logs the reload of the active tab.
//
// Every file they write goes through the atomic writer, so a failed write leaves the old
// file whole.

#include <string_view>

#include "io/io.h"
#include "localization/locale_panel.h"
#include "localization/locale_status.h"

namespace bh::editor {
class TextBuffer;
}

namespace bh::project {
class SourceCache;
}

namespace bh::localization {

// The status of a generation refused for a CSV with more than MAX_LANGUAGE_COLUMNS
// languages (its detail names the CSV and the count).
inline constexpr std::string_view TOO_MANY_LANGUAGES_STATUS = "Generate failed: more than 1000 language columns";

// What the commands act on, as the application hands it over.
struct LocaleTarget {
  std::string_view project_root;  // the open project's folder; empty when none is open
  std::string_view active_path;   // the active tab's path as stored; empty when no tab is active
  editor::TextBuffer* active_buffer = nullptr;  // the active tab's text
  // The saved texts of the open tabs: a tab reloaded from disk gets its new baseline.
  project::SourceCache* source_cache = nullptr;
};

// Stamp IDs: stamps the active file's dialogue lines and choices on disk and replaces
// the tab's text with the result (one undo step, caret kept). "Stamp failed" when the
// file does not load or parse, "No changes needed" when every line has an ID, "IDs
// stamped" after a rewrite; a failed rewrite leaves the status as it was.
void stamp_ids_command(io::Io& io, const LocaleTarget& target, LocaleStatus& status);

// Stamp All: stamps every ".vesk" file of the project and reloads the active tab from
// disk when it shows one of them (logged as "reloaded from disk: <path>"), its saved-text
// baseline with it. "Stamped <n> file(s)" with the number of files rewritten.
void stamp_all(io::Io& io, const LocaleTarget& target, LocaleStatus& status);

// Export CSV: writes the active file's CSV, keeping the translations of an existing one.
// "Failed to create CSV" when the CSV cannot be written there, "Export failed" when the
// export fails (a line without an ID, a file that does not parse, a broken existing CSV),
// "CSV exported" otherwise. A failure leaves the existing CSV as it was.
void export_csv_command(io::Io& io, const LocaleTarget& target, LocaleStatus& status);

// Export All: the CSV of every story file of the project. "Exported <n> file(s)".
void export_all_csv(io::Io& io, const LocaleTarget& target, LocaleStatus& status);

// Generate .veskl: the string tables of the story rooted at the active file, in the
// folder "<stem>.locales" beside it. "Failed to create output folder", "Generate failed"
// (with the failure's text as detail), "Generated with warnings: ..." or "Generated
// successfully".
void generate_current_veskl(io::Io& io, const LocaleTarget& target, LocaleStatus& status);

// Generate All: the string tables of every story file of the project. "Generated <n>
// file(s)", with ", <f> failed, <w> with warnings" or ", <w> with warnings" when there
// are any, and the failures' texts, each under its file's name, as detail.
void generate_all_veskl(io::Io& io, const LocaleTarget& target, LocaleStatus& status);

// Runs the command of a panel button.
void run_panel_command(io::Io& io, PanelCommand command, const LocaleTarget& target, LocaleStatus& status);

}  // namespace bh::localization
