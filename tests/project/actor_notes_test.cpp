// Actor notes: finding a speaker's note anywhere below the actors folder, creating it when
// there is none, and the list of actor names.

#include "project/actor_notes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "project/project_fixture.h"

namespace bh::project {
namespace actor_notes_test {

using test::exists;
using test::read_text_file;
using test::write_text_file;

// Builds small folder trees with the fixture's helpers, runs the actor note functions on them
// through io(), and checks both the returned path and what is on disk. Looking up a speaker
// searches subfolders too, while the name list covers just the folder itself, so a note in cast/
// is found by the one and left out by the other.
class ActorNotesTest : public test::WorkspaceFolder {};

TEST_F(ActorNotesTest, ANoteBelowTheFolderIsFoundAndNothingIsCreated) {
  const std::string root = make_project("p");
  const std::string folder = actors_folder(root);
  EXPECT_EQ(folder, root + "/.brackle/actors");
  EXPECT_EQ(locations_folder(root), root + "/.brackle/locations");
  write_text_file(folder + "/cast/Mara.md", "# Mara");
  write_text_file(folder + "/.hidden/Ned.md", "");

  EXPECT_EQ(find_actor_file(io(), folder, "Mara"), folder + "/cast/Mara.md");
  EXPECT_EQ(find_actor_file(io(), folder, "Ned"), folder + "/.hidden/Ned.md") << "dot names are searched";
  EXPECT_FALSE(find_actor_file(io(), folder, "mara").has_value()) << "names compare byte for byte";
  EXPECT_EQ(find_or_create_actor_note(io(), root, "Mara").value(), folder + "/cast/Mara.md");
  EXPECT_FALSE(exists(folder + "/Mara.md"));
  EXPECT_FALSE(find_actor_file(io(), path("missing"), "Mara").has_value());
}

TEST_F(ActorNotesTest, AMissingNoteIsCreatedEmptyInTheActorsFolder) {
  const std::string root = make_project("p");
  const std::string folder = actors_folder(root);
  EXPECT_EQ(find_or_create_actor_note(io(), root, "Mara").value(), folder + "/Mara.md");
  EXPECT_EQ(read_text_file(folder + "/Mara.md"), "");
  // The length of 3 keeps the zero byte in the name; a view made from the bare literal would end
  // after "a".
  for (std::string_view speaker : {std::string_view("../Mara"), std::string_view("a/b"), std::string_view(), std::string_view("a\0b", 3)}) {
    SCOPED_TRACE(std::string(speaker));
    EXPECT_EQ(find_or_create_actor_note(io(), root, speaker).error(), Error::InvalidPath);
  }
  // "../Mara" joined to the actors folder would have landed here, one level up.
  EXPECT_FALSE(exists(root + "/.brackle/Mara.md"));
}

TEST_F(ActorNotesTest, TheNamesAreTheNotesDirectlyInTheFolder) {
  const std::string folder = path("actors");
  write_text_file(folder + "/Mara.md", "");
  write_text_file(folder + "/notes.txt", "");
  write_text_file(folder + "/cast/Ned.md", "");
  std::filesystem::create_directories(folder + "/old.md");
  // Each other entry fails for its own reason: notes.txt by extension, cast/Ned.md by depth,
  // old.md by being a folder.
  EXPECT_EQ(list_actor_names(io(), folder), (std::vector<std::string>{"Mara"}));
  EXPECT_TRUE(list_actor_names(io(), path("missing")).empty());
}

}  // namespace actor_notes_test
}  // namespace bh::project
