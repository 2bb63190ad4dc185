// The flow graph of the sample project and of generated stories, node for node and edge
// for edge with the layout's positions, against golden files that hold the graph as it
// was when every file in scope was parsed again for it on the main thread: the graph the
// worker assembles from the files' shares must be the same. Line IDs are left out, since a
// parse makes up a fresh one wherever none is written.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/file_outline.h"
#include "analysis/symbol_index.h"
#include "io/paths.h"
#include "runner/flow_graph_panel.h"
#include "runner/flow_graph_worker.h"
#include "runner_fixture.h"
#include "story_generators.h"
#include "support/text_files.h"
#include "support/wait.h"

namespace bh::runner::test {
namespace flow_graph_oracle_test {

// One line per node (with its rows below it), then one per edge.
std::string dump_all(const FlowGraph& graph) {
  std::string out;
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    const FlowNode& node = graph.nodes[i];
    out += fmt::format("{} {} {} '{}'", i, node.id, kind_name(node.kind), node.label);
    if (!node.file.empty()) out += fmt::format(" {}:{}-{}", io::path_base_name(node.file), node.line, node.end_line);
    if (node.parent) out += fmt::format(" < {}", *node.parent);
    if (node.backup) out += " backup";
    if (i < graph.positions.size()) out += fmt::format(" at {:.3f},{:.3f}", graph.positions[i].x, graph.positions[i].y);
    out += "\n";
    for (const ChoiceRow& row : node.rows) {
      out += "  row " + row.text;
      for (const std::string& tag : row.tags) out += " #" + tag;
      if (row.unique) out += " unique";
      out += "\n";
    }
  }
  for (const FlowEdge& edge : graph.edges) {
    out += fmt::format("{} -> {} {}", edge.from, edge.to, kind_name(edge.kind));
    if (edge.label) out += " [" + *edge.label + "]";
    for (const std::string& tag : edge.tags) out += " #" + tag;
    if (edge.choice) out += fmt::format(" @{}", *edge.choice);
    out += "\n";
  }
  return out;
}

void write_gull_rock(const StoryFolder& folder) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(BH_SAMPLE_PROJECT)) {
    if (entry.path().extension() != ".vesk") continue;
    folder.write(std::filesystem::relative(entry.path(), BH_SAMPLE_PROJECT).string(),
                 bh::test::read_text_file(entry.path().string()));
  }
}

// Scenes of a writer's project in two folders, its library, and a file of each of the
// compile benchmarks' shapes.
void write_generated(const StoryFolder& folder) {
  folder.write(bench::PROJECT_LIBRARY_PATH, bench::project_library());
  for (std::size_t i = 0; i < 60; ++i) folder.write(bench::project_scene_path(i), bench::project_scene(i));
  folder.write("branching.vesk", bench::generate_branching_story({6000, 0}, false).vesk);
  folder.write("long.vesk", bench::generate_bench_story({6000, 0}, false).vesk);
}

// The whole project's graph as the worker builds it from an index of every file.
std::string graph_of(void (*write)(const StoryFolder&)) {
  StoryFolder folder;
  write(folder);
  analysis::SymbolIndex index{io::system_io()};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.root())) {
    if (entry.path().extension() == ".vesk") index.index_file(entry.path().string());
  }
  FlowGraphPanel panel;
  FlowGraphFiles files = flow_graph_files(index, panel, std::nullopt);
  FlowGraphWorker worker(io::system_io(), &analysis::outline_of);
  worker.request(std::move(files.paths), files.scope);
  FlowGraph graph;
  EXPECT_TRUE(bh::test::wait_until([&] { return !worker.busy(); }, [&] { (void)worker.take(graph); }));
  return dump_all(graph);
}

TEST(FlowGraphOracle, TheGraphIsTheOneEveryFileParsedAgainGave) {
  const struct {
    const char* golden;
    void (*write)(const StoryFolder&);
  } cases[] = {{"flow_graph_gull_rock.txt", write_gull_rock}, {"flow_graph_generated.txt", write_generated}};
  for (const auto& project : cases) {
    SCOPED_TRACE(project.golden);
    EXPECT_EQ(graph_of(project.write), bh::test::read_text_file(std::string(BH_RUNNER_TEST_DATA) + "/" + project.golden));
  }
}

}  // namespace flow_graph_oracle_test
}  // namespace bh::runner::test
