// The Test panel's target, the start of a batch, its "Runs:" field and its clicks.

#include "runner/test_panel.h"

#include <algorithm>

#include "compiler/compile.h"
#include "vm/vm.h"

namespace bh::runner {

// Accepts one leading plus sign, then decimal digits with single underscores between them; other
// text gives DEFAULT_TEST_RUNS. So "1_000" is read as 1000, while "5_", "1__0" and "-3" give the
// default. Zero becomes 1, and a value above MAX_TEST_RUNS is cut to it.
std::uint64_t parse_runs_text(std::string_view text) noexcept {
  if (text.empty()) return DEFAULT_TEST_RUNS;
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '_' || text.back() == '_') return DEFAULT_TEST_RUNS;
  std::uint64_t value = 0;
  char previous = 0;
  for (char c : text) {
    if (c == '_') {
      if (previous == '_') return DEFAULT_TEST_RUNS;
      previous = c;
      continue;
    }
    if (c < '0' || c > '9') return DEFAULT_TEST_RUNS;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so the sum below cannot wrap. After 1844674407370955161 a digit 5
    // still fits and a 6 does not; a number that long gives the default, not the maximum.
    if (value > (UINT64_MAX - digit) / 10) return DEFAULT_TEST_RUNS;
    value = value * 10 + digit;
    previous = c;
  }
  if (value == 0) return 1;
  return value > MAX_TEST_RUNS ? MAX_TEST_RUNS : value;
}

// Only the target changes here; the results and the compiled program of the last batch stay until
// a new one starts.
void set_test_target(TestPanel& panel, std::string_view file, std::string_view bough) {
  if (panel.file == file && panel.bough == bough) return;
  panel.file = std::string(file);
  panel.bough = std::string(bough);
}

// The program is freed before the module because it refers to it.
void deinit_compilation(TestPanel& panel) {
  panel.results.clear();
  panel.tally.clear();
  panel.tally_of_slot.clear();
  panel.program.reset();
  panel.module.reset();
  panel.status.reset();
}

void forget_test_batch(TestPanel& panel) {
  deinit_compilation(panel);
  panel.state = TestState::idle;
  panel.bough.reset();
  panel.file.reset();
  panel.save_path.reset();
  panel.runs_done = 0;
  panel.runs_total = 0;
  panel.runs_failed = 0;
  panel.first_failure.reset();
}

// Prepares a batch but runs nothing: on success the state stays running with a compiled program
// and no runs done. A failure leaves its text in the status and sets the state to failed.
void start_test(TestPanel& panel) {
  deinit_compilation(panel);
  panel.state = TestState::running;
  panel.runs_done = 0;
  panel.runs_failed = 0;
  panel.first_failure.reset();
  panel.runs_total = parse_runs_text(panel.runs_field.text);
  auto failed = [&panel](std::string status) {
    panel.status = std::move(status);
    panel.state = TestState::failed;
  };
  if (!panel.file) return failed("No file selected");
  if (!panel.bough) return failed("No bough selected");

  auto created = lang::Module::init(panel.io(), *panel.file);
  if (!created.ok()) return failed("Failed to load module");
  panel.module = std::move(created).value();
  auto compiled = compiler::compile_module(*panel.module);
  if (!compiled.ok()) {
    // Only the first diagnostic becomes the status, even when the module holds several.
    const auto& diagnostics = panel.module->diagnostics;
    return failed(diagnostics.empty() ? std::string("Compilation failed") : diagnostics.front().message);
  }
  panel.program = std::make_unique<vm::CompiledProgram>(std::move(compiled).value());
}

void press_runs_field(TestPanel& panel, float text_x, const geometry::MeasureText& field_measure) {
  panel.runs_focused = true;
  editor::TextField& field = panel.runs_field;
  const std::size_t position = text_field_caret_at(field, text_x, field_measure);
  // Caret and anchor start at the same position, so the press itself selects nothing.
  field.caret = position;
  field.anchor = position;
  field.dragging = true;
}

// True means a start was attempted; compilation may still have failed, which the panel's state
// tells.
bool start_test_when_ready(TestPanel& panel) {
  if (!panel.bough || panel.state == TestState::running) return false;
  start_test(panel);
  return true;
}

// A batch already marked running is replaced, as the state is not asked. When the path cannot be
// resolved, the old target, save and results stay.
void test_story_at(TestPanel& panel, std::string_view tab_path, std::string_view bough_path,
                   std::optional<std::string_view> current_save) {
  auto absolute = absolute_story_path(panel.io(), tab_path);
  if (!absolute.ok()) return;
  set_test_target(panel, *absolute, bough_path);
  panel.save_path = current_save ? std::optional<std::string>(*current_save) : std::nullopt;
  start_test(panel);
}

void follow_editor_cursor(TestPanel& panel, BoughPathCache& cache, std::string_view tab_path,
                          const editor::TextBuffer& buffer, std::span<const lang::Token> tokens,
                          std::uint64_t cursor_line) {
  // Each early return keeps the previous target, so a cursor with no bough to find does not clear
  // it.
  if (!tab_path.ends_with(".vesk")) return;
  std::optional<std::uint64_t> line = nearest_bough_head_line(tokens, cursor_line);
  if (!line) return;
  std::optional<std::string> bough = bough_path_at_line(panel.io(), cache, buffer, *line);
  if (!bough) return;
  auto absolute = absolute_story_path(panel.io(), tab_path);
  if (!absolute.ok()) return;
  set_test_target(panel, *absolute, *bough);
}

}  // namespace bh::runner
