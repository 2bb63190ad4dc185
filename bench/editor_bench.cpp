// Editing-engine hot paths on large documents: typing at many cursors with the editor's
// listener attached, Replace All, undoing a big group, a huge paste and a full soft-wrap
// layout. The listener does what the editor view's does: it marks the layout and the
// find matches stale.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "editor/cursor_edits.h"
#include "editor/find.h"
#include "editor/line_layout.h"
#include "editor/text_buffer.h"
#include "editor/typed_input.h"

namespace {

using namespace bh::editor;

// The newline goes between lines and not after the last, so the text has exactly `count` lines: a
// count of 3 with the body " a" gives "0 a", "1 a" and "2 a".
std::string numbered_lines(std::size_t count, std::string_view body) {
  std::string text;
  // Eight bytes beyond the body leave room for the newline and a number of up to seven digits, so
  // the string need not grow in the loop; the largest index used here, 99,999, takes five.
  text.reserve(count * (body.size() + 8));
  for (std::size_t i = 0; i < count; ++i) {
    text += std::to_string(i);
    text += body;
    if (i + 1 < count) text.push_back('\n');
  }
  return text;
}

// The journal is off during the insert so that the starting text is no undo step, and on again
// afterwards so that the measured edits are recorded as in real use. The primary cursor goes back
// to the start, whatever the insert did to it.
void load(TextBuffer& buffer, std::string_view text) {
  buffer.journal().set_recording(false);
  buffer_insert(buffer, text);
  buffer.journal().set_recording(true);
  buffer.primary() = Cursor{};
}

// The derived data an editor view keeps over its buffer.
struct ViewDouble {
  TextBuffer* buffer = nullptr;
  LineLayout layout;
  FindState find;
  static void on_change(void* context) {
    auto* view = static_cast<ViewDouble*>(context);
    view->layout.note_buffer_change(view->buffer->line_count());
    view->find.note_buffer_change();
  }
  // The listener holds this object's address, so the object must stay where it is while the buffer
  // can still change. The layout is built in full here, and later edits only mark it stale.
  void attach(TextBuffer& shown) {
    buffer = &shown;
    shown.add_listener({this, &ViewDouble::on_change});
    rebuild_line_layout(layout, shown.lines(), 800, 8);
  }
};

void set_cursors_every_line(TextBuffer& buffer, std::size_t count, std::size_t step) {
  std::vector<Cursor> cursors;
  for (std::size_t i = 0; i < count; ++i) {
    Cursor cursor;
    cursor.line = i * step;
    cursor.column = 2;
    cursors.push_back(cursor);
  }
  buffer.cursors() = std::move(cursors);
}

void BM_TypeAt1000Cursors(benchmark::State& state) {
  TextBuffer buffer;
  load(buffer, numbered_lines(10'000, " some text on the line"));
  ViewDouble view;
  view.attach(buffer);
  view.find.open = true;
  view.find.needle.set_text("text");
  set_cursors_every_line(buffer, 1000, 10);
  // Nothing here recomputes the layout or the matches, so the time is that of the edit and its
  // notifications alone. The lines keep the typed letters, each growing by one "x" per iteration.
  for (auto _ : state) {
    insert_typed_text(buffer, "x");
  }
  benchmark::DoNotOptimize(buffer.line_count());
}
BENCHMARK(BM_TypeAt1000Cursors)->Unit(benchmark::kMillisecond);

// The same keystroke followed by what the next frame recomputes once: the layout and the
// find matches.
void BM_TypeAt1000CursorsAndRefresh(benchmark::State& state) {
  TextBuffer buffer;
  load(buffer, numbered_lines(10'000, " some text on the line"));
  ViewDouble view;
  view.attach(buffer);
  view.find.open = true;
  view.find.needle.set_text("text");
  set_cursors_every_line(buffer, 1000, 10);
  for (auto _ : state) {
    insert_typed_text(buffer, "x");
    ensure_line_layout(view.layout, buffer.lines());
    ensure_matches(view.find, buffer.lines());
  }
}
BENCHMARK(BM_TypeAt1000CursorsAndRefresh)->Unit(benchmark::kMillisecond);

// One typed character in a 100,000-line document and the frame's layout refresh.
void BM_TypeIn100kLines(benchmark::State& state) {
  TextBuffer buffer;
  load(buffer, numbered_lines(100'000, " an ordinary line of the document"));
  ViewDouble view;
  view.attach(buffer);
  // The column stays 0 from `load`, so each iteration types into the same middle line.
  buffer.primary().line = 50'000;
  for (auto _ : state) {
    insert_typed_text(buffer, "x");
    ensure_line_layout(view.layout, buffer.lines());
  }
}
BENCHMARK(BM_TypeIn100kLines)->Unit(benchmark::kMillisecond);

void BM_ReplaceAll10k(benchmark::State& state) {
  TextBuffer buffer;
  std::string text;
  for (std::size_t i = 0; i < 100'000; ++i) {
    text += i % 10 == 0 ? "let foo = bar\n" : "plain line of text\n";
  }
  load(buffer, text);
  ViewDouble view;
  view.attach(buffer);
  // Two opposite searches take turns, so each iteration has matches to replace: one line in ten
  // holds "foo", which makes 10,000 of them, and they become "quux" and then "foo" again.
  FindState there, back;
  there.open = back.open = true;
  there.needle.set_text("foo");
  there.replacement.set_text("quux");
  back.needle.set_text("quux");
  back.replacement.set_text("foo");
  bool forward = true;
  for (auto _ : state) {
    FindState& find = forward ? there : back;
    state.PauseTiming();
    // The previous replacement changed the text, so the matches have to be found anew; this is
    // done off the clock to time the replacing alone.
    refresh_matches(find, buffer.lines());
    state.ResumeTiming();
    auto replaced = replace_all_matches(find, buffer);
    benchmark::DoNotOptimize(replaced);
    forward = !forward;
  }
}
BENCHMARK(BM_ReplaceAll10k)->Unit(benchmark::kMillisecond);

void BM_Undo1000Group(benchmark::State& state) {
  TextBuffer buffer;
  load(buffer, numbered_lines(10'000, " some text on the line"));
  ViewDouble view;
  view.attach(buffer);
  set_cursors_every_line(buffer, 1000, 10);
  // The edit to undo is made once, before the loop. The untimed redo then puts it back, so every
  // undo meets the same text.
  insert_typed_text(buffer, "x");
  for (auto _ : state) {
    undo(buffer);
    state.PauseTiming();
    redo(buffer);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Undo1000Group)->Unit(benchmark::kMillisecond);

void BM_Paste10MB(benchmark::State& state) {
  TextBuffer buffer;
  load(buffer, numbered_lines(100'000, " an ordinary line of the document"));
  ViewDouble view;
  view.attach(buffer);
  // The line is 63 bytes with its newline, so the loop stops after 166,441 copies, at 10,485,783
  // bytes.
  std::string paste;
  const std::string line = "pasted text that is sixty-four bytes long, give or take a few.\n";
  while (paste.size() < 10 * 1024 * 1024) paste += line;
  for (auto _ : state) {
    buffer.primary() = Cursor{};
    buffer.primary().line = 50'000;
    buffer.primary().column = 3;
    buffer_insert(buffer, paste);
    state.PauseTiming();
    undo(buffer);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Paste10MB)->Unit(benchmark::kMillisecond);

void BM_WrapLayout100kLines(benchmark::State& state) {
  TextBuffer buffer;
  std::string text;
  for (std::size_t i = 0; i < 100'000; ++i) {
    text += "line ";
    text += std::to_string(i);
    // Every fourth line is long enough to wrap at 100 cells.
    text += i % 4 == 0 ? std::string(" with a long tail of words that runs past the right edge of a narrow pane "
                                     "and has to wrap onto a second row")
                       : std::string(" short");
    text.push_back('\n');
  }
  load(buffer, text);
  LineLayout layout;
  for (auto _ : state) {
    // A width of 800 at 8 per cell gives the 100 cells. The long lines have 113 to 117 characters,
    // so each needs a second row.
    rebuild_line_layout(layout, buffer.lines(), 800, 8);
    benchmark::DoNotOptimize(layout.row_count());
  }
}
BENCHMARK(BM_WrapLayout100kLines)->Unit(benchmark::kMillisecond);

}  // namespace
