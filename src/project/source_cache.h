#pragma once
// The source cache: for every file open in a tab, the text the file has on disk as far as
// the workbench knows it (read when the tab opened, written by the last save, read back by
// a reload). The editor pane compares the shown buffer with it to draw change markers
// beside the lines, and keeps those markers here with a flag saying they are stale.
//
// Entries stay where they are until their path is removed: the editor pane holds a pointer
// to the shown file's entry from one activation to the next, and inserting another entry
// never moves it. Keys are compared byte for byte ("A.vesk" and "a.vesk" are two entries).
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "editor/text_buffer.h"
#include "io/hash.h"
#include "io/shared_text.h"

namespace bh::project {

struct SourceCacheEntry {
  std::string path;  // the key
  // The saved text: the buffer's lines joined with "\n", no line feed after the last;
  // the shown document's token snapshot shares it while the two are the same.
  io::SharedText text;
  // A number no other stored text of the process had, given with every store, so that
  // what was derived from one saved text can tell when it was replaced.
  std::uint64_t text_version = 0;
  // One marker per line of the shown buffer, written by the change-marker pass (0 unchanged).
  std::vector<std::uint8_t> line_marks;
  // One marker per position between lines (line count + 1), written by the same pass.
  std::vector<std::uint8_t> gap_marks;
  // The markers no longer match `text` and the buffer; set on every store and every edit,
  // cleared by the change-marker pass.
  bool dirty = true;
  // The `text_version` that `share_saved_text` last looked at (0: none).
  std::uint64_t compared_version = 0;
};

class SourceCache {
 public:
  SourceCache() = default;
  SourceCache(const SourceCache&) = delete;
  SourceCache& operator=(const SourceCache&) = delete;

  // The entries in insertion order.
  const std::vector<std::unique_ptr<SourceCacheEntry>>& entries() const noexcept { return m_entries; }
  std::size_t size() const noexcept { return m_entries.size(); }

  SourceCacheEntry* find(std::string_view path) noexcept;
  const SourceCacheEntry* find(std::string_view path) const noexcept;

  // Stores `text` as the path's saved text: a present entry gets the new text, its markers
  // emptied (capacity kept) and `dirty` set; an absent one is added. When memory runs out
  // it throws std::bad_alloc and the cache is as it was (a present entry keeps its old
  // text): room is made before the index takes the new entry.
  SourceCacheEntry* store(std::string_view path, io::SharedText text);
  // Removes the path's entry with its text and markers; nothing when there is none.
  void remove(std::string_view path);
  // The entry of `from` goes by `to` from now on, staying the same object (an entry `to`
  // had before is removed). Nothing when `from` has none.
  void rename(std::string_view from, std::string_view to);
  void clear() noexcept;

 private:
  std::vector<std::unique_ptr<SourceCacheEntry>> m_entries;
  // Keys view the entries' own paths, which live as long as the entries.
  std::unordered_map<std::string_view, SourceCacheEntry*, io::TextHash> m_index;
};

// Stores the buffer's current text as the path's saved text (sharing the bytes of a text
// the buffer has kept unchanged since it was loaded).
void set_cached_source(SourceCache& cache, std::string_view path, const editor::TextBuffer& buffer);

// Once for each stored text: when `current` (the shown document's text as its token tables
// hold it, taken at the buffer's present revision) is the same as the entry's saved text,
// the entry keeps `current`'s characters and lets go of its own copy. Opening a file and
// saving it each make the text twice; a large story would otherwise be kept twice over.
void share_saved_text(SourceCacheEntry& entry, const io::SharedText& current);

// Whether `disk_text` (a file as it is on disk now) differs from the saved text the cache
// holds for `path`. Carriage returns are left out of the comparison, since loading a
// buffer drops them: a CRLF file the workbench opened and never changed compares equal.
// A path without an entry always differs.
bool differs_from_saved(const SourceCache& cache, std::string_view path, std::string_view disk_text) noexcept;

}  // namespace bh::project
