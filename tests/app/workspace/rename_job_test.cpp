// The rename job's threads, seen from the main thread: the job counts as finished only
// once no thread has anything left to do, so taking its outcome never waits on the disk.

#include "app/workspace/rename_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "io/forwarding_io.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace bh::app {
namespace rename_job_test {

// Holds every folder flush until the test lets it go.
class HeldFolderFlushes final : public io::ForwardingIo {
 public:
  Status sync_dir(std::string_view path) override {
    m_flushing.fetch_add(1);
    while (m_held.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return io::ForwardingIo::sync_dir(path);
  }
  bool flushing() const { return m_flushing.load() > 0; }
  void release() { m_held.store(false); }

 private:
  std::atomic<bool> m_held{true};
  std::atomic<int> m_flushing{0};
};

// A disk whose flushes all fail: no file's new text is ever known to be on it.
class FailingFlushes final : public io::ForwardingIo {
 public:
  Status sync(const io::File& file) override {
    (void)file;
    return fail(Error::InputOutput);
  }
};

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RenameJob, IsNotFinishedWhileAThreadStillFlushesItsFolders) {
  bh::test::TempDir folder;
  std::vector<FileRewrite> closed;
  for (const char* name : {"a.vesk", "b.vesk", "c.vesk"}) {
    std::ofstream(folder.file(name)) << "gold = 1\n";
    closed.push_back({folder.file(name), {{0, 0}}});
  }
  HeldFolderFlushes io;
  RenameJob job(io, std::move(closed), "gold", "silver", {}, {});
  job.start();

  ASSERT_TRUE(bh::test::wait_until([&] { return job.done() == job.total() && io.flushing(); }))
      << "every file written and a folder's flush begun";
  EXPECT_FALSE(job.finished()) << "a thread is still flushing";
  io.release();
  ASSERT_TRUE(bh::test::wait_until([&] { return job.finished(); })) << "the threads done";
  const RenameOutcome outcome = job.finish();
  EXPECT_EQ(outcome.replaced, 3u);
  EXPECT_EQ(read_file(folder.file("b.vesk")), "silver = 1\n");
}

// Files whose new text cannot be flushed are never replaced by it: each keeps its old text,
// no temporary is left beside it, and the outcome names every one as not renamed.
TEST(RenameJob, FilesWhoseNewTextCannotBeFlushedKeepTheirOldTextAndAreReported) {
  bh::test::TempDir folder;
  std::vector<FileRewrite> closed;
  for (int i = 0; i < 24; ++i) {
    const std::string path = folder.file("scene_" + std::to_string(10 + i) + ".vesk");
    std::ofstream(path) << "gold = 1\n";
    closed.push_back({path, {{0, 0}}});
  }
  FailingFlushes io;
  RenameJob job(io, std::move(closed), "gold", "silver", {}, {});
  job.start();
  const RenameOutcome outcome = job.finish();
  EXPECT_EQ(outcome.replaced, 0u);
  EXPECT_TRUE(outcome.files.empty());
  EXPECT_EQ(outcome.not_renamed.size(), 24u);
  for (const std::string& path : outcome.not_renamed) EXPECT_EQ(read_file(path), "gold = 1\n") << path;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 24) << "no temporary left";
}

}  // namespace rename_job_test
}  // namespace bh::app
