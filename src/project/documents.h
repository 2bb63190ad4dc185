#pragma once
// Documents on disk and in tabs: reading a file into a buffer, writing a buffer back,
// opening a path in a tab, closing a tab, reloading a tab from disk, and the built-in
// documents. These are the parts that need no editor pane; the application attaches the
// returned document to its pane (and points the pane at its placeholder before a shown
// tab closes).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "editor/text_buffer.h"
#include "io/io.h"
#include "io/result.h"
#include "project/source_cache.h"
#include "project/tabs.h"

namespace bh::project {

// Replaces the buffer's text with `text` ("\r" dropped, lines split at "\n") so that the
// loading itself cannot be undone: nothing is recorded, the undo and redo lists are emptied
// and the listeners are not called. The primary cursor goes to (0, 0).
void load_document_text(editor::TextBuffer& buffer, std::string_view text);

// The largest file a tab holds, 64 MB. Stories of tens of megabytes open and save; a long
// novel written by hand is a few. A file past it (generated data, a log or a disk image
// with a story's name) would hold the window for many seconds while it opened and take
// gigabytes to show; it is refused before anything is read: FileTooLarge.
inline constexpr std::uint64_t MAX_DOCUMENT_BYTES = std::uint64_t{64} << 20;

// A file's text as a tab reads it: a regular file up to MAX_DOCUMENT_BYTES (FileTooLarge
// past that), or the read's error (FileNotFound, NotRegularFile for something that is not
// a regular file, ...) as it is.
Result<std::string> read_document_text(io::Io& io, std::string_view path);

// A new buffer holding the file at `path`, read by `read_document_text`.
Result<std::unique_ptr<editor::TextBuffer>> read_document(io::Io& io, std::string_view path);

// Writes the buffer to `path` (relative to the current folder when not absolute): its
// lines with one "\n" between two and none after the last, never "\r\n". The file is
// replaced atomically, so a failed write keeps the old file; the failure is logged as
// "write <path> failed: <Error>" at level error in scope tabs. With a `within` folder the
// file lies in the project state below it and must be a real entry there
// (io::write_file_within). Success when the file was written completely, else the error.
Status write_document(io::Io& io, std::string_view path, const editor::TextBuffer& buffer,
                      std::string_view within = {});
// The same write of a buffer's text already joined (editor::buffer_text), for a caller that
// keeps the text afterwards.
Status write_document_text(io::Io& io, std::string_view path, std::string_view text, std::string_view within = {});
// The buffer's text as `write_document` writes it; OutOfMemory, logged as the write's
// failure, when it cannot be made.
Result<std::string> document_text(std::string_view path, const editor::TextBuffer& buffer);

// Makes `path` the active tab. When a tab has the path it becomes active and nothing is
// read. Otherwise the file is read into a new tab at the end of the strip (its change
// listener reporting to `tracking`), its text is stored in the source cache, and "opened:
// <path>" is logged in scope tabs. The given scroll (the editor pane's present one) is
// stored into the tab that was active. A file that cannot be read adds nothing and logs
// nothing; its error is returned.
Result<DocumentHandle> open_path_in_tab(io::Io& io, TabList& tabs, EditTracking& tracking, std::string_view path,
                                        float current_scroll);

// Opens a built-in document: the tab with exactly this path becomes active, or a new
// read-only tab holding `text` is added (no change listener, nothing in the source cache).
Result<DocumentHandle> open_builtin_document(TabList& tabs, std::string_view path, std::string_view title,
                                             std::string_view text, float current_scroll);

// Closes the tab at `index` without asking: logs "closed: <path>" in scope tabs, removes
// the path's source-cache entry, stores the given scroll into the active tab and frees the
// tab; the strip then chooses its new active tab. Returns the document to show now (empty
// when no tab is left). An index past the end closes nothing and shows no document, so no
// tab is active either: keys and saves never reach a tab the pane does not show. The
// caller must have moved the editor pane off the tab's buffer first.
DocumentHandle close_tab(TabList& tabs, SourceCache& cache, std::size_t index, float current_scroll);

// Reads the tab's file again and makes it the tab's text: the reload cannot be undone, the
// primary cursor stays where it was (clamped, without selection), the tab is no longer
// unsaved and the file's text becomes the saved text in the source cache. The buffer's
// listeners hear about the change. False, with nothing changed, when the file cannot be
// read.
bool reload_tab_from_disk(io::Io& io, TabList& tabs, SourceCache& cache, std::size_t index);

// What an open tab does about a change of its file on disk. Nothing when the disk text is
// what the workbench already knows as saved (its own save, or a write of the same bytes);
// otherwise a tab without unsaved changes is reloaded and one with unsaved changes asks
// the user first.
enum class ExternalChange : std::uint8_t { none, reload, ask };
ExternalChange classify_external_change(const Tab& tab, const SourceCache& cache, std::string_view disk_text);

}  // namespace bh::project
