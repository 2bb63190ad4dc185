// The sample project under examples/ as a writer first meets it: every file is stored as
// the formatter prints it (so playing it, which saves and formats, changes nothing), every
// line of its harbour file is stamped, and exporting the CSV again keeps the French
// translation.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "io/file_util.h"
#include "io/text_writer.h"
#include "localization/csv_export.h"
#include "localization/formatter.h"
#include "localization/locale_status.h"
#include "localization/project_files.h"

namespace bh::localization {
namespace sample_project_test {

std::string sample_root() {
  const char* source = std::getenv("BH_SOURCE_DIR");
  return source ? std::string(source) + "/examples/gull-rock" : std::string();
}

// With the program's default tab width and without stamping, as a save formats a file.
TEST(SampleProjectTest, EveryFileIsStoredAsTheFormatterPrintsIt) {
  const std::string root = sample_root();
  if (root.empty()) GTEST_SKIP() << "run through ctest";
  io::Io& io = io::system_io();
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".vesk") continue;
    const std::string path = entry.path().string();
    SCOPED_TRACE(path);
    ++files;
    Result<std::string> stored = io::read_file(io, path);
    ASSERT_TRUE(stored.ok());
    Result<std::string> formatted = format_file(io, path, StampIds::off, 4);
    ASSERT_TRUE(formatted.ok()) << error_name(formatted.error());
    EXPECT_EQ(*formatted, *stored);
  }
  EXPECT_GT(files, 0) << "no story files under " << root;
}

TEST(SampleProjectTest, TheHarbourCsvReExportsUnchanged) {
  const std::string root = sample_root();
  if (root.empty()) GTEST_SKIP() << "run through ctest";
  io::Io& io = io::system_io();
  const std::string source = root + "/harbour.vesk";
  Result<std::string> existing = io::read_file(io, source + ".csv");
  ASSERT_TRUE(existing.ok());

  io::StringWriter out;
  ASSERT_TRUE(export_csv(io, source, out, *existing).ok());
  EXPECT_EQ(out.text(), *existing);
  EXPECT_NE(existing->find("\"fr\""), std::string::npos);
}

TEST(SampleProjectTest, ItsThreeStoryFilesAreListed) {
  const std::string root = sample_root();
  if (root.empty()) GTEST_SKIP() << "run through ctest";
  const StoryFiles files = list_story_files(io::system_io(), root);
  EXPECT_EQ(files.stories.size(), 3u);  // main, harbour and tower; the others hold no bough
  EXPECT_TRUE(files.unread.empty());
}

}  // namespace sample_project_test
}  // namespace bh::localization
