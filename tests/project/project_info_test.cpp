// Projects on disk: project.json's typed reading, finding the project a folder lies in,
// and creating a project without ever truncating an existing description.

#include "project/project_info.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "io/forwarding_io.h"
#include "project_fixture.h"

namespace bh::project {
namespace project_info_test {

using test::read_text_file;
using test::write_text_file;

TEST(ProjectJson, TypedReading) {
  struct Case {
    std::string_view text;
    // No value here means the text must be refused with the code in error. A field absent from the
    // JSON is expected as the empty string, and unknown fields such as extra are passed over.
    std::optional<ProjectInfo> info;
    Error error = Error::UnexpectedToken;
  } cases[] = {
      {R"({"name": "Moor", "description": "A long night"})", ProjectInfo{"Moor", "A long night"}},
      {R"({"description": "no name"})", ProjectInfo{"", "no name"}},
      {R"({"name": "N", "extra": {"deep": [1, 2]}, "version": 3})", ProjectInfo{"N", ""}},
      {"{}", ProjectInfo{}},
      {R"({"name": "a", "name": "b"})", std::nullopt, Error::DuplicateField},
      {R"({"name": 7})", std::nullopt, Error::UnexpectedToken},
      {R"(["name"])", std::nullopt, Error::UnexpectedToken},
      {"{", std::nullopt, Error::SyntaxError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    Result<ProjectInfo> parsed = parse_project_json(c.text);
    // Stops the test on a mismatch, because the branches below read the value or the error, and a
    // Result holds only one of them.
    ASSERT_EQ(parsed.ok(), c.info.has_value());
    if (c.info) {
      EXPECT_EQ(*parsed, *c.info);
    } else {
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
}

class ProjectFolders : public test::WorkspaceFolder {};

TEST_F(ProjectFolders, AMissingOrInvalidDescriptionGivesNoNameButAnEmptyNameIsOne) {
  const std::string named = make_project("named", R"({"name": "Moor", "description": "d"})");
  const std::string unnamed = make_project("unnamed", R"({"description": "d"})");
  const std::string broken = make_project("broken", "{not json");
  const std::string bare = make_project("bare", std::nullopt);
  EXPECT_EQ(read_project_name(io(), named), "Moor");
  // An empty string is an answer: the file was read and has no name. The next two calls give
  // nullopt, which a caller must keep apart from an empty name.
  EXPECT_EQ(read_project_name(io(), unnamed), "");
  EXPECT_EQ(read_project_name(io(), broken), std::nullopt);
  EXPECT_EQ(read_project_name(io(), bare), std::nullopt);
  EXPECT_EQ(read_project_info(io(), named), (ProjectInfo{"Moor", "d"}));
  // An unparsable description comes back as a default ProjectInfo, the same value {} gives, so
  // this call alone cannot tell the two apart.
  EXPECT_EQ(read_project_info(io(), broken), ProjectInfo{});
  EXPECT_TRUE(logged().empty()) << "reading a description logs nothing";
}

TEST_F(ProjectFolders, TheNearestFolderWithAMarkerFolderIsTheProject) {
  const std::string outer = make_project("outer");
  const std::string inner = make_project("outer/chapters/inner");
  std::filesystem::create_directories(inner + "/deep/er");
  std::filesystem::create_directories(outer + "/plain/sub");
  write_text_file(outer + "/plain/.brackle", "a file marks nothing");
  std::filesystem::create_directories(path("elsewhere/sub"));

  struct Case {
    std::string start;
    std::optional<std::string> root;
  } cases[] = {
      {inner + "/deep/er", inner},
      {inner, inner},
      {outer + "/chapters", outer},
      {outer + "/plain/sub", outer},  // past the `.brackle` file to the parent's folder
      {outer + "/chapters/../plain/", outer},
      {outer + "/not/there", std::nullopt},
      {path("elsewhere/sub"), std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    // Roots are compared as strings, so the answer must come out normalized: the start
    // chapters/../plain/ gives outer with no dots or trailing slash. A start that does not exist
    // gives nothing, even though not/there lies under outer.
    EXPECT_EQ(find_project_root(io(), c.start), c.root);
  }
}

TEST_F(ProjectFolders, CreatingAProjectNeverTruncatesItsDescription) {
  std::filesystem::create_directories(path("new"));
  const std::string folder = path("new/story");
  // The trailing slash must not cost the name: new/story/ still gives story. Only new exists at
  // this point, so the call makes story itself as well as the folder inside it.
  EXPECT_TRUE(create_project(io(), folder, project_name_for_folder(folder + "/")));
  EXPECT_EQ(read_text_file(folder + "/.brackle/project.json"), "{\n  \"name\": \"story\"\n}");
  EXPECT_EQ(find_project_root(io(), folder), folder);

  write_text_file(folder + "/.brackle/project.json", R"({"name": "Kept", "description": "mine"})");
  // Success here means that a project stands in the folder, not that a file was written: the kept
  // description stays byte for byte.
  EXPECT_TRUE(create_project(io(), folder, "story"));
  EXPECT_EQ(read_text_file(folder + "/.brackle/project.json"), R"({"name": "Kept", "description": "mine"})");

  write_text_file(path("taken/.brackle"), "a file");
  EXPECT_FALSE(create_project(io(), path("taken"), "taken"));
  // With a regular file at .brackle no folder can be made there, so the failure shows up as NotDir
  // on the path of the project file.
  EXPECT_TRUE(was_logged("[error] [project] write " + path("taken/.brackle/project.json") + " failed: NotDir"));
  // The root folder has no last part to take a name from.
  EXPECT_EQ(project_name_for_folder("/"), "");
  EXPECT_EQ(format_project_json("say \"hi\""), "{\n  \"name\": \"say \\\"hi\\\"\"\n}");
}

// A project is made in the folder named and, when it is missing, in that folder made
// anew, but never in a tree of folders a mistyped path would grow; what stands at a
// folder is told apart for the question that offers a project there.
TEST_F(ProjectFolders, OnlyTheNamedFolderIsMadeAndWhatStandsThereIsKnown) {
  std::filesystem::create_directories(path("here"));
  write_text_file(path("file.txt"), "x");
  // A link may be made before its target exists, so the two can point at each other; following
  // either one never ends.
  std::filesystem::create_symlink(path("loop_b"), path("loop_a"));
  std::filesystem::create_symlink(path("loop_a"), path("loop_b"));
  std::filesystem::create_symlink(path("nowhere"), path("dangling"));
  const struct {
    const char* name;
    FolderState state;
  } cases[] = {
      {"here", FolderState::present},       {"file.txt", FolderState::present},
      {"dangling", FolderState::present},   {"new", FolderState::missing},
      {"gone/new", FolderState::missing_parent}, {"loop_a", FolderState::link_loop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A link whose target is gone counts as present, since something does stand at that path.
    // Missing is kept for a free name in an existing folder, and missing_parent for one whose
    // folder is absent too, as with gone/new.
    EXPECT_EQ(folder_state(io(), path(c.name)), c.state);
  }
  EXPECT_TRUE(is_link_loop(io(), path("loop_a")));
  EXPECT_FALSE(is_link_loop(io(), path("dangling")));

  const Status deep = create_project(io(), path("gone/new"), "new");
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), Error::FileNotFound);
  EXPECT_FALSE(std::filesystem::exists(path("gone"))) << "no folder above the named one is made";
  EXPECT_TRUE(was_logged("[error] [project] write " + path("gone/new/.brackle/project.json") + " failed: FileNotFound"));

  // Runs after the table above, which needs new to be missing still.
  EXPECT_TRUE(create_project(io(), path("new"), "new"));
  EXPECT_EQ(find_project_root(io(), path("new")), path("new"));
  EXPECT_TRUE(create_project(io(), path("here"), "here")) << "an existing folder is fine";
}

// A folder that cannot be made (a read-only disk) is logged as the cause of the project
// file that is not written, not left unsaid.
TEST_F(ProjectFolders, AProjectFolderThatCannotBeMadeIsLoggedWithItsCause) {
  class ReadOnlyIo final : public io::ForwardingIo {
   public:
    Status make_dir(std::string_view) override { return fail(Error::AccessDenied); }
    // Both ways to make a folder fail, so the outcome does not depend on which of them
    // create_project uses.
    Status make_path(std::string_view) override { return fail(Error::AccessDenied); }
  } read_only;
  const std::string folder = path("new/story");
  EXPECT_FALSE(create_project(read_only, folder, "story"));
  EXPECT_TRUE(was_logged("[error] [project] write " + folder + "/.brackle/project.json failed: AccessDenied"));
}

// The folders can be made but project.json cannot be written: no project was made.
TEST_F(ProjectFolders, AProjectFileThatCannotBeWrittenFailsTheCreation) {
  class NoFilesIo final : public io::ForwardingIo {
   public:
    Result<io::File> create_file(std::string_view, io::CreateMode) override { return fail(Error::AccessDenied); }
  } no_files;
  const std::string folder = path("new/story");
  EXPECT_FALSE(create_project(no_files, folder, "story"));
  // Asked through the fixture's own io, so the answer comes from the disk and not from the failing
  // one.
  EXPECT_FALSE(io().access(folder + "/.brackle/project.json").ok());
}

}  // namespace project_info_test
}  // namespace bh::project
