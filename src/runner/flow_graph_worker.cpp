#include "runner/flow_graph_worker.h"

#include "analysis/project_scan.h"
#include "analysis/string_map.h"
#include "io/file_util.h"
#include "io/hash.h"
#include "io/out_of_memory.h"
#include "io/system_pages.h"
#include "io/thread.h"
#include "lang/syntax_tree.h"

namespace bh::runner {

namespace {

// A file's share as it was when its content had `hash`, and the last build that used it.
struct KeptShare {
  std::uint64_t hash = 0;
  std::uint64_t round = 0;
  FileFlow flow;
};

}  // namespace

struct FlowGraphWorker::Build {
  std::shared_ptr<const std::vector<std::string>> paths;
  FlowScope scope = FlowScope::project;
  std::uint64_t generation = 0;
  bool forget_shares = false;  // the project closed since these shares were made
  std::uint64_t round = 0;
  analysis::TextMap<KeptShare> shares;
  FlowGraph graph;
  // A build parses file after file and drops each tree: their pages come from here, as
  // the analysis worker's do.
  std::shared_ptr<io::SystemPagePool> tree_pages =
      std::make_shared<io::SystemPagePool>(lang::TREE_PAGE_POOL_BYTES);
};

namespace {

// Reads every file in scope, parses those whose content changed since their share was
// made, and assembles the graph; a file that cannot be read is left out and named in the
// graph's unread list. A file gone from disk is not: it has left the project, and the
// index that listed it drops it next.
void run_build(io::Io& io, FlowGraphWorker::Build& build, OutlineOf outline_of) {
  if (std::exchange(build.forget_shares, false)) build.shares.clear();
  const std::uint64_t round = ++build.round;
  static const std::vector<std::string> none;
  const std::vector<std::string>& paths = build.paths ? *build.paths : none;
  std::vector<FlowFile> files;
  files.reserve(paths.size());
  std::vector<std::string> unread;
  for (const std::string& path : paths) {
    io::step_aside_for_frame();
    // Any size: the index knows large stories too, and this runs on the graph's worker.
    Result<std::string> text = io::read_file(io, path);
    if (!text) {
      if (text.error() != Error::FileNotFound) unread.push_back(path);
      if (auto gone = build.shares.find(path); gone != build.shares.end()) build.shares.erase(gone);
      continue;
    }
    const std::uint64_t hash = io::wyhash(*text);
    auto [kept, added] = build.shares.try_emplace(path);
    if (added || kept->second.hash != hash) {
      kept->second.flow = file_flow_of(io, *text, outline_of);
      kept->second.hash = hash;
    }
    kept->second.round = round;
    files.push_back({kept->first, &kept->second.flow});
  }
  if (build.scope == FlowScope::project) {
    std::erase_if(build.shares, [&](const auto& share) { return share.second.round != round; });
  }
  assemble_flow_graph(build.graph, files);
  build.graph.unread = std::move(unread);
}

}  // namespace

FlowGraphWorker::FlowGraphWorker(io::Io& io, OutlineOf outline_of)
    : m_io(&io), m_outline_of(outline_of), m_build(std::make_unique<Build>()) {}

FlowGraphWorker::~FlowGraphWorker() { m_thread.join(); }

void FlowGraphWorker::request(std::vector<std::string> paths, FlowScope scope) {
  request(std::make_shared<const std::vector<std::string>>(std::move(paths)), scope);
}

void FlowGraphWorker::request(std::shared_ptr<const std::vector<std::string>> paths, FlowScope scope) {
  Request request{std::move(paths), scope};
  if (m_running) {
    m_waiting = std::move(request);
    return;
  }
  start(std::move(request));
}

void FlowGraphWorker::start(Request request) {
  m_build->paths = std::move(request.paths);
  m_build->scope = request.scope;
  m_build->generation = m_generation;
  m_running = true;
  m_finished.store(false, std::memory_order_relaxed);
  Build* build = m_build.get();
  auto routine = [this, build] {
    const lang::ScopedTreePagePool pooled(build->tree_pages);
    // The worker's one boundary: a build that runs out of memory hands back an empty graph
    // rather than one whose positions do not match its nodes, and the next build reads
    // every file afresh.
    if (!io::out_of_memory_boundary([&] { run_build(*m_io, *build, m_outline_of); })) {
      clear_bough_index(build->graph);
      build->forget_shares = true;
    }
    m_finished.store(true, std::memory_order_release);
  };
  Result<io::Thread> thread = io::spawn_thread(routine, io::ThreadPriority::background);
  if (thread) {
    m_thread = std::move(*thread);
    return;
  }
  routine();
}

bool FlowGraphWorker::take(FlowGraph& graph) {
  if (!m_running || !m_finished.load(std::memory_order_acquire)) return false;
  m_thread.join();
  m_running = false;
  const bool current = m_build->generation == m_generation;
  if (current) {
    std::swap(graph, m_build->graph);
  } else {
    m_build->forget_shares = true;
  }
  if (m_waiting) start(*std::exchange(m_waiting, std::nullopt));
  return current;
}

void FlowGraphWorker::forget() {
  ++m_generation;
  m_waiting.reset();
  if (!m_running) m_build->forget_shares = true;
}

}  // namespace bh::runner
