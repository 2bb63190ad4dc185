#pragma once
// The two one-line prompts of the vim emulation: the ':' command line and the '/' search
// line. Typed characters are appended by the text-input path; this file handles Enter,
// Escape and Backspace on both, parses and runs ex commands (ranges, the substitute
// command, `:set`, `:N` and the commands that become pending commands) and sets every
// message the status line shows for them.

#include <cstdint>
#include <string>
#include <string_view>

namespace bh::editor {

class EditorView;

inline constexpr std::string_view MESSAGE_INVALID_RANGE = "E16: invalid range";
inline constexpr std::string_view MESSAGE_NO_VISUAL_SELECTION = "E20: no previous visual selection";
inline constexpr std::string_view MESSAGE_NO_SUBSTITUTE_PATTERN = "E33: no previous substitute pattern";
inline constexpr std::string_view MESSAGE_UNKNOWN_SUBSTITUTE_FLAG = "E488: unknown substitute flag";
inline constexpr std::string_view MESSAGE_CONFIRM_FLAG = "substitute confirm flag (c) not supported";
inline constexpr std::string_view MESSAGE_SUBSTITUTE_OUT_OF_MEMORY = "substitute: out of memory";
inline constexpr std::string_view MESSAGE_PATTERN_NOT_FOUND = "Pattern not found";
inline constexpr std::string_view MESSAGE_NO_WRITE_SINCE_CHANGE = "E37: No write since last change (use :qa!)";
// A substitute that found matches in a buffer that may not change says so rather than
// looking as if it had worked.
inline constexpr std::string_view MESSAGE_READ_ONLY = "E21: Cannot make changes, 'modifiable' is off";

struct SubstituteOptions {
  std::string pattern;  // literal text, not a regular expression
  std::string replacement;
  bool global = false;
  bool case_sensitive = true;
};

// Keys on the ':' line (mode 5) and the '/' line (mode 6): Enter, Escape and Backspace;
// every other key is consumed without effect.
void vim_command_line_key(EditorView& view, std::uint32_t scancode);
void vim_search_line_key(EditorView& view, std::uint32_t scancode);

// Typed text on either line (at most 255 bytes are kept); on the '/' line with incsearch
// the match at or after the search start is selected as the text grows.
void vim_prompt_text_input(EditorView& view, std::string_view text);

// ':' typed in NORMAL (an empty line) or a VISUAL mode (the line starts with "'<,'>").
void vim_open_command_line(EditorView& view);

// Runs the ':' line.
void run_ex_command(EditorView& view);

// "\\" becomes "\" and "\/" becomes "/"; every other byte, other backslashes included,
// stays as it is.
std::string unescape_substitute_text(std::string_view text);

// Replaces the pattern in lines first..last (the first match of each line unless global)
// as one undo step. A read-only buffer keeps its text and gets the read-only message.
void vim_substitute(EditorView& view, std::uint64_t first, std::uint64_t last, const SubstituteOptions& options);

}  // namespace bh::editor
