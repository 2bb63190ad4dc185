/*
 * Plays small stories and checks the JSON of their saved state, sometimes as a whole document and
 * sometimes piece by piece. The fixture writes the source to a folder, plays it from "start" and
 * keeps the machine, so a test takes the document first and then asks that same machine for the
 * object IDs its expected text is built from. The last test goes through a story view and a file
 * on disk instead, to see what a failed save leaves behind.
 */
#include "runner/save_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "io/forwarding_io.h"
#include "save_fixture.h"

namespace bh::runner {
namespace save_writer_test {

using test::Machine;
using test::StoryFolder;

// Plays the story from "start" to its end and answers the document of its machine.
class SaveWriterTest : public ::testing::Test {
 protected:
  // Each call writes main.vesk anew and replaces the machine, so a reference answered by an
  // earlier call dangles.
  Machine& played(const std::string& source) {
    machine = std::make_unique<Machine>(folder.write("main.vesk", source));
    machine->play("start");
    return *machine;
  }
  std::string document(const std::string& source) { return played(source).document(); }
  // Reads the machine of the latest played() or document() call, so one of them must come first,
  // and the global has to hold an object.
  std::string id_of(std::string_view global) const {
    return std::string(machine->global(global).as_object()->id.text());
  }

  StoryFolder folder;
  std::unique_ptr<Machine> machine;
};

// The bough runs three times: laps becomes 1, then 2, then 3, where "laps < 3" fails and the story
// ends. That gives visit 3 and laps 3.00000.
TEST_F(SaveWriterTest, TheDocumentOfTheFormatsExample) {
  const std::string saved = document(R"(var gold = 12.5
var laps = 0
var inventory = List{"rope", "lamp"}
=== start @AAAAAAAA-00000001 {
    laps += 1
    if laps < 3 {
        => start
    }
}
)");
  // The global holds only a ref; the list's contents stand under its ID after the globals. The ID
  // comes from the machine, so the expected text is put together around it.
  const std::string list = id_of("inventory");
  EXPECT_EQ(R"({"__version":2,"AAAAAAAA-00000001":{"visit":3},"gold":{"number":12.50000},"laps":{"number":3.00000},)"
            R"("inventory":{"ref":")" + list + R"("},")" + list +
                R"(":{"list":[{"string":"rope"},{"string":"lamp"}]}})",
            saved);
}

TEST_F(SaveWriterTest, WhichGlobalsAreSaved) {
  // Nothing declared yet and nothing visited: the version alone.
  Machine fresh(folder.write("fresh.vesk", "var a = 1\n=== start {\n}\n=== other {\n}\n"));
  EXPECT_EQ(R"({"__version":2})", fresh.document());

  const std::string saved = document(R"(const limit = 3
const name = "Ann"
const tags = List{}
var count = 1
fn helper || {
    return 1
}
var callable = helper
=== start {
}
=== never {
}
)");
  EXPECT_NE(std::string::npos, saved.find(R"("start":{"visit":1})"));  // no line ID: under its name
  EXPECT_EQ(std::string::npos, saved.find("never"));
  EXPECT_EQ(std::string::npos, saved.find("limit"));
  // The quotes limit the search to a key. An enum's record has a "name" key too, so this check
  // works only while the story declares no enum.
  EXPECT_EQ(std::string::npos, saved.find("\"name\""));
  EXPECT_EQ(std::string::npos, saved.find("callable"));
  EXPECT_NE(std::string::npos, saved.find(R"("count":{"number":1.00000})"));
  EXPECT_NE(std::string::npos, saved.find(R"("tags":{"ref":")" + id_of("tags") + R"("})"));
  EXPECT_NE(std::string::npos, saved.find(R"(":{"list":[]})"));
}

TEST_F(SaveWriterTest, ValueEncodings) {
  // In a raw string the backslashes reach the story as written, so the story's own escapes make
  // the quotes and the line break, and the document has to escape them again.
  const std::string saved = document(R"(enum Mood { Calm, Nervous }
enumseq Stage { One, Two }
var mood = Mood.Nervous
var stage = Stage.Two
var text = "say \"hi\"\nthen é"
var tiny = 0.000001
var negative = -2.5
var flag = true
var nothing = nil
=== start {
}
)");
  const std::string mood = std::string(machine->global("mood").enum_object()->id.text());
  const std::string stage = std::string(machine->global("stage").enum_object()->id.text());
  // The pieces are searched one by one, because an ID stands between the first two. Indexes count
  // from 0, so Nervous and Two are both 1; numbers keep five decimals, which turns 0.000001 into
  // 0.00000.
  const char* expected[] = {
      R"("mood":{"enum_value":{"base":{"ref":")",
      R"("},"index":1}})",
      R"("text":{"string":"say \"hi\"\nthen é"})",
      R"("tiny":{"number":0.00000})",
      R"("negative":{"number":-2.50000})",
      R"("flag":{"bool":true})",
      R"("nothing":{"nil":null})",
  };
  for (const char* piece : expected) EXPECT_NE(std::string::npos, saved.find(piece)) << piece;
  EXPECT_NE(std::string::npos, saved.find("\"" + mood + R"(":{"enum":{"name":"Mood","is_seq":false,"values":["Calm","Nervous"]}})"));
  EXPECT_NE(std::string::npos, saved.find("\"" + stage + R"(":{"enum":{"name":"Stage","is_seq":true,"values":["One","Two"]}})"));
}

TEST_F(SaveWriterTest, SharedAndSelfReferringObjectsAreWrittenOnce) {
  const std::string saved = document(R"(var shared = List{1}
var again = shared
var loop = List{}
=== start {
    loop.add(loop)
}
)");
  const std::string shared = id_of("shared");
  const std::string loop = id_of("loop");
  EXPECT_NE(std::string::npos, saved.find(R"("again":{"ref":")" + shared + "\"}"));
  auto count = [&](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = saved.find(text); at != std::string::npos; at = saved.find(text, at + 1)) ++n;
    return n;
  };
  // An ID followed by a colon is the object's own record, while a ref has the ID as its value, so
  // this counts records and not uses.
  EXPECT_EQ(1u, count("\"" + shared + R"(":{"list")"));
  EXPECT_EQ(1u, count("\"" + loop + R"(":{"list":[{"ref":")" + loop + R"("}]})"));
}

TEST_F(SaveWriterTest, FunctionsInListsAndWhatCannotBeSaved) {
  std::string saved = document(R"(fn twice |x| {
    return x * 2
}
var calls = List{twice}
=== start {
}
)");
  EXPECT_NE(std::string::npos, saved.find(R"(":{"function":{"arity":1,"inst":")"));
  EXPECT_NE(std::string::npos, saved.find(R"("debug":[{"file":"main.vesk","ranges":[)"));
  EXPECT_NE(std::string::npos, saved.find(R"("locals_count":1,"is_method":false}})"));

  // A built-in function inside a list and a range have no encoding. The writer is called directly
  // here because its status is what counts.
  const char* unsupported[] = {
      "var builtins = List{rnd}\n=== start {\n}\n",
      "var span = 1..3\n=== start {\n}\n",
  };
  for (const char* source : unsupported) {
    SCOPED_TRACE(source);
    played(source);
    std::string out;
    Status written = write_story_state(machine->vm(), out);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(Error::NotImplemented, written.error());
  }
}

TEST_F(SaveWriterTest, NumbersThatAreNotFiniteAreWrittenAsVoid) {
  const std::string saved = document("var big = 1\n=== start {\n    big = 1 / 0\n}\n");
  EXPECT_NE(std::string::npos, saved.find(R"("big":{"void":null})")) << saved;
}

// A file system whose writes fail after the first bytes.
class FailingWriteIo : public io::ForwardingIo {
 public:
  // Each call reports an error and no byte count. Only write is overridden, so everything else
  // behaves as ForwardingIo has it.
  Result<std::size_t> write(const io::File&, std::span<const std::byte>) override { return fail(Error::NoSpaceLeft); }
};

TEST_F(SaveWriterTest, AFailedSaveKeepsTheEarlierFile) {
  StoryView view{io::system_io()};
  open_story(view, folder.write("main.vesk", "var gold = 5\n=== start {\n}\n"), "start", std::nullopt);
  const std::string path = folder.path("hero.json");
  ASSERT_TRUE(save_story_state(io::system_io(), view, folder.root(), path).ok());
  std::ifstream first(path);
  std::stringstream before;
  before << first.rdbuf();
  EXPECT_EQ(R"({"__version":2,"start":{"visit":1},"gold":{"number":5.00000}})", before.str());

  FailingWriteIo failing;
  // Slot 0 is the visit count of "start" and slot 1 is gold. With 7 in place of 5, a save that got
  // through would change the file's text, so equal texts prove that the earlier file is still
  // there.
  view.vm->globals[1] = vm::Value::from_number(7);
  Status failed = save_story_state(failing, view, folder.root(), path);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(Error::NoSpaceLeft, failed.error());
  std::ifstream second(path);
  std::stringstream after;
  after << second.rdbuf();
  EXPECT_EQ(before.str(), after.str());

  // Without a machine nothing is written.
  StoryView empty{io::system_io()};
  // A view that was never opened still gets an ok status, so only the absent file shows that
  // nothing was saved.
  EXPECT_TRUE(save_story_state(io::system_io(), empty, folder.root(), folder.path("none.json")).ok());
  EXPECT_FALSE(std::filesystem::exists(folder.path("none.json")));
}

}  // namespace save_writer_test
}  // namespace bh::runner
