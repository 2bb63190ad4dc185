// What the workspace's threads do when they run out of memory: the rename's threads and
// the chores of opening end as failed, the main thread sees the failure, and no file is
// left half written.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/workspace/open_chores.h"
#include "app/workspace/rename_job.h"
#include "io/io.h"
#include "support/failing_allocations.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace bh::app {
namespace out_of_memory_test {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Each closed file ends renamed or with its old text, reported as such, and the rename
// ends: never a file half written, a temporary left behind or a failure counted as done.
TEST(WorkspaceOutOfMemory, ARenameWhoseThreadsRunOutOfMemoryKeepsEveryFileWhole) {
  if (!bh::test::ALLOCATIONS_CAN_FAIL) GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
  for (const std::int64_t allowed : {0, 10, 100}) {
    SCOPED_TRACE("allocations allowed off the main thread: " + std::to_string(allowed));
    bh::test::TempDir folder;
    std::vector<FileRewrite> closed;
    std::vector<std::string> files;
    for (int i = 0; i < 20; ++i) {
      const std::string name = "file" + std::to_string(100 + i) + ".vesk";
      std::ofstream(folder.file(name)) << "gold = 1\n";
      closed.push_back({folder.file(name), {{0, 0}}});
      files.push_back(name);
    }
    RenameJob job(io::system_io(), std::move(closed), "gold", "silver", {}, {});
    {
      const bh::test::FailingAllocationsElsewhere limit(allowed);
      job.start();
      ASSERT_TRUE(bh::test::wait_until([&] { return job.finished(); })) << "the rename never ended";
    }
    const RenameOutcome outcome = job.finish();
    EXPECT_FALSE(outcome.not_renamed.empty()) << "a failure is never reported as done";
    EXPECT_EQ(outcome.files.size() + outcome.not_renamed.size(), files.size());
    for (const std::string& path : outcome.files) EXPECT_EQ(read_file(path), "silver = 1\n") << path;
    for (const std::string& path : outcome.not_renamed) EXPECT_EQ(read_file(path), "gold = 1\n") << path;
    EXPECT_EQ(names_in(folder.path()), files) << "no temporary is left";
  }
}

TEST(WorkspaceOutOfMemory, OpenChoresThatRunOutOfMemoryEndAsFailed) {
  if (!bh::test::ALLOCATIONS_CAN_FAIL) GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
  bh::test::TempDir folder;
  std::filesystem::create_directories(folder.file("actors"));
  OpenChores chores;
  OpenChoreRequest request;
  request.root = folder.path();
  std::optional<Result<std::vector<std::string>>> names;
  {
    const bh::test::FailingAllocationsElsewhere limit(0);
    chores.start(io::system_io(), request);
    names = chores.wait();
  }
  ASSERT_TRUE(names.has_value());
  ASSERT_FALSE(names->ok());
  EXPECT_EQ(names->error(), Error::OutOfMemory);
  // With memory to spare the chores go through.
  chores.start(io::system_io(), request);
  names = chores.wait();
  ASSERT_TRUE(names.has_value());
  EXPECT_TRUE(names->ok());
}

}  // namespace out_of_memory_test
}  // namespace bh::app
