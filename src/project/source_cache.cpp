/*
 * Keeps the saved texts by path: a vector owns the entries, and an index finds them through keys
 * that view the entries' own path strings. Removing and renaming therefore drop the key before
 * touching the string it views. Each store stamps a new version, which limits share_saved_text to
 * one comparison per stored text.
 */
#include "project/source_cache.h"

#include <atomic>
#include <new>

namespace bh::project {

namespace {

// Starts at 1, which leaves 0 to mean no text; relaxed order is enough because only uniqueness
// matters.
std::uint64_t next_text_version() noexcept {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

SourceCacheEntry* SourceCache::find(std::string_view path) noexcept {
  auto it = m_index.find(path);
  return it == m_index.end() ? nullptr : it->second;
}

const SourceCacheEntry* SourceCache::find(std::string_view path) const noexcept {
  auto it = m_index.find(path);
  return it == m_index.end() ? nullptr : it->second;
}

SourceCacheEntry* SourceCache::store(std::string_view path, io::SharedText text) {
  if (SourceCacheEntry* present = find(path)) {
    present->text = std::move(text);
    present->text_version = next_text_version();
    present->line_marks.clear();
    present->gap_marks.clear();
    present->dirty = true;
    return present;
  }
  auto entry = std::make_unique<SourceCacheEntry>();
  entry->path.assign(path);
  entry->text = std::move(text);
  entry->text_version = next_text_version();
  SourceCacheEntry* raw = entry.get();
  m_entries.reserve(m_entries.size() + 1);
  // The key views the heap-held entry's string, not the caller's path, so it survives growth of
  // the vector.
  m_index.emplace(std::string_view(raw->path), raw);
  m_entries.push_back(std::move(entry));  // cannot throw: room was reserved
  return raw;
}

void SourceCache::remove(std::string_view path) {
  auto it = m_index.find(path);
  if (it == m_index.end()) return;
  SourceCacheEntry* entry = it->second;
  m_index.erase(it);
  for (auto position = m_entries.begin(); position != m_entries.end(); ++position) {
    if (position->get() != entry) continue;
    m_entries.erase(position);
    return;
  }
}

void SourceCache::rename(std::string_view from, std::string_view to) {
  auto it = m_index.find(from);
  if (it == m_index.end() || from == to) return;
  SourceCacheEntry* entry = it->second;
  m_index.erase(it);
  // An entry left under the new path would make the emplace below do nothing, and this entry could
  // no longer be found.
  remove(to);
  entry->path.assign(to);
  m_index.emplace(std::string_view(entry->path), entry);
}

void SourceCache::clear() noexcept {
  m_index.clear();
  m_entries.clear();
}

void set_cached_source(SourceCache& cache, std::string_view path, const editor::TextBuffer& buffer) {
  try {
    // A text as it was loaded is kept once, by the buffer and the cache together.
    if (const io::SharedText* loaded = buffer.loaded_text()) {
      (void)cache.store(path, *loaded);
      return;
    }
    (void)cache.store(path, editor::buffer_text(buffer));
  } catch (const std::bad_alloc&) {
    // The joined text could not be made: the previous state stays.
  }
}

void share_saved_text(SourceCacheEntry& entry, const io::SharedText& current) {
  if (entry.compared_version == entry.text_version) return;
  // Recorded before comparing, so a text that differs is not compared again on later calls.
  entry.compared_version = entry.text_version;
  if (!entry.text.shares(current) && entry.text == current) entry.text = current;
}

bool differs_from_saved(const SourceCache& cache, std::string_view path, std::string_view disk_text) noexcept {
  const SourceCacheEntry* entry = cache.find(path);
  if (!entry) return true;
  const std::string_view saved = entry->text;
  // Index into the saved text, moved on only by characters other than '\r'. With "a\nb" saved,
  // "a\r\nb" on disk ends at 3, the saved size, and counts as equal; "a" ends at 1 and differs.
  std::size_t at = 0;
  for (char c : disk_text) {
    if (c == '\r') continue;
    if (at == saved.size() || saved[at] != c) return true;
    ++at;
  }
  return at != saved.size();
}

}  // namespace bh::project
