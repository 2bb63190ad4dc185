/*
 * Checks how include directives are found in a story, resolved to paths, loaded into a module and
 * reported when they go wrong. Tests put files into an in-memory file system, create a Module for
 * a root file, load the root's text and then its includes; many go on to parse the files. That
 * order matters, because the parser expects included files to be registered already and reports by
 * itself one that has no text and no loader message. Results are compared through the list of
 * files, whose keys are relative to the root's folder, and through the module's diagnostics.
 */
#include "lang/include_loader.h"

#include <gtest/gtest.h>

#include "memory_io.h"

namespace bh::lang {
namespace include_loader_test {

// gtest builds a new fixture for each test, so `io` starts empty every time. Within one test it
// keeps its files, so a test that loads several stories gives each root its own name.
class IncludeTest : public ::testing::Test {
 protected:
  // Loads the story whose root is `root` (under the folder "story") with its includes,
  // then parses every file.
  std::unique_ptr<Module> load(std::string_view root = "story/main.vesk") {
    auto module = Module::init(io, root);
    EXPECT_TRUE(module.ok());
    Module& m = **module;
    EXPECT_TRUE(loadSource(*m.root_file).ok());
    EXPECT_TRUE(load_includes(m, *m.root_file).ok());
    // The parse status is dropped because many tests load broken stories on purpose; they look at
    // the diagnostics instead.
    for (std::size_t i = 0; i < m.files.size(); ++i) (void)parse_file(*m.files[i]);
    // Only the owning pointer moves out. The Module stays where it is, so pointers to its files
    // remain valid.
    return std::move(*module);
  }
  // The module of `root` with its includes loaded and nothing parsed; none when that fails.
  std::unique_ptr<Module> load_unparsed(std::string_view root) {
    // gtest's ASSERT macros work only in functions that return void, so a failure is handed back
    // as null and the caller stops with ASSERT_NE.
    auto module = Module::init(io, root);
    if (!module.ok()) return nullptr;
    Module& m = **module;
    if (!loadSource(*m.root_file).ok() || !load_includes(m, *m.root_file).ok()) return nullptr;
    return std::move(*module);
  }
  // Gives the keys in the order the files were registered, which is how the tests see the order of
  // loading.
  static std::vector<std::string> paths(const Module& m) {
    std::vector<std::string> out;
    for (SourceFile* file : m.files) out.emplace_back(file->path);
    return out;
  }
  // Puts the path of the file at fault before each message, so one comparison covers both.
  static std::vector<std::string> messages(const Module& m) {
    std::vector<std::string> out;
    for (const Diagnostic& d : m.diagnostics) out.push_back(std::string(d.path) + ": " + d.message);
    return out;
  }
  test::MemoryIo io;
};

// Loading goes depth first: main, then one, then two, which one includes. Two reaches utils before
// main's second directive does, so utils comes last and that directive adds nothing.
TEST_F(IncludeTest, ThreeFileStoryParses) {
  io.add_file("story/main.vesk", "include \"chapters/one.vesk\"\ninclude \"./utils.vesk\"\n=== start { => one }\n");
  io.add_file("story/chapters/one.vesk", "include \"two.vesk\"\n=== one { :: \"One\" => two }\n");
  io.add_file("story/chapters/two.vesk", "=== two { include \"../utils.vesk\" fin }\n");
  io.add_file("story/utils.vesk", "fn helper || fin\n");
  auto m = load();
  // The streamed text is evaluated only when the check fails, so the empty list is not indexed on
  // success.
  EXPECT_TRUE(m->diagnostics.empty()) << messages(*m)[0];
  EXPECT_EQ(paths(*m), (std::vector<std::string>{"main.vesk", "chapters/one.vesk", "chapters/two.vesk", "utils.vesk"}));
  for (SourceFile* file : m->files) {
    EXPECT_TRUE(file->parsed);
    EXPECT_FALSE(file->statements.empty());
  }
  // The loader followed this directive although it stands inside a bough's body, and the parser
  // keeps it there as a statement.
  EXPECT_EQ(m->files[2]->statements[0].bough().body()[0].kind(), StmtKind::include);
  // A token's file index is the file's position in the list: chapters/one.vesk is second, so 1.
  EXPECT_EQ(m->files[1]->statements[1].token().file_index, 1u);
}

// The error belongs to the directive that closes the circle, not to the first one. The chain in
// the message shows bare file names, while the diagnostic's path is the full key.
TEST_F(IncludeTest, CycleThroughTwoFiles) {
  io.add_file("story/main.vesk", "include \"chapters/one.vesk\"\n");
  io.add_file("story/chapters/one.vesk", "\n  include \"../main.vesk\"\n");
  auto m = load();
  ASSERT_EQ(m->diagnostics.size(), 1u);
  const Diagnostic& d = m->diagnostics[0];
  EXPECT_EQ(d.message, "Circular include: main.vesk -> one.vesk -> main.vesk");
  EXPECT_EQ(d.note, "remove one of the include directives, or break the cycle by moving shared content into a third file");
  EXPECT_FALSE(d.help.has_value());
  EXPECT_FALSE(d.other_token.has_value());
  EXPECT_EQ(d.path, "chapters/one.vesk");
  EXPECT_EQ(d.token.line, 2u);
  EXPECT_EQ(d.token.column, 3u);
  EXPECT_EQ(paths(*m), (std::vector<std::string>{"main.vesk", "chapters/one.vesk"}));

  io::StringWriter writer;
  render_diagnostics(*m, writer);
  // The seven tildes cover the word `include`, the token the error points at, and are indented by
  // the same two spaces as the source line.
  EXPECT_EQ(writer.text(),
            "\x1b[0;31merror: \x1b[0mCircular include: main.vesk -> one.vesk -> main.vesk\n"
            "file chapters/one.vesk, line 2\n======\n  include \"../main.vesk\"\n  \x1b[0;31m~~~~~~~\n\x1b[0m"
            "======\n\x1b[0;36mnote:\x1b[0m remove one of the include directives, or break the cycle by moving "
            "shared content into a third file\n");
}

TEST_F(IncludeTest, SelfIncludeGoesOnWithTheNextDirective) {
  io.add_file("story/main.vesk", "include \"main.vesk\"\ninclude \"a.vesk\"\n");
  io.add_file("story/a.vesk", "fin");
  auto m = load();
  // The circle is reported once and the loader carries on: a.vesk from the second directive is
  // still loaded.
  EXPECT_EQ(messages(*m), (std::vector<std::string>{"main.vesk: Circular include: main.vesk -> main.vesk"}));
  EXPECT_EQ(paths(*m), (std::vector<std::string>{"main.vesk", "a.vesk"}));
}

// Including a file that has finished loading is no circle, so repeats pass silently. Both
// spellings of c.vesk, one with a backslash, lead to the same key, and c comes before b because a
// pulls it in first.
TEST_F(IncludeTest, DiamondAndRepeatsLoadOnce) {
  io.add_file("story/main.vesk", "include \"a.vesk\"\ninclude \"b.vesk\"\ninclude \"a.vesk\"\n");
  io.add_file("story/a.vesk", "include \"c.vesk\"");
  io.add_file("story/b.vesk", "include \"c.vesk\"\ninclude \".\\c.vesk\"");
  io.add_file("story/c.vesk", "fin");
  auto m = load();
  EXPECT_TRUE(m->diagnostics.empty());
  EXPECT_EQ(paths(*m), (std::vector<std::string>{"main.vesk", "a.vesk", "c.vesk", "b.vesk"}));
}

// Each failing directive gets its own diagnostic, so the two that name utlis.vesk give two. The
// message shows only the bare file name.
TEST_F(IncludeTest, MissingFilesSuggestSimilarNames) {
  io.add_file("story/main.vesk",
              "include \"./utlis.vesk\"\ninclude \"utlis.vesk\"\ninclude \"nothing.vesk\"\n"
              "include \"gone/x.vesk\"\ninclude \"utils.vesk\"\n");
  io.add_file("story/utils.vesk", "fin");
  io.add_file("story/intro.vesk", "fin");
  io.add_file("story/Nothing.vesk", "fin");
  io.add_file("story/nothinx.VESK", "fin");
  auto m = load();
  ASSERT_EQ(m->diagnostics.size(), 4u);
  const std::string note = "include paths are resolved relative to the file containing the directive";
  EXPECT_EQ(m->diagnostics[0].message, "Include file 'utlis.vesk' not found");
  // The suggestion keeps the "./" the directive was written with, so it can be pasted in as it
  // stands; the next directive has no prefix and gets none.
  EXPECT_EQ(m->diagnostics[0].help, "did you mean './utils.vesk'?");
  EXPECT_EQ(m->diagnostics[0].note, note);
  EXPECT_EQ(m->diagnostics[1].help, "did you mean 'utils.vesk'?");
  EXPECT_EQ(m->diagnostics[2].message, "Include file 'nothing.vesk' not found");
  EXPECT_FALSE(m->diagnostics[2].help.has_value());  // case-only twins and ".VESK" never count
  EXPECT_EQ(m->diagnostics[3].message, "Include file 'x.vesk' not found");
  EXPECT_FALSE(m->diagnostics[3].help.has_value());
  EXPECT_EQ(m->diagnostics[3].note, note);
  // Missing files stay registered without a source, and the parse adds nothing more.
  EXPECT_EQ(m->files.size(), 5u);
  // The five files are main, utlis, nothing, gone/x and utils; utlis is registered once although
  // two directives name it.
  EXPECT_FALSE(m->files.find("utlis.vesk")->source.has_value());
}

// The loader keeps a missing or unreadable file registered without text; the directive
// naming it then fails the parse of its file, and the loader's message stays the only one.
TEST_F(IncludeTest, AnIncludedFileWithoutTextFailsTheParseOfItsDirective) {
  // The two stories fail in different ways: gone.vesk does not exist, while chapters exists but is
  // a folder.
  io.add_file("missing/main.vesk", "include \"gone.vesk\"\n=== a {\n}\n");
  io.add_file("folder/main.vesk", "include \"chapters\"\n=== a {\n}\n");
  io.add_file("folder/chapters/one.vesk", "fin");
  for (std::string_view root : {"missing/main.vesk", "folder/main.vesk"}) {
    SCOPED_TRACE(root);
    auto module = Module::init(io, root);
    ASSERT_TRUE(module.ok());
    Module& m = **module;
    ASSERT_TRUE(loadSource(*m.root_file).ok());
    ASSERT_TRUE(load_includes(m, *m.root_file).ok());
    // The loader has already reported the include. The count must still be 1 after the parse, or
    // the user would see the same problem twice.
    ASSERT_EQ(m.diagnostics.size(), 1u);
    const Status parsed = parse_file(*m.root_file);
    // The error is read only from a failed status. A success is mapped to a different error, so
    // the comparison fails for it as well.
    EXPECT_EQ(parsed.ok() ? Error::Unexpected : parsed.error(), Error::ParserError);
    EXPECT_EQ(m.diagnostics.size(), 1u) << messages(m).back();
    ASSERT_EQ(m.root_file->statements.size(), 2u) << "the directive stands and the bough after it still parses";
    EXPECT_EQ(m.root_file->statements[0].kind(), StmtKind::include);
    EXPECT_EQ(m.root_file->statements[1].kind(), StmtKind::bough);
  }

  // Registered without text and never looked for: the parse says so itself.
  auto module = Module::init(io, "missing/main.vesk");
  ASSERT_TRUE(module.ok());
  ASSERT_TRUE(loadSource(*(*module)->root_file).ok());
  // Registers the path without trying to read it, and load_includes is skipped, so there is no
  // loader message for the parser to rely on.
  ASSERT_TRUE(module_add_file(**module, "gone.vesk").ok());
  EXPECT_FALSE(parse_file(*(*module)->root_file).ok());
  EXPECT_EQ(messages(**module), (std::vector<std::string>{"main.vesk: Include file 'gone.vesk' not found"}));
}

TEST_F(IncludeTest, MalformedDirectives) {
  // The first three directives and the bare word at the end are wrong. The word in the line
  // comment and the one inside the dialogue string are no directives and must add neither a file
  // nor a diagnostic.
  io.add_file("story/main.vesk", "include 42\ninclude name\ninclude \"{x}\"\n// include \"no.vesk\"\n:: \"include \"\ninclude");
  auto module = Module::init(io, "story/main.vesk");
  ASSERT_TRUE(module.ok());
  Module& m = **module;
  ASSERT_TRUE(loadSource(*m.root_file).ok());
  ASSERT_TRUE(load_includes(m, *m.root_file).ok());
  ASSERT_EQ(m.diagnostics.size(), 4u);
  // The second token is whatever stood where the path should be. A string with an interpolation
  // begins with its own tag, so it is not taken as a plain path.
  const TokenTag expected_other[] = {TokenTag::number, TokenTag::identifier, TokenTag::string_start, TokenTag::eof};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m.diagnostics[i].message, "'include' must be followed by a file path string");
    ASSERT_TRUE(m.diagnostics[i].other_token.has_value());
    EXPECT_EQ(m.diagnostics[i].other_token->tag, expected_other[i]);
  }
  EXPECT_EQ(m.files.size(), 1u);
}

// The word is looked for many bytes at a time before a file is scanned for directives:
// it is found at every place, after near misses, and as the text's last word.
TEST_F(IncludeTest, TheDirectiveIsFoundWhereverItStands) {
  // Taking ever longer prefixes moves the real word along one byte at a time and also cuts the
  // near misses at every length. The newline put before the word keeps it from joining onto the
  // prefix.
  constexpr std::string_view NEAR_MISSES = "inclu ie_incl_de includ nclude iiiiiie includx inclusion ";
  io.add_file("story/x.vesk", "fin\n");
  for (std::size_t padding = 0; padding <= NEAR_MISSES.size(); ++padding) {
    for (const bool last : {false, true}) {
      SCOPED_TRACE(::testing::Message() << padding << (last ? " last" : ""));
      const std::string root = "story/main" + std::to_string(padding) + (last ? "l" : "") + ".vesk";
      io.add_file(root, std::string(NEAR_MISSES.substr(0, padding)) + (last ? "\ninclude" : "\ninclude \"x.vesk\""));
      // The near misses are no valid story, so nothing is parsed here and the diagnostics counted
      // below come from the loader alone.
      const std::unique_ptr<Module> module = load_unparsed(root);
      ASSERT_NE(module, nullptr);
      const Module& m = *module;
      // With a path after it the word brings in x.vesk, which makes two files and no message. As
      // the last word it has no path, which leaves one file and one message.
      EXPECT_EQ(m.files.size(), last ? 1u : 2u);
      ASSERT_EQ(m.diagnostics.size(), last ? 1u : 0u);
      if (last) {
        EXPECT_EQ(m.diagnostics[0].message, "'include' must be followed by a file path string");
      }
    }
  }
}

// A large text is read and searched in pieces: the word split across two of them is
// found, and the lines counted on the way are the lines of the whole text.
TEST_F(IncludeTest, TheWordAndTheLinesAreFoundAcrossReadPieces) {
  constexpr std::size_t PIECE = 128 * 1024;
  io.add_file("story/x.vesk", "fin\n");
  // With pieces of 131072 bytes, a start at 131066 leaves six letters of the word in the first
  // piece and one in the second, and 131071 leaves one and six. The starts around these put the
  // whole word on one side.
  for (std::size_t before = PIECE - 8; before <= PIECE + 1; ++before) {
    SCOPED_TRACE(before);
    std::string text(before, '\n');
    // Every third byte becomes an x, which gives a mix of filled and empty lines. The bound leaves
    // the last filler byte a newline, so the directive starts a line of its own.
    for (std::size_t at = 0; at + 1 < before; at += 3) text[at] = 'x';
    text += "include \"x.vesk\"\n:: \"end\"\n";
    const std::string root = "story/big" + std::to_string(before) + ".vesk";
    io.add_file(root, text);
    const std::unique_ptr<Module> module = load_unparsed(root);
    ASSERT_NE(module, nullptr);
    Module& m = *module;
    EXPECT_EQ(m.files.size(), 2u);
    (void)parse_file(*m.root_file);
    // The filler may well fail to parse, which is why the status is ignored; the tree with its
    // line table has to be there all the same.
    ASSERT_NE(m.root_file->tree, nullptr);
    EXPECT_EQ(m.root_file->tree->line_count, count_line_starts(text));
    EXPECT_EQ(m.root_file->tree->line_of(static_cast<std::uint32_t>(text.size() - 1)), count_line_starts(text) - 1);
  }
}

// The folder exists only because a file was added below it. The read error's name ends the
// message, and the directive after it is still followed.
TEST_F(IncludeTest, UnreadableIncludeIsADiagnostic) {
  io.add_file("story/main.vesk", "include \"chapters\"\ninclude \"ok.vesk\"\n");
  io.add_file("story/chapters/one.vesk", "fin");
  io.add_file("story/ok.vesk", "fin");
  auto m = load();
  EXPECT_EQ(messages(*m), (std::vector<std::string>{"main.vesk: Include file 'chapters' could not be read: IsDir"}));
  EXPECT_TRUE(m->files.find("ok.vesk")->parsed);
}

TEST_F(IncludeTest, OnlyRegularFilesAreRead) {
  // A FIFO or a device would block the read (or never end); it is refused before any, also
  // when a link leads to it.
  io.add_file("story/main.vesk", "include \"pipe.vesk\"\ninclude \"linked.vesk\"\ninclude \"ok.vesk\"\n");
  io.add_special("story/pipe.vesk");
  io.add_link_to_special("story/linked.vesk");
  io.add_file("story/ok.vesk", "fin");
  auto m = load();
  EXPECT_EQ(messages(*m), (std::vector<std::string>{
                              "main.vesk: Include file 'pipe.vesk' could not be read: NotRegularFile",
                              "main.vesk: Include file 'linked.vesk' could not be read: NotRegularFile",
                          }));
  // The messages alone would not show whether a read was tried first; this counter does.
  EXPECT_EQ(io.special_reads(), 0);
  EXPECT_TRUE(m->files.find("ok.vesk")->parsed);
}

// Each file includes the next, and the last one names f150.vesk, which does not exist. The chain
// is cut long before that, so the depth error is the only diagnostic and no missing file is
// reported.
TEST_F(IncludeTest, DeepIncludeChainsStop) {
  for (int i = 0; i < 150; ++i) {
    io.add_file("story/f" + std::to_string(i) + ".vesk", "include \"f" + std::to_string(i + 1) + ".vesk\"");
  }
  auto m = load("story/f0.vesk");
  ASSERT_EQ(m->diagnostics.size(), 1u);
  EXPECT_EQ(m->diagnostics[0].message, "Includes nested too deeply (more than 100 files)");
}

TEST_F(IncludeTest, ResolvesRelativeToTheIncludingFile) {
  auto module = Module::init(io, "./main.vesk");
  ASSERT_TRUE(module.ok());
  Module& m = **module;
  // None of the files in these cases is added to `io`: a path is resolved from the including
  // file's key and the written text, without the target having to exist.
  SourceFile* one = *module_add_file(m, "chapters/one.vesk");
  // A path starts from the folder of the file that includes it. From chapters/one.vesk two steps
  // up leave the root's folder by one level, so "../up.vesk" keeps one "..", and backslashes
  // become slashes. An absolute path stays as written.
  const std::tuple<const SourceFile*, std::string_view, std::string_view> cases[] = {
      {m.root_file, "./utils.vesk", "utils.vesk"},
      {m.root_file, "a\\b.vesk", "a/b.vesk"},
      {one, "two.vesk", "chapters/two.vesk"},
      {one, "../main.vesk", "main.vesk"},
      {one, "..\\..\\up.vesk", "../up.vesk"},
      {one, "/abs/x.vesk", "/abs/x.vesk"},
  };
  for (auto [file, written, expected] : cases) {
    SCOPED_TRACE(std::string(written));
    EXPECT_EQ(*resolve_include_path(m, *file, written), expected);
  }
  EXPECT_EQ(format_unresolved_include("x"), "Could not resolve include path 'x'");

  // Under a named root folder a path that leaves the story and comes back in gets the
  // same key as the plain spelling.
  io.add_file("stories/main.vesk", "");
  auto named = Module::init(io, "stories/main.vesk");
  ASSERT_TRUE(named.ok());
  Module& n = **named;
  SourceFile* chapter = *module_add_file(n, "chapters/one.vesk");
  SourceFile* outside = *module_add_file(n, "../common/x.vesk");
  // From stories/chapters, "../../stories/main.vesk" climbs out of the root folder and names it
  // again, which comes to stories/main.vesk and so the key main.vesk. A file that really lies
  // outside keeps its leading "..", and its own includes start from there.
  const std::tuple<const SourceFile*, std::string_view, std::string_view> named_cases[] = {
      {n.root_file, "chapters/one.vesk", "chapters/one.vesk"},
      {n.root_file, "../stories/chapters/one.vesk", "chapters/one.vesk"},
      {chapter, "../../stories/main.vesk", "main.vesk"},
      {chapter, "..\\..\\stories\\main.vesk", "main.vesk"},
      {chapter, "../../common/x.vesk", "../common/x.vesk"},
      {outside, "y.vesk", "../common/y.vesk"},
      {outside, "../stories/main.vesk", "main.vesk"},
      {n.root_file, "/abs/x.vesk", "/abs/x.vesk"},
  };
  for (auto [file, written, expected] : named_cases) {
    SCOPED_TRACE(std::string(file->path) + " includes " + std::string(written));
    EXPECT_EQ(*resolve_include_path(n, *file, written), expected);
  }
}

// If the path were not folded back to the key main.vesk, the root would be loaded a second time
// under another name, and the circle would be noticed late or not at all.
TEST_F(IncludeTest, ACycleSpelledThroughTheParentFolderIsFound) {
  io.add_file("story/main.vesk", "include \"chapters/one.vesk\"\n");
  io.add_file("story/chapters/one.vesk", "include \"../../story/main.vesk\"\n");
  auto m = load();
  EXPECT_EQ(messages(*m),
            (std::vector<std::string>{"chapters/one.vesk: Circular include: main.vesk -> one.vesk -> main.vesk"}));
  EXPECT_EQ(paths(*m), (std::vector<std::string>{"main.vesk", "chapters/one.vesk"}));
}

}  // namespace include_loader_test
}  // namespace bh::lang
