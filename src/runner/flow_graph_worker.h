#pragma once
// The flow graph is built off the main thread. The application asks for the graph of the
// files in scope whenever the index changes; a build reads each of them, keeps each file's
// share (flow_walk.h) for as long as the file's content hash stays the same, so a build
// parses only the files that changed since the last, then assembles the graph, lays it out
// and hands it over through `take`, which the tick calls. At most one build runs; a request
// made meanwhile waits for it, and a later request replaces one still waiting.
//
// Ownership: while a build runs it owns the kept shares and the graph it fills (the main
// thread touches neither); `take` joins the finished build and swaps its graph for the one
// shown, so the graph it replaces goes to the next build, which empties it there: freeing
// a large graph never costs the main thread either. When no thread can be started, the
// build runs at once on the calling thread and `take` hands it over as usual.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/io.h"
#include "io/thread.h"
#include "runner/flow_graph.h"
#include "runner/flow_walk.h"

namespace bh::runner {

class FlowGraphWorker {
 public:
  FlowGraphWorker(io::Io& io, OutlineOf outline_of);
  ~FlowGraphWorker();
  FlowGraphWorker(const FlowGraphWorker&) = delete;
  FlowGraphWorker& operator=(const FlowGraphWorker&) = delete;

  // Asks for the graph of `paths`, in the graph's file order. The shares of files that a
  // request for the whole project does not name are dropped.
  void request(std::shared_ptr<const std::vector<std::string>> paths, FlowScope scope);
  void request(std::vector<std::string> paths, FlowScope scope);
  // When a build has finished since the last call: swaps its graph into `graph` and starts
  // the request waiting, if any. True when `graph` changed.
  bool take(FlowGraph& graph);
  // Forgets what was asked and every kept share (the project closed): a build still
  // running hands over nothing.
  void forget();
  // A build runs or waits to.
  bool busy() const noexcept { return m_running || m_waiting.has_value(); }

  struct Build;

 private:
  struct Request {
    std::shared_ptr<const std::vector<std::string>> paths;
    FlowScope scope = FlowScope::project;
  };
  void start(Request request);

  io::Io* m_io;
  OutlineOf m_outline_of;
  // The kept shares and the graph the next build fills; lent to the build's thread while
  // `m_running`.
  std::unique_ptr<Build> m_build;
  // Main thread only.
  bool m_running = false;
  std::optional<Request> m_waiting;
  std::uint64_t m_generation = 0;  // grows when the project closes
  io::Thread m_thread;
  // Set by the build's thread when it has finished.
  std::atomic<bool> m_finished{false};
};

}  // namespace bh::runner
