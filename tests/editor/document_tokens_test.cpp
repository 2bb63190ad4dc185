/*
 * Checks the tables an editor document keeps beside its text: line starts, tokens, line ID spans,
 * code found in markdown, and the bracket match. Most cases go through tokenize(), which scans a
 * text once in a buffer of its own and hands back only the tables. The later tests keep a buffer
 * alive, edit it and scan again into the same tables. There expect_same_tables() compares the
 * result with a fresh scan, so the whole scan is the reference for the reused one.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/document_tokens.h"
#include "editor_fixtures.h"

namespace bh::editor {
namespace document_tokens_test {

using lang::TokenTag;

// The buffer dies on return, so callers can cut token texts and look up positions only because the
// snapshot in the tables keeps the bytes alive.
DocumentTokens tokenize(std::string_view text, bool markdown = false) {
  TextBuffer buffer;
  testing::load_text(buffer, text);
  DocumentTokens document;
  // Has to be set before the scan, which reads it to choose between the whole text and the code
  // parts alone.
  document.markdown = markdown;
  document.retokenize_request = true;
  retokenize_document(document, buffer);
  // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_FALSE(document.retokenize_request);
  EXPECT_TRUE(document.layout_changed);
  return document;
}

// Offsets are bytes into the snapshot with the end exclusive. An eof token would add an entry of
// its own, so the markdown cases that expect an empty list also show that none is made there.
std::vector<std::string> token_texts(const DocumentTokens& document) {
  std::vector<std::string> texts;
  for (const DocumentToken& token : document.tokens) {
    texts.push_back(document.snapshot.str().substr(token.start, token.end - token.start));
  }
  return texts;
}

TEST(DocumentTokens, EmptyDocumentHasOneEofToken) {
  DocumentTokens document = tokenize("");
  // Even an empty text has one line, starting at byte 0.
  EXPECT_EQ(document.line_starts, std::vector<std::uint64_t>{0});
  ASSERT_EQ(document.tokens.size(), 1u);
  EXPECT_EQ(document.tokens[0].tag, TokenTag::eof);
  EXPECT_EQ(document.position_of(document.tokens[0].start), (TextPosition{0, 0}));
}

TEST(DocumentTokens, LineStartsAndTokensOnALine) {
  DocumentTokens document = tokenize("var a = 1\n\nfn f() {}");
  EXPECT_EQ(document.line_starts, (std::vector<std::uint64_t>{0, 10, 11}));
  EXPECT_EQ(document.tokens.back().tag, TokenTag::eof);
  EXPECT_EQ(document.tokens_on_line(0).size(), 4u);
  EXPECT_TRUE(document.tokens_on_line(1).empty());
  EXPECT_EQ(document.tokens_on_line(2).front().tag, TokenTag::fn);
  EXPECT_EQ(document.position_of(13), (TextPosition{2, 2}));
}

// The story commands look bough heads up by line in these; an edit that moves them makes
// them again.
TEST(DocumentTokens, BoughHeadTokensCarryTheirLines) {
  TextBuffer buffer;
  testing::load_text(buffer, "=== a {\n}\n\nvar x = \"===\"\n  === b {\n  }");
  DocumentTokens document;
  retokenize_document(document, buffer);
  const auto lines = [&] {
    std::vector<std::uint32_t> found;
    for (const lang::Token& token : bough_head_tokens(document)) {
      EXPECT_EQ(token.tag, TokenTag::bough);
      found.push_back(token.line);
    }
    return found;
  };
  EXPECT_EQ(lines(), (std::vector<std::uint32_t>{1, 5}));
  // Two line feeds in front of everything push both heads down by two, so stale lines would still
  // read 1 and 5.
  buffer.primary().set_caret({0, 0});
  buffer_insert(buffer, "\n\n");
  retokenize_document(document, buffer);
  EXPECT_EQ(lines(), (std::vector<std::uint32_t>{3, 7}));
}

TEST(DocumentTokens, ByteOrderMarkYieldsNoToken) {
  DocumentTokens document = tokenize("\xEF\xBB\xBFvar x @ABCDEFGH-12345678");
  // The mark takes bytes 0 to 2, so the first token starts at 3 and the "@" at 9. Offsets and
  // columns count the mark although it gives no token.
  EXPECT_EQ(document.tokens.front().start, 3u);
  ASSERT_EQ(document.line_id_spans.size(), 1u);
  EXPECT_EQ(document.line_id_spans[0], (CollapsedSpan{0, 9, 18}));  // a byte column
}

TEST(DocumentTokens, LineIdSpans) {
  struct Case {
    const char* name;
    const char* text;
    // Line, byte column and length. An ID is "@", eight characters, a dash and eight more, 18
    // bytes in all; in "Ann: Hello @" the "@" is byte 11.
    std::vector<CollapsedSpan> spans;
  };
  const Case cases[] = {
      {"a stamp", "Ann: Hello @0123ABCD-WXYZ9876\nnext @00000000-00000001", {{0, 11, 18}, {1, 5, 18}}},
      {"a lower-case letter", "Hello @0123abcd-WXYZ9876", {}},
      {"too short", "Hello @0123ABC-WXYZ9876", {}},
      {"no dash", "Hello @0123ABCDXWXYZ9876", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tokenize(c.text).line_id_spans, c.spans);
  }
  EXPECT_TRUE(tokenize("@0123ABCD-WXYZ9876", true).line_id_spans.empty());  // only in Vesk documents
}

TEST(DocumentTokens, MarkdownTokenizesOnlyCode) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> tokens;
  };
  // Tokens of separate code spans land in one list in text order. A backtick span must close on
  // its own line, while an open fence needs no closing one.
  const Case cases[] = {
      {"plain prose", "Some (words) here.\nMore.", {}},
      {"a fenced block", "Intro (x)\n```vesk\nvar a\n```\nafter (y)", {"var", "a"}},
      {"a fence left open runs to the end", "  ```\nfn f\n(z", {"fn", "f", "(", "z"}},
      {"an empty block", "```\n```\n", {}},
      {"inline code", "Use `var x` or `y`.", {"var", "x", "y"}},
      {"two backticks never start a span", "a ``b`` c", {}},
      {"a lone backtick starts nothing", "a `b\nc", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentTokens document = tokenize(c.text, true);
    EXPECT_EQ(token_texts(document), c.tokens);
  }
  // Offsets point into the whole document, and so do the lines found from them.
  DocumentTokens document = tokenize("Intro\n```\nvar a\n```", true);
  ASSERT_FALSE(document.tokens.empty());
  EXPECT_EQ(document.tokens[0].start, 10u);
  EXPECT_EQ(document.line_of(document.tokens[0].start), 2u);
}

TEST(BracketMatch, FindsThePartnerNextToTheCaret) {
  struct Case {
    const char* name;
    const char* text;
    TextPosition caret;
    bool present;
    // The bracket beside the caret, then its partner; both are read only when a match is present.
    // In "f(x) " with the caret at column 4, a blank stands to the right, so the closer at column
    // 3 is taken and its partner is at 1.
    TextPosition bracket;
    TextPosition partner;
  };
  const Case cases[] = {
      {"the bracket right of the caret first", "()(x)", {0, 2}, true, {0, 2}, {0, 4}},
      {"else the one left of it", "f(x) ", {0, 4}, true, {0, 3}, {0, 1}},
      {"an opener without partner", "(x", {0, 0}, false, {}, {}},
      {"nested: the outer pair", "((a))", {0, 0}, true, {0, 0}, {0, 4}},
      {"nested, looking back from a closer", "((a)) ", {0, 5}, true, {0, 4}, {0, 0}},
      {"across lines", "{\n  [1]\n}", {2, 0}, true, {2, 0}, {0, 0}},
      {"brackets in strings do not count", "f(\")\") x", {0, 1}, true, {0, 1}, {0, 5}},
      {"brackets in comments do not count", "(// )\n)", {0, 0}, true, {0, 0}, {1, 0}},
      {"no bracket near the caret", "a b", {0, 1}, false, {}, {}},
      {"a caret past the last line stands at the end", "()", {7, 0}, true, {0, 1}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentTokens document = tokenize(c.text);
    update_bracket_match(document, c.caret);
    EXPECT_EQ(document.bracket_match.present, c.present);
    if (!c.present) continue;
    EXPECT_EQ(document.bracket_match.bracket, c.bracket);
    EXPECT_EQ(document.bracket_match.partner, c.partner);
  }
  // Tables that were never scanned hold no tokens at all, not even eof, and the lookup must cope
  // with that.
  DocumentTokens empty;
  update_bracket_match(empty, {0, 0});
  EXPECT_FALSE(empty.bracket_match.present);
}

// A fatal assertion here leaves only this function; the calling test goes on. The snapshot is
// compared first because the offsets in the other tables refer to it.
void expect_same_tables(const DocumentTokens& reused, const DocumentTokens& whole) {
  ASSERT_EQ(reused.snapshot.str(), whole.snapshot.str());
  ASSERT_EQ(reused.line_starts, whole.line_starts);
  // Tokens are compared up to the shorter list before the counts, so a failure names the first
  // token that differs and not just two sizes.
  for (std::size_t i = 0; i < std::min(whole.tokens.size(), reused.tokens.size()); ++i) {
    const DocumentToken& a = reused.tokens[i];
    const DocumentToken& b = whole.tokens[i];
    ASSERT_TRUE(a == b) << "token " << i << ": " << a.start << "-" << a.end << " tag " << int(a.tag)
                        << " instead of " << b.start << "-" << b.end << " tag " << int(b.tag);
  }
  ASSERT_EQ(reused.tokens.size(), whole.tokens.size());
  ASSERT_EQ(reused.line_id_spans, whole.line_id_spans);
}

// After any edit, the tables reused from the previous scan equal a scan of the whole text:
// random edits over text full of the constructs that span lines (interpolations opened on
// one line and closed on another, escaped line feeds in strings, tags after "#" across a
// line break) and of line IDs. The edited buffer's tables follow it by the lines it
// reports as changed (one to three edits between two scans, undo and redo among them);
// tables handed a buffer they were not scanned from find the change by comparing texts.
TEST(DocumentTokens, RetokenizingAfterAnEditEqualsAWholeScan) {
  const std::vector<std::string> pieces = {
      "=== hall {\n", "}\n", "narrator: Hello there @ABCDEFGH-12345678\n", "var x = \"a {y + 1} b\"\n",
      "say(\"open {x\n", "  + 2} close\")\n", "\"esc \\\n continued\"\n", "# tag\n", "#\n  later\n",
      "// comment { \"\n", "fn f(a) {\n", "  return a * 2\n", "\"", "{", "}", "\n", " ", "@", "x", "\xEF\xBB\xBF",
      "-> hall\n", "\"nested {\"in {z}\"} out\"\n",
  };
  // A fixed seed gives the same edits on each run, so a failure can be repeated.
  std::mt19937 random(11);
  const auto piece = [&] { return pieces[random() % pieces.size()]; };
  for (int round = 0; round < 200; ++round) {
    // Every fifth round starts with a byte order mark; the pieces can also put one in the middle
    // of the text.
    std::string text = round % 5 == 0 ? "\xEF\xBB\xBF" : "";
    for (int i = 0; i < 40; ++i) text += piece();
    TextBuffer buffer;
    testing::load_text(buffer, text);
    DocumentTokens followed;
    retokenize_document(followed, buffer);
    DocumentTokens compared = tokenize(text);
    for (int step = 0; step < 25; ++step) {
      for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
        testing::random_edit(buffer, random, pieces);
      }
      const std::string now = buffer_text(buffer);
      SCOPED_TRACE(::testing::PrintToString(now));
      const DocumentTokens whole = tokenize(now);
      retokenize_document(followed, buffer);
      expect_same_tables(followed, whole);
      // A new buffer at each step, so the tables in "compared" never meet the buffer they were
      // last scanned from.
      TextBuffer loaded;
      testing::load_text(loaded, now);
      retokenize_document(compared, loaded);
      expect_same_tables(compared, whole);
    }
  }
}

// A text as it was loaded is kept once: the snapshot shares the buffer's bytes, and an
// edit copies them for the snapshot alone.
TEST(DocumentTokens, TheSnapshotSharesTheLoadedText) {
  TextBuffer buffer;
  buffer.load_text("=== hall {\n  say(\"hi\")\n}");
  DocumentTokens document;
  retokenize_document(document, buffer);
  // Fatal, because the next line dereferences the pointer.
  ASSERT_NE(buffer.loaded_text(), nullptr);
  EXPECT_TRUE(document.snapshot.shares(*buffer.loaded_text()));

  buffer.primary() = testing::caret_at(1, 2);
  buffer_insert(buffer, "x");
  retokenize_document(document, buffer);
  EXPECT_EQ(document.snapshot, "=== hall {\n  xsay(\"hi\")\n}");
  // The lines around the edit must still read as loaded after the snapshot has taken its own copy.
  EXPECT_EQ(buffer.line_text(0), "=== hall {");
  EXPECT_EQ(buffer.line_text(2), "}");
  expect_same_tables(document, tokenize(buffer_text(buffer)));

  // Loaded again beside tables made before: the tables follow, the bytes are kept once.
  TextBuffer reloaded;
  reloaded.load_text("=== hall {\n}");
  retokenize_document(document, reloaded);
  EXPECT_TRUE(document.snapshot.shares(*reloaded.loaded_text()));
  expect_same_tables(document, tokenize("=== hall {\n}"));
}

}  // namespace document_tokens_test
}  // namespace bh::editor
