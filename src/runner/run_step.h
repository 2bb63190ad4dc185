#pragma once
// The one place where the story runner runs a machine. The story view and every test run
// call `run_step`, so how the machine is driven and bounded is decided here and nowhere
// else.
//
// No story may keep the main thread busy for ever: a step (everything up to the next
// choice point or the end of the story) has an instruction budget, and a step or a whole
// test run also ends after a fixed number of hand-overs (lines and choice sets). The
// machine counts the budget of each step itself, across the lines the step hands over
// (see vm::VmLimits for what it counts).
//
// A stop at a limit ends the story like a runtime error: `running` is cleared, the
// machine's error message says which limit was reached, and the result is BudgetExceeded.

#include <cstdint>

#include "io/result.h"
#include "vm/vm.h"

namespace bh::runner {

struct RunLimits {
  std::uint64_t instructions = 0;  // the machine's step budget; 0 means none
  std::uint64_t hand_overs = 0;    // lines and choice sets; 0 means none
};

// The story panel: one step at a time, as the player clicks. Ten million instructions
// are a few tens of milliseconds; a hundred thousand lines are more than any transcript
// a player reads between two choices.
inline constexpr RunLimits STORY_STEP_LIMITS{10'000'000, 100'000};
// One random test run, from its start to its end. Ten of them share one frame, so each
// gets far less; a story that loops back to its own choices ends at the hand-over limit.
inline constexpr RunLimits TEST_RUN_LIMITS{1'000'000, 10'000};

// What is left of a step's or a run's limits; made once and handed to every `run_step`
// call that belongs to the same step or run.
struct RunBudget {
  explicit RunBudget(RunLimits limits) noexcept
      : instructions(limits.instructions), hand_overs_left(limits.hand_overs), limits(limits) {}
  std::uint64_t instructions;
  std::uint64_t hand_overs_left;
  RunLimits limits;
};

enum class StepEnd : std::uint8_t {
  waiting,  // the listener left the machine waiting (a choice set is offered)
  stopped,  // the story ended
};

// Runs the machine until its listener leaves it waiting or the story ends. A listener
// that takes a choice at once (a test run) makes one call run through many choice points.
// Errors: the machine's own (RuntimeError with its message and trace, OutOfMemory) and
// BudgetExceeded at either limit.
Result<StepEnd> run_step(vm::Vm& vm, RunBudget& budget);

}  // namespace bh::runner
