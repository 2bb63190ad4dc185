// What opening a project clears away: the temporaries of saves that a crash interrupted,
// and nothing else.

#include "project/stale_temporaries.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "project_fixture.h"

namespace bh::project {
namespace {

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

TEST_F(StaleTemporariesTest, OnlyTheProgramsOwnTemporariesOfEndedWritersAreRemoved) {
  OneLiveProcessIo io;
  const std::string root = make_project("p");
  const std::string dead = ".tmp-" + std::to_string(OneLiveProcessIo::DEAD);
  const std::string live = ".tmp-" + std::to_string(OneLiveProcessIo::LIVE);
  const std::string own = ".tmp-" + std::to_string(io.process_id());
  const std::string outside = path("outside");
  write_text_file(outside + "/far.vesk" + dead, "x");
  std::filesystem::create_directory_symlink(outside, root + "/linked");
  std::filesystem::create_directory_symlink(outside, root + "/.brackle/saves");
  struct Case {
    std::string file;  // relative to the root
    bool removed;
  };
  const Case cases[] = {
      {"main.vesk" + dead, true},
      {"chapters/tower.vesk.csv" + dead, true},
      {"chapters/tower.locales/tower.fr.veskl" + dead, true},
      {".brackle/workspace.json" + dead, true},
      {".brackle/cache/file_hashes.json" + dead, true},
      {".brackle/actors/Orla.md" + dead, true},
      {"main.vesk" + live, false},
      {"main.vesk" + own, false},
      {"main.vesk", false},
      {"notes.txt" + dead, false},
      {"main.vesk.tmp-12ab", false},
      {"main.vesk.tmp-", false},
      {".tmp-" + std::to_string(OneLiveProcessIo::DEAD), false},
      {".git/objects/main.vesk" + dead, false},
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
  EXPECT_TRUE(exists(outside + "/far.vesk" + dead)) << "links lead nowhere the walk goes";
}

}  // namespace
}  // namespace bh::project
