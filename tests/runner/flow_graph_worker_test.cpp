// The flow graph's worker: what it hands over equals the graph assembled from the files'
// shares in place, a request made while a build runs waits for it and the last one wins,
// a file changed on disk is parsed again while the others keep their shares, and a build
// running when the project closes hands over nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "analysis/file_outline.h"
#include "runner/flow_graph_panel.h"
#include "runner/flow_graph_worker.h"
#include "runner_fixture.h"
#include "support/wait.h"

namespace bh::runner::test {
namespace flow_graph_worker_test {

class FlowGraphWorkerTest : public ::testing::Test {
 protected:
  // Takes hand-overs until the worker is idle; whether a graph arrived on the way.
  bool settle() {
    bool arrived = false;
    EXPECT_TRUE(bh::test::wait_until([&] { return !worker.busy(); }, [&] { arrived = worker.take(shown) || arrived; }))
        << "the worker did not finish its builds";
    return arrived;
  }
  std::vector<std::string> assembled(const std::vector<std::string>& paths) {
    FlowGraph graph;
    assemble_from_files(graph, paths);
    return ids(graph);
  }
  static std::vector<std::string> ids(const FlowGraph& graph) {
    std::vector<std::string> out;
    for (const FlowNode& node : graph.nodes) out.push_back(node.id + " " + node.label);
    for (const FlowEdge& edge : graph.edges) out.push_back(std::to_string(edge.from) + ">" + std::to_string(edge.to));
    return out;
  }

  StoryFolder folder;
  FlowGraphWorker worker{io::system_io(), &analysis::outline_of};
  FlowGraph shown;
};

TEST_F(FlowGraphWorkerTest, HandsOverTheGraphOfTheLastRequest) {
  const std::string a = folder.write("a.vesk", "=== a {\n    => b\n}\n");
  const std::string b = folder.write("b.vesk", "=== b {\n    fin\n}\n");
  worker.request({a}, FlowScope::part);
  worker.request({a, b}, FlowScope::part);  // waits for the first build
  worker.request({a, b}, FlowScope::project);  // replaces the one waiting
  EXPECT_TRUE(worker.busy());
  EXPECT_TRUE(settle());
  EXPECT_EQ(ids(shown), assembled({a, b}));
  EXPECT_EQ(shown.positions.size(), shown.nodes.size()) << "laid out";
  EXPECT_FALSE(worker.take(shown)) << "nothing more to hand over";
}

TEST_F(FlowGraphWorkerTest, AFileChangedOnDiskIsReadAgain) {
  const std::string a = folder.write("a.vesk", "=== a {\n    => b\n}\n");
  const std::string b = folder.write("b.vesk", "=== b {\n    fin\n}\n");
  worker.request({a, b}, FlowScope::project);
  ASSERT_TRUE(settle());
  folder.write("b.vesk", "=== b {\n    === c {\n        fin\n    }\n}\n");
  worker.request({a, b}, FlowScope::project);
  ASSERT_TRUE(settle());
  const std::vector<std::string> changed = ids(shown);
  EXPECT_EQ(changed, assembled({a, b}));
  EXPECT_NE(std::find(changed.begin(), changed.end(), "b.c c"), changed.end());
  // A file gone from disk leaves the graph.
  std::filesystem::remove(b);
  worker.request({a, b}, FlowScope::project);
  ASSERT_TRUE(settle());
  EXPECT_EQ(ids(shown), assembled({a}));
}

// A file in scope that cannot be read is left out of the graph and named, so the panel
// can say the graph is not the whole story; one gone from disk has left the project and
// is not named; the list goes when the file reads again.
TEST_F(FlowGraphWorkerTest, AFileThatCannotBeReadIsNamedInTheUnreadList) {
  const std::string a = folder.write("a.vesk", "=== a {\n    => b\n}\n");
  const std::string b = folder.path("b.vesk");
  std::filesystem::create_directories(b);  // listed as a story, yet no file to read
  const std::string gone = folder.path("gone.vesk");
  worker.request({a, b, gone}, FlowScope::project);
  ASSERT_TRUE(settle());
  EXPECT_EQ(ids(shown), assembled({a}));
  EXPECT_EQ(shown.unread, std::vector<std::string>{b});
  EXPECT_EQ(flow_unread_note(shown), "Left out unreadable b.vesk");

  std::filesystem::remove(b);
  folder.write("b.vesk", "=== b {\n    fin\n}\n");
  worker.request({a, b}, FlowScope::project);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(shown.unread.empty());
  EXPECT_EQ(flow_unread_note(shown), "");
}

TEST_F(FlowGraphWorkerTest, ABuildRunningWhenTheProjectClosesHandsOverNothing) {
  const std::string a = folder.write("a.vesk", "=== a {\n    fin\n}\n");
  worker.request({a}, FlowScope::project);
  worker.forget();
  worker.request({a}, FlowScope::project);  // the next project's
  worker.forget();
  EXPECT_FALSE(settle());
  EXPECT_TRUE(shown.nodes.empty());
}

}  // namespace flow_graph_worker_test
}  // namespace bh::runner::test
