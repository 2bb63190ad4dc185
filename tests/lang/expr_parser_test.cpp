/*
 * Checks how expressions are parsed, from source text to tree, template, number value or error
 * message. Most tests pass a source to parse_text and look at the status, statements and
 * diagnostics of the result. Tree shapes are compared through show, which writes a tree as nested
 * prefix calls, so grouping can be read from the expected text. Error cases compare the first
 * diagnostic and the tokens it points at. The death tests at the end cover states that stop the
 * program instead of giving a diagnostic.
 */
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <gtest/gtest.h>

#include "lang/parser.h"
#include "parse_helpers.h"

namespace bh::lang {
namespace expr_parser_test {

using test::parse_text;
using test::show;

class ExprParserTest : public ::testing::Test {
 protected:
  test::MemoryIo io;
};

TEST_F(ExprParserTest, PrecedenceAndAssociativity) {
  // An operator that binds tighter stands deeper in the expected text: "a == b < c" puts less_than
  // inside equal_to. Assignments and ranges group to the right, the arithmetic operators to the
  // left. Both "a.b" and "a[0]" become index nodes, and calls and indexing bind tighter than a
  // leading minus. Set and Map accept missing commas between entries and one after the last; List
  // accepts neither, as the error table below shows.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"1 + 2 * 3", "add(1, multiply(2, 3))"},
      {"(1 + 2) * 3", "multiply(add(1, 2), 3)"},
      {"a - b - c", "subtract(subtract(a, b), c)"},
      {"a / b % c", "modulus(divide(a, b), c)"},
      {"a or b and c", "logical_or(a, logical_and(b, c))"},
      {"a and b or c", "logical_or(logical_and(a, b), c)"},
      {"a == b < c", "equal_to(a, less_than(b, c))"},
      {"a != b >= c + 1", "not_equal_to(a, greater_than_equal(b, add(c, 1)))"},
      {"a <= b > c", "greater_than(less_than_equal(a, b), c)"},
      {"0..n + 1", "range(0, add(n, 1))"},
      {"a..b..c", "range(a, range(b, c))"},
      {"a = b = c", "assign(a, assign(b, c))"},
      {"x += y or z", "add_assign(x, logical_or(y, z))"},
      {"x -= 1", "subtract_assign(x, 1)"},
      {"x *= 2", "multiply_assign(x, 2)"},
      {"x /= 2", "divide_assign(x, 2)"},
      {"x %= 2", "modulus_assign(x, 2)"},
      {"a.b = 1", "assign(index(a, b), 1)"},
      {"a[0] = 1", "assign(index(a, 0), 1)"},
      {"-a * b", "multiply(negate(a), b)"},
      {"-a.b(1)", "negate(call(index(a, b), 1))"},
      {"!!a", "not(not(a))"},
      {"a.b.c", "index(index(a, b), c)"},
      {"a.b[1](x).c", "index(call(index(index(a, b), 1), x), c)"},
      {"f()", "call(f)"},
      {"f( )", "call(f)"},
      {"f(1, g(2), 3)", "call(f, 1, call(g, 2), 3)"},
      {"t = if x 1 else 2", "assign(t, ternary(x, 1, 2))"},
      {"t = if a + 1 f else g(2)", "assign(t, ternary(add(a, 1), f, call(g, 2)))"},
      {"t = if a 1 else if b 2 else 3", "assign(t, ternary(a, 1, ternary(b, 2, 3)))"},
      {"f(1)\n(2)", "call(call(f, 1), 2)"},  // a line feed ends nothing
      {"List{}", "List[]"},
      {"List{1, 2}", "List[1, 2]"},
      {"Set{}", "Set[]"},
      {"Set{1, 2,}", "Set[1, 2]"},
      {"Set{1 2 3}", "Set[1, 2, 3]"},
      {"Set{1, 2 )}", "Set[1, 2]"},  // a stray token before the brace is skipped
      {"Map{1: 2 3: 4 5: 6}", "Map[1: 2, 3: 4, 5: 6]"},
      {"Map{}", "Map[]"},
      {"Map{1: 10, 2: 20,}", "Map[1: 10, 2: 20]"},
      {"Map{1: 10 2: 20}", "Map[1: 10, 2: 20]"},
      {"Map{\"a\": List{1}}", "Map[\"a\": List[1]]"},
      {"new Foo {}", "new Foo{}"},
      {"new Foo { a = 1, b = 2, }", "new Foo{a=1, b=2}"},
      {"new Foo { a = 1 a = 2 }", "new Foo{a=1, a=2}"},
      {"nil", "nil"},
      {"true == false", "equal_to(true, false)"},
      {"\"Hello {name}, {n + 1} left\"", "\"Hello {0}, {1} left\"[name, add(n, 1)]"},
      {"\"{x}\"", "\"{0}\"[x]"},
      {"\"{a + \" and \" + b}\"", "\"{0}\"[add(add(a, \" and \"), b)]"},
      {"\"a\\{b\\} c\"", "\"a\\{b\\} c\""},
      {"self.hp", "index(self, hp)"},
  };
  for (auto [source, expected] : cases) {
    SCOPED_TRACE(std::string(source));
    test::Parsed parsed = parse_text(io, source);
    ASSERT_TRUE(parsed.status.ok()) << (parsed.module->diagnostics.empty() ? "" : parsed.module->diagnostics[0].message);
    // Without this count, a source that fell apart into two statements, such as the call continued
    // on the next line, would have only its first part compared.
    ASSERT_EQ(parsed.statements().size(), 1u);
    const Stmt stmt = parsed.statements()[0];
    ASSERT_EQ(stmt.kind(), StmtKind::expression);
    EXPECT_EQ(show(stmt.expression().expr()), expected);
  }
}

TEST_F(ExprParserTest, AnchorsAndLiteralTexts) {
  // One expression per line, so the index passed to expr is the line's number less one.
  test::Parsed parsed = parse_text(io, "(1 + 2) * 3\ny = (x)\n0..n\na.b.c\nf(y)\n\"Hi {name}!\"\n1.50\nnew Foo {}");
  ASSERT_TRUE(parsed.status.ok());
  ASSERT_EQ(parsed.statements().size(), 8u);
  auto expr = [&](int i) { return parsed.statements()[i].expression().expr(); };
  // A binary node is anchored at its operator and not at its first token, the parenthesis.
  EXPECT_EQ(parsed.text(expr(0).token()), "*");
  EXPECT_EQ(parsed.text(expr(0).binary().left().token()), "+");
  EXPECT_EQ(expr(1).binary().right().kind(), ExprKind::variable);  // no node for the parentheses
  // In "y = (x)" the x is in column 6; the parenthesis in column 5 leaves no trace in the tree.
  EXPECT_EQ(expr(1).binary().right().token().column, 6u);
  EXPECT_EQ(parsed.text(expr(2).token()), "n");  // a range is anchored at its upper bound
  EXPECT_EQ(expr(3).token().column, 4u);         // the second "."
  EXPECT_EQ(parsed.text(expr(3).indexer().index().token()), "c");
  // A call is anchored at what it calls, which is why a message about assigning to "a()" names
  // "a".
  EXPECT_EQ(parsed.text(expr(4).token()), "f");
  const StringLiteralExpr text = expr(5).string_literal();
  // raw keeps the text as written, while template_ has the expression's position in its place.
  EXPECT_EQ(text.raw(), "Hi {name}!");
  EXPECT_EQ(text.template_(), "Hi {0}!");
  // The anchor of an interpolated string is just its first piece of text, up to the brace.
  EXPECT_EQ(parsed.text(expr(5).token()), "Hi ");
  EXPECT_EQ(expr(6).number_literal().value(), 1.5f);
  // The token keeps the final zero that the value cannot hold.
  EXPECT_EQ(parsed.text(expr(6).token()), "1.50");
  const InstanceExpr instance = expr(7).instance();
  EXPECT_EQ(instance.class_name(), "Foo");
  EXPECT_EQ(parsed.text(instance.class_name_token()), "Foo");
  EXPECT_TRUE(instance.field_names().empty() && instance.field_values().empty());
}

// The template is put together from the text around the expressions when it is read: each
// expression stands as its position in braces, past nine too, and a string inside an
// interpolation keeps its own text.
TEST_F(ExprParserTest, InterpolatedTemplates) {
  struct Case {
    std::string_view source;
    std::string_view template_text;
  };
  // In the row with f, the braces of the inner string belong to the argument, so the outer
  // template counts one expression. In the last row the escaped "{0}" is plain text and takes no
  // number: v is still expression 0, and the backslash is what tells the two apart.
  const Case cases[] = {
      {"\"{a}\"", "{0}"},
      {"\"x{a}y{b + 1}z\"", "x{0}y{1}z"},
      {"\"{a}{b}{c}{d}{e}{f}{g}{h}{i}{j}{k} end\"", "{0}{1}{2}{3}{4}{5}{6}{7}{8}{9}{10} end"},
      {"\"a {f(\"b {c}\")} d\"", "a {0} d"},
      {"\"esc \\{0} and {v}\"", "esc \\{0} and {0}"},
  };
  for (const Case& c : cases) {
    test::Parsed parsed = parse_text(io, std::string(c.source));
    ASSERT_TRUE(parsed.status.ok()) << c.source;
    ASSERT_EQ(parsed.statements().size(), 1u) << c.source;
    const StringLiteralExpr text = parsed.statements()[0].expression().expr().string_literal();
    EXPECT_TRUE(text.interpolated()) << c.source;
    EXPECT_EQ(text.template_(), c.template_text) << c.source;
    // The buffer starts with text in it, so a template that was appended to it without clearing
    // would come back with "left over" in front.
    std::string room = "left over";
    EXPECT_EQ(text.template_(room), c.template_text) << c.source;
  }
}

struct ErrorCase {
  std::string_view source;
  std::string_view message;
  std::string_view token_text;  // the underlined token; "<eof>" for the end
  // Left empty, it demands that the diagnostic has no second token.
  std::string_view other_text = {};
};

// A failed ASSERT returns from this helper only, so the table's remaining cases still run.
void expect_error(io::Io& io, const ErrorCase& c) {
  SCOPED_TRACE(std::string(c.source));
  test::Parsed parsed = parse_text(io, c.source);
  // A parse that succeeds has no error to read, so it is turned into a code that cannot equal
  // ParserError and fails the comparison.
  EXPECT_EQ(parsed.status.ok() ? Error::Unexpected : parsed.status.error(), Error::ParserError);
  ASSERT_FALSE(parsed.module->diagnostics.empty());
  // Only the first diagnostic is compared; the parser may report more after it.
  const Diagnostic& d = parsed.module->diagnostics[0];
  EXPECT_EQ(d.message, c.message);
  EXPECT_EQ(d.path, "test.vesk");
  EXPECT_EQ(d.severity, Severity::error);
  // The end of the text has no characters to compare, so it is recognised by its tag.
  if (c.token_text == "<eof>") {
    EXPECT_EQ(d.token.tag, TokenTag::eof);
  } else {
    EXPECT_EQ(parsed.text(d.token), c.token_text);
  }
  if (c.other_text.empty()) {
    EXPECT_FALSE(d.other_token.has_value());
  } else {
    // This has to be an ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(d.other_token.has_value());
    if (c.other_text == "<eof>") {
      EXPECT_EQ(d.other_token->tag, TokenTag::eof);
    } else {
      EXPECT_EQ(parsed.text(*d.other_token), c.other_text);
    }
  }
}

TEST_F(ExprParserTest, EveryExpressionMessage) {
  // Two wordings occur for the same token: an unexpected token is named by its text or as 'end of
  // file', while a failed expectation names the tag, as in '[number]' or '[eof]'. An empty "{}" is
  // reported at the piece of string that follows it, such as " c" or " mid ". A refused assignment
  // is named by the target's anchor, so "-x = 1" complains about "-".
  const ErrorCase cases[] = {
      {"x = }", "Unexpected token in expression: '}'", "}"},
      {"x = (", "Unexpected token in expression: 'end of file'", "<eof>"},
      {"x = \"a {1} b {} c\"", "Unexpected token in expression: '[string_end]'", " c"},
      {"x = \"{} mid {2}\"", "Unexpected token in expression: ' mid '", " mid "},
      {"x = extern", "Unexpected token in expression: 'extern'", "extern"},
      {"x = (1 + 2", "Expected next token to be ')', found '[eof]'", "<eof>"},
      {"f(1 2)", "Expected next token to be ')', found '[number]'", "2"},
      {"1 = 2", "Cannot assign to '1'", "1"},
      {"a() = 1", "Cannot assign to 'a'", "a"},
      {"-x = 1", "Cannot assign to '-'", "-"},
      {"\"s\" = 1", "Cannot assign to 's'", "s"},
      {"a.5", "Expected identifier after index '.', found '5'", ".", "5"},
      {"a.\"s\"", "Expected identifier after index '.', found 's'", ".", "s"},
      {"a.(b)", "Expected identifier after index '.', found '('", ".", "("},
      {"a.", "Expected identifier after index '.', found 'end of file'", ".", "<eof>"},
      {"a[1 2]", "Expected next token to be ']', found '[number]'", "2"},
      {"List{1, 2,}", "Unexpected token in expression: '}'", "}"},
      {"List{1 2}", "Expected current token to be '}', found '[number]'", "2"},
      {"List 1", "Expected next token to be '{', found '[number]'", "1"},
      {"Map{1, 2: 20}", "Map entries must use 'key: value' syntax", "1"},
      {"Set{1: 10}", "Set items cannot use 'key: value' syntax", "1"},
      {"f(1,)", "Unexpected token in expression: ')'", ")"},
      {"t = if x 1 2", "Expected next token to be 'else', found '[number]'", "2"},
      {"new Foo { a 1 }", "Expected current token to be '=', found '[number]'", "1"},
      {"new 1", "Expected current token to be '[identifier]', found '[number]'", "1"},
      {"new Foo 1", "Expected current token to be '{', found '[number]'", "1"},
      {"x = \"{a b}\"", "expected string continuation or end", "b"},
      {"x = 1.2.3", "Invalid number literal '1.2.3'", "1.2.3"},
  };
  for (const ErrorCase& c : cases) expect_error(io, c);
}

TEST_F(ExprParserTest, DeepNestingIsADiagnostic) {
  // 10,000 levels are far beyond the limit of 512. The parser must stop with a message there,
  // before the recursion can exhaust the stack.
  std::string parens(10000, '(');
  test::Parsed parsed = parse_text(io, "x = " + parens + "1");
  ASSERT_FALSE(parsed.status.ok());
  // One entry only: the levels that are left on the way out must not each add an error about their
  // missing parenthesis.
  ASSERT_EQ(parsed.module->diagnostics.size(), 1u);
  EXPECT_EQ(parsed.module->diagnostics[0].message, "Nesting too deep: more than 512 levels");

  // A chain of prefix operators nests as well, without any bracket, and has to be held to the same
  // limit.
  std::string minus(10000, '-');
  parsed = parse_text(io, minus + "1\nfin");
  ASSERT_FALSE(parsed.status.ok());
  ASSERT_EQ(parsed.statements().size(), 1u);  // recovery reaches the fin
  EXPECT_EQ(parsed.statements()[0].kind(), StmtKind::fin);
}

TEST_F(ExprParserTest, NumbersConvertOrSaturate) {
  // Digits after the point may be missing, leading zeros do not mean octal, and 60 nines exceed
  // the largest float, about 3.4e38, and become infinity instead of an error.
  test::Parsed parsed = parse_text(io, "1.\n007\n" + std::string(60, '9') + "\n0.5");
  ASSERT_TRUE(parsed.status.ok());
  ASSERT_EQ(parsed.statements().size(), 4u);
  EXPECT_EQ(parsed.statements()[0].expression().expr().number_literal().value(), 1.0f);
  EXPECT_EQ(parsed.statements()[1].expression().expr().number_literal().value(), 7.0f);
  EXPECT_TRUE(std::isinf(parsed.statements()[2].expression().expr().number_literal().value()));
  EXPECT_EQ(parsed.statements()[3].expression().expr().number_literal().value(), 0.5f);

  // Short whole numbers take a path of their own; every number gets the float the general
  // conversion gives, to the bit, also past 2^24 where floats skip whole numbers.
  for (std::string_view text : {"0", "5", "0000000", "1234567", "9999999", "16777216", "16777217", "99999999",
                                "00000001", "12.5", "0.1", "9999999.", "3."}) {
    SCOPED_TRACE(std::string(text));
    // The reference is from_chars on the same text. Rounding matters for the long numbers:
    // 16777217 is 2^24 + 1, which a float cannot hold, and becomes 16777216, while 99999999
    // becomes 100000000.
    float expected = 0;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    parsed = parse_text(io, std::string(text));
    ASSERT_TRUE(parsed.status.ok());
    const float value = parsed.statements()[0].expression().expr().number_literal().value();
    // The bytes are compared because == would accept a negative zero for "0".
    EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << value << " " << expected;
  }
}

}  // namespace expr_parser_test
}  // namespace bh::lang

namespace bh::lang {
namespace expr_parser_test {

// States the dispatch makes impossible end the program through the panic handler with
// exit code 3; they never become diagnostics.
TEST(InternalErrorDeathTest, EndsThroughThePanicHandler) {
  // In this style the child process runs the test binary again from the start instead of going on
  // from a fork, which matters if other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The line number passed in must turn up in the message. The pattern is matched against the
  // child's error output, and the escaped bytes in it are a dash in UTF-8.
  EXPECT_EXIT((void)binary_op_for_token(TokenTag::comma, 7), ::testing::ExitedWithCode(3),
              "Internal compiler error: expected binary operator token, got comma at line 7 \xE2\x80\x94 please "
              "report this");
  // Here the caller supplies the wording and the name printed after "got". A match on part of the
  // output is enough, so the pattern can end at the line number.
  EXPECT_EXIT(report_internal_compiler_error("indexerTail expected dot or left_bracket", "string_end", 12),
              ::testing::ExitedWithCode(3),
              "Internal compiler error: indexerTail expected dot or left_bracket, got string_end at line 12");
}

}  // namespace expr_parser_test
}  // namespace bh::lang
