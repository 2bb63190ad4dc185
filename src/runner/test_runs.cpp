// The runs of a Test panel batch: each on a fresh machine from the batch's one compiled
// program, with a listener that lets lines pass and takes a uniformly random choice at
// every choice point, and a tally of the visit counters afterwards.

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "io/file_util.h"
#include "io/random.h"
#include "runner/save_loader.h"
#include "runner/test_panel.h"
#include "vm/vm.h"

namespace bh::runner {

namespace {

// A uniformly random index below `count` (which is above 0): Lemire's multiply-and-reject.
std::uint64_t random_below(io::Xoshiro256pp& random, std::uint64_t count) noexcept {
  unsigned __int128 product = static_cast<unsigned __int128>(random.next()) * count;
  auto low = static_cast<std::uint64_t>(product);
  if (low < count) {
    const std::uint64_t threshold = (0 - count) % count;
    while (low < threshold) {
      product = static_cast<unsigned __int128>(random.next()) * count;
      low = static_cast<std::uint64_t>(product);
    }
  }
  return static_cast<std::uint64_t>(product >> 64);
}

class TestRunListener final : public vm::VmListener {
 public:
  explicit TestRunListener(std::uint64_t seed) noexcept : m_random(seed) {}

  void on_dialogue(vm::Vm& vm, const vm::Dialogue&) override { vm::continue_after_line(vm); }

  void on_choices(vm::Vm& vm, std::span<const vm::Choice> choices) override {
    // Without choices the story cannot go on: the machine stays waiting and the run ends.
    if (choices.empty()) return;
    (void)vm::take_choice(vm, random_below(m_random, choices.size()));
  }

 private:
  io::Xoshiro256pp m_random;
};

std::uint64_t run_seed(io::Io& io) {
  std::array<std::byte, 8> bytes{};
  if (!io.random_bytes(bytes).ok()) return static_cast<std::uint64_t>(io.clock_now(io::Clock::awake));
  std::uint64_t seed = 0;
  std::memcpy(&seed, bytes.data(), sizeof seed);
  return seed;
}

// Adds the visit counters, which come first among the globals, to the tally.
void add_visits(TestPanel& panel, const vm::Vm& vm) {
  const auto& names = panel.program->global_names;
  if (panel.tally_of_slot.size() < vm.globals.size()) panel.tally_of_slot.resize(vm.globals.size(), 0);
  for (std::size_t slot = 0; slot < vm.globals.size() && slot < names.size(); ++slot) {
    const vm::Value value = vm.globals[slot];
    if (!value.is(vm::ValueTag::visit)) break;
    std::uint32_t& entry = panel.tally_of_slot[slot];
    if (entry == 0) {
      panel.tally.push_back(TallyEntry{names[slot].name(), 0});
      entry = static_cast<std::uint32_t>(panel.tally.size());
    }
    panel.tally[entry - 1].visits += value.as_visit();
  }
}

// One run; why it was skipped or failed, none when it ran to its end.
std::optional<std::string> run_once(TestPanel& panel) {
  io::Io& io = panel.io();
  TestRunListener listener(run_seed(io));
  auto made = vm::vm_init(io, *panel.program, &listener);
  if (!made.ok()) return error_name_text("VM init failed: ", made.error());
  vm::Vm& vm = **made;
  if (panel.save_path) {
    auto text = io::read_file(io, *panel.save_path);
    if (!text.ok()) return error_name_text("Failed to open save: ", text.error());
    if (Status loaded = load_story_state(vm, *text); !loaded.ok()) {
      return error_name_text("Failed to load save: ", loaded.error());
    }
  }
  if (Status started = vm::vm_start(vm, *panel.bough); !started.ok()) {
    return bough_not_found_text(*panel.bough, started.error());
  }
  RunBudget budget(panel.run_limits);
  if (Result<StepEnd> ended = run_step(vm, budget); !ended.ok()) {
    const bool told = ended.error() == Error::RuntimeError || ended.error() == Error::BudgetExceeded;
    return told ? runtime_error_text(vm) : error_name_text("Runtime error: ", ended.error());
  }
  add_visits(panel, vm);
  return std::nullopt;
}

void note_failed_run(TestPanel& panel, std::string reason) {
  ++panel.runs_failed;
  if (!panel.first_failure) panel.first_failure = std::move(reason);
}

void finish_batch(TestPanel& panel) {
  panel.results.clear();
  panel.results.reserve(panel.tally.size());
  for (const TallyEntry& entry : panel.tally) panel.results.push_back(TestResult{std::string(entry.name), entry.visits});
  std::stable_sort(panel.results.begin(), panel.results.end(),
                   [](const TestResult& a, const TestResult& b) { return a.visits > b.visits; });
  panel.state = TestState::finished;
}

}  // namespace

void test_panel_tick(TestPanel& panel) {
  if (panel.state != TestState::running || !panel.program || !panel.bough) return;
  for (std::uint64_t i = 0; i < TEST_RUNS_PER_TICK && panel.runs_done < panel.runs_total; ++i) {
    // A run that runs out of memory fails like any other.
    try {
      if (std::optional<std::string> failure = run_once(panel)) note_failed_run(panel, std::move(*failure));
    } catch (const std::bad_alloc&) {
      note_failed_run(panel, error_name_text("Runtime error: ", Error::OutOfMemory));
    }
    ++panel.runs_done;
  }
  if (panel.runs_done >= panel.runs_total) finish_batch(panel);
}

std::optional<std::string> test_failure_count_text(const TestPanel& panel) {
  if (panel.runs_failed == 0) return std::nullopt;
  if (panel.runs_failed == panel.runs_done) return "All " + std::to_string(panel.runs_done) + " runs failed";
  return std::to_string(panel.runs_failed) + " of " + std::to_string(panel.runs_done) + " runs failed";
}

}  // namespace bh::runner
