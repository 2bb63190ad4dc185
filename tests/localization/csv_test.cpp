/*
 * Checks the translation table from both sides. The export tests write a story into a temporary
 * project, run export_csv() on it, with or without an earlier table, and compare the whole output
 * text. The reading tests call the row counter, the field splitter and the unescaping functions on
 * single strings. The two sides share one convention: split fields keep their doubled quotes, and
 * turning those into single ones is a separate step.
 */
#include "localization/csv.h"

#include <gtest/gtest.h>

#include "localization/csv_export.h"
#include "localization_fixture.h"

namespace bh::localization {
namespace csv_test {

// The four columns that any table starts with; language columns taken from an existing table
// follow them. The line feed is left out so that tests can append such columns.
constexpr const char* HEADER = "\"id\",\"speaker\",\"raw\",\"en\"";

class CsvExport : public ::testing::Test {
 protected:
  // Exports `source` as the project's story and returns the table, or the first error. Without
  // `existing` a new table is made; an empty string is a different thing, an existing table
  // without a header, and fails.
  Result<std::string> run(std::string_view source, std::optional<std::string_view> existing = std::nullopt) {
    const std::string path = project.write("story.vesk", source);
    io::StringWriter out;
    BH_TRY(export_csv(io::system_io(), path, out, existing));
    return out.text();
  }

  test::Project project;
};

// A line without a speaker is listed as NONE and a choice as CHOICE. In the "en" column the
// interpolations become numbered slots, counted from 0 in each line, while "raw" keeps them as
// written. A backslash before a quote stays and the quote is doubled, as CSV needs. The line
// inside the function is left out, so its missing ID is no error.
TEST_F(CsvExport, NewTableListsEveryLocalizableLine) {
  const std::string source =
      "=== start {\n"
      "    :Detective: \"Hello, {name}.\" @AAAAAAAA-00000001\n"
      "    :: \"She said \\\"no\\\".\" @AAAAAAAA-00000002\n"
      "    ~ \"Ask {a} and {b}\" @AAAAAAAA-00000003 {\n"
      "        :Detective: \"Fine.\" @AAAAAAAA-00000004\n"
      "    }\n"
      "}\n"
      "fn helper || { :X: \"never exported\" }\n";
  Result<std::string> csv = run(source);
  ASSERT_TRUE(csv.ok());
  EXPECT_EQ(*csv, std::string(HEADER) +
                      "\n"
                      "\"AAAAAAAA-00000001\",\"Detective\",\"Hello, {name}.\",\"Hello, {0}.\"\n"
                      "\"AAAAAAAA-00000002\",\"NONE\",\"She said \\\"\"no\\\"\".\",\"She said \\\"\"no\\\"\".\"\n"
                      "\"AAAAAAAA-00000003\",\"CHOICE\",\"Ask {a} and {b}\",\"Ask {0} and {1}\"\n"
                      "\"AAAAAAAA-00000004\",\"Detective\",\"Fine.\",\"Fine.\"\n");
  // A story with nothing to translate still gives a valid table, the header alone.
  Result<std::string> empty = run("var x = 1\n");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, std::string(HEADER) + "\n");
}

TEST_F(CsvExport, ReExportKeepsTranslationsByLineId) {
  const std::string source =
      ":A: \"one\" @AAAAAAAA-00000001\n"
      ":B: \"two\" @AAAAAAAA-00000002\n"
      ":C: \"new\" @AAAAAAAA-00000009\n";
  // CR LF line ends, a byte-order mark, unquoted cells, a stale "en" column, a row whose
  // ID left the source, one with a cell too many and one with too few, and an ID given
  // twice (the later row wins).
  const std::string existing =
      "\xEF\xBB\xBF\"id\",\"speaker\",\"raw\",\"old en\",\"fr\",de\r\n"
      "AAAAAAAA-00000001,A,one,stale,un,\"ei\"\"n\"\r\n"
      "\"AAAAAAAA-00000005\",\"Z\",\"gone\",\"gone\",\"parti\",\"weg\"\r\n"
      "AAAAAAAA-00000002,B,two,two,deux-old,zwei-old,extra\r\n"
      "AAAAAAAA-00000002,B,two,two,deux\r\n";
  // Rows follow the source, not the old table. "en" is made anew, so "stale" becomes "one", and
  // just the columns after it are carried over. The later of two rows with one ID replaces the
  // earlier one whole: "de" ends up empty rather than "zwei-old". The surplus cell has no column
  // and is dropped.
  Result<std::string> csv = run(source, existing);
  ASSERT_TRUE(csv.ok());
  EXPECT_EQ(*csv,
            "\"id\",\"speaker\",\"raw\",\"en\",\"fr\",\"de\"\n"
            "\"AAAAAAAA-00000001\",\"A\",\"one\",\"one\",\"un\",\"ei\"\"n\"\n"
            "\"AAAAAAAA-00000002\",\"B\",\"two\",\"two\",\"deux\",\"\"\n"
            "\"AAAAAAAA-00000009\",\"C\",\"new\",\"new\",\"\",\"\"\n");

  // Export, edit a translation, export again: the edit stays.
  std::string edited = *csv;
  // The 6 is the length of "deux" with both its quotes. The new text has bytes outside ASCII and
  // parentheses, which must come through unchanged.
  edited.replace(edited.find("\"deux\""), 6, "\"deux (édité)\"");
  Result<std::string> again = run(source, edited);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, edited);
}

// Doubled quotes stand for one quote only inside a quoted cell. In a bare cell the two are plain
// text, so writing the cell quoted doubles each and gives four.
TEST_F(CsvExport, BareCellWithAQuoteStaysTheSameText) {
  Result<std::string> csv = run(":A: \"x\" @AAAAAAAA-00000001\n",
                                std::string(HEADER) + ",\"fr\"\nAAAAAAAA-00000001,A,x,x,say \"\"hi\n");
  ASSERT_TRUE(csv.ok());
  EXPECT_EQ(*csv, std::string(HEADER) + ",\"fr\"\n\"AAAAAAAA-00000001\",\"A\",\"x\",\"x\",\"say \"\"\"\"hi\"\n");
}

TEST_F(CsvExport, Failures) {
  const std::string stamped = ":A: \"x\" @AAAAAAAA-00000001\n";
  // `existing` is optional, so that an absent table and an empty one remain distinct cases.
  struct Case {
    const char* name;
    std::string source;
    std::optional<std::string> existing;
    Error error;
  };
  // In the first case one line has an ID and the choice has none: a single unstamped line fails
  // the whole export. An all-zero ID counts as no ID.
  const Case cases[] = {
      {"unstamped line", stamped + "~ \"go\" fin\n", std::nullopt, Error::MissingStamp},
      {"all-zero ID", ":A: \"x\" @00000000-00000000\n", std::nullopt, Error::MissingStamp},
      {"syntax error", "=== a {", std::nullopt, Error::ParserError},
      {"empty existing CSV", stamped, std::string(), Error::InvalidCsv},
      {"existing CSV holding only a byte-order mark", stamped, std::string("\xEF\xBB\xBF"), Error::InvalidCsv},
      {"quote left open at the end", stamped, std::string(HEADER) + "\n\"AAAAAAAA-00000001\",\"A\",\"x\",\"x\",\"fr\n",
       Error::InvalidCsv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::string> csv = run(c.source, c.existing);
    ASSERT_FALSE(csv.ok());
    EXPECT_EQ(csv.error(), c.error);
  }
}

// Takes `allowed` writes, then fails.
class FailingWriter final : public io::TextWriter {
 public:
  explicit FailingWriter(int allowed) : m_allowed(allowed) {}
  Status write(std::string_view) override {
    // The count is tested before it goes down, so with `allowed` at 1 the first write passes and
    // the second fails.
    if (m_allowed-- <= 0) return fail(Error::NoSpaceLeft);
    return {};
  }

 private:
  int m_allowed;
};

// The writer's own error is replaced by one that tells which part was being written. With no write
// allowed the header fails; with one allowed the header gets through and the row fails, under a
// different error.
TEST_F(CsvExport, WriteFailuresNameTheirPart) {
  const std::string path = project.write("story.vesk", ":A: \"x\" @AAAAAAAA-00000001\n");
  FailingWriter header(0);
  EXPECT_EQ(export_csv(io::system_io(), path, header, std::nullopt).error(), Error::WriteFailed);
  FailingWriter row(1);
  EXPECT_EQ(export_csv(io::system_io(), path, row, std::nullopt).error(), Error::WriteFailure);
}

// The first record is the header and is not counted. CR LF and LF CR each end one record, an empty
// record in the middle still counts, and a line feed inside quotes ends nothing.
TEST(CsvReading, RowCounts) {
  struct Case {
    const char* name;
    const char* text;
    std::size_t rows;
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"header only", "a,b\n", 0},
      {"CR LF and two rows", "h\r\nr1\r\nr2\r\n", 2},
      {"LF CR counts once", "h\n\rr1\n\r", 1},
      {"last row without terminator", "h\nr1\nr2", 2},
      {"empty record between terminators", "h\n\nr2\n", 2},
      {"line feed inside quotes", "h\n\"a\nb\",c\n", 1},
      {"byte-order mark", "\xEF\xBB\xBFh\nr\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(count_csv_rows(c.text), c.rows);
  }
}

TEST(CsvReading, Fields) {
  struct Case {
    const char* record;
    // Each field's text with whether it was quoted. The flag is needed later, because doubled
    // quotes mean something else in a bare cell.
    std::vector<std::pair<std::string, bool>> fields;
  };
  // An empty record has no field, yet a final comma adds an empty one. Outer quotes are removed
  // and inner pairs stay doubled. Text right after a closing quote becomes a field of its own, and
  // a quote left open runs to the end.
  const Case cases[] = {
      {"", {}},
      {"a,b", {{"a", false}, {"b", false}}},
      {"\"a,\"\"b\"\"\",c", {{"a,\"\"b\"\"", true}, {"c", false}}},
      {"a,", {{"a", false}, {"", false}}},
      {"\"a\",", {{"a", true}, {"", false}}},
      {"\"a\"b,c", {{"a", true}, {"b", false}, {"c", false}}},
      {"\"open", {{"open", true}}},
  };
  // One vector serves all cases, so the size check also proves that each split replaces the fields
  // of the one before.
  std::vector<CsvField> fields;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    split_csv_fields(c.record, fields);
    ASSERT_EQ(fields.size(), c.fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(fields[i].text, c.fields[i].first);
      EXPECT_EQ(fields[i].quoted, c.fields[i].second);
    }
  }
}

// A table's offsets are laid out from the sizes before its texts are appended, so the two
// must agree on every run of quotes.
TEST(CsvReading, UnescapedTextAndItsSize) {
  // Quotes are taken in pairs from the left, each pair giving one, and a quote without a partner
  // stays: three quotes give a pair and a single, so two.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},           {"plain", "plain"},   {"\"\"", "\""},         {"\"\"\"", "\"\""},
      {"\"\"\"\"", "\"\""}, {"a\"\"b\"\"c", "a\"b\"c"}, {"\"lone\"", "\"lone\""}, {"end\"\"", "end\""},
  };
  for (const auto& [text, unescaped] : cases) {
    SCOPED_TRACE(text);
    // The text already in the string must remain, since the function appends.
    std::string out = "kept";
    append_csv_unescaped(out, text);
    EXPECT_EQ(out, std::string("kept") + unescaped);
    EXPECT_EQ(csv_unescaped_size(text), std::string_view(unescaped).size());
  }
}

TEST(CsvReading, PathBesideTheSource) { EXPECT_EQ(csv_path_for("story/intro.vesk"), "story/intro.vesk.csv"); }

}  // namespace csv_test
}  // namespace bh::localization
