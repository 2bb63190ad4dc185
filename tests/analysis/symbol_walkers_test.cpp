/*
 * Checks what collect_file_symbols finds in one source text: definitions, outline, scoped
 * variables, spans, speakers and includes. Each test passes a small story to collect, then has a
 * helper turn one list of the result into lines of text, so a mismatch prints readable lines. The
 * tests share no state. Two ways of counting meet here: definitions, scopes and outline nodes
 * count lines from 1, as do definition columns, while spans count both lines and columns from 0.
 * In "=== START" the name is therefore at 1:5 as a definition and at 0:4 as a span.
 */
#include "analysis/symbol_walkers.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "analysis/symbol_index.h"
#include "io/io.h"

namespace bh::analysis {
namespace symbol_walkers_test {

const char* kind_name(DefinitionKind kind) {
  switch (kind) {
    case DefinitionKind::variable: return "variable";
    case DefinitionKind::function: return "function";
    case DefinitionKind::class_: return "class";
    case DefinitionKind::enum_: return "enum";
    case DefinitionKind::bough: return "bough";
    case DefinitionKind::flow_path: return "flow_path";
  }
  // Reached only by a value that no case names; it then shows as "?" in the compared line.
  return "?";
}

const char* span_name(SpanKind kind) {
  switch (kind) {
    case SpanKind::variable: return "variable";
    case SpanKind::function: return "function";
    case SpanKind::parameter: return "parameter";
    case SpanKind::class_: return "class";
    case SpanKind::enum_: return "enum";
    case SpanKind::bough: return "bough";
    case SpanKind::speaker: return "speaker";
    case SpanKind::divert_target: return "divert_target";
  }
  return "?";
}

// One line per definition, in the order the walker stored them. The optional parts follow in a
// fixed order: parameters, hint, value text, const, line ID. An expected string must keep that
// order, as in "variable LIMIT 1:7 hint=5 const".
std::vector<std::string> definitions(const FileSymbols& symbols) {
  std::vector<std::string> out;
  for (const Definition& d : symbols.definitions) {
    std::string line = fmt::format("{} {} {}:{}", kind_name(d.kind), d.name, d.line, d.column);
    if (!d.parameters.empty()) line += fmt::format(" ({})", fmt::join(d.parameters, ", "));
    // The hint is printed as the enumerator's integer, so renumbering that enum changes the
    // expected strings below.
    if (d.has_value) line += fmt::format(" hint={}", static_cast<int>(d.value_hint));
    if (!d.value_text.empty()) line += " of " + d.value_text;
    if (!d.is_mutable) line += " const";
    if (d.line_id) line += fmt::format(" @{}", d.line_id->text());
    out.push_back(line);
  }
  return out;
}

// Writes a node before its children, two spaces deeper per level, so the flat list still shows the
// nesting. A node that is not a bough is written as a fork.
void describe_node(const SymbolNode& node, std::vector<std::string>& out, int depth) {
  out.push_back(fmt::format("{}{} {} {}-{}", std::string(2 * depth, ' '), node.kind == SymbolNode::Kind::bough ? "bough" : "fork",
                            node.path, node.first_line, node.last_line));
  for (const auto& child : node.children) {
    // The link back to the parent is checked here, so each test that asks for an outline also
    // checks its links.
    EXPECT_EQ(child->parent, &node);
    describe_node(*child, out, depth + 1);
  }
}

std::vector<std::string> outline(const FileSymbols& symbols) {
  std::vector<std::string> out;
  for (const auto& node : symbols.outline) {
    EXPECT_EQ(node->parent, nullptr);
    describe_node(*node, out, 0);
  }
  return out;
}

std::vector<std::string> scoped(const FileSymbols& symbols) {
  std::vector<std::string> out;
  for (const ScopedVariable& v : symbols.scoped_variables) {
    out.push_back(fmt::format("{} {} @{} in {}-{}{}", kind_name(v.kind), v.name, v.declaration_line, v.scope_first_line,
                              v.scope_last_line, v.value_text.empty() ? "" : " of " + v.value_text));
  }
  return out;
}

std::vector<std::string> spans(const FileSymbols& symbols) {
  std::vector<std::string> out;
  for (const SymbolSpan& s : symbols.spans) {
    out.push_back(fmt::format("{} {}:{}+{}", span_name(s.kind), s.line, s.column, s.length));
  }
  return out;
}

// Parses the text alone: no file path is passed, so an include in it has no folder to start from.
FileSymbols collect(std::string_view text) { return collect_file_symbols(io::system_io(), text); }

using Lines = std::vector<std::string>;

TEST(SymbolWalkersTest, ATopLevelBoughIsADefinitionAndAFlowPath) {
  const FileSymbols symbols = collect("=== START @AAAAAAAA-BBBBBBBB {\n  :: \"Hello.\"\n  => HALL\n}\n");
  // One bough gives two definitions at the same place, and the written line ID belongs to the flow
  // path only.
  EXPECT_EQ(definitions(symbols), (Lines{"bough START 1:5", "flow_path START 1:5 @AAAAAAAA-BBBBBBBB"}));
  EXPECT_EQ(outline(symbols), (Lines{"bough START 1-3"}));
  EXPECT_EQ(spans(symbols), (Lines{"bough 0:4+5", "divert_target 2:5+4"}));
}

TEST(SymbolWalkersTest, ANestedBoughIsOnlyAFlowPathUnderItsParent) {
  const FileSymbols symbols = collect(
      "=== ESTATE {\n"
      "  :: \"Gates.\"\n"
      "  === MAZE {\n"
      "    :: \"Hedges.\"\n"
      "  }\n"
      "  fork PATHS {\n"
      "    ~ \"Left\" {}\n"
      "  }\n"
      "}\n"
      "=> ESTATE.MAZE\n");
  // Only kind and name are compared, since the unnamed choice has an ID that no expected text can
  // hold in advance.
  Lines names;
  for (const Definition& d : symbols.definitions) names.push_back(fmt::format("{} {}", kind_name(d.kind), d.name));
  EXPECT_EQ(names[0], "bough ESTATE");
  EXPECT_EQ(names[1], "flow_path ESTATE");
  EXPECT_EQ(names[2], "flow_path ESTATE.MAZE");
  EXPECT_EQ(names[3], "flow_path ESTATE.PATHS");
  ASSERT_EQ(names.size(), 5u);
  EXPECT_TRUE(names[4].starts_with("flow_path ESTATE.PATHS."));  // the unnamed choice, by its line ID
  EXPECT_EQ(outline(symbols), (Lines{"bough ESTATE 1-6", "  bough ESTATE.MAZE 3-4", "  fork ESTATE.PATHS 6-6"}));
  // One span per segment of the divert, each at its own column.
  const Lines all = spans(symbols);
  // The divert is on the last source line, so sorting puts its spans at the end. ESTATE starts at
  // column 3 and is 6 long; after the dot, MAZE starts at 3 + 6 + 1 = 10.
  EXPECT_EQ(all[all.size() - 2], "divert_target 9:3+6");
  EXPECT_EQ(all.back(), "divert_target 9:10+4");
}

// An include adds nothing to the outline and the walk goes on past it, in the editor's
// own parse of a document (which has no path to include from): the bough around it is
// drawn and outlined whole. Where it stands says whether the file it takes is read at the
// top level.
TEST(SymbolWalkersTest, ABoughThatIncludesAFileIsOutlinedWhole) {
  // Each case holds one include, and top_level is the answer expected for the place where it
  // stands. A bough, a choice and a function body make it false; a plain block leaves it true.
  struct Case {
    const char* name;
    std::string text;
    Lines outline;
    Lines bough_spans;
    bool top_level;
  };
  const Case cases[] = {
      {"in a bough", "=== START {\n  include \"a.vesk\"\n  :: \"x\"\n}\n", {"bough START 1-3"}, {"bough 0:4+5"}, false},
      {"in a nested bough", "=== OUTER {\n  === INNER {\n    include \"a.vesk\"\n  }\n}\n",
       {"bough OUTER 1-2", "  bough OUTER.INNER 2-3"}, {"bough 0:4+5", "bough 1:6+5"}, false},
      {"in a choice", "=== B {\n  fork F {\n    ~ \"go\" {\n      include \"a.vesk\"\n      fin\n    }\n  }\n}\n",
       {"bough B 1-2", "  fork B.F 2-2"}, {"bough 0:4+1"}, false},
      {"in a function", "fn f || {\n  include \"a.vesk\"\n}\n=== D {\n}\n", {"bough D 4-4"}, {"bough 3:4+1"}, false},
      {"in a block", "{\n  include \"a.vesk\"\n}\n=== D {\n}\n", {"bough D 4-4"}, {"bough 3:4+1"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileSymbols symbols = collect(c.text);
    EXPECT_EQ(outline(symbols), c.outline);
    Lines boughs;
    for (const std::string& span : spans(symbols)) {
      // Other kinds are dropped, such as the function name's span in the function case, so the
      // list holds boughs alone.
      if (span.starts_with("bough ")) boughs.push_back(span);
    }
    EXPECT_EQ(boughs, c.bough_spans);
    ASSERT_EQ(symbols.includes.size(), 1u);
    EXPECT_EQ(symbols.includes[0].path, "a.vesk");
    EXPECT_EQ(symbols.includes[0].top_level, c.top_level);
  }
}

TEST(SymbolWalkersTest, AnUnnamedChoiceIsNamedByItsLineId) {
  const FileSymbols symbols = collect("=== FOUNTAIN {\n  ~ \"Drink\" @CCCCCCCC-DDDDDDDD {\n    :: \"Cold.\"\n  }\n}\n");
  // The second entry is taken from the result itself, so its text is not tested here. The choice
  // has no name, so its position is that of the "~", column 3, and its written ID becomes the last
  // part of its path.
  EXPECT_EQ(definitions(symbols), (Lines{"bough FOUNTAIN 1:5", definitions(symbols)[1],
                                         "flow_path FOUNTAIN.CCCCCCCC-DDDDDDDD 2:3 @CCCCCCCC-DDDDDDDD"}));
}

TEST(SymbolWalkersTest, ParametersAreSpansOfTheirOwnKindInsideTheirFunction) {
  const FileSymbols symbols = collect(
      "fn sum |x, y| {\n"
      "  return x + y\n"
      "}\n"
      "var x = sum(1, 2)\n");
  // The parameter x and the top-level variable x share a name but stay apart: the definitions hold
  // the variable, the scoped list holds the parameter.
  EXPECT_EQ(definitions(symbols), (Lines{"function sum 1:4 (x, y)", "variable x 4:5 hint=7"}));
  EXPECT_EQ(scoped(symbols), (Lines{"variable x @1 in 1-2", "variable y @1 in 1-2"}));
  // The names between the bars get no span; only their uses in the body do. On the last line x is
  // outside the function, so it is a variable again.
  EXPECT_EQ(spans(symbols), (Lines{"function 0:3+3", "parameter 1:9+1", "parameter 1:13+1", "variable 3:4+1",
                                   "function 3:8+3"}));
}

TEST(SymbolWalkersTest, ASpeakerSpanStartsAfterTheOpeningColon) {
  const FileSymbols symbols = collect("=== HALL {\n  :Detective: \"A curious place.\"\n}\n");
  EXPECT_EQ(symbols.speaker_names, (std::vector<std::string>{"Detective"}));
  EXPECT_EQ(spans(symbols), (Lines{"bough 0:4+4", "speaker 1:3+9"}));
  // The speaker's name is not counted as an identifier use; the bough's name is. The size is
  // tested first so that the index is valid.
  EXPECT_TRUE(symbols.identifier_uses.size() == 1 && symbols.identifier_uses[0].name == "HALL");
}

TEST(SymbolWalkersTest, DeclarationsInsideBoughsAndBlocksAreScoped) {
  const FileSymbols symbols = collect(
      "const LIMIT = 3\n"
      "var gold = 10\n"
      "=== HALL {\n"
      "  var torch = true\n"
      "  for 0..LIMIT |step| {\n"
      "    var count = List{}\n"
      "  }\n"
      "  if gold > 5 {\n"
      "    var torch = \"lit\"\n"
      "  } else {\n"
      "    :: \"Dark.\"\n"
      "  }\n"
      "}\n");
  EXPECT_EQ(definitions(symbols)[0], "variable LIMIT 1:7 hint=5 const");
  EXPECT_EQ(definitions(symbols)[1], "variable gold 2:5 hint=5");
  // A scope starts on the line that opens the body, not at the declaration, and ends at the last
  // statement's line. The outer torch thus runs from 3 to 8, where the if begins, and the inner
  // torch has its own entry for 8-9.
  EXPECT_EQ(scoped(symbols), (Lines{"variable torch @4 in 3-8", "variable step @5 in 5-6", "variable count @6 in 5-6",
                                    "variable torch @9 in 8-9"}));
}

TEST(SymbolWalkersTest, ClassesEnumsAndMemberAccess) {
  const FileSymbols symbols = collect(
      "enum Mood { Calm, Nervous }\n"
      "class Suspect {\n"
      "  mood = Mood.Calm\n"
      "  fn accuse |who| {\n"
      "    return who\n"
      "  }\n"
      "}\n"
      "var butler = new Suspect { mood = Mood.Nervous }\n"
      "butler.mood = Mood.Calm\n");
  // The method accuse is not among the three definitions; it appears in the class's members and as
  // a scoped function.
  ASSERT_EQ(symbols.definitions.size(), 3u);
  EXPECT_EQ(symbols.definitions[0].enum_values->values, (std::vector<std::string>{"Calm", "Nervous"}));
  EXPECT_EQ(symbols.definitions[1].class_members->fields, (std::vector<std::string>{"mood"}));
  EXPECT_EQ(symbols.definitions[1].class_members->methods, (std::vector<std::string>{"accuse"}));
  EXPECT_EQ(definitions(symbols)[2], "variable butler 8:5 hint=0 of Suspect");
  // A method is a function below the top level; its parameter is scoped to its body.
  EXPECT_EQ(scoped(symbols), (Lines{"function accuse @4 in 1-9", "variable who @4 in 4-5"}));
  const Lines all = spans(symbols);
  const Lines last_line(all.end() - 4, all.end());
  // In an expression, the enum name Mood and its value Calm are both marked as variables. The enum
  // and class kinds checked below come from the declarations and from "new Suspect".
  EXPECT_EQ(last_line, (Lines{"variable 8:0+6", "variable 8:7+4", "variable 8:14+4", "variable 8:19+4"}));
  EXPECT_NE(std::find(all.begin(), all.end(), "class 7:17+7"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "class 1:6+7"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "enum 0:5+4"), all.end());
}

TEST(SymbolWalkersTest, SpansAreSortedByLineThenColumn) {
  const FileSymbols symbols = collect("var a = b + c\nfn f || { return a }\n=== X { => X }\n");
  // Comparing neighbours is enough to prove the whole list sorted. The first source line has three
  // names, so the column order is tested as well as the line order.
  for (std::size_t i = 1; i < symbols.spans.size(); ++i) {
    const SymbolSpan& before = symbols.spans[i - 1];
    const SymbolSpan& after = symbols.spans[i];
    EXPECT_TRUE(before.line < after.line || (before.line == after.line && before.column <= after.column));
  }
}

}  // namespace symbol_walkers_test
}  // namespace bh::analysis
