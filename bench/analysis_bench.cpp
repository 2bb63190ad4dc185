// The project analysis's costs, on a project of 1,000 story files of 500 lines (20 KB):
//   BM_DetectChangesUnchanged   change detection with nothing changed, every file written
//                               just now: each is read and hashed again     target < 1 s
//   BM_DetectChangesSettled     the same an hour later, as at rest: only the files' metadata
//                               is read (the periodic rescan's cost every 2 s)
//   BM_DetectNamedChangesSettled  the rescan at rest with a folder watch that named nothing
//                               (counter "walk_ratio": over BM_DetectChangesSettled's walk,
//                               timed in alternation in the same run)
//   BM_DetectChangesReadingAll  the first scan of the project: every file read, hashed and
//                               recorded as new                             target < 1 s
//   BM_WriteFileHashes          file_hashes.json of the project written (after a change)
//   BM_RescanTickShare          the tick's main-thread share of a periodic rescan with nothing
//                               changed: starting the job and filing its result
//   BM_IndexBuild               indexing every file, as the worker does    target < 1 s (goal 0.3 s)
//                               (counter: the index's memory)
//   BM_OpenUntilIndexReady      opening the project until the live index arrives (wall clock)
//   BM_UpdateDiagnosticsColdOpen  compiling every file as a root            target < 2 s
//   BM_UpdateDiagnosticsHub     compiling a root that includes 200 files    target < 2 s
//   BM_SpellCheck               spell checking every file                   target < 200 ms
//   BM_SpellingSuggestions      suggestions for "recieve"                   target < 5 ms
//   BM_SymbolsOf10000Lines      parsing a 10,000-line document and collecting its definitions
//                               and references (the frame's live spans)    target < 5 ms
//   BM_ReferencesOf10000Lines   the reference walk alone over that parsed document
//   BM_IndexCodeHeavy           indexing 200 files that are mostly code (functions, loops,
//   BM_IndexProse               arithmetic on many names) or mostly prose (long dialogue
//                               lines, few names), each file read, parsed and walked as the
//                               worker does; counters: source bytes per second and the
//                               index's bytes per source byte, in all and by structure
//   BM_WalkCodeHeavy            the index's own part of that: the walk of each file's parsed
//   BM_WalkProse                tree into its lists and their storing in an index, the
//                               files read and parsed beforehand (source bytes per second)
//
// "The index's bytes" are what SymbolIndex::memory() counts: the records of every list
// (vector capacities), the heap blocks they own (each file's store of texts, its encoded
// identifier uses, outline nodes with their names and paths, class members, enum values,
// speaker names), and the maps of files and speakers (a node's links, key and value). The
// source text, the syntax tree and what a parse allocates on the way are not counted: the
// index keeps none of them. Neither is the allocator's own overhead per block.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "analysis/diagnostics.h"
#include "analysis/project_analysis.h"
#include "analysis/project_scan.h"
#include "analysis/spelling.h"
#include "analysis/symbol_index.h"
#include "analysis/symbol_walkers.h"
#include "io/forwarding_io.h"
#include "io/io.h"
#include "lang/module.h"
#include "lang/syntax_tree.h"
#include "scratch_folder.h"

namespace {

using namespace bh::analysis;

constexpr int PROJECT_FILES = 1000;
constexpr int LINES_PER_FILE = 500;
constexpr int HUB_INCLUDES = 200;

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A valid story of about `lines` lines (40 bytes each): globals, a function, and boughs of
// dialogue with a fork of two choices that divert onwards. Names carry `tag` so that files
// included together declare nothing twice.
std::string story_text(int tag, int lines) {
  std::string text = fmt::format(
      "var gold_{0} = 10\nconst LIMIT_{0} = 3\nfn helper_{0} |a, b| {{\n  return a + b\n}}\n", tag);
  int line_count = 5;
  for (int bough = 0; line_count < lines; ++bough) {
    fmt::format_to(std::back_inserter(text),
                   "=== ROOM_{0}_{1} {{\n"
                   "  :Butler: \"Welcome to the manor, take your coat and warm yourself by the hall fire for a "
                   "while.\"\n"
                   "  :Maid: \"The fire is lit in the study tonight, and the master asked that nobody "
                   "disturb the papers.\"\n"
                   "  fork choice_{1} {{\n"
                   "    ~ \"Ask about the curous letter on the silver tray by the door\" {{\n"
                   "      :Butler: \"It came this morning by the early post, sealed with red wax and "
                   "smelling of smoke.\"\n"
                   "      => ROOM_{0}_{1}\n"
                   "    }}\n"
                   "    ~ \"Leave quietly through the door of the servants before anyone notices\" {{\n"
                   "      gold_{0} += helper_{0}(1, LIMIT_{0})\n"
                   "      => ROOM_{0}_{1}\n"
                   "    }}\n"
                   "  }}\n"
                   "}}\n",
                   tag, bough);
    line_count += 14;
  }
  return text;
}

using bh::bench::FolderRemover;

// The project: 1,000 files in 20 folders, their timestamps an hour old (left alone), and a
// hub file beside them that includes the first 200.
struct BenchProject {
  std::string root;
  std::vector<std::string> files;
  std::string hub;
  std::uint64_t bytes = 0;
};

const BenchProject& project() {
  static FolderRemover remover;
  static const BenchProject made = [] {
    BenchProject p;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / fmt::format("bh-bench-analysis-{}", ::getpid());
    remover.path = folder;
    std::filesystem::create_directories(folder / ".brackle");
    p.root = folder.string();
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::string hub;
    for (int i = 0; i < PROJECT_FILES; ++i) {
      const std::filesystem::path dir = folder / fmt::format("part{:02}", i % 20);
      std::filesystem::create_directories(dir);
      const std::filesystem::path file = dir / fmt::format("scene{:04}.vesk", i);
      const std::string text = story_text(i, LINES_PER_FILE);
      p.bytes += text.size();
      write_file(file, text);
      std::filesystem::last_write_time(file, old);
      p.files.push_back(file.string());
      if (i < HUB_INCLUDES) hub += fmt::format("include \"part{:02}/scene{:04}.vesk\"\n", i % 20, i);
    }
    hub += "=== START {\n  => ROOM_0_0\n}\n";
    p.hub = (folder / "hub.vesk").string();
    write_file(p.hub, hub);
    std::filesystem::last_write_time(p.hub, old);
    p.files.push_back(p.hub);
    return p;
  }();
  return made;
}

ProjectScan scanned_project() {
  ProjectScan scan;
  scan.project_root = project().root;
  scan.project_loaded = true;
  if (!detect_changes(bh::io::system_io(), scan).ok()) std::abort();
  return scan;
}

// The system's files seen by a walk whose clock is shifted: an hour ahead the project is
// at rest (every file settled since it was last written), an hour behind every file looks
// just written and is read again, whenever the benchmark runs.
class ShiftedClockIo final : public bh::io::ForwardingIo {
 public:
  explicit ShiftedClockIo(std::chrono::hours shift) : m_shift_ns(std::chrono::nanoseconds(shift).count()) {}
  std::int64_t clock_now(bh::io::Clock clock) override {
    const std::int64_t now = ForwardingIo::clock_now(clock);
    return clock == bh::io::Clock::real ? now + m_shift_ns : now;
  }

 private:
  std::int64_t m_shift_ns;
};

void detect_unchanged(benchmark::State& state, std::chrono::hours shift) {
  ShiftedClockIo shifted(shift);
  ProjectScan scan = scanned_project();
  if (!detect_changes(shifted, scan).ok()) std::abort();  // the walk that stamps settled files
  for (auto _ : state) {
    auto changes = detect_changes(shifted, scan);
    if (!changes.ok() || !changes->empty()) state.SkipWithError("the project changed");
  }
  state.counters["source_KB_per_file"] = static_cast<double>(project().bytes) / PROJECT_FILES / 1024.0;
}

void BM_DetectChangesUnchanged(benchmark::State& state) { detect_unchanged(state, std::chrono::hours(-1)); }
BENCHMARK(BM_DetectChangesUnchanged)->Unit(benchmark::kMillisecond);

void BM_DetectChangesSettled(benchmark::State& state) { detect_unchanged(state, std::chrono::hours(1)); }
BENCHMARK(BM_DetectChangesSettled)->Unit(benchmark::kMillisecond);

void BM_DetectNamedChangesSettled(benchmark::State& state) {
  ShiftedClockIo shifted(std::chrono::hours(1));
  ProjectScan scan = scanned_project();
  if (!detect_changes(shifted, scan).ok()) std::abort();
  double named_s = 0, walk_s = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    auto changes = detect_named_changes(shifted, scan, {});
    const auto named_end = std::chrono::steady_clock::now();
    if (!changes.ok() || !changes->empty()) state.SkipWithError("the project changed");
    state.PauseTiming();
    const auto walk_started = std::chrono::steady_clock::now();
    if (!detect_changes(shifted, scan).ok()) std::abort();
    walk_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - walk_started).count();
    state.ResumeTiming();
    named_s += std::chrono::duration<double>(named_end - started).count();
  }
  state.counters["walk_ratio"] = walk_s > 0 ? named_s / walk_s : 0;
}
// A fixed count: each iteration also times the whole walk beside it, outside the timing.
BENCHMARK(BM_DetectNamedChangesSettled)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_DetectChangesReadingAll(benchmark::State& state) {
  for (auto _ : state) {
    ProjectScan scan;
    scan.project_root = project().root;
    scan.project_loaded = true;
    auto changes = detect_changes(bh::io::system_io(), scan);
    if (!changes.ok() || changes->changed.size() != project().files.size()) {
      state.SkipWithError("the scan missed files");
    }
    state.PauseTiming();
    scan = ProjectScan{};  // freeing the map is no part of the scan
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DetectChangesReadingAll)->Unit(benchmark::kMillisecond);

void BM_WriteFileHashes(benchmark::State& state) {
  const ProjectScan scan = scanned_project();
  for (auto _ : state) write_file_hashes(bh::io::system_io(), scan);
}
BENCHMARK(BM_WriteFileHashes)->Unit(benchmark::kMillisecond);

void settle(ProjectAnalysis& analysis) {
  while (analysis.worker_running()) {
    (void)analysis.poll_hand_over();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void BM_RescanTickShare(benchmark::State& state) {
  ProjectAnalysis analysis(bh::io::system_io());
  analysis.open_project(project().root);
  settle(analysis);
  std::int64_t now_ms = 1'000'000;
  for (auto _ : state) {
    now_ms += RESCAN_PERIOD_MS;
    const auto started = std::chrono::steady_clock::now();
    analysis.periodic_rescan(now_ms);
    double main_thread = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (;;) {
      const auto polled = std::chrono::steady_clock::now();
      (void)analysis.poll_hand_over();
      main_thread += std::chrono::duration<double>(std::chrono::steady_clock::now() - polled).count();
      if (!analysis.worker_running()) break;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    state.SetIterationTime(main_thread);
  }
}
BENCHMARK(BM_RescanTickShare)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IndexBuild(benchmark::State& state) {
  std::size_t bytes = 0;
  // The worker's tree pages come from its pool; so do these.
  const bh::lang::ScopedTreePagePool pooled(std::make_shared<bh::io::SystemPagePool>(bh::lang::TREE_PAGE_POOL_BYTES));
  for (auto _ : state) {
    SymbolIndex index(bh::io::system_io());
    for (const std::string& file : project().files) index.index_file(file);
    bytes = index.memory_bytes();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["index_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenUntilIndexReady(benchmark::State& state) {
  for (auto _ : state) {
    ProjectAnalysis analysis(bh::io::system_io());
    analysis.open_project(project().root);
    while (!analysis.poll_hand_over().index_arrived) std::this_thread::sleep_for(std::chrono::microseconds(200));
    state.PauseTiming();
    analysis.close_project();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenUntilIndexReady)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_UpdateDiagnosticsColdOpen(benchmark::State& state) {
  const std::vector<std::string_view> changed(project().files.begin(), project().files.end());
  for (auto _ : state) {
    Diagnostics store;
    store.update_diagnostics(bh::io::system_io(), changed, {});
    benchmark::DoNotOptimize(store.files().size());
  }
}
BENCHMARK(BM_UpdateDiagnosticsColdOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UpdateDiagnosticsHub(benchmark::State& state) {
  const std::string_view changed[] = {project().hub};
  Diagnostics store;
  for (auto _ : state) store.update_diagnostics(bh::io::system_io(), changed, {});
}
BENCHMARK(BM_UpdateDiagnosticsHub)->Unit(benchmark::kMillisecond);

void BM_SpellCheck(benchmark::State& state) {
  const std::vector<std::string_view> changed(project().files.begin(), project().files.end());
  SpellSets sets;
  sets.dictionary = load_word_list();
  sets.loaded = true;
  Diagnostics store;
  for (auto _ : state) check_spelling(bh::io::system_io(), store, sets, true, {}, changed, {});
}
BENCHMARK(BM_SpellCheck)->Unit(benchmark::kMillisecond);

void BM_LoadWordList(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(load_word_list());
}
BENCHMARK(BM_LoadWordList)->Unit(benchmark::kMillisecond);

void BM_SpellingSuggestions(benchmark::State& state) {
  const std::shared_ptr<const Dictionary> dictionary = load_word_list();
  for (auto _ : state) benchmark::DoNotOptimize(dictionary->spelling_suggestions("recieve"));
}
BENCHMARK(BM_SpellingSuggestions)->Unit(benchmark::kMillisecond);

const std::string& long_document() {
  static const std::string text = story_text(0, 10'000);
  return text;
}

void BM_SymbolsOf10000Lines(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(collect_file_symbols(bh::io::system_io(), long_document()));
}
BENCHMARK(BM_SymbolsOf10000Lines)->Unit(benchmark::kMillisecond);

void BM_ReferencesOf10000Lines(benchmark::State& state) {
  std::unique_ptr<bh::lang::Module> module = bh::lang::Module::without_folder(bh::io::system_io());
  bh::lang::SourceFile* file = bh::lang::module_add_file(*module, "").value();
  file->source = long_document();
  (void)bh::lang::parse_file(*file);
  const bh::lang::StmtList statements = file->statements;
  for (auto _ : state) {
    SymbolCollector collector;
    collect_references(statements, collector, {});
    benchmark::DoNotOptimize(collector.symbols.spans.size());
  }
}
BENCHMARK(BM_ReferencesOf10000Lines)->Unit(benchmark::kMillisecond);

// A story that is mostly code: a class, functions whose bodies are loops and arithmetic on
// many names, and boughs that call them. Names carry `tag` as above.
std::string code_heavy_text(int tag, int lines) {
  std::string text = fmt::format(
      "var score_{0} = 0\nvar items_{0} = List{{}}\nconst STEP_{0} = 2\n"
      "class Counter_{0} {{\n  total = 0\n  fn bump |by| {{\n    self.total += by\n    return self.total\n  }}\n}}\n",
      tag);
  int line_count = 10;
  for (int part = 0; line_count < lines; ++part) {
    fmt::format_to(std::back_inserter(text),
                   "fn mix_{0}_{1} |left, right, depth| {{\n"
                   "  var sum = left * STEP_{0} + right\n"
                   "  for 1..depth |k| {{\n"
                   "    if sum % 3 == 0 and k < right {{\n"
                   "      sum += k * left - right / STEP_{0}\n"
                   "    }} else {{\n"
                   "      sum -= score_{0} + k\n"
                   "    }}\n"
                   "    items_{0}.add(sum)\n"
                   "  }}\n"
                   "  return sum + items_{0}.count()\n"
                   "}}\n"
                   "=== PART_{0}_{1} {{\n"
                   "  score_{0} = mix_{0}_{1}(score_{0}, STEP_{0}, 4)\n"
                   "  => PART_{0}_{1}\n"
                   "}}\n",
                   tag, part);
    line_count += 16;
  }
  return text;
}

// A story that is mostly prose: long lines of dialogue and narration, a name or two per
// bough.
std::string prose_text(int tag, int lines) {
  std::string text;
  int line_count = 0;
  for (int bough = 0; line_count < lines; ++bough) {
    fmt::format_to(std::back_inserter(text),
                   "=== CHAPTER_{0}_{1} {{\n"
                   "  \"Rain had followed them from the coast, a thin grey curtain that softened the hills and "
                   "turned the road to a ribbon of mud.\"\n"
                   "  :Elsa: \"We should have stopped at the inn by the river, but you would not hear of it, "
                   "and now the horses are tired.\"\n"
                   "  :Tomas: \"The inn was full of soldiers, and soldiers ask questions that I would rather "
                   "not answer before we reach the city.\"\n"
                   "  \"Neither spoke for a while. The lanterns swung on their hooks and the wheels found every "
                   "stone the builders had forgotten.\"\n"
                   "  :Elsa: \"Then tell me at least what is in the box, since I am to be hanged beside you "
                   "if they open it.\"\n"
                   "  => CHAPTER_{0}_{1}\n"
                   "}}\n",
                   tag, bough);
    line_count += 8;
  }
  return text;
}

constexpr int SHAPE_FILES = 200;

// The files of one shape, written once into the shapes' folder; their paths and total
// size.
struct ShapeFiles {
  std::vector<std::string> files;
  std::uint64_t bytes = 0;
};

ShapeFiles write_shape(const char* name, std::string (*text_of)(int, int)) {
  static FolderRemover remover;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / fmt::format("bh-bench-index-shapes-{}", ::getpid());
  remover.path = folder;
  std::filesystem::create_directories(folder);
  ShapeFiles shape;
  for (int i = 0; i < SHAPE_FILES; ++i) {
    const std::filesystem::path file = folder / fmt::format("{}{:04}.vesk", name, i);
    const std::string text = text_of(i, LINES_PER_FILE);
    shape.bytes += text.size();
    write_file(file, text);
    shape.files.push_back(file.string());
  }
  return shape;
}

void index_shape(benchmark::State& state, const ShapeFiles& shape) {
  IndexMemory memory;
  for (auto _ : state) {
    SymbolIndex index(bh::io::system_io());
    for (const std::string& file : shape.files) index.index_file(file);
    memory = index.memory();
    benchmark::DoNotOptimize(memory);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * shape.bytes));
  const auto per_source = [&](std::size_t bytes) { return static_cast<double>(bytes) / static_cast<double>(shape.bytes); };
  state.counters["index_per_source"] = per_source(memory.total());
  state.counters["definitions"] = per_source(memory.definitions);
  state.counters["outline"] = per_source(memory.outline);
  state.counters["scoped"] = per_source(memory.scoped_variables);
  state.counters["uses"] = per_source(memory.identifier_uses);
  state.counters["spans"] = per_source(memory.spans);
  state.counters["speakers"] = per_source(memory.speakers);
  state.counters["texts"] = per_source(memory.texts);
  state.counters["files"] = per_source(memory.files);
}

// The shape's files read and parsed once, their modules kept for the walks.
std::vector<std::unique_ptr<bh::lang::Module>> parsed_shape(const ShapeFiles& shape) {
  std::vector<std::unique_ptr<bh::lang::Module>> modules;
  for (const std::string& file : shape.files) {
    std::unique_ptr<bh::lang::Module> module = bh::lang::Module::init(bh::io::system_io(), file).value();
    (void)bh::lang::loadSource(*module->root_file);
    (void)bh::lang::parse_file(*module->root_file);
    modules.push_back(std::move(module));
  }
  return modules;
}

void walk_shape(benchmark::State& state, const ShapeFiles& shape) {
  const std::vector<std::unique_ptr<bh::lang::Module>> modules = parsed_shape(shape);
  for (auto _ : state) {
    SymbolIndex index(bh::io::system_io());
    for (std::size_t i = 0; i < modules.size(); ++i) {
      index.store_file(shape.files[i], collect_file_statements(modules[i]->root_file->statements));
    }
    benchmark::DoNotOptimize(index.files().size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * shape.bytes));
}

const ShapeFiles& code_heavy_shape() {
  static const ShapeFiles shape = write_shape("code", code_heavy_text);
  return shape;
}

const ShapeFiles& prose_shape() {
  static const ShapeFiles shape = write_shape("prose", prose_text);
  return shape;
}

void BM_IndexCodeHeavy(benchmark::State& state) { index_shape(state, code_heavy_shape()); }
BENCHMARK(BM_IndexCodeHeavy)->Unit(benchmark::kMillisecond);

void BM_IndexProse(benchmark::State& state) { index_shape(state, prose_shape()); }
BENCHMARK(BM_IndexProse)->Unit(benchmark::kMillisecond);

void BM_WalkCodeHeavy(benchmark::State& state) { walk_shape(state, code_heavy_shape()); }
BENCHMARK(BM_WalkCodeHeavy)->Unit(benchmark::kMillisecond);

void BM_WalkProse(benchmark::State& state) { walk_shape(state, prose_shape()); }
BENCHMARK(BM_WalkProse)->Unit(benchmark::kMillisecond);

}  // namespace
