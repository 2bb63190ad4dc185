/*
 * Compiles one story file and keeps the module, the program and the machine made from it, with the
 * lines the story speaks. The constructor builds them in that order and returns at the first step
 * that fails, leaving the later pointers null; the other methods use them unchecked. A save is
 * loaded before play(), whose run calls back into this object for lines and choices.
 */
#pragma once
// A compiled story with a fresh machine, for the save writer and loader: globals are read
// by name, and the story can be played afterwards with its lines collected.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "io/io.h"
#include "lang/module.h"
#include "runner/save_writer.h"
#include "runner_fixture.h"
#include "vm/printer.h"
#include "vm/vm.h"

namespace bh::runner::test {

class Machine final : public vm::VmListener {
 public:
  explicit Machine(const std::string& path) {
    auto created = lang::Module::init(io::system_io(), path);
    EXPECT_TRUE(created.ok());
    if (!created.ok()) return;
    module = std::move(created).value();
    auto compiled = compiler::compile_module(*module);
    EXPECT_TRUE(compiled.ok()) << (module->diagnostics.empty() ? "" : module->diagnostics.front().message);
    if (!compiled.ok()) return;
    program = std::make_unique<vm::CompiledProgram>(std::move(compiled).value());
    auto made = vm::vm_init(io::system_io(), *program, this, vm::VmLimits{1'000'000, vm::DEFAULT_HEAP_LIMIT});
    EXPECT_TRUE(made.ok());
    if (made.ok()) machine = std::move(made).value();
  }

  vm::Vm& vm() { return *machine; }

  vm::Value global(std::string_view name) const {
    const auto& names = program->global_names;
    for (std::size_t slot = 0; slot < names.size(); ++slot) {
      // Names and values share their slot number, so the index found in the program reads the
      // machine's value.
      if (names[slot].name() == name) return machine->globals[slot];
    }
    ADD_FAILURE() << "no global " << name;
    return {};
  }

  // Starts at the bough and runs until the story ends or offers choices.
  std::vector<std::string> play(std::string_view bough) {
    lines.clear();
    EXPECT_TRUE(vm::vm_start(*machine, bough).ok());
    while (machine->running && !machine->waiting) {
      Status ran = vm::run(*machine);
      EXPECT_TRUE(ran.ok()) << machine->error_message;
      // A failed run may leave the machine marked as running, so the loop must not rely on that
      // flag to end.
      if (!ran.ok()) break;
    }
    return lines;
  }

  std::string document() const {
    std::string out;
    Status written = write_story_state(*machine, out);
    EXPECT_TRUE(written.ok()) << (written.ok() ? "" : error_name(written.error()));
    return out;
  }

  void on_dialogue(vm::Vm& vm, const vm::Dialogue& line) override {
    lines.emplace_back(line.content);
    // Continuing inside the callback lets a run go past a line without play() stepping in.
    vm::continue_after_line(vm);
  }
  // Takes no choice, so the machine stays waiting and play() returns at the fork.
  void on_choices(vm::Vm&, std::span<const vm::Choice>) override {}

  // Members are destroyed in reverse order: the machine goes first, then its program, then the
  // module.
  std::unique_ptr<lang::Module> module;
  std::unique_ptr<vm::CompiledProgram> program;
  std::unique_ptr<vm::Vm> machine;
  std::vector<std::string> lines;
};

}  // namespace bh::runner::test
