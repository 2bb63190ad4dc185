// The ':' and '/' lines: their keys, the ex command grammar and the substitute command.
#include "editor/vim_command_line.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "config/vim_keymap.h"
#include "editor/editor_view.h"
#include "editor/find.h"
#include "editor/text_util.h"

namespace bh::editor {

namespace sc = config::scancode;

namespace {

// Back to NORMAL after a prompt, whatever the prompt did.
void leave_prompt(EditorView& view) {
  VimState& vim = view.vim;
  vim.mode = VimMode::normal;
  vim_reset_state(vim);
  vim.replace_record.clear();
  view.buffer->primary().clear_anchor();
  vim_clamp_caret(*view.buffer);
}

// On an empty line or one of blanks only, the column ends at the line's length, past the last
// character. vim_substitute clamps the caret itself; after go_to_line the prompt's leave_prompt
// does it.
void caret_to_first_non_blank(TextBuffer& buffer) {
  Cursor& cursor = buffer.primary();
  std::string_view line = buffer.line_text(cursor.line);
  std::uint64_t column = 0;
  while (column < line.size() && is_blank(line[column])) ++column;
  cursor.column = column;
  cursor.remembered_column.reset();
}

// Backspace on a prompt takes back one whole character, never half of one.
void drop_last_character(std::string& line) {
  line.resize(previous_char_boundary(line, line.size()));
}

// ---- ranges ----

struct LineContext {
  std::uint64_t last = 0;     // the last line
  std::uint64_t current = 0;  // the caret line, within the buffer
};

// Reads the leading digits and ignores what follows them. `consumed` is written only on success,
// so callers start it at 0.
std::optional<std::uint64_t> parse_decimal(std::string_view text, std::size_t& consumed) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + digits, value);
  // A number too large for 64 bits is reported as an error by from_chars and counts as no number,
  // rather than wrapping to some other line.
  if (error != std::errc() || end != text.data() + digits) return std::nullopt;
  consumed = digits;
  return value;
}

// One line spec at the start of `text`: ".", "$" or a number (a line counted from 1).
std::optional<std::uint64_t> parse_line_spec(std::string_view text, const LineContext& lines, std::size_t& consumed) {
  if (text.empty()) return std::nullopt;
  if (text[0] == '.') {
    consumed = 1;
    return lines.current;
  }
  if (text[0] == '$') {
    consumed = 1;
    return lines.last;
  }
  std::optional<std::uint64_t> number = parse_decimal(text, consumed);
  if (!number) return std::nullopt;
  // Turns a line counted from 1 into an index within the buffer: in a text of 20 lines, 1 gives 0
  // and 500 gives 19. Raising 0 to 1 first keeps the subtraction from wrapping, which would land
  // on the last line.
  return std::min<std::uint64_t>(std::max<std::uint64_t>(*number, 1) - 1, lines.last);
}

// Both ends are line indexes from 0 and both are included. `rest` points into the line given to
// parse_range, so that string must outlive it.
struct ParsedRange {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  std::string_view rest;
};

// The range prefix of a ':' line; none after a message was set.
std::optional<ParsedRange> parse_range(EditorView& view, std::string_view line, const LineContext& lines) {
  if (!line.empty() && line[0] == '%') return ParsedRange{0, lines.last, line.substr(1)};
  if (line.size() > 4 && line.starts_with("'<,'>")) {
    const VimVisualRange& visual = view.vim.last_visual_range;
    // Without a remembered visual selection the prefix has no lines to stand for, so the command
    // stops here with a message.
    if (!visual.start_line || !visual.end_line) {
      set_status_message(view, MESSAGE_NO_VISUAL_SELECTION);
      return std::nullopt;
    }
    if (*visual.start_line > *visual.end_line) {
      set_status_message(view, MESSAGE_INVALID_RANGE);
      return std::nullopt;
    }
    // The text may have become shorter since the selection was made, so both ends are brought back
    // inside it.
    return ParsedRange{std::min(*visual.start_line, lines.last), std::min(*visual.end_line, lines.last),
                       line.substr(5)};
  }
  std::size_t consumed = 0;
  std::optional<std::uint64_t> first = parse_line_spec(line, lines, consumed);
  // With no line spec in front, the range is the caret's line and nothing is taken from the text,
  // so a bare "s/a/b/" works on that line.
  if (!first) return ParsedRange{lines.current, lines.current, line};
  ParsedRange range{*first, *first, line.substr(consumed)};
  if (!range.rest.starts_with(',')) return range;
  std::size_t second_length = 0;
  std::optional<std::uint64_t> second = parse_line_spec(range.rest.substr(1), lines, second_length);
  // The comma stays in `rest` when no line spec follows it, so "5,s/a/b/" is not recognised as a
  // substitute.
  if (!second) return range;
  // The ends are compared after clamping: "30,25" in a text of 20 lines is 19 to 19 and passes,
  // while "5,2" is refused.
  if (*second < range.first) {
    set_status_message(view, MESSAGE_INVALID_RANGE);
    return std::nullopt;
  }
  range.end = *second;
  range.rest = range.rest.substr(1 + second_length);
  return range;
}

// ---- substitute ----

// The text up to the next '/' that no backslash escapes; `rest` gets what follows the
// '/', and `closed` tells whether there was one.
std::string_view take_until_slash(std::string_view text, std::string_view& rest, bool& closed) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Steps over the backslash together with the byte after it, so an escaped slash doesn't end
    // the part and the slash after a doubled backslash does. Escapes stay in the result; a
    // backslash at the very end is an ordinary byte.
    if (text[i] == '\\' && i + 1 < text.size()) {
      i += 2;
      continue;
    }
    if (text[i] == '/') {
      closed = true;
      rest = text.substr(i + 1);
      return text.substr(0, i);
    }
    ++i;
  }
  closed = false;
  rest = {};
  return text;
}

// Expects a command that starts with "s/". From "s/a\/b/x/g" it takes the pattern a\/b, the
// replacement x and the flags g. All flags are checked before vim_substitute runs, so a refused
// flag leaves the text untouched.
void run_substitute(EditorView& view, std::uint64_t first, std::uint64_t end, std::string_view command) {
  std::string_view after_pattern;
  bool closed = false;
  const std::string_view pattern = take_until_slash(command.substr(2), after_pattern, closed);
  std::string_view replacement;
  std::string_view flags;
  // An unclosed pattern leaves replacement and flags empty, so "s/foo" deletes the first foo on
  // each line of the range.
  if (closed) {
    bool replacement_closed = false;
    replacement = take_until_slash(after_pattern, flags, replacement_closed);
  }
  if (pattern.empty()) {
    set_status_message(view, MESSAGE_NO_SUBSTITUTE_PATTERN);
    return;
  }
  SubstituteOptions options;
  // Flags apply from left to right, so of several `i` and `I` the last one decides.
  for (char flag : flags) {
    switch (flag) {
      case 'g': options.global = true; break;
      case 'i': options.case_sensitive = false; break;
      case 'I': options.case_sensitive = true; break;
      case 'c': set_status_message(view, MESSAGE_CONFIRM_FLAG); return;
      default: set_status_message(view, MESSAGE_UNKNOWN_SUBSTITUTE_FLAG); return;
    }
  }
  // Unescaping waits until the line is split; done earlier, an escaped slash would look like a
  // separator.
  options.pattern = unescape_substitute_text(pattern);
  options.replacement = unescape_substitute_text(replacement);
  vim_substitute(view, first, end, options);
}

void reload_vimrc(EditorView& view) {
  if (!view.io) return;
  VimState& vim = view.vim;
  view.mapping_prefix = {};
  // When loading fails, the two settings below keep their current values; when it succeeds, the
  // vimrc's values replace anything changed with ":set".
  if (!config::load_vimrc(vim.keymap, *view.io)) return;
  vim.line_numbers = vim.keymap.line_numbers;
  vim.incsearch = vim.keymap.incsearch;
}

void go_to_line(EditorView& view, std::uint64_t n, const LineContext& lines) {
  // Lines count from 1 here. For 0 the caret stays where it is and is only brought into view, and
  // `n - 1` can't wrap.
  if (n > 0) {
    TextBuffer& buffer = *view.buffer;
    Cursor& cursor = buffer.primary();
    cursor.clear_anchor();
    cursor.set_caret({std::min(n - 1, lines.last), 0});
    caret_to_first_non_blank(buffer);
  }
  view.pending.store(PendingCommand::reveal_cursor);
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The command words, compared with the whole line (a range before a word is no command).
void run_command_word(EditorView& view, std::string_view line, const LineContext& lines) {
  struct Word {
    std::string_view text;
    PendingCommand command;
  };
  static constexpr Word WORDS[] = {
      {"w", PendingCommand::save},
      {"write", PendingCommand::save},
      {"q", PendingCommand::ex_quit},
      {"quit", PendingCommand::ex_quit},
      {"wq", PendingCommand::ex_write_quit},
      {"x", PendingCommand::ex_write_quit},
      {"q!", PendingCommand::ex_force_quit},
      {"wa", PendingCommand::save_all},
      {"wqa", PendingCommand::close_all_tabs},
      {"xa", PendingCommand::close_all_tabs},
      {"qa!", PendingCommand::ex_force_quit_all},
      {"vimrc", PendingCommand::edit_vimrc},
      {"reg", PendingCommand::show_registers},
      {"registers", PendingCommand::show_registers},
      {"di", PendingCommand::show_registers},
      {"display", PendingCommand::show_registers},
  };
  for (const Word& word : WORDS) {
    if (line == word.text) {
      view.pending.store(word.command);
      return;
    }
  }
  // Kept out of the table because it depends on a check: unsaved tabs stop it with a message. If
  // no callback is set, it goes ahead.
  if (line == "qa") {
    if (view.has_unsaved_tabs && view.has_unsaved_tabs()) {
      set_status_message(view, MESSAGE_NO_WRITE_SINCE_CHANGE);
      return;
    }
    view.pending.store(PendingCommand::ex_quit_all);
    return;
  }
  if (line == "source") {
    reload_vimrc(view);
    return;
  }
  // The length test means that "set " with nothing after it is not taken as an option.
  if (line.size() > 4 && line.starts_with("set ")) {
    std::string_view word = line.substr(4);
    while (!word.empty() && is_blank(word.front())) word.remove_prefix(1);
    // Works on the view's current flags and not on the keymap's, so a later "source" overrides
    // what is set here.
    vim_set_option(view.vim.line_numbers, view.vim.incsearch, word);
    return;
  }
  if (all_digits(line)) {
    std::size_t consumed = 0;
    // A number too large to parse does nothing, as does any line that matched none of the cases
    // above.
    if (std::optional<std::uint64_t> n = parse_decimal(line, consumed)) go_to_line(view, *n, lines);
  }
}

// ---- search line ----

void return_to_search_start(EditorView& view) {
  Cursor& cursor = view.buffer->primary();
  cursor.clear_anchor();
  cursor.set_caret(view.buffer->clamp(view.vim.search_start));
  cursor.remembered_column.reset();
  view.find.scroll_to_caret = true;
}

void clear_matches(EditorView& view) {
  view.find.matches.clear();
  // Reset together with the list, so the index doesn't point into matches that are gone.
  view.find.current = 0;
}

void incremental_search(EditorView& view) {
  FindState& find = view.find;
  find.needle.set_text(view.vim.command_line);
  refresh_matches(find, *view.buffer);
  // Searches from where the prompt was opened, not from the caret, which the previous keystroke
  // may have moved. After "fo" has jumped ahead, "foo" can still find a match at that same place,
  // and a shortened pattern can go back to an earlier one.
  select_match_at_or_after(find, *view.buffer, view.layout, view.vim.search_start);
}

void search_enter(EditorView& view) {
  VimState& vim = view.vim;
  // Enter on an empty line only closes the prompt; the last search is kept.
  if (vim.command_line.empty()) {
    leave_prompt(view);
    return;
  }
  FindState& find = view.find;
  find.needle.set_text(vim.command_line);
  // Without incsearch the typed pattern reaches the find state only here, so the matches have to
  // be built now.
  refresh_matches(find, *view.buffer);
  vim_set_last_search(vim, vim.command_line);
  // With the match selected, the caret stands at its end; leaving the prompt drops the
  // selection and clamps the caret onto the line's last character when the match ends it.
  if (vim.incsearch && !find.matches.empty()) {
    select_current_match(find, *view.buffer, view.layout);
  } else {
    // Also taken when incsearch is on but nothing matched. The search itself is left to whoever
    // handles the pending command.
    view.pending.store(PendingCommand::find_next);
  }
  leave_prompt(view);
}

}  // namespace

void vim_command_line_key(EditorView& view, std::uint32_t scancode) {
  VimState& vim = view.vim;
  switch (scancode) {
    case sc::ESCAPE: leave_prompt(view); return;
    case sc::BACKSPACE:
      // Deleting the last character leaves the prompt open; only a further Backspace on the empty
      // line closes it.
      if (!vim.command_line.empty()) {
        drop_last_character(vim.command_line);
        return;
      }
      vim_enter_normal(vim, *view.buffer);
      return;
    case sc::RETURN:
    case sc::KP_ENTER:
      if (!vim.command_line.empty()) {
        // Clears the old message before the command runs, so that a message shown afterwards comes
        // from this command.
        set_status_message(view, "");
        run_ex_command(view);
      }
      // Comes after the command, so a caret that the command placed past the last character is
      // clamped too.
      leave_prompt(view);
      return;
    default: return;
  }
}

void vim_search_line_key(EditorView& view, std::uint32_t scancode) {
  VimState& vim = view.vim;
  switch (scancode) {
    case sc::RETURN:
    case sc::KP_ENTER: search_enter(view); return;
    case sc::ESCAPE:
      // Only incsearch moves the caret while the pattern is typed, so only then does it have to be
      // put back.
      if (vim.incsearch) return_to_search_start(view);
      clear_matches(view);
      leave_prompt(view);
      return;
    case sc::BACKSPACE:
      if (!vim.command_line.empty()) {
        drop_last_character(vim.command_line);
        if (!vim.incsearch) return;
        // An empty pattern has nothing to match: the highlights go and the caret returns to the
        // start, but the prompt stays open.
        if (vim.command_line.empty()) {
          clear_matches(view);
          return_to_search_start(view);
          return;
        }
        incremental_search(view);
        return;
      }
      if (vim.incsearch) return_to_search_start(view);
      clear_matches(view);
      vim_enter_normal(vim, *view.buffer);
      return;
    default: return;
  }
}

void vim_prompt_text_input(EditorView& view, std::string_view text) {
  VimState& vim = view.vim;
  // The inner minimum keeps the subtraction from wrapping when the line is already longer than the
  // limit.
  const std::size_t room = VIM_COMMAND_LINE_MAX - std::min(VIM_COMMAND_LINE_MAX, vim.command_line.size());
  // What does not fit is dropped, at a character boundary.
  std::size_t keep = std::min(room, text.size());
  // With room for 2 bytes, "aé" (3 bytes) would be cut inside the é; stepping back over its
  // continuation byte keeps just "a".
  if (keep < text.size()) {
    while (keep > 0 && is_continuation_byte(static_cast<unsigned char>(text[keep]))) --keep;
  }
  vim.command_line.append(text.substr(0, keep));
  if (vim.mode == VimMode::search && vim.incsearch && !vim.command_line.empty()) incremental_search(view);
}

void vim_open_command_line(EditorView& view) {
  VimState& vim = view.vim;
  // Noted first, because vim_enter_normal changes the mode and the prefilled range below depends
  // on it.
  const bool from_visual = is_visual_mode(vim.mode);
  if (from_visual) vim_enter_normal(vim, *view.buffer);
  vim.mode = VimMode::command_line;
  vim.command_line = from_visual ? "'<,'>" : "";
  vim_reset_state(vim);
}

void run_ex_command(EditorView& view) {
  TextBuffer& buffer = *view.buffer;
  // A copy, because the parsed range holds views into it and the command must not pull the text
  // from under them.
  const std::string line = view.vim.command_line;
  LineContext lines;
  // Avoids 0 - 1 wrapping to a huge line index when the buffer reports no lines.
  lines.last = buffer.line_count() == 0 ? 0 : buffer.line_count() - 1;
  lines.current = std::min<std::uint64_t>(buffer.primary().line, lines.last);
  std::optional<ParsedRange> range = parse_range(view, line, lines);
  // parse_range has already set the message that explains the failure.
  if (!range) return;
  if (range->rest.size() > 1 && range->rest.starts_with("s/")) {
    run_substitute(view, range->first, range->end, range->rest);
    return;
  }
  run_command_word(view, line, lines);
}

// Resolves only an escaped backslash and an escaped slash; any other pair keeps its backslash, so
// \n stays two characters, and so does a lone backslash at the end.
std::string unescape_substitute_text(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '/')) {
      result.push_back(text[i + 1]);
      ++i;
      continue;
    }
    result.push_back(text[i]);
  }
  return result;
}

void vim_substitute(EditorView& view, std::uint64_t first, std::uint64_t last, const SubstituteOptions& options) {
  TextBuffer& buffer = *view.buffer;
  FindOptions find_options;
  find_options.first_line = first;
  // `last` is included in the range while the search's end line is not, hence the 1 added.
  find_options.end_line = last + 1;
  find_options.restrict_to_range = true;
  find_options.case_sensitive = options.case_sensitive;
  find_options.first_match_per_line = !options.global;
  const std::vector<FindMatch> matches = find_matches(buffer.lines(), options.pattern, find_options);
  // Checked ahead of the read-only test, so a pattern without matches is reported as such even in
  // a read-only buffer.
  if (matches.empty()) {
    const std::string message = std::string(MESSAGE_PATTERN_NOT_FOUND) + ": " + options.pattern;
    set_status_message(view, message.size() <= STATUS_MESSAGE_MAX ? std::string_view(message)
                                                                   : MESSAGE_PATTERN_NOT_FOUND);
    return;
  }
  if (buffer.read_only()) {
    set_status_message(view, MESSAGE_READ_ONLY);
    return;
  }
  // Reached only when something will be replaced, so a failed substitute leaves the last search
  // alone.
  vim_set_last_search(view.vim, options.pattern);
  {
    // Puts all the replacements into one undo step.
    EditGroup group(buffer);
    // Goes from the last match to the first, because the positions were collected before any edit.
    // In "aa bb aa", replacing aa with cccc at column 0 first would move the second match from
    // column 6 to 8; from the back, the earlier positions still hold.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
      Cursor& cursor = buffer.primary();
      cursor.set_anchor({it->line, it->column});
      cursor.set_caret({it->line, it->column + it->length});
      delete_selection(buffer);
      buffer_insert(buffer, options.replacement);
    }
  }
  Cursor& cursor = buffer.primary();
  cursor.clear_anchor();
  // The caret goes to the line of the last match in the text, though that match was replaced
  // first.
  cursor.set_caret({matches.back().line, 0});
  caret_to_first_non_blank(buffer);
  vim_clamp_caret(buffer);
}

}  // namespace bh::editor
