#pragma once
// The vim key-mapping file, `.bracklevimrc` in the configuration folder: options (`set`),
// a leader key (`leader`) and mappings (`noremap`, `nnoremap`, `vnoremap`, `inoremap`) from
// up to three key chords to a motion, an operator, a vim action, an app action
// (`:action <name>`) or an ex command. Parsing stops at the first bad line; the mappings
// before it stay and the error is kept with its line number for the status line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/actions.h"
#include "config/keys.h"
#include "io/io.h"

namespace bh::config {

// Cursor motions, named in the file as written here.
enum class VimMotion : std::uint8_t {
  left,
  right,
  up,
  down,
  word_forward,
  word_backward,
  word_end,
  line_start,
  line_end,
  first_non_blank,
  file_start,
  file_end,
  bracket_match,
  para_start,
  para_end,
};
inline constexpr std::size_t VIM_MOTION_COUNT = 15;

// Built-in vim commands, named in the file as written here.
enum class VimAction : std::uint8_t {
  insert_before,
  insert_after,
  insert_line_start,
  insert_line_end,
  open_below,
  open_above,
  visual,
  visual_line,
  paste_after,
  paste_before,
  undo,
  redo,
  delete_char,
  find_forward,
  find_backward,
  escape,
  enter_command,
};
inline constexpr std::size_t VIM_ACTION_COUNT = 17;

enum class VimOperator : std::uint8_t { del, change, yank };

// Ex commands a mapping may run: ":w"/":write", ":q"/":quit", ":wq"/":x", ":q!", ":redo",
// ":vimrc".
enum class VimExCommand : std::uint8_t { write, quit, write_quit, force_quit, redo, vimrc };

enum class VimTargetKind : std::uint8_t { motion = 0, vim_operator = 1, vim_action = 2, app_action = 3, ex_command = 4 };

// Mode masks of a mapping.
namespace vim_mode_mask {
inline constexpr std::uint8_t NORMAL = 1;
inline constexpr std::uint8_t VISUAL = 2;  // visual and visual-line
inline constexpr std::uint8_t NORMAL_VISUAL = 3;
inline constexpr std::uint8_t INSERT = 4;
}  // namespace vim_mode_mask

struct VimMapping {
  KeyChord keys[3] = {};  // chords past key_count are all zero
  std::uint8_t key_count = 0;
  VimTargetKind target_kind = VimTargetKind::motion;
  std::uint8_t target_value = 0;  // a VimMotion, VimOperator, VimAction, AppAction or VimExCommand
  std::uint8_t mode = 0;          // a vim_mode_mask value

  friend bool operator==(const VimMapping& a, const VimMapping& b) noexcept {
    return a.keys[0] == b.keys[0] && a.keys[1] == b.keys[1] && a.keys[2] == b.keys[2] && a.key_count == b.key_count &&
           a.target_kind == b.target_kind && a.target_value == b.target_value && a.mode == b.mode;
  }
};

// Line-number modes of `set`.
enum class VimLineNumbers : std::uint8_t { number = 0, relative = 1, none = 2 };

struct VimKeymap {
  std::vector<VimMapping> mappings;  // in file order
  std::uint64_t error_line = 0;      // 1-based line of the kept error
  std::string error_message;
  bool has_error = false;
  std::uint64_t current_line = 0;  // the line being parsed
  KeyChord leader;                 // key 0: no leader set
  VimLineNumbers line_numbers = VimLineNumbers::number;
  bool incsearch = true;
  bool initialized = false;
};

// A bracketed key name such as "<C-S-x>", "<Esc>", "<F5>" or "<A-Up>" (brackets included,
// at least three characters); none for anything else. "<Leader>" is not a key name here.
std::optional<KeyChord> parse_vim_special_key(std::string_view text) noexcept;

// Parses the whole text into `keymap` (appending mappings, setting the leader and options),
// stopping at the first error, which is kept and logged as a warning in scope vim:
// ".bracklevimrc line <n>: <message>".
void parse_vimrc(VimKeymap& keymap, std::string_view text);

// Empties the keymap and reads `<config_dir>/.bracklevimrc` into it, logging "keymap
// loaded: <n> mappings". Returns false, with the whole keymap reset to zero and nothing
// logged, when the file is missing or unreadable; the caller then leaves its own options as
// they were. Otherwise the caller copies the keymap's options into its vim state.
bool load_vimrc(VimKeymap& keymap, io::Io& io, const std::optional<std::string>& config_dir);
bool load_vimrc(VimKeymap& keymap, io::Io& io);

// The label the shortcut helper shows for a mapping target ("Word Forward", "Save", ...).
std::string_view vim_command_label(VimTargetKind kind, std::uint8_t value) noexcept;

// The commented reference written when the user opens a missing `.bracklevimrc`; every
// non-empty line is a comment, so it loads no mapping.
std::string_view default_vimrc_text() noexcept;

}  // namespace bh::config
