#include "io/file_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "io/forwarding_io.h"
#include "support/temp_dir.h"

namespace bh::io {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Writes a few bytes, then fails: a disk that fills up halfway through a save.
class FailingWriterIo : public ForwardingIo {
 public:
  Result<std::size_t> write(File f, std::span<const std::byte> bytes) override {
    if (m_written >= 4) return fail(Error::NoSpaceLeft);
    auto chunk = bytes.first(std::min<std::size_t>(bytes.size(), 4 - m_written));
    m_written += chunk.size();
    return inner().write(f, chunk);
  }

 private:
  std::size_t m_written = 0;
};

TEST(FileUtil, ReadsWhatAtomicWriteWrote) {
  test::TempDir dir;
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
  while (auto next = system_io().dir_next(*entries)) {
    if (!next->has_value()) break;
    ++count;
  }
  system_io().close_dir(*entries);
  EXPECT_EQ(count, 1);
}

TEST(FileUtil, FailedAtomicWriteKeepsTheOldFile) {
  test::TempDir dir;
  const std::string path = dir.file("settings.json");
  ASSERT_TRUE(write_file_atomic(system_io(), path, "old content").ok());
  FailingWriterIo failing;
  Status status = write_file_atomic(failing, path, "new content that does not fit");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), Error::NoSpaceLeft);
  EXPECT_EQ(slurp(path), "old content");
  EXPECT_FALSE(system_io().access(path + ".tmp-" + std::to_string(system_io().process_id())).ok());
}

TEST(FileUtil, ANewFileNeverReplacesOneOfItsName) {
  test::TempDir dir;
  const std::string path = dir.file("scene_copy.vesk");
  ASSERT_TRUE(write_file_atomic(system_io(), path, "first", LogScope::project, WriteTarget::new_file).ok());
  Status again = write_file_atomic(system_io(), path, "second", LogScope::project, WriteTarget::new_file);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), Error::PathAlreadyExists);
  EXPECT_EQ(slurp(path), "first");
  EXPECT_FALSE(system_io().access(path + ".tmp-" + std::to_string(system_io().process_id())).ok());
}

TEST(FileUtil, ReadErrorsAreNamed) {
  test::TempDir dir;
  auto missing = read_file(system_io(), dir.file("missing"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), Error::FileNotFound);
  auto folder = read_file(system_io(), dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), Error::IsDir);
}

TEST(FileUtil, ALimitRefusesWhatHoldsMoreBytes) {
  test::TempDir dir;
  Io& io = system_io();
  ASSERT_TRUE(write_file_atomic(io, dir.file("ten"), "0123456789").ok());
  EXPECT_EQ(read_file(io, dir.file("ten"), 10).value(), "0123456789");
  EXPECT_EQ(read_file(io, dir.file("ten"), 9).error(), Error::ValueTooLong);
  // A device reports no size and never ends: the limit still stops the read.
  EXPECT_EQ(read_file(io, "/dev/zero", 1 << 20).error(), Error::ValueTooLong);
}

TEST(FileUtil, ExclusiveCreateAndNoReplaceRenameKeepExistingFiles) {
  test::TempDir dir;
  Io& io = system_io();
  ASSERT_TRUE(write_file_atomic(io, dir.file("a"), "A").ok());
  ASSERT_TRUE(write_file_atomic(io, dir.file("b"), "B").ok());
  auto created = io.create_file(dir.file("a"), CreateMode::exclusive);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), Error::PathAlreadyExists);
  Status renamed = io.rename_no_replace(dir.file("a"), dir.file("b"));
  ASSERT_FALSE(renamed.ok());
  EXPECT_EQ(renamed.error(), Error::PathAlreadyExists);
  EXPECT_EQ(slurp(dir.file("a")), "A");
  EXPECT_EQ(slurp(dir.file("b")), "B");
  EXPECT_TRUE(io.rename_no_replace(dir.file("a"), dir.file("c")).ok());
  EXPECT_EQ(slurp(dir.file("c")), "A");
}

TEST(FileUtil, MakePathCreatesEveryLevelAndAcceptsExisting) {
  test::TempDir dir;
  const std::string deep = dir.file("a/b/c");
  ASSERT_TRUE(system_io().make_path(deep).ok());
  ASSERT_TRUE(system_io().make_path(deep).ok());
  auto info = system_io().path_info(deep);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->kind, EntryKind::directory);
  ASSERT_TRUE(write_file_atomic(system_io(), dir.file("file"), "x").ok());
  EXPECT_FALSE(system_io().make_path(dir.file("file/sub")).ok());
}

TEST(FileUtil, AppendCreatesOnlyWhenMissing) {
  test::TempDir dir;
  const std::string path = dir.file("spell_ignore.txt");
  ASSERT_TRUE(append_file(system_io(), path, "one\n").ok());
  ASSERT_TRUE(append_file(system_io(), path, "two\n").ok());
  EXPECT_EQ(slurp(path), "one\ntwo\n");
}

}  // namespace
}  // namespace bh::io
