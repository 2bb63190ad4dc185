// Opening, stepping, choosing, rewinding and fast-forwarding a story in the story view,
// the listener that fills its transcript, and the Error lines it reports.

#include "runner/story_view.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "compiler/compile.h"
#include "runner/save_loader.h"

namespace bh::runner {

namespace {

// Room for `extra` more elements, growing as push_back would, so that the pushes after
// it cannot fail.
// The pushes after a reserve only move, which must not throw either.
static_assert(std::is_nothrow_move_constructible_v<TranscriptEntry> && std::is_nothrow_move_constructible_v<RedoEntry>);

template <typename T>
void reserve_room(std::vector<T>& list, std::size_t extra) {
  if (list.capacity() - list.size() < extra) list.reserve(std::max(list.size() + extra, list.size() * 2));
}

// A transcript entry that cannot be stored is dropped; the story goes on.
bool append_entry(StoryView& view, TranscriptEntry entry) {
  try {
    view.transcript.push_back(std::move(entry));
  } catch (const std::bad_alloc&) {
    return false;
  }
  view.follow = true;
  return true;
}

// Runtime failures of the story go to the standard error stream as well; the machine
// keeps its own message and trace.
void write_stderr_line(std::string_view prefix, Error error) {
  std::string_view name = error_name(error);
  std::fprintf(stderr, "%.*serror.%.*s\n", static_cast<int>(prefix.size()), prefix.data(),
               static_cast<int>(name.size()), name.data());
}

TranscriptEntry* last_choices_entry_at(StoryView& view, std::uint64_t index) noexcept {
  if (index >= view.transcript.size()) return nullptr;
  TranscriptEntry& entry = view.transcript[index];
  return entry.kind == TranscriptEntryKind::choices ? &entry : nullptr;
}

void stop(StoryView& view) noexcept { view.state = StoryState::stopped; }

}  // namespace

StoryView::~StoryView() = default;

void StoryListener::on_dialogue(vm::Vm& vm, const vm::Dialogue& line) {
  TranscriptEntry entry;
  entry.kind = TranscriptEntryKind::line;
  if (line.has_speaker()) entry.speaker = std::string(line.speaker);
  entry.content = std::string(line.content);
  entry.stamp = m_view.now_ms;
  append_entry(m_view, std::move(entry));
  // Every line up to the next choice point arrives within one step.
  vm::continue_after_line(vm);
}

void StoryListener::on_choices(vm::Vm&, std::span<const vm::Choice> choices) {
  StoryView& view = m_view;
  if (view.replaying) {
    view.replaying = false;
  } else {
    view.redo.clear();
    TranscriptEntry entry;
    entry.kind = TranscriptEntryKind::choices;
    entry.stamp = view.now_ms;
    try {
      entry.texts.reserve(choices.size());
      for (const vm::Choice& choice : choices) entry.texts.emplace_back(choice.content);
      view.checkpoints.reserve(view.checkpoints.size() + 1);
    } catch (const std::bad_alloc&) {
      return;
    }
    std::uint64_t index = view.transcript.size();
    if (append_entry(view, std::move(entry))) view.checkpoints.push_back(index);
  }
  view.state = StoryState::waiting_for_choice;
  view.follow = true;
}

void append_error_line(StoryView& view, std::string content) {
  TranscriptEntry entry;
  entry.kind = TranscriptEntryKind::line;
  entry.speaker = std::string("Error");
  entry.content = std::move(content);
  entry.stamp = 0;
  append_entry(view, std::move(entry));
}

std::string error_name_text(std::string_view prefix, Error error) {
  std::string content(prefix);
  content += "error.";
  content += error_name(error);
  return content;
}

void append_error_name_line(StoryView& view, std::string_view prefix, Error error) {
  append_error_line(view, error_name_text(prefix, error));
}

std::string bough_not_found_text(std::string_view bough_path, Error error) {
  std::string prefix = "Could not find bough '";
  prefix += bough_path;
  prefix += "': ";
  return error_name_text(prefix, error);
}

void report_bough_not_found(StoryView& view, std::string_view bough_path, Error error) {
  append_error_line(view, bough_not_found_text(bough_path, error));
}

void report_compile_failure(StoryView& view, Error error) { append_error_name_line(view, "Compilation failed: ", error); }

void report_vm_init_failure(StoryView& view, Error error) { append_error_name_line(view, "VM init failed: ", error); }

std::string runtime_error_text(const vm::Vm& vm) {
  std::string content = "Runtime error: " + vm.error_message;
  if (!vm.trace.empty() && vm.trace.front().line > 0) {
    content += " (";
    content += vm.trace.front().file;
    content += ", line " + std::to_string(vm.trace.front().line) + ")";
  }
  return content;
}

void report_runtime_error(StoryView& view, const vm::Vm& vm) {
  append_error_line(view, runtime_error_text(vm));
  if (!vm.error_hint.empty()) append_error_line(view, "Hint: " + vm.error_hint);
}

bool can_rewind(const StoryView& view) noexcept {
  return view.vm && view.vm->snapshot_cursor >= 2 && view.checkpoints.size() >= 2;
}

bool can_fast_forward(const StoryView& view) noexcept {
  return view.vm && view.vm->snapshot_cursor < view.vm->snapshots.size() && !view.redo.empty();
}

void story_view_reset(StoryView& view) {
  view.vm.reset();
  view.program.reset();
  view.module.reset();
  view.transcript.clear();
  view.checkpoints.clear();
  view.redo.clear();
  view.replaying = false;
  view.bough.reset();
  view.file.reset();
}

void close_story(StoryView& view) {
  story_view_reset(view);
  view.state = StoryState::idle;
  view.hovered_choice.reset();
  view.hovered_button.reset();
  view.save_name.reset();
  view.follow = false;
  view.save_requested = false;
  view.save_as_requested = false;
  view.load_requested = false;
}

void open_story(StoryView& view, std::string_view file_path, std::string_view bough_path,
                std::optional<std::string_view> save_path) {
  story_view_reset(view);
  view.state = StoryState::running;
  view.follow = false;
  view.hovered_choice.reset();
  view.file = std::string(file_path);
  view.bough = std::string(bough_path);

  auto created = lang::Module::init(view.io(), file_path);
  if (!created.ok()) {
    append_error_name_line(view, "Failed to load module: ", created.error());
    return stop(view);
  }
  view.module = std::move(created).value();

  auto compiled = compiler::compile_module(*view.module);
  if (!compiled.ok()) {
    if (view.module->diagnostics.empty()) {
      report_compile_failure(view, compiled.error());
    } else {
      for (const lang::Diagnostic& diagnostic : view.module->diagnostics) {
        append_error_line(view, "Compile error: " + diagnostic.message);
      }
    }
    return stop(view);
  }
  try {
    view.program = std::make_unique<vm::CompiledProgram>(std::move(compiled).value());
  } catch (const std::bad_alloc&) {
    report_vm_init_failure(view, Error::OutOfMemory);
    return stop(view);
  }

  auto made = vm::vm_init(view.io(), *view.program, &view.listener);
  if (!made.ok()) {
    report_vm_init_failure(view, made.error());
    return stop(view);
  }
  view.vm = std::move(made).value();
  view.vm->snapshot_limit = STORY_SNAPSHOT_LIMIT;

  // A save that fails to load has reported itself; the story starts from its own values.
  if (save_path) load_save_file(view, *save_path);

  if (Status started = vm::vm_start(*view.vm, bough_path); !started.ok()) {
    report_bough_not_found(view, bough_path, started.error());
    return stop(view);
  }
  story_step(view);
}

void story_step(StoryView& view) {
  if (!view.vm) return;
  RunBudget budget(view.step_limits);
  Result<StepEnd> ended = run_step(*view.vm, budget);
  if (!ended.ok()) {
    write_stderr_line("StoryView: vm.run failed: ", ended.error());
    if (ended.error() == Error::RuntimeError || ended.error() == Error::BudgetExceeded) {
      report_runtime_error(view, *view.vm);
    } else {
      append_error_name_line(view, "Runtime error: ", ended.error());
    }
    return stop(view);
  }
  // The listener set the state when it received the choice set; a machine that was
  // already waiting before this step has nothing to say and stays as it is.
  if (*ended == StepEnd::waiting) return;
  stop(view);
}

void selectChoice(StoryView& view, std::uint64_t index) {
  if (view.state != StoryState::waiting_for_choice) return;
  if (!view.transcript.empty() && view.transcript.back().kind == TranscriptEntryKind::choices) {
    view.transcript.back().selected = index;
    view.transcript.back().has_selection = true;
  }
  if (view.vm) {
    if (Status taken = vm::take_choice(*view.vm, index); !taken.ok()) {
      write_stderr_line("StoryView: selectChoice failed: ", taken.error());
      return stop(view);
    }
  }
  view.state = StoryState::running;
  TranscriptEntry separator;
  separator.kind = TranscriptEntryKind::separator;
  append_entry(view, std::move(separator));
  story_step(view);
}

void story_rewind(StoryView& view) {
  if (!can_rewind(view)) return;
  const std::uint64_t h = view.checkpoints[view.checkpoints.size() - 2];
  TranscriptEntry* target = last_choices_entry_at(view, h);
  if (target == nullptr) return;

  // Room first, and the cut's entries are allocated before any is moved: running out of
  // memory here leaves the transcript, the selection and the redo list as they were.
  reserve_room(view.redo, 1);
  RedoEntry cut;
  cut.entries.assign(std::make_move_iterator(view.transcript.begin() + static_cast<std::ptrdiff_t>(h + 1)),
                     std::make_move_iterator(view.transcript.end()));
  cut.choice = target->has_selection ? target->selected : 0;
  target->selected = 0;
  target->has_selection = false;
  view.redo.push_back(std::move(cut));
  view.transcript.resize(h + 1);
  view.checkpoints.pop_back();
  view.replaying = true;
  view.state = StoryState::running;

  // The machine restores with the collector paused, so the copy cannot lose an object.
  if (!vm::rewind(*view.vm).ok()) {
    view.replaying = false;
    append_error_name_line(view, "Rewind failed: ", Error::RuntimeError);
    return;
  }
  story_step(view);
  view.follow = true;
}

void story_fast_forward(StoryView& view) {
  if (!can_fast_forward(view)) return;
  // Room first: once the entry leaves the redo list nothing below allocates, so running
  // out of memory here leaves the transcript and the redo list as they were.
  reserve_room(view.transcript, view.redo.back().entries.size());
  reserve_room(view.checkpoints, 1);
  RedoEntry entry = std::move(view.redo.back());
  view.redo.pop_back();
  if (!view.checkpoints.empty()) {
    if (TranscriptEntry* previous = last_choices_entry_at(view, view.checkpoints.back())) {
      previous->selected = entry.choice;
      previous->has_selection = true;
    }
  }

  // The machine goes to the next choice point and waits there, so the transcript ends with
  // that choice point's entry: what a cut holds after it (the end of a story that had run
  // past its last choice point) is what the player may now choose differently.
  std::optional<std::size_t> choice_point;
  for (TranscriptEntry& moved : entry.entries) {
    const bool is_choice_point = moved.kind == TranscriptEntryKind::choices;
    view.transcript.push_back(std::move(moved));
    if (!is_choice_point) continue;
    choice_point = view.transcript.size() - 1;
    break;
  }
  if (choice_point) view.checkpoints.push_back(*choice_point);
  if (choice_point) {
    TranscriptEntry& waiting = view.transcript[*choice_point];
    waiting.selected = 0;
    waiting.has_selection = false;
  }
  view.replaying = true;
  view.state = StoryState::running;

  if (!vm::fast_forward(*view.vm).ok()) {
    view.replaying = false;
    append_error_name_line(view, "Redo failed: ", Error::RuntimeError);
    return;
  }
  story_step(view);
  view.follow = true;
}

void story_restart(StoryView& view) {
  if (!view.file || !view.bough) return;
  // open_story frees the stored texts before it copies its arguments.
  std::string file = *view.file;
  std::string bough = *view.bough;
  open_story(view, file, bough, std::nullopt);
}

}  // namespace bh::runner
