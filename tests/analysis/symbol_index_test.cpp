#include "analysis/symbol_index.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/analysis_fixture.h"

namespace bh::analysis::test {
namespace {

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

}  // namespace
}  // namespace bh::analysis::test
