/*
 * Checks the story formatter on two levels. The printer tests hand a source to format_text(),
 * which parses it, prints the statements and makes sure that the other ways of printing agree;
 * check_cases() adds that the result is stable and still parses to the same statements. The
 * FormatSource tests run format_source() on a real file with an editor buffer beside it, and look
 * at the file, the buffer, its undo history and the log. When parsing fails or steps over a token,
 * file and buffer must stay exactly as they were.
 */
#include "localization/formatter.h"

#include <gtest/gtest.h>

#include "io/io.h"
#include "lang/parse_helpers.h"
#include "localization/source_printer.h"
#include "localization_fixture.h"
#include "statement_dump.h"

namespace bh::localization {
namespace formatter_test {

using test::parse_and_dump;

// The printed text; printing while comparing with the source must find the same text, or
// nothing exactly when it is the source's own.
std::string format_text(std::string_view source, int width = 4, StampIds stamp = StampIds::off) {
  // `parsed` has to outlive the printing, which reads both its statements and the source text it
  // owns.
  lang::test::Parsed parsed = lang::test::parse_text(io::system_io(), source);
  EXPECT_TRUE(parsed.status.ok()) << source;
  Result<std::string> printed =
      print_source(io::system_io(), *parsed.file->source, parsed.statements(), width, stamp);
  EXPECT_TRUE(printed.ok());
  // Stops before the value of a failed result is read; the caller then compares against an empty
  // string.
  if (!printed.ok()) return std::string();
  // Stamping makes new IDs, so two separate prints need not give the same text. The comparisons
  // below are therefore made with stamping off.
  if (stamp == StampIds::off) {
    Result<std::optional<std::string>> changes =
        print_source_changes(io::system_io(), *parsed.file->source, parsed.statements(), width, stamp);
    EXPECT_TRUE(changes.ok());
    if (changes.ok()) {
      // No value means that the source is already in its final form, so the source itself stands
      // in for the printed text. The next check makes sure that a value is given exactly when the
      // texts differ.
      EXPECT_EQ(changes->value_or(std::string(source)), *printed);
      EXPECT_EQ(changes->has_value(), *printed != source);
    }
    // Printed while the parse goes on, statement by statement, it is the same text.
    FilePrint streamed(io::system_io(), width, stamp);
    lang::test::Parsed again = lang::test::parse_text(io::system_io(), source, "test.vesk", &streamed);
    EXPECT_TRUE(again.status.ok());
    // finish() comes after the parse, since it takes the source and the full statement list that
    // the parse produced. It must reach the same answer as print_source_changes(), including no
    // value for an unchanged text.
    Result<std::optional<std::string>> streamed_changes = streamed.finish(*again.file->source, again.statements());
    EXPECT_TRUE(streamed_changes.ok());
    if (streamed_changes.ok() && changes.ok()) {
      EXPECT_EQ(*streamed_changes, *changes);
    }
  }
  return *printed;
}

// One source and the exact text it must print as, down to the final line feed.
struct FormatCase {
  const char* name;
  const char* source;
  const char* expected;
};

// Every case is printed, printed again (which must change nothing) and parsed back
// (which must give the statements of the source).
void check_cases(const std::vector<FormatCase>& cases, int width = 4) {
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string once = format_text(c.source, width);
    EXPECT_EQ(once, c.expected);
    // Formatting must settle in one pass, or saving a file twice would change it twice.
    EXPECT_EQ(format_text(once, width), once);
    // Guards the meaning: lost braces or parentheses could print neatly and still parse into
    // different statements.
    EXPECT_EQ(parse_and_dump(io::system_io(), once, false), parse_and_dump(io::system_io(), c.source, false));
  }
}

// Spacing and blank lines come from the printer, while the text inside quotes is kept byte for
// byte. Bare content gains quotes unless they would change it: a lone backslash would escape the
// closing quote, so it stays bare. IDs that are all zero or malformed are dropped when stamping is
// off. An empty body is printed as two braces on separate lines, so it isn't lost.
TEST(SourcePrinter, StoryStatements) {
  check_cases({
      {"bough with its line on the head's line", "=== start { :A: \"Hi\" }", "=== start {\n    :A: \"Hi\"\n}\n"},
      {"lines then a bough: one empty line, source blank lines gone",
       ":A: \"a\"\n\n\n:B: \"b\"\n=== next {}", ":A: \"a\"\n:B: \"b\"\n\n=== next {\n}\n"},
      {"bough written with the keyword", "bough end { fin }", "=== end {\n    fin\n}\n"},
      {"dialogue without speaker, tags and a real ID",
       "::   \"x\"   #mood   #loud    @AAAAAAAA-00000001", ":: \"x\" #mood #loud @AAAAAAAA-00000001\n"},
      {"an all-zero ID disappears", ":A: \"x\" @00000000-00000000", ":A: \"x\"\n"},
      {"a malformed ID disappears", ":A: \"x\" @nonsense", ":A: \"x\"\n"},
      {"bare content is quoted", ":A: hello", ":A: \"hello\"\n"},
      {"bare content that a quote would change stays bare", ":A: \\", ":A: \\\n"},
      {"string text byte for byte", ":A: \"a {name}  \\\"q\\\" {x + 1}\"", ":A: \"a {name}  \\\"q\\\" {x + 1}\"\n"},
      {"named choice with a body", "~ pick \"Take it\" { fin }", "~ pick \"Take it\" {\n    fin\n}\n"},
      {"unique choice with tags and an unbraced body", "~*\"x\"#a #b fin", "~* \"x\" #a #b fin\n"},
      {"an empty choice body keeps its braces", "~ \"x\" {}\n:B: \"y\"", "~ \"x\" {\n}\n:B: \"y\"\n"},
      {"fork with return and name", "fork^ menu @AAAAAAAA-00000002 { ~ \"a\" => end }",
       "fork^ menu @AAAAAAAA-00000002 {\n    ~ \"a\" => end\n}\n"},
      {"unnamed fork", "fork{}", "fork {\n}\n"},
      {"diverts", "=>^  a.b\n=> end", "=>^ a.b\n=> end\n"},
      {"nested bodies", "=== a { fork { ~ \"go\" { :A: \"x\" :B: \"y\" } } }",
       "=== a {\n    fork {\n        ~ \"go\" {\n            :A: \"x\"\n            :B: \"y\"\n        }\n    }\n}\n"},
  });
}

// Separators are made uniform, whatever the source used: `enumseq E {a b, c}` gets a comma between
// all its values and `Set{1 2}` prints as `Set{1, 2}`. A body stays on its head's line if it had
// no braces and opens into lines if it had them. Some expected texts hold spacing that is easy to
// take for a slip, such as the two empty lines between a class's fields and its first method or
// the double space between the fields of a new object.
TEST(SourcePrinter, CodeStatements) {
  check_cases({
      {"variables", "var  a=1\nconst b = \"x\"", "var a = 1\nconst b = \"x\"\n"},
      {"numbers keep their digits", "var a = 007 + 1.0", "var a = 007 + 1.0\n"},
      {"enum", "enumseq E {a b, c}", "enumseq E {\n    a,\n    b,\n    c\n}\n"},
      {"empty enum", "enum E {}", "enum E {\n}\n"},
      {"function with an unbraced body", "fn add |a,b| return a + b", "fn add |a, b| return a + b\n"},
      {"extern function", "extern fn f || {}", "extern fn f || {\n}\n"},
      {"function with a braced body", "fn f |x| { return void }", "fn f |x| {\n    return void\n}\n"},
      {"if on one line", "if x :A: \"hi\"", "if x :A: \"hi\"\n"},
      {"braced if", "if x { :A: \"hi\" }", "if x {\n    :A: \"hi\"\n}\n"},
      {"unbraced if and else", "if x fin else fin", "if x fin\nelse fin\n"},
      {"braced if and else", "if x { fin } else { fin }", "if x {\n    fin\n} else {\n    fin\n}\n"},
      {"else if", "if a fin else if b fin else fin", "if a fin\nelse if b fin\nelse fin\n"},
      {"while and its body", "while x < 3 { x += 1 break }", "while x < 3 {\n    x += 1\n    break\n}\n"},
      {"for over a range", "for 0..n |i| { continue }", "for 0..n |i| {\n    continue\n}\n"},
      {"switch prongs", "switch x { 1: fin, 2, 3: { :A: \"a\" :B: \"b\" }, else: fin }",
       "switch x {\n    1: fin,\n    2, 3: {\n        :A: \"a\"\n        :B: \"b\"\n    },\n    else: fin\n}\n"},
      {"a tagged prong keeps its comma apart", "switch x { 1: :A: \"a\" #t , else: fin }",
       "switch x {\n    1: :A: \"a\" #t ,\n    else: fin\n}\n"},
      {"class with a field and methods", "class C { a = 1 fn m || return a fn n |x| { return x } }",
       "class C {\n    a = 1,\n\n\n    fn m || return a\n\n    fn n |x| {\n        return x\n    }\n}\n"},
      {"class with fields only", "class P { x = 0, y = 0 }", "class P {\n    x = 0,\n    y = 0,\n}\n"},
      {"empty class", "class E {}", "class E {\n\n}\n"},
      {"collections and instances",
       "var l = List{1,2}\nvar s = Set{1 2}\nvar m = Map{\"a\": 1}\nvar o = new Foo{x=1,y=2}\nvar e = new Foo{}",
       "var l = List{1, 2}\nvar s = Set{1, 2}\nvar m = Map{\"a\": 1}\nvar o = new Foo{ x = 1,  y = 2 }\n"
       "var e = new Foo{}\n"},
      {"calls, members, indexes, ternary and unary", "f(a[1].b, !c, -d, if c 1 else 2, nil, true)",
       "f(a[1].b, !c, -d, if c 1 else 2, nil, true)\n"},
      {"blank lines around functions only", "var a = 1\nfn f || fin\nvar b = 2\nvar c = 3",
       "var a = 1\n\nfn f || fin\n\nvar b = 2\nvar c = 3\n"},
  });
}

// The width is used per level: at 2, the `fin` two levels deep gets four spaces.
TEST(SourcePrinter, IndentFollowsTabWidth) {
  check_cases({{"two spaces", "=== a { if x { fin } }", "=== a {\n  if x {\n    fin\n  }\n}\n"}}, 2);
}

// The printer writes parentheses from the shape of the tree, not from the source. `1 - (2 - 3)` is
// 2 and needs them, since without them it would group as (1 - 2) - 3 = -4; written that way round,
// they go. Ranges group to the right, so there the opposite side keeps its pair: `(b..c)..d` stays
// and `f..(g..h)` loses it. The blank in `1. ..3` keeps the number's own dot apart from the
// range's two.
TEST(SourcePrinter, ParenthesesOnlyWhereGroupingNeedsThem) {
  check_cases({
      {"a sum inside a product", "var a = (1 + 2) * 3", "var a = (1 + 2) * 3\n"},
      {"right operand of equal binding", "var a = 1 - (2 - 3)", "var a = 1 - (2 - 3)\n"},
      {"left grouping needs none", "var a = (1 - 2) - 3", "var a = 1 - 2 - 3\n"},
      {"redundant ones go", "var a = ((b)) + (c * d)", "var a = b + c * d\n"},
      {"negated sum", "var a = -(b + c)", "var a = -(b + c)\n"},
      {"logic", "var a = (b or c) and !(d == e)", "var a = (b or c) and !(d == e)\n"},
      {"a member of a sum", "var a = (b + c).d", "var a = (b + c).d\n"},
      {"a call of a sum", "(b + c)(d)", "(b + c)(d)\n"},
      {"a ternary as an operand", "var a = (if b c else d) + 1", "var a = (if b c else d) + 1\n"},
      {"an assignment as an operand", "var a = (b = 1) + 2", "var a = (b = 1) + 2\n"},
      {"ranges group to the right", "var a = (b..c)..d\nvar e = f..(g..h)", "var a = (b..c)..d\nvar e = f..g..h\n"},
      {"a range as an operand", "var a = (b..c) == d", "var a = (b..c) == d\n"},
      {"assignment chains", "a = b = c", "a = b = c\n"},
      {"a number with a final dot before a range", "var r = 1. ..3", "var r = 1. ..3\n"},
  });
}

// Comments are not part of a statement's printed form, so those found inside a top-level statement
// are gathered and written after it, in their order. Leading ones stay in front. The carriage
// return of a CR LF line is dropped, but blanks at the end of a comment are kept.
TEST(SourcePrinter, CommentsStandAfterTheirTopLevelStatement) {
  check_cases({
      {"inside a bough and after it", "=== a { // inside\n :A: \"x\" } // after",
       "=== a {\n    :A: \"x\"\n}\n\n// inside\n// after\n"},
      {"leading comments", "// one\n// two\nfin", "// one\n// two\nfin\n"},
      {"carriage returns of CR LF lines go", "// note\r\nfin\r\n", "// note\nfin\n"},
      // The comment stands between the "{" and the body's only statement.
      {"a braced body keeps its braces past a comment", "if true {\n // c\n :: \"three\"\n}",
       "if true {\n    :: \"three\"\n}\n// c\n"},
      {"past comments with CR LF", "if true { // one\r\n  // two\r\n :: \"x\" }",
       "if true {\n    :: \"x\"\n}\n// one\n// two\n"},
      {"past a comment that ends in blanks", "if true { // one   \n :: \"x\" }",
       "if true {\n    :: \"x\"\n}\n// one   \n"},
      {"a comment after an unbraced head is no brace", "~ \"go\" // c\n fin", "~ \"go\" fin\n// c\n"},
  });
}

// A body written with braces keeps them, whatever stands between the "{" and its only
// statement (blanks, ";", comments) and whatever that statement opens with.
TEST(SourcePrinter, BracedBodiesKeepTheirBraces) {
  // Braces decide the layout, so they must be recognised with a comment or ";" in between, and not
  // be made up where there were none: `else: ; fin` stays without them. An `if` in braces after
  // `else` must not be joined into `else if`.
  check_cases({
      {"a switch case", "var count = 1\nswitch count {\n  2: { :A: \"x\"\n }, else: fin\n}\n",
       "var count = 1\nswitch count {\n    2: {\n        :A: \"x\"\n    },\n    else: fin\n}\n"},
      {"a switch case past a comment", "switch c { 1: { // c\n fin }, else: fin }",
       "switch c {\n    1: {\n        fin\n    },\n    else: fin\n}\n// c\n"},
      {"a switch case past a \";\"", "switch c { 1: {; fin } }", "switch c {\n    1: {\n        fin\n    }\n}\n"},
      {"an if past a \";\"", "if true {;:: \"x\"}", "if true {\n    :: \"x\"\n}\n"},
      {"an if around a string", "if x { \"a\" }", "if x {\n    \"a\"\n}\n"},
      {"a switch case around a string", "switch c { 1: {\"a\" + b} }", "switch c {\n    1: {\n        \"a\" + b\n    }\n}\n"},
      {"an else around an if", "if a fin else { if b fin else fin }",
       "if a fin\nelse {\n    if b fin\n    else fin\n}\n"},
      {"an unbraced case stays on its line", "switch c { 1: \"a\", else: ; fin }",
       "switch c {\n    1: \"a\",\n    else: fin\n}\n"},
  });
}

TEST(SourcePrinter, UnbracedBodyNeverRunsIntoTheNextStatement) {
  // On its head's line the body would take the parenthesised statement after it as a
  // call.
  check_cases({{"if before a parenthesised statement", "if a { // c\n x }\n(b + c).d = 1",
                "if a {\n    x\n}\n// c\n(b + c).d = 1\n"}});
}

// The source mixes an all-zero ID, a real one and statements without any. Boughs, dialogue lines,
// forks and choices all receive IDs, and an ID goes after the tags and before the opening brace.
TEST(SourcePrinter, StampingGivesEveryUnstampedLineAnId) {
  const std::string source =
      "=== a {\n    :A: \"x\" @00000000-00000000\n    :B: \"y\" @AAAAAAAA-00000001\n    fork {\n        ~ \"c\" #t {\n"
      "        }\n    }\n}\n";
  const std::string stamped = format_text(source, 4, StampIds::on);
  // New IDs can't be known beforehand, so those absent from the source are masked as `<new>`. The
  // real ID is compared as it is, which proves that it was kept.
  EXPECT_EQ(test::mask_new_ids(stamped, source),
            "=== a @<new> {\n    :A: \"x\" @<new>\n    :B: \"y\" @AAAAAAAA-00000001\n    fork @<new> {\n"
            "        ~ \"c\" #t @<new> {\n        }\n    }\n}\n");
  // A second stamping finds an ID everywhere and changes nothing. Otherwise each format would
  // renumber the lines and cut them off from their translations.
  EXPECT_EQ(format_text(stamped, 4, StampIds::on), stamped);
}

// The mark stays in front and takes no part in the layout. An empty source stays empty, without
// gaining a line feed.
TEST(SourcePrinter, KeepsAByteOrderMark) {
  EXPECT_EQ(format_text("\xEF\xBB\xBF:A:  \"x\""), "\xEF\xBB\xBF:A: \"x\"\n");
  EXPECT_EQ(format_text(""), "");
}

// What format_source() acts on: a file in the project and the buffer that shows it. The log
// capture is declared first, so it is destroyed last and covers the lifetime of the other two.
class FormatSource : public ::testing::Test {
 protected:
  test::LogCapture log;
  test::Project project;
  editor::TextBuffer buffer;
};

TEST_F(FormatSource, RewritesFileAndBufferAsOneUndoStep) {
  const std::string source = "=== start { :A: \"Hi\" }";
  const std::string path = project.write("story.vesk", source);
  // The buffer has to hold the file's text before formatting, as it would in the editor, for the
  // undo below to have something to return to.
  test::show_text(buffer, source);
  format_source(io::system_io(), path, buffer, StampIds::off, 4);
  const std::string expected = "=== start {\n    :A: \"Hi\"\n}\n";
  EXPECT_EQ(project.read("story.vesk"), expected);
  EXPECT_EQ(editor::buffer_text(buffer), expected);
  // A single undo must bring back the whole source, so the rewrite has to be one step in the
  // journal, however many places it changed.
  editor::undo(buffer);
  EXPECT_EQ(editor::buffer_text(buffer), source);
}

TEST_F(FormatSource, CanonicalFileIsNotWritten) {
  const std::string path = project.write("story.vesk", "fin\n");
  test::show_text(buffer, "fin\n");
  const auto before = std::filesystem::last_write_time(path);
  // Moves the file's time back an hour, so that a write would show even where the file system
  // keeps coarse times. Comparing with the current time could miss a write made within the same
  // tick.
  std::filesystem::last_write_time(path, before - std::chrono::hours(1));
  format_source(io::system_io(), path, buffer, StampIds::off, 4);
  EXPECT_EQ(std::filesystem::last_write_time(path), before - std::chrono::hours(1));
  // The buffer must be left alone as well: an undo step that changes nothing would be a visible
  // effect.
  EXPECT_TRUE(buffer.journal().undo_entries().empty());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(FormatSource, SyntaxErrorIsLoggedAndTheFileKept) {
  // The closing brace is missing, so there is no complete tree to print from.
  const std::string source = "=== a { :A: \"x\"";
  const std::string path = project.write("story.vesk", source);
  test::show_text(buffer, source);
  format_source(io::system_io(), path, buffer, StampIds::off, 4);
  EXPECT_EQ(project.read("story.vesk"), source);
  EXPECT_EQ(editor::buffer_text(buffer), source);
  // Comparing the whole list also proves that the failure is reported exactly once.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[warning] [vesk] format " + path + " failed: ParserError"});
}

// A token the parse steps over belongs to no statement; a file printed from the tree would
// lose it, so the file is left as written and the log says why.
TEST_F(FormatSource, StrayTokenIsLoggedAndTheFileKept) {
  // Each source parses apart from one token that fits nowhere: the `var` after `extern`, the ")"
  // in the set and the "]" in the map.
  const char* const sources[] = {
      "extern var f || {}\n",
      "=== a {\n    var s = Set{1 2 )}\n    :A: \"x\"\n}\n",
      "var m = Map{\"a\": 1 \"b\": 2 ]}\nfin\n",
  };
  // The capture keeps its lines for the whole test, so the expected count grows by one with each
  // source.
  std::size_t logged = 0;
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    const std::string path = project.write("story.vesk", source);
    // A new buffer for each source, so neither text nor undo steps of the previous one remain.
    buffer = editor::TextBuffer{};
    test::show_text(buffer, source);
    format_source(io::system_io(), path, buffer, StampIds::off, 4);
    EXPECT_EQ(project.read("story.vesk"), source);
    EXPECT_EQ(editor::buffer_text(buffer), source);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), ++logged);
    EXPECT_EQ(lines.back(), "[warning] [vesk] format " + path + " failed: UnexpectedToken");
  }
}

// Statements of the included file must neither be printed into the including one nor cause their
// own file to be rewritten. The other file is deliberately not in its final form, so a rewrite of
// it would show.
TEST_F(FormatSource, FileWithIncludesFormatsItsOwnStatements) {
  project.write("chapters/other.vesk", "=== other { fin }");
  const std::string path = project.write("main.vesk", "include \"chapters/other.vesk\"\n=== main {=> other}");
  format_source(io::system_io(), path, buffer, StampIds::off, 4);
  EXPECT_EQ(project.read("main.vesk"), "include \"chapters/other.vesk\"\n\n=== main {\n    => other\n}\n");
  EXPECT_EQ(project.read("chapters/other.vesk"), "=== other { fin }");
}

}  // namespace formatter_test
}  // namespace bh::localization
