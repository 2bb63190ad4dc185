#pragma once
// The Test panel: plays a story many times without a player. At every choice point a
// choice is drawn at random, and after each run the visit counters of the story are added
// up by name; a finished batch lists how often each bough, fork and choice was visited,
// most visited first. The target (a file and a dotted bough path) comes from the editor;
// the number of runs from the "Runs:" field.
//
// A batch compiles the story once; the tick then makes at most ten runs per frame, each on
// a fresh machine without snapshots, so the interface stays responsive during a long
// batch. A run is bounded like a story step (see run_step.h): a story that never ends
// fails its runs at the limit instead of freezing the window. A run that fails (the
// machine cannot be built, the save cannot be loaded, the bough does not exist, a runtime
// error, a limit) counts and adds nothing to the tally; the panel counts the failed runs
// and keeps the first one's reason, so a batch in which runs fail says so.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/text_field.h"
#include "geometry/geometry.h"
#include "io/io.h"
#include "lang/module.h"
#include "lang/token.h"
#include "runner/bough_lookup.h"
#include "runner/goto_request.h"
#include "runner/panel_text.h"
#include "runner/run_step.h"
#include "vm/program.h"

namespace bh::runner {

enum class TestState : std::uint8_t { idle = 0, running = 1, finished = 2, failed = 3 };

struct TestResult {
  std::string name;  // the visit counter's global name: the dotted path
  std::uint64_t visits = 0;
};

struct TallyEntry {
  std::string_view name;  // a global name of `program`
  std::uint64_t visits = 0;
};

// An empty or unreadable "Runs:" field asks for this many runs.
inline constexpr std::uint64_t DEFAULT_TEST_RUNS = 100;
// The most runs one batch makes, whatever the field says.
inline constexpr std::uint64_t MAX_TEST_RUNS = 100'000;
inline constexpr std::uint64_t TEST_RUNS_PER_TICK = 10;

class TestPanel {
 public:
  explicit TestPanel(io::Io& io) noexcept : m_io(&io) {}
  TestPanel(const TestPanel&) = delete;
  TestPanel& operator=(const TestPanel&) = delete;

  io::Io& io() const noexcept { return *m_io; }

  std::optional<std::string> bough;  // dotted path of the target bough
  std::optional<std::string> file;   // absolute path of the target file
  editor::TextField runs_field;
  std::vector<TestResult> results;  // of the last finished batch
  std::optional<std::string> status;  // why the last start failed
  std::uint64_t runs_done = 0;
  std::uint64_t runs_total = 0;
  std::uint64_t runs_failed = 0;              // of the batch so far
  std::optional<std::string> first_failure;  // why the batch's first failed run failed
  // Visits added up during the batch, in the order the names first entered it.
  std::vector<TallyEntry> tally;
  std::vector<std::uint32_t> tally_of_slot;  // global slot -> tally position + 1 (0: not yet)
  // Destroyed in reverse: the program refers to the module.
  std::unique_ptr<lang::Module> module;
  std::unique_ptr<vm::CompiledProgram> program;
  std::optional<std::string> save_path;  // loaded into every run before it starts
  TestState state = TestState::idle;
  bool runs_focused = false;
  RunLimits run_limits = TEST_RUN_LIMITS;  // tests lower them

 private:
  io::Io* m_io;
};

// The number of runs a "Runs:" text asks for: an unsigned decimal number, underscores
// allowed between digits and a leading "+"; empty or unreadable text gives 100, 0 gives 1,
// and no batch makes more than MAX_TEST_RUNS.
std::uint64_t parse_runs_text(std::string_view text) noexcept;

// Makes the pair the target; nothing changes when both are equal to the stored ones.
void set_test_target(TestPanel& panel, std::string_view file, std::string_view bough);
// Begins a batch: reads the run count, checks the target, compiles the story.
void start_test(TestPanel& panel);
// What "Run Test" and Return in the "Runs:" field do: a batch starts when a target bough
// is set and none is running. True when one started.
bool start_test_when_ready(TestPanel& panel);
// Frees the batch: results, program, module, tally and status.
void deinit_compilation(TestPanel& panel);
// Forgets the target and the last batch (running or finished) with its counts and
// failures; the "Runs:" text stays, as the writer typed it.
void forget_test_batch(TestPanel& panel);

// A press on the "Runs:" field `text_x` points from its text's start (in the widths of
// `field_measure`, the field's own font): focuses it and places the caret there.
void press_runs_field(TestPanel& panel, float text_x, const geometry::MeasureText& field_measure);

// The tick's share: up to ten runs of a running batch, then the results once all are done.
void test_panel_tick(TestPanel& panel);
// "All <n> runs failed" or "<k> of <n> runs failed" for the runs made so far; none while
// no run failed. Shown with the first failure's reason.
std::optional<std::string> test_failure_count_text(const TestPanel& panel);

// The Test panel's share of testing from the editor, after the application saved the tab,
// refreshed the project and showed the panel: makes the tab's path absolute (stopping
// silently when it cannot), makes the pair the target, takes the current save and starts
// a batch.
void test_story_at(TestPanel& panel, std::string_view tab_path, std::string_view bough_path,
                   std::optional<std::string_view> current_save);

// Keeps the target on the editor's cursor while the Test panel is shown: for a ".vesk"
// tab, the bough whose head is the nearest at or above the cursor line becomes the target.
// The head and its dotted path both come from the shown document (its tokens and its
// text, saved or not), so that they agree. `cache` spares parsing an unchanged text.
void follow_editor_cursor(TestPanel& panel, BoughPathCache& cache, std::string_view tab_path,
                          const editor::TextBuffer& buffer, std::span<const lang::Token> tokens,
                          std::uint64_t cursor_line);

}  // namespace bh::runner
