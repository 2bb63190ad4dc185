// Flow graph construction: nodes, rows and edges of small projects as text goldens.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "analysis/symbol_index.h"
#include "io/paths.h"
#include "runner/flow_graph.h"
#include "runner/flow_graph_panel.h"
#include "runner_fixture.h"

namespace bh::runner::test {
namespace flow_graph_test {

// "index id kind 'label' file:line < parent" per node (with its rows below it), then
// "from -> to kind [label] #tags @choice" per edge.
std::vector<std::string> dump(const FlowGraph& graph) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    const FlowNode& node = graph.nodes[i];
    std::string line = fmt::format("{} {} {} '{}'", i, node.id, kind_name(node.kind), node.label);
    if (!node.file.empty()) line += fmt::format(" {}:{}", io::path_base_name(node.file), node.line);
    if (node.parent) line += fmt::format(" < {}", *node.parent);
    lines.push_back(line);
    for (const ChoiceRow& row : node.rows) {
      std::string text = "  row " + row.text;
      for (const std::string& tag : row.tags) text += " #" + tag;
      if (row.unique) text += " unique";
      lines.push_back(text);
    }
  }
  for (const FlowEdge& edge : graph.edges) {
    std::string line = fmt::format("{} -> {} {}", edge.from, edge.to, kind_name(edge.kind));
    if (edge.label) line += " [" + *edge.label + "]";
    for (const std::string& tag : edge.tags) line += " #" + tag;
    // The number after @ is the index of the choice's row in the node the edge leaves, from 0.
    if (edge.choice) line += fmt::format(" @{}", *edge.choice);
    lines.push_back(line);
  }
  return lines;
}

// A test writes its files with story(), which also indexes them, and then compares the text of
// built(). Both can be called again: a file written under the same name replaces the old one in
// the index, and each build replaces what the graph held.
class FlowGraphTest : public ::testing::Test {
 protected:
  std::string story(const std::string& name, const std::string& text) {
    std::string path = folder.write(name, text);
    index.index_file(path);
    return path;
  }
  std::vector<std::string> built(std::optional<std::string_view> active = std::nullopt) {
    assemble_from_files(graph, *flow_graph_files(index, panel, active).paths);
    // The panel keeps a pointer to this graph and not a copy, so the graph is declared before the
    // panel and outlives it.
    show_flow_graph(panel, graph);
    // Positions are matched to nodes by index, so there must be one for each node.
    EXPECT_EQ(graph.nodes.size(), graph.positions.size());
    return dump(graph);
  }

  StoryFolder folder;
  analysis::SymbolIndex index{io::system_io()};
  FlowGraph graph;
  FlowGraphPanel panel;
};

TEST_F(FlowGraphTest, ADecisionOnAnIfWithElse) {
  story("main.vesk", R"(=== B {
    if (a or b) and c {
        => X
    } else {
        => Y
    }
}
=== X {
    fin
}
=== Y {
    if visits(X) > 0 {
        fin
    }
    => X
}
)");
  // Both arms of B's if divert, so B leads to one decision node whose edges carry the condition
  // and its negation. The if in Y has no else and needs no decision: its edge leaves Y itself with
  // the condition as label. The number in a made-up id counts the made-up nodes only, so the node
  // at index 6 is __decision_3, after one file and two ends.
  EXPECT_EQ((std::vector<std::string>{
                "0 B bough 'B' main.vesk:1 < 3",
                "1 X bough 'X' main.vesk:8 < 3",
                "2 Y bough 'Y' main.vesk:11 < 3",
                "3 __file_0 file 'main.vesk' main.vesk:0",
                "4 __end_1 end 'fin' main.vesk:9",
                "5 __end_2 end 'fin' main.vesk:13",
                "6 __decision_3 decision '?'",
                "6 -> 1 plain [(a or b) and c]",
                "6 -> 2 plain [not ((a or b) and c)]",
                "1 -> 4 plain",
                "2 -> 5 plain [visits(X) > 0]",
                "2 -> 1 plain",
                "0 -> 6 plain",
            }),
            built());
}

TEST_F(FlowGraphTest, ASwitchWithThreeTargets) {
  story("main.vesk", R"(=== B {
    switch k {
        1: => A,
        2, 3: => B2,
        else: => C
    }
}
=== A {
    fin
}
=== B2 {
    fin
}
=== C {
    fin
}
)");
  const std::vector<std::string> lines = built();
  // The last eight lines are taken from the end below, which needs at least that many.
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ((std::vector<std::string>{
                "9 -> 1 plain [k == 1]",
                "9 -> 2 plain [k in [2, ...]",
                "9 -> 3 plain [k]",
                "1 -> 5 plain",
                "2 -> 6 plain",
                "3 -> 7 plain",
                "0 -> 8 end",
                "0 -> 9 plain",
            }),
            std::vector<std::string>(lines.end() - 8, lines.end()));
  EXPECT_EQ("8 __end_4 end 'dead end' main.vesk:1", lines[8]);
  EXPECT_EQ("9 __decision_5 decision '?'", lines[9]);
}

TEST_F(FlowGraphTest, DeadEndsFinsAndUnmatchedDiverts) {
  story("main.vesk", R"(=== start {
    :: "Hello."
    if ready {
        => finish
    }
}
=== finish {
    if tired {
        fin
    }
    => nowhere
}
=> start
)");
  // The divert to nowhere matches no bough and draws no edge, but it still ends finish, which
  // therefore gets no dead end. The body of start can run past its if, so start gets one. The
  // divert at the top level of the file draws no edge either.
  EXPECT_EQ((std::vector<std::string>{
                "0 start bough 'start' main.vesk:1 < 2",
                "1 finish bough 'finish' main.vesk:7 < 2",
                "2 __file_0 file 'main.vesk' main.vesk:0",
                "3 __end_1 end 'fin' main.vesk:9",
                "4 __end_2 end 'dead end' main.vesk:1",
                "0 -> 1 plain [ready]",
                "1 -> 3 plain [tired]",
                "0 -> 4 end",
            }),
            built());
}

TEST_F(FlowGraphTest, ChoicesForksAndJumpsBack) {
  story("main.vesk", R"(=== B {
    fork {
        ~* "Ask the \"guard\"" #once {
            => B.loop
        }
        ~ "Hide" {
            =>^ B
        }
    }
    fork^ loop {
        ~ "Again" #a #b {
            => B.loop
        }
    }
}
)");
  // The choices of the unnamed fork are rows of B itself, while the named fork is a node with rows
  // of its own. Row texts keep their quotes and escapes as written, and "=>^" gives an edge of
  // kind backup that still names its row, @1.
  EXPECT_EQ((std::vector<std::string>{
                "0 B bough 'B' main.vesk:1 < 2",
                "  row \"Ask the \\\"guard\\\"\" #once unique",
                "  row \"Hide\"",
                "1 B.loop fork^ 'loop' main.vesk:10 < 0",
                "  row \"Again\" #a #b",
                "2 __file_0 file 'main.vesk' main.vesk:0",
                "0 -> 1 choice #once @0",
                "0 -> 0 backup @1",
                "1 -> 1 choice #a #b @0",
            }),
            built());
}

TEST_F(FlowGraphTest, ScopeOfTheCurrentFile) {
  const std::string main = story("main.vesk", "=== a {\n    => b\n}\n");
  story("other.vesk", "=== b {\n    fin\n}\n");
  const std::vector<std::string> all = built();
  // The last line is the edge from b to its fin, so the divert from a to b is the one before it.
  EXPECT_EQ("0 -> 1 plain", all[all.size() - 2]);

  panel.current_file_only = true;
  // With b out of scope the divert draws no edge, and a gets no dead end in its place.
  EXPECT_EQ((std::vector<std::string>{
                "0 a bough 'a' main.vesk:1 < 1",
                "1 __file_0 file 'main.vesk' main.vesk:0",
            }),
            built(main));
  // A tab that shows a page which is no story of the index gives an empty graph, not the whole
  // project.
  EXPECT_TRUE(built("__builtin:syntax.md").empty());
  // Without an active tab the scope is every file.
  EXPECT_EQ(all, built(std::nullopt));
}

// The project's list is made again only when a file joins or leaves the files with an
// outline; until then every request shares the one made before.
TEST_F(FlowGraphTest, TheProjectsFileListIsKeptWhileItsFilesStayTheSame) {
  const std::string main = story("main.vesk", "=== a {\n    => b\n}\n");
  const std::string other = story("other.vesk", "=== b {\n    fin\n}\n");
  story("notes.vesk", "var gold = 1\n");
  const auto listed = [&] { return flow_graph_files(index, panel, std::nullopt).paths; };
  const FlowPaths first = listed();
  // The notes file holds only a variable, so it has no outline and is not listed.
  EXPECT_EQ(*first, (std::vector<std::string>{main, other}));
  // This compares the handles, where the line above compares the paths behind them.
  EXPECT_EQ(listed(), first);

  story("other.vesk", "=== b {\n    => a\n}\n");  // edited, still an outline
  story("notes.vesk", "var gold = 2\n");         // edited, still none
  EXPECT_EQ(listed(), first);

  const std::string more = story("more.vesk", "=== c {\n    fin\n}\n");
  // The newest file lands in the middle: the list is in the order of the paths, not in the order
  // of indexing.
  EXPECT_EQ(*listed(), (std::vector<std::string>{main, more, other}));
  story("other.vesk", "var b = 1\n");  // its outline gone
  EXPECT_EQ(*listed(), (std::vector<std::string>{main, more}));
  story("notes.vesk", "=== n {\n    fin\n}\n");  // an outline now
  EXPECT_EQ(*listed(), (std::vector<std::string>{main, more, folder.path("notes.vesk")}));
  // The file is still on disk; leaving the index is enough to leave the list.
  index.unindex_file(main);
  EXPECT_EQ(*listed(), (std::vector<std::string>{more, folder.path("notes.vesk")}));
  // A moved index keeps its list.
  const FlowPaths kept = listed();
  const analysis::SymbolIndex moved = std::move(index);
  EXPECT_EQ(flow_graph_files(moved, panel, std::nullopt).paths, kept);
}

TEST_F(FlowGraphTest, NestedBoughsAndTheRebuildOfThePanel) {
  story("main.vesk", R"(=== P {
    => P.Q
    === Q {
        fin
    }
}
)");
  // These are set before the build to show what a new graph resets: the selection and the pan go,
  // the zoom stays.
  panel.selected = 0;
  panel.pan_x = 40;
  panel.zoom = 2;
  // P's divert is followed by a nested bough and so is not its last statement, which is why P has
  // a dead end as well as the edge to Q.
  EXPECT_EQ((std::vector<std::string>{
                "0 P bough 'P' main.vesk:1 < 2",
                "1 P.Q bough 'Q' main.vesk:3 < 0",
                "2 __file_0 file 'main.vesk' main.vesk:0",
                "3 __end_1 end 'fin' main.vesk:4",
                "4 __end_2 end 'dead end' main.vesk:1",
                "0 -> 1 plain",
                "1 -> 3 plain",
                "0 -> 4 end",
            }),
            built());
  EXPECT_EQ(&graph, panel.graph);
  EXPECT_FALSE(panel.selected);
  EXPECT_EQ(0, panel.pan_x);
  EXPECT_EQ(2, panel.zoom);
}

TEST_F(FlowGraphTest, ConditionTexts) {
  story("main.vesk", R"(=== B {
    if hero.mood == "sad" {
        => B
    }
    if bag[ 0 ] != nil {
        => B
    }
    if -gold < 3 and f( ) {
        => B
    }
    if a {
        if !b {
            => B
        }
    } else {
        if c {
            => B
        }
    }
    => B
}
)");
  const std::vector<std::string> lines = built();
  // Conditions keep the spacing of the source, as in "bag[ 0 ]". Nested ifs are joined with "&&",
  // and an else puts "not (...)" around the condition it answers. The six diverts give the last
  // six lines, and the one outside any if has no label.
  EXPECT_EQ((std::vector<std::string>{
                "0 -> 0 plain [hero.mood == \"sad\"]",
                "0 -> 0 plain [bag[ 0 ] != nil]",
                "0 -> 0 plain [-gold < 3 and f( )]",
                "0 -> 0 plain [a && !b]",
                "0 -> 0 plain [not (a) && c]",
                "0 -> 0 plain",
            }),
            std::vector<std::string>(lines.end() - 6, lines.end()));
}

TEST(FlowGraph, EndsWithJump) {
  struct Case {
    const char* body;
    bool jumps;
  };
  // An if counts as a jump only when it has an else and each of its arms ends with one; without
  // the else the flow can pass it by. The fork counts because its one choice ends with fin. An
  // empty body does not jump.
  const Case cases[] = {
      {"=> x", true},
      {"fin", true},
      {"fork {\n ~ \"a\" {\n fin\n }\n }", true},
      {":: \"line\"", false},
      {"if a {\n => x\n }", false},
      {"if a {\n => x\n } else {\n fin\n }", true},
      {"if a {\n => x\n } else {\n :: \"no\"\n }", false},
      {"if a {\n => x\n } else if b {\n fin\n } else {\n => y\n }", true},
      {"", false},
  };
  StoryFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Each row overwrites the same file and starts a new module, so nothing parsed for one row
    // reaches the next. The source must be loaded and then parsed before the statements can be
    // read.
    auto module = lang::Module::init(io::system_io(), folder.write("main.vesk", std::string("=== b {\n") + c.body + "\n}\n"));
    ASSERT_TRUE(module.ok());
    lang::SourceFile& file = *(*module)->root_file;
    ASSERT_TRUE(lang::loadSource(file).ok());
    ASSERT_TRUE(lang::parse_file(file).ok());
    ASSERT_EQ(1u, file.statements.size());
    EXPECT_EQ(c.jumps, ends_with_jump(file.statements[0].bough().body()));
  }
}

}  // namespace flow_graph_test
}  // namespace bh::runner::test
