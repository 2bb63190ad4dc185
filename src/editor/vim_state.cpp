/*
 * Implements the mode changes and small state updates of the vim emulation. Both ways back to
 * NORMAL save the visual line range, switch the mode, reset the half-typed command, drop anchors
 * and finally clamp the caret. The order matters at the start, because the range is saved only
 * while the mode is still a visual one.
 */
#include "editor/vim_state.h"

#include <algorithm>

#include "editor/text_util.h"

namespace bh::editor {

std::string_view vim_mode_label(VimMode mode) noexcept {
  switch (mode) {
    case VimMode::normal: return "NORMAL";
    case VimMode::insert: return "INSERT";
    case VimMode::replace: return "REPLACE";
    case VimMode::visual: return "VISUAL";
    case VimMode::visual_line: return "V-LINE";
    case VimMode::command_line:
    case VimMode::search: return "";
  }
  return "";
}

// The mode, last find, last search and visual range are left alone, so they outlive the command
// being ended.
void vim_reset_state(VimState& vim) noexcept {
  vim.count = 0;
  vim.pending_operator.reset();
  vim.g_pending = false;
  vim.shift_pending = VimShiftPending::none;
  vim.pending_char = VimPendingChar::none;
  vim.register_selection.reset();
  vim.insert_register_pending = false;
}

void vim_clamp_caret(TextBuffer& buffer) noexcept {
  Cursor& cursor = buffer.primary();
  // The line is clamped before its text is read, since the caret may lie past the end after lines
  // were removed. The subtraction relies on the buffer having at least one line.
  if (cursor.line >= buffer.line_count()) cursor.line = buffer.line_count() - 1;
  std::string_view line = buffer.line_text(cursor.line);
  if (line.empty()) {
    cursor.column = 0;
    return;
  }
  // The start of the last character, which is length - 1 for ASCII text.
  if (cursor.column >= line.size()) cursor.column = previous_char_boundary(line, line.size());
}

namespace {

void remember_visual_range(VimState& vim, const TextBuffer& buffer) {
  // Leaving INSERT or REPLACE must not overwrite the range of an earlier selection.
  if (!is_visual_mode(vim.mode)) return;
  const Cursor& cursor = buffer.primary();
  const std::uint64_t anchor_line = cursor.anchor_line.value_or(cursor.line);
  vim.last_visual_range.start_line = std::min(anchor_line, cursor.line);
  vim.last_visual_range.end_line = std::max(anchor_line, cursor.line);
}

}  // namespace

void vim_enter_normal(VimState& vim, TextBuffer& buffer) {
  remember_visual_range(vim, buffer);
  vim.mode = VimMode::normal;
  vim_reset_state(vim);
  vim.replace_record.clear();
  buffer.primary().clear_anchor();
  vim_clamp_caret(buffer);
}

void vim_exit_visual(VimState& vim, TextBuffer& buffer) {
  remember_visual_range(vim, buffer);
  vim.mode = VimMode::normal;
  vim_reset_state(vim);
  for (Cursor& cursor : buffer.cursors()) cursor.clear_anchor();
  vim_clamp_caret(buffer);
}

bool vim_set_option(config::VimLineNumbers& line_numbers, bool& incsearch, std::string_view word) noexcept {
  if (word == "nu" || word == "number") {
    line_numbers = config::VimLineNumbers::number;
  } else if (word == "rnu" || word == "relativenumber") {
    line_numbers = config::VimLineNumbers::relative;
  } else if (word == "nonu" || word == "nonumber") {
    line_numbers = config::VimLineNumbers::none;
  } else if (word == "is" || word == "incsearch") {
    incsearch = true;
  } else if (word == "nois" || word == "noincsearch") {
    incsearch = false;
  } else {
    // An unknown word leaves both settings as they were.
    return false;
  }
  return true;
}

void vim_set_last_search(VimState& vim, std::string_view pattern) {
  vim.last_search_pattern = std::string(pattern);
  vim.registers.search = Register{std::string(pattern), false};
}

}  // namespace bh::editor
