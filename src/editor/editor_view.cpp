// The editor pane: its document bookkeeping and its two input entry points, which hand a
// key to the find bar, the completion popup, the vim emulation and the plain editing keys
// in that order (each step in a file of its own, editor_keys.h), and typed text to vim
// mode or to plain typing.
#include "editor/editor_view.h"

#include <algorithm>

#include "editor/editor_keys.h"
#include "editor/text_util.h"
#include "editor/typed_input.h"
#include "editor/vim_normal.h"

namespace bh::editor {

namespace sc = config::scancode;

EditorView::~EditorView() {
  if (buffer) buffer->remove_listeners(this);
}

unsigned EditorView::tab_width() const noexcept {
  // The settings keep 2..8; a zero from anywhere else must not make indentation vanish.
  return std::max<unsigned>(1, live().tab_width);
}

void rebuild_view_layout(EditorView& view, float wrap_width, float advance) {
  if (!view.buffer) return;
  view.layout.tab_width = view.tab_width();
  update_line_layout(view.layout, *view.buffer, wrap_width, advance, view.collapsed_spans);
}

void attach_document(EditorView& view, TextBuffer& buffer) {
  if (view.buffer == &buffer) return;
  if (view.buffer) view.buffer->remove_listeners(&view);
  view.buffer = &buffer;
  buffer.add_listener({&view, &editor_view_on_buffer_change});
  view.counts_dirty = true;
  view.text_changed = true;
  view.collapsed_spans.clear();
  view.completion.close();
  view.goal_x.reset();
  // Folds belong to the document that was shown.
  const float width = view.layout.wrap_width();
  const float advance = view.layout.advance();
  view.layout = LineLayout{};
  view.layout.tab_width = view.tab_width();
  if (width > 0 && advance > 0) update_line_layout(view.layout, buffer, width, advance);
  view.find.note_buffer_change();
}

void detach_document(EditorView& view) {
  if (view.buffer) view.buffer->remove_listeners(&view);
  view.buffer = nullptr;
}

void editor_view_on_buffer_change(void* context) {
  EditorView& view = *static_cast<EditorView*>(context);
  view.text_changed = true;
  view.counts_dirty = true;
  view.reveal_caret = true;
  view.peek_rest_stamp_ms.reset();
  ++view.edit_count;
  // Derived data is only marked stale here: an edit at many cursors calls this once per
  // cursor, and the next reader rebuilds once.
  if (view.buffer) view.layout.note_buffer_change(view.buffer->line_count());
  view.find.note_buffer_change();
}

void editor_note_key_down(EditorView& view) noexcept { view.vim.swallow_next_text = false; }

void set_status_message(EditorView& view, std::string_view text) {
  if (text.size() > STATUS_MESSAGE_MAX) {
    std::size_t cut = STATUS_MESSAGE_MAX;
    while (cut > 0 && is_continuation_byte(static_cast<unsigned char>(text[cut]))) --cut;
    text = text.substr(0, cut);
  }
  view.status_message.assign(text);
}

void restart_caret_blink(EditorView& view) {
  if (view.timers) restart_caret_blink(*view.timers, view.caret_blink_timer);
}

void editor_set_vim_mode(EditorView& view, bool enabled) {
  VimState& vim = view.vim;
  vim_reset_state(vim);
  view.mapping_prefix = {};
  if (!enabled) {
    vim.mode = VimMode::insert;
    return;
  }
  vim.mode = VimMode::normal;
  if (view.buffer) vim_clamp_caret(*view.buffer);
  if (view.io && config::load_vimrc(vim.keymap, *view.io)) {
    vim.line_numbers = vim.keymap.line_numbers;
    vim.incsearch = vim.keymap.incsearch;
  }
}

namespace {

void common_end(EditorView& view, std::uint32_t scancode) {
  if (scancode != sc::DOWN && scancode != sc::UP) view.goal_x.reset();
  restart_caret_blink(view);
  if (scancode == sc::BACKSPACE || scancode == sc::DELETE) {
    autocomplete_trigger(view.completion, *view.buffer, view.completion_source, view.path);
  } else {
    view.completion.close();
  }
}

void handle_key(EditorView& view, std::uint32_t scancode, const config::KeyModifiers& mods) {
  if (view.find.open) {
    if (find_bar_key(view, scancode, mods) == KeyStep::done_without_end) return;
  }
  if (view.completion.takes_keys()) {
    if (completion_key(view, scancode) == KeyStep::done_without_end) return;
  }
  if (view.vim_enabled()) {
    const VimKeyOutcome outcome = vim_handle_key(view, scancode, mods);
    if (outcome.consumed) {
      vim_common_end(view, scancode);
      return;
    }
  }
  plain_key(view, scancode, mods);
  common_end(view, scancode);
}

}  // namespace

void editor_handle_key(EditorView& view, std::uint32_t scancode, const config::KeyModifiers& modifiers) {
  editor_note_key_down(view);
  if (!view.buffer) return;
  handle_key(view, scancode, modifiers);
}

void editor_text_input(EditorView& view, std::string_view text) {
  if (!view.buffer) return;
  if (view.find.open && view.find.focus) {
    find_bar_text_input(view.find, *view.buffer, text);
    return;
  }
  if (view.vim_enabled() && vim_text_input(view, text)) {
    restart_caret_blink(view);
    view.counts_dirty = true;
    return;
  }
  type_text(*view.buffer, text, view.tab_width());
  view.counts_dirty = true;
  restart_caret_blink(view);
  autocomplete_trigger(view.completion, *view.buffer, view.completion_source, view.path);
}

}  // namespace bh::editor
