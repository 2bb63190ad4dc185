#include "io/dir_watch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/io.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace bh::io {
namespace dir_watch_test {

namespace fs = std::filesystem;

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class DirWatchTest : public ::testing::Test {

 public:
  void SetUp() override {
    watch = system_io().make_dir_watch();
    ASSERT_NE(watch, nullptr) << "no inotify descriptor";
    fs::create_directories(folder.path() + "/sub");
    write(file("a.vesk"), "one\n");
    write(file("sub/b.vesk"), "two\n");
    ASSERT_TRUE(watch->watch(folder.path()).ok());
    ASSERT_TRUE(watch->watch(file("sub")).ok());
  }

  std::string file(const std::string& name) const { return folder.file(name); }

  // Collects what the watch names until every wanted path has come (the events are queued
  // as the calls return, but nothing here relies on that).
  DirChanges collect(const std::vector<std::string>& wanted) {
    DirChanges all;
    const bool came = bh::test::wait_until(
        [&] {
          return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& path) {
            return std::find(all.paths.begin(), all.paths.end(), path) != all.paths.end();
          });
        },
        [&] {
          DirChanges once = watch->take_changes();
          all.lost = all.lost || once.lost;
          all.paths.insert(all.paths.end(), once.paths.begin(), once.paths.end());
        });
    EXPECT_TRUE(came) << "the watch never named every changed path";
    return all;
  }

  bh::test::TempDir folder;
  std::unique_ptr<DirWatch> watch;
};

TEST_F(DirWatchTest, NamesEveryEntryAChangeTouches) {
  struct Case {
    const char* what;
    std::function<void(DirWatchTest&)> change;
    std::vector<std::string> named;  // relative to the folder
  };
  const std::vector<Case> cases = {
      {"a file created", [](DirWatchTest& t) { write(t.file("new.vesk"), "x"); }, {"new.vesk"}},
      {"a file written", [](DirWatchTest& t) { write(t.file("a.vesk"), "changed\n"); }, {"a.vesk"}},
      {"a file in a subfolder written", [](DirWatchTest& t) { write(t.file("sub/b.vesk"), "2\n"); }, {"sub/b.vesk"}},
      {"metadata only", [](DirWatchTest& t) { ::chmod(t.file("a.vesk").c_str(), 0600); }, {"a.vesk"}},
      {"a file renamed", [](DirWatchTest& t) { fs::rename(t.file("a.vesk"), t.file("c.vesk")); },
       {"a.vesk", "c.vesk"}},
      {"a file moved to another folder",
       [](DirWatchTest& t) { fs::rename(t.file("c.vesk"), t.file("sub/c.vesk")); }, {"c.vesk", "sub/c.vesk"}},
      {"a file deleted", [](DirWatchTest& t) { fs::remove(t.file("sub/c.vesk")); }, {"sub/c.vesk"}},
      {"a new subfolder", [](DirWatchTest& t) { fs::create_directory(t.file("fresh")); }, {"fresh"}},
      {"a file in the new subfolder once it is watched",
       [](DirWatchTest& t) {
         ASSERT_TRUE(t.watch->watch(t.file("fresh")).ok());
         write(t.file("fresh/d.vesk"), "d");
       },
       {"fresh/d.vesk"}},
      {"a subfolder deleted",
       [](DirWatchTest& t) { fs::remove_all(t.file("fresh")); }, {"fresh/d.vesk", "fresh"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change(*this);
    std::vector<std::string> wanted;
    for (const std::string& name : c.named) wanted.push_back(file(name));
    const DirChanges changes = collect(wanted);
    EXPECT_FALSE(changes.lost);
  }
  EXPECT_TRUE(watch->take_changes().empty()) << "nothing more happened";
}

// A folder moved out of the watched tree is no longer named by its old path: its entries'
// changes would otherwise be reported where nothing stands.
TEST_F(DirWatchTest, AFolderMovedAwayIsNamedOnceAndThenForgotten) {
  bh::test::TempDir elsewhere;
  fs::rename(file("sub"), elsewhere.file("sub"));
  collect({file("sub")});
  write(elsewhere.file("sub/b.vesk"), "moved and written\n");
  write(file("a.vesk"), "a marker after it\n");
  const DirChanges after = collect({file("a.vesk")});
  EXPECT_EQ(std::count(after.paths.begin(), after.paths.end(), file("sub/b.vesk")), 0);
}

TEST_F(DirWatchTest, RefusesWhatIsNoFolder) {
  EXPECT_EQ(watch->watch(file("a.vesk")).error(), Error::NotDir);
  EXPECT_EQ(watch->watch(file("missing")).error(), Error::FileNotFound);
  EXPECT_TRUE(watch->take_changes().empty());
}

// More events than the system queues: the watch says it lost some, so the caller looks at
// everything.
TEST_F(DirWatchTest, AnOverflowedQueueIsReportedAsLost) {
  std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
  long limit = 16384;
  limit_file >> limit;
  write(file("b.vesk"), "b");
  // Two names in turn, so that the kernel cannot fold each event into the one before.
  for (long i = 0; i <= limit; ++i) ::chmod(file(i % 2 == 0 ? "a.vesk" : "b.vesk").c_str(), i % 4 < 2 ? 0600 : 0644);
  EXPECT_TRUE(watch->take_changes().lost);
}

}  // namespace dir_watch_test
}  // namespace bh::io
