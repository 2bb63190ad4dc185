// recents.json: newest first, ten at most, byte-for-byte paths, a broken list kept as a
// backup before it is replaced, and the welcome screen's rows.

#include "project/recents.h"

#include <gtest/gtest.h>

#include "project_fixture.h"

namespace bh::project {
namespace recents_test {

using test::read_text_file;
using test::write_text_file;

class RecentsTest : public test::WorkspaceFolder {
 protected:
  std::optional<std::string> dir() const { return config_dir(); }
  std::string file() const { return config_dir() + "/recents.json"; }
  // Loads the file anew at each call, so the result shows what was really written, not what a
  // writer was asked to write.
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const RecentEntry& entry : load_recents(io(), dir())) out.push_back(entry.path);
    return out;
  }
};

TEST_F(RecentsTest, ElevenOpenedProjectsKeepTheTenNewestInOrder) {
  // Opening times run from 1000 to 1010, so /p/0 is the oldest and the one that has to go.
  for (int i = 0; i < 11; ++i) record_opened_project(io(), dir(), "P" + std::to_string(i), "/p/" + std::to_string(i), 1000 + i);
  const std::vector<RecentEntry> entries = load_recents(io(), dir());
  ASSERT_EQ(entries.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].path, "/p/" + std::to_string(10 - i));
    EXPECT_EQ(entries[i].name, "P" + std::to_string(10 - i));
    EXPECT_EQ(entries[i].last_opened, 1010 - i);
  }

  // Reopening one moves it to the top with its new name and time; the rest keep their order.
  record_opened_project(io(), dir(), "Renamed", "/p/5", 2000);
  const std::vector<RecentEntry> after = load_recents(io(), dir());
  // Still ten: the earlier entry for /p/5 is taken out rather than doubled, so no other project is
  // pushed off the end.
  ASSERT_EQ(after.size(), 10u);
  // The order is now 5, 10, 9, 8, 7, 6, 4 and on down to 1.
  EXPECT_EQ(after[0], (RecentEntry{"Renamed", "/p/5", 2000}));
  EXPECT_EQ(after[1].path, "/p/10");
  EXPECT_EQ(after[6].path, "/p/4") << "the entry that was below /p/5 moved up";

  record_opened_project(io(), dir(), "Again", "/p/5/", 3000);
  EXPECT_EQ(paths()[0], "/p/5/");
  EXPECT_EQ(paths()[1], "/p/5") << "another spelling of the path is another entry";
}

TEST_F(RecentsTest, TheFileIsWrittenAsTheFormatSays) {
  record_opened_project(io(), dir(), "Moor \"night\"", "/home/w/moor", 1700000000);
  // Pins the exact bytes: two-space indents, name before path before last_opened, quotes escaped
  // and no newline after the closing bracket.
  EXPECT_EQ(read_text_file(file()), R"([
  {
    "name": "Moor \"night\"",
    "path": "/home/w/moor",
    "last_opened": 1700000000
  }
])");
  // Removing the last entry leaves a file with an empty list rather than no file.
  remove_recent_project(io(), dir(), "/home/w/moor");
  EXPECT_EQ(read_text_file(file()), "[]");
}

TEST_F(RecentsTest, ReadingRules) {
  write_text_file(file(), R"([{"path": "/a", "name": "A", "stars": 5}, {"name": "B", "path": "/b", "last_opened": 9}])");
  const std::vector<RecentEntry> entries = load_recents(io(), dir());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (RecentEntry{"A", "/a", 0})) << "no last_opened reads as 0";
  EXPECT_EQ(entries[1], (RecentEntry{"B", "/b", 9}));

  // A hand-edited list longer than ten is shown whole; the next opening trims it.
  std::string long_list = "[";
  for (int i = 0; i < 14; ++i) long_list += (i ? "," : "") + std::string(R"({"name": "n", "path": "/l/)") + std::to_string(i) + "\"}";
  write_text_file(file(), long_list + "]");
  EXPECT_EQ(load_recents(io(), dir()).size(), 14u);
  // The 14 listed and the new one make 15, of which the write keeps ten.
  record_opened_project(io(), dir(), "new", "/new", 1);
  EXPECT_EQ(load_recents(io(), dir()).size(), 10u);

  EXPECT_TRUE(load_recents(io(), std::nullopt).empty()) << "no configuration folder";
}

// Recent projects lie outside any project; what the reader keeps are project folders as
// the program records them, absolute with no "." or ".." part. Each other entry is
// dropped with one warning naming it.
TEST_F(RecentsTest, OnlyRecordedProjectFoldersAreRead) {
  struct Case {
    const char* path;
    bool kept;
  };
  const Case cases[] = {
      {"/home/w/moor", true},        {"/home/w/moor/", true},  {"/home/w/..moor", true},
      {"moor", false},               {"", false},              {"../moor", false},
      {"/home/w/../../etc", false},  {"/home/./w", false},     {"/home/w/..", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The good entry /k follows the one under test, to show that a bad path costs only its own
    // entry and not the list.
    write_text_file(file(), std::string(R"([{"name": "M", "path": ")") + c.path + R"("}, {"name": "K", "path": "/k"}])");
    std::vector<std::string> expected;
    if (c.kept) expected.push_back(c.path);
    expected.push_back("/k");
    EXPECT_EQ(paths(), expected);
    // Both sides must agree, so a kept path that is warned about fails as well as a dropped one
    // that is not. The part ..moor only begins with two dots and is kept, while /home/w/.. ends in
    // a real parent step and is dropped.
    EXPECT_EQ(was_logged(std::string("[warning] [project] recents.json: ") + c.path + " is no project folder; dropped"),
              !c.kept);
  }
}

TEST_F(RecentsTest, AHugeHandEditedListIsReadOnlyAsFarAsTheCap) {
  // Each entry costs the welcome screen a read of its project.json.
  const std::size_t listed = MAX_READ_RECENT_PROJECTS + 5;
  std::string huge = "[";
  for (std::size_t i = 0; i < listed; ++i) {
    huge += (i ? "," : "") + std::string(R"({"name": "n", "path": "/l/)") + std::to_string(i) + "\"}";
  }
  write_text_file(file(), huge + "]");
  const std::vector<RecentEntry> entries = load_recents(io(), dir());
  ASSERT_EQ(entries.size(), MAX_READ_RECENT_PROJECTS);
  EXPECT_EQ(entries.back().path, "/l/" + std::to_string(MAX_READ_RECENT_PROJECTS - 1));
  // The count in the warning is that of the whole file, five above the cap, so it has to cover the
  // entries that are not returned.
  EXPECT_TRUE(was_logged("[warning] [project] recents.json lists " + std::to_string(listed) +
                         " projects; reading the first " + std::to_string(MAX_READ_RECENT_PROJECTS)));
  RecentProjects rows;
  load_recent_projects(rows, io(), dir());
  EXPECT_EQ(rows.rows.size(), MAX_READ_RECENT_PROJECTS);
}

TEST_F(RecentsTest, ABrokenListIsKeptBeforeANewOneReplacesIt) {
  // Valid JSON whose entry lacks the path it must have, so the failure is MissingField and not a
  // syntax error.
  const std::string broken = R"([{"name": "no path"}])";
  write_text_file(file(), broken);
  EXPECT_TRUE(load_recents(io(), dir()).empty());
  EXPECT_TRUE(was_logged("[warning] [project] parse recents.json failed: MissingField"));
  EXPECT_EQ(read_text_file(file()), broken) << "reading alone changes nothing";

  record_opened_project(io(), dir(), "P", "/p", 5);
  EXPECT_EQ(read_text_file(file() + ".bak"), broken);
  // The unreadable list gives no entries to carry over, so the new one starts with the opened
  // project alone.
  EXPECT_EQ(paths(), (std::vector<std::string>{"/p"}));
  EXPECT_TRUE(was_logged("[warning] [project] kept unreadable " + file() + " as " + file() + ".bak"));

  // A failed write keeps the file as it was.
  test::FailingWriteIo failing;
  record_opened_project(failing, dir(), "Q", "/q", 6);
  // Read through the working io: /q must not have reached the disk.
  EXPECT_EQ(paths(), (std::vector<std::string>{"/p"}));
  EXPECT_TRUE(was_logged("[error] [project] write " + file() + " failed: NoSpaceLeft"));
}

TEST_F(RecentsTest, TheWelcomeRowsCarryEachProjectsDescription) {
  const std::string moor = make_project("moor", R"({"name": "Moor", "description": "A long night"})");
  const std::string unnamed = make_project("unnamed", R"({"name": ""})");
  // The times follow the order of opening, so the rows come out reversed: Moor, unnamed, gone.
  // Nothing is made at gone.
  record_opened_project(io(), dir(), "Gone", path("gone"), 1);
  record_opened_project(io(), dir(), "", unnamed, 2);
  record_opened_project(io(), dir(), "Moor", moor, 3);

  RecentProjects record;
  // A hover from before the load names a row by index, which may be another project afterwards, so
  // loading has to clear it.
  record.hover = RecentHover{1, RecentRowPart::remove};
  load_recent_projects(record, io(), dir());
  EXPECT_TRUE(record.loaded);
  EXPECT_FALSE(record.hover.has_value());
  ASSERT_EQ(record.rows.size(), 3u);
  EXPECT_EQ(record.rows[0].name, "Moor");
  EXPECT_EQ(record.rows[0].description, "A long night");
  EXPECT_EQ(record.rows[0].last_opened, 3);
  EXPECT_FALSE(record.rows[0].missing);
  // The folder and its project.json do exist here, so missing means there is no name to show, not
  // just that nothing is on disk. Such rows stay in the list with their path.
  EXPECT_TRUE(record.rows[1].missing) << "an empty name counts as missing";
  EXPECT_TRUE(record.rows[2].missing);
  EXPECT_EQ(record.rows[2].path, path("gone"));
  EXPECT_EQ(record.rows[2].description, "");
}

}  // namespace recents_test
}  // namespace bh::project
