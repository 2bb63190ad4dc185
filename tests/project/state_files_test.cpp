// The rules every state file shares: one that exists but cannot be used is kept as a
// backup before it is replaced, and a project's own state is never written through a link
// planted in its `.brackle` folder.

#include "project/state_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "project/bookmarks.h"
#include "project/project_info.h"
#include "project/recents.h"
#include "project/workspace_file.h"
#include "project_fixture.h"

namespace bh::project {
namespace state_files_test {

using test::exists;
using test::read_text_file;
using test::write_text_file;

class StateFilesTest : public test::WorkspaceFolder {
 protected:
  // A state file: where it lies, and a read of it with the write that follows, as the
  // workbench does them.
  struct Reader {
    const char* name;
    // Takes the project root, though recents.json ignores it: that file lies in the configuration
    // folder and is shared by the projects of a test.
    std::function<std::string(const std::string& root)> file;
    // Read first and write second, since the tests are about a write that follows a failed read.
    // For recents.json record_opened_project does both, and no status is checked here.
    std::function<void(const std::string& root)> read_then_write;
  };
  // The lambdas hold this, so the list must not outlive the fixture.
  std::vector<Reader> readers() {
    return {
        {"workspace.json", [](const std::string& root) { return root + "/.brackle/workspace.json"; },
         [this](const std::string& root) {
           (void)read_workspace(io(), root);
           // A failed ASSERT in a lambda leaves only the lambda; the test goes on with its own
           // checks.
           ASSERT_TRUE(write_workspace(io(), root, Workspace{}).ok());
         }},
        {"bookmarks.json", [](const std::string& root) { return root + "/.brackle/bookmarks.json"; },
         [this](const std::string& root) {
           (void)read_bookmarks(io(), root);
           ASSERT_TRUE(write_bookmarks(io(), root, BookmarkMap{}).ok());
         }},
        {"recents.json", [this](const std::string&) { return config_dir() + "/recents.json"; },
         [this](const std::string& root) { record_opened_project(io(), config_dir(), "P", root, 1); }},
    };
  }
};

TEST_F(StateFilesTest, AFileThatCannotBeReadIsKeptBeforeItIsReplaced) {
  struct Failure {
    const char* name;
    std::function<void(const std::string& file)> make;
    Error error;
    bool regular;  // the kept file is a regular one whose size can be compared
  };
  // Opening a fifo for reading normally waits for a writer, and none comes here, so the read must
  // refuse it as NotRegularFile without waiting.
  const Failure failures[] = {
      {"oversize",
       [](const std::string& file) {
         write_text_file(file, "{}");
         // One byte past the limit, so the edge itself is tested.
         std::filesystem::resize_file(file, STATE_FILE_LIMIT + 1);
       },
       Error::ValueTooLong, true},
      {"fifo", [](const std::string& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, Error::NotRegularFile,
       false},
  };
  int n = 0;
  for (const Reader& reader : readers()) {
    for (const Failure& failure : failures) {
      SCOPED_TRACE(std::string(reader.name) + " " + failure.name);
      const std::string root = make_project("p" + std::to_string(n++));
      const std::string file = reader.file(root);
      // Each round has a project of its own, but recents.json is the same file throughout. What
      // the round before left must go: mkfifo fails on an existing name, and an old .bak would
      // send the new backup to .bak.1.
      std::filesystem::remove(file);
      std::filesystem::remove(file + ".bak");
      failure.make(file);
      reader.read_then_write(root);
      // The name is compared as a std::string because == on two char pointers would compare
      // addresses. Failures with recents.json are logged under project, those with the two others
      // under settings.
      EXPECT_TRUE(was_logged(std::string("[warning] [") + (reader.name == std::string("recents.json") ? "project" : "settings") +
                             "] read " + file + " failed: " + std::string(error_name(failure.error))));
      ASSERT_TRUE(exists(file + ".bak")) << "the user's file is kept";
      // The size can be asked of regular files only, and the kept fifo is not one.
      if (failure.regular) {
        EXPECT_EQ(std::filesystem::file_size(file + ".bak"), STATE_FILE_LIMIT + 1);
      }
      // Matters for the fifo: writing into it instead of replacing it would leave it in place.
      EXPECT_TRUE(std::filesystem::is_regular_file(file));
      EXPECT_LT(std::filesystem::file_size(file), 1024u) << "the new file replaces it";
    }
  }
}

// The file broken again after the program rewrote it is the user's too: the second
// set-aside takes a name of its own and the first copy stays.
TEST_F(StateFilesTest, ASecondSetAsideKeepsTheFirst) {
  int n = 0;
  for (const Reader& reader : readers()) {
    SCOPED_TRACE(reader.name);
    const std::string root = make_project("twice" + std::to_string(n++));
    const std::string file = reader.file(root);
    // After the first round file holds what the program wrote and .bak the first text; the second
    // text then finds .bak taken and goes to .bak.1.
    for (const char* text : {"{ first", "{ second"}) {
      write_text_file(file, text);
      reader.read_then_write(root);
    }
    EXPECT_EQ(read_text_file(file + ".bak"), "{ first");
    EXPECT_EQ(read_text_file(file + ".bak.1"), "{ second");
    EXPECT_TRUE(was_logged(std::string("[warning] [") + (reader.name == std::string("recents.json") ? "project" : "settings") +
                           "] kept unreadable " + file + " as " + file + ".bak.1"));
    std::filesystem::remove(file + ".bak");
    std::filesystem::remove(file + ".bak.1");
  }
}

TEST_F(StateFilesTest, ProjectStateIsNeverWrittenThroughALink) {
  const std::string elsewhere = path("elsewhere");
  write_text_file(elsewhere + "/target.json", "mine");
  struct Case {
    const char* name;
    const char* link;    // inside the project, relative to its root
    const char* target;  // outside it, relative to the test folder
    std::function<Status(const std::string& root)> write;
  };
  const Case cases[] = {
      {"workspace.json to a file", ".brackle/workspace.json", "elsewhere/target.json",
       [this](const std::string& root) { return write_workspace(io(), root, Workspace{}); }},
      {"dangling bookmarks.json", ".brackle/bookmarks.json", "elsewhere/new.json",
       [this](const std::string& root) { return write_bookmarks(io(), root, BookmarkMap{}); }},
      {"the whole state folder", ".brackle", "elsewhere",
       [this](const std::string& root) { return write_workspace(io(), root, Workspace{}); }},
      {"a dangling state folder", ".brackle", "elsewhere/made",
       [this](const std::string& root) {
         return create_project(io(), root, "P") ? Status{} : Status(fail(Error::IsSymlink));
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = path("q" + std::to_string(n++));
    std::filesystem::create_directories(root + "/.brackle");
    const std::string link = root + "/" + c.link;
    // For the two rows that link the whole state folder this removes the empty .brackle just made,
    // so that the link can take its name. For the others there is nothing to remove.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(path(c.target), link);
    const Status written = c.write(root);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), Error::IsSymlink);
    // Replacing the link with a regular file would also keep the target whole, so the link's
    // survival is checked on its own.
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link stays as it was";
    EXPECT_EQ(read_text_file(elsewhere + "/target.json"), "mine");
    EXPECT_FALSE(exists(elsewhere + "/new.json"));
    EXPECT_FALSE(exists(elsewhere + "/made"));
    EXPECT_FALSE(exists(elsewhere + "/workspace.json"));
    bool named = false;
    // Each row has its own root, so link is a new path and a warning from an earlier row cannot
    // match.
    for (const std::string& line : logged()) named = named || (line.find(" refused: " + link + " is a symbolic link") != std::string::npos);
    EXPECT_TRUE(named) << "a warning names " << link;
  }
}

}  // namespace state_files_test
}  // namespace bh::project
