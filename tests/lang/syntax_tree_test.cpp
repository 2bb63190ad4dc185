#include "lang/syntax_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "lang/tokenizer.h"
#include "parse_helpers.h"

namespace bh::lang {
namespace syntax_tree_test {

using namespace std::literals;

// A tree over `source` with its line marks, for making tokens back from their starts.
struct SourceTree {
  explicit SourceTree(std::string_view text) : marks(scan_line_marks(text)) {
    tree.source = text;
    tree.line_marks = marks.data();
    tree.line_count = static_cast<std::uint32_t>(count_line_starts(text));
    tree.file_index = 2;
  }
  std::vector<std::uint32_t> marks;
  SyntaxTree tree;
};

// The tree keeps a token as its start and tag: every token the tokenizer gives must come
// back the same, end, line and column included, wherever it stood.
TEST(SyntaxTree, TokensComeBackFromTheirStarts) {
  const std::string_view sources[] = {
      "var a = 1\n  b += 2.5 // note\n",
      "\xEF\xBB\xBF" "fin\n=== x @0123ABCD-0123ABCD { :Bob: \"hi\" #tag #  spaced\n}",
      ":: \"a {x + \"in}ner\" + {y}} b {z}\" after",       // strings inside interpolations keep braces
      ":: \"{\"a}b\"(1)}\" => c",                          // a nested string before a call
      ":: \"esc \\\" \\{ \\\n next\" \"open\n:: \"x",      // escapes, an escaped line feed, unterminated
      "a\r\nb\r\n// c\r\nd",                               // CR LF line ends
      "=== ==== => =>^ .. . 1.2.3 0..n",
      "@ # \x01 \xC3\xA9 $",                                // illegal bytes and empty tags
      "x\0 after the end"sv,
      "",
  };
  for (std::string_view text : sources) {
    SCOPED_TRACE(std::string(text));
    SourceTree source(text);
    Tokenizer tokenizer(text);
    for (int guard = 0; guard < 1000; ++guard) {
      const bool inside = tokenizer.in_interpolation();
      const Token token = tokenizer.next_token(2);
      const std::uint8_t flags = inside && token.tag == TokenTag::string ? NESTED_STRING : 0;
      EXPECT_EQ(source.tree.token_at(token.start, token.tag, flags), token) << token_tag_name(token.tag);
      EXPECT_EQ(source.tree.text_at(token.start, token.tag, flags), token_text(text, token));
      EXPECT_EQ(source.tree.line_of(token.start), token.line);
      if (token.tag == TokenTag::eof) break;
    }
  }
}

// The line starts are counted sixteen or eight bytes at a time: a line feed in any byte of a word,
// next to bytes that differ from it in one bit or have the high bit set, in a text whose
// length leaves a tail, must count the same as one byte at a time.
TEST(SyntaxTree, LineStartsCountedByWordsMatchEveryLineFeed) {
  const std::string many_feeds = std::string(16 * 300, '\n') + "x\n";
  const std::string_view texts[] = {
      "",
      "\n",
      "\xEF\xBB\xBF" "a\nb",
      "no line feed at all",
      "\n\n\n\n\n\n\n\n\n\n\n",
      "\x0B\x8A\x0A\xFF\x09\x0A\x0B\x7F\x80\x8A\x0A\x0E\x2A\x0A",
      "a\r\nb\r\nc\rd\n",
      "0123456\n89abcde\nghijklmn\nop",
      "\n0123456789abcd\n\n0123456789abcd\n0123456\n",  // sixteen bytes at a time, feeds at both ends
      many_feeds,                                          // more rounds than a byte can count
      "@a@@\xC0@\n@0123456789abcdef@@",                        // other bytes are counted alike
  };
  for (std::string_view text : texts) {
    SCOPED_TRACE(::testing::PrintToString(std::string(text)));
    std::vector<std::uint32_t> expected{static_cast<std::uint32_t>(text.starts_with("\xEF\xBB\xBF") ? 3 : 0)};
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (text[at] == '\n') expected.push_back(static_cast<std::uint32_t>(at + 1));
    }
    ASSERT_EQ(count_line_starts(text), expected.size());
    for (const char byte : {'@', '\xC0'}) {
      EXPECT_EQ(count_byte(text, byte), static_cast<std::size_t>(std::count(text.begin(), text.end(), byte)));
    }
    std::vector<std::uint32_t> written(expected.size());
    write_line_starts(text, written.data());
    EXPECT_EQ(written, expected);
    EXPECT_EQ(scan_line_starts(text), expected);
  }
}

// Look-ups go forward through a file most of the time; jumps back and far ahead, by any
// number of lines, must find the same lines, also inside a byte-order mark.
TEST(SyntaxTree, LineLookUpInAnyOrder) {
  for (const std::string_view mark : {""sv, "\xEF\xBB\xBF"sv}) {
    std::string text(mark);
    for (int line = 0; line < 200; ++line) text += std::string(static_cast<std::size_t>(line % 7), 'x') + "\n";
    SCOPED_TRACE(mark.size());
    SourceTree source(text);
    std::vector<std::uint32_t> expected(text.size() + 1);
    std::uint32_t line = 1;
    for (std::size_t at = 0; at <= text.size(); ++at) {
      expected[at] = line;
      if (at < text.size() && text[at] == '\n') ++line;
    }
    const std::size_t half = text.size() / 2;
    const std::size_t offsets[] = {0,        5,        6,        400,      3,        text.size(), 0,        half,
                                   half + 1, 1,        half - 40, half - 39, half + 90, half + 20,   2,        text.size() - 1,
                                   half,     half - 300};
    for (std::size_t at : offsets) {
      SCOPED_TRACE(at);
      EXPECT_EQ(source.tree.line_of(static_cast<std::uint32_t>(at)), expected[at]);
    }
    for (std::size_t at = 0; at <= text.size(); ++at) ASSERT_EQ(source.tree.line_of(static_cast<std::uint32_t>(at)), expected[at]);
    for (std::size_t at = text.size() + 1; at-- > 0;) ASSERT_EQ(source.tree.line_of(static_cast<std::uint32_t>(at)), expected[at]);
  }
}

// Long lists take pages of their own; the nodes around them stay readable.
TEST(SyntaxTree, ListsLargerThanAPage) {
  std::string text = "var a = List{";
  for (int i = 0; i < 70000; ++i) text += (i > 0 ? ", " : "") + std::to_string(i % 10);
  text += "}\nvar b = 2";
  test::MemoryIo io;
  test::Parsed parsed = test::parse_text(io, text);
  ASSERT_TRUE(parsed.status.ok());
  ASSERT_EQ(parsed.statements().size(), 2u);
  const ExprList elements = parsed.statements()[0].variable().value().list_literal().elements();
  ASSERT_EQ(elements.size(), 70000u);
  EXPECT_EQ(elements[69999].number_literal().value(), 9.0f);
  EXPECT_EQ(parsed.text(elements[69999].token()), "9");
  EXPECT_EQ(parsed.statements()[1].variable().name(), "b");
  EXPECT_EQ(parsed.statements()[1].token().line, 2u);
}

// A large file's line starts live apart from the arena, on a page given back with the
// tree: tokens anywhere in the file still find their lines.
TEST(SyntaxTree, LinesOfALargeFileAreFoundEverywhere) {
  std::string text;
  const int count = 30000;
  for (int i = 0; i < count; ++i) text += "var v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  test::MemoryIo io;
  test::Parsed parsed = test::parse_text(io, text);
  ASSERT_TRUE(parsed.status.ok());
  const StmtList statements = parsed.statements();
  ASSERT_EQ(statements.size(), static_cast<std::size_t>(count));
  for (const std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{16383}, std::size_t{16384}, std::size_t{29999}}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(statements[i].token().line, i + 1);
    EXPECT_EQ(statements[i].line(), i + 1);
    EXPECT_EQ(statements[i].variable().value().token().column, 9u + std::to_string(i).size());
  }
  release_syntax_tree(*parsed.file);
  EXPECT_EQ(parsed.file->tree, nullptr);
}

// A story whose boughs and other statements alternate, with a list longer than a page, in a
// page of its own, halfway.
std::string mixed_story(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "=== b" + std::to_string(i) + " {\n  :Ada: \"line {x + " + std::to_string(i) + "}\" #tag\n  y = f(1, 2)\n}\n";
    text += "fn f" + std::to_string(i) + " |a| {\n  return a + " + std::to_string(i) + "\n}\n";
    if (i == count / 2) {
      text += "var long = List{";
      for (int item = 0; item < 70000; ++item) text += (item > 0 ? ", " : "") + std::to_string(item % 10);
      text += "}\n";
    }
  }
  return text;
}

void expect_readable(const Stmt& statement) {
  switch (statement.kind()) {
    case StmtKind::variable:
      ASSERT_EQ(statement.variable().value().list_literal().elements().size(), 70000u);
      return;
    case StmtKind::function:
      ASSERT_EQ(statement.function().body().size(), 1u);
      EXPECT_EQ(statement.function().body()[0].return_().value().binary().left().variable().name(), "a");
      return;
    case StmtKind::bough: {
      const StmtList body = statement.bough().body();
      ASSERT_EQ(body.size(), 2u);
      EXPECT_EQ(body[0].dialogue().content().string_literal().template_(), "line {0}");
      EXPECT_EQ(body[0].dialogue().tags()[0].text(), "tag");
      EXPECT_EQ(body[1].expression().expr().binary().right().function_call().arguments().size(), 2u);
      return;
    }
    default: FAIL() << "unexpected statement";
  }
}

// A compilation gives back the pages of the statements it has passed, stream by stream.
// Every statement after the release point must stay readable (a page given back early
// would fault), the statement list too, and at the end the file has no tree.
TEST(SyntaxTree, ReleasingPassedStatementsKeepsTheRestReadable) {
  const int count = 1500;
  test::MemoryIo io;
  test::Parsed parsed = test::parse_text(io, mixed_story(count));
  ASSERT_TRUE(parsed.status.ok());
  const StmtList statements = parsed.statements();
  ASSERT_EQ(statements.size(), static_cast<std::size_t>(2 * count + 1));
  for (std::size_t passed = 0; passed <= statements.size(); passed += 250) {
    SCOPED_TRACE(passed);
    release_syntax_tree_before(*parsed.file, passed, TreeStream::early);
    release_syntax_tree_before(*parsed.file, passed, TreeStream::late);
    for (std::size_t i = passed; i < statements.size(); ++i) expect_readable(statements[i]);
  }
  release_syntax_tree(*parsed.file);
  EXPECT_TRUE(parsed.file->statements.empty());
  EXPECT_EQ(parsed.file->tree, nullptr);
}

// Once the statements other than boughs are given back, every bough stays readable, also
// while the passed ones go.
TEST(SyntaxTree, ReleasingTheEarlyStreamKeepsTheBoughs) {
  test::MemoryIo io;
  test::Parsed parsed = test::parse_text(io, mixed_story(1500));
  ASSERT_TRUE(parsed.status.ok());
  const StmtList statements = parsed.statements();
  release_syntax_tree_before(*parsed.file, statements.size() / 2, TreeStream::early);
  release_syntax_tree_early(*parsed.file);
  for (std::size_t passed = 0; passed <= statements.size(); passed += 500) {
    SCOPED_TRACE(passed);
    release_syntax_tree_before(*parsed.file, passed, TreeStream::late);
    for (std::size_t i = passed; i < statements.size(); ++i) {
      if (statements[i].kind() == StmtKind::bough) expect_readable(statements[i]);
    }
  }
}

// Under a pool, the pages of a module's trees go to it when the module goes and the next
// parse takes them back; the trees read the same. Stores made without one, or after the
// scope ended, leave the pool alone.
TEST(TreePagePool, ParsesUnderAPoolReuseTheLastTreesPages) {
  const std::string text = mixed_story(200);
  test::MemoryIo io;
  auto pool = std::make_shared<io::SystemPagePool>(TREE_PAGE_POOL_BYTES);
  std::size_t statements = 0;
  {
    const ScopedTreePagePool pooled(pool);
    test::Parsed first = test::parse_text(io, text);
    ASSERT_TRUE(first.status.ok());
    statements = first.statements().size();
    EXPECT_EQ(pool->held_bytes(), 0u) << "nothing is kept while the tree lives";
  }
  const std::size_t held = pool->held_bytes();
  ASSERT_GT(held, 0u) << "the tree's pages were kept";
  EXPECT_LE(held, pool->capacity_bytes());

  {
    test::Parsed plain = test::parse_text(io, text);
    ASSERT_TRUE(plain.status.ok());
    EXPECT_EQ(pool->held_bytes(), held) << "a store made outside the scope takes nothing from the pool";
  }
  EXPECT_EQ(pool->held_bytes(), held) << "nor gives it anything";

  const ScopedTreePagePool pooled(pool);
  test::Parsed again = test::parse_text(io, text);
  ASSERT_TRUE(again.status.ok());
  EXPECT_LT(pool->held_bytes(), held) << "the second parse took kept pages";
  const StmtList list = again.statements();
  ASSERT_EQ(list.size(), statements);
  for (std::size_t i = 0; i < list.size(); ++i) expect_readable(list[i]);
}

}  // namespace syntax_tree_test
}  // namespace bh::lang
