#pragma once
// Keys as the rest of the program sees them, free of any platform library.
//
// Three vocabularies live here. Scancodes are physical key numbers (the USB HID usage
// numbers that SDL also uses, so the platform layer passes them through unchanged).
// Modifier bits are the 16-bit modifier state of a key event, bit for bit as SDL reports
// it. Key codes are the one-byte codes of a `KeyChord`: printable ASCII for characters,
// a few control characters for named keys, 0x81..0x8C for F1..F12 and 0x91..0x94 for
// the arrows. Hotkeys and vim mappings compare chords; the editor reads scancodes.

#include <cstdint>
#include <optional>
#include <utility>

namespace bh::config {

// One key press as bindings see it. The four flags are set while either key of the pair
// is held (gui: a Windows/Super key). Compared exactly, all five fields.
struct KeyChord {
  std::uint8_t key = 0;  // 0: no key
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool gui = false;

  friend constexpr bool operator==(const KeyChord&, const KeyChord&) = default;
  // A chord with no key and no modifier binds nothing.
  constexpr bool unbound() const noexcept { return key == 0 && !ctrl && !shift && !alt && !gui; }
};
static_assert(sizeof(KeyChord) == 5);

// Key codes of a chord.
namespace key {
inline constexpr std::uint8_t NONE = 0;
inline constexpr std::uint8_t BACKSPACE = 8;
inline constexpr std::uint8_t TAB = 9;
inline constexpr std::uint8_t ENTER = 13;
inline constexpr std::uint8_t ESCAPE = 27;
inline constexpr std::uint8_t SPACE = 32;
inline constexpr std::uint8_t F1 = 0x81;  // F1..F12 are 0x80 + n
inline constexpr std::uint8_t F12 = 0x8C;
inline constexpr std::uint8_t UP = 0x91;
inline constexpr std::uint8_t DOWN = 0x92;
inline constexpr std::uint8_t LEFT = 0x93;
inline constexpr std::uint8_t RIGHT = 0x94;
constexpr std::uint8_t function_key(int n) noexcept { return static_cast<std::uint8_t>(0x80 + n); }
}  // namespace key

// Physical key numbers (USB HID usage page 7, as SDL numbers them).
namespace scancode {
inline constexpr std::uint32_t UNKNOWN = 0;
inline constexpr std::uint32_t A = 4;  // A..Z are 4..29
inline constexpr std::uint32_t Z = 29;
inline constexpr std::uint32_t DIGIT_1 = 30;  // 1..9 are 30..38
inline constexpr std::uint32_t DIGIT_0 = 39;
inline constexpr std::uint32_t RETURN = 40;
inline constexpr std::uint32_t ESCAPE = 41;
inline constexpr std::uint32_t BACKSPACE = 42;
inline constexpr std::uint32_t TAB = 43;
inline constexpr std::uint32_t SPACE = 44;
inline constexpr std::uint32_t MINUS = 45;
inline constexpr std::uint32_t EQUALS = 46;
inline constexpr std::uint32_t LEFT_BRACKET = 47;
inline constexpr std::uint32_t RIGHT_BRACKET = 48;
inline constexpr std::uint32_t BACKSLASH = 49;
inline constexpr std::uint32_t SEMICOLON = 51;
inline constexpr std::uint32_t APOSTROPHE = 52;
inline constexpr std::uint32_t GRAVE = 53;
inline constexpr std::uint32_t COMMA = 54;
inline constexpr std::uint32_t PERIOD = 55;
inline constexpr std::uint32_t SLASH = 56;
inline constexpr std::uint32_t F1 = 58;  // F1..F12 are 58..69
inline constexpr std::uint32_t F12 = 69;
inline constexpr std::uint32_t INSERT = 73;
inline constexpr std::uint32_t HOME = 74;
inline constexpr std::uint32_t PAGE_UP = 75;
inline constexpr std::uint32_t DELETE = 76;
inline constexpr std::uint32_t END = 77;
inline constexpr std::uint32_t PAGE_DOWN = 78;
inline constexpr std::uint32_t RIGHT = 79;
inline constexpr std::uint32_t LEFT = 80;
inline constexpr std::uint32_t DOWN = 81;
inline constexpr std::uint32_t UP = 82;
inline constexpr std::uint32_t KP_ENTER = 88;
inline constexpr std::uint32_t LEFT_CTRL = 224;
inline constexpr std::uint32_t LEFT_SHIFT = 225;
inline constexpr std::uint32_t LEFT_ALT = 226;
inline constexpr std::uint32_t LEFT_GUI = 227;
inline constexpr std::uint32_t RIGHT_CTRL = 228;
inline constexpr std::uint32_t RIGHT_SHIFT = 229;
inline constexpr std::uint32_t RIGHT_ALT = 230;
inline constexpr std::uint32_t RIGHT_GUI = 231;
constexpr std::uint32_t letter(char c) noexcept { return A + static_cast<std::uint32_t>(c - 'a'); }
constexpr bool is_modifier(std::uint32_t code) noexcept { return code >= LEFT_CTRL && code <= RIGHT_GUI; }
}  // namespace scancode

// Bits of the 16-bit modifier state (0x0008..0x0020 are unused).
namespace keymod {
inline constexpr std::uint16_t LSHIFT = 0x0001;
inline constexpr std::uint16_t RSHIFT = 0x0002;
inline constexpr std::uint16_t LEVEL5 = 0x0004;
inline constexpr std::uint16_t LCTRL = 0x0040;
inline constexpr std::uint16_t RCTRL = 0x0080;
inline constexpr std::uint16_t LALT = 0x0100;
inline constexpr std::uint16_t RALT = 0x0200;
inline constexpr std::uint16_t LGUI = 0x0400;
inline constexpr std::uint16_t RGUI = 0x0800;
inline constexpr std::uint16_t NUM = 0x1000;
inline constexpr std::uint16_t CAPS = 0x2000;
inline constexpr std::uint16_t MODE = 0x4000;
inline constexpr std::uint16_t SCROLL = 0x8000;
}  // namespace keymod

// The 13 modifier flags of a key event, in the order key events list them.
struct KeyModifiers {
  bool lshift = false;
  bool rshift = false;
  bool level5 = false;
  bool lctrl = false;
  bool rctrl = false;
  bool lalt = false;
  bool ralt = false;
  bool lgui = false;
  bool rgui = false;
  bool num = false;
  bool caps = false;
  bool mode = false;
  bool scroll = false;

  constexpr bool shift() const noexcept { return lshift || rshift; }
  constexpr bool ctrl() const noexcept { return lctrl || rctrl; }
  constexpr bool alt() const noexcept { return lalt || ralt; }
  constexpr bool gui() const noexcept { return lgui || rgui; }

  static constexpr KeyModifiers from_bits(std::uint16_t bits) noexcept {
    KeyModifiers m;
    m.lshift = bits & keymod::LSHIFT;
    m.rshift = bits & keymod::RSHIFT;
    m.level5 = bits & keymod::LEVEL5;
    m.lctrl = bits & keymod::LCTRL;
    m.rctrl = bits & keymod::RCTRL;
    m.lalt = bits & keymod::LALT;
    m.ralt = bits & keymod::RALT;
    m.lgui = bits & keymod::LGUI;
    m.rgui = bits & keymod::RGUI;
    m.num = bits & keymod::NUM;
    m.caps = bits & keymod::CAPS;
    m.mode = bits & keymod::MODE;
    m.scroll = bits & keymod::SCROLL;
    return m;
  }
  constexpr std::uint16_t to_bits() const noexcept {
    std::uint16_t bits = 0;
    const std::pair<bool, std::uint16_t> flags[] = {
        {lshift, keymod::LSHIFT}, {rshift, keymod::RSHIFT}, {level5, keymod::LEVEL5}, {lctrl, keymod::LCTRL},
        {rctrl, keymod::RCTRL},   {lalt, keymod::LALT},     {ralt, keymod::RALT},     {lgui, keymod::LGUI},
        {rgui, keymod::RGUI},     {num, keymod::NUM},       {caps, keymod::CAPS},     {mode, keymod::MODE},
        {scroll, keymod::SCROLL}};
    for (const auto& [set, bit] : flags) {
      if (set) bits = static_cast<std::uint16_t>(bits | bit);
    }
    return bits;
  }
  friend constexpr bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

// The chord of a key press on a US layout, or none for keys without a code (Home, End,
// Page Up/Down, Insert, Delete, modifiers, ...). With Shift held and neither Ctrl nor Gui,
// printable keys give their shifted character and the shift flag is cleared (Shift+a is
// 'A', Shift+1 is '!'); named keys, F-keys and arrows keep the flag; with Ctrl or Gui
// held a letter stays lower case and the shift flag stays.
std::optional<KeyChord> scancode_to_key_chord(std::uint32_t code, bool shift, bool ctrl, bool alt, bool gui) noexcept;

inline std::optional<KeyChord> scancode_to_key_chord(std::uint32_t code, const KeyModifiers& mods) noexcept {
  return scancode_to_key_chord(code, mods.shift(), mods.ctrl(), mods.alt(), mods.gui());
}

}  // namespace bh::config
