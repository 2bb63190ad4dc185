// The sample project under examples/ as a writer first meets it: every line of its
// harbour file is stamped, and exporting the CSV again keeps the French translation.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "io/file_util.h"
#include "io/text_writer.h"
#include "localization/csv_export.h"
#include "localization/locale_status.h"
#include "localization/project_files.h"

namespace bh::localization {
namespace {

std::string sample_root() {
  const char* source = std::getenv("BH_SOURCE_DIR");
  return source ? std::string(source) + "/examples/gull-rock" : std::string();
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
  const std::vector<std::string> stories = list_story_files(io::system_io(), root);
  EXPECT_EQ(stories.size(), 3u);  // main, harbour and tower; the others hold no bough
}

}  // namespace
}  // namespace bh::localization
