/*
 * Exercises the file helpers on real files in temporary folders, checking both the returned status
 * and what is left on disk. Where a failure or a call order can't be provoked on a real disk, a
 * small double derived from ForwardingIo overrides the calls in question and hands the rest to
 * inner(). Tests that need an ended process number, a resource limit or a mount of their own fork
 * a child, which reports back through its exit code. Tests that check log text open the log under
 * a ConfigHome first and then search the log file for the expected line.
 */
#include "io/file_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <utility>

#include "io/crash.h"
#include "io/forwarding_io.h"
#include "io/paths.h"
#include "log_fixtures.h"
#include "support/blocking_file.h"
#include "support/temp_dir.h"

namespace bh::io {
namespace file_util_test {

using test::slurp;

// Writes a few bytes, then fails: a disk that fills up halfway through a save.
class FailingWriterIo : public ForwardingIo {
 public:
  // The four bytes are a total over all calls, not a limit per call. For the 29-byte text below,
  // the first call stores 4 bytes and returns that short count, so the writer has to come back
  // with the rest and only then gets NoSpaceLeft. The early return also keeps 4 - m_written from
  // wrapping below zero.
  Result<std::size_t> write(const File& f, std::span<const std::byte> bytes) override {
    if (m_written >= 4) return fail(Error::NoSpaceLeft);
    auto chunk = bytes.first(std::min<std::size_t>(bytes.size(), 4 - m_written));
    m_written += chunk.size();
    return inner().write(f, chunk);
  }

 private:
  // Bytes accepted so far. It is not reset, so one instance plays one full disk.
  std::size_t m_written = 0;
};

// Counts the descriptors it hands out and gets back, and fails the first read.
class LeakCheckIo : public ForwardingIo {
 public:
  // The File from inner() still closes its own descriptor through inner() when it leaves this
  // scope, and that close is not counted. Only the duplicate, whose File names this double as its
  // Io, reaches close_handle below.
  Result<File> open_file(std::string_view path) override {
    BH_TRY_ASSIGN(File inner_file, inner().open_file(path));
    // Re-own the descriptor here, so its close comes back to this double.
    const int fd = dup(inner_file.fd());
    ++opened;
    return File(*this, fd);
  }
  // Counts first and then really closes, since the duplicated descriptor would otherwise stay open
  // in the test process.
  void close_handle(int fd) override {
    ++closed;
    inner().close_handle(fd);
  }
  // Fails at once without touching the buffer, so a reader is left holding an open file on its
  // error path.
  Result<std::size_t> read(const File&, std::span<std::byte>) override { return fail(Error::InputOutput); }
  // The two counts are equal when each File handed out has been closed again.
  int opened = 0;
  int closed = 0;
};

// Gives the mode bits of what the path leads to, following links. Zero stands both for a failed
// stat and for a file with mode 0000, so a caller that expects 0 should check that the file
// exists.
std::uint32_t permissions_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  // The mask drops the file type and keeps the permission, set-id and sticky bits: a regular
  // file's 0100600 becomes 0600.
  return info.st_mode & 07777;
}

// The temporary a write of `path` by process `pid` makes, with the random part `random`.
std::string temp_of(const std::string& path, int pid, std::uint64_t random = 0x0123456789abcdef) {
  // The temporary sits in the target's own folder, so the final rename stays within one file
  // system. For "settings.json" and process 42 the default random part gives
  // ".settings.json.brackenhall-42-0123456789abcdef.tmp".
  return path_join(path_dir_name(path), temporary_name(path_base_name(path), pid, random));
}

// How many entries the folder holds: a write leaves only its target behind.
std::ptrdiff_t entries_in(const std::string& folder) {
  // The iterator leaves out only "." and "..", so the temporaries, whose names begin with a dot,
  // are counted. Subfolders count as one entry and are not entered.
  return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator{});
}

// Gives out the random words it was handed, one per request, then the system's.
class ScriptedRandomIo : public ForwardingIo {
 public:
  // The words are used in the order given; {7, 8} makes the first eight-byte request yield 7 and
  // the second 8.
  explicit ScriptedRandomIo(std::vector<std::uint64_t> words) : m_words(std::move(words)) {}
  Status random_bytes(std::span<std::byte> buffer) override {
    // A request of any other size goes to the system and uses up no scripted word, so unrelated
    // randomness can't shift the sequence.
    if (m_next == m_words.size() || buffer.size() != sizeof(std::uint64_t)) return inner().random_bytes(buffer);
    // The word is copied in the machine's own byte order, so a caller reading the buffer back as a
    // std::uint64_t gets the same number.
    std::memcpy(buffer.data(), &m_words[m_next++], sizeof(std::uint64_t));
    return {};
  }

 private:
  std::vector<std::uint64_t> m_words;
  // Index of the next word to give out; once it equals the number of words, the script is used up.
  std::size_t m_next = 0;
};

// The second write goes over an existing file and is far longer than the first, so the size check
// also shows that the old content was replaced and not added to.
TEST(FileUtil, ReadsWhatAtomicWriteWrote) {
  bh::test::TempDir dir;
  const std::string path = dir.file("story.vesk");
  ASSERT_TRUE(write_file_atomic(system_io(), path, "first").ok());
  ASSERT_TRUE(write_file_atomic(system_io(), path, std::string(100'000, 'x')).ok());
  auto content = read_file(system_io(), path);
  ASSERT_TRUE(content.ok());
  EXPECT_EQ(content->size(), 100'000u);
  // No temporary file is left behind.
  auto entries = system_io().open_dir(dir.path());
  ASSERT_TRUE(entries.ok());
  int count = 0;
  // Two different ends: a failed result stops the loop condition, and a good result holding no
  // entry means the folder is exhausted. An early error would leave the count short and show up in
  // the check below.
  while (auto next = system_io().dir_next(*entries)) {
    if (!next->has_value()) break;
    ++count;
  }
  // The folder handle is closed by hand here, after the last dir_next that uses it.
  system_io().close_dir(*entries);
  EXPECT_EQ(count, 1);
}

// Reports every file as empty, as a stat taken before the file grew would.
class StaleSizeIo : public ForwardingIo {
 public:
  // Only the size is falsified. The other fields stay real, so the check that the file is a
  // regular one still passes and the reader has to find the true end by reading on.
  Result<FileStat> file_stat(const File& file) override {
    BH_TRY_ASSIGN(FileStat stat, inner().file_stat(file));
    stat.size = 0;
    return stat;
  }
};

// Small and huge-page sized files, read whole at their stat size and read on past a size
// that was too small; the same refusals as `read_file`.
TEST(FileUtil, FileBytesHoldTheWholeFile) {
  bh::test::TempDir dir;
  std::filesystem::create_symlink("/dev/zero", dir.file("zero.csv"));
  Io& io = system_io();
  StaleSizeIo stale;
  // The last size is 3 * 1048576 + 5 = 3145733 bytes, which is more than one 2 MiB huge page and
  // no whole number of pages. Zero checks that an empty file is a success and not an error.
  for (const std::size_t size : {std::size_t{0}, std::size_t{10}, std::size_t{5'000}, std::size_t{(3u << 20) + 5}}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    // The pattern repeats every 23 bytes, which does not divide a power of two, so a block put at
    // the wrong offset shows. Offset 4096 holds 'c' (4096 % 23 = 2), not the 'a' that a repeated
    // first page would put there.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 23);
    ASSERT_TRUE(write_file_atomic(io, dir.file("table.csv"), content).ok());
    // The cast gives both list elements the type Io*; with two different pointer types the braced
    // list would not compile.
    for (Io* reader : {&io, static_cast<Io*>(&stale)}) {
      Result<FileBytes> bytes = read_file_bytes(*reader, dir.file("table.csv"));
      ASSERT_TRUE(bytes.ok());
      // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of three
      // megabytes.
      EXPECT_TRUE(bytes->text() == content);
    }
  }
  EXPECT_EQ(read_file_bytes(io, dir.file("zero.csv")).error(), Error::NotRegularFile);
  // The file still has the last size of the loop, 3145733 bytes, well past the limit of 100.
  EXPECT_EQ(read_file_bytes(io, dir.file("table.csv"), 100).error(), Error::ValueTooLong);
  EXPECT_EQ(read_file_bytes(io, dir.file("missing.csv")).error(), Error::FileNotFound);
}

TEST(FileUtil, FailedAtomicWriteKeepsTheOldFile) {
  bh::test::TempDir dir;
  const std::string path = dir.file("settings.json");
  ASSERT_TRUE(write_file_atomic(system_io(), path, "old content").ok());
  // Used for the failing write only; the old content above has to reach the disk through the real
  // system.
  FailingWriterIo failing;
  Status status = write_file_atomic(failing, path, "new content that does not fit");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), Error::NoSpaceLeft);
  // The four bytes that were accepted went into the temporary, so the target never holds a part of
  // the new text.
  EXPECT_EQ(slurp(path), "old content");
  EXPECT_EQ(entries_in(dir.path()), 1) << "the temporary is removed";
}

TEST(FileUtil, ANewFileNeverReplacesOneOfItsName) {
  bh::test::TempDir dir;
  const std::string path = dir.file("scene_copy.vesk");
  // The name is still free, so new_file behaves like an ordinary write here. The same call below
  // meets the finished file and must refuse it.
  ASSERT_TRUE(write_file_atomic(system_io(), path, "first", LogScope::project, WriteTarget::new_file).ok());
  Status again = write_file_atomic(system_io(), path, "second", LogScope::project, WriteTarget::new_file);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), Error::PathAlreadyExists);
  EXPECT_EQ(slurp(path), "first");
  EXPECT_EQ(entries_in(dir.path()), 1) << "the temporary is removed";
}

TEST(FileUtil, AtomicWriteNeverFollowsAPlantedTemporary) {
  bh::test::TempDir dir;
  const std::string victim = dir.file("victim");
  { std::ofstream(victim) << "precious"; }
  const std::string path = dir.file("settings.json");
  // The link waits under the very name the write draws first; the write draws another.
  ScriptedRandomIo io({7, 8});
  // The name contains the writer's process number, so it is built with the number this same io
  // reports, and with 7, the first scripted word.
  const std::string planted = temp_of(path, io.process_id(), 7);
  std::filesystem::create_symlink(victim, planted);
  // The name drawn with 7 is taken by the link, so the write must go on to 8. Opening the link
  // instead would have overwritten the victim.
  ASSERT_TRUE(write_file_atomic(io, path, "new").ok());
  EXPECT_EQ(slurp(victim), "precious");
  EXPECT_EQ(slurp(path), "new");
  // Had the planted link been used as the temporary, the rename would have moved the link itself
  // into the target's place.
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_TRUE(std::filesystem::is_symlink(planted)) << "what is not ours is left alone";
}

// Our temporaries are named so that nobody's own file can pass for one: only the exact
// form the writer makes is read as a temporary, whatever else a name looks like.
TEST(FileUtil, OnlyTheWritersOwnFormIsATemporary) {
  // The random part is padded to sixteen lowercase hex digits, so the eight digits of feedbeef get
  // eight zeros in front.
  const std::string made = temporary_name("chapter.vesk", 4242, 0xfeedbeef);
  EXPECT_EQ(made, ".chapter.vesk.brackenhall-4242-00000000feedbeef.tmp");
  struct Case {
    std::string name;
    std::optional<std::string> target;  // none: not a temporary
    int pid = 0;
  };
  // The cases mark out the accepted form: a leading dot, a target that is not empty, a process
  // number above zero, and sixteen lowercase hex digits. Nine digits are read as a process number
  // (999999999) and ten are not (1234567890).
  const Case cases[] = {
      {made, "chapter.vesk", 4242},
      {temporary_name("a", 1, ~std::uint64_t{0}), "a", 1},
      {temporary_name("tower.fr.veskl", 999999999, 0), "tower.fr.veskl", 999999999},
      // A writer's own names, with numbers of processes long gone.
      {"chapter.vesk.tmp-999999", std::nullopt},
      {"ideas.md.tmp-31337", std::nullopt},
      {"export.csv.tmp-4000000", std::nullopt},
      {".chapter.vesk.tmp-999999", std::nullopt},
      // Near misses of our own form.
      {"chapter.vesk.brackenhall-4242-00000000feedbeef.tmp", std::nullopt},
      {".chapter.vesk.brackenhall-4242-00000000FEEDBEEF.tmp", std::nullopt},
      {".chapter.vesk.brackenhall-4242-feedbeef.tmp", std::nullopt},
      {".chapter.vesk.brackenhall-4242-00000000feedbeef", std::nullopt},
      {".chapter.vesk.brackenhall--00000000feedbeef.tmp", std::nullopt},
      {".chapter.vesk.brackenhall-0-00000000feedbeef.tmp", std::nullopt},
      {".chapter.vesk.brackenhall-12x4-00000000feedbeef.tmp", std::nullopt},
      {".chapter.vesk.brackenhall-1234567890-00000000feedbeef.tmp", std::nullopt},
      {"..brackenhall-4242-00000000feedbeef.tmp", std::nullopt},
      {".chapter.vesk.bracken-4242-00000000feedbeef.tmp", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TemporaryName> parsed = parse_temporary_name(c.name);
    // This has to stop the test on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(parsed.has_value(), c.target.has_value());
    if (!parsed) continue;
    EXPECT_EQ(parsed->target, *c.target);
    EXPECT_EQ(parsed->pid, c.pid);
  }
}

// A file the user cannot write is not replaced, though the folder would let a rename
// replace it: a file without a write bit, the superuser included. The old file and its
// mode stay, no temporary is left, and the log names the cause. A file only its owner, or
// only its group, may write is written as ever.
TEST(FileUtil, AFileTheUserCannotWriteIsNotReplaced) {
  struct Case {
    const char* name;
    std::uint32_t mode;
    bool refused;
  };
  // The refused modes are those with no bit of 0222 set: 0444, 0400 and 0000 all give 0, while
  // 0600 leaves 0200 and 0464 leaves 0020. Going by the bits is what makes the rule hold for the
  // superuser, whom the kernel would let write anyway.
  const Case cases[] = {
      {"read-only for all", 0444, true},
      {"read-only for its owner", 0400, true},
      {"no bits at all", 0000, true},
      {"writable by its owner only", 0600, false},
      {"writable by its group only", 0464, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh home for each case keeps an earlier case's log lines and files out of the checks
    // below.
    test::ConfigHome home;
    const std::string path = home.path() + "/story/intro.vesk";
    std::filesystem::create_directories(home.path() + "/story");
    { std::ofstream(path) << "kept"; }
    // The mode is set after the content is written, since an ordinary user could not open a
    // read-only file to fill it.
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    open_log(system_io());
    const Status written = write_file_atomic(system_io(), path, "replaced", LogScope::tabs);
    close_log();
    EXPECT_EQ(entries_in(home.path() + "/story"), 1) << "no temporary is left";
    // Checked for both outcomes: a refused file keeps its mode, and a replaced one is a new file
    // that must have been given the old mode.
    EXPECT_EQ(permissions_of(path), c.mode);
    if (!c.refused) {
      EXPECT_TRUE(written.ok());
      EXPECT_EQ(slurp(path), "replaced");
      continue;
    }
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), Error::ReadOnly);
    EXPECT_EQ(slurp(path), "kept");
    const std::string log = slurp(home.log_file());
    EXPECT_NE(log.find("[error] [tabs] write " + path + " failed: ReadOnly"), std::string::npos) << log;
  }
}

// On a file system mounted read-only the cause is the medium, not the user's rights: the
// write fails with ReadOnly. The mount lives in a mount namespace of a child of its own.
TEST(FileUtil, AWriteOnAReadOnlyFileSystemSaysReadOnly) {
  bh::test::TempDir dir;
  const std::string mount_point = dir.file("medium");
  std::filesystem::create_directories(mount_point);
  // The child does the mounting, and what it finds comes back only as its exit code; a failed
  // expectation inside it would not reach the parent's test result.
  const pid_t child = fork();
  if (child == 0) {
    // 2: no mount namespace here (not the superuser, or a sandbox that forbids it).
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(2);
    // Mounted writable at first, because the file to be replaced has to exist before the medium
    // becomes read-only. The mount goes away with the child's namespace.
    if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0) _exit(2);
    const std::string path = mount_point + "/story.vesk";
    if (!write_file_atomic(system_io(), path, "old").ok()) _exit(3);
    if (::mount("tmpfs", mount_point.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) _exit(2);
    const Status replaced = write_file_atomic(system_io(), path, "new");
    const Status created = write_file_atomic(system_io(), mount_point + "/new.vesk", "new");
    // Replacing an existing file and creating a new one must both fail with the same cause, and
    // the old text must still be readable.
    const bool read_only = !replaced.ok() && replaced.error() == Error::ReadOnly && !created.ok() &&
                           created.error() == Error::ReadOnly && read_file(system_io(), path).value_or("") == "old";
    // _exit skips the exit handlers and the buffered output that the child inherited from the test
    // process.
    _exit(read_only ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // An exit code is meaningful only after a normal end, so a child killed by a signal fails here
  // before its code is looked at.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no mount namespace can be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the file could not be written before the remount";
}

TEST(FileUtil, AtomicWriteKeepsThePermissionsOfTheFileItReplaces) {
  bh::test::TempDir dir;
  const std::string path = dir.file("private.json");
  { std::ofstream(path) << "old"; }
  // This replaces the whole mode with 0600. Under a common umask of 022 a new file would get 0644,
  // so the check below would notice a write that does not carry the mode over.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_TRUE(write_file_atomic(system_io(), path, "new").ok());
  EXPECT_EQ(slurp(path), "new");
  EXPECT_EQ(permissions_of(path), 0600u);
}

TEST(FileUtil, AtomicWriteGoesThroughALinkToItsTarget) {
  bh::test::TempDir dir;
  std::filesystem::create_directories(dir.file("dotfiles"));
  const std::string real = dir.file("dotfiles/settings.json");
  { std::ofstream(real) << "old"; }
  const std::string link = dir.file("settings.json");
  // The link's text is relative and counts from the folder the link is in, so the writer has to
  // resolve it against that folder and not the current directory.
  std::filesystem::create_symlink("dotfiles/settings.json", link);
  ASSERT_TRUE(write_file_atomic(system_io(), link, "new").ok());
  // A rename onto the link's own path would have put a plain file there and left the real settings
  // old.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(slurp(real), "new");
  // The temporary file was made beside the target, and nothing is left of it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("dotfiles")), {}), 1);
}

// Records the folders whose entries were flushed.
class SyncRecordingIo : public ForwardingIo {
 public:
  // Notes the folder before the real flush, so a flush that fails is recorded as well.
  Status sync_dir(std::string_view path) override {
    synced.emplace_back(path);
    return inner().sync_dir(path);
  }
  std::vector<std::string> synced;
};

TEST(FileUtil, AtomicWriteFlushesTheFolderAndRemovesStaleTemporaries) {
  bh::test::TempDir dir;
  const std::string path = dir.file("workspace.json");
  // A process that has ended left its temporary behind; a running one is mid-write.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  // The wait matters: until it is collected, an ended child remains as a zombie and its number
  // still belongs to a process.
  waitpid(ended, nullptr, 0);
  { std::ofstream(temp_of(path, ended)) << "half"; }
  { std::ofstream(temp_of(path, getppid())) << "busy"; }
  { std::ofstream(dir.file("other.json.tmp-1")) << "not ours"; }
  // A writer's own file that only looks like a temporary of the old kind.
  const std::string lookalike = path + ".tmp-" + std::to_string(ended);
  { std::ofstream(lookalike) << "a writer's own"; }
  SyncRecordingIo io;
  ASSERT_TRUE(write_file_atomic(io, path, "new").ok());
  // Exactly one flush, of the target's folder, although the write also removed a stale temporary
  // there.
  EXPECT_EQ(io.synced, std::vector<std::string>{dir.path()});
  EXPECT_FALSE(std::filesystem::exists(temp_of(path, ended)));
  // The parent of the test process is still running, so its temporary may be in use and has to
  // stay.
  EXPECT_TRUE(std::filesystem::exists(temp_of(path, getppid())));
  EXPECT_TRUE(std::filesystem::exists(dir.file("other.json.tmp-1")));
  EXPECT_TRUE(std::filesystem::exists(lookalike));
}

TEST(FileUtil, ABatchWritesEachFileAndFlushesEachFolderOnce) {
  bh::test::TempDir dir;
  std::filesystem::create_directories(dir.file("sub"));
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  { std::ofstream(temp_of(dir.file("b.vesk"), ended)) << "half"; }
  { std::ofstream(temp_of(dir.file("c.vesk"), ended)) << "not in the batch"; }
  SyncRecordingIo io;
  // The second path lies in a folder that does not exist, so one write in the middle fails while
  // those before and after it must succeed.
  const std::vector<std::string> paths = {dir.file("a.vesk"), dir.file("missing/x.vesk"), dir.file("b.vesk"),
                                         dir.file("sub/c.vesk")};
  const std::vector<FileWrite> files = {{paths[0], "one"}, {paths[1], "lost"}, {paths[2], "two"}, {paths[3], "three"}};
  const std::vector<Status> results = write_files_atomic(io, files);
  // There is one status per file, in the order given, so results[1] belongs to the missing folder.
  ASSERT_EQ(results.size(), 4u);
  EXPECT_TRUE(results[0].ok());
  EXPECT_FALSE(results[1].ok());
  EXPECT_TRUE(results[2].ok() && results[3].ok());
  EXPECT_EQ(read_file(system_io(), dir.file("b.vesk")).value_or(""), "two");
  EXPECT_EQ(read_file(system_io(), dir.file("sub/c.vesk")).value_or(""), "three");
  // Sorted because the order of the folder flushes is not what is tested. The parent path is a
  // prefix of the "sub" path and so comes first.
  std::sort(io.synced.begin(), io.synced.end());
  // Three files were written in two folders, which makes two flushes; the folder that does not
  // exist is not flushed at all.
  EXPECT_EQ(io.synced, (std::vector<std::string>{dir.path(), dir.file("sub")}));
  EXPECT_FALSE(std::filesystem::exists(temp_of(dir.file("b.vesk"), ended)));
  EXPECT_TRUE(std::filesystem::exists(temp_of(dir.file("c.vesk"), ended))) << "only the names written are cleared";
}

TEST(FileUtil, ABatchLeftWithoutFinishingStillFlushesItsFolder) {
  bh::test::TempDir dir;
  SyncRecordingIo io;
  {
    // The inner scope ends the batch without a call to finish, so the flush checked after it can
    // only come from the destructor.
    AtomicWriteBatch batch(io);
    ASSERT_TRUE(batch.write(dir.file("a.veskl"), "one").ok());
    ASSERT_TRUE(batch.write(dir.file("b.veskl"), "two").ok());
    EXPECT_TRUE(io.synced.empty()) << "the folder is flushed once, after the last file";
  }
  EXPECT_EQ(io.synced, std::vector<std::string>{dir.path()});
  EXPECT_EQ(read_file(system_io(), dir.file("b.veskl")).value_or(""), "two");
}

// What a staged batch asks of the disk, in order: each temporary handed to the disk, each
// flushed (from several threads), each renamed over its target. The flush of the temporary
// of the file named `failing` fails.
class StageRecordingIo : public ForwardingIo {
 public:
  // Runs the real create first and then remembers the descriptor if the file is the one meant to
  // fail. With failing set to "b.vesk", a name such as ".b.vesk.brackenhall-..." matches through
  // the prefix ".b.vesk.". The descriptor is kept because sync receives a File and no path.
  Result<File> create_file(std::string_view path, CreateMode mode) override {
    Result<File> file = inner().create_file(path, mode);
    const std::lock_guard lock(m_mutex);
    if (file && !failing.empty() && path_base_name(path).starts_with("." + failing + ".")) m_failing_fd = file->fd();
    return file;
  }
  Status start_writeback(const File& file) override {
    record("writeback");
    return inner().start_writeback(file);
  }
  // The step is recorded before the failure is decided, so a flush that fails still appears as
  // "sync" in the list.
  Status sync(const File& file) override {
    record("sync");
    {
      // The lock covers only the comparison; the real flush runs outside it, so flushes from
      // several threads do not wait for each other.
      const std::lock_guard lock(m_mutex);
      if (file.fd() == m_failing_fd) return fail(Error::InputOutput);
    }
    return inner().sync(file);
  }
  // Records the base name of the target only, since the temporary's name has a random part that no
  // expected list could contain.
  Status rename_file(std::string_view from, std::string_view to) override {
    record("rename " + std::string(path_base_name(to)));
    return inner().rename_file(from, to);
  }
  // Hands out the steps and empties the list in one go, so each check sees only what happened
  // since the previous one.
  std::vector<std::string> take_steps() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_steps, {});
  }
  // Base name of the target whose flush is to fail; empty means none. It is set without the lock,
  // so change it only between commits, when no flush is running.
  std::string failing;

 private:
  // Takes m_mutex itself. The mutex is not recursive, so a caller must not hold it already; sync
  // calls this before it locks.
  void record(std::string step) {
    const std::lock_guard lock(m_mutex);
    m_steps.push_back(std::move(step));
  }
  std::mutex m_mutex;
  std::vector<std::string> m_steps;
  // No open descriptor is -1, so no flush fails until create_file has found a match.
  int m_failing_fd = -1;
};

std::size_t files_in(const std::string& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(FileUtil, StagedFilesReplaceTheirTargetsOnlyWhenCommittedEachFlushedBeforeItsRename) {
  bh::test::TempDir dir;
  { std::ofstream(dir.file("a.vesk")) << "old"; }
  StageRecordingIo io;
  // Declared after io, so it is destroyed first and can still use io while it cleans up.
  AtomicWriteBatch batch(io);
  batch.stage(dir.file("a.vesk"), "one");
  // Staging gives no status here; the failure of the missing folder is reported by the commit, in
  // this file's place among the results.
  batch.stage(dir.file("missing/x.vesk"), "lost");
  batch.stage(dir.file("b.vesk"), "two");
  EXPECT_EQ(slurp(dir.file("a.vesk")), "old") << "a staged file keeps its old text until the commit";
  EXPECT_FALSE(std::filesystem::exists(dir.file("b.vesk")));
  const std::vector<Status> results = batch.commit();
  // The file that could not be staged still has its result, so the positions match the order of
  // the stage calls.
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[0].ok());
  EXPECT_FALSE(results[1].ok());
  EXPECT_TRUE(results[2].ok());
  // Two files in one folder: each flushed on its own before any rename, never by a flush of
  // the whole file system, which would wait for every other program's writes too.
  EXPECT_EQ(io.take_steps(), (std::vector<std::string>{"writeback", "writeback", "sync", "sync", "rename a.vesk",
                                                       "rename b.vesk"}));
  EXPECT_EQ(slurp(dir.file("a.vesk")), "one");
  EXPECT_EQ(slurp(dir.file("b.vesk")), "two");
  // A flush that fails keeps its file's old text and removes its temporary; the rest of
  // the commit goes on.
  io.failing = "b.vesk";
  // The same batch is used again after its commit; the three results below show that the earlier
  // files are no longer part of it.
  batch.stage(dir.file("a.vesk"), "three");
  batch.stage(dir.file("b.vesk"), "four");
  std::filesystem::create_directories(dir.file("sub"));
  batch.stage(dir.file("sub/c.vesk"), "five");
  const std::vector<Status> second = batch.commit();
  ASSERT_EQ(second.size(), 3u);
  EXPECT_TRUE(second[0].ok());
  EXPECT_EQ(second[1].error(), Error::InputOutput);
  EXPECT_TRUE(second[2].ok());
  // Three flushes are asked for but only two renames follow: b.vesk failed its flush, so its
  // temporary must not take the target's place.
  EXPECT_EQ(io.take_steps(), (std::vector<std::string>{"writeback", "writeback", "writeback", "sync", "sync", "sync",
                                                       "rename a.vesk", "rename c.vesk"}));
  EXPECT_EQ(slurp(dir.file("a.vesk")), "three");
  EXPECT_EQ(slurp(dir.file("b.vesk")), "two") << "its flush failed: the old text stays";
  EXPECT_EQ(slurp(dir.file("sub/c.vesk")), "five");
  // Staged and never committed: the target stays as it was and no temporary is left.
  batch.stage(dir.file("a.vesk"), "never");
  // Ends the batch without a commit, so the staged text has to be dropped and its temporary
  // removed.
  batch.finish();
  EXPECT_EQ(slurp(dir.file("a.vesk")), "three");
  // The three entries are a.vesk, b.vesk and the folder sub; a forgotten temporary would make
  // four.
  EXPECT_EQ(files_in(dir.path()), 3u);
}

TEST(FileUtil, WritePastTheFileSizeLimitFailsAndIsLogged) {
  test::ConfigHome home;
  const std::string path = home.path() + "/big.json";
  // The size limit and the signal setup hold for a whole process, so they are confined to a child
  // and the other tests keep their own.
  const pid_t child = fork();
  if (child == 0) {
    open_log(system_io());
    // A write past the limit raises SIGXFSZ, whose default action ends the process. The write can
    // return FileTooLarge only if the signal no longer does that, so the handler is installed
    // before the limit is set.
    install_crash_handler();
    // The limit is 8192 bytes and the text has 20000, so the write fails partway. The limit holds
    // for each file the child writes, the log included.
    rlimit limit{8192, 8192};
    setrlimit(RLIMIT_FSIZE, &limit);
    const Status written = write_file_atomic(system_io(), path, std::string(20'000, 'x'), LogScope::settings);
    close_log();
    _exit(!written.ok() && written.error() == Error::FileTooLarge ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The child wrote and closed the log before it ended, so the parent reads a finished file here.
  EXPECT_NE(slurp(home.log_file()).find("[error] [settings] write " + path + " failed: FileTooLarge"),
            std::string::npos);
}

TEST(FileUtil, ReadClosesTheFileOnAFailedRead) {
  bh::test::TempDir dir;
  const std::string path = dir.file("story.vesk");
  // Written through the real system, since the double below fails its first read and would be of
  // no use for setup.
  ASSERT_TRUE(write_file_atomic(system_io(), path, "text").ok());
  LeakCheckIo io;
  EXPECT_EQ(read_file(io, path).error(), Error::InputOutput);
  EXPECT_EQ(read_config_file(io, path, LogScope::settings).error(), Error::InputOutput);
  // Two calls, each opening the file once; the equal number of closes shows that neither error
  // path kept a descriptor.
  EXPECT_EQ(io.opened, 2);
  EXPECT_EQ(io.closed, 2);
}

TEST(FileUtil, ConfigurationFilesAreReadOnlyWhenRegularAndSmall) {
  test::ConfigHome home;
  open_log(system_io());
  const std::string folder = home.path();
  { std::ofstream(folder + "/plain.json") << "{}"; }
  std::filesystem::create_symlink(folder + "/plain.json", folder + "/linked.json");
  std::filesystem::create_symlink("/dev/zero", folder + "/zero.json");
  // Nothing ever writes to this fifo, so a plain blocking open for reading would hang the test
  // instead of returning an error.
  ASSERT_EQ(mkfifo((folder + "/fifo.json").c_str(), 0600), 0);
  {
    // Seeking to the limit and writing one byte makes a file of MAX_CONFIG_FILE_BYTES + 1 bytes,
    // the smallest size that must be refused, without writing the bytes before it.
    std::ofstream big(folder + "/big.json");
    big.seekp(static_cast<std::streamoff>(MAX_CONFIG_FILE_BYTES));
    big << '}';
  }
  // A case without an error is read as "{}"; logged tells whether the refusal must leave a
  // warning. A missing file is an ordinary state and is not logged.
  struct Case {
    const char* name;
    std::optional<Error> error;
    bool logged;
  };
  const Case cases[] = {
      {"plain.json", std::nullopt, false},          {"linked.json", std::nullopt, false},
      {"zero.json", Error::NotRegularFile, true},   {"fifo.json", Error::NotRegularFile, true},
      {"big.json", Error::ValueTooLong, true},      {"missing.json", Error::FileNotFound, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + "/" + c.name;
    Result<std::string> text = read_config_file(system_io(), path, LogScope::settings);
    if (!c.error) {
      ASSERT_TRUE(text.ok());
      EXPECT_EQ(*text, "{}");
      continue;
    }
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(), *c.error);
    // The same flag serves both checks, so the errors counted as a refusal are exactly those that
    // also put a line in the log.
    EXPECT_EQ(is_refused_config_file(text.error()), c.logged);
    // The log grows over all cases, and the full path in the searched text ties a line to its own
    // case.
    const bool in_log = slurp(home.log_file()).find("[warning] [settings] read " + path + " failed: " +
                                                    std::string(error_name(*c.error))) != std::string::npos;
    EXPECT_EQ(in_log, c.logged);
  }
}

// Each set-aside takes a name no earlier one has, so every copy the user may want back
// stays; once all names are taken, the copy modified longest ago makes room.
TEST(FileUtil, EachSetAsideKeepsTheEarlierOnesUntilTheOldestMustGo) {
  test::ConfigHome home;
  open_log(system_io());
  const std::string path = home.path() + "/settings.json";
  // Copy 0 is "settings.json.bak" and copy 1 is "settings.json.bak.1"; the number is left out only
  // for the first.
  const auto copy_name = [&](int copy) { return path + ".bak" + (copy == 0 ? "" : "." + std::to_string(copy)); };
  // Starting an hour back leaves room to give each version its own minute.
  const auto start = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (int copy = 0; copy < MAX_SET_ASIDE_COPIES; ++copy) {
    SCOPED_TRACE(copy);
    { std::ofstream(path) << "version " << copy; }
    // Later versions were written later, whatever the clock's resolution.
    std::filesystem::last_write_time(path, start + std::chrono::minutes(copy));
    set_aside_unusable_file(system_io(), path, LogScope::settings);
    EXPECT_FALSE(std::filesystem::exists(path));
    // All earlier copies are read again after each round, so a copy overwritten by a later one is
    // noticed in the round where it happens.
    for (int kept = 0; kept <= copy; ++kept) EXPECT_EQ(slurp(copy_name(kept)), "version " + std::to_string(kept));
    // The line break closes the searched text; without it the name ending in ".bak" would also be
    // found in a line about ".bak.1".
    EXPECT_NE(slurp(home.log_file()).find("[warning] [settings] kept unreadable " + path + " as " + copy_name(copy) + "\n"),
              std::string::npos);
  }
  // All names taken: ".bak.2" is made the oldest, and goes.
  std::filesystem::last_write_time(copy_name(2), start - std::chrono::minutes(1));
  { std::ofstream(path) << "newest"; }
  // Copy 2 now has the earliest modification time, although copy 0 was made first, so this tells a
  // choice by time from a choice by number.
  set_aside_unusable_file(system_io(), path, LogScope::settings);
  EXPECT_EQ(slurp(copy_name(2)), "newest");
  for (int kept = 0; kept < MAX_SET_ASIDE_COPIES; ++kept) {
    if (kept == 2) continue;
    EXPECT_EQ(slurp(copy_name(kept)), "version " + std::to_string(kept));
  }
  // The valid numbers end at MAX_SET_ASIDE_COPIES - 1, so this name exists only if one copy too
  // many was made.
  EXPECT_FALSE(std::filesystem::exists(copy_name(MAX_SET_ASIDE_COPIES)));
  EXPECT_NE(slurp(home.log_file()).find("kept unreadable " + path + " as " + copy_name(2) + "\n"), std::string::npos);
}

TEST(FileUtil, WritesWithinAFolderMakeRealEntriesAndNeverFollowALink) {
  test::ConfigHome home;
  open_log(system_io());
  Io& io = system_io();
  const std::string base = home.path() + "/project";
  // The outside folder lies beside the project in the same home, where both the links and the
  // climbing path can really reach it.
  const std::string outside = home.path() + "/outside";
  std::filesystem::create_directories(base + "/state");
  std::filesystem::create_directories(outside);
  std::filesystem::create_directory_symlink(outside, base + "/state/linked");
  // The target does not exist, so a write that followed this link would create new.json outside
  // the project.
  std::filesystem::create_symlink(outside + "/new.json", base + "/state/dangling.json");
  { std::ofstream(base + "/state/file") << "x"; }
  struct Case {
    const char* name;
    std::string path;
    Error error;
    std::string warning;  // empty: none
  };
  // The climbing path begins with the base's own text, so comparing prefixes would accept it:
  // "state/.." leads back to the project and the next ".." to the home, which ends in
  // "outside/b.json".
  const Case cases[] = {
      {"a folder that links out", base + "/state/linked/a.json", Error::IsSymlink,
       "write " + base + "/state/linked/a.json refused: " + base + "/state/linked is a symbolic link"},
      {"a dangling link", base + "/state/dangling.json", Error::IsSymlink,
       "write " + base + "/state/dangling.json refused: " + base + "/state/dangling.json is a symbolic link"},
      {"a path that climbs out", base + "/state/../../outside/b.json", Error::InvalidPath,
       "write " + base + "/state/../../outside/b.json refused: it lies outside " + base},
      {"a path elsewhere", outside + "/c.json", Error::InvalidPath,
       "write " + outside + "/c.json refused: it lies outside " + base},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Status written = write_file_within(io, base, c.path, "{}", LogScope::project);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), c.error);
    EXPECT_NE(slurp(home.log_file()).find("[warning] [project] " + c.warning), std::string::npos) << c.warning;
  }
  // The error codes alone would not show a file created before the refusal, so the folder itself
  // is checked as well.
  EXPECT_TRUE(std::filesystem::is_empty(outside));

  // Missing levels are made as real folders; a level that is a file is no folder.
  ASSERT_TRUE(make_path_within(io, base + "/", base + "/state/new/deeper", LogScope::project).ok());
  EXPECT_TRUE(write_file_within(io, base, base + "/state/new/deeper/d.json", "{}", LogScope::project).ok());
  EXPECT_EQ(slurp(base + "/state/new/deeper/d.json"), "{}");
  // The level "file" exists but is a regular file, so it can neither be entered nor replaced by a
  // folder.
  EXPECT_EQ(make_path_within(io, base, base + "/state/file/sub", LogScope::project).error(), Error::NotDir);
  EXPECT_EQ(make_path_within(io, base, base + "/state/linked/sub", LogScope::project).error(), Error::IsSymlink);
  EXPECT_TRUE(std::filesystem::is_empty(outside));
}

TEST(FileUtil, ReadErrorsAreNamed) {
  bh::test::TempDir dir;
  auto missing = read_file(system_io(), dir.file("missing"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), Error::FileNotFound);
  auto folder = read_file(system_io(), dir.path());
  ASSERT_FALSE(folder.ok());
  // A folder has an error of its own, apart from the NotRegularFile that devices and fifos get.
  EXPECT_EQ(folder.error(), Error::IsDir);
}

TEST(FileUtil, ALimitRefusesWhatHoldsMoreBytes) {
  bh::test::TempDir dir;
  Io& io = system_io();
  ASSERT_TRUE(write_file_atomic(io, dir.file("ten"), "0123456789").ok());
  // The limit is inclusive: ten bytes pass a limit of 10. With 9 the read fails as a whole and
  // does not return a shortened text.
  EXPECT_EQ(read_file(io, dir.file("ten"), 10).value(), "0123456789");
  EXPECT_EQ(read_file(io, dir.file("ten"), 9).error(), Error::ValueTooLong);
}

TEST(FileUtil, OnlyRegularFilesAreReadAndNothingElseIsWaitedOn) {
  bh::test::TempDir dir;
  Io& io = system_io();
  ASSERT_TRUE(write_file_atomic(io, dir.file("plain.vesk"), "text").ok());
  std::filesystem::create_symlink(dir.file("plain.vesk"), dir.file("linked.vesk"));
  std::filesystem::create_symlink("/dev/zero", dir.file("zero.vesk"));
  bh::test::BlockingFile fifo(bh::test::BlockingFile::Kind::fifo, dir.file("fifo.vesk"));
  bh::test::BlockingFile stdin_like(bh::test::BlockingFile::Kind::pipe_link, dir.file("stdin.vesk"));
  // Both blocking files must be in place first, or the cases below would fail for the wrong
  // reason.
  ASSERT_TRUE(fifo.ready() && stdin_like.ready());
  std::filesystem::create_symlink(fifo.path(), dir.file("fifo-link.vesk"));
  struct Case {
    const char* name;
    std::optional<Error> error;
  };
  const Case cases[] = {
      {"plain.vesk", std::nullopt},         {"linked.vesk", std::nullopt},
      {"zero.vesk", Error::NotRegularFile}, {"fifo.vesk", Error::NotRegularFile},
      {"stdin.vesk", Error::NotRegularFile}, {"fifo-link.vesk", Error::NotRegularFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit of 1048576 bytes also bounds the read of /dev/zero, which has no end, should its
    // type not be refused.
    Result<std::string> text = read_file(io, dir.file(c.name), 1 << 20);
    if (!c.error) {
      EXPECT_EQ(text.value_or(""), "text");
      continue;
    }
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(), *c.error);
  }
  // The right error alone is not enough, since a read could have waited and been let go by the
  // guard; these two checks rule that out.
  EXPECT_FALSE(fifo.released_by_guard()) << "a read waited on " << fifo.path();
  EXPECT_FALSE(stdin_like.released_by_guard()) << "a read waited on " << stdin_like.path();
}

// A file opened for reading never waits on the open itself; once open, a device reads as
// it would have blocking (only a regular file, whose reads never wait, is left alone),
// and a folder is refused.
TEST(FileUtil, AnOpenedDeviceBlocksAgainAndAFolderIsRefused) {
  bh::test::TempDir dir;
  Io& io = system_io();
  ASSERT_TRUE(write_file_atomic(io, dir.file("plain.vesk"), "text").ok());
  Result<File> device = io.open_file("/dev/zero");
  ASSERT_TRUE(device.ok());
  const int flags = fcntl(device->fd(), F_GETFL);
  // fcntl returns -1 on failure, and -1 has all bits set, so the flag test below would blame
  // O_NONBLOCK for a failed call.
  ASSERT_GE(flags, 0);
  EXPECT_EQ(flags & O_NONBLOCK, 0);
  // The refusal comes from the open itself, before any read is tried.
  Result<File> folder = io.open_file(dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), Error::IsDir);
  EXPECT_EQ(read_file(io, dir.file("plain.vesk"), 1 << 20).value_or(""), "text");
}

TEST(FileUtil, ExclusiveCreateAndNoReplaceRenameKeepExistingFiles) {
  bh::test::TempDir dir;
  Io& io = system_io();
  ASSERT_TRUE(write_file_atomic(io, dir.file("a"), "A").ok());
  ASSERT_TRUE(write_file_atomic(io, dir.file("b"), "B").ok());
  auto created = io.create_file(dir.file("a"), CreateMode::exclusive);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), Error::PathAlreadyExists);
  Status renamed = io.rename_no_replace(dir.file("a"), dir.file("b"));
  ASSERT_FALSE(renamed.ok());
  EXPECT_EQ(renamed.error(), Error::PathAlreadyExists);
  // Both files are read again, because a refused create must not have emptied "a" and a refused
  // rename must not have touched "b".
  EXPECT_EQ(slurp(dir.file("a")), "A");
  EXPECT_EQ(slurp(dir.file("b")), "B");
  // The same call succeeds once the new name is free, so the refusal above was due to the existing
  // target.
  EXPECT_TRUE(io.rename_no_replace(dir.file("a"), dir.file("c")).ok());
  EXPECT_EQ(slurp(dir.file("c")), "A");
}

TEST(FileUtil, MakePathCreatesEveryLevelAndAcceptsExisting) {
  bh::test::TempDir dir;
  const std::string deep = dir.file("a/b/c");
  ASSERT_TRUE(system_io().make_path(deep).ok());
  // The repeated call finds all three levels in place and must count that as success.
  ASSERT_TRUE(system_io().make_path(deep).ok());
  auto info = system_io().path_info(deep);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->kind, EntryKind::directory);
  ASSERT_TRUE(write_file_atomic(system_io(), dir.file("file"), "x").ok());
  // An existing level is accepted only if it is a folder; here "file" is a regular file and the
  // path can't go through it.
  EXPECT_FALSE(system_io().make_path(dir.file("file/sub")).ok());
}

TEST(FileUtil, AppendCreatesOnlyWhenMissing) {
  bh::test::TempDir dir;
  const std::string path = dir.file("spell_ignore.txt");
  // The first call has to create the file and the second must add to its end; opening it afresh
  // would leave just "two".
  ASSERT_TRUE(append_file(system_io(), path, "one\n").ok());
  ASSERT_TRUE(append_file(system_io(), path, "two\n").ok());
  EXPECT_EQ(slurp(path), "one\ntwo\n");
}

}  // namespace file_util_test
}  // namespace bh::io
