/*
 * Stamps line IDs into short sources and compares the results with fixed texts, the fresh random
 * IDs masked first. The table tests go through stamp(), which parses in memory and stamps in one
 * of two walks. Later tests put real files in a Project and call stamp_text or the save steps
 * instead. The fixture tests then check that the file on disk, the editor buffer, its undo history
 * and the log agree.
 */
#include "localization/stamping.h"

#include <gtest/gtest.h>

#include "lang/parse_helpers.h"
#include "localization/save_steps.h"
#include "localization_fixture.h"
#include "statement_dump.h"

namespace bh::localization {
namespace stamping_test {

// The text handed to the stamper is the one the parse kept, so it belongs with the statements
// passed beside it. A failed parse or stamping is only recorded as a test failure: the helper
// still returns, with an empty string when stamping failed.
std::string stamp(std::string_view source, StampWalk walk) {
  lang::test::Parsed parsed = lang::test::parse_text(io::system_io(), source);
  EXPECT_TRUE(parsed.status.ok()) << source;
  Result<std::string> stamped =
      stamp_source(io::system_io(), parsed.file->source.value_or(std::string_view()), parsed.statements(), walk);
  EXPECT_TRUE(stamped.ok());
  return stamped.ok() ? *stamped : std::string();
}

// One source with its expected text for each walk, written with "@<new>" where a fresh ID goes.
struct StampCase {
  const char* name;
  const char* source;
  const char* on_save;
  const char* localization;
};

// The walks differ in two ways. On save, boughs and forks get IDs too, and a blank goes before the
// ID: "Hi" becomes "Hi" @<new>, while localization writes "Hi"@<new>. After a tag or a bare word
// both walks put a blank, since the ID would otherwise run into the word. On save that blank is
// added even when an old ID is replaced, hence the two blanks in those cases.
TEST(Stamping, BothWalks) {
  const StampCase cases[] = {
      {"untagged line", ":A: \"Hi\"\n", ":A: \"Hi\" @<new>\n", ":A: \"Hi\"@<new>\n"},
      {"tagged line: after the last tag", ":A: \"Hi\" #one #two\n", ":A: \"Hi\" #one #two @<new>\n",
       ":A: \"Hi\" #one #two @<new>\n"},
      {"all-zero ID replaced in place", ":A: \"Hi\" @00000000-00000000\n", ":A: \"Hi\"  @<new>\n",
       ":A: \"Hi\" @<new>\n"},
      {"malformed ID replaced", "~ \"Go\" @BAD fin\n", "~ \"Go\"  @<new> fin\n", "~ \"Go\" @<new> fin\n"},
      {"real ID untouched", ":A: \"Hi\" @AAAAAAAA-00000001\n", ":A: \"Hi\" @AAAAAAAA-00000001\n",
       ":A: \"Hi\" @AAAAAAAA-00000001\n"},
      {"bough and fork only on save", "=== start {\n    fork^ {\n        ~ \"a\" fin\n    }\n}\n",
       "=== start @<new> {\n    fork^ @<new> {\n        ~ \"a\" @<new> fin\n    }\n}\n",
       "=== start {\n    fork^ {\n        ~ \"a\"@<new> fin\n    }\n}\n"},
      {"named fork after its name", "fork menu {}\n", "fork menu @<new> {}\n", "fork menu {}\n"},
      {"function bodies are left alone", "fn f || { :A: \"x\" }\n:B: \"y\"\n", "fn f || { :A: \"x\" }\n:B: \"y\" @<new>\n",
       "fn f || { :A: \"x\" }\n:B: \"y\"@<new>\n"},
      {"bare word keeps a blank", ":A: hello\n", ":A: hello @<new>\n", ":A: hello @<new>\n"},
      {"an ID against a brace gets a blank after it", "=== a{:A: \"x\"}", "=== a @<new> {:A: \"x\" @<new> }",
       "=== a{:A: \"x\"@<new> }"},
      {"nothing to place an ID after", ":A: \"x\" #", ":A: \"x\" #", ":A: \"x\" #"},
  };
  for (const StampCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (StampWalk walk : {StampWalk::on_save, StampWalk::localization}) {
      const std::string stamped = stamp(c.source, walk);
      EXPECT_EQ(test::mask_new_ids(stamped, c.source), walk == StampWalk::on_save ? c.on_save : c.localization);
      // Stamping may add IDs but must not change what the text parses to. IDs are left out of both
      // dumps, because the stamped text holds some that the source lacks.
      EXPECT_EQ(test::parse_and_dump(io::system_io(), stamped, false),
                test::parse_and_dump(io::system_io(), c.source, false));
    }
  }
}

TEST(Stamping, NewIdsAreFreshAndReal) {
  const std::string source = ":A: \"a\"\n:B: \"b\"\n~ \"c\" fin\n";
  const std::string stamped = stamp(source, StampWalk::localization);
  const std::vector<std::string> ids = test::new_ids(stamped, source);
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  // Stamping what is stamped changes nothing.
  EXPECT_EQ(stamp(stamped, StampWalk::localization), stamped);
  // The walk on save finds nothing to add only because this source has no bough or fork; with one,
  // it would stamp that as well.
  EXPECT_EQ(stamp(stamped, StampWalk::on_save), stamped);
}

TEST(Stamping, StampTextReadsTheFileWithItsIncludes) {
  test::Project project;
  const std::string other = ":B: \"other\"\n";
  project.write("chapters/other.vesk", other);
  const std::string source = "include \"chapters/other.vesk\"\n=== main {\n    :A: \"main\" #t\n}\n";
  const std::string path = project.write("main.vesk", source);
  Result<std::string> stamped = stamp_text(io::system_io(), path);
  ASSERT_TRUE(stamped.ok());
  EXPECT_EQ(test::mask_new_ids(*stamped, source),
            "include \"chapters/other.vesk\"\n=== main {\n    :A: \"main\" #t @<new>\n}\n");
  // The included line has no ID either, yet only the text of the named file is stamped, and the
  // include on disk keeps its content.
  EXPECT_EQ(project.read("chapters/other.vesk"), other);

  const std::string broken = project.write("broken.vesk", "=== a {");
  Result<std::string> failed = stamp_text(io::system_io(), broken);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), Error::ParserError);
  Result<std::string> missing = stamp_text(io::system_io(), project.path("missing.vesk"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), Error::FileNotFound);
}

class StampOnSave : public ::testing::Test {
 protected:
  // Declared first, so the log opens before the other members are made and closes after they are
  // destroyed.
  test::LogCapture log;
  test::Project project;
  editor::TextBuffer buffer;
  std::unique_ptr<project::SaveSteps> steps = make_save_steps();
};

TEST_F(StampOnSave, StampsFileAndBuffer) {
  const std::string source = "=== a {\n    :A: \"x\"\n}\n";
  const std::string path = project.write("story.vesk", source);
  test::show_text(buffer, source);
  buffer.primary().set_caret({1, 6});
  steps->stamp_saved(io::system_io(), path, buffer);
  const std::string stamped = project.read("story.vesk");
  EXPECT_EQ(test::mask_new_ids(stamped, source), "=== a @<new> {\n    :A: \"x\" @<new>\n}\n");
  EXPECT_EQ(editor::buffer_text(buffer), stamped);
  EXPECT_EQ(buffer.primary().caret(), (editor::TextPosition{1, 6}));
  // One undo must take back both IDs, the bough's and the line's. It stops at the source because
  // show_text filled the buffer without recording.
  editor::undo(buffer);
  EXPECT_EQ(editor::buffer_text(buffer), source);
}

TEST_F(StampOnSave, FullyStampedFileStaysAsItIs) {
  const std::string source = "=== a @AAAAAAAA-00000001 {\n    :A: \"x\" @AAAAAAAA-00000002\n}\n";
  const std::string path = project.write("story.vesk", source);
  test::show_text(buffer, source);
  steps->stamp_saved(io::system_io(), path, buffer);
  EXPECT_EQ(project.read("story.vesk"), source);
  // show_text leaves no undo entry, so an entry here could only come from stamping that had
  // nothing to change.
  EXPECT_TRUE(buffer.journal().undo_entries().empty());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(StampOnSave, ParseFailureIsLoggedAndTheFileKept) {
  // The first line could take an ID, but the unclosed bough fails the whole parse, so not even
  // that line is stamped.
  const std::string source = ":A: \"x\"\n=== a {";
  const std::string path = project.write("story.vesk", source);
  test::show_text(buffer, source);
  steps->stamp_saved(io::system_io(), path, buffer);
  EXPECT_EQ(project.read("story.vesk"), source);
  EXPECT_EQ(editor::buffer_text(buffer), source);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[warning] [vesk] stamp " + path + " failed: ParserError"});
}

TEST_F(StampOnSave, FormatStepStampsWhileItPrints) {
  const std::string path = project.write("story.vesk", ":A: \"x\"");
  steps->format_saved(io::system_io(), path, buffer, true, 2);
  EXPECT_EQ(test::mask_new_ids(project.read("story.vesk"), ""), ":A: \"x\" @<new>\n");
  // Formatting without stamping must keep the ID that the first call wrote. The mask gets an empty
  // original, so an ID already in the file also shows as "@<new>".
  steps->format_saved(io::system_io(), path, buffer, false, 2);
  EXPECT_EQ(test::mask_new_ids(project.read("story.vesk"), ""), ":A: \"x\" @<new>\n");
}

}  // namespace stamping_test
}  // namespace bh::localization
