#pragma once
// The state of the vim emulation: the mode, the half-typed command (count, operator,
// prefixes, the character a key waits for), the registers, the ':' and '/' line, the last
// find, search and visual range, the `:set` options and the loaded key mappings.
//
// A command is typed over several keys (and sometimes a typed character, which arrives as
// text input after its key-down). Everything in the "pending" group lives from the key
// that starts a command to the end of that command; `vim_reset_state` ends it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/vim_keymap.h"
#include "editor/registers.h"
#include "editor/text_buffer.h"

namespace bh::editor {

enum class VimMode : std::uint8_t {
  normal = 0,
  insert = 1,
  replace = 2,
  visual = 3,
  visual_line = 4,
  command_line = 5,  // the ':' line
  search = 6,        // the '/' line
};

// The argument character a key waits for; it arrives through the text-input path.
enum class VimPendingChar : std::uint8_t {
  none = 0,
  find_forward = 1,   // f
  find_backward = 2,  // F
  till_forward = 3,   // t
  till_backward = 4,  // T
  replace_char = 5,   // r
  register_name = 6,  // "
};

enum class VimShiftPending : std::uint8_t { none = 0, indent = 1, dedent = 2 };

struct VimLastFind {
  char character = 0;
  VimPendingChar kind = VimPendingChar::none;  // find_forward .. till_backward
  bool valid = false;
};

struct VimVisualRange {
  std::optional<std::uint64_t> start_line;
  std::optional<std::uint64_t> end_line;
};

// Bits of a REPLACE record entry.
inline constexpr std::uint16_t REPLACE_OVERWROTE = 0x100;  // the low byte was overwritten
inline constexpr std::uint16_t REPLACE_CONTINUES = 0x200;  // a later byte of the same character

// The longest ':' or '/' line.
inline constexpr std::size_t VIM_COMMAND_LINE_MAX = 255;

struct VimState {
  Registers registers;
  std::optional<std::string> last_search_pattern;
  TextPosition search_start;
  VimVisualRange last_visual_range;
  // One entry per character typed in REPLACE mode: the overwritten byte with bit 8 set, or
  // a value below 256 when the character was appended at the line end. Typing overwrites
  // whole characters, so an overwritten character of several bytes takes one entry per
  // byte, the later ones marked with REPLACE_CONTINUES; Backspace takes them back together.
  std::vector<std::uint16_t> replace_record;

  // The half-typed command.
  std::uint16_t count = 0;  // 0: none; saturates at 65,535
  VimMode mode = VimMode::normal;
  std::optional<config::VimOperator> pending_operator;
  bool g_pending = false;
  VimShiftPending shift_pending = VimShiftPending::none;
  VimPendingChar pending_char = VimPendingChar::none;
  std::optional<char> register_selection;
  bool insert_register_pending = false;

  VimLastFind last_find;
  // The key that entered INSERT, REPLACE, a prompt or a waiting state also produces a
  // typed character; this flag drops that one character. Every key-down clears it first,
  // so it can only ever drop text produced by the same key press.
  bool swallow_next_text = false;

  std::string command_line;  // at most VIM_COMMAND_LINE_MAX bytes

  config::VimLineNumbers line_numbers = config::VimLineNumbers::number;
  bool incsearch = true;
  config::VimKeymap keymap;
};

// "NORMAL", "INSERT", "REPLACE", "VISUAL", "V-LINE"; the prompt modes show their line and
// give an empty label here.
std::string_view vim_mode_label(VimMode mode) noexcept;

// The mapping mode mask of a mode: NORMAL 1, VISUAL and V-LINE 2, INSERT 4, others 0.
constexpr std::uint8_t vim_mode_mask(VimMode mode) noexcept {
  switch (mode) {
    case VimMode::normal: return config::vim_mode_mask::NORMAL;
    case VimMode::visual:
    case VimMode::visual_line: return config::vim_mode_mask::VISUAL;
    case VimMode::insert: return config::vim_mode_mask::INSERT;
    default: return 0;
  }
}

constexpr bool is_visual_mode(VimMode mode) noexcept { return mode == VimMode::visual || mode == VimMode::visual_line; }

// Clears the half-typed command: count, operator, g and shift prefixes, the waiting
// character, the register selection and a pending INSERT-mode Ctrl+R.
void vim_reset_state(VimState& vim) noexcept;

// NORMAL mode never leaves the caret after the last character of a non-empty line.
void vim_clamp_caret(TextBuffer& buffer) noexcept;

// Back to NORMAL: remembers the line range of a VISUAL selection, resets the state,
// empties the REPLACE record, clears the primary anchor and clamps the caret.
void vim_enter_normal(VimState& vim, TextBuffer& buffer);
// Leaving a VISUAL mode with v, V or Escape: as `vim_enter_normal`, but every cursor's
// anchor is cleared and the REPLACE record stays.
void vim_exit_visual(VimState& vim, TextBuffer& buffer);

// Applies one `:set` word ("nu", "rnu", "nonu", "is", "nois" and their long forms); false
// when the word is no option.
bool vim_set_option(config::VimLineNumbers& line_numbers, bool& incsearch, std::string_view word) noexcept;

// Stores the last search pattern (also readable as the register '/').
void vim_set_last_search(VimState& vim, std::string_view pattern);

// Adds a digit to the count, saturating at 65,535.
constexpr std::uint16_t vim_count_with_digit(std::uint16_t count, unsigned digit) noexcept {
  const std::uint32_t next = static_cast<std::uint32_t>(count) * 10 + digit;
  return next > 65535 ? 65535 : static_cast<std::uint16_t>(next);
}

}  // namespace bh::editor
