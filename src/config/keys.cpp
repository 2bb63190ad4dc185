/*
 * Translates a physical key number and the held modifiers into the chord that bindings compare.
 * The number is first mapped to its unshifted US character or named key code; Shift is then either
 * folded into the character, kept as a flag, or dropped where it changes nothing. No state is kept
 * between calls, so the same arguments give the same chord.
 */
#include "config/keys.h"

namespace bh::config {
namespace {

// Base key code of a scancode on a US layout; 0 for keys without a code.
std::uint8_t base_key_code(std::uint32_t code) noexcept {
  // Letter scancodes run in alphabetical order, so the offset carries over: 6 is 'a' + 2, which is
  // 'c'.
  if (code >= scancode::A && code <= scancode::Z) return static_cast<std::uint8_t>('a' + (code - scancode::A));
  // DIGIT_0 follows the digit 9 in scancodes but '0' precedes '1' in ASCII, so it is left out of
  // this range and has its own case below.
  if (code >= scancode::DIGIT_1 && code < scancode::DIGIT_0) {
    return static_cast<std::uint8_t>('1' + (code - scancode::DIGIT_1));
  }
  // function_key counts from 1, hence the + 1: scancode 58 becomes 0x81.
  if (code >= scancode::F1 && code <= scancode::F12) return key::function_key(static_cast<int>(code - scancode::F1) + 1);
  switch (code) {
    case scancode::DIGIT_0: return '0';
    case scancode::RETURN: return key::ENTER;
    case scancode::ESCAPE: return key::ESCAPE;
    case scancode::BACKSPACE: return key::BACKSPACE;
    case scancode::TAB: return key::TAB;
    case scancode::SPACE: return key::SPACE;
    case scancode::MINUS: return '-';
    case scancode::EQUALS: return '=';
    case scancode::LEFT_BRACKET: return '[';
    case scancode::RIGHT_BRACKET: return ']';
    case scancode::BACKSLASH: return '\\';
    case scancode::SEMICOLON: return ';';
    case scancode::APOSTROPHE: return '\'';
    case scancode::GRAVE: return '`';
    case scancode::COMMA: return ',';
    case scancode::PERIOD: return '.';
    case scancode::SLASH: return '/';
    case scancode::RIGHT: return key::RIGHT;
    case scancode::LEFT: return key::LEFT;
    case scancode::DOWN: return key::DOWN;
    case scancode::UP: return key::UP;
    default: return 0;
  }
}

// The character a US keyboard gives for a key with Shift held.
std::uint8_t us_shifted(std::uint8_t c) noexcept {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 'A');
  switch (c) {
    case '\'': return '"';
    case ',': return '<';
    case '-': return '_';
    case '.': return '>';
    case '/': return '?';
    case '0': return ')';
    case '1': return '!';
    case '2': return '@';
    case '3': return '#';
    case '4': return '$';
    case '5': return '%';
    case '6': return '^';
    case '7': return '&';
    case '8': return '*';
    case '9': return '(';
    case ';': return ':';
    case '=': return '+';
    case '[': return '{';
    case '\\': return '|';
    case ']': return '}';
    case '`': return '~';
    // Named keys and Space come back unchanged, so the caller need not sort them out first.
    default: return c;
  }
}

bool keeps_shift_flag(std::uint8_t code) noexcept {
  // Codes from 128 up are the F-keys and arrows. Space is not listed, so Shift+Space gives the
  // same chord as Space alone.
  return code == key::BACKSPACE || code == key::TAB || code == key::ENTER || code == key::ESCAPE || code >= 128;
}

}  // namespace

std::optional<KeyChord> scancode_to_key_chord(std::uint32_t code, bool shift, bool ctrl, bool alt, bool gui) noexcept {
  std::uint8_t base = base_key_code(code);
  if (base == 0) return std::nullopt;
  bool command_held = ctrl || gui;
  // Alt does not count as a command key here: Alt+Shift+a becomes 'A' with only the alt flag set.
  if (shift && !command_held && base < 128) base = us_shifted(base);
  KeyChord chord;
  chord.key = base;
  chord.ctrl = ctrl;
  chord.alt = alt;
  chord.gui = gui;
  // Shift+1 is '!' without the flag, while Ctrl+Shift+1 is '1' with both flags. A binding must be
  // stored in the same form to match.
  chord.shift = shift && (command_held || keeps_shift_flag(base));
  return chord;
}

}  // namespace bh::config
