#pragma once
// The story view: plays one story inside the workbench. It compiles a story file, builds
// a machine whose listener it is, optionally loads a save, starts at a dotted bough path
// and runs until the story waits for a choice or stops. Everything the story says goes
// into the transcript that the Story panel draws. The player takes choices, goes back to
// the previous choice point (rewind, through the machine's snapshots), forward again along
// the path already taken (fast-forward) and starts over (restart).
//
// Failures while opening, rewinding and fast-forwarding, and runtime errors (a stop at the
// step's budget among them), become Error lines: transcript lines whose speaker is
// "Error". There is one view, owned by the application; main thread only.
//
// Invariants: while `state` is waiting_for_choice the last transcript entry is the choices
// entry of the current choice point and the last element of `checkpoints` is its index;
// `redo` is empty whenever a choice point is reached other than by replaying; `vm` exists
// only together with `program` and `module`, and they are destroyed in that order.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/io.h"
#include "io/result.h"
#include "lang/module.h"
#include "runner/run_step.h"
#include "vm/program.h"
#include "vm/vm.h"

namespace bh::runner {

enum class StoryState : std::uint8_t {
  idle = 0,  // nothing opened since start-up
  running = 1,
  waiting_for_choice = 2,
  stopped = 3,  // the story ended, or opening or running it failed
};

enum class TranscriptEntryKind : std::uint8_t { line = 0, choices = 1, separator = 2 };

struct TranscriptEntry {
  TranscriptEntryKind kind = TranscriptEntryKind::line;
  // The view's clock when a line or choices entry was appended (0 for Error lines); the
  // panel lets the entries of one batch appear one after another from it.
  std::uint64_t stamp = 0;
  // line
  std::optional<std::string> speaker;
  std::string content;
  // choices: one text per choice, in the order offered (tags and visits are not kept)
  std::vector<std::string> texts;
  std::uint64_t selected = 0;
  bool has_selection = false;
};

// The part of the transcript a rewind cut off, to be put back by a fast-forward.
struct RedoEntry {
  std::uint64_t choice = 0;  // the selection the rewound-to choices entry had (0 when none)
  std::vector<TranscriptEntry> entries;
};

class StoryView;

// The machine's listener; it reaches the view that contains it.
class StoryListener final : public vm::VmListener {
 public:
  explicit StoryListener(StoryView& view) noexcept : m_view(view) {}
  void on_dialogue(vm::Vm& vm, const vm::Dialogue& line) override;
  void on_choices(vm::Vm& vm, std::span<const vm::Choice> choices) override;

 private:
  StoryView& m_view;
};

// How many rewind snapshots the view's machine keeps: it can go back 31 choice points.
inline constexpr std::uint64_t STORY_SNAPSHOT_LIMIT = 32;

class StoryView {
 public:
  explicit StoryView(io::Io& io) noexcept : m_io(&io) {}
  StoryView(const StoryView&) = delete;
  StoryView& operator=(const StoryView&) = delete;
  ~StoryView();

  io::Io& io() const noexcept { return *m_io; }

  std::vector<TranscriptEntry> transcript;
  std::optional<std::uint64_t> hovered_choice;  // written by the hover test
  std::optional<std::uint64_t> hovered_button;  // a StoryToolbarButton, written by the hover test
  std::optional<std::string> bough;             // dotted path the story was started at
  std::optional<std::string> file;              // absolute path of the story's root file
  // Destroyed in reverse: the machine refers to the program, the program to the module.
  std::unique_ptr<lang::Module> module;
  std::unique_ptr<vm::CompiledProgram> program;
  std::unique_ptr<vm::Vm> vm;
  StoryListener listener{*this};
  std::uint64_t now_ms = 0;              // the tick's clock, written every frame
  std::optional<std::string> save_name;  // the current save's name, shown in the header
  std::vector<std::uint64_t> checkpoints;  // transcript index of each choice point passed, oldest first
  std::vector<RedoEntry> redo;              // newest last
  StoryState state = StoryState::idle;
  bool follow = false;  // the transcript grew; the panel scrolls to its end and clears it
  bool save_requested = false;
  bool save_as_requested = false;
  bool load_requested = false;
  bool replaying = false;  // the next choice set is a restored one and is not recorded again
  // Bounds of one step; tests lower them.
  RunLimits step_limits = STORY_STEP_LIMITS;

 private:
  io::Io* m_io;
};

// Resets the view and starts the story at `bough_path` of the file, loading the save
// first when one is given.
void open_story(StoryView& view, std::string_view file_path, std::string_view bough_path,
                std::optional<std::string_view> save_path);
// Runs the machine until it waits for a choice or stops.
void story_step(StoryView& view);
// Takes choice `index` of the current choice set.
void selectChoice(StoryView& view, std::uint64_t index);
void story_rewind(StoryView& view);
void story_fast_forward(StoryView& view);
// Opens the same file at the same bough again, without the save.
void story_restart(StoryView& view);
// Frees everything the view holds for the current story. The state, the request flags
// and `save_name` stay.
void story_view_reset(StoryView& view);
// Ends the story for good: the view holds and shows nothing, as at start-up (state idle,
// no save name, no request waiting, nothing hovered).
void close_story(StoryView& view);

// The toolbar's predicates.
bool can_rewind(const StoryView& view) noexcept;
bool can_fast_forward(const StoryView& view) noexcept;

// Appends an Error line (speaker "Error", stamp 0) and sets `follow`.
void append_error_line(StoryView& view, std::string content);
// The Error lines of failures that carry only an error name: the prefix, "error." and the name.
void append_error_name_line(StoryView& view, std::string_view prefix, Error error);
// The texts of those lines, shared with the Test panel's failed runs: the prefix, "error."
// and the name; "Could not find bough '<path>': error.<name>"; "Runtime error: " with the
// machine's message and the place it happened.
std::string error_name_text(std::string_view prefix, Error error);
std::string bough_not_found_text(std::string_view bough_path, Error error);
std::string runtime_error_text(const vm::Vm& vm);
void report_bough_not_found(StoryView& view, std::string_view bough_path, Error error);
void report_compile_failure(StoryView& view, Error error);
void report_vm_init_failure(StoryView& view, Error error);
// The Error lines of a runtime error: its message with the place it happened, then its
// hint when it has one.
void report_runtime_error(StoryView& view, const vm::Vm& vm);

}  // namespace bh::runner
