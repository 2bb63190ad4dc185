// The file context menu's operations and moves by drag and drop, on real folders: typed
// names that would leave their folder or take an existing name are refused with a
// message, nothing is ever replaced, duplicates take the first free name, a deleted
// folder's links go without their targets, tabs follow their files, and revealing runs
// the opener with an argument list.

#include "project/file_operations.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "project/documents.h"
#include "project/project_fixture.h"
#include "project/project_paths.h"

namespace bh::project {
namespace file_operations_test {

using test::exists;
using test::read_text_file;
using test::write_text_file;

namespace fs = std::filesystem;

class FileOperationsTest : public test::WorkspaceFolder {
 protected:
  // Lists names directly in the folder, dot files included, so a forgotten temporary file would
  // show up. The iterator's order is unspecified, hence the sort before comparing.
  std::vector<std::string> entries_of(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(FileOperationsTest, TypedNamesThatLeaveTheFolderOrAreTakenAreRefusedWithAMessage) {
  const std::string folder = path("p");
  write_text_file(folder + "/taken.vesk", "keep me");
  fs::create_directories(folder + "/sub");
  // The backslash is refused although Linux allows it in a name. The explicit length of 3 keeps
  // the zero byte, at which a C path would end.
  for (std::string_view typed : std::initializer_list<std::string_view>{"../x", "a/b", "a\\b", ".", "..", "", std::string_view("a\0b", 3)}) {
    SCOPED_TRACE(std::string(typed));
    EXPECT_EQ(create_new_file(io(), folder, typed, ".vesk").message, INVALID_NAME_MESSAGE);
    EXPECT_EQ(create_new_folder(io(), folder, typed).message, INVALID_NAME_MESSAGE);
    EXPECT_EQ(rename_entry(io(), folder + "/taken.vesk", typed).message, INVALID_NAME_MESSAGE);
  }
  // "taken" is free as typed and collides only once ".vesk" is added, so the check has to use the
  // finished name.
  EXPECT_EQ(create_new_file(io(), folder, "taken", ".vesk").message, "\"taken.vesk\" already exists.");
  EXPECT_EQ(create_new_folder(io(), folder, "sub").message, "\"sub\" already exists.");
  // A folder may not take a file's name either: the kind of the existing entry makes no
  // difference.
  EXPECT_EQ(rename_entry(io(), folder + "/sub", "taken.vesk").message, "\"taken.vesk\" already exists.");
  EXPECT_EQ(read_text_file(folder + "/taken.vesk"), "keep me");
  // None of the refused calls above may have left an entry behind.
  EXPECT_EQ(entries_of(folder), (std::vector<std::string>{"sub", "taken.vesk"}));
}

TEST_F(FileOperationsTest, NewEntriesAndRenamesLandInTheirFolder) {
  const std::string folder = path("p");
  fs::create_directories(folder + "/chapters");
  write_text_file(folder + "/old.vesk", "text");

  EXPECT_EQ(new_file_name("notes", ".vesk"), "notes.vesk");
  // The default extension is added only when the typed name has none of its own.
  EXPECT_EQ(new_file_name("notes.txt", ".vesk"), "notes.txt");
  const EntryChange file = create_new_file(io(), folder, "notes", ".vesk");
  EXPECT_EQ(file.path, folder + "/notes.vesk");
  EXPECT_TRUE(file.message.empty());
  EXPECT_EQ(read_text_file(file.path), "");
  EXPECT_EQ(create_new_folder(io(), folder, "drafts").path, folder + "/drafts");
  EXPECT_TRUE(fs::is_directory(folder + "/drafts"));

  const EntryChange renamed = rename_entry(io(), folder + "/old.vesk", "new.vesk");
  EXPECT_EQ(renamed.path, folder + "/new.vesk");
  EXPECT_EQ(read_text_file(renamed.path), "text");
  EXPECT_FALSE(rename_entry(io(), folder + "/new.vesk", "new.vesk").changed()) << "the same name changes nothing";
  // A missing source has to come back as no change, or the caller would move tabs to a path that
  // does not exist.
  EXPECT_FALSE(rename_entry(io(), folder + "/missing.vesk", "x.vesk").changed());

  // "New File" on a file creates beside it, on a folder inside it.
  EXPECT_EQ(new_entry_parent(io(), folder + "/chapters"), folder + "/chapters");
  EXPECT_EQ(new_entry_parent(io(), folder + "/new.vesk"), folder);
  // A bare name has no folder part, so there is no parent to create in.
  EXPECT_FALSE(new_entry_parent(io(), "loose.vesk").has_value());
}

TEST_F(FileOperationsTest, DuplicateTakesTheFirstFreeCopyName) {
  const std::string folder = path("p");
  write_text_file(folder + "/scene.part.vesk", "scene");
  write_text_file(folder + "/README", "read me");
  fs::create_directories(folder + "/sub");

  // The suffix goes before the last extension only: "scene.part" + "_copy" + ".vesk". The next
  // copy is numbered 2, and README, having no extension, gets the suffix at its end.
  EXPECT_EQ(duplicate_file(io(), folder + "/scene.part.vesk"), folder + "/scene.part_copy.vesk");
  EXPECT_EQ(duplicate_file(io(), folder + "/scene.part.vesk"), folder + "/scene.part_copy2.vesk");
  EXPECT_EQ(duplicate_file(io(), folder + "/README"), folder + "/README_copy");
  EXPECT_EQ(read_text_file(folder + "/scene.part_copy2.vesk"), "scene");
  EXPECT_EQ(read_text_file(folder + "/README_copy"), "read me");
  // Only files are duplicated; a folder gives no path and no copy.
  EXPECT_FALSE(duplicate_file(io(), folder + "/sub").has_value());
  EXPECT_EQ(entries_of(folder), (std::vector<std::string>{"README", "README_copy", "scene.part.vesk",
                                                          "scene.part_copy.vesk", "scene.part_copy2.vesk", "sub"}))
      << "no temporary file is left";

  test::FailingWriteIo full_disk;
  EXPECT_FALSE(duplicate_file(full_disk, folder + "/README").has_value());
  // README_copy is already taken, so this attempt was for a further name. Still six entries means
  // that neither a partial copy nor a temporary file stayed.
  EXPECT_EQ(entries_of(folder).size(), 6u);
}

TEST_F(FileOperationsTest, DeletingAFolderRemovesItsLinksButNotTheirTargets) {
  const std::string outside = path("outside");
  write_text_file(outside + "/precious.vesk", "precious");
  const std::string folder = path("p/doomed");
  write_text_file(folder + "/a.vesk", "a");
  write_text_file(folder + "/deep/b.vesk", "b");
  // A delete that walked through this link would empty the outside folder. The file link below
  // sits one level deeper, so the recursion has to treat links the same way there.
  fs::create_directory_symlink(outside, folder + "/to_outside");
  fs::create_symlink(outside + "/precious.vesk", folder + "/deep/file_link.vesk");

  ASSERT_TRUE(delete_entry(io(), folder).ok());
  EXPECT_FALSE(exists(folder));
  EXPECT_EQ(read_text_file(outside + "/precious.vesk"), "precious");

  write_text_file(path("p/one.vesk"), "");
  ASSERT_TRUE(delete_entry(io(), path("p/one.vesk")).ok());
  EXPECT_FALSE(exists(path("p/one.vesk")));
  // Deleting what is already gone is reported as an error, not passed over as success.
  EXPECT_EQ(delete_entry(io(), path("p/one.vesk")).error(), Error::FileNotFound);
}

TEST_F(FileOperationsTest, TheDeleteQuestionQuotesNamesThatFit) {
  EXPECT_EQ(delete_confirmation_message("/p/intro.vesk"), "Delete \"intro.vesk\"?");
  // The words and quotes around the name take 10 bytes, so 245 gives a message of 255 bytes. One
  // more would make 256, and the question without a name is used instead.
  EXPECT_EQ(delete_confirmation_message("/p/" + std::string(245, 'n')), "Delete \"" + std::string(245, 'n') + "\"?");
  EXPECT_EQ(delete_confirmation_message("/p/" + std::string(246, 'n')), "Delete this item?");
}

TEST_F(FileOperationsTest, MovesSkipEntriesAlreadyThereTakenNamesAndFoldersIntoThemselves) {
  const std::string root = path("p");
  write_text_file(root + "/a.vesk", "a");
  write_text_file(root + "/b.vesk", "b");
  write_text_file(root + "/dest/b.vesk", "the other b");
  write_text_file(root + "/dest/c.vesk", "c");
  write_text_file(root + "/box/inside.vesk", "");

  const std::vector<std::string> paths = {root + "/a.vesk", root + "/b.vesk", root + "/dest/c.vesk", root + "/box"};
  // A skipped entry does not stop those after it: b.vesk is taken in dest and c.vesk is already
  // there, yet box, last in the list, still moves.
  const std::vector<MovedEntry> moved = move_entries(io(), paths, root + "/dest");
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0].from, root + "/a.vesk");
  EXPECT_EQ(moved[0].to, root + "/dest/a.vesk");
  EXPECT_EQ(moved[1].to, root + "/dest/box");
  EXPECT_EQ(read_text_file(root + "/dest/b.vesk"), "the other b");
  EXPECT_EQ(read_text_file(root + "/b.vesk"), "b");

  // The call above put box inside dest, so this would move dest into its own subfolder.
  EXPECT_TRUE(move_entries(io(), std::vector<std::string>{root + "/dest"}, root + "/dest/box").empty());
  EXPECT_TRUE(exists(root + "/dest/box/inside.vesk"));
}

TEST_F(FileOperationsTest, TabsAndTheirCacheEntriesFollowARenamedFileOrFolder) {
  const std::string root = path("p");
  for (const char* name : {"chapters/one.vesk", "chapters/two.vesk", "chaptersX.vesk", "other.vesk"}) {
    write_text_file(root + "/" + name, name);
  }
  TabList tabs;
  SourceCache cache;
  EditTracking tracking{&tabs, &cache, nullptr};
  // chaptersX.vesk is opened between the two chapter tabs, so an update that stopped at the first
  // path outside the folder would miss two.vesk.
  for (const char* name : {"chapters/one.vesk", "chaptersX.vesk", "chapters/two.vesk", "other.vesk"}) {
    ASSERT_TRUE(open_path_in_tab(io(), tabs, tracking, root + "/" + name, 0).ok());
  }
  const SourceCacheEntry* entry = cache.find(root + "/chapters/one.vesk");
  ASSERT_EQ(tabs.active_index(), 3u);

  // A background tab's file renamed.
  ASSERT_TRUE(move_tab_paths(tabs, cache, root + "/other.vesk", root + "/renamed.md"));
  EXPECT_EQ(tabs[3].path, root + "/renamed.md");
  // The title is derived from the new path; otherwise the tab would go on showing the old name.
  EXPECT_EQ(tabs[3].title, "renamed.md");
  // A folder moved: the tabs inside it follow, a sibling whose name merely starts the same
  // does not.
  ASSERT_TRUE(move_tab_paths(tabs, cache, root + "/chapters", root + "/book/chapters"));
  EXPECT_EQ(tabs[0].path, root + "/book/chapters/one.vesk");
  EXPECT_EQ(tabs[1].path, root + "/chaptersX.vesk");
  EXPECT_EQ(tabs[2].path, root + "/book/chapters/two.vesk");
  EXPECT_EQ(cache.find(root + "/book/chapters/one.vesk"), entry) << "the cache entry stays the same object";
  EXPECT_EQ(cache.find(root + "/chapters/one.vesk"), nullptr);
  // False says that no tab was at or below the old path.
  EXPECT_FALSE(move_tab_paths(tabs, cache, root + "/nothing", root + "/else"));
}

// Records what would have been started instead of starting it.
class RevealIo final : public io::ForwardingIo {
 public:
  Result<io::Process> spawn_process(std::span<const std::string> argv) override {
    // The span only borrows the caller's strings, so they are copied for the test to read after
    // the call. This happens before the error check, so a failed start is recorded too.
    started.assign(argv.begin(), argv.end());
    if (spawn_error) return fail(*spawn_error);
    // A made-up process id; the test compares it with waited_for to see that the same process was
    // waited for.
    return io::Process{4242};
  }
  Result<int> wait_process(io::Process process) override {
    waited_for = process.pid;
    return 0;
  }
  std::vector<std::string> started;
  // While empty, starting succeeds; a value makes spawn_process fail with that error.
  std::optional<Error> spawn_error;
  int waited_for = 0;
};

TEST_F(FileOperationsTest, RevealOpensTheHoldingFolderThroughAnArgumentList) {
  RevealIo opener;
  EXPECT_TRUE(reveal_in_file_manager(opener, "/p/my folder/$(touch x); intro.vesk").ok());
  // The folder stays one argument despite its space, and the file name with its shell syntax is
  // not passed on at all.
  EXPECT_EQ(opener.started, (std::vector<std::string>{"xdg-open", "/p/my folder"}));
  // On POSIX a finished child stays a zombie until its parent waits for it.
  EXPECT_EQ(opener.waited_for, 4242);
  EXPECT_TRUE(reveal_in_file_manager(opener, "-rf/x.vesk").ok());
  EXPECT_EQ(opener.started, (std::vector<std::string>{"xdg-open", "./-rf"})) << "never read as an option";

  opener.spawn_error = Error::FileNotFound;
  const Status missing = reveal_in_file_manager(opener, "/p/a.vesk");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), Error::FileNotFound) << "the caller tells the user";
  // The failure is logged as well as returned.
  EXPECT_TRUE(was_logged("[error] [actions] reveal: spawn xdg-open failed: FileNotFound"));
}

}  // namespace file_operations_test
}  // namespace bh::project
