// libFuzzer target for the compiler and the machine together. Each input is one story
// file; what compiles is played from its first bough with picks drawn from the input's
// own bytes, under an instruction budget, optionally collecting on every allocation (the
// input's first byte decides), with a rewind now and then. Any crash, sanitizer report or
// broken invariant is a finding; runtime errors and budget stops are ordinary outcomes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "compiler/compile.h"
#include "lang/memory_io.h"
#include "lang/module.h"
#include "vm/printer.h"
#include "vm/vm.h"

namespace {

using namespace bh;

void check(bool condition) {
  if (!condition) std::abort();
}

class Listener final : public vm::VmListener {
 public:
  void on_dialogue(vm::Vm& machine, const vm::Dialogue& line) override {
    check(line.content.size() < (1u << 30));
    vm::continue_after_line(machine);
  }
  void on_choices(vm::Vm&, std::span<const vm::Choice>) override {}
};

void play(const vm::CompiledProgram& program, io::Io& io, std::string_view input) {
  Listener listener;
  auto made = vm::vm_init(io, program, &listener, vm::VmLimits{20000, 64u << 20});
  if (!made.ok()) return;
  vm::Vm& machine = **made;
  machine.snapshot_limit = 8;
  machine.set_collect_on_every_allocation(!input.empty() && (static_cast<unsigned char>(input[0]) & 1) != 0);
  vm::seed_thread_random(input.size());
  std::string start;
  for (vm::Value constant : program.constants) {
    if (auto* anchor = constant.object_as<vm::AnchorObject>(); anchor && !anchor->has_parent()) {
      start = anchor->name();
      break;
    }
  }
  if (!vm::vm_start(machine, start).ok()) return;
  std::size_t pick = 0;
  for (int step = 0; step < 64 && machine.running; ++step) {
    if (!machine.waiting || machine.resend_choices) {
      Status ran = vm::run(machine);
      if (!ran.ok()) {
        check(!machine.running);
        check(machine.frames().size() == 1);
        break;
      }
      continue;
    }
    if (machine.choice_set.empty()) break;
    unsigned char byte = pick < input.size() ? static_cast<unsigned char>(input[pick]) : 0;
    ++pick;
    if (byte % 7 == 0 && vm::rewind(machine).ok()) continue;
    check(vm::take_choice(machine, byte % machine.choice_set.size()).ok());
  }
  check(machine.stack_count() <= vm::STACK_CAPACITY);
  for (vm::Value global : machine.globals) (void)vm::value_text(global);
  machine.collect_now();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  lang::test::MemoryIo io;
  io.add_file("story/main.vesk", std::string(input));
  auto module = lang::Module::init(io, "story/main.vesk");
  if (!module.ok()) return 0;
  auto program = compiler::compile_module(**module);
  if (program.ok()) play(program.value(), io, input);
  return 0;
}
