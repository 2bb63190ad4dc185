// The vim emulation's '.' on a large document: a change (cw and two typed letters) made
// once on the middle line of a 100,000-line buffer, then `w.` 10,000 times, every key
// going through the editor view's whole key and text path. Target: under 50 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "config/keys.h"
#include "config/settings.h"
#include "editor/editor_view.h"
#include "editor/text_buffer.h"

namespace {

using namespace bh::editor;
namespace sc = bh::config::scancode;

constexpr std::size_t LINES = 100'000;
constexpr std::size_t REPEATS = 10'000;

// Sends a keystroke in two steps, first the key and then its text. A `typed` of 0 stands for a key
// without text, such as Escape.
void key(EditorView& view, std::uint32_t scancode, char typed) {
  editor_handle_key(view, scancode, {});
  if (typed != 0) editor_text_input(view, std::string_view(&typed, 1));
}

// The view points at both the buffer and `settings`, so a Document must not move once built.
struct Document {
  std::unique_ptr<TextBuffer> buffer = std::make_unique<TextBuffer>();
  std::unique_ptr<EditorView> view = std::make_unique<EditorView>();
  bh::config::LiveSettings settings;

  Document() {
    std::string text;
    const std::string line = "alpha beta gamma delta epsilon";
    std::string long_line;
    // One word more than the repeats: the first change uses up one and each `w.` another, so the
    // cursor stays on this line to the end.
    for (std::size_t i = 0; i <= REPEATS; ++i) long_line += "ab ";
    for (std::size_t i = 0; i < LINES; ++i) {
      text += i == LINES / 2 ? long_line : line;
      if (i + 1 < LINES) text.push_back('\n');
    }
    buffer->journal().set_recording(false);
    (void)buffer_insert(*buffer, text);
    buffer->journal().set_recording(true);
    buffer->primary() = Cursor{};
    buffer->primary().line = LINES / 2;

    settings.vim_mode_enabled = true;
    view->settings = &settings;
    attach_document(*view, *buffer);
    view->vim.mode = VimMode::normal;
  }
  // The view lets go of the buffer while both still exist, and is destroyed before it.
  ~Document() {
    detach_document(*view);
    view.reset();
    buffer.reset();
  }
};

void BM_VimDotRepeat10k(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // A run uses up the words of the long line, so each iteration needs a fresh document, built
    // off the clock.
    auto document = std::make_unique<Document>();
    EditorView& view = *document->view;
    // Turns the first "ab" into "xy"; Escape ends the insert, which completes the change that '.'
    // repeats.
    key(view, sc::letter('c'), 'c');
    key(view, sc::letter('w'), 'w');
    key(view, sc::letter('x'), 'x');
    key(view, sc::letter('y'), 'y');
    key(view, sc::ESCAPE, 0);
    state.ResumeTiming();

    // Each round moves to the next "ab" and makes it "xy". The 50 ms target leaves 5 microseconds
    // per round.
    for (std::size_t i = 0; i < REPEATS; ++i) {
      key(view, sc::letter('w'), 'w');
      key(view, sc::PERIOD, '.');
    }

    state.PauseTiming();
    benchmark::DoNotOptimize(document->buffer->line_length(LINES / 2));
    // Freed while the clock is stopped; left to the end of the scope, the teardown would be timed.
    document.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_VimDotRepeat10k)->Unit(benchmark::kMillisecond);

}  // namespace
