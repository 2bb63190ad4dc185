// Typed text in vim mode: REPLACE overwrites, the prompt lines collect it, a waiting key
// (f, t, r, a register name) takes its argument, NORMAL opens the ':' line; in INSERT
// it is the editor's plain typing, but for the register Ctrl+R names.

#include "editor/editor_keys.h"
#include "editor/editor_view.h"
#include "editor/registers.h"
#include "editor/text_util.h"
#include "editor/typed_input.h"
#include "editor/vim_command_line.h"
#include "editor/vim_motions.h"
#include "editor/vim_normal.h"

namespace bh::editor {

namespace {

// REPLACE mode overwrites one whole character per typed character, so neither side of
// the exchange is ever cut into stray UTF-8 bytes.
void replace_mode_text(EditorView& view, std::string_view text) {
  VimState& vim = view.vim;
  TextBuffer& buffer = *view.buffer;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t next = next_char_boundary(text, i);
    const std::string_view typed = text.substr(i, next - i);
    i = next;
    if (typed == "\r" || typed == "\n") continue;
    Cursor& cursor = buffer.primary();
    cursor.set_caret(buffer.clamp(cursor.caret()));
    std::string_view line = buffer.line_text(cursor.line);
    if (cursor.column < line.size()) {
      const std::uint64_t end = next_char_boundary(line, cursor.column);
      for (std::uint64_t at = cursor.column; at < end; ++at) {
        const std::uint16_t flags = at == cursor.column ? REPLACE_OVERWROTE : REPLACE_OVERWROTE | REPLACE_CONTINUES;
        vim.replace_record.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(line[at]) | flags));
      }
      cursor.set_anchor({cursor.line, end});
      delete_selection(buffer);
    } else {
      vim.replace_record.push_back(0);
    }
    buffer_insert(buffer, typed);
  }
}

// The argument of a waiting key: the first byte for a find or a register name, the whole
// first character for r.
void pending_char_text(EditorView& view, std::string_view text) {
  const char c = text[0];
  VimState& vim = view.vim;
  const VimPendingChar kind = vim.pending_char;
  vim.pending_char = VimPendingChar::none;
  switch (kind) {
    case VimPendingChar::find_forward:
    case VimPendingChar::find_backward:
    case VimPendingChar::till_forward:
    case VimPendingChar::till_backward:
      vim.last_find = {c, kind, true};
      vim_find_char(view, c, kind);
      return;
    case VimPendingChar::replace_char:
      vim_replace_chars(*view.buffer, text, vim.count);
      vim_reset_state(vim);
      return;
    case VimPendingChar::register_name:
      if (is_register_name(c)) vim.register_selection = c;
      return;
    case VimPendingChar::none: return;
  }
}

}  // namespace

bool vim_text_input(EditorView& view, std::string_view text) {
  VimState& vim = view.vim;
  if (vim.swallow_next_text) {
    vim.swallow_next_text = false;
    return true;
  }
  switch (vim.mode) {
    case VimMode::insert: {
      if (!vim.insert_register_pending) return false;
      vim.insert_register_pending = false;
      if (!text.empty() && is_register_name(text[0])) {
        const RegisterText reg = register_read(vim.registers, view.active_clipboard(), text[0]);
        if (!reg.text.empty()) buffer_insert(*view.buffer, reg.text);
      }
      return true;
    }
    case VimMode::replace: replace_mode_text(view, text); return true;
    case VimMode::command_line:
    case VimMode::search: vim_prompt_text_input(view, text); return true;
    case VimMode::normal:
    case VimMode::visual:
    case VimMode::visual_line:
      if (vim.pending_char != VimPendingChar::none && !text.empty()) {
        pending_char_text(view, text);
      } else if (text == ":") {
        vim_open_command_line(view);
      }
      return true;
  }
  return true;
}

}  // namespace bh::editor
