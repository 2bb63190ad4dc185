#include "runner/run_step.h"

#include <string>

namespace bh::runner {

Result<StepEnd> run_step(vm::Vm& vm, RunBudget& budget) {
  vm::VmLimits limits = vm.limits();
  limits.step_budget = budget.instructions;
  vm.set_limits(limits);
  while (vm.running) {
    Status ran = vm::run(vm);
    if (!ran.ok()) return fail(ran.error());
    // Also after a call that only handed a restored choice set over again.
    if (vm.waiting) return StepEnd::waiting;
    if (budget.limits.hand_overs == 0 || !vm.running) continue;
    // The limit is the most a step may hand over: the last one is kept, the run stops.
    if (--budget.hand_overs_left == 0) {
      Failure stopped = vm.runtime_error("Stopped after " + std::to_string(budget.limits.hand_overs) +
                                         " lines without waiting for a choice");
      return fail(stopped.error == Error::RuntimeError ? Error::BudgetExceeded : stopped.error);
    }
  }
  return StepEnd::stopped;
}

}  // namespace bh::runner
