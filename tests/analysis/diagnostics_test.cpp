/*
 * Checks how compiler diagnostics become entries for the editor, which entry a caret position
 * picks, and how the Diagnostics store files and drops entries as roots are compiled or removed.
 * The first two tests call free functions on values made by hand. The rest write real sources into
 * a temporary project, compile them through one store per test, and read back the entries by file.
 * Order matters in those tests, because each compile works on what the earlier ones left in the
 * store.
 */
#include "analysis/diagnostics.h"

#include <gtest/gtest.h>

#include "analysis/analysis_fixture.h"

namespace bh::analysis::test {
namespace diagnostics_test {

// Takes a line and column that count from 1, as the compiler gives them. The start offset of 100
// is arbitrary: only the distance from start to end, the length, shows in the expected results.
lang::Token token_at(std::uint32_t line, std::uint32_t column, std::uint32_t length) {
  lang::Token token;
  token.line = line;
  token.column = column;
  token.start = 100;
  token.end = 100 + length;
  return token;
}

TEST(FileDiagnosticTest, PositionsCountFromZeroAndTheMarkCoversTheTokens) {
  struct Case {
    const char* name;
    lang::Token primary;
    std::optional<lang::Token> second;
    std::uint64_t line, column, end_column;
  };
  const Case cases[] = {
      {"a token of four bytes", token_at(3, 5, 4), std::nullopt, 2, 4, 8},
      {"an empty token marks one byte", token_at(7, 1, 0), std::nullopt, 6, 0, 1},
      {"a second token on the line", token_at(3, 5, 4), token_at(3, 12, 3), 2, 4, 14},
      {"a second token on another line", token_at(3, 5, 4), token_at(4, 1, 9), 2, 4, 8},
      {"positions of 0 stay 0", token_at(0, 0, 2), std::nullopt, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lang::Diagnostic diagnostic;
    diagnostic.message = "Unexpected token";
    diagnostic.token = c.primary;
    diagnostic.other_token = c.second;
    diagnostic.help = "remove it";
    diagnostic.severity = lang::Severity::warning;
    const FileDiagnostic entry = to_file_diagnostic(diagnostic);
    EXPECT_EQ(entry.line, c.line);
    EXPECT_EQ(entry.column, c.column);
    EXPECT_EQ(entry.end_column, c.end_column);
    EXPECT_EQ(entry.message, "Unexpected token");
    EXPECT_EQ(entry.help, "remove it");
    EXPECT_FALSE(entry.note);
    EXPECT_EQ(entry.severity, lang::Severity::warning);
    EXPECT_EQ(entry.source, DiagnosticSource::compiler);
  }
}

TEST(FileDiagnosticTest, ThePeekTakesTheEntryUnderTheCaretElseTheLinesFirst) {
  auto entry = [](std::uint64_t line, std::uint64_t column, std::uint64_t end, std::string message) {
    FileDiagnostic d;
    d.line = line;
    d.column = column;
    d.end_column = end;
    d.message = std::move(message);
    return d;
  };
  // The order of the list matters: the fallback for a line is its first entry in the list. The
  // entry from 8 to 8 has no width and can be hit only at column 8 itself.
  const std::vector<FileDiagnostic> entries = {entry(1, 2, 5, "first"), entry(2, 0, 4, "other line"),
                                               entry(1, 8, 8, "empty"), entry(1, 10, 14, "last")};
  struct Case {
    std::uint64_t line, column;
    const char* expected;
  };
  const Case cases[] = {{1, 3, "first"}, {1, 8, "empty"}, {1, 13, "last"}, {1, 14, "first"}, {1, 0, "first"},
                        {2, 9, "other line"}, {3, 0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.line << ":" << c.column);
    const FileDiagnostic* found = diagnostic_under_caret(entries, c.line, c.column);
    if (!c.expected) {
      EXPECT_EQ(found, nullptr);
      // The checks below read through the pointer, so a case that expects null must end here.
      continue;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->message, c.expected);
  }
}

// Holds the store that the tests of this fixture work on. GoogleTest builds a new fixture object
// for each test, so no entries carry over from one test to the next.
class DiagnosticsTest : public ProjectFolder {
 protected:
  std::size_t count(std::string_view path, DiagnosticSource source) {
    const std::vector<FileDiagnostic>* list = store.file(path);
    // The store answers null for a file without entries, which counts as zero here.
    if (!list) return 0;
    return static_cast<std::size_t>(
        std::count_if(list->begin(), list->end(), [&](const FileDiagnostic& d) { return d.source == source; }));
  }
  void compile(const std::string& root) {
    // Reports the file as the one changed root with nothing removed, the way a single edit would
    // arrive.
    const std::string_view changed[] = {root};
    store.update_diagnostics(io(), changed, {});
  }
  FileDiagnostic spelling_entry() {
    FileDiagnostic entry;
    entry.message = "Possible spelling mistake: \"curous\"";
    entry.severity = lang::Severity::info;
    entry.source = DiagnosticSource::spelling;
    return entry;
  }

  Diagnostics store;
};

TEST_F(DiagnosticsTest, AnErrorInAnIncludedFileIsFiledUnderThatFile) {
  const std::string root = write("main.vesk", "include \"parts/hall.vesk\"\n=== START {\n  => HALL\n}\n");
  const std::string hall = write("parts/hall.vesk", "=== HALL {\n  var = 3\n}\n");
  compile(root);
  // The root has no fault of its own, so it must have no list at all; the error belongs to the
  // file that holds the faulty line.
  EXPECT_EQ(store.file(root), nullptr);
  ASSERT_NE(store.file(hall), nullptr);
  EXPECT_GE(count(hall, DiagnosticSource::compiler), 1u);
  // The faulty line is the second one in the file, which is 1 when counted from 0.
  EXPECT_EQ(store.file(hall)->front().line, 1u);
  EXPECT_EQ(store.dependent_roots(std::vector<std::string>{hall}), std::vector<std::string>{root});
}

// The editor compiles every changed file as a root through the compiler's driver: a
// project whose bough includes a file of code compiles cleanly, and an error inside a
// function body is filed where a whole parse finds it.
TEST_F(DiagnosticsTest, IncludesInBoughsAndErrorsInFunctionBodiesAreFiledAsTheStorySaysThem) {
  const std::string root = write("main.vesk", "=== B {\n  include \"inner.vesk\"\n  :: \"{f()}\"\n}\n");
  const std::string inner = write("inner.vesk", "fn f || { return 1 }\nvar g = 2\n");
  compile(root);
  // Compiled as a root by itself, the included file must be accepted as well, although it holds
  // only a function and a variable.
  compile(inner);
  EXPECT_EQ(store.file(root), nullptr);
  EXPECT_EQ(store.file(inner), nullptr);

  const std::string broken = write("broken.vesk", "fn f || {\n  var q = 1 + {\n}\n=== s { :: \"x\" }\n");
  compile(broken);
  ASSERT_NE(store.file(broken), nullptr);
  const FileDiagnostic& first = store.file(broken)->front();
  EXPECT_EQ(first.message, "Unexpected token in expression: '{'");
  EXPECT_EQ(first.line, 1u);
  // Counted from 0, the brace after "1 + " stands at column 14 of the second line, the two leading
  // spaces included.
  EXPECT_EQ(first.column, 14u);
}

// A file included in a bough and again at the top level (directly and through another
// file) is the bough's: the editor files nothing against a story the compiler plays.
TEST_F(DiagnosticsTest, AFileIncludedInABoughAndAgainAtTheTopLevelCompilesCleanly) {
  const std::string lamp =
      write("parts/lamp.vesk", "enum Lamp { Dim, Bright }\nfn glow || {\n  return Lamp.Bright\n}\n");
  write("parts/shelf.vesk", "include \"lamp.vesk\"\n");
  const std::string root = write("main.vesk",
                                 "=== START {\n  include \"parts/lamp.vesk\"\n  :: \"{glow()} {Lamp.Dim}\"\n}\n"
                                 "include \"parts/lamp.vesk\"\ninclude \"parts/shelf.vesk\"\n");
  compile(root);
  EXPECT_EQ(store.file(root), nullptr);
  // The message is streamed only when the check has failed, and then the list exists, so reading
  // its front entry does not go through a null pointer.
  EXPECT_EQ(store.file(lamp), nullptr) << store.file(lamp)->front().message;
  EXPECT_EQ(store.dependent_roots(std::vector<std::string>{lamp}), std::vector<std::string>{root});
}

TEST_F(DiagnosticsTest, RepeatedCompilesOfRootsSharingAFileNeverPileUp) {
  const std::string root = write("main.vesk", "include \"hall.vesk\"\n");
  const std::string hall = write("hall.vesk", "=== HALL {\n  var = 3\n}\n");
  compile(root);
  // The number of entries after one compile is the measure for the later ones; the exact number is
  // left to the compiler.
  const std::size_t once = count(hall, DiagnosticSource::compiler);
  ASSERT_GE(once, 1u);
  compile(root);
  // The same error is now found along two ways, through the root and by compiling the file itself.
  // Each compile has to replace what was filed before, or the count would grow.
  compile(hall);
  compile(root);
  compile(hall);
  EXPECT_EQ(count(hall, DiagnosticSource::compiler), once);

  // Fixed: the file's own compile clears its entries, and so does the next compile of the
  // root that includes it.
  write("hall.vesk", "=== HALL {\n  :: \"Fine.\"\n}\n");
  compile(hall);
  // Compiling the included file by itself must not make the store forget that the root depends on
  // it.
  EXPECT_EQ(store.dependent_roots(std::vector<std::string>{hall}), std::vector<std::string>{root});
  compile(root);
  EXPECT_EQ(store.file(hall), nullptr);
}

TEST_F(DiagnosticsTest, RemovingAFileDropsBothSourcesAndWhatItsCompileSaidElsewhere) {
  const std::string lone = write("lone.vesk", "var = 1\n");
  const std::string root = write("main.vesk", "include \"hall.vesk\"\n");
  const std::string hall = write("hall.vesk", "var = 2\n");
  compile(lone);
  compile(root);
  // Gives the file an entry from each source, so that the removal has to clear both.
  store.add(lone, spelling_entry());
  ASSERT_GE(count(lone, DiagnosticSource::compiler), 1u);
  ASSERT_GE(count(hall, DiagnosticSource::compiler), 1u);
  const std::string removed[] = {lone, root};
  // The included file is not in the removed list. Its entries came from compiling the root, so
  // they must go when the root goes.
  store.update_diagnostics(io(), {}, removed);
  EXPECT_EQ(store.file(lone), nullptr);
  EXPECT_EQ(store.file(hall), nullptr);
  EXPECT_TRUE(store.files().empty());
}

TEST_F(DiagnosticsTest, RemovingOneSourceKeepsTheOther) {
  const std::string root = write("main.vesk", "var = 1\nvar = 2\n");
  compile(root);
  const std::size_t compiler_entries = count(root, DiagnosticSource::compiler);
  ASSERT_GE(compiler_entries, 1u);
  store.add(root, spelling_entry());
  // Two equal entries are added to show that the removal takes every entry of the source and not
  // just the first.
  store.add(root, spelling_entry());
  store.remove_file_diagnostics(root, DiagnosticSource::spelling);
  EXPECT_EQ(count(root, DiagnosticSource::compiler), compiler_entries);
  EXPECT_EQ(count(root, DiagnosticSource::spelling), 0u);
  // A compile keeps the spelling entries too.
  store.add(root, spelling_entry());
  compile(root);
  EXPECT_EQ(count(root, DiagnosticSource::spelling), 1u);
  store.remove_file_diagnostics(root, DiagnosticSource::compiler);
  store.remove_file_diagnostics(root, DiagnosticSource::spelling);
  // Once the last entry is gone the store answers null again, not an empty list.
  EXPECT_EQ(store.file(root), nullptr);
}

TEST_F(DiagnosticsTest, ARootWhoseModuleCannotBeMadeKeepsNoEntries) {
  const std::string root = write("main.vesk", "var = 1\n");
  compile(root);
  ASSERT_NE(store.file(root), nullptr);
  // Cuts the path at its last slash and so deletes the project folder. The log survives, because
  // it lies in the configuration folder beside the project.
  std::filesystem::remove_all(root.substr(0, root.rfind('/')));
  compile(root);
  // The entries of the earlier compile must not outlive a root that can no longer be read; the
  // failure goes to the log instead.
  EXPECT_EQ(store.file(root), nullptr);
  EXPECT_EQ(logged().back(), "[warning] [vesk] Diagnostics Module.init " + root + ": FileNotFound");
}

}  // namespace diagnostics_test
}  // namespace bh::analysis::test
