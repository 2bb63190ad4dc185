// libFuzzer target for the readers of the files a user or a downloaded project hands the
// program: workspace.json, recents.json, bookmarks.json and project.json, the vim
// key-mapping file, the localization CSV with the export that merges an existing one, and
// the update manifest. The first byte picks the reader, the rest is the file. Whatever a
// reader accepts must come back the same through the program's own writer.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "config/vim_keymap.h"
#include "io/io.h"
#include "io/text_writer.h"
#include "localization/csv.h"
#include "localization/csv_export.h"
#include "project/bookmarks.h"
#include "project/project_info.h"
#include "project/recents.h"
#include "project/workspace_file.h"
#include "update/manifest.h"

namespace {

using namespace bh;

void check(bool condition) {
  if (!condition) std::abort();
}

void workspace(std::string_view text) {
  Result<project::Workspace> read = project::parse_workspace_json(text);
  if (!read) return;
  Result<project::Workspace> again = project::parse_workspace_json(project::format_workspace_json(*read));
  check(again.ok() && *again == *read);
}

void recents(std::string_view text) {
  Result<std::vector<project::RecentEntry>> read = project::parse_recents_json(text);
  if (!read) return;
  Result<std::vector<project::RecentEntry>> again = project::parse_recents_json(project::format_recents_json(*read));
  check(again.ok() && *again == *read);
}

// The map reading builds: the first entry of each path, entries without lines left out.
project::BookmarkMap bookmark_map(const std::vector<project::BookmarkFileEntry>& entries) {
  project::BookmarkMap map;
  for (const project::BookmarkFileEntry& entry : entries) {
    if (entry.lines.empty() || map.contains(entry.path)) continue;
    map.emplace(entry.path, project::BookmarkLines(entry.lines.begin(), entry.lines.end()));
  }
  return map;
}

void bookmarks(std::string_view text) {
  Result<std::vector<project::BookmarkFileEntry>> read = project::parse_bookmarks_json(text);
  if (!read) return;
  const project::BookmarkMap map = bookmark_map(*read);
  // The writer leaves out paths that would leave the project, so what comes back is a part
  // of what was read, each file with its lines as they were, and writing it again changes
  // nothing.
  const std::string written = project::format_bookmarks_json(map, {});
  Result<std::vector<project::BookmarkFileEntry>> again = project::parse_bookmarks_json(written);
  check(again.ok());
  const project::BookmarkMap back = bookmark_map(*again);
  for (const auto& [path, lines] : back) {
    auto it = map.find(path);
    check(it != map.end() && it->second == lines);
  }
  check(project::format_bookmarks_json(back, {}) == written);
}

void project_file(std::string_view text) {
  Result<project::ProjectInfo> read = project::parse_project_json(text);
  if (!read) return;
  Result<project::ProjectInfo> again = project::parse_project_json(project::format_project_json(read->name));
  check(again.ok() && again->name == read->name);
}

void vimrc(std::string_view text) {
  config::VimKeymap keymap;
  config::parse_vimrc(keymap, text);
  check(keymap.error_line == 0 || !keymap.error_message.empty());
}

// Records are pieces of the text in order, and the rows the locale panel counts are the
// records after the header.
void csv_records(std::string_view text) {
  const std::string_view body = localization::skip_byte_order_mark(text);
  localization::CsvRecordReader reader(body);
  std::vector<localization::CsvField> fields;
  std::string_view record;
  std::size_t records = 0;
  const char* last_end = body.data();
  while (reader.next(record)) {
    check(record.data() >= last_end && record.data() + record.size() <= body.data() + body.size());
    last_end = record.data() + record.size();
    localization::split_csv_fields(record, fields);
    for (const localization::CsvField& field : fields) {
      if (field.text.empty()) continue;  // an empty field may point nowhere
      check(field.text.data() >= record.data() && field.text.data() + field.text.size() <= last_end);
    }
    ++records;
  }
  check(localization::count_csv_rows(text) == (records == 0 ? 0 : records - 1));
}

// One fixed story on disk whose CSV the input stands for.
const std::string& story_path() {
  static const std::string path = [] {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bh-readers-fuzz";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "story.vesk";
    std::ofstream(file, std::ios::binary)
        << "=== start @AAAAAAAA-00000001 {\n    :Orla: \"The lamp, {1 + 1} times.\" @AAAAAAAA-00000002\n"
           "    fork @AAAAAAAA-00000003 {\n        ~ \"Climb\" @AAAAAAAA-00000004 {\n"
           "            :: \"Up.\" @AAAAAAAA-00000005\n        }\n    }\n}\n";
    return file.string();
  }();
  return path;
}

// Merging keeps the translations by line ID: what one export wrote, a second export over
// it writes again unchanged.
void csv_merge(std::string_view text) {
  io::StringWriter once;
  if (!localization::export_csv(io::system_io(), story_path(), once, text)) return;
  io::StringWriter twice;
  check(localization::export_csv(io::system_io(), story_path(), twice, once.text()).ok());
  check(twice.text() == once.text());
}

void manifest(std::string_view text) {
  Result<update::UpdateManifest> read = update::parse_update_manifest(text);
  if (!read) return;
  Result<update::UpdateInfo> info = update::host_update_info(*read);
  check(info.ok() || info.error() == Error::InsecureUrl);
  if (!info) return;
  // The scheme is compared without regard to case, as addresses are.
  std::string scheme = info->url.substr(0, 8);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  check(scheme == "https://" && info->url.size() > scheme.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 8) {
    case 0: workspace(text); break;
    case 1: recents(text); break;
    case 2: bookmarks(text); break;
    case 3: project_file(text); break;
    case 4: vimrc(text); break;
    case 5: csv_records(text); break;
    case 6: csv_merge(text); break;
    case 7: manifest(text); break;
  }
  return 0;
}
