/*
 * Checks the text that render_diagnostics writes for a module's diagnostics, byte for byte and
 * colour codes included. The fixture sets up one file, "b.vesk"; a test gives it source text,
 * queues diagnostics with add and compares what render returns. Rendering starts with the newest
 * entry and takes entries off the module's list, so expected texts run in the reverse order of the
 * add calls, and a test can render several times without seeing old entries again.
 */
#include "lang/diagnostic.h"

#include <gtest/gtest.h>

#include <array>

#include "lang/module.h"
#include "memory_io.h"

namespace bh::lang {
namespace diagnostic_test {

// The renderer's colour codes, spelled out so the golden texts read plainly.
constexpr std::string_view RED = "\x1b[0;31m";
constexpr std::string_view YELLOW = "\x1b[0;33m";
constexpr std::string_view GREY = "\x1b[0;37m";
constexpr std::string_view CYAN = "\x1b[0;36m";
constexpr std::string_view RESET = "\x1b[0m";

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto part : parts) out.append(part);
  return out;
}

// start and end are byte offsets from 0, with end one past the last byte, while line and column
// count from 1.
Token token_at(std::uint64_t start, std::uint64_t end, std::uint32_t line, std::uint32_t column) {
  Token token;
  token.start = start;
  token.end = end;
  token.line = line;
  token.column = column;
  return token;
}

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module = Module::without_folder(io);
    file = *module_add_file(*module, "b.vesk");
  }
  // The new entry ends up at diagnostics.back(), where the tests then fill in note, help, path or
  // the second token.
  void add(std::string message, Token token, Severity severity = Severity::error) {
    Diagnostic d;
    d.path = file->path;
    d.message = std::move(message);
    d.token = token;
    d.severity = severity;
    ASSERT_TRUE(add_diagnostic(*module, std::move(d)).ok());
  }
  std::string render() {
    io::StringWriter writer;
    render_diagnostics(*module, writer);
    return writer.text();
  }

  // io stands before module because the module is made from it: members are destroyed in reverse
  // order, so io outlives the module.
  test::MemoryIo io;
  std::unique_ptr<Module> module;
  SourceFile* file = nullptr;
  std::string long_source;
};

TEST_F(RenderTest, ErrorWithHelpAndNote) {
  file->source = "var x = 1\ninclude \"a.vesk\"\n";
  // The first line takes bytes 0 to 9 with its line feed, so "include" covers 10 to 17 and gets
  // seven tildes.
  add("Circular include: a.vesk -> b.vesk -> a.vesk", token_at(10, 17, 2, 1));
  // The note is set before the help, but the help is printed first: the order is the renderer's
  // own.
  module->diagnostics.back().note = "remove one of the include directives";
  module->diagnostics.back().help = "did you mean 'c.vesk'?";
  EXPECT_EQ(render(), cat({RED, "error: ", RESET, "Circular include: a.vesk -> b.vesk -> a.vesk\n",
                           "file b.vesk, line 2\n", "======\n", "include \"a.vesk\"\n", RED, "~~~~~~~\n", RESET,
                           "======\n", CYAN, "help:", RESET, " did you mean 'c.vesk'?\n", CYAN, "note:", RESET,
                           " remove one of the include directives\n"}));
  EXPECT_TRUE(module->diagnostics.empty());
}

TEST_F(RenderTest, SecondTokenOnTheSameLineWidensTheUnderline) {
  file->source = "  include 42\nnext\n";
  add("'include' must be followed by a file path string", token_at(2, 9, 1, 3));
  // The underline runs from the start of the first token to the end of the second, 2 to 12, which
  // makes ten tildes with the space between them.
  module->diagnostics.back().other_token = token_at(10, 12, 1, 11);
  add("only the first", token_at(2, 9, 1, 3));
  module->diagnostics.back().other_token = token_at(13, 17, 2, 1);
  EXPECT_EQ(render(), cat({RED, "error: ", RESET, "only the first\n", "file b.vesk, line 1\n", "======\n",
                           "  include 42\n", "  ", RED, "~~~~~~~\n", RESET, "======\n",
                           RED, "error: ", RESET, "'include' must be followed by a file path string\n",
                           "file b.vesk, line 1\n", "======\n", "  include 42\n", "  ", RED, "~~~~~~~~~~\n",
                           RESET, "======\n"}));
}

TEST_F(RenderTest, SpanAtTheEndOfTheTextIsClampedToOneByte) {
  file->source = "\xEF\xBB\xBFx = (";
  // The byte-order mark counts in the offsets but not in the columns: offset 8 is the end of the
  // text, yet the column is 6. The empty span still gets one tilde, after five spaces, and the
  // mark is left out of the excerpt.
  add("Unexpected token in expression: 'end of file'", token_at(8, 8, 1, 6), Severity::warning);
  // The offsets lie far outside the text. The indent comes from the column, so column 2 gives one
  // space and one tilde.
  add("far beyond", token_at(50, 60, 1, 2), Severity::info);
  EXPECT_EQ(render(), cat({GREY, "info: ", RESET, "far beyond\n", "file b.vesk, line 1\n", "======\n", "x = (\n",
                           " ", GREY, "~\n", RESET, "======\n",
                           YELLOW, "warning: ", RESET, "Unexpected token in expression: 'end of file'\n",
                           "file b.vesk, line 1\n", "======\n", "x = (\n", "     ", YELLOW, "~\n", RESET,
                           "======\n"}));
}

TEST_F(RenderTest, MissingLinesPrintNoExcerpt) {
  file->source = "one\ntwo";
  add("no third line", token_at(0, 1, 3, 1));
  EXPECT_EQ(render(), cat({RED, "error: ", RESET, "no third line\n", "file b.vesk, line 3\n", "======\n", "======\n"}));

  file->source = "one\ntwo\n";  // now line 3 exists and is empty
  // Offset 8 is the end of the text. The final line feed opens an empty third line, which is
  // printed with one tilde under it.
  add("empty third line", token_at(8, 8, 3, 1));
  EXPECT_EQ(render(), cat({RED, "error: ", RESET, "empty third line\n", "file b.vesk, line 3\n", "======\n", "\n",
                           RED, "~\n", RESET, "======\n"}));

  file->source.reset();  // a file without source has no lines
  add("line zero counts as one", token_at(0, 1, 0, 1));
  add("unknown file", token_at(0, 1, 1, 1));
  // No file of the module has this path; it is still printed as given, just without an excerpt.
  module->diagnostics.back().path = "elsewhere.vesk";
  EXPECT_EQ(render(), cat({RED, "error: ", RESET, "unknown file\n", "file elsewhere.vesk, line 1\n", "======\n",
                           "======\n", RED, "error: ", RESET, "line zero counts as one\n", "file b.vesk, line 0\n",
                           "======\n", "======\n"}));
}

TEST_F(RenderTest, ALongLineShowsAWindowAroundTheSpan) {
  // A 700 KB line: the excerpt is cut to a window around the span, marked with "...".
  std::string line(700000, 'x');
  line.replace(350000, 3, "bad");
  long_source = line + "\nnext\n";
  file->source = long_source;
  // The window is 160 bytes wide and begins 60 before the span: 60 and 3 for "bad" leave 97 after
  // it. The underline is indented by 63, since the leading "..." takes three columns too.
  add("long", token_at(350000, 350003, 1, 350001));
  // This span covers the whole line, so the underline is cut to the same 160 columns as the
  // excerpt. Nothing is missing on the left, and there are no dots there.
  add("at the start", token_at(0, 700000, 1, 1));
  const std::string shown = render();
  EXPECT_LT(shown.size(), 1000u);
  EXPECT_EQ(shown, cat({RED, "error: ", RESET, "at the start\n", "file b.vesk, line 1\n", "======\n",
                        std::string(160, 'x'), "...\n", RED, std::string(160, '~'), "\n", RESET, "======\n",
                        RED, "error: ", RESET, "long\n", "file b.vesk, line 1\n", "======\n", "...",
                        std::string(60, 'x'), "bad", std::string(97, 'x'), "...\n", std::string(63, ' '), RED,
                        "~~~\n", RESET, "======\n"}));
  // A cut never splits a UTF-8 character: the window would start inside the "é".
  long_source = std::string(250, 'x') + "\xC3\xA9" + std::string(250, 'y');
  file->source = long_source;
  // 60 bytes before 311 is 251, the second byte of the "é" at 250. The start moves forward to 252,
  // so the excerpt begins with "y" and neither byte of the character is shown.
  add("accent", token_at(311, 312, 1, 312));
  const std::string accented = render();
  EXPECT_NE(accented.find("\n...yyy"), std::string::npos) << accented;
  EXPECT_EQ(accented.find('\xA9'), std::string::npos) << accented;
}

TEST_F(RenderTest, FullWriterStopsAndKeepsOlderEntries) {
  file->source = "a\nb\nc\n";
  add("A", token_at(0, 1, 1, 1));
  add("B", token_at(2, 3, 2, 1));
  add("C", token_at(4, 5, 3, 1));
  // Each entry takes 69 bytes here, so C fits and leaves 31 for B.
  std::array<char, 100> buffer{};
  io::BoundedWriter bounded(buffer);
  io::BoundedTextWriter writer(bounded);
  render_diagnostics(*module, writer);
  // C alone renders in fewer than 100 bytes, so C went whole and B was cut.
  EXPECT_EQ(bounded.size(), 100u);
  EXPECT_EQ(bounded.text().substr(0, 16), cat({RED, "error: ", RESET, "C"}).substr(0, 16));
  // B has left the list although its text was cut; A, which was not reached, stays for a later
  // call.
  ASSERT_EQ(module->diagnostics.size(), 1u);
  EXPECT_EQ(module->diagnostics[0].message, "A");
}

}  // namespace diagnostic_test
}  // namespace bh::lang
