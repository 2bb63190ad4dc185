// libFuzzer target for the story save loader. One fixed story is compiled once; each input
// is a save document, loaded into a fresh machine of that story (collecting on every
// allocation for inputs of odd length). Whatever loads must write out again, the written
// save must load, and writing it once more must give the same bytes. Then the story is
// started on the loaded values for a bounded run. Load errors are ordinary outcomes; any
// crash, sanitizer report or broken check is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "compiler/compile.h"
#include "lang/memory_io.h"
#include "lang/module.h"
#include "runner/run_step.h"
#include "runner/save_loader.h"
#include "runner/save_writer.h"
#include "vm/vm.h"

namespace {

using namespace bh;

constexpr const char* STORY = R"(class Hero {
    name = "Nobody"
    hp = 10
    bag = List{"bread"}
}
enum Mood { Calm, Nervous, Furious }
var gold = 1
var hero = new Hero { name = "Ann" }
var mood = Mood.Calm
var party = List{}
var stock = Map{"flour": 2}
var seen = Set{"a"}
const limit = 3
=== start @AAAAAAAA-00000001 {
    :: "gold {gold} mood {mood} {cycle(List{"x", "y"})} {shuffle(List{1, 2, 3})}"
    party.add(hero)
    fork choose @AAAAAAAA-00000002 {
        ~ "again" @AAAAAAAA-00000003 {
            => start
        }
        ~ "side" {
            => side
        }
    }
}
=== side {
    :: "{hero.name} {stock.count()} {seen.has("a")} {side}"
}
)";

void check(bool condition) {
  if (!condition) std::abort();
}

class Listener final : public vm::VmListener {
 public:
  void on_dialogue(vm::Vm& machine, const vm::Dialogue&) override { vm::continue_after_line(machine); }
  void on_choices(vm::Vm& machine, std::span<const vm::Choice> choices) override {
    if (!choices.empty()) (void)vm::take_choice(machine, choices.size() - 1);
  }
};

struct Story {
  lang::test::MemoryIo io;
  std::unique_ptr<lang::Module> module;
  vm::CompiledProgram program;
};

Story* compile_story() {
  auto* story = new Story;
  story->io.add_file("story/main.vesk", STORY);
  auto module = lang::Module::init(story->io, "story/main.vesk");
  check(module.ok());
  story->module = std::move(module).value();
  auto program = compiler::compile_module(*story->module);
  check(program.ok());
  story->program = std::move(program).value();
  return story;
}

std::unique_ptr<vm::Vm> machine(Story& story, Listener& listener) {
  auto made = vm::vm_init(story.io, story.program, &listener);
  check(made.ok());
  return std::move(made).value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Story* story = compile_story();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  Listener listener;
  std::unique_ptr<vm::Vm> loaded = machine(*story, listener);
  loaded->set_collect_on_every_allocation(size % 2 == 1);
  if (!runner::load_story_state(*loaded, input).ok()) return 0;

  std::string written;
  check(runner::write_story_state(*loaded, written).ok());
  std::unique_ptr<vm::Vm> reloaded = machine(*story, listener);
  check(runner::load_story_state(*reloaded, written).ok());
  std::string again;
  check(runner::write_story_state(*reloaded, again).ok());
  check(again == written);

  if (!vm::vm_start(*loaded, "start").ok()) return 0;
  runner::RunBudget budget(runner::RunLimits{20000, 64});
  (void)runner::run_step(*loaded, budget);
  loaded->collect_now();
  return 0;
}
