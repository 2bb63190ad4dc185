/*
 * Moves text between files, buffers and tabs, with the source cache remembering what counts as
 * saved. Opening and reloading read the whole file before they touch the tab strip or the buffer,
 * so a failed read leaves both as they were. Switching or closing tabs stores the pane's scroll
 * first, while the tab it belongs to is still the active one. Buffers made here are filled through
 * one helper, which also resets the cursors and the history.
 */
#include "project/documents.h"

#include <new>

#include "io/file_util.h"
#include "io/log.h"
#include "io/out_of_memory.h"
#include "project/state_files.h"

namespace bh::project {

using io::LogScope;

namespace {

// As `load_document_text`, with a text of its own that the buffer keeps.
void take_document_text(editor::TextBuffer& buffer, std::string text) {
  // The new text is built beside the buffer and swapped in whole: running out of memory
  // while it is built leaves the buffer's text, cursors and history as they were, so a
  // reload that fails can never leave an emptied tab that a save would write over the file.
  editor::TextBuffer fresh;
  fresh.load_text(std::move(text));
  // After the swap the old text belongs to the local buffer and is freed with it.
  buffer.swap_text(fresh);
  // Extra cursors and any selection referred to the old text and may lie outside the new one.
  buffer.cursors().resize(1);
  buffer.primary() = editor::Cursor{};
  // The recorded edits describe the old text, so undoing them against the new one would make no
  // sense.
  buffer.journal().clear();
}

}  // namespace

void load_document_text(editor::TextBuffer& buffer, std::string_view text) {
  take_document_text(buffer, std::string(text));
}

Result<std::string> read_document_text(io::Io& io, std::string_view path) {
  Result<std::string> text = io::read_regular_file(io, path, MAX_DOCUMENT_BYTES);
  // The reader reports its size limit as ValueTooLong; callers here are promised FileTooLarge.
  // Other errors pass unchanged.
  if (!text && text.error() == Error::ValueTooLong) return fail(Error::FileTooLarge);
  return text;
}

namespace {

// A new buffer holding `text`; OutOfMemory when it cannot be made.
Result<std::unique_ptr<editor::TextBuffer>> make_document(std::string text) {
  // Covers both the buffer's allocation and the building of its text, so running out of memory in
  // either comes back as an error result.
  return io::out_of_memory_boundary([&]() -> Result<std::unique_ptr<editor::TextBuffer>> {
    auto buffer = std::make_unique<editor::TextBuffer>();
    take_document_text(*buffer, std::move(text));
    return buffer;
  });
}

}  // namespace

Result<std::unique_ptr<editor::TextBuffer>> read_document(io::Io& io, std::string_view path) {
  BH_TRY_ASSIGN(std::string text, read_document_text(io, path));
  return make_document(std::move(text));
}

Result<std::string> document_text(std::string_view path, const editor::TextBuffer& buffer) {
  Result<std::string> text = io::out_of_memory_boundary([&] { return Result<std::string>(editor::buffer_text(buffer)); });
  // Logged here because write_document returns on this error before it reaches the write that
  // would log its own failure.
  if (!text) io::log_error(LogScope::tabs, "write {} failed: {}", path, error_name(text.error()));
  return text;
}

Status write_document_text(io::Io& io, std::string_view path, std::string_view text, std::string_view within) {
  if (!within.empty()) return io::write_file_within(io, within, path, text, LogScope::tabs);
  return io::write_file_atomic(io, path, text, LogScope::tabs);
}

Status write_document(io::Io& io, std::string_view path, const editor::TextBuffer& buffer, std::string_view within) {
  BH_TRY_ASSIGN(const std::string text, document_text(path, buffer));
  return write_document_text(io, path, text, within);
}

Result<DocumentHandle> open_path_in_tab(io::Io& io, TabList& tabs, EditTracking& tracking, std::string_view path,
                                        float current_scroll) {
  if (std::optional<std::size_t> found = find_tab_by_path(tabs, path)) {
    // Must come before set_active, or the scroll would be stored into the tab being switched to.
    tabs.store_scroll(current_scroll);
    tabs.set_active(found);
    return active_document(tabs);
  }
  BH_TRY_ASSIGN(std::unique_ptr<editor::TextBuffer> buffer, read_document(io, path));
  BH_TRY_ASSIGN(DocumentHandle handle,
                find_or_add_tab(tabs, path, tab_title(path), std::move(buffer), current_scroll));
  // The added tab is the active one by now. Its edits are watched only after the text was loaded,
  // so loading does not count as an edit.
  Tab& tab = *tabs.active_tab();
  watch_tab_edits(tab, tracking);
  // The cache is optional in the tracking; without one the tab opens all the same.
  if (tracking.cache) set_cached_source(*tracking.cache, tab.path, *tab.buffer);
  io::log_info(LogScope::tabs, "opened: {}", path);
  return handle;
}

Result<DocumentHandle> open_builtin_document(TabList& tabs, std::string_view path, std::string_view title,
                                             std::string_view text, float current_scroll) {
  if (std::optional<std::size_t> found = find_tab_by_path(tabs, path)) {
    tabs.store_scroll(current_scroll);
    tabs.set_active(found);
    return active_document(tabs);
  }
  BH_TRY_ASSIGN(std::unique_ptr<editor::TextBuffer> buffer, make_document(std::string(text)));
  // Set after the text was filled in and before the tab takes over the buffer.
  buffer->set_read_only(true);
  return find_or_add_tab(tabs, path, title, std::move(buffer), current_scroll);
}

DocumentHandle close_tab(TabList& tabs, SourceCache& cache, std::size_t index, float current_scroll) {
  if (index >= tabs.size()) {
    tabs.store_scroll(current_scroll);
    tabs.set_active(std::nullopt);
    return {};
  }
  io::log_info(LogScope::tabs, "closed: {}", tabs[index].path);
  // Needs the tab's path, so it runs before the tab is removed and the index stops referring to
  // it.
  cache.remove(tabs[index].path);
  tabs.store_scroll(current_scroll);
  std::unique_ptr<Tab> closed = tabs.remove(index);
  closed.reset();
  return active_document(tabs);
}

bool reload_tab_from_disk(io::Io& io, TabList& tabs, SourceCache& cache, std::size_t index) {
  if (index >= tabs.size()) return false;
  Tab& tab = tabs[index];
  Result<std::string> text = read_document_text(io, tab.path);
  if (!text) return false;
  editor::TextBuffer& buffer = *tab.buffer;
  // Saved now because loading the text puts the cursor back at the start. It is clamped
  // afterwards, since the new text may be shorter.
  const editor::TextPosition kept = buffer.primary().caret();
  take_document_text(buffer, std::move(*text));
  buffer.primary().set_caret(buffer.clamp(kept));
  buffer.notify_listeners();
  // Cleared after the listeners ran, so one that marks the tab as edited cannot leave it unsaved
  // after a reload.
  tab.dirty = false;
  set_cached_source(cache, tab.path, buffer);
  return true;
}

// Unsaved edits matter only once the disk text differs from the saved one, so the program's own
// save never raises a question.
ExternalChange classify_external_change(const Tab& tab, const SourceCache& cache, std::string_view disk_text) {
  if (!differs_from_saved(cache, tab.path, disk_text)) return ExternalChange::none;
  return tab.dirty ? ExternalChange::ask : ExternalChange::reload;
}

}  // namespace bh::project
