/*
 * Compiles a story, runs it on the virtual machine and turns what happens into text lines, ending
 * with an exit code. Control sits in one loop: it runs the machine until it stops or waits, then
 * feeds it the next pick. Dialogue and choices come back through a listener during those runs,
 * while the loop itself reports picks, rewinds, failures and the end. Both write through the same
 * line writer, so the output keeps the order of events.
 */
#include "story_transcript.h"

#include <charconv>

#include "compiler/compile.h"
#include "lang/diagnostic.h"
#include "lang/module.h"
#include "lang/source_path.h"
#include "vm/vm.h"

namespace bh::tools {

namespace {

// Hands each transcript line to the writer as soon as it is complete. A writer that fails
// (a closed pipe) ends nothing: the story plays on and later lines are dropped too.
class Transcript {
 public:
  explicit Transcript(io::TextWriter& out) : m_out(out) {}

  void line(std::string text) {
    text += '\n';
    (void)m_out.write(text);
  }
  void flush() { (void)m_out.flush(); }

 private:
  io::TextWriter& m_out;
};

// Writes every line and choice set as it arrives and lets the story go on after a line.
class TranscriptListener final : public vm::VmListener {
 public:
  explicit TranscriptListener(Transcript& out) : m_out(out) {}

  void on_dialogue(vm::Vm& machine, const vm::Dialogue& line) override {
    // A line without a speaker that says Hi and has the tag sad becomes: line - "Hi" #sad. Tags
    // are not quoted or escaped.
    std::string text = "line ";
    text += line.has_speaker() ? quote_text(line.speaker) : "-";
    text += ' ';
    text += quote_text(line.content);
    for (std::string_view tag : line.tags) {
      text += " #";
      text += tag;
    }
    m_out.line(std::move(text));
    // Comes after the write, so this line is in the transcript before the machine is told to go
    // on.
    vm::continue_after_line(machine);
  }

  // Does not resume the machine, unlike on_dialogue; the loop in play answers with take_choice or
  // rewind.
  void on_choices(vm::Vm&, std::span<const vm::Choice> choices) override {
    std::string text = "choices";
    for (const vm::Choice& choice : choices) {
      text += ' ';
      text += quote_text(choice.content);
    }
    m_out.line(std::move(text));
  }

 private:
  Transcript& m_out;
};

void write_error(Transcript& out, Error error, const vm::Vm& machine) {
  out.line("error " + std::string(error_name(error)) + " " + quote_text(machine.error_message));
  if (!machine.error_hint.empty()) out.line("hint " + quote_text(machine.error_hint));
  for (const vm::TraceEntry& entry : machine.trace) {
    out.line("trace " + quote_text(entry.file) + " " + std::to_string(entry.line) + " " + quote_text(entry.function));
  }
}

// Takes the first parentless anchor in constant order and skips constants that are not anchors.
// Without one it returns an empty name, which play still passes to vm_start.
std::string first_bough(const vm::CompiledProgram& program) {
  for (vm::Value constant : program.constants) {
    if (auto* anchor = constant.object_as<vm::AnchorObject>(); anchor && !anchor->has_parent()) return std::string(anchor->name());
  }
  return {};
}

}  // namespace

// Works byte by byte, so multi-byte UTF-8 passes through unchanged, as do tabs and carriage
// returns.
std::string quote_text(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      default: quoted += c; break;
    }
  }
  quoted += '"';
  return quoted;
}

namespace {

int play(io::Io& io, std::string_view path, const PlayOptions& options, Transcript& out) {
  std::string root(path);
  // A bare name such as main.vesk becomes ./main.vesk, so the root path has a folder part.
  if (lang::source_folder_part(root).empty()) root = "./" + root;
  auto created = lang::Module::init(io, root);
  if (!created.ok()) {
    out.line("compile-failed " + std::string(error_name(created.error())));
    return 1;
  }
  lang::Module& module = **created;
  auto compiled = compiler::compile_module(module);
  // Printed before the result is checked, so a failed compile still shows its diagnostics.
  for (const lang::Diagnostic& diagnostic : module.diagnostics) {
    std::string text = "diag " + std::string(lang::severity_name(diagnostic.severity)) + " " +
                       std::to_string(diagnostic.token.line) + ":" + std::to_string(diagnostic.token.column) + " " +
                       quote_text(diagnostic.message);
    if (diagnostic.help) text += " help " + quote_text(*diagnostic.help);
    if (diagnostic.note) text += " note " + quote_text(*diagnostic.note);
    out.line(std::move(text));
  }
  if (!compiled.ok()) {
    out.line("compile-failed " + std::string(error_name(compiled.error())));
    return 1;
  }
  const vm::CompiledProgram& program = compiled.value();

  // The listener and the compiled program are declared before the machine that is given them, so
  // they are destroyed after it.
  TranscriptListener listener(out);
  auto made = vm::vm_init(io, program, &listener, vm::VmLimits{options.budget, options.heap_limit});
  if (!made.ok()) {
    out.line("start-failed " + std::string(error_name(made.error())) + " \"\"");
    return 1;
  }
  vm::Vm& machine = **made;
  machine.snapshot_limit = options.snapshot_limit;
  machine.set_collect_on_every_allocation(options.collect_every_allocation);
  // Seeding comes before vm_start, so random draws made from the start onwards repeat too.
  if (options.seed) vm::seed_thread_random(*options.seed);
  std::string start = options.start.empty() ? first_bough(program) : options.start;
  if (Status started = vm::vm_start(machine, start); !started.ok()) {
    out.line("start-failed " + std::string(error_name(started.error())) + " " + quote_text(machine.error_message));
    return 1;
  }

  std::size_t next_pick = 0;
  for (;;) {
    // A waiting machine is still run when resend_choices is set, as after a rewind; testing
    // waiting alone would skip handing the choices out again.
    while (machine.running && (!machine.waiting || machine.resend_choices)) {
      if (Status ran = vm::run(machine); !ran.ok()) {
        write_error(out, ran.error(), machine);
        return 1;
      }
    }
    // Tested before the picks, so a story that ends early succeeds and leftover picks are ignored.
    if (!machine.running) {
      out.line("end");
      return 0;
    }
    if (next_pick >= options.picks.size()) {
      out.line("waiting");
      return 0;
    }
    const std::string& pick = options.picks[next_pick++];
    if (pick == "r") {
      out.line("rewind");
      if (Status rewound = vm::rewind(machine); !rewound.ok()) {
        out.line("error " + std::string(error_name(rewound.error())) + " \"There is no earlier choice to rewind to\"");
        return 1;
      }
      continue;  // the next run hands the restored choices over again
    }
    std::size_t number = 0;
    auto parsed = std::from_chars(pick.data(), pick.data() + pick.size(), number);
    // The whole pick must be a number: "2x" parses as 2 but stops before the end, so it is
    // refused. Zero is refused because number - 1 would wrap round to a huge index.
    bool valid = parsed.ec == std::errc() && parsed.ptr == pick.data() + pick.size() && number >= 1;
    out.line("pick " + pick);
    // Picks count from 1 and take_choice from 0, so "1" takes index 0. An invalid pick never
    // reaches take_choice.
    if (!valid || !vm::take_choice(machine, number - 1).ok()) {
      out.line("error InvalidChoice " + quote_text("Pick " + pick + " is not one of the " +
                                                   std::to_string(machine.choice_set.size()) + " choices"));
      return 1;
    }
  }
}

}  // namespace

int play_story(io::Io& io, std::string_view path, const PlayOptions& options, io::TextWriter& writer) {
  Transcript out(writer);
  // The code is held back so that the flush follows each of play's return paths, failures
  // included.
  const int code = play(io, path, options, out);
  out.flush();
  return code;
}

}  // namespace bh::tools
