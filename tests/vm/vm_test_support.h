#pragma once
// Test helpers for the machine: stories compiled from text in memory, a listener that
// records what the Vm hands out, and a small assembler for hand-built programs (for code
// the compiler never emits: malformed operands, unknown opcodes, deep frames).

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "lang/memory_io.h"
#include "lang/module.h"
#include "vm/opcodes.h"
#include "vm/vm.h"

namespace bh::vm::testing {

// Enough for every test story; a story that loops by mistake stops instead of hanging.
inline constexpr VmLimits TEST_LIMITS{100'000, DEFAULT_HEAP_LIMIT};

class RecordingListener final : public VmListener {
 public:
  void on_dialogue(Vm& vm, const Dialogue& line) override {
    lines.emplace_back(line.content);
    continue_after_line(vm);
  }
  void on_choices(Vm&, std::span<const Choice> choices) override {
    std::vector<std::string> texts;
    for (const Choice& choice : choices) texts.emplace_back(choice.content);
    offers.push_back(std::move(texts));
  }
  void on_value_changed(Vm&, std::string_view name, const Value&) override { changes.emplace_back(name); }

  std::vector<std::string> lines;
  std::vector<std::vector<std::string>> offers;
  std::vector<std::string> changes;
};

// A story compiled from text, with a Vm ready to start.
struct Story {
  std::unique_ptr<lang::test::MemoryIo> io;
  std::unique_ptr<lang::Module> module;
  std::unique_ptr<CompiledProgram> program;
  RecordingListener listener;
  std::unique_ptr<Vm> vm;

  // Runs until the story waits for a choice, ends or fails.
  Status run_until_waiting() {
    while (vm->running && (!vm->waiting || vm->resend_choices)) BH_TRY(run(*vm));
    return {};
  }
};

inline std::unique_ptr<Story> compile_story(const std::string& source) {
  auto story = std::make_unique<Story>();
  story->io = std::make_unique<lang::test::MemoryIo>();
  story->io->add_file("story/main.vesk", source);
  auto module = lang::Module::init(*story->io, "story/main.vesk");
  EXPECT_TRUE(module.ok());
  if (!module.ok()) return nullptr;
  story->module = std::move(module).value();
  auto program = compiler::compile_module(*story->module);
  for (const auto& diagnostic : story->module->diagnostics) {
    if (diagnostic.severity == lang::Severity::error) ADD_FAILURE() << diagnostic.message;
  }
  EXPECT_TRUE(program.ok());
  if (!program.ok()) return nullptr;
  story->program = std::make_unique<CompiledProgram>(std::move(program).value());
  auto made = vm_init(*story->io, *story->program, &story->listener, TEST_LIMITS);
  EXPECT_TRUE(made.ok());
  story->vm = std::move(made).value();
  return story;
}

// Hand-built programs: the code and constants are written directly.
class Assembler {
 public:
  Assembler() {
    for (const Builtin& row : builtin_table()) {
      auto made = program.objects.make<BuiltinObject>(ObjectId::zero(), row);
      program.constants.push_back(Value::from_object(made.value()));
    }
  }

  Assembler& op(OpCode code) {
    program.code.push_back(static_cast<std::uint8_t>(code));
    return *this;
  }
  Assembler& u8(std::uint8_t value) {
    program.code.push_back(value);
    return *this;
  }
  Assembler& u16(std::uint16_t value) {
    for (int i = 0; i < 2; ++i) program.code.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }
  Assembler& u32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) program.code.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }
  std::uint32_t offset() const { return static_cast<std::uint32_t>(program.code.size()); }

  std::uint32_t constant(Value value) {
    program.constants.push_back(value);
    return static_cast<std::uint32_t>(program.constants.size() - 1);
  }
  std::uint32_t number(float value) { return constant(Value::from_number(value)); }
  std::uint32_t string(std::string text) {
    auto made = program.objects.make<OwnedStringObject>(ObjectId::zero(), std::move(text));
    return constant(Value::from_object(made.value()));
  }
  // A line of the program's line table whose text is a new string constant; OP_LOC's
  // operand.
  std::uint32_t line_text(std::string text) {
    program.line_texts.push_back(string(std::move(text)));
    program.line_id_places.push_back(0);
    program.line_id_written.push_back(false);
    return static_cast<std::uint32_t>(program.line_texts.size() - 1);
  }
  // A bough anchor with its visit counter as a new global; `entry` is set by `enter`.
  std::uint32_t anchor(std::string name, std::optional<std::uint32_t> parent = std::nullopt) {
    auto made = program.objects.make<AnchorObject>(ObjectId::zero());
    AnchorObject* anchor = made.value();
    anchor->visit_global = global(std::move(name));
    anchor->set_name(program.global_names.back().name());
    anchor->parent = parent.value_or(AnchorObject::NO_PARENT);
    return constant(Value::from_object(anchor));
  }
  void enter(std::uint32_t anchor_constant) {
    program.constants[anchor_constant].object_as<AnchorObject>()->entry = offset();
  }
  std::uint32_t global(std::string name) {
    auto slot = static_cast<std::uint32_t>(program.global_names.size());
    program.global_names.push_back(GlobalName::variable(name_views.emplace_back(names.emplace_back(std::move(name))), true));
    return slot;
  }
  // Every code byte so far comes from `line` of "test.vesk" (one range per call).
  void line(std::uint32_t number) {
    if (program.line_tables.empty()) program.line_tables.push_back(LineTable{"test.vesk", {}});
    auto& ranges = program.line_tables[0].ranges;
    std::uint32_t start = ranges.empty() ? 0 : ranges.back().end;
    ranges.push_back(LineRange{start, offset(), number});
  }

  // The texts the program's names view (a compiled program views its module's instead).
  std::deque<std::string> names;
  std::deque<std::string_view> name_views;  // which the global names refer to
  CompiledProgram program;
};

// A Vm for a hand-built program, started at its first instruction. The code gets the
// padding every compiled body ends with.
struct Machine {
  explicit Machine(CompiledProgram& compiled) : program(compiled) {
    compiled.code.insert(compiled.code.end(), CODE_PADDING, END_OF_STORY_BYTE);
    auto made = vm_init(io::system_io(), program, &listener, TEST_LIMITS);
    EXPECT_TRUE(made.ok());
    vm = std::move(made).value();
    vm->running = true;
  }
  Status run_to_end() {
    while (vm->running && !vm->waiting) BH_TRY(run(*vm));
    return {};
  }

  const CompiledProgram& program;
  RecordingListener listener;
  std::unique_ptr<Vm> vm;
};

}  // namespace bh::vm::testing
