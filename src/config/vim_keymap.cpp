// The `.bracklevimrc` parser.
//
// The grammar is line based: every line is a command and its words. The first bad line
// stops the parse with a message that names what was wrong, so the user can see and fix
// one problem at a time; the mappings above it stay in force.

#include "config/vim_keymap.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <new>

#include "io/config_home.h"
#include "io/file_util.h"
#include "io/log.h"
#include "io/out_of_memory.h"
#include "io/paths.h"

namespace bh::config {
namespace {

// The position in this table is the target value: right_side stores the matching index for a
// motion written by name, while single_key_target stores the enum value, and both must mean the
// same motion. The order therefore has to follow VimMotion. For example, "word_forward" sits at
// index 4, so VimMotion::word_forward must be 4 for `w` and `word_forward` to agree.
constexpr std::string_view MOTION_NAMES[VIM_MOTION_COUNT] = {
    "left",     "right",           "up",         "down",     "word_forward",  "word_backward", "word_end", "line_start",
    "line_end", "first_non_blank", "file_start", "file_end", "bracket_match", "para_start",    "para_end",
};

// Indexed by VimAction in the same way as the motion names. "redo", "escape" and "enter_command"
// have no one-character form in single_key_target, so a right side reaches those actions by name,
// or for escape also as `<Esc>`.
constexpr std::string_view ACTION_NAMES[VIM_ACTION_COUNT] = {
    "insert_before", "insert_after", "insert_line_start", "insert_line_end", "open_below", "open_above",
    "visual",        "visual_line",  "paste_after",       "paste_before",    "undo",       "redo",
    "delete_char",   "find_forward", "find_backward",     "escape",          "enter_command",
};

// Display text looked up by vim_command_label with the stored target value, so a motion added or
// moved in MOTION_NAMES needs the same change here.
constexpr std::string_view MOTION_LABELS[VIM_MOTION_COUNT] = {
    "Left",     "Right",           "Up",         "Down",     "Word Forward",     "Word Backward",      "Word End",
    "Line Start", "Line End",      "First Non-Blank", "File Start", "File End", "Matching Bracket", "Previous Paragraph",
    "Next Paragraph",
};

// Ordered by the values of VimOperator. Operators have no table of names, so the parser yields one
// only for the single letters `d`, `c` and `y`.
constexpr std::string_view OPERATOR_LABELS[3] = {"Delete", "Change", "Yank"};

constexpr std::string_view ACTION_LABELS[VIM_ACTION_COUNT] = {
    "Insert Before", "Insert After",      "Insert Line Start",  "Insert Line End", "Open Line Below", "Open Line Above",
    "Visual Mode",   "Visual Line Mode",  "Paste After",        "Paste Before",    "Undo",            "Redo",
    "Delete Char",   "Find Char Forward", "Find Char Backward", "Escape",          "Command Mode",
};

// One label for each command, not for each spelling, in the order of VimExCommand. The bound in
// vim_command_label is a literal 6 and has to change along with this table.
constexpr std::string_view EX_LABELS[6] = {"Save", "Quit", "Save and Quit", "Force Quit", "Redo", "Open .bracklevimrc"};

// One accepted way to write an ex-command after the colon. Several rows may share a command: `:wq`
// and `:x` both give write_quit.
struct ExSpelling {
  std::string_view text;
  VimExCommand command;
};
// Compared byte for byte after the colon and an optional trailing `<CR>` have been removed, so
// case matters and the order of rows does not.
constexpr ExSpelling EX_SPELLINGS[] = {
    {"w", VimExCommand::write},       {"write", VimExCommand::write}, {"q", VimExCommand::quit},
    {"quit", VimExCommand::quit},     {"wq", VimExCommand::write_quit}, {"x", VimExCommand::write_quit},
    {"q!", VimExCommand::force_quit}, {"redo", VimExCommand::redo},   {"vimrc", VimExCommand::vimrc},
};

// What a mapping does: `kind` says which enum `value` was cast from, so the number means nothing
// without it. The pair is copied into the target fields of a VimMapping.
struct Target {
  VimTargetKind kind;
  std::uint8_t value;
};

// The built-in action of a single-character right side.
std::optional<Target> single_key_target(char c) {
  auto motion = [](VimMotion m) { return Target{VimTargetKind::motion, static_cast<std::uint8_t>(m)}; };
  auto action = [](VimAction a) { return Target{VimTargetKind::vim_action, static_cast<std::uint8_t>(a)}; };
  auto op = [](VimOperator o) { return Target{VimTargetKind::vim_operator, static_cast<std::uint8_t>(o)}; };
  // Case matters: `o` opens a line below and `O` one above. The file-start motion has no letter
  // here, because `gg` would be two characters; the right side must spell it `file_start`.
  switch (c) {
    case 'h': return motion(VimMotion::left);
    case 'l': return motion(VimMotion::right);
    case 'k': return motion(VimMotion::up);
    case 'j': return motion(VimMotion::down);
    case 'w': return motion(VimMotion::word_forward);
    case 'b': return motion(VimMotion::word_backward);
    case 'e': return motion(VimMotion::word_end);
    case '0': return motion(VimMotion::line_start);
    case '$': return motion(VimMotion::line_end);
    case '^': return motion(VimMotion::first_non_blank);
    case 'G': return motion(VimMotion::file_end);
    case '%': return motion(VimMotion::bracket_match);
    case '{': return motion(VimMotion::para_start);
    case '}': return motion(VimMotion::para_end);
    case 'd': return op(VimOperator::del);
    case 'y': return op(VimOperator::yank);
    case 'c': return op(VimOperator::change);
    case 'i': return action(VimAction::insert_before);
    case 'a': return action(VimAction::insert_after);
    case 'I': return action(VimAction::insert_line_start);
    case 'A': return action(VimAction::insert_line_end);
    case 'o': return action(VimAction::open_below);
    case 'O': return action(VimAction::open_above);
    case 'v': return action(VimAction::visual);
    case 'V': return action(VimAction::visual_line);
    case 'p': return action(VimAction::paste_after);
    case 'P': return action(VimAction::paste_before);
    case 'u': return action(VimAction::undo);
    case 'x': return action(VimAction::delete_char);
    case 'f': return action(VimAction::find_forward);
    case 'F': return action(VimAction::find_backward);
    default: return std::nullopt;
  }
}

// App actions that edit the text at the cursor; insert mode may not map to them.
constexpr AppAction INSERT_MODE_FORBIDDEN[] = {
    AppAction::toggle_comment,   AppAction::duplicate_line,  AppAction::move_line_up,
    AppAction::move_line_down,   AppAction::select_all,      AppAction::add_cursor_next_occurrence,
    AppAction::add_cursor_above, AppAction::add_cursor_below, AppAction::clear_all_bookmarks,
};

bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }
// Visible ASCII only, so the space is excluded and has to be written `<Space>`. Bytes of 128 and
// up fail whether char is signed (they are negative) or unsigned (they exceed 126).
bool is_printable(char c) noexcept { return c >= 33 && c <= 126; }

// Folds ASCII letters only and ignores the locale, so key names compare the same on every system.
char lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignore_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Returns a view into the same text, without copying. Dropping '\r' at the end makes files with
// CRLF line ends parse like LF ones, since parse_lines splits at '\n' alone.
std::string_view trim(std::string_view line) noexcept {
  while (!line.empty() && (is_blank(line.back()) || line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
  return line;
}

// Cuts an end-of-line comment: the first '"' or '#' that follows a blank.
std::string_view cut_comment(std::string_view line) noexcept {
  // Starts at 1 because the test looks at the character before; a comment mark in the first column
  // is handled by the caller. `nnoremap a w # note` becomes `nnoremap a w`, while the mark in
  // `nnoremap g# w` follows no blank and stays part of the key sequence.
  for (std::size_t i = 1; i < line.size(); ++i) {
    if ((line[i] == '"' || line[i] == '#') && is_blank(line[i - 1])) return trim(line.substr(0, i));
  }
  return line;
}

// The words of a line that the grammar reads: the command, the left side, the right side
// and the name after ":action". Words after them are ignored, so they are never split
// off: a line of a million words costs no more than its scan.
constexpr std::size_t MAX_WORDS = 4;
// Views into the line being parsed, so a Words must not outlive that text. Indexing checks
// nothing: entries at or past `count` are empty views, and callers compare size() first to report
// a missing word.
struct Words {
  std::array<std::string_view, MAX_WORDS> word{};
  std::size_t count = 0;
  std::size_t size() const noexcept { return count; }
  bool empty() const noexcept { return count == 0; }
  std::string_view operator[](std::size_t i) const noexcept { return word[i]; }
};

// Splits a line into words at blanks; a word that begins with a quote runs to the next
// same quote and keeps both quotes.
Words split_words(std::string_view line) noexcept {
  Words words;
  std::size_t i = 0;
  while (i < line.size() && words.count < MAX_WORDS) {
    if (is_blank(line[i])) {
      ++i;
      continue;
    }
    std::size_t start = i;
    if (line[i] == '"' || line[i] == '\'') {
      // Without a closing quote the word takes the rest of the line. In both cases it holds at
      // least the opening quote, and an unquoted word at least one character, so no stored word is
      // empty; right_side relies on that when it calls front().
      std::size_t close = line.find(line[i], i + 1);
      i = close == std::string_view::npos ? line.size() : close + 1;
    } else {
      while (i < line.size() && !is_blank(line[i])) ++i;
    }
    words.word[words.count++] = line.substr(start, i - start);
  }
  return words;
}

// A word as an error message quotes it: a long one is cut (at a character boundary), so
// the kept message, the log line and the status line stay small whatever the file holds.
std::string shown(std::string_view word) {
  constexpr std::size_t MAX_QUOTED = 60;
  if (word.size() <= MAX_QUOTED) return std::string(word);
  // word[cut] is the first byte to be dropped. While it is a UTF-8 continuation byte (binary
  // 10xxxxxx) the cut would split a character, so it moves back: with a two-byte character at
  // bytes 59 and 60, the cut goes from 60 to 59 and the whole character is left out.
  std::size_t cut = MAX_QUOTED;
  while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) --cut;
  return std::string(word.substr(0, cut)) + "...";
}

// Lets a right side end as it would be typed in Vim, so `:w<CR>` reads as `:w`. Only the all-upper
// and all-lower spellings are recognised, and one suffix at most is removed.
std::string_view strip_cr_suffix(std::string_view word) noexcept {
  if (word.size() >= 4) {
    std::string_view tail = word.substr(word.size() - 4);
    if (tail == "<CR>" || tail == "<cr>") word.remove_suffix(4);
  }
  return word;
}

// Three characters are the minimum so that something stands between the brackets; `<>` does not
// count as a key name.
bool is_bracketed(std::string_view word) noexcept { return word.size() >= 3 && word.front() == '<' && word.back() == '>'; }

// Turns one line at a time into changes of the keymap it refers to, which must outlive it. Lines
// take effect at once and in order, so a `leader` line influences only the mappings below it. Each
// step returns an error message or nothing, and the first message travels back unchanged through
// line() to parse_lines.
class Parser {
 public:
  explicit Parser(VimKeymap& keymap) : m_keymap(keymap) {}

  // Returns the error message of the line, or nothing when it parsed.
  std::optional<std::string> line(std::string_view raw) {
    std::string_view text = trim(raw);
    if (text.empty() || text.front() == '"' || text.front() == '#') return std::nullopt;
    // Must come before the split, or the words of a trailing comment would be taken for arguments.
    text = cut_comment(text);
    const Words words = split_words(text);
    if (words.empty()) return std::nullopt;
    std::string_view command = words[0];
    if (command == "set") return set_option(words);
    if (command == "leader") return set_leader(words);
    // A single mapping whose mode mask covers both modes is stored, rather than one for each mode.
    if (command == "noremap") return mapping(words, vim_mode_mask::NORMAL_VISUAL);
    if (command == "nnoremap") return mapping(words, vim_mode_mask::NORMAL);
    if (command == "vnoremap") return mapping(words, vim_mode_mask::VISUAL);
    if (command == "inoremap") return mapping(words, vim_mode_mask::INSERT);
    // The Vim commands for recursive mappings are accepted but do nothing: no mapping is added,
    // the arguments are not checked, and the parse goes on.
    if (command == "map" || command == "nmap" || command == "vmap" || command == "imap") return std::nullopt;
    return fmt::format("unknown command '{}'", shown(command));
  }

 private:
  // Reads one option for each line; in `set nu rnu` the second option is ignored, so line numbers
  // become absolute. A later `set` line overrides an earlier one.
  std::optional<std::string> set_option(const Words& words) {
    if (words.size() < 2) return std::string("missing argument for 'set'");
    std::string_view option = words[1];
    if (option == "nu" || option == "number") {
      m_keymap.line_numbers = VimLineNumbers::number;
    } else if (option == "rnu" || option == "relativenumber") {
      m_keymap.line_numbers = VimLineNumbers::relative;
    } else if (option == "nonu" || option == "nonumber") {
      m_keymap.line_numbers = VimLineNumbers::none;
    } else if (option == "is" || option == "incsearch") {
      m_keymap.incsearch = true;
    } else if (option == "nois" || option == "noincsearch") {
      m_keymap.incsearch = false;
    } else {
      return fmt::format("unknown set option '{}'", shown(option));
    }
    return std::nullopt;
  }

  // Accepts one visible character, as in `leader ,`, or a bracketed key such as `<Space>`. A
  // bracketed word that names no key falls through to the same error as other bad words, and the
  // previous leader stays.
  std::optional<std::string> set_leader(const Words& words) {
    if (words.size() < 2) return std::string("missing key after 'leader'");
    std::string_view word = words[1];
    if (word.size() == 1 && is_printable(word[0])) {
      m_keymap.leader = KeyChord{static_cast<std::uint8_t>(word[0])};
      return std::nullopt;
    }
    if (is_bracketed(word)) {
      if (std::optional<KeyChord> chord = parse_vim_special_key(word)) {
        m_keymap.leader = *chord;
        return std::nullopt;
      }
    }
    return fmt::format("invalid leader key '{}'", shown(word));
  }

  // Reads the left side into `mapping`: up to three keys, the rest ignored.
  std::optional<std::string> left_side(std::string_view lhs, VimMapping& mapping) {
    std::size_t i = 0;
    // The limit of three also keeps the writes to `keys` in bounds. Parsing stops there, so the
    // remainder is not even checked: `abcd` maps `abc`.
    while (i < lhs.size() && mapping.key_count < 3) {
      KeyChord chord;
      // '<' opens a key name, so it cannot stand for itself; the key is written `<<>`, which
      // passes "<" as the name between the brackets.
      if (lhs[i] == '<') {
        std::size_t close = lhs.find('>', i);
        if (close == std::string_view::npos) return fmt::format("unterminated '<' in '{}'", shown(lhs));
        std::string_view name = lhs.substr(i, close - i + 1);
        i = close + 1;
        if (equals_ignore_case(name, "<Leader>")) {
          // Key code 0 marks a leader that has not been set. Otherwise the chord is copied into
          // the mapping now, so changing the leader further down leaves this mapping as it is.
          if (m_keymap.leader.key == 0) return std::string("<Leader> used but no leader is set");
          chord = m_keymap.leader;
        } else {
          std::optional<KeyChord> special = parse_vim_special_key(name);
          if (!special) return fmt::format("unknown special key '{}'", shown(name));
          chord = *special;
        }
      } else {
        // Only printable ASCII names a key of its own; other bytes (control characters,
        // pieces of a multi-byte character) would alias key codes such as the F-keys.
        if (!is_printable(lhs[i])) return fmt::format("failed to parse keys '{}'", shown(lhs));
        chord = KeyChord{static_cast<std::uint8_t>(lhs[i])};
        ++i;
      }
      mapping.keys[mapping.key_count++] = chord;
    }
    return std::nullopt;
  }

  // Tries the forms from the most specific to the least: `:action <name>`, another ex-command, a
  // single character, a bracketed key, then the names of motions and actions. On success it fills
  // in only the target fields of the mapping; the keys and mode come from the caller.
  std::optional<std::string> right_side(const Words& words, std::string_view lhs,
                                        VimMapping& mapping) {
    if (words.size() < 3) return fmt::format("missing action for '{}'", shown(lhs));
    std::string_view rhs = words[2];
    // Has to be tested before the general ':' case, which would look for an ex-command called
    // "action" and reject the line.
    if (rhs == ":action") {
      if (words.size() < 4) return std::string("missing action name after ':action'");
      std::string_view name = strip_cr_suffix(words[3]);
      std::optional<AppAction> action = parse_app_action(name);
      if (!action) return fmt::format("unknown app action '{}'", shown(name));
      mapping.target_kind = VimTargetKind::app_action;
      mapping.target_value = static_cast<std::uint8_t>(*action);
      return std::nullopt;
    }
    if (rhs.front() == ':') {
      // The colon is still there after the suffix is removed, since the word starts with it, so
      // substr(1) is always in range. A bare `:` gives an empty name, which matches no spelling
      // and is reported.
      std::string_view name = strip_cr_suffix(rhs).substr(1);
      for (const ExSpelling& spelling : EX_SPELLINGS) {
        if (spelling.text != name) continue;
        mapping.target_kind = VimTargetKind::ex_command;
        mapping.target_value = static_cast<std::uint8_t>(spelling.command);
        return std::nullopt;
      }
      return fmt::format("unknown ex-command ':{}'", shown(name));
    }
    if (rhs.size() == 1) {
      std::optional<Target> target = single_key_target(rhs[0]);
      if (!target) return fmt::format("'{}' has no built-in action", rhs);
      mapping.target_kind = target->kind;
      mapping.target_value = target->value;
      return std::nullopt;
    }
    if (is_bracketed(rhs)) {
      std::optional<KeyChord> chord = parse_vim_special_key(rhs);
      if (!chord) return fmt::format("unknown special key '{}'", shown(rhs));
      // Only the key code is compared, so modifiers make no difference: `<C-Esc>` is also taken as
      // escape. Escape is the one special key allowed as an action.
      if (chord->key == key::ESCAPE) {
        mapping.target_kind = VimTargetKind::vim_action;
        mapping.target_value = static_cast<std::uint8_t>(VimAction::escape);
        return std::nullopt;
      }
      if (chord->key == key::ENTER) return std::string("bare <CR> is not a valid action");
      return fmt::format("'{}' is not valid as an action", shown(rhs));
    }
    for (std::size_t i = 0; i < VIM_MOTION_COUNT; ++i) {
      if (MOTION_NAMES[i] != rhs) continue;
      mapping.target_kind = VimTargetKind::motion;
      mapping.target_value = static_cast<std::uint8_t>(i);
      return std::nullopt;
    }
    for (std::size_t i = 0; i < VIM_ACTION_COUNT; ++i) {
      if (ACTION_NAMES[i] != rhs) continue;
      mapping.target_kind = VimTargetKind::vim_action;
      mapping.target_value = static_cast<std::uint8_t>(i);
      return std::nullopt;
    }
    return fmt::format("unknown action '{}'", shown(rhs));
  }

  // Builds the mapping in a local and appends it only after every check has passed, so a bad line
  // adds nothing. Keys are checked before the target, so a line with both wrong reports the keys.
  // Mappings with equal keys are not merged; each is appended in file order.
  std::optional<std::string> mapping(const Words& words, std::uint8_t mode) {
    std::string_view command = words[0];
    if (words.size() < 2) return fmt::format("missing key sequence after '{}'", shown(command));
    std::string_view lhs = words[1];
    if (lhs.empty()) return fmt::format("empty key sequence '{}'", lhs);
    VimMapping mapping;
    mapping.mode = mode;
    if (auto error = left_side(lhs, mapping)) return error;
    if (mapping.key_count == 0) return fmt::format("failed to parse keys '{}'", shown(lhs));
    bool insert = mode == vim_mode_mask::INSERT;
    // Rejects sequences such as `inoremap jk <Esc>` before the right side is looked at, so the
    // message is about the keys.
    if (insert && mapping.key_count > 1) return std::string("inoremap mappings must be a single key");
    if (auto error = right_side(words, lhs, mapping)) return error;
    if (insert) {
      if (mapping.target_kind != VimTargetKind::app_action) {
        return std::string("inoremap only accepts ':action <name>' targets");
      }
      // The cast back is valid only because the check above has established that the value came
      // from an AppAction.
      auto action = static_cast<AppAction>(mapping.target_value);
      if (std::find(std::begin(INSERT_MODE_FORBIDDEN), std::end(INSERT_MODE_FORBIDDEN), action) !=
          std::end(INSERT_MODE_FORBIDDEN)) {
        return fmt::format("app action '{}' is not allowed in insert mode", action_identifier(action));
      }
    }
    m_keymap.mappings.push_back(mapping);
    return std::nullopt;
  }

  VimKeymap& m_keymap;
};

// Looks up the text left after the modifiers. `keeps_shift` is written only when a code is
// returned; it is true for keys where Shift makes a different chord (Tab, the arrows, the function
// keys) and false where Shift is to be dropped.
std::optional<std::uint8_t> named_key(std::string_view name, bool& keeps_shift) noexcept {
  struct Named {
    std::string_view name;
    std::uint8_t code;
    bool keeps_shift;
  };
  static constexpr Named NAMES[] = {
      {"Esc", key::ESCAPE, false},     {"Escape", key::ESCAPE, false},     {"CR", key::ENTER, false},
      {"Enter", key::ENTER, false},    {"Return", key::ENTER, false},      {"BS", key::BACKSPACE, false},
      {"Backspace", key::BACKSPACE, false}, {"Tab", key::TAB, true},       {"Space", key::SPACE, false},
      {"Up", key::UP, true},           {"Down", key::DOWN, true},          {"Left", key::LEFT, true},
      {"Right", key::RIGHT, true},
  };
  for (const Named& named : NAMES) {
    if (!equals_ignore_case(name, named.name)) continue;
    keeps_shift = named.keeps_shift;
    return named.code;
  }
  // One or two digits after the F: "F12" gives 1 * 10 + 2 = 12, while "F0" and "F13" fall outside
  // 1 to 12 and are refused. A lone "f" is too short for this branch and is left for the caller to
  // read as the letter.
  if (name.size() >= 2 && name.size() <= 3 && lower(name[0]) == 'f') {
    int number = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + (c - '0');
    }
    if (number < 1 || number > 12) return std::nullopt;
    keeps_shift = true;
    return key::function_key(number);
  }
  return std::nullopt;
}

}  // namespace

// Strips the brackets, peels off modifiers from the front, then reads the rest as a named key or
// one visible character. The chord is put into a single normal form, so that different spellings
// of the same key press compare equal.
std::optional<KeyChord> parse_vim_special_key(std::string_view text) noexcept {
  if (!is_bracketed(text)) return std::nullopt;
  std::string_view rest = text.substr(1, text.size() - 2);
  KeyChord chord;
  // Requiring three characters leaves at least one for the key. In `<C-->` the rest "C--" yields
  // Ctrl and then the key '-', while in `<C->` the rest "C-" is too short and the name is refused.
  // Modifiers may come in any order and either case.
  while (rest.size() >= 3 && rest[1] == '-') {
    char modifier = lower(rest[0]);
    if (modifier == 'c') {
      chord.ctrl = true;
    } else if (modifier == 's') {
      chord.shift = true;
    } else if (modifier == 'a') {
      chord.alt = true;
    } else if (modifier == 'd') {
      chord.gui = true;
    } else {
      // An unknown modifier stays in the text, which then matches no key name and is longer than
      // one character, so `<M-x>` ends as no key.
      break;
    }
    rest.remove_prefix(2);
  }
  bool keeps_shift = false;
  if (std::optional<std::uint8_t> code = named_key(rest, keeps_shift)) {
    chord.key = *code;
    // `<S-Space>` becomes plain Space, while `<S-Tab>` remains distinct from `<Tab>`.
    if (!keeps_shift) chord.shift = false;
    return chord;
  }
  if (rest.size() != 1 || !is_printable(rest[0])) return std::nullopt;
  char c = rest[0];
  if (!chord.ctrl && !chord.gui) {
    // Without Ctrl or Gui a key event carries Shift in the character itself.
    if (chord.shift && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // `<S-a>` becomes 'A' with Shift off, the same chord as a plain `A`. With Ctrl held, as in
    // `<C-S-a>`, this block is skipped: the key stays 'a' and Shift stays on.
    chord.shift = false;
  }
  chord.key = static_cast<std::uint8_t>(c);
  return chord;
}

namespace {

// Feeds the text to one Parser line by line, counting from 1, and stops at the first error. What
// earlier lines changed is kept.
void parse_lines(VimKeymap& keymap, std::string_view text) {
  Parser parser(keymap);
  std::uint64_t line_number = 0;
  std::size_t start = 0;
  // The condition allows start to equal the size, so a text ending in '\n' has one more, empty
  // line, and an empty text has exactly one. The break after the last line ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Set before the line is parsed, so if memory runs out inside it, the keymap still tells which
    // line was being read.
    keymap.current_line = ++line_number;
    std::optional<std::string> error = parser.line(text.substr(start, end - start));
    if (error) {
      keymap.has_error = true;
      keymap.error_line = line_number;
      // The message is moved into the keymap first; the log call below must therefore read it from
      // there and not from `error`.
      keymap.error_message = std::move(*error);
      io::log_warning(io::LogScope::vim, ".bracklevimrc line {}: {}", line_number, keymap.error_message);
      return;
    }
    if (end == text.size()) break;
    start = end + 1;
  }
}

}  // namespace

// Adds to the keymap as it stands and resets nothing; load_vimrc clears the old state before
// calling it.
void parse_vimrc(VimKeymap& keymap, std::string_view text) {
  // The parse's one boundary: out of memory stops it where it was, without a kept error
  // (not even the message could be allocated); the mappings read so far stay.
  (void)io::out_of_memory_boundary([&] { parse_lines(keymap, text); });
}

// Returns whether the file was read, not whether it parsed: a bad line still gives true, with
// has_error, error_line and error_message set. The reset comes first so that a reload keeps no
// mapping, leader or error from the previous load.
bool load_vimrc(VimKeymap& keymap, io::Io& io, const std::optional<std::string>& config_dir) {
  keymap.mappings.clear();
  keymap.leader = KeyChord{};
  keymap.line_numbers = VimLineNumbers::number;
  keymap.incsearch = true;
  keymap.has_error = false;
  keymap.error_line = 0;
  keymap.error_message.clear();
  keymap.current_line = 0;
  keymap.initialized = true;
  // Without a configuration folder the keymap keeps the values just set: no mappings, absolute
  // line numbers and incremental search on.
  if (!config_dir) return false;
  Result<std::string> text = io::read_config_file(io, io::path_join(*config_dir, ".bracklevimrc"), io::LogScope::vim);
  if (!text) {
    // A failed read replaces the whole keymap, including the fields set above, with a
    // default-constructed one and then turns incremental search off, unlike the case without a
    // folder.
    keymap = VimKeymap{};
    keymap.incsearch = false;
    return false;
  }
  parse_vimrc(keymap, *text);
  io::log_info(io::LogScope::vim, "keymap loaded: {} mappings", keymap.mappings.size());
  return true;
}

bool load_vimrc(VimKeymap& keymap, io::Io& io) { return load_vimrc(keymap, io, io::config_dir()); }

// Turns a stored target back into display text. The value is a bare byte, so the table lookups
// check its range and give an empty view when it is too large; operator value 3, for example, has
// no label.
std::string_view vim_command_label(VimTargetKind kind, std::uint8_t value) noexcept {
  switch (kind) {
    case VimTargetKind::motion: return value < VIM_MOTION_COUNT ? MOTION_LABELS[value] : std::string_view();
    case VimTargetKind::vim_operator: return value < 3 ? OPERATOR_LABELS[value] : std::string_view();
    case VimTargetKind::vim_action: return value < VIM_ACTION_COUNT ? ACTION_LABELS[value] : std::string_view();
    case VimTargetKind::app_action: return action_title(static_cast<AppAction>(value));
    case VimTargetKind::ex_command: return value < 6 ? EX_LABELS[value] : std::string_view();
  }
  // Reached only when `kind` holds a number that is none of the enumerators handled above.
  return {};
}

}  // namespace bh::config
