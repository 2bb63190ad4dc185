/*
 * Runs story and code text through the parser and checks the statements, tokens, line IDs and
 * diagnostics that come out. The first tests read back well-formed sources part by part; later
 * ones feed broken text and check the first message, the token it points at, and which statements
 * survive recovery. Each test gets its own empty `MemoryIo` from the fixture, so includes find no
 * file. Expressions are compared through their printed form from the helpers.
 */
#include <gtest/gtest.h>

#include "parse_helpers.h"

namespace bh::lang {
namespace stmt_parser_test {

using test::parse_text;
using test::show;

class StmtParserTest : public ::testing::Test {
 protected:
  // For sources that must parse. It uses EXPECT because GoogleTest's ASSERT macros return without
  // a value and cannot be used in a function that returns one; on failure the first diagnostic is
  // printed with the source.
  test::Parsed parse_ok(std::string_view source) {
    test::Parsed parsed = parse_text(io, source);
    EXPECT_TRUE(parsed.status.ok()) << source << ": "
                                    << (parsed.module->diagnostics.empty() ? "" : parsed.module->diagnostics[0].message);
    return parsed;
  }
  test::MemoryIo io;
};

// One statement of each form stands on each source line, and `s[n]` below is line n counted from
// 0.
TEST_F(StmtParserTest, CodeStatements) {
  test::Parsed p = parse_ok(
      "var a = 1\n"
      "const b = a + 1\n"
      "enum E { a b, c }\n"
      "enumseq S {}\n"
      "fn f || fin\n"
      "extern fn g |x, y| {}\n"
      "if c { fin }\n"
      "if c {} else {}\n"
      "if c {} else if d fin\n"
      "while x { break continue }\n"
      "for items |x| {}\n"
      "for 0..3 |i| { i }\n"
      "switch x { 1, 2: a(), else: b() }\n"
      "switch x { 1: a(), }\n"
      "return void\n"
      "return a\n"
      "class C { n = 1, fn f || {} }\n"
      "class D { a = 1 b = 2 }\n"
      "{ x = 1 }\n");
  const StmtList s = p.statements();
  // Asserted, because the indexing below relies on all 19 being there.
  ASSERT_EQ(s.size(), 19u);

  EXPECT_EQ(s[0].kind(), StmtKind::variable);
  EXPECT_EQ(s[0].variable().name(), "a");
  EXPECT_TRUE(s[0].variable().is_mutable());
  EXPECT_EQ(p.text(s[0].variable().name_token()), "a");
  EXPECT_FALSE(s[1].variable().is_mutable());
  // The value is an expression tree, so operator and operands show in prefix form.
  EXPECT_EQ(show(s[1].variable().value()), "add(a, 1)");

  ASSERT_EQ(s[2].kind(), StmtKind::enum_);
  // The source writes `a b, c`: commas between enum values are optional.
  ASSERT_EQ(s[2].enum_().values().size(), 3u);
  EXPECT_EQ(s[2].enum_().values()[2].text(), "c");
  EXPECT_FALSE(s[2].enum_().is_sequence());
  // An enumseq shares the enum's statement kind and differs by this flag; an empty body is
  // allowed.
  EXPECT_TRUE(s[3].enum_().is_sequence());
  EXPECT_TRUE(s[3].enum_().values().empty());

  EXPECT_EQ(s[4].kind(), StmtKind::function);
  // `||` is an empty parameter list, and the body is a single `fin` without braces, read as a list
  // of one.
  EXPECT_TRUE(s[4].function().parameters().empty());
  ASSERT_EQ(s[4].function().body().size(), 1u);
  EXPECT_EQ(s[4].function().body()[0].kind(), StmtKind::fin);
  EXPECT_TRUE(s[5].function().is_extern());
  EXPECT_EQ(s[5].function().name(), "g");
  ASSERT_EQ(s[5].function().parameters().size(), 2u);
  EXPECT_EQ(s[5].function().parameters()[1].text(), "y");

  ASSERT_EQ(s[6].if_().then_body().size(), 1u);
  EXPECT_EQ(s[6].if_().then_body()[0].kind(), StmtKind::fin);
  // A missing else and an empty one are different results: here there is no value, and for the
  // next statement an empty list.
  EXPECT_FALSE(s[6].if_().else_body().has_value());
  EXPECT_TRUE(s[7].if_().then_body().empty());
  ASSERT_TRUE(s[7].if_().else_body().has_value());
  EXPECT_TRUE(s[7].if_().else_body()->empty());
  ASSERT_TRUE(s[8].if_().else_body().has_value());
  // `else if` has no form of its own: the else body is a list holding one further if statement.
  ASSERT_EQ(s[8].if_().else_body()->size(), 1u);
  EXPECT_EQ((*s[8].if_().else_body())[0].kind(), StmtKind::if_);

  ASSERT_EQ(s[9].while_().body().size(), 2u);
  EXPECT_EQ(s[9].while_().body()[0].kind(), StmtKind::break_);
  EXPECT_EQ(s[9].while_().body()[1].kind(), StmtKind::continue_);

  EXPECT_EQ(s[10].for_().iterable().kind(), ExprKind::variable);
  EXPECT_EQ(s[10].for_().capture(), "x");
  // `0..3` must reach the loop as a range, which relies on the number stopping before the two
  // dots.
  EXPECT_EQ(s[11].for_().iterable().kind(), ExprKind::range);
  EXPECT_EQ(p.text(s[11].for_().capture_token()), "i");

  ASSERT_EQ(s[12].switch_().prongs().size(), 2u);
  // `1, 2:` is one prong with two values. The else prong has none, and its token is what tells it
  // apart.
  EXPECT_EQ(s[12].switch_().prongs()[0].prong().values().size(), 2u);
  EXPECT_TRUE(s[12].switch_().prongs()[1].prong().values().empty());
  EXPECT_EQ(s[12].switch_().prongs()[1].token().tag, TokenTag::else_);
  EXPECT_EQ(show(s[12].switch_().prongs()[1].prong().body()[0].expression().expr()), "call(b)");
  // The comma after the last prong must not produce an empty one.
  EXPECT_EQ(s[13].switch_().prongs().size(), 1u);

  // `return void` has a kind of its own and carries no value, unlike the return after it.
  EXPECT_EQ(s[14].kind(), StmtKind::return_void);
  EXPECT_EQ(s[15].kind(), StmtKind::return_);
  EXPECT_EQ(show(s[15].return_().value()), "a");

  const ClassStmt c = s[16].class_();
  // Fields and methods come back in separate lists, whatever their order in the class body.
  ASSERT_EQ(c.field_names().size(), 1u);
  EXPECT_EQ(c.field_names()[0].text(), "n");
  EXPECT_EQ(show(c.field_values()[0]), "1");
  EXPECT_EQ(p.text(c.field_names()[0].token()), "n");
  ASSERT_EQ(c.methods().size(), 1u);
  // A function within a class body is marked as a method, though it is written like any other.
  EXPECT_TRUE(c.methods()[0].function().is_method());
  // The two fields of `D` have no comma between them.
  EXPECT_EQ(s[17].class_().field_names().size(), 2u);

  EXPECT_EQ(s[18].kind(), StmtKind::block);
  EXPECT_EQ(s[18].block().statements().size(), 1u);
}

// Covers dialogue, boughs, forks, choices and diverts, nested as a story nests them. The last
// source line carries a malformed ID that still has to parse.
TEST_F(StmtParserTest, StoryStatements) {
  test::Parsed p = parse_ok(
      ":: \"narration\"\n"
      ":Bob: \"Hi {name}\" #a #b\n"
      ":Bob: hello @0123ABCD-0123ABCD\n"
      "=== intro @ZZZZZZZZ-00000001 {\n"
      "  fork F @0000AAAA-BBBB0000 {\n"
      "    ~* pick \"Go\" #x => NEXT\n"
      "    ~ \"Stay\" { fin }\n"
      "  }\n"
      "  fork^ { ~ \"Back\" =>^ A.B.C }\n"
      "}\n"
      "bough plain { => A. \"s\" }\n"
      "=== broken @nope fin\n");
  const StmtList s = p.statements();
  ASSERT_EQ(s.size(), 6u);

  EXPECT_EQ(s[0].kind(), StmtKind::dialogue);
  EXPECT_TRUE(s[0].dialogue().speaker().empty());
  EXPECT_EQ(s[0].dialogue().content().string_literal().raw(), "narration");
  // With no ID written, the line still gets a fresh one: `has_line_id` tells whether one stands in
  // the text, not whether `line_id` is usable. The token is then a default one.
  EXPECT_FALSE(s[0].dialogue().has_line_id());
  EXPECT_FALSE(s[0].dialogue().line_id().is_none());
  EXPECT_EQ(s[0].dialogue().line_id_token(), Token{});

  EXPECT_EQ(s[1].dialogue().speaker(), "Bob");
  // The interpolated name is replaced by its number in the template; the expression itself is kept
  // apart.
  EXPECT_EQ(s[1].dialogue().content().string_literal().template_(), "Hi {0}");
  ASSERT_EQ(s[1].dialogue().tags().size(), 2u);
  EXPECT_EQ(s[1].dialogue().tags()[1].text(), "b");

  // Unquoted speech runs up to the '@', and the blank before it is dropped.
  EXPECT_EQ(s[2].dialogue().content().string_literal().raw(), "hello");
  EXPECT_TRUE(s[2].dialogue().has_line_id());
  EXPECT_EQ(s[2].dialogue().line_id().text(), "0123ABCD-0123ABCD");

  const BoughStmt intro = s[3].bough();
  EXPECT_EQ(intro.name(), "intro");
  EXPECT_EQ(intro.line_id().text(), "ZZZZZZZZ-00000001");
  ASSERT_EQ(intro.body().size(), 2u);
  const ForkStmt fork = intro.body()[0].fork();
  EXPECT_EQ(fork.name(), "F");
  // The head token is the ID here, where the fork has both a name and an ID; for the bare `fork^`
  // further down it is the caret.
  EXPECT_EQ(p.text(fork.head_token()), "@0000AAAA-BBBB0000");
  ASSERT_EQ(fork.body().size(), 2u);
  const ChoiceStmt pick = fork.body()[0].choice();
  // `~*` marks a unique choice and `~` an ordinary one, as the second choice shows.
  EXPECT_TRUE(pick.unique());
  EXPECT_EQ(pick.name(), "pick");
  EXPECT_EQ(pick.content().string_literal().raw(), "Go");
  ASSERT_EQ(pick.tags().size(), 1u);
  // The choice has no braces, so the divert after its tag becomes a body of one statement.
  ASSERT_EQ(pick.body().size(), 1u);
  EXPECT_EQ(pick.body()[0].kind(), StmtKind::divert);
  EXPECT_EQ(pick.body()[0].divert().path()[0].text(), "NEXT");
  EXPECT_FALSE(fork.body()[1].choice().unique());
  EXPECT_TRUE(fork.body()[1].choice().name().empty());

  const ForkStmt back = intro.body()[1].fork();
  EXPECT_TRUE(back.backup());
  EXPECT_TRUE(back.name().empty());
  EXPECT_EQ(back.head_token().tag, TokenTag::caret);
  const DivertStmt divert = back.body()[0].choice().body()[0].divert();
  EXPECT_TRUE(divert.backup());
  // Dots separate the parts and are not kept, so `A.B.C` gives three.
  ASSERT_EQ(divert.path().size(), 3u);
  EXPECT_EQ(divert.path()[2].text(), "C");
  EXPECT_EQ(divert.path()[2].token().tag, TokenTag::identifier);
  EXPECT_EQ(p.text(divert.last_token()), "C");

  EXPECT_EQ(s[4].bough().name(), "plain");
  const DivertStmt second = s[4].bough().body()[0].divert();
  ASSERT_EQ(second.path().size(), 2u);
  // A path part may be written as a string; its text comes back without the quotes.
  EXPECT_EQ(second.path()[1].text(), "s");

  // "@nope" counts as written but does not read as an ID, so `line_id` is none. That is the
  // reverse of the unstamped line at the top, which has an ID but none written.
  EXPECT_TRUE(s[5].bough().has_line_id());
  EXPECT_TRUE(s[5].bough().line_id().is_none());
}

// A line that is only its speaker and a plain string keeps its content inside its own
// record, a line with anything more refers to it; both read back alike, and so do the
// rest of their parts, the content's token and the line's ID.
TEST_F(StmtParserTest, DialogueLinesReadTheSameHoweverTheyAreKept) {
  struct Case {
    const char* source;
    const char* speaker;
    const char* content;  // shown as the parser tests show expressions
    const char* content_token;  // its text and column, on the line's own line
    // Column of the content, one past its opening quote: in `  :Ada: "plain"` the first colon is
    // at 3, the quote at 9 and the content at 10.
    std::uint32_t column;
    std::size_t tags;
    const char* written_id;  // empty when none is written
  };
  const Case cases[] = {
      {":Ada: \"plain\"", "Ada", "\"plain\"", "plain", 10, 0, ""},
      {"::\"narration\"", "", "\"narration\"", "narration", 6, 0, ""},
      {":Ada: bare", "Ada", "\"bare\"", "bare", 9, 0, ""},
      {": Ada : \"spaced speaker\"", "Ada", "\"spaced speaker\"", "spaced speaker", 12, 0, ""},
      {":Ada: \"tagged\" #t #u", "Ada", "\"tagged\"", "tagged", 10, 2, ""},
      {":Ada: \"stamped\" @0123ABCD-0123ABCD", "Ada", "\"stamped\"", "stamped", 10, 0, "0123ABCD-0123ABCD"},
      {":Ada: \"Hi {name}!\"", "Ada", "\"Hi {0}!\"[name]", "Hi ", 10, 0, ""},
      {":: \"{a} and {b}\" #t", "", "\"{0} and {1}\"[a, b]", "", 7, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Behind another statement, so the line's own offset is not the file's first.
    const std::string source = std::string("var x = 1\n  ") + c.source + "\n";
    test::Parsed p = parse_ok(source);
    ASSERT_EQ(p.statements().size(), 2u);
    const Stmt line = p.statements()[1];
    ASSERT_EQ(line.kind(), StmtKind::dialogue);
    const DialogueStmt dialogue = line.dialogue();
    EXPECT_EQ(dialogue.speaker(), c.speaker);
    EXPECT_EQ(show(dialogue.content()), c.content);
    // For a string with interpolations this is only its first piece, "Hi " in one case, and it is
    // empty where the string opens with a brace.
    const Token token = dialogue.content().token();
    EXPECT_EQ(p.text(token), c.content_token);
    EXPECT_EQ(token.line, 2u);
    EXPECT_EQ(token.column, c.column);
    EXPECT_EQ(dialogue.tags().size(), c.tags);
    // An empty `written_id` starts with its terminating zero, which stands for no ID.
    EXPECT_EQ(dialogue.has_line_id(), *c.written_id != '\0');
    if (dialogue.has_line_id()) {
      EXPECT_EQ(dialogue.line_id().text(), c.written_id);
    } else {
      // Without a written ID the record holds a seed, which must equal the one the tree derives
      // from the line's own start offset.
      EXPECT_EQ(dialogue.line_id_word().seed, line.tree().fresh_line_id_seed(line.start()));
    }
  }
}

// Expression and return statements keep their expression inside their own record, and a
// divert of one part its part: each reads back as one kept on its own would.
TEST_F(StmtParserTest, StatementsThatKeepTheirPartsInside) {
  // The line breaks matter: expected line numbers below count from the `fn` line as 1.
  test::Parsed p = parse_ok(
      "fn f |a| {\n"
      "  a += 1\n"
      "  g(a, \"x {a}\")\n"
      "  return a * (2 + a)\n"
      "}\n"
      "=== b {\n"
      "  => next\n"
      "  =>^ deep.er.path\n"
      "  => b\n"
      "}\n");
  const StmtList body = p.statements()[0].function().body();
  ASSERT_EQ(body.size(), 3u);
  EXPECT_EQ(show(body[0].expression().expr()), "add_assign(a, 1)");
  // The token of a binary expression is its operator, not its first operand.
  EXPECT_EQ(p.text(body[0].expression().expr().token()), "+=");
  EXPECT_EQ(show(body[1].expression().expr()), "call(g, a, \"x {0}\"[a])");
  // Parentheses leave no node behind; they only decide that the addition sits below the
  // multiplication.
  EXPECT_EQ(show(body[2].return_().value()), "multiply(a, add(2, a))");
  EXPECT_EQ(body[2].return_().value().token().line, 4u);

  const StmtList diverts = p.statements()[1].bough().body();
  ASSERT_EQ(diverts.size(), 3u);
  const DivertStmt one = diverts[0].divert();
  EXPECT_FALSE(one.backup());
  ASSERT_EQ(one.path().size(), 1u);
  EXPECT_EQ(one.path()[0].text(), "next");
  // A path of one part must work as a sequence too: its first and last elements are the same part.
  EXPECT_EQ(one.path().front().start(), one.path().back().start());
  EXPECT_EQ(p.text(one.last_token()), "next");
  EXPECT_EQ(one.last_token().line, 7u);
  const DivertStmt three = diverts[1].divert();
  EXPECT_TRUE(three.backup());
  ASSERT_EQ(three.path().size(), 3u);
  EXPECT_EQ(three.path()[0].text(), "deep");
  EXPECT_EQ(three.path()[2].text(), "path");
  std::string parts;
  // Walks the one-part path with a range-based loop, which goes through the iterators and not the
  // index operator used above.
  for (const TokenView part : diverts[2].divert().path()) parts += std::string(part.text()) + ";";
  EXPECT_EQ(parts, "b;");
}

// The same text is parsed twice. IDs that are not written must differ between the two results,
// while the one in the text must be equal in both.
TEST_F(StmtParserTest, UnstampedIdsAreFreshOnEveryParse) {
  test::Parsed first = parse_ok("=== a { :: \"x\" }\n=== b @0123ABCD-0123ABCD {}");
  test::Parsed second = parse_ok("=== a { :: \"x\" }\n=== b @0123ABCD-0123ABCD {}");
  EXPECT_NE(first.statements()[0].bough().line_id(), second.statements()[0].bough().line_id());
  EXPECT_NE(first.statements()[0].bough().body()[0].dialogue().line_id(),
            second.statements()[0].bough().body()[0].dialogue().line_id());
  EXPECT_EQ(first.statements()[1].bough().line_id(), second.statements()[1].bough().line_id());
}

// The IDs are kept in room made for as many as the text has lines; a line that writes
// many moves them to larger room, and every statement still reads its own.
TEST_F(StmtParserTest, MoreWrittenIdsThanLinesAllReadBack) {
  std::string text;
  // All 40 lines of speech stand on one line of text, so room for one ID per line has to grow.
  // Numbers from 10000000 keep the second half at eight digits for each `i`.
  for (int i = 0; i < 40; ++i) text += ":: \"" + std::to_string(i) + "\" @0000AAAA-" + std::to_string(10000000 + i) + " ";
  test::Parsed p = parse_ok(text);
  const StmtList s = p.statements();
  ASSERT_EQ(s.size(), 40u);
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s[i].dialogue().line_id().text(), "0000AAAA-" + std::to_string(10000000 + i));
    // The text form keeps its '@', and the ID's own text does not.
    EXPECT_EQ(s[i].dialogue().line_id_text(), "@0000AAAA-" + std::to_string(10000000 + i));
  }
}

// The set's closing brace must not be taken for the block's: `fin` has to come out as a second
// top-level statement, not as part of the if.
TEST_F(StmtParserTest, LiteralInsideABlockKeepsTheBlocksBrace) {
  test::Parsed p = parse_ok("if x { y = Set{1, 2} }\nfin");
  ASSERT_EQ(p.statements().size(), 2u);
  EXPECT_EQ(show(p.statements()[0].if_().then_body()[0].expression().expr()), "assign(y, Set[1, 2])");
}

// Comments are statements in the list. One inside a bough's braces comes back in the top-level
// list, right after the bough, and one at the end of a line comes after the statement it trails.
TEST_F(StmtParserTest, CommentsKeepTheirPlaces) {
  test::Parsed p = parse_ok(
      "// one\n"
      "// two\n"
      "// three\n"
      "var a = 1\n"
      "// between\n"
      "=== b {\n"
      "  // inside\n"
      "  fin\n"
      "}\n"
      "var c = 2 // trailing\n"
      "// end");
  std::vector<std::string> kinds;
  for (const Stmt& stmt : p.statements()) {
    // A comment is shown by its full text and any other statement by its first token, so the
    // expected list reads as an outline of the source.
    kinds.push_back(stmt.kind() == StmtKind::comment ? std::string(stmt.comment().text())
                                                   : std::string(p.text(stmt.token())));
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"// one", "// two", "// three", "var", "// between", "===",
                                             "// inside", "var", "// trailing", "// end"}));
}

struct ErrorCase {
  std::string_view source;
  std::string_view message;
  std::string_view token_text;  // "<eof>" for the end of the text
  // Text of the second token a diagnostic points at; left empty, the test requires that there is
  // none.
  std::string_view other_text = {};
};

TEST_F(StmtParserTest, EveryStatementMessage) {
  // Each source has one fault, placed where a particular statement expects something else. Whether
  // a message says current or next token is part of what is compared.
  const ErrorCase cases[] = {
      {"{ fin", "Missing closing brace", "<eof>"},
      {"fn f a| {}", "Expected current token to be '|', found '[identifier]'", "a"},
      {"fn f |a,| {}", "Expected current token to be '[identifier]', found '|'", "|"},
      {"fn 1 || {}", "Expected current token to be '[identifier]', found '[number]'", "1"},
      {"for List{1} |x| {}", "Expected list, set, map, or range in for loop, found 'List'", "List"},
      {"for x y", "Expected next token to be '|', found '[identifier]'", "y"},
      {"for x |y z {}", "Expected current token to be '|', found '[identifier]'", "z"},
      {"for x |y| fin", "Expected next token to be '{', found 'fin'", "fin"},
      {"switch x { 1: a() 2: b() }", "Expected next token to be '}', found '[number]'", "2"},
      {"switch x { 1 a() }", "Expected next token to be ':', found '[identifier]'", "a"},
      {"switch x 1", "Expected next token to be '{', found '[number]'", "1"},
      {"class C { a = 1", "Unterminated class body", "class"},
      {"class C { a 1 }", "Expected current token to be '=', found '[number]'", "1"},
      {"class C a", "Expected current token to be '{', found '[identifier]'", "a"},
      {"var = 1", "Expected current token to be '[identifier]', found '='", "="},
      {"var x 1", "Expected current token to be '=', found '[number]'", "1"},
      {"enum E { a 1 }", "Expected current token to be '[identifier]', found '[number]'", "1"},
      {"while x fin", "Expected next token to be '{', found 'fin'", "fin"},
      {":\"Bob\": \"hi\"", "Strings are not permitted as Speakers", ":", "Bob"},
      {":Bob \"hi\"", "Expected current token to be ':', found '[string]'", "hi"},
      {":1: \"hi\"", "Expected current token to be '[identifier]', found '[number]'", "1"},
      {"=> 1", "Expected next token to be '[identifier]', found '[number]'", "1"},
      {"=>^ \"x\"", "Expected next token to be '[identifier]', found '[string]'", "x"},
      {"=== 1 {}", "Expected current token to be '[identifier]', found '[number]'", "1"},
      {"include x", "'include' must be followed by a file path string", "include", "x"},
      {"include \"other.vesk\"", "Include file 'other.vesk' not found", "include", "other.vesk"},
      {"include \"./sub/../other.vesk\"", "Include file 'other.vesk' not found", "include", "./sub/../other.vesk"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(std::string(c.source));
    test::Parsed parsed = parse_text(io, c.source);
    // An ok status is turned into `Unexpected`, so a parse that wrongly succeeds fails this
    // comparison without asking an ok status for its error.
    EXPECT_EQ(parsed.status.ok() ? Error::Unexpected : parsed.status.error(), Error::ParserError);
    ASSERT_FALSE(parsed.module->diagnostics.empty());
    // Only the first diagnostic is compared; what recovery may report after it is left open.
    const Diagnostic& d = parsed.module->diagnostics[0];
    EXPECT_EQ(d.message, c.message);
    // The end of the text has no characters to compare, so its tag is checked instead.
    if (c.token_text == "<eof>") {
      EXPECT_EQ(d.token.tag, TokenTag::eof);
    } else {
      EXPECT_EQ(parsed.text(d.token), c.token_text);
    }
    // For an include that finds no file this is the path as written, while the message has it
    // normalized: "./sub/../other.vesk" is reported as 'other.vesk'.
    EXPECT_EQ(d.other_token.has_value(), !c.other_text.empty());
    if (d.other_token && !c.other_text.empty()) {
      EXPECT_EQ(parsed.text(*d.other_token), c.other_text);
    }
    // A file counts as parsed even when its parse failed.
    EXPECT_TRUE(parsed.file->parsed);
  }
}

// A name written with an accented or other non-ASCII letter keeps its messages, and each
// diagnostic it causes says what names are made of and names the letter; the one at the
// letter covers the whole character.
TEST_F(StmtParserTest, ANameWithALetterOutsideAsciiGetsAHint) {
  struct Case {
    std::string_view source;
    std::vector<std::pair<std::string_view, std::string_view>> messages_and_letters;  // letter "" for no hint
  };
  // The multiplication sign is outside ASCII as well but is no letter, so it must bring the plain
  // message without a hint. So must a quoted speaker, where no such character occurs.
  const Case cases[] = {
      {"var café = 1\n", {{"Expected current token to be '=', found '[illegal]'", "é"}}},
      {":Zoë: \"Hello\"\n",
       {{"Expected current token to be ':', found '[illegal]'", "ë"}, {"Strings are not permitted as Speakers", "ë"}}},
      {"=== Kαλή {\n}\n", {{"Unexpected token in expression: '[illegal]'", "α"}}},
      {"var x = 2 × 3\n", {{"Unexpected token in expression: '[illegal]'", ""}}},  // no letter: no hint
      {":\"Bob\": \"hi\"\n", {{"Strings are not permitted as Speakers", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source));
    test::Parsed parsed = parse_text(io, c.source);
    const std::vector<Diagnostic>& found = parsed.module->diagnostics;
    // At least the listed diagnostics, in this order; further ones from recovery are allowed.
    ASSERT_GE(found.size(), c.messages_and_letters.size());
    for (std::size_t i = 0; i < c.messages_and_letters.size(); ++i) {
      const auto& [message, letter] = c.messages_and_letters[i];
      EXPECT_EQ(found[i].message, message);
      if (letter.empty()) {
        // An empty letter asks for the absence of a hint, and the text comparison below is
        // skipped.
        EXPECT_FALSE(found[i].help.has_value());
        continue;
      }
      EXPECT_EQ(found[i].help, "names take the letters a\u2013z and A\u2013Z, digits and '_': '" + std::string(letter) +
                                   "' is not one of them");
    }
    // Checked only where the first diagnostic sits on the letter itself. The token must span both
    // bytes of a letter such as "é", or the printed text would be half a character.
    if (found[0].token.tag == TokenTag::illegal && !c.messages_and_letters[0].second.empty()) {
      EXPECT_EQ(parsed.text(found[0].token), c.messages_and_letters[0].second);
    }
  }
}

TEST_F(StmtParserTest, IncludeWithoutAFilePath) {
  // The last argument gives the file an empty path, so there is no folder to resolve the include
  // against. The message differs from the one for a file not found.
  test::Parsed parsed = parse_text(io, "include \"a.vesk\"", "");
  ASSERT_EQ(parsed.module->diagnostics.size(), 1u);
  EXPECT_EQ(parsed.module->diagnostics[0].message, "Cannot include. Current file path not set");
}

// An include whose file cannot be found is a fault of the file it names, not of the text:
// the bough, function or choice around it keeps its body, the statement after it and its
// closing brace, and the directive's diagnostic is the only one. The editor's own parse
// (no file path) and a parse that never loaded the includes meet this in every story
// whose boughs include files.
TEST_F(StmtParserTest, AnIncludeThatFindsNoFileKeepsTheBodyAroundIt) {
  struct Case {
    std::string_view source;
    std::string_view path;
    std::string_view message;
  };
  // Each source ends with a line outside the body. If recovery swallowed the closing brace, that
  // line would land inside the body and the count of top-level statements would be wrong.
  const std::string_view in_bough = "=== START {\n  include \"parts/a.vesk\"\n  :: \"after\"\n}\n:: \"top\"\n";
  const std::string_view in_nested = "=== OUTER {\n  === INNER {\n    include \"a.vesk\"\n    :: \"after\"\n  }\n}\n:: \"top\"\n";
  const std::string_view in_choice = "=== B {\n  fork {\n    ~ \"Go\" {\n      include \"a.vesk\"\n      :: \"after\"\n    }\n  }\n}\n"
                                     ":: \"top\"\n";
  const std::string_view in_function = "fn f || {\n  include \"a.vesk\"\n  return 1\n}\n:: \"top\"\n";
  const Case cases[] = {
      {in_bough, "", "Cannot include. Current file path not set"},
      {in_bough, "main.vesk", "Include file 'parts/a.vesk' not found"},
      {in_nested, "main.vesk", "Include file 'a.vesk' not found"},
      {in_choice, "main.vesk", "Include file 'a.vesk' not found"},
      {in_function, "main.vesk", "Include file 'a.vesk' not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " in '" + std::string(c.path) + "'");
    test::Parsed parsed = parse_text(io, c.source, c.path);
    EXPECT_EQ(parsed.status.ok() ? Error::Unexpected : parsed.status.error(), Error::ParserError)
        << "a story with the fault never compiles";
    // The last message is printed on failure, since an extra diagnostic would be the one added
    // after the include's own.
    ASSERT_EQ(parsed.module->diagnostics.size(), 1u) << parsed.module->diagnostics.back().message;
    EXPECT_EQ(parsed.module->diagnostics[0].message, c.message);
    EXPECT_EQ(parsed.text(parsed.module->diagnostics[0].token), "include");
    // The construct around the include, and the "top" line after it.
    ASSERT_EQ(parsed.statements().size(), 2u);
    EXPECT_EQ(parsed.statements()[1].kind(), StmtKind::dialogue);
    // Down to the include and the statement after it.
    Stmt outer = parsed.statements()[0];
    StmtList body = outer.kind() == StmtKind::function ? outer.function().body() : outer.bough().body();
    // Follows the first statement of each body down to the include. For the choice source that is
    // bough, fork, choice, so the case sources must keep the include at the front of its body.
    while (body[0].kind() != StmtKind::include) {
      const Stmt inner = body[0];
      body = inner.kind() == StmtKind::bough  ? inner.bough().body()
             : inner.kind() == StmtKind::fork ? inner.fork().body()
                                              : inner.choice().body();
    }
    // The include stays in the tree as a statement although its file was not found, with the one
    // after it still beside it.
    ASSERT_EQ(body.size(), 2u);
    EXPECT_NE(body[1].kind(), StmtKind::include);
  }
}

TEST_F(StmtParserTest, RecoveryKeepsTheGoodStatements) {
  // A line break does not end an expression, so the parser looks for the value of `b` on the next
  // line and meets `var`. The error falls on that token, and recovery must start again at it, or
  // `c` would be lost.
  test::Parsed p = parse_text(io, "var a = 1\nvar b = \nvar c = 3\n");
  EXPECT_EQ(p.status.error(), Error::ParserError);
  ASSERT_EQ(p.statements().size(), 2u);
  EXPECT_EQ(p.statements()[0].variable().name(), "a");
  EXPECT_EQ(p.statements()[1].variable().name(), "c");
  ASSERT_EQ(p.module->diagnostics.size(), 1u);
  EXPECT_EQ(p.module->diagnostics[0].message, "Unexpected token in expression: 'var'");
  EXPECT_TRUE(p.file->parsed);

  // Parsing again changes nothing.
  EXPECT_TRUE(parse_file(*p.file).ok());
  EXPECT_EQ(p.statements().size(), 2u);
  EXPECT_EQ(p.module->diagnostics.size(), 1u);
}

// A string that meets the end of its line (or of the text) is an error at its opening
// quote; the string ends with the line, and the next line parses on its own.
TEST_F(StmtParserTest, UnterminatedStringsAreReportedAtTheirQuote) {
  struct Case {
    std::string_view source;
    // Position of the opening quote, not of the place where the string broke off.
    std::uint32_t line;
    std::uint32_t column;
  };
  const Case cases[] = {
      {":: \"no end\nfin", 1, 4},
      {"var a = 1\nvar s = \"no end {a} here\nfin", 2, 9},
      {":: \"{a + \"inner}\nfin", 1, 10},  // a string inside an interpolation
      {"fin\n:: \"at the very end", 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source));
    test::Parsed p = parse_text(io, c.source);
    EXPECT_EQ(p.status.error(), Error::ParserError);
    ASSERT_FALSE(p.module->diagnostics.empty());
    const Diagnostic& diagnostic = p.module->diagnostics[0];
    // It has to be the first diagnostic, ahead of whatever the cut-off string leads to.
    EXPECT_EQ(diagnostic.message, "Unterminated string");
    EXPECT_EQ(diagnostic.token.line, c.line);
    EXPECT_EQ(diagnostic.token.column, c.column);
    // The token covers the quote alone, although a string's own token starts one byte after it.
    EXPECT_EQ(p.text(diagnostic.token), "\"");
  }
  test::Parsed p = parse_text(io, ":: \"no end\nfin");
  ASSERT_EQ(p.module->diagnostics.size(), 1u);
  // The cut-off string still makes a dialogue statement, and `fin` on the next line is not drawn
  // into it.
  ASSERT_EQ(p.statements().size(), 2u);
  EXPECT_EQ(p.statements()[1].kind(), StmtKind::fin);
  // An escaped quote does not close the string, so this one ends at its last quote and brings no
  // diagnostic.
  EXPECT_TRUE(parse_text(io, ":: \"closed \\\" quote\"\nfin").module->diagnostics.empty());
}

TEST_F(StmtParserTest, RecoveryAlwaysAdvances) {
  // Each of these fails on a token that can start a statement, with nothing consumed.
  for (std::string_view source : {"=> => =>\nfin", "} } fin", "else fin", "=> ^\nfin", "1.2.3 fin", ")(fin"}) {
    SCOPED_TRACE(std::string(source));
    test::Parsed p = parse_text(io, source);
    EXPECT_FALSE(p.status.ok());
    ASSERT_FALSE(p.statements().empty());
    // Reaching the final `fin` shows that recovery moved past each bad token; one that stayed on
    // it would not get here.
    EXPECT_EQ(p.statements().back().kind(), StmtKind::fin);
  }
}

TEST_F(StmtParserTest, DeepBlocksAreADiagnostic) {
  // The braces are balanced, so depth is the only fault. With 10000 levels against a limit of 512,
  // the parse must stop with a message instead of following them all.
  std::string source(10000, '{');
  source += std::string(10000, '}');
  test::Parsed p = parse_text(io, source);
  EXPECT_EQ(p.status.error(), Error::ParserError);
  ASSERT_FALSE(p.module->diagnostics.empty());
  EXPECT_EQ(p.module->diagnostics[0].message, "Nesting too deep: more than 512 levels");
}

TEST_F(StmtParserTest, EmptyAndUnloadedFiles) {
  test::Parsed empty = parse_text(io, "");
  EXPECT_TRUE(empty.status.ok());
  EXPECT_TRUE(empty.statements().empty());
  EXPECT_TRUE(empty.file->parsed);

  // This file has no source at all, unlike the empty one above. Parsing it still succeeds, gives
  // no statements and marks it as parsed.
  auto module = Module::without_folder(io);
  SourceFile* file = *module_add_file(*module, "never.vesk");
  EXPECT_TRUE(parse_file(*file).ok());
  EXPECT_TRUE(file->parsed);
  EXPECT_TRUE(file->statements.empty());
}

TEST_F(StmtParserTest, TokensCarryTheFileIndex) {
  auto module = Module::without_folder(io);
  (void)*module_add_file(*module, "first.vesk");
  SourceFile* second = *module_add_file(*module, "second.vesk");
  // The literal is split because 'f' is a hex digit and would be read as part of the escape before
  // it. Its storage is static, so the source needs no copy in the arena.
  second->source = "\xEF\xBB\xBF" "fin";
  ASSERT_TRUE(parse_file(*second).ok());
  ASSERT_EQ(second->statements.size(), 1u);
  // The second file added has index 1, and its tokens must carry that number.
  EXPECT_EQ(second->statements[0].token().file_index, 1u);
  // The byte order mark counts in the offset and not in the column.
  EXPECT_EQ(second->statements[0].token().start, 3u);
  EXPECT_EQ(second->statements[0].token().column, 1u);
}

}  // namespace stmt_parser_test
}  // namespace bh::lang
