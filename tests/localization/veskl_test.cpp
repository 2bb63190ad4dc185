/*
 * Generates binary language tables from story files and the CSV files beside them, and compares
 * the output byte by byte. The fixture's generate() reads a story from a temporary project, writes
 * to its "out" folder and collects error text in detail. The expected bytes are spelled out in the
 * tests: a header, the number of entries, then an ID, offset and length for each entry, and last
 * the texts back to back. Other tests check the lists of findings and that failures write nothing.
 */
#include "localization/veskl.h"

#include <gtest/gtest.h>

#include "localization_fixture.h"

namespace bh::localization {
namespace veskl_test {

// An ID goes into a table as its 17 characters, with no length or terminator, so the expected
// bytes can simply append these constants.
constexpr const char* ID1 = "AAAAAAAA-00000001";
constexpr const char* ID2 = "AAAAAAAA-00000002";

// Lowest byte first, whatever the byte order of the machine: 258 gives the bytes 2, 1, 0, 0.
std::string u32(std::uint32_t value) {
  std::string out;
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
  return out;
}

// Copies the IDs into strings, so whole lists can be compared with literals in order.
std::vector<std::string> texts(const std::vector<io::LineId>& ids) {
  std::vector<std::string> out;
  for (const io::LineId& id : ids) out.emplace_back(id.text());
  return out;
}

class Veskl : public ::testing::Test {
 protected:
  Result<GenerateResult> generate(const std::string& root) {
    return generate_veskl(io::system_io(), project.path(root), project.path("out"), detail);
  }
  // The folder must exist even when nothing is generated, because is_empty throws on a path that
  // is not there.
  void SetUp() override { std::filesystem::create_directories(project.path("out")); }

  test::Project project;
  io::StringWriter detail;
};

TEST_F(Veskl, TwoLinesTwoLanguages) {
  project.write("story.vesk", std::string("=== s {\n    :A: \"Hi\" @") + ID1 + "\n    :B: \"Bye\" @" + ID2 + "\n}\n");
  // The blanks around fr are trimmed, as the output name story.fr.veskl shows, and doubled quotes
  // inside a quoted cell stand for one.
  project.write("story.vesk.csv",
                std::string("\"id\",\"speaker\",\"raw\",\"en\",\" fr \"\n") + "\"" + ID1 +
                    "\",\"A\",\"Hi\",\"Hi\",\"Salut\"\n\"" + ID2 + "\",\"B\",\"Bye\",\"Bye\",\"Dis \"\"oui\"\"\"\n");
  Result<GenerateResult> result = generate("story.vesk");
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result->has_findings());

  // The last two bytes are appended as single characters, since a zero byte inside a literal would
  // end the string there.
  const std::string header = std::string("VSKL") + '\x01' + '\x00';
  // Offsets count from the start of the text block, not of the file: "Hi" is at 0 with length 2,
  // so "Bye" is at 2 with length 3.
  EXPECT_EQ(project.read("out/story.en.veskl"),
            header + u32(2) + ID1 + u32(0) + u32(2) + ID2 + u32(2) + u32(3) + "HiBye");
  EXPECT_EQ(project.read("out/story.fr.veskl"),
            header + u32(2) + ID1 + u32(0) + u32(5) + ID2 + u32(5) + u32(9) + "SalutDis \"oui\"");
}

TEST_F(Veskl, EntriesFollowTheRowsAsWritten) {
  project.write("story.vesk", std::string(":A: \"a\" @") + ID1 + "\n:B: \"b\" @" + ID2 + "\n");
  // A seven-byte cell, an empty one, a row too short for the column, and an ID twice.
  project.write("story.vesk.csv", std::string("id,speaker,raw,fr\n") + ID1 + ",A,a,seven77\n" + ID2 + ",B,b,\n" +
                                      ID2 + ",B\n" + ID1 + ",A,a,x\n");
  Result<GenerateResult> result = generate("story.vesk");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(texts(result->untranslated), std::vector<std::string>{ID2});
  EXPECT_TRUE(result->missing.empty());
  EXPECT_TRUE(result->extra.empty());
  const std::string header = std::string("VSKL") + '\x01' + '\x00';
  // Three entries from four rows: the short row has no cell for fr and is skipped, while the empty
  // cell keeps an entry of length 0 at offset 7. The repeated ID1 gets a second entry, "x" at 7,
  // instead of replacing the first.
  EXPECT_EQ(project.read("out/story.fr.veskl"),
            header + u32(3) + ID1 + u32(0) + u32(7) + ID2 + u32(7) + u32(0) + ID1 + u32(7) + u32(1) + "seven77x");
  EXPECT_FALSE(project.exists("out/story.en.veskl"));
}

TEST_F(Veskl, EachLanguageKeepsItsOwnEntriesAndEmptyCells) {
  project.write("story.vesk", std::string(":A: \"a\" @") + ID1 + "\n:B: \"b\" @" + ID2 + "\n");
  // A bare cell with a doubled quote, an empty cell in each language, and a last row too
  // short for the second language.
  project.write("story.vesk.csv", std::string("id,speaker,raw,en,fr\n") + ID1 + ",A,a,,x\"\"y\n" + ID2 +
                                      ",B,b,\"\"\"b\"\"\",\n" + ID1 + ",A,a,z\n");
  Result<GenerateResult> result = generate("story.vesk");
  ASSERT_TRUE(result.ok());
  // An empty cell in one language is enough: ID1 lacks en and ID2 lacks fr.
  EXPECT_EQ(texts(result->untranslated), (std::vector<std::string>{ID1, ID2}));
  const std::string header = std::string("VSKL") + '\x01' + '\x00';
  EXPECT_EQ(project.read("out/story.en.veskl"),
            header + u32(3) + ID1 + u32(0) + u32(0) + ID2 + u32(0) + u32(3) + ID1 + u32(3) + u32(1) + "\"b\"z");
  // The last row ends before the fr column, so this table has two entries where en has three.
  EXPECT_EQ(project.read("out/story.fr.veskl"),
            header + u32(2) + ID1 + u32(0) + u32(3) + ID2 + u32(3) + u32(0) + "x\"y");
}

TEST_F(Veskl, ReportsWhatStoryAndTablesDoNotShare) {
  project.write("main.vesk", std::string("include \"parts/a.vesk\"\ninclude \"b.vesk\"\n=== m {\n    :A: \"x\" @") +
                                 ID1 + "\n    :A: \"y\"\n}\n");
  project.write("parts/a.vesk", std::string(":B: \"z\" @") + ID2 + "\n");
  project.write("b.vesk", ":C: \"unstamped\"\n");
  project.write("main.vesk.csv", "\"id\",\"speaker\",\"raw\",\"en\"\n\"BBBBBBBB-00000001\",\"A\",\"x\",\"x\"\n");
  Result<GenerateResult> result = generate("main.vesk");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(texts(result->missing), (std::vector<std::string>{ID1, ID2}));
  EXPECT_EQ(texts(result->extra), std::vector<std::string>{"BBBBBBBB-00000001"});
  // b.vesk has no CSV either but is not listed, as its only line has no ID to look up. The
  // unstamped line in main.vesk is likewise absent from the missing IDs.
  EXPECT_EQ(result->missing_csvs, std::vector<std::string>{project.path("parts/a.vesk")});
  // Findings do not stop generation; the table is still written.
  EXPECT_TRUE(project.exists("out/main.en.veskl"));
}

TEST_F(Veskl, WithoutAnyTableNothingIsWritten) {
  project.write("main.vesk", std::string(":A: \"x\" @") + ID1 + "\n:B: \"y\" @" + ID1 + "\n");
  Result<GenerateResult> result = generate("main.vesk");
  ASSERT_TRUE(result.ok());
  // ID1 stands on two lines of the story but is reported once.
  EXPECT_EQ(texts(result->missing), std::vector<std::string>{ID1});
  EXPECT_EQ(result->missing_csvs, std::vector<std::string>{project.path("main.vesk")});
  EXPECT_TRUE(std::filesystem::is_empty(project.path("out")));
}

TEST_F(Veskl, FailuresAndTheirDetail) {
  struct Case {
    const char* name;
    const char* included_csv;  // the CSV of the included file
    const char* main_csv;
    Error error;
    std::string detail;
  };
  // The cases hold bare pointers into this string and the next, so both must stay alive and
  // unchanged until the loop ends.
  const std::string main_csv = "\"id\",\"speaker\",\"raw\",\"en\"\n";
  // One table file per language: a header past the limit would flood the folder.
  std::string crowded = "id,speaker,raw";
  // Counting up to and including the limit gives one column too many, 1001 for a limit of 1000.
  // The expected message below spells out both numbers, so changing the limit means changing it
  // too.
  for (std::size_t i = 0; i <= MAX_LANGUAGE_COLUMNS; ++i) crowded += ",l" + std::to_string(i);
  crowded += "\n";
  const Case cases[] = {
      {"too many languages", nullptr, crowded.c_str(), Error::TooManyLanguageColumns,
       "Error: " + project.path("main.vesk.csv") + " has 1001 language columns; at most 1000 are generated\n"},
      {"header mismatch", "\"id\",\"speaker\",\"raw\",\"en\",\"fr\"\n", main_csv.c_str(),
       Error::MismatchedLanguageColumns, "Error: CSV header mismatch in " + project.path("other.vesk.csv") + "\n"},
      {"language name that leaves the folder", nullptr, "\"id\",\"speaker\",\"raw\",\"../x\"\n", Error::InvalidCsv,
       "Error: invalid language name \"../x\" in " + project.path("main.vesk.csv") + "\n"},
      {"quote left open", nullptr, "\"id\",\"speaker\",\"raw\",\"en\"\n\"AAAA", Error::InvalidCsv,
       "Error: unterminated quoted field in " + project.path("main.vesk.csv") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table from the header mismatch case would otherwise still be there for the cases after
    // it. Removing a file that does not exist is no error.
    std::filesystem::remove(project.path("other.vesk.csv"));
    project.write("main.vesk", "include \"other.vesk\"\n:A: \"x\"\n");
    project.write("other.vesk", ":B: \"y\"\n");
    project.write("main.vesk.csv", c.main_csv);
    if (c.included_csv != nullptr) project.write("other.vesk.csv", c.included_csv);
    // Each case gets its own writer, so its message can be compared whole.
    io::StringWriter writer;
    Result<GenerateResult> result =
        generate_veskl(io::system_io(), project.path("main.vesk"), project.path("out"), writer);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(writer.text(), c.detail);
    EXPECT_TRUE(std::filesystem::is_empty(project.path("out")));
  }
}

TEST_F(Veskl, ParseErrorsRenderTheDiagnostics) {
  project.write("main.vesk", "include \"missing.vesk\"\n");
  Result<GenerateResult> result = generate("main.vesk");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), Error::ParserError);
  // Only the name of the file that could not be included is looked for, which leaves the layout of
  // the diagnostics free to change.
  EXPECT_NE(detail.text().find("missing.vesk"), std::string::npos) << detail.text();
}

// The stem drops folders at either kind of slash but takes off only the story extension, so
// notes.txt keeps its own.
TEST(VesklNames, StemsAndLanguages) {
  EXPECT_EQ(localization_stem("story/intro.vesk"), "intro");
  EXPECT_EQ(localization_stem("story\\intro.vesk"), "intro");
  EXPECT_EQ(localization_stem("notes.txt"), "notes.txt");
  for (const char* name : {"en", "pt-BR", "zh_Hant", "x1"}) EXPECT_TRUE(is_valid_language_name(name)) << name;
  // A language name becomes part of a file name, as in story.fr.veskl, so slashes, dots, blanks
  // and the empty name are refused, and so is a letter outside ASCII.
  for (const char* name : {"", "../x", "a/b", "a b", "fr.", "é"}) EXPECT_FALSE(is_valid_language_name(name)) << name;
}

}  // namespace veskl_test
}  // namespace bh::localization
