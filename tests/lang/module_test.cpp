/*
 * Checks how a module is set up from a root path, how files are registered in it and how their
 * text is loaded, and then how the arena places objects. `Module::init` only registers the root
 * file; its `source` stays unset until `loadSource` succeeds, and a failed load must leave it
 * unset. Most tests run on `MemoryIo`, whose counters show whether a load read anything or left a
 * handle open, and subclasses of it report false sizes.
 */
#include "lang/module.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "lang/tokenizer.h"
#include "memory_io.h"
#include "support/temp_dir.h"

namespace bh::lang {
namespace module_test {

TEST(Module, InitTakesTheRootFolder) {
  test::MemoryIo io;
  io.add_file("stories/main.vesk", "fin\n");
  for (std::string_view path : {"stories/main.vesk", "stories\\main.vesk", "stories//main.vesk"}) {
    SCOPED_TRACE(std::string(path));
    auto module = Module::init(io, path);
    ASSERT_TRUE(module.ok());
    EXPECT_EQ((*module)->root_dir_path, "stories");
    SourceFile* root = (*module)->root_file;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->path, "main.vesk");
    EXPECT_EQ(root->base_name, "main.vesk");
    EXPECT_EQ(root->folder, ".");
    EXPECT_EQ(root->module, module->get());
    // Registering must not load: an unset source is how a file not yet read is told apart from an
    // empty one.
    EXPECT_FALSE(root->source.has_value());
    ASSERT_EQ((*module)->files.size(), 1u);
    EXPECT_EQ((*module)->files[0], root);
  }
}

TEST(Module, RootWrittenWithBackslashesOpensOnDisk) {
  bh::test::TempDir temp;
  std::filesystem::create_directories(temp.file("stories/act1"));
  // Binary mode keeps the line feed as one byte on each platform, so the text compares equal
  // below.
  std::FILE* out = std::fopen(temp.file("stories/act1/main.vesk").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("fin\n", out);
  std::fclose(out);
  // Where a backslash is an ordinary character in file names, this opens only if the separators
  // are converted on the way.
  auto module = Module::init(io::system_io(), temp.path() + "\\stories\\act1\\main.vesk");
  ASSERT_TRUE(module.ok()) << error_name(module.error());
  EXPECT_EQ((*module)->root_file->path, "main.vesk");
  ASSERT_TRUE(loadSource(*(*module)->root_file).ok());
  EXPECT_EQ((*module)->root_file->source, "fin\n");
}

TEST(Module, InitRejectsPathsWithoutAFolder) {
  test::MemoryIo io;
  EXPECT_EQ(Module::init(io, "main.vesk").error(), Error::InvalidArgument);
  EXPECT_EQ(Module::init(io, "").error(), Error::InvalidArgument);
  // This path does name a folder, so it gets past the argument check and fails because no such
  // folder exists.
  EXPECT_EQ(Module::init(io, "missing/main.vesk").error(), Error::FileNotFound);
}

TEST(Module, AddFileRegistersEachPathOnce) {
  test::MemoryIo io;
  // "./" names the root folder, which `MemoryIo` has even when empty. The root file itself need
  // not exist for `init` to succeed.
  auto module = Module::init(io, "./main.vesk");
  ASSERT_TRUE(module.ok());
  Module& m = **module;
  std::string path = "sub\\a.vesk";
  SourceFile* first = *module_add_file(m, path);
  path = "changed";  // the module keeps its own copy
  SourceFile* again = *module_add_file(m, "sub\\a.vesk");
  // Registered paths are compared as written, so the two separators make two entries, although the
  // split into folder and base name accepts both. With the root at 0, they get indices 1 and 2.
  SourceFile* other = *module_add_file(m, "sub/a.vesk");
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  EXPECT_EQ(first->base_name, "a.vesk");
  EXPECT_EQ(first->folder, "sub");
  EXPECT_EQ(m.files.size(), 3u);
  EXPECT_EQ(m.files.index_of("sub/a.vesk"), 2u);
  EXPECT_EQ(m.files.index_of("nope"), std::nullopt);
}

TEST(Module, AddFileStopsAtTheLastFileIndexATokenCarries) {
  // A module without a folder starts with no files, so the loop below fills it exactly to the
  // limit.
  auto module = Module::without_folder(io::system_io());
  Module& m = *module;
  for (std::size_t i = 0; i < MAX_MODULE_FILES; ++i) ASSERT_TRUE(module_add_file(m, "f" + std::to_string(i)).ok());
  EXPECT_EQ(module_add_file(m, "one more").error(), Error::Overflow);
  // Counting from "f0", this is the 65536th name, at index 65535, the largest a 16-bit file index
  // can hold. The lookup must come before the limit check.
  EXPECT_TRUE(module_add_file(m, "f65535").ok());  // a registered path is still found
  EXPECT_EQ(m.files.size(), MAX_MODULE_FILES);
}

TEST(Module, LoadSourceReadsOnceAndRetriesAfterAFailure) {
  test::MemoryIo io;
  io.add_file("s/empty.vesk", "");
  io.add_file("s/bom.vesk", "\xEF\xBB\xBF:: \"hi\"\n");
  auto module = Module::init(io, "s/main.vesk");
  ASSERT_TRUE(module.ok());
  Module& m = **module;

  // The folder exists through the two files added above, so `init` succeeded, but the root file is
  // not there yet.
  EXPECT_EQ(loadSource(*m.root_file).error(), Error::FileNotFound);
  EXPECT_FALSE(m.root_file->source.has_value());
  io.add_file("s/main.vesk", "fin\n");
  ASSERT_TRUE(loadSource(*m.root_file).ok());
  EXPECT_EQ(m.root_file->source, "fin\n");
  const int reads = io.reads();
  ASSERT_TRUE(loadSource(*m.root_file).ok());  // already loaded: left alone
  EXPECT_EQ(io.reads(), reads);
  EXPECT_EQ(io.open_count(), 0);

  SourceFile* empty = *module_add_file(m, "empty.vesk");
  ASSERT_TRUE(loadSource(*empty).ok());
  // An empty file must end up with a source that is set and empty, or it would look unloaded.
  ASSERT_TRUE(empty->source.has_value());
  EXPECT_TRUE(empty->source->empty());

  SourceFile* bom = *module_add_file(m, "bom.vesk");
  ASSERT_TRUE(loadSource(*bom).ok());
  // Three bytes of mark, seven of `:: "hi"` and one line feed.
  EXPECT_EQ(bom->source->size(), 11u);  // the mark stays in the text, offsets match the file
  Token first = Tokenizer(*bom->source).next_token();
  // The offset counts the mark and the column does not.
  EXPECT_EQ(first.start, 3u);
  EXPECT_EQ(first.line, 1u);
  EXPECT_EQ(first.column, 1u);
}

TEST(Module, LoadSourceReportsAFolderAndAShortFile) {
  test::MemoryIo io;
  io.add_file("s/dir/x.vesk", "");
  auto module = Module::init(io, "s/main.vesk");
  ASSERT_TRUE(module.ok());
  SourceFile* dir = *module_add_file(**module, "dir");
  EXPECT_EQ(loadSource(*dir).error(), Error::IsDir);

  class ShortIo : public test::MemoryIo {
   public:
    // The reported 100 bytes exceed the 16 that can be read, so the load runs out of data before
    // it has what it was promised.
    Result<io::FileStat> file_stat(const io::File&) override { return io::FileStat{100, 0}; }
  } short_io;
  short_io.add_file("s/main.vesk", "only a few bytes");
  auto short_module = Module::init(short_io, "s/main.vesk");
  ASSERT_TRUE(short_module.ok());
  EXPECT_EQ(loadSource(*(*short_module)->root_file).error(), Error::EndOfStream);
  EXPECT_FALSE((*short_module)->root_file->source.has_value());

  // A file past the tokens' 32-bit offsets is refused before anything is read.
  class HugeIo : public test::MemoryIo {
   public:
    Result<io::FileStat> file_stat(const io::File&) override { return io::FileStat{MAX_TOKEN_OFFSET + 1, 0}; }
  } huge_io;
  huge_io.add_file("s/main.vesk", "tiny");
  auto huge_module = Module::init(huge_io, "s/main.vesk");
  ASSERT_TRUE(huge_module.ok());
  EXPECT_EQ(loadSource(*(*huge_module)->root_file).error(), Error::Overflow);
  EXPECT_FALSE((*huge_module)->root_file->source.has_value());
}

TEST(Arena, AlignsAndSurvivesLargeRequests) {
  Arena arena;
  // A single char first leaves the next free position unaligned for a double, so the arena has to
  // pad.
  auto* a = arena.make<char>('x');
  auto* b = arena.make<double>(1.5);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % alignof(double), 0u);
  // A 3 MiB copy between small objects; the checks below show that making room for it moved or
  // overwrote none of them.
  std::string big(3 * 1024 * 1024, 'q');
  std::string_view copy = arena.copy_string(big);
  auto* c = arena.make<int>(7);
  EXPECT_EQ(*a, 'x');
  EXPECT_EQ(*b, 1.5);
  EXPECT_EQ(copy, big);
  EXPECT_EQ(*c, 7);
  EXPECT_GE(arena.bytes_reserved(), arena.bytes_used());
}

}  // namespace module_test
}  // namespace bh::lang
