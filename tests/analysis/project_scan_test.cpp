#include "analysis/project_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>

#include "analysis/analysis_fixture.h"
#include "io/forwarding_io.h"
#include "io/hash.h"
#include "support/blocking_file.h"

namespace bh::analysis::test {
namespace project_scan_test {

using namespace std::chrono_literals;

class ProjectScanTest : public ProjectFolder {
 protected:
  ProjectScanTest() {
    scan.project_root = root();
    scan.project_loaded = true;
  }

  std::vector<std::string> changed(const ChangeSet& changes) {
    std::vector<std::string> paths(changes.changed.begin(), changes.changed.end());
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  ChangeSet detect(io::Io& through) {
    Result<ChangeSet> changes = detect_changes(through, scan);
    EXPECT_TRUE(changes.ok());
    return changes.ok() ? std::move(*changes) : ChangeSet{};
  }
  ChangeSet detect() { return detect(io()); }

  // Puts the file's modification time well in the past, as for a file left alone.
  void age(const std::string& file) {
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - 1h);
  }

  ProjectScan scan;
};

// A story of a mebibyte or more is a story like any other to the walk: rename and the
// references reach it only when the index knows it.
TEST_F(ProjectScanTest, FilesOfEverySizeAreHashed) {
  const std::string small = write("small.vesk", std::string(LARGE_SOURCE_BYTES - 1, 'x'));
  const std::string large = write("large.vesk", std::string(LARGE_SOURCE_BYTES + 200'000, 'x'));
  ChangeSet changes = detect();
  std::vector<std::string> found = changed(changes);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{large, small}));
  EXPECT_EQ(scan.file_hashes.at(large).hash, io::wyhash(std::string(LARGE_SOURCE_BYTES + 200'000, 'x')));

  // A known file that grows past the mark stays known, and its growth is a change.
  write("small.vesk", std::string(LARGE_SOURCE_BYTES, 'y'));
  changes = detect();
  EXPECT_EQ(changed(changes), std::vector<std::string>{small});
  EXPECT_TRUE(changes.removed.empty());
}

TEST_F(ProjectScanTest, OnlyFilesWhoseContentChangedAreReported) {
  const std::string a = write("a.vesk", "=== START {}\n");
  const std::string b = write("b.vesk", "=== HALL {}\n");
  EXPECT_EQ(changed(detect()), (std::vector<std::string>{a, b}));
  EXPECT_TRUE(detect().empty());

  write("a.vesk", "=== START {}\n");  // saved again with the same content
  EXPECT_TRUE(detect().empty());
  write("b.vesk", "=== HALL {}\r");  // one byte edited
  ChangeSet changes = detect();
  EXPECT_EQ(changed(changes), std::vector<std::string>{b});
  EXPECT_TRUE(changes.removed.empty());
  EXPECT_TRUE(scan.file_hashes.at(b).changed);
  EXPECT_FALSE(scan.file_hashes.at(a).changed);
}

TEST_F(ProjectScanTest, NewFilesInNewFoldersAppearAndDeletedFilesAreReportedOnce) {
  write("a.vesk", "x");
  detect();
  const std::string nested = write("chapters/one/intro.vesk", "y");
  EXPECT_EQ(changed(detect()), std::vector<std::string>{nested});

  std::filesystem::remove(nested);
  ChangeSet changes = detect();
  EXPECT_EQ(changes.removed, std::vector<std::string>{nested});
  EXPECT_FALSE(scan.file_hashes.contains(nested));
  EXPECT_TRUE(detect().empty());
}

TEST_F(ProjectScanTest, OnlyVeskFilesOutsideHiddenFoldersAreSources) {
  const std::string source = write("story.vesk", "a");
  const std::string in_folder = write("folder.vesk/inner.vesk", "b");
  write(".brackle/cache/kept.vesk", "c");
  write(".hidden/secret.vesk", "d");
  write(".dotted.vesk", "e");
  write("notes.txt", "f");
  write("story.vesk.bak", "g");
  write("LOUD.VESK", "h");
  write(".vesk", "i");
  EXPECT_EQ(changed(detect()), (std::vector<std::string>{in_folder, source}));
}

TEST_F(ProjectScanTest, LinksToFoldersAreNotFollowed) {
  const std::string outside = write("../outside/far.vesk", "far away");
  std::filesystem::create_directory_symlink(std::filesystem::path(outside).parent_path(), path("linked"));
  const std::string own = write("own.vesk", "here");
  EXPECT_EQ(changed(detect()), std::vector<std::string>{own});
}

TEST_F(ProjectScanTest, LinksToFifosAndPipesAreSkippedWithoutReadingThem) {
  // A source linked to /dev/stdin, or to a FIFO someone holds open, would block the read.
  std::filesystem::create_directories(root());
  bh::test::BlockingFile fifo(bh::test::BlockingFile::Kind::fifo, path("pipe.fifo"));
  bh::test::BlockingFile stdin_like(bh::test::BlockingFile::Kind::pipe_link, path("stdin.vesk"));
  ASSERT_TRUE(fifo.ready() && stdin_like.ready());
  std::filesystem::create_symlink(fifo.path(), path("fifo.vesk"));
  const std::string own = write("own.vesk", "here");
  EXPECT_EQ(changed(detect()), std::vector<std::string>{own});
  EXPECT_FALSE(fifo.released_by_guard()) << "the scan waited on " << fifo.path();
  EXPECT_FALSE(stdin_like.released_by_guard()) << "the scan waited on " << stdin_like.path();
}

// The walk's clock moved ahead: every file the test wrote has long settled.
class LaterClockIo final : public OpenCountingIo {
 public:
  explicit LaterClockIo(std::int64_t ahead_ns) : m_ahead_ns(ahead_ns) {}
  std::int64_t clock_now(io::Clock clock) override {
    const std::int64_t now = OpenCountingIo::clock_now(clock);
    return clock == io::Clock::real ? now + m_ahead_ns : now;
  }

 private:
  std::int64_t m_ahead_ns;
};

// A file system whose timestamps are too coarse to show an edit: each path keeps the
// metadata it had when first asked for.
class FrozenMetadataIo final : public OpenCountingIo {
 public:
  Result<io::PathInfo> path_info(std::string_view path) override {
    auto found = m_frozen.find(std::string(path));
    if (found != m_frozen.end()) return found->second;
    Result<io::PathInfo> info = OpenCountingIo::path_info(path);
    if (info) m_frozen.emplace(std::string(path), *info);
    return info;
  }

 private:
  std::map<std::string, io::PathInfo> m_frozen;
};

TEST_F(ProjectScanTest, ASettledFileIsReadAgainOnlyWhenItsMetadataMoved) {
  LaterClockIo later(std::chrono::nanoseconds(1h).count());
  const std::string settled = write("settled.vesk", "left alone");
  const std::string linked = path("linked.vesk");
  std::filesystem::create_symlink(settled, linked);
  detect(later);
  later.forget();
  EXPECT_TRUE(detect(later).empty());
  EXPECT_EQ(later.opened(settled), 0) << "an unchanged settled file is not read";
  EXPECT_EQ(later.opened(linked), 1) << "a link's own metadata says nothing of its file";

  // Edits of the same size: a plain rewrite, one given back its old time (as `cp -p` and
  // `touch -r` do), and another file of that size and time renamed over it.
  const auto keep_time = [&](const auto& edit) {
    const auto stamp = std::filesystem::last_write_time(settled);
    edit();
    std::filesystem::last_write_time(settled, stamp);
  };
  const struct Case {
    const char* what;
    std::function<void()> edit;
  } cases[] = {
      {"rewritten", [&] { write_text_file(settled, "left_alone"); }},
      {"rewritten, its time restored", [&] { keep_time([&] { write_text_file(settled, "left-alone"); }); }},
      {"replaced by a rename", [&] {
         keep_time([&] {
           const std::string other = write("other.txt", "left+alone");
           std::filesystem::rename(other, settled);
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.edit();
    EXPECT_EQ(changed(detect(later)), (std::vector<std::string>{linked, settled}));
    later.forget();
    EXPECT_TRUE(detect(later).empty());
    EXPECT_EQ(later.opened(settled), 0) << "read once after the edit, then settled again";
  }
}

TEST_F(ProjectScanTest, AFileChangedJustBeforeTheWalkIsReadEvenWhenItsMetadataStays) {
  FrozenMetadataIo coarse;
  const std::string fresh = write("fresh.vesk", "just written");
  detect(coarse);
  write_text_file(fresh, "just_edited!");
  EXPECT_EQ(changed(detect(coarse)), std::vector<std::string>{fresh});
  // Only a file whose last change lies well before the walk may keep its hash unread.
  write_text_file(fresh, "just-edited!");
  EXPECT_EQ(changed(detect(coarse)), std::vector<std::string>{fresh});
}

// A file the workbench wrote is recorded without a walk, and exactly as the walk would
// record it: the map after `scan_written_file` is the map after a walk over the project.
TEST_F(ProjectScanTest, AWrittenFileIsRecordedAsTheWalkWouldRecordIt) {
  write("../outside/far.vesk", "far away");
  std::filesystem::create_directory_symlink(path("../outside"), path("linked"));
  const std::string known = write("known.vesk", "before");
  const std::string large = write("large.vesk", "small");
  write(".hidden/secret.vesk", "d");
  detect();
  const struct Case {
    std::string written;
    std::string text;  // written there first; none leaves the file alone, "-" deletes it
    WrittenScan found;
  } cases[] = {
      {known, "before", WrittenScan::unchanged},
      {known, "after", WrittenScan::changed},
      {path("new/deeper/fresh.vesk"), "fresh", WrittenScan::changed},
      {known, "-", WrittenScan::removed},
      {large, std::string(LARGE_SOURCE_BYTES, 'x'), WrittenScan::large},
      {path(".hidden/secret.vesk"), "changed", WrittenScan::not_a_source},
      {path("notes.txt"), "notes", WrittenScan::not_a_source},
      {path("linked/far.vesk"), "nearer", WrittenScan::not_a_source},
      {path("../outside/beside.vesk"), "beside", WrittenScan::not_a_source},
      {path(".vesk"), "bare", WrittenScan::not_a_source},
      {path("folder.vesk"), "", WrittenScan::not_a_source},  // made a folder below
  };
  std::filesystem::create_directory(path("folder.vesk"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    if (c.text == "-") {
      std::filesystem::remove(c.written);
    } else if (!c.text.empty()) {
      write_text_file(c.written, c.text);
    }
    ProjectScan walked = scan;
    EXPECT_EQ(scan_written_file(io(), scan, c.written), c.found);
    EXPECT_TRUE(detect_changes(io(), walked).ok());
    // A large file is not read here: the walk that follows records it.
    if (c.found == WrittenScan::large) {
      scan = walked;
      continue;
    }
    std::vector<std::pair<std::string, std::uint64_t>> mine;
    std::vector<std::pair<std::string, std::uint64_t>> theirs;
    for (const auto& [file, entry] : scan.file_hashes) mine.emplace_back(file, entry.hash);
    for (const auto& [file, entry] : walked.file_hashes) theirs.emplace_back(file, entry.hash);
    std::sort(mine.begin(), mine.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(mine, theirs);
  }
}

// A detection over what the folder watch named finds what a walk over the whole project
// finds, change after change, and reads only the files the change touched.
TEST_F(ProjectScanTest, ADetectionOverTheWatchedNamesFindsWhatAWholeWalkFinds) {
  LaterClockIo later(std::chrono::nanoseconds(1h).count());
  std::unique_ptr<io::DirWatch> watch = later.make_dir_watch();
  ASSERT_NE(watch, nullptr);
  const std::string kept = write("kept.vesk", "left alone");
  write("hall/room.vesk", "a room");
  write("hall/inner/deep.vesk", "deeper");
  scan.watch = watch.get();
  detect(later);
  ProjectScan whole = scan;  // the same records, walked whole every time
  whole.watch = nullptr;

  const auto sorted = [](std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  const struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> changed;
    std::vector<std::string> removed;
  } cases[] = {
      {"a file rewritten", [&] { write("hall/room.vesk", "a larger room"); }, {path("hall/room.vesk")}, {}},
      {"a folder made with files in it", [&] { write("cellar/stairs/step.vesk", "down"); },
       {path("cellar/stairs/step.vesk")}, {}},
      {"a file renamed",
       [&] { std::filesystem::rename(path("hall/room.vesk"), path("hall/parlour.vesk")); },
       {path("hall/parlour.vesk")}, {path("hall/room.vesk")}},
      {"a file in the new folder written", [&] { write("cellar/stairs/step.vesk", "further down"); },
       {path("cellar/stairs/step.vesk")}, {}},
      {"a folder removed", [&] { std::filesystem::remove_all(path("hall/inner")); }, {}, {path("hall/inner/deep.vesk")}},
      {"a folder moved within", [&] { std::filesystem::rename(path("cellar"), path("vault")); },
       {path("vault/stairs/step.vesk")}, {path("cellar/stairs/step.vesk")}},
      {"a file in the moved folder written", [&] { write("vault/stairs/step.vesk", "the vault"); },
       {path("vault/stairs/step.vesk")}, {}},
      {"a hidden folder and a foreign file", [&] {
         write(".hidden/secret.vesk", "unseen");
         write("notes.txt", "not a story");
       }, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    later.forget();
    const io::DirChanges named = watch->take_changes();
    ASSERT_FALSE(named.lost);
    Result<ChangeSet> found = detect_named_changes(later, scan, named.paths);
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(changed(*found), c.changed);
    EXPECT_EQ(sorted(found->removed), c.removed);
    EXPECT_EQ(later.opened(kept), 0) << "a file no change touched is not read";
    Result<ChangeSet> walked = detect_changes(later, whole);
    ASSERT_TRUE(walked.ok());
    EXPECT_EQ(changed(*walked), c.changed);
    EXPECT_EQ(sorted(walked->removed), c.removed);
  }
  std::vector<std::string> named_keys, whole_keys;
  for (const auto& [key, entry] : scan.file_hashes) named_keys.push_back(key);
  for (const auto& [key, entry] : whole.file_hashes) whole_keys.push_back(key);
  EXPECT_EQ(sorted(named_keys), sorted(whole_keys));
}

// The names a watch gives that lie outside the walk (a hidden folder, another folder) and
// files that have no stamp yet: the first are left alone, the second read as the walk
// reads them.
TEST_F(ProjectScanTest, ANamedDetectionReadsUnstampedFilesAndIgnoresWhatTheWalkSkips) {
  const std::string fresh = write("fresh.vesk", "just written");
  const std::string hidden = write(".brackle/cache/x.vesk", "hidden");
  OpenCountingIo counting;
  detect(counting);  // too recent to be stamped
  counting.forget();
  const std::vector<std::string> named = {path(".brackle/cache/x.vesk"), "/elsewhere/y.vesk", root() + "-other/z.vesk"};
  Result<ChangeSet> found = detect_named_changes(counting, scan, named);
  ASSERT_TRUE(found.ok());
  EXPECT_TRUE(found->empty());
  EXPECT_EQ(counting.opened(fresh), 1) << "a file without a stamp is read on every walk";
  EXPECT_EQ(counting.opened(hidden), 0);
  EXPECT_EQ(scan.file_hashes.size(), 1u);
}

TEST_F(ProjectScanTest, NothingHappensWhileNoProjectIsLoaded) {
  write("a.vesk", "x");
  scan.project_loaded = false;
  EXPECT_TRUE(detect().empty());
  EXPECT_TRUE(scan.file_hashes.empty());
}

TEST(FileHashesTest, TheDocumentHoldsEveryHashOverTheWholeUnsignedRange) {
  FileHashMap hashes;
  hashes["/p/a.vesk"].hash = 9'223'372'036'854'775'808ull;
  hashes["/p/quote\"back\\slash.vesk"].hash = 18'446'744'073'709'551'615ull;
  hashes["/p/zero.vesk"].hash = 0;
  const std::string text = format_file_hashes(hashes);
  EXPECT_EQ(text,
            "{\n  \"/p/a.vesk\": 9223372036854775808,\n"
            "  \"/p/quote\\\"back\\\\slash.vesk\": 18446744073709551615,\n"
            "  \"/p/zero.vesk\": 0\n}");
  const FileHashMap back = parse_file_hashes(text);
  ASSERT_EQ(back.size(), 3u);
  for (const auto& [path, entry] : hashes) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(back.contains(path));
    EXPECT_EQ(back.at(path).hash, entry.hash);
    EXPECT_FALSE(back.at(path).changed || back.at(path).seen);
  }
}

TEST(FileHashesTest, EmptyMapsAndForeignValues) {
  EXPECT_EQ(format_file_hashes({}), "{}");
  const FileHashMap read = parse_file_hashes(
      R"({"/p/a.vesk": 7, "/p/b.vesk": -7, "/p/c.vesk": 1.5, "/p/d.vesk": "9", "/p/e.vesk": 18446744073709551616})");
  EXPECT_EQ(read.size(), 1u);
  EXPECT_EQ(read.at("/p/a.vesk").hash, 7u);
  EXPECT_TRUE(parse_file_hashes("[1, 2]").empty());
  EXPECT_TRUE(parse_file_hashes(R"({"/p/a.vesk": 1, "/p/a.vesk": 2})").empty());
  EXPECT_TRUE(parse_file_hashes("{").empty());
}

TEST_F(ProjectScanTest, HashesAreWrittenAndLoadedBack) {
  const std::string a = write("a.vesk", "x");
  detect();
  write_file_hashes(io(), scan);
  EXPECT_EQ(read_text_file(file_hashes_path(root())),
            "{\n  \"" + a + "\": " + std::to_string(io::wyhash(std::string_view("x"))) + "\n}");

  ProjectScan again;
  again.project_root = root();
  load_file_hashes(io(), again);
  ASSERT_TRUE(again.file_hashes.contains(a));
  again.project_loaded = true;
  Result<ChangeSet> changes = detect_changes(io(), again);
  ASSERT_TRUE(changes.ok());
  EXPECT_TRUE(changes->empty());
}

TEST_F(ProjectScanTest, StoredHashesAreReadOnlyBelowOneMebibyte) {
  struct Case {
    std::uint64_t size;
    bool loaded;
  };
  const Case cases[] = {{MAX_FILE_HASHES_BYTES - 1, true}, {MAX_FILE_HASHES_BYTES, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // One entry, padded with blanks to the size.
    std::string text = "{\"/p/a.vesk\": 7";
    text += std::string(c.size - text.size() - 1, ' ') + "}";
    write(".brackle/cache/file_hashes.json", text);
    ProjectScan loaded;
    loaded.project_root = root();
    load_file_hashes(io(), loaded);
    EXPECT_EQ(loaded.file_hashes.contains("/p/a.vesk"), c.loaded);
  }
}

TEST_F(ProjectScanTest, AFailedWriteIsLoggedAndKeepsTheScan) {
  write("a.vesk", "x");
  detect();
  write(".brackle/cache", "a file where the folder should be");
  write_file_hashes(io(), scan);
  const std::vector<std::string> lines = logged();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "[warning] [project] write " + file_hashes_path(root()) + " failed: NotDir");
  EXPECT_EQ(scan.file_hashes.size(), 1u);
}

// The cache may be rebuilt, but what stands in its place and is not a regular file was put
// there by someone: it is named in the log, never read, and never replaced.
TEST_F(ProjectScanTest, AFifoInPlaceOfTheCacheIsNamedAndNotReplaced) {
  write("a.vesk", "x");
  std::filesystem::create_directories(root() + "/.brackle/cache");
  bh::test::BlockingFile fifo(bh::test::BlockingFile::Kind::fifo, file_hashes_path(root()));
  ASSERT_TRUE(fifo.ready());
  load_file_hashes(io(), scan);
  detect();
  write_file_hashes(io(), scan);
  const std::vector<std::string> lines = logged();
  EXPECT_EQ(lines, (std::vector<std::string>{"[warning] [project] read " + fifo.path() + " failed: NotRegularFile",
                                             "[warning] [project] write " + fifo.path() + " failed: NotRegularFile"}));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo.path())) << "the FIFO stays";
  EXPECT_FALSE(fifo.released_by_guard()) << "the load waited on " << fifo.path();
}

// A read-only project: the cache folder cannot be made (the system says AccessDenied for
// a read-only file system), and a file cannot be created in a folder that is not there.
// The log names the first of those, the cause.
class ReadOnlyIo final : public io::ForwardingIo {
 public:
  Status make_dir(std::string_view) override { return fail(Error::AccessDenied); }
  Result<io::File> create_file(std::string_view path, io::CreateMode mode) override {
    if (std::filesystem::exists(std::filesystem::path(path).parent_path())) return fail(Error::AccessDenied);
    return io::ForwardingIo::create_file(path, mode);
  }
};

TEST_F(ProjectScanTest, ACacheThatCannotBeWrittenIsLoggedWithItsCause) {
  write("a.vesk", "x");
  detect();
  ReadOnlyIo read_only;
  write_file_hashes(read_only, scan);
  EXPECT_EQ(logged().back(), "[warning] [project] write " + file_hashes_path(root()) + " failed: AccessDenied");
  EXPECT_FALSE(std::filesystem::exists(root() + "/.brackle/cache"));
}

}  // namespace project_scan_test
}  // namespace bh::analysis::test
