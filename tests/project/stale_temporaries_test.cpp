// What opening a project clears away: the temporaries of saves that a crash interrupted,
// and nothing else.

#include "project/stale_temporaries.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "io/file_util.h"
#include "io/paths.h"
#include "project_fixture.h"

namespace bh::project {
namespace stale_temporaries_test {

using test::exists;
using test::write_text_file;

// One process id runs besides this one; every other has ended.
class OneLiveProcessIo : public io::ForwardingIo {
 public:
  static constexpr int LIVE = 4242;
  static constexpr int DEAD = 4343;
  bool process_exists(int pid) override { return pid == LIVE; }
};

class StaleTemporariesTest : public test::WorkspaceFolder {};

// The temporary a write of `file` (relative to a folder) by process `pid` leaves.
std::string temporary_of(const std::string& file, int pid) {
  const std::string_view folder = io::path_dir_name(file);
  const std::string name = io::temporary_name(io::path_base_name(file), pid, 0x5eed);
  return folder.empty() ? name : std::string(folder) + "/" + name;
}

TEST_F(StaleTemporariesTest, OnlyTheProgramsOwnTemporariesOfEndedWritersAreRemoved) {
  OneLiveProcessIo io;
  const std::string root = make_project("p");
  const int dead = OneLiveProcessIo::DEAD;
  const std::string outside = path("outside");
  write_text_file(outside + "/" + temporary_of("far.vesk", dead), "x");
  std::filesystem::create_directory_symlink(outside, root + "/linked");
  std::filesystem::create_directory_symlink(outside, root + "/.brackle/saves");
  struct Case {
    std::string file;  // relative to the root
    bool removed;
  };
  const Case cases[] = {
      {temporary_of("main.vesk", dead), true},
      {temporary_of("chapters/tower.vesk.csv", dead), true},
      {temporary_of("chapters/tower.locales/tower.fr.veskl", dead), true},
      {temporary_of(".brackle/workspace.json", dead), true},
      {temporary_of(".brackle/cache/file_hashes.json", dead), true},
      {temporary_of(".brackle/actors/Orla.md", dead), true},
      {temporary_of("main.vesk", OneLiveProcessIo::LIVE), false},
      {temporary_of("main.vesk", io.process_id()), false},
      {"main.vesk", false},
      {temporary_of("notes.txt", dead), false},
      {temporary_of(".git/objects/main.vesk", dead), false},
      // A writer's own files, named like temporaries of writers long gone.
      {"chapter.vesk.tmp-999999", false},
      {"notes/ideas.md.tmp-31337", false},
      {"export.csv.tmp-4000000", false},
      {"main.vesk.tmp-" + std::to_string(dead), false},
      {".brackle/workspace.json.tmp-" + std::to_string(dead), false},
      {"main.vesk.tmp-12ab", false},
      {".tmp-" + std::to_string(dead), false},
  };
  for (const Case& c : cases) write_text_file(root + "/" + c.file, "partial");
  remove_stale_temporaries(io, root);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(exists(root + "/" + c.file), !c.removed);
    if (c.removed) {
      EXPECT_TRUE(was_logged("[info] [project] removed stale temporary " + root + "/" + c.file));
    }
  }
  EXPECT_TRUE(exists(outside + "/" + temporary_of("far.vesk", dead))) << "links lead nowhere the walk goes";
}

}  // namespace stale_temporaries_test
}  // namespace bh::project
