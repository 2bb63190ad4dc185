#pragma once
// The editor pane's state and its two input entry points.
//
// `EditorView` is the one editor pane of the application: the shown buffer (owned by its
// tab), the vim emulation, the find bar, the completion popup, the line layout, the folds
// and collapsed spans, the status message, the pending-command slot and the pending vim
// mapping prefix. It is built once and never copied: the shown buffer holds a change
// listener whose context is the view's address.
//
// Key presses arrive through `editor_handle_key` (scancode and the 13 modifier flags),
// typed characters through `editor_text_input` (UTF-8). A key-down first goes to the find
// bar, then the completion popup, then the vim emulation when vim mode is on, and last to
// the plain editing keys; every key ends with the same bookkeeping. The platform layer's
// events are translated by the application; nothing here knows the windowing library.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/keys.h"
#include "config/settings.h"
#include "editor/animation_timers.h"
#include "editor/clipboard.h"
#include "editor/completion.h"
#include "editor/document_tokens.h"
#include "editor/find.h"
#include "editor/line_layout.h"
#include "editor/pending_command.h"
#include "editor/text_buffer.h"
#include "editor/vim_dispatch.h"
#include "editor/vim_state.h"
#include "io/io.h"
#include "io/result.h"

namespace bh::editor {

// One key event as the editor sees it, free of the platform's event record.
struct EditorKeyEvent {
  std::uint32_t scancode = 0;  // physical key (config::scancode)
  std::uint32_t key_code = 0;  // the layout's key code, when the platform knows one
  config::KeyModifiers modifiers;
  bool down = true;
  bool repeat = false;
};

// The diagnostic peek popup of the diagnostic under the caret (set by the tick, drawn by
// the interface).
struct DiagnosticPeek {
  std::uint8_t state = 0;  // idle 0, waiting 1, shown 2, hiding 3: bit 1 means on screen
  std::string help;        // empty: none
  std::string note;        // empty: none
  std::uint8_t severity = 0;
  float anchor_x = 0;
  float anchor_y = 0;
  float anchor_width = 0;
  float line_height = 0;
  std::optional<std::uint32_t> fade_timer;
  // The diagnostic shown (line and columns from 0), when it was asked for (ms), and the
  // request to fade it out that the tick takes.
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::uint64_t end_column = 0;
  std::int64_t request_ms = 0;
  bool dismiss = false;
};

// The longest status message.
inline constexpr std::size_t STATUS_MESSAGE_MAX = 128;

class EditorView {
 public:
  EditorView() = default;
  ~EditorView();
  EditorView(const EditorView&) = delete;
  EditorView& operator=(const EditorView&) = delete;

  // The shown document; owned by its tab. Set through `attach_document`.
  TextBuffer* buffer = nullptr;
  std::string path;  // the shown file, for completion and the status line

  VimState vim;
  FindState find;
  LineLayout layout;
  CompletionPopup completion;
  std::vector<FoldRange> foldable;
  std::vector<CollapsedSpan> collapsed_spans;  // sorted by line, at most one per line
  DocumentTokens tokens;  // tokens, line starts and the bracket match of the shown text
  const std::set<std::uint64_t>* bookmarks = nullptr;  // the shown file's bookmarked lines
  DiagnosticPeek peek;
  bool sticky_scroll = false;
  bool minimap = false;

  // While a mouse button held since a press in the text moves, the caret follows it and
  // extends the selection (`click_place_cursor`, `editor_mouse_release`).
  bool drag_selecting = false;
  // Left by a press on a gutter run marker; the caller takes it, then plays the story from
  // that line (or, for a test request, makes it the test target).
  struct RunRequest {
    std::uint64_t line = 0;
    bool test = false;
  };
  std::optional<RunRequest> run_request;

  // Kept across consecutive vertical moves: the caret's x offset within its display row.
  std::optional<float> goal_x;
  float char_advance = 8.0f;  // one cell of the code font

  std::string status_message;  // at most STATUS_MESSAGE_MAX bytes
  bool counts_dirty = true;    // the status line recounts lines, words and characters
  bool text_changed = false;   // the shown text changed since the drawing code last looked
  // Set by every change of the shown text: the next tick scrolls the primary caret into
  // view and clears it.
  bool reveal_caret = false;
  // When the caret came to rest (ms), for the diagnostic peek that waits for it; every
  // change of the text clears it, so the peek waits for a fresh rest.
  std::optional<std::int64_t> peek_rest_stamp_ms;
  std::uint64_t edit_count = 0;  // changes of the shown buffer, counted by the view's listener

  PendingCommandQueue pending;
  std::optional<std::string> pending_dictionary_word;
  MappingPrefix mapping_prefix;

  // Services the application provides. All may stay unset in tests: the view then uses
  // its own memory clipboard and the process-wide live settings.
  Clipboard* clipboard = nullptr;
  AnimationTimers* timers = nullptr;
  std::optional<std::uint32_t> caret_blink_timer;
  const config::LiveSettings* settings = nullptr;
  io::Io* io = nullptr;  // for reloading the vimrc (":source")
  const CompletionSource* completion_source = nullptr;
  std::function<bool()> has_unsaved_tabs;  // ":qa" refuses while this says yes

  Clipboard& active_clipboard() noexcept { return clipboard ? *clipboard : m_own_clipboard; }
  const config::LiveSettings& live() const noexcept { return settings ? *settings : config::live_settings(); }
  unsigned tab_width() const noexcept;
  bool vim_enabled() const noexcept { return live().vim_mode_enabled; }

 private:
  MemoryClipboard m_own_clipboard;
};

// Shows another buffer: moves the view's change listener to it, forgets the collapsed
// spans and marks everything derived from the text stale.
void attach_document(EditorView& view, TextBuffer& buffer);
// Rebuilds the view's line layout for the shown buffer at this wrap width and character
// advance, with the view's collapsed spans and the live tab width (the pane's rebuild).
void rebuild_view_layout(EditorView& view, float wrap_width, float advance);
void detach_document(EditorView& view);
// The change listener the view registers on the shown buffer (context: the view).
void editor_view_on_buffer_change(void* view);

// Every key-down that reaches the application's key handling, whoever consumes it: the
// vim flag that drops a key's own typed character is cleared here, so a key that types
// nothing can never make a later key's character disappear.
void editor_note_key_down(EditorView& view) noexcept;

// The key-down entry point of the editor pane.
void editor_handle_key(EditorView& view, std::uint32_t scancode, const config::KeyModifiers& modifiers);
// The text-input entry point of the editor pane.
void editor_text_input(EditorView& view, std::string_view text);

// Vim mode switched on (NORMAL, state reset, the vimrc loaded when the view has an I/O
// interface) or off (INSERT, state reset).
void editor_set_vim_mode(EditorView& view, bool enabled);

// Sets the status message, cut to STATUS_MESSAGE_MAX bytes at a character boundary.
void set_status_message(EditorView& view, std::string_view text);
// Makes the caret visible again and restarts its blink.
void restart_caret_blink(EditorView& view);

// ---- Operations of the plain keys, also used by the vim emulation ----

// Vertical moves of the primary caret by display row, keeping the goal x.
void move_caret_down_row(EditorView& view);
void move_caret_up_row(EditorView& view);
// The primary caret over a word: a run of word characters or one other character, then
// blanks; wraps to the neighbouring line at a line end.
void word_right(TextBuffer& buffer);
void word_left(TextBuffer& buffer);
// When skipping collapsed line-ID stamps is on and the caret stands strictly inside one,
// it moves to the stamp's start.
void snap_out_of_collapsed_span(EditorView& view);
// Whether the caret stands inside or at either edge of a collapsed span of its line.
bool caret_touches_collapsed_span(const EditorView& view, TextPosition caret);
// How many spaces Backspace removes at once in leading indentation (0: a plain Backspace).
std::uint64_t indent_backspace_width(const TextBuffer& buffer, unsigned tab_width);
// The characters before and at the caret form an auto-inserted pair.
bool is_between_pair(const TextBuffer& buffer);
// Backspace at every cursor as one undo step.
void backspace_multi(TextBuffer& buffer);
// Pasted lines re-indented to the caret's indentation; none when the text is one line.
std::optional<std::string> reindent_paste(const TextBuffer& buffer, std::string_view text, unsigned tab_width);
// Copies the primary selection to the clipboard.
void copy_selection_to_clipboard(EditorView& view);

// The byte column of a display row's text at which an x offset falls (a tab is
// `tab_width` cells, any other character one; the right half of a character counts after
// it), never past the row's end.
std::uint64_t column_at_x(std::string_view row, float x, float advance, unsigned tab_width);

}  // namespace bh::editor
