/*
 * Checks how a text field changes its text, caret and selection anchor on typed text, key presses
 * and clipboard keys. The tests build a TextField by hand, pass it to the text_field functions and
 * compare its members afterwards. Key presses go through text_field_handle_key, which edits the
 * field in place, may use the clipboard it is given and returns whether it handled the key.
 * MemoryClipboard counts writes and failed reads, which lets a test see that a key left the
 * clipboard alone. Caret and anchor are byte offsets into the text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/text_field.h"

namespace bh::editor {
namespace text_field_test {

namespace sc = config::scancode;

// Ctrl is set through its left key and Shift through its right one, so the cases below pass only
// if the handler accepts those sides.
config::KeyModifiers mods(bool ctrl, bool shift) {
  config::KeyModifiers m;
  m.lctrl = ctrl;
  m.rshift = shift;
  return m;
}
const config::KeyModifiers NONE = mods(false, false);
const config::KeyModifiers SHIFT = mods(false, true);
const config::KeyModifiers CTRL = mods(true, false);
const config::KeyModifiers CTRL_SHIFT = mods(true, true);

// Stores the values as given, with no clamping, so a case can start with a caret past the end or
// an anchor equal to the caret. Leaving out the anchor means no selection.
TextField field_with(std::string text, std::size_t caret, std::optional<std::size_t> anchor = std::nullopt) {
  TextField field;
  field.text = std::move(text);
  field.caret = caret;
  field.anchor = anchor;
  return field;
}

TEST(TextField, TypedTextDropsLineBreaksAndReplacesTheSelection) {
  TextField field;
  // Both bytes of the line break are dropped, which leaves two bytes and the caret at 2.
  text_field_insert_text(field, "a\r\nb");
  EXPECT_EQ(field.text, "ab");
  EXPECT_EQ(field.caret, 2u);
  // Anchor 1 and caret 4 select "ell". Replacing it with "ipp" gives "h" + "ipp" + "o", with the
  // caret at 1 + 3 = 4 and the anchor cleared.
  field = field_with("hello", 4, 1);
  text_field_insert_text(field, "ipp");
  EXPECT_EQ(field.text, "hippo");
  EXPECT_EQ(field.caret, 4u);
  EXPECT_FALSE(field.anchor);
}

TEST(TextField, EditingKeys) {
  struct Case {
    const char* name;
    TextField before;
    std::uint32_t key;
    config::KeyModifiers modifiers;
    std::string text;
    std::size_t caret;
    // An empty value expects no anchor after the key; a number expects the anchor to be kept or
    // set there.
    std::optional<std::size_t> anchor;
  };
  // The second character takes bytes 1 and 2, so the caret may stand at 0, 1 or 3 but not at 2.
  const std::string two_byte = "a\xC3\xA9";
  // In "foo  bar" the blanks are bytes 3 and 4, so a word step right from 0 lands on 5 and a word
  // step left from 5 lands on 0. An anchor equal to the caret selects nothing: right from 1 moves
  // to 2 instead of collapsing, and the anchor stays at 1. A caret of 9 in "ab" is first brought
  // back to 2, so backspace removes the b.
  const Case cases[] = {
      {"backspace removes a whole two-byte character", field_with(two_byte, 3), sc::BACKSPACE, NONE, "a", 1, {}},
      {"backspace at the start", field_with("ab", 0), sc::BACKSPACE, NONE, "ab", 0, {}},
      {"backspace deletes a selection", field_with("abcd", 1, 3), sc::BACKSPACE, NONE, "ad", 1, {}},
      {"delete removes a whole character", field_with("\xC3\xA9z", 0), sc::DELETE, NONE, "z", 0, {}},
      {"delete at the end", field_with("ab", 2), sc::DELETE, NONE, "ab", 2, {}},
      {"ctrl+right skips the word and the blanks", field_with("foo  bar", 0), sc::RIGHT, CTRL, "foo  bar", 5, {}},
      {"ctrl+left from the end", field_with("foo  bar", 8), sc::LEFT, CTRL, "foo  bar", 5, {}},
      {"ctrl+left over blanks and a word", field_with("foo  bar", 5), sc::LEFT, CTRL, "foo  bar", 0, {}},
      {"ctrl+shift+right extends", field_with("foo bar", 0), sc::RIGHT, CTRL_SHIFT, "foo bar", 4, 0},
      {"ctrl+a selects everything", field_with("abc", 1), sc::letter('a'), CTRL, "abc", 3, 0},
      {"ctrl+a on an empty field", field_with("", 0), sc::letter('a'), CTRL, "", 0, {}},
      {"shift+home", field_with("abc", 2), sc::HOME, SHIFT, "abc", 0, 2},
      {"end drops the selection", field_with("abc", 0, 2), sc::END, NONE, "abc", 3, {}},
      {"right collapses to the later end", field_with("abcd", 1, 3), sc::RIGHT, NONE, "abcd", 3, {}},
      {"left collapses to the earlier end", field_with("abcd", 3, 1), sc::LEFT, NONE, "abcd", 1, {}},
      {"right over a two-byte character", field_with(two_byte, 1), sc::RIGHT, NONE, two_byte, 3, {}},
      {"right keeps an anchor at the caret", field_with("abcd", 1, 1), sc::RIGHT, NONE, "abcd", 2, 1},
      {"left keeps an anchor at the caret", field_with("abcd", 2, 2), sc::LEFT, NONE, "abcd", 1, 2},
      {"shift+left extends by a character", field_with(two_byte, 3), sc::LEFT, SHIFT, two_byte, 1, 3},
      {"ctrl+backspace acts as backspace", field_with("ab", 2), sc::BACKSPACE, CTRL, "a", 1, {}},
      {"a caret past the end is brought back", field_with("ab", 9), sc::BACKSPACE, NONE, "a", 1, {}},
  };
  MemoryClipboard clipboard;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextField field = c.before;
    // Keys that find nothing to change, such as backspace at the start, must still count as
    // handled.
    EXPECT_EQ(text_field_handle_key(field, c.key, c.modifiers, clipboard), KeyHandling::handled);
    EXPECT_EQ(field.text, c.text);
    EXPECT_EQ(field.caret, c.caret);
    EXPECT_EQ(field.anchor, c.anchor);
  }
}

TEST(TextField, ShiftEndThenDeleteRemovesTheRest) {
  MemoryClipboard clipboard;
  TextField field = field_with("keep this", 4);
  // Shift+End leaves the anchor at 4 and moves the caret to 9, so the Delete that follows removes
  // the five selected bytes. Without the selection it would have nothing after the caret to
  // remove.
  text_field_handle_key(field, sc::END, SHIFT, clipboard);
  text_field_handle_key(field, sc::DELETE, NONE, clipboard);
  EXPECT_EQ(field.text, "keep");
}

// For a key outside its own set the field must return not_handled and leave the text as it was, so
// the caller can tell that the key is still unused.
TEST(TextField, KeysItDoesNotHandle) {
  MemoryClipboard clipboard;
  TextField field = field_with("abc", 1);
  EXPECT_EQ(text_field_handle_key(field, sc::letter('s'), CTRL, clipboard), KeyHandling::not_handled);
  EXPECT_EQ(text_field_handle_key(field, sc::RETURN, NONE, clipboard), KeyHandling::not_handled);
  EXPECT_EQ(text_field_handle_key(field, sc::UP, NONE, clipboard), KeyHandling::not_handled);
  EXPECT_EQ(field.text, "abc");
}

TEST(TextField, ClipboardKeys) {
  MemoryClipboard clipboard;
  TextField field = field_with("cut me", 0, 4);
  // Copying must keep the selection, because the cut below works on the same four bytes.
  text_field_handle_key(field, sc::letter('c'), CTRL, clipboard);
  EXPECT_EQ(clipboard.text, "cut ");
  EXPECT_EQ(field.text, "cut me");
  text_field_handle_key(field, sc::letter('x'), CTRL, clipboard);
  EXPECT_EQ(field.text, "me");
  EXPECT_EQ(field.caret, 0u);

  clipboard.text = "line\r\none";
  // The selected b is replaced by the clipboard text without its line break, which is seven bytes,
  // so the caret ends at 1 + 7 = 8.
  field = field_with("ab", 1, 2);
  text_field_handle_key(field, sc::letter('v'), CTRL, clipboard);
  EXPECT_EQ(field.text, "alineone");
  EXPECT_EQ(field.caret, 8u);
  EXPECT_FALSE(field.anchor);

  // Copying nothing leaves the clipboard alone; an empty clipboard pastes nothing.
  int writes = clipboard.writes;
  field = field_with("ab", 1, 1);
  text_field_handle_key(field, sc::letter('c'), CTRL, clipboard);
  EXPECT_EQ(clipboard.writes, writes);
  // Cleared directly, so the write count does not move. The paste that follows is the first read
  // to fail.
  clipboard.text.clear();
  text_field_handle_key(field, sc::letter('v'), CTRL, clipboard);
  EXPECT_EQ(field.text, "ab");
  EXPECT_EQ(clipboard.failed_reads, 1);

  // A selection left past a text that was replaced under it copies what is there.
  field = field_with("ab", 9, 7);
  // Both ends are brought back to 2, the length of the text, which leaves an empty range and
  // therefore no write.
  text_field_copy_selection(field, clipboard);
  EXPECT_EQ(clipboard.writes, writes);
  // Here only the anchor is too far: 9 becomes 3, and bytes 1 to 3 are copied.
  field = field_with("abc", 1, 9);
  text_field_copy_selection(field, clipboard);
  EXPECT_EQ(clipboard.text, "bc");
}

}  // namespace text_field_test
}  // namespace bh::editor
