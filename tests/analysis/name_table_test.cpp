#include "analysis/name_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis_fixture.h"
#include "analysis/completion_source.h"
#include "analysis/symbol_index.h"

namespace bh::analysis::test {
namespace name_table_test {

class NameTableTest : public ProjectFolder {
 protected:
  // An index made from nothing over the files as they stand.
  SymbolIndex fresh(const std::vector<std::string>& files) {
    SymbolIndex made(io());
    for (const std::string& file : files) made.index_file(file);
    return made;
  }

  // Every definition of the index by walking its files, in path then list order.
  static std::vector<std::pair<std::string, DefinitionKind>> walked(const SymbolIndex& index) {
    std::vector<std::pair<std::string, DefinitionKind>> all;
    for (const auto& [path, symbols] : index.files()) {
      for (const Definition& definition : symbols.definitions) all.emplace_back(definition.name, definition.kind);
    }
    return all;
  }

  static std::vector<std::pair<std::string, DefinitionKind>> offered(const SymbolIndex& index) {
    std::vector<std::pair<std::string, DefinitionKind>> all;
    for (const editor::CompletionDefinition& definition : IndexCompletionSource(index).definitions("", {}, 0)) {
      all.emplace_back(std::string(definition.name), static_cast<DefinitionKind>(definition.kind));
    }
    return all;
  }

  SymbolIndex index{io()};
};

// The table follows each file as it is indexed again, dropped, added or moved to another
// path, and ends as a table made from nothing over the same files.
TEST_F(NameTableTest, AgreesWithAFreshBuildAfterEveryChange) {
  const std::string a = write("a.vesk", "var gold = 1\nfn pay(x) {\n  return x\n}\nenum Mood { calm, cross }\n");
  const std::string b = write("b.vesk", "var gold = 2\nclass Lamp {\n  oil = 1\n}\n=== HALL {\n  -> HALL\n}\n");
  const std::string c = write("c.vesk", "const limit = 3\nenum Mood { glad }\n");
  for (const std::string& file : {a, b, c}) index.index_file(file);
  EXPECT_TRUE(index.names() == fresh({a, b, c}).names());

  write("b.vesk", "var silver = 2\nvar gold = 5\n");
  index.index_file(b);
  EXPECT_TRUE(index.names() == fresh({a, b, c}).names());

  // Stored over what the file had, as a filing slice does: the same names in the same
  // order are pointed at the new records, other names replace the old ones.
  index.store_file(b, collect_file_symbols(io(), "var silver = 7\nvar gold = 8\n"));
  write("b.vesk", "var silver = 7\nvar gold = 8\n");
  EXPECT_TRUE(index.names() == fresh({a, b, c}).names());
  EXPECT_EQ(index.find_definition("gold"), &index.file(a)->definitions[0]);
  EXPECT_EQ(index.find_definition_site("silver").definition, &index.file(b)->definitions[0]);
  index.store_file(b, collect_file_symbols(io(), "var gold = 8\nvar copper = 1\n"));
  write("b.vesk", "var gold = 8\nvar copper = 1\n");
  EXPECT_TRUE(index.names() == fresh({a, b, c}).names());
  EXPECT_EQ(index.find_definition("silver"), nullptr);
  // As many names, some of them others: a new `gold` comes after the first file's, a new
  // `copper` before the one kept after it.
  write("b.vesk", "var tin = 8\nvar gold = 1\nvar copper = 4\n");
  index.index_file(b);
  index.store_file(b, collect_file_symbols(io(), "var gold = 8\nvar copper = 1\nvar copper = 4\n"));
  write("b.vesk", "var gold = 8\nvar copper = 1\nvar copper = 4\n");
  EXPECT_TRUE(index.names() == fresh({a, b, c}).names());
  EXPECT_EQ(index.find_definition_site("copper").definition, &index.file(b)->definitions[1]);
  EXPECT_EQ(index.find_definition("tin"), nullptr);

  index.unindex_file(a);
  EXPECT_TRUE(index.names() == fresh({b, c}).names());
  EXPECT_EQ(index.find_definition("gold"), &index.file(b)->definitions[0]);

  const std::string d = write("d.vesk", "var gold = 9\nclass Lamp {\n  fn light() {\n  }\n}\n");
  index.index_file(d);
  EXPECT_TRUE(index.names() == fresh({b, c, d}).names());

  // A file renamed on disk: its lists move to the new path.
  std::filesystem::rename(c, path("0.vesk"));
  std::optional<FileSymbols> moved = index.take_file(c);
  ASSERT_TRUE(moved.has_value());
  index.store_file(path("0.vesk"), std::move(*moved));
  EXPECT_TRUE(index.names() == fresh({path("0.vesk"), b, d}).names());

  // Emptied, the file leaves nothing behind.
  write("d.vesk", "");
  index.index_file(d);
  EXPECT_TRUE(index.names() == fresh({path("0.vesk"), b}).names());
  EXPECT_EQ(index.names().definition_count(), walked(index).size());
}

// Lookups by name answer what a walk over the files in path order would: the first file's
// definition wins, and the first of a kind is found past other kinds of the name.
TEST_F(NameTableTest, LookupsFindTheFirstInPathOrder) {
  const std::string b = write("b.vesk", "var Lamp = 1\nclass Lamp {\n  oil = 1\n}\nenum Mood { glad }\n");
  const std::string a = write("a.vesk", "var gold = 1\nenum Mood { calm, cross }\n");
  const std::string c = write("c.vesk", "var gold = 3\nclass Lamp {\n  wick = 2\n}\n");
  for (const std::string& file : {b, c, a}) index.index_file(file);

  const NameSite gold = index.find_definition_site("gold");
  ASSERT_NE(gold.definition, nullptr);
  EXPECT_EQ(*gold.path, a);
  EXPECT_EQ(gold.definition->line, 1u);
  EXPECT_EQ(index.find_definition("Lamp")->kind, DefinitionKind::variable);
  ASSERT_NE(index.find_class_members("Lamp"), nullptr);
  EXPECT_EQ(index.find_class_members("Lamp")->fields, std::vector<std::string>{"oil"});
  ASSERT_NE(index.find_enum_values("Mood"), nullptr);
  EXPECT_EQ(index.find_enum_values("Mood")->values, (std::vector<std::string>{"calm", "cross"}));
  EXPECT_EQ(index.find_definition("nothing"), nullptr);

  const IndexCompletionSource source(index);
  EXPECT_EQ(offered(index), walked(index));
  EXPECT_EQ(source.enum_values("Mood"), (std::vector<std::string_view>{"calm", "cross"}));
  ASSERT_TRUE(source.class_members("Lamp").has_value());
  EXPECT_EQ(source.class_members("Lamp")->fields, std::vector<std::string_view>{"oil"});

  // The first file goes: the next one in path order answers.
  index.unindex_file(a);
  EXPECT_EQ(*index.find_definition_site("gold").path, c);
  EXPECT_EQ(index.find_enum_values("Mood")->values, std::vector<std::string>{"glad"});
  EXPECT_EQ(offered(index), walked(index));
}

}  // namespace name_table_test
}  // namespace bh::analysis::test
