#include "analysis/symbol_index.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/analysis_fixture.h"
#include "analysis/completion_source.h"

namespace bh::analysis::test {
namespace symbol_index_test {

class SymbolIndexTest : public ProjectFolder {
 protected:
  SymbolIndex index{io()};
};

TEST_F(SymbolIndexTest, IndexingAgainReplacesWhatTheFileHad) {
  const std::string file = write("a.vesk", "var gold = 1\n=== HALL {\n  :Butler: \"Hello.\"\n}\n");
  index.index_file(file);
  const std::size_t once = index.file(file)->definitions.size();
  const std::size_t bytes = index.memory_bytes();
  index.index_file(file);
  EXPECT_EQ(index.file(file)->definitions.size(), once);
  EXPECT_EQ(index.memory_bytes(), bytes);

  write("a.vesk", "var silver = 2\n");
  index.index_file(file);
  ASSERT_EQ(index.file(file)->definitions.size(), 1u);
  EXPECT_EQ(index.file(file)->definitions[0].name, "silver");
  EXPECT_FALSE(index.is_speaker("Butler"));
}

TEST_F(SymbolIndexTest, AnEmptyFileLeavesTheIndexAndItsSpeakersWithIt) {
  const std::string file = write("a.vesk", ":Butler: \"Hello.\"\n");
  index.index_file(file);
  EXPECT_TRUE(index.is_speaker("Butler"));
  write("a.vesk", "");
  index.index_file(file);
  EXPECT_EQ(index.file(file), nullptr);
  EXPECT_FALSE(index.is_speaker("Butler"));
}

TEST_F(SymbolIndexTest, ASpeakerStaysWhileAnyFileNamesIt) {
  const std::string a = write("a.vesk", ":Butler: \"One.\"\n:Butler: \"Two.\"\n:Maid: \"Three.\"\n");
  const std::string b = write("b.vesk", ":Butler: \"Four.\"\n");
  index.index_file(a);
  index.index_file(b);
  EXPECT_EQ(index.speaker_names(), (std::vector<std::string_view>{"Butler", "Maid"}));
  index.unindex_file(a);
  EXPECT_EQ(index.speaker_names(), (std::vector<std::string_view>{"Butler"}));
  index.unindex_file(b);
  EXPECT_TRUE(index.speaker_names().empty());
}

TEST_F(SymbolIndexTest, TheFirstFileInPathOrderWinsALookup) {
  const std::string b = write("b.vesk", "enum Mood { Calm }\nclass Suspect { name = \"b\" }\nvar gold = 2\n");
  const std::string a = write("a.vesk", "enum Mood { Furious, Calm }\nclass Suspect { age = 3 }\nvar gold = 1\n");
  index.index_file(b);
  index.index_file(a);
  ASSERT_NE(index.find_definition("gold"), nullptr);
  EXPECT_EQ(index.find_definition("gold")->line, 3u);
  EXPECT_EQ(index.file(a)->definitions[2].name, "gold");
  EXPECT_EQ(index.find_enum_values("Mood")->values.front(), "Furious");
  EXPECT_EQ(index.find_class_members("Suspect")->fields, (std::vector<std::string>{"age"}));
  EXPECT_EQ(index.find_enum_values("Suspect"), nullptr);
  EXPECT_EQ(index.find_class_members("Mood"), nullptr);
  EXPECT_EQ(index.find_definition("silver"), nullptr);
  index.unindex_file(a);
  EXPECT_EQ(index.find_class_members("Suspect")->fields, (std::vector<std::string>{"name"}));
}

TEST_F(SymbolIndexTest, OnlyTheFileItselfIsWalkedEvenWithAMissingInclude) {
  const std::string file = write("a.vesk", "include \"missing.vesk\"\nvar gold = 1\n=== HALL { oops oops }\nvar late = 2\n");
  index.index_file(file);
  std::vector<std::string> names;
  for (const Definition& definition : index.file(file)->definitions) names.push_back(definition.name);
  EXPECT_NE(std::find(names.begin(), names.end(), "gold"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "late"), names.end());
}

// A file's top-level names are the story's only where the story reads it at its top
// level: taken first (in reading order, depth first) by an include in a bough, a choice or
// a switch's prong, its names are not known at the top level, so go to definition, hover and
// completion do not offer them, as the compiler reports "Unknown name" there. A later
// include of the file stands for nothing, and another story that reads it at its top
// level knows its names. The rule follows the files' includes as they change.
TEST_F(SymbolIndexTest, ANameIsKnownOnlyWhereTheStoryReadsItsFileAtTheTopLevel) {
  struct Case {
    const char* name;
    std::string main;
    std::string other;  // "other.vesk", a second root
    bool known;
    std::uint32_t inside = 0;  // a line of "main.vesk" in the body that reads the file, if it is hidden
  };
  const Case cases[] = {
      {"at the top level", "include \"parts/lib.vesk\"\nhelper()\n", "", true},
      {"in a top-level if", "if true {\n  include \"parts/lib.vesk\"\n}\nhelper()\n", "", true},
      {"in a bough", "=== B {\n  include \"parts/lib.vesk\"\n}\nhelper()\n", "", false, 2},
      {"in a choice", "=== B {\n  fork {\n    ~ \"go\" {\n      include \"parts/lib.vesk\"\n    }\n  }\n}\n", "", false, 4},
      {"in a block", "{\n  include \"parts/lib.vesk\"\n}\nhelper()\n", "", true},
      {"in a switch's prong", "switch 1 {\n  1: include \"parts/lib.vesk\"\n}\nhelper()\n", "", false, 2},
      {"in a bough, then at the top level", "=== B {\n  include \"parts/lib.vesk\"\n}\ninclude \"parts/lib.vesk\"\n", "",
       false, 2},
      {"through a file included in a bough", "=== B {\n  include \"parts/mid.vesk\"\n}\n", "", false, 2},
      {"in a bough here, at the top level in another story", "=== B {\n  include \"parts/lib.vesk\"\n}\n",
       "include \"parts/lib.vesk\"\n", true},
  };
  const std::string lib = write("parts/lib.vesk", "fn helper || {\n}\n");
  const std::string mid = path("parts/mid.vesk");
  const IndexCompletionSource completion(index);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string main = write("main.vesk", c.main);
    index.index_file(lib);
    // Read by itself, it would be a story of its own that reads the library at its top level.
    const bool through_mid = c.main.find("mid.vesk") != std::string::npos;
    if (through_mid) index.index_file(write("parts/mid.vesk", "include \"lib.vesk\"\n"));
    index.index_file(main);
    if (!c.other.empty()) index.index_file(write("other.vesk", c.other));
    const NameSite site = index.find_definition_site("helper");
    EXPECT_EQ(site.definition != nullptr, c.known);
    EXPECT_EQ(index.hides_names(lib), !c.known);
    EXPECT_NE(index.find_definition_site("helper", lib).definition, nullptr) << "the file's own names, in the file";
    const std::vector<editor::CompletionDefinition> offered = completion.definitions("hel", {}, 0);
    EXPECT_EQ(offered.size(), c.known ? 1u : 0u);
    // Outside the body that reads it, the story's top level does not know it either.
    EXPECT_EQ(index.find_definition_site("helper", main, 100).definition != nullptr, c.known);
    EXPECT_EQ(completion.definitions("hel", main, 100).size(), c.known ? 1u : 0u);
    if (c.inside != 0) {
      // Inside it, the file's text stands there: its names are known.
      EXPECT_NE(index.find_definition_site("helper", main, c.inside).definition, nullptr) << "in the reading body";
      EXPECT_EQ(completion.definitions("hel", main, c.inside).size(), 1u) << "in the reading body";
      if (through_mid) {
        EXPECT_NE(index.find_definition_site("helper", mid, 1).definition, nullptr) << "read in the same body";
      }
    }
    EXPECT_FALSE(index.hides_names(main)) << "a root's names are the story's";
    index.unindex_file(path("other.vesk"));
    index.unindex_file(mid);
  }
}

TEST_F(SymbolIndexTest, AChoiceOrForkWithAMadeUpIdIsOfferedAndFoundByNoName) {
  // The unnamed choice and fork get a new ID at every parse: no source can name them.
  const std::string file = write("start.vesk",
                                 "=== START {\n"
                                 "  fork {\n"
                                 "    ~ \"Go\" {\n    }\n"
                                 "    ~ stay \"Stay\" {\n    }\n"
                                 "    ~ \"Wait\" @AAAAAAAA-BBBBBBBB {\n    }\n"
                                 "  }\n"
                                 "}\n");
  index.index_file(file);
  const IndexCompletionSource completion(index);
  std::vector<std::string> offered;
  for (const editor::CompletionDefinition& definition : completion.definitions("START.", file, 3)) {
    offered.emplace_back(definition.name);
  }
  EXPECT_EQ(offered, (std::vector<std::string>{"START.stay", "START.AAAAAAAA-BBBBBBBB"}));
  EXPECT_NE(index.find_definition_site("START.stay").definition, nullptr);
  EXPECT_NE(index.find_definition_site("START.AAAAAAAA-BBBBBBBB").definition, nullptr);
  // Each made-up name is still a flow path of the file, for references, rename and the flow.
  std::size_t made_up = 0;
  for (const Definition& definition : index.file(file)->definitions) {
    if (!definition.made_up_name) continue;
    ++made_up;
    EXPECT_EQ(definition.kind, DefinitionKind::flow_path);
    EXPECT_EQ(index.find_definition_site(definition.name).definition, nullptr) << definition.name;
  }
  EXPECT_EQ(made_up, 2u) << "the unnamed fork and the unnamed choice";
}

TEST_F(SymbolIndexTest, AFileThatCannotBeReadIsLoggedAndLeftOut) {
  index.index_file(path("missing/a.vesk"));
  std::filesystem::create_directories(path("folder.vesk"));
  index.index_file(path("folder.vesk"));
  EXPECT_TRUE(index.files().empty());
  const std::vector<std::string> lines = logged();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[warning] [vesk] SymbolIndex Module.init " + path("missing/a.vesk") + ": FileNotFound");
  EXPECT_EQ(lines[1], "[warning] [vesk] SymbolIndex loadSource " + path("folder.vesk") + ": IsDir");
}

TEST_F(SymbolIndexTest, UnindexingAnUnknownFileChangesNothing) {
  const std::string file = write("a.vesk", ":Butler: \"Hello.\"\n");
  index.index_file(file);
  const std::size_t bytes = index.memory_bytes();
  index.unindex_file(path("other.vesk"));
  EXPECT_EQ(index.memory_bytes(), bytes);
  EXPECT_TRUE(index.is_speaker("Butler"));
}

TEST_F(SymbolIndexTest, LiveSpansReplaceTheFilesSpansSorted) {
  const std::string file = write("a.vesk", "var gold = 1\n");
  index.index_file(file);
  index.replace_spans(file, {{3, 0, 2, SpanKind::variable}, {1, 4, 1, SpanKind::function}, {1, 0, 1, SpanKind::class_}});
  EXPECT_EQ(index.file(file)->spans, (std::vector<SymbolSpan>{{1, 0, 1, SpanKind::class_},
                                                                {1, 4, 1, SpanKind::function},
                                                                {3, 0, 2, SpanKind::variable}}));
  EXPECT_EQ(index.file(file)->definitions.size(), 1u);
  // An unsaved document the index does not know yet gets an entry of its spans.
  index.replace_spans(path("new.vesk"), {{0, 0, 1, SpanKind::variable}});
  EXPECT_NE(index.file(path("new.vesk")), nullptr);
}

}  // namespace symbol_index_test
}  // namespace bh::analysis::test
