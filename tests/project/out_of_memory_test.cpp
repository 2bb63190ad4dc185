// What reloading a tab from disk does when memory runs out at any of its allocations, and
// what a search does when its workers run out of memory.

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <optional>
#include <string>

#include "io/forwarding_io.h"
#include "project/documents.h"
#include "project/find_in_files.h"
#include "project/search_job.h"
#include "project_fixture.h"
#include "support/failing_allocations.h"
#include "support/wait.h"

namespace bh::project {
namespace out_of_memory_test {

using test::lines_of;
using test::write_text_file;

class ReloadOutOfMemory : public test::WorkspaceFolder {
 protected:
  TabList tabs;
  SourceCache cache;
  ShownDocument shown;
  EditTracking tracking{&tabs, &cache, &shown};
};

// The reload either takes the disk's text or leaves the tab exactly as it was: an
// emptied, clean tab would let the next save write nothing over the writer's file.
TEST_F(ReloadOutOfMemory, AFailedAllocationLeavesTheTabsTextAsItWas) {
  if (!bh::test::ALLOCATIONS_CAN_FAIL) GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
  const std::string file = path("a.vesk");
  write_text_file(file, "the first line\nthe second line\nthe third line\n");
  ASSERT_TRUE(open_path_in_tab(io(), tabs, tracking, file, 0).ok());
  const std::vector<std::string> before = lines_of(*tabs[0].buffer);
  write_text_file(file, "changed outside, one\nchanged outside, two\nchanged outside, three\nand four\n");

  for (std::int64_t allowed = 0;; ++allowed) {
    SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
    bool reloaded = false;
    try {
      bh::test::FailingAllocations limit(allowed);
      reloaded = reload_tab_from_disk(io(), tabs, cache, 0);
    } catch (const std::bad_alloc&) {
    }
    const std::vector<std::string> now = lines_of(*tabs[0].buffer);
    if (now != before) {
      EXPECT_EQ(now, (std::vector<std::string>{"changed outside, one", "changed outside, two", "changed outside, three",
                                               "and four", ""}))
          << "the text is either the old one or the whole new one";
      return;
    }
    EXPECT_FALSE(reloaded);
    EXPECT_FALSE(tabs[0].dirty);
    ASSERT_LT(allowed, 10000) << "the reload never went through";
  }
}

// A worker that runs out of memory ends the search as failed, and the search still ends:
// what it had not searched counts as unread, never as searched without a match.
class SearchOutOfMemory : public test::WorkspaceFolder {};

TEST_F(SearchOutOfMemory, ASearchWhoseWorkersRunOutOfMemoryEndsAsFailed) {
  if (!bh::test::ALLOCATIONS_CAN_FAIL) GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
  const std::string root = make_project("searched");
  constexpr std::uint32_t FILES = 40;
  for (std::uint32_t i = 0; i < FILES; ++i) {
    write_text_file(root + "/file" + std::to_string(i) + ".vesk", "var gold = " + std::to_string(i) + "\n");
  }
  for (const std::int64_t allowed : {0, 5, 40}) {
    SCOPED_TRACE("allocations allowed off the main thread: " + std::to_string(allowed));
    SearchPanel panel;
    std::optional<SearchJob> job;
    {
      const bh::test::FailingAllocationsElsewhere limit(allowed);
      job.emplace(io(), root, "gold", SearchOptions{}, nullptr, 2);
      ASSERT_TRUE(bh::test::wait_until([&] { return job->finished(); }, [&] { (void)job->deliver(panel); }))
          << "the search never ended";
    }
    const Status status = job->folder_status();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), Error::OutOfMemory);
    EXPECT_LT(panel.results.size(), FILES);
    EXPECT_LE(panel.results.size() + panel.skipped.unreadable_files, FILES);
    for (const SearchFileResult& result : panel.results) EXPECT_EQ(result.matches.size(), 1u) << result.path;
  }
// With memory to spare the same search finds every file.
  SearchPanel panel;
  SearchJob job(io(), root, "gold", SearchOptions{}, nullptr, 2);
  ASSERT_TRUE(bh::test::wait_until([&] { return job.finished(); }, [&] { (void)job.deliver(panel); }));
  EXPECT_TRUE(job.folder_status().ok());
  EXPECT_EQ(panel.results.size(), FILES);
}

// The file "b.vesk" runs out of memory as it is opened, and the listing holds back its end
// until the search has taken that failure: a worker fails while the listing still runs.
class FailingOpenIo : public io::ForwardingIo {
 public:
  std::atomic<const SearchJob*> job{nullptr};

  Result<io::File> open_file(std::string_view path) override {
    if (path.ends_with("/b.vesk")) throw std::bad_alloc();
    return ForwardingIo::open_file(path);
  }
  Result<std::optional<io::DirEntry>> dir_next(io::Dir& dir) override {
    Result<std::optional<io::DirEntry>> next = ForwardingIo::dir_next(dir);
    if (next && !next->has_value()) {
      (void)bh::test::wait_until([&] {
        const SearchJob* searching = job.load();
        return searching != nullptr && !searching->folder_status().ok();
      });
    }
    return next;
  }
};

TEST_F(SearchOutOfMemory, AWorkersFailureStandsWhenTheListingEndsAfterIt) {
  const std::string root = make_project("listed");
  for (const char* name : {"a", "b", "c"}) write_text_file(root + "/" + name + ".vesk", "var gold = 1\n");
  FailingOpenIo failing;
  SearchPanel panel;
  SearchJob job(failing, root, "gold", SearchOptions{}, nullptr, 2);
  failing.job = &job;
  ASSERT_TRUE(bh::test::wait_until([&] { return job.finished(); }, [&] { (void)job.deliver(panel); }))
      << "the search never ended";
  const Status status = job.folder_status();
  ASSERT_FALSE(status.ok()) << "a search a worker gave up on reports the folder as searched";
  EXPECT_EQ(status.error(), Error::OutOfMemory);
  for (const SearchFileResult& result : panel.results) EXPECT_FALSE(result.path.ends_with("b.vesk")) << result.path;
}

}  // namespace out_of_memory_test
}  // namespace bh::project
