#pragma once
// Small helpers for the editing-engine tests: buffers loaded the way a file is opened,
// a hand-driven clock, and a listener that counts its calls.

#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/text_buffer.h"

namespace bh::editor::testing {

// A clock the test moves by hand; entries recorded while it stands still merge.
struct ManualClock {
  std::shared_ptr<std::int64_t> now = std::make_shared<std::int64_t>(1'000'000);
  void advance(std::int64_t ms) const { *now += ms; }
  TextBuffer::Clock function() const {
    auto shared = now;
    return [shared] { return *shared; };
  }
};

// Loads text the way opening a file does: no history and no listener, the lines viewing
// the loaded text.
inline void load_text(TextBuffer& buffer, std::string_view text) {
  buffer.load_text(std::string(text));
  buffer.primary() = Cursor{};
}

inline std::vector<std::string> lines_of(const TextBuffer& buffer) {
  std::vector<std::string> result;
  for (const TextLine& line : buffer.lines()) result.emplace_back(line.text());
  return result;
}

struct CountingListener {
  int calls = 0;
  static void on_change(void* context) { ++static_cast<CountingListener*>(context)->calls; }
  void attach(TextBuffer& buffer) { buffer.add_listener({this, &CountingListener::on_change}); }
};

inline Cursor caret_at(std::uint64_t line, std::uint64_t column) {
  Cursor cursor;
  cursor.line = line;
  cursor.column = column;
  return cursor;
}

inline Cursor selection(TextPosition anchor, TextPosition caret) {
  Cursor cursor;
  cursor.set_caret(caret);
  cursor.set_anchor(anchor);
  return cursor;
}

// The caret of every cursor, in the buffer's order.
inline std::vector<TextPosition> carets_of(const TextBuffer& buffer) {
  std::vector<TextPosition> carets;
  for (const Cursor& cursor : buffer.cursors()) carets.push_back(cursor.caret());
  return carets;
}

// One edit at a random place through the buffer's primitives, the way typing, deleting,
// pasting and undo reach a buffer: an insert of one of `pieces`, a deletion of a few bytes
// that may cross lines, or an undo or redo of earlier ones.
inline void random_edit(TextBuffer& buffer, std::mt19937& random, std::span<const std::string> pieces) {
  const auto pick = [&](std::uint64_t n) { return n == 0 ? 0 : static_cast<std::uint64_t>(random() % n); };
  const std::uint64_t line = pick(buffer.line_count());
  const TextPosition at{line, pick(buffer.line_length(line) + 1)};
  switch (random() % 8) {
    case 0: {
      TextPosition end = at;
      for (std::uint64_t steps = 1 + pick(12); steps > 0; --steps) {
        if (end.column < buffer.line_length(end.line)) {
          ++end.column;
        } else if (end.line + 1 < buffer.line_count()) {
          end = {end.line + 1, 0};
        }
      }
      buffer.primary() = selection(at, end);
      delete_selection(buffer);
      return;
    }
    case 1:
      undo(buffer);
      return;
    case 2:
      redo(buffer);
      return;
    default:
      buffer.primary() = caret_at(at.line, at.column);
      buffer_insert(buffer, pieces[pick(pieces.size())]);
      advance_edit_group(buffer);
  }
}

}  // namespace bh::editor::testing
