/*
 * Keeps the strip's tabs and the active index in step through adding, closing and dragging, and
 * ties tabs to their saved texts in the source cache. An edit reaches mark_document_dirty through
 * the listener that watch_tab_edits registers; it compares the text with the cached one and can
 * flag the editor pane for a refresh when the tab is active.
 */
#include "project/tabs.h"

#include <new>

#include "io/out_of_memory.h"

namespace bh::project {

void TabList::set_active(std::optional<std::size_t> index) noexcept {
  m_active = index && *index < m_tabs.size() ? index : std::nullopt;
}

void TabList::store_scroll(float scroll) noexcept {
  if (Tab* tab = active_tab()) tab->scroll = scroll;
}

Tab& TabList::append(std::unique_ptr<Tab> tab) {
  m_tabs.push_back(std::move(tab));
  m_active = m_tabs.size() - 1;
  return *m_tabs.back();
}

std::unique_ptr<Tab> TabList::remove(std::size_t index) {
  if (index >= m_tabs.size()) return nullptr;
  std::unique_ptr<Tab> taken = std::move(m_tabs[index]);
  m_tabs.erase(m_tabs.begin() + static_cast<std::ptrdiff_t>(index));
  if (m_tabs.empty()) {
    m_active.reset();
  } else if (m_active) {
    // With tab 2 active, closing tab 2 or tab 0 makes index 1 active; closing tab 0 while it is
    // active keeps index 0, now the next tab.
    if (*m_active == index) {
      m_active = index == 0 ? 0 : index - 1;
    } else if (*m_active > index) {
      --*m_active;
    }
  }
  return taken;
}

void TabList::move(std::size_t from, std::size_t to) {
  if (from >= m_tabs.size() || to >= m_tabs.size() || from == to) return;
  // Remembered by address, since the indices shift while the Tab objects stay put. `to` is the
  // place after the removal: moving 0 to 2 in A B C gives B C A.
  const Tab* active = active_tab();
  std::unique_ptr<Tab> moving = std::move(m_tabs[from]);
  m_tabs.erase(m_tabs.begin() + static_cast<std::ptrdiff_t>(from));
  m_tabs.insert(m_tabs.begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
  if (!active) return;
  for (std::size_t i = 0; i < m_tabs.size(); ++i) {
    if (m_tabs[i].get() == active) m_active = i;
  }
}

std::optional<std::size_t> find_tab_by_path(const TabList& tabs, std::string_view path) noexcept {
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i].path == path) return i;
  }
  return std::nullopt;
}

Result<DocumentHandle> find_or_add_tab(TabList& tabs, std::string_view path, std::string_view title,
                                       std::unique_ptr<editor::TextBuffer> buffer, float current_scroll) {
  if (std::optional<std::size_t> found = find_tab_by_path(tabs, path)) {
    // Stored before the switch, or the value would land in the tab being opened. When the path is
    // already active, the handle returns this same scroll.
    tabs.store_scroll(current_scroll);
    tabs.set_active(found);
    Tab& tab = tabs[*found];
    return DocumentHandle{tab.buffer.get(), tab.scroll};
  }
  return io::out_of_memory_boundary([&]() -> Result<DocumentHandle> {
    auto tab = std::make_unique<Tab>();
    tab->title.assign(title);
    tab->path.assign(path);
    tab->buffer = std::move(buffer);
    tabs.store_scroll(current_scroll);
    Tab& added = tabs.append(std::move(tab));
    return DocumentHandle{added.buffer.get(), 0.0f};
  });
}

bool move_tab_paths(TabList& tabs, SourceCache& cache, std::string_view from, std::string_view to) {
  bool changed = false;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    Tab& tab = tabs[i];
    std::optional<std::string> moved = moved_path(tab.path, from, to);
    if (!moved) continue;
    // Renamed while tab.path still holds the old key that the entry is found by.
    cache.rename(tab.path, *moved);
    tab.path = std::move(*moved);
    tab.title.assign(tab_title(tab.path));
    changed = true;
  }
  return changed;
}

DocumentHandle active_document(TabList& tabs) noexcept {
  Tab* tab = tabs.active_tab();
  if (!tab) return {};
  return DocumentHandle{tab->buffer.get(), tab->scroll};
}

void watch_tab_edits(Tab& tab, EditTracking& tracking) {
  tab.tracking = &tracking;
  tab.buffer->add_listener({&tab, &mark_document_dirty});
}

void refresh_tab_modified(Tab& tab, const SourceCache& cache) noexcept {
  const SourceCacheEntry* entry = cache.find(tab.path);
  tab.dirty = entry == nullptr || !tab.buffer || !editor::buffer_text_equals(*tab.buffer, entry->text);
}

void mark_document_dirty(void* context) {
  Tab& tab = *static_cast<Tab*>(context);
  EditTracking* tracking = tab.tracking;
  // Stands when there is no cache to compare with; otherwise refresh_tab_modified below clears it
  // if the edit restored the saved text.
  tab.dirty = true;
  if (!tracking) return;
  if (tracking->cache) {
    // This flag concerns the change markers, which are stale after an edit even when it restores
    // the saved text.
    if (SourceCacheEntry* entry = tracking->cache->find(tab.path)) entry->dirty = true;
    refresh_tab_modified(tab, *tracking->cache);
  }
  if (!tracking->shown || !tracking->tabs || tracking->tabs->active_tab() != &tab) return;
  if (language_for_path(tab.path) == DocumentLanguage::none) return;
  tracking->shown->retokenize = true;
  tracking->shown->refold = true;
}

}  // namespace bh::project
