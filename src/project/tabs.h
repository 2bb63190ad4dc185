#pragma once
// Tabs: every document the user edits lives in a `Tab` that owns its `TextBuffer`, and the
// `TabList` keeps the tabs in strip order with the active one. At most one tab exists per
// path (paths compared byte for byte); built-in documents have paths beginning
// "__builtin:".
//
// Every tab opened from a file carries a change listener on its buffer (`watch_tab_edits`)
// that marks that tab's source-cache entry stale, marks the tab unsaved unless its text is
// again the saved one (an undo back to it, a word typed and deleted), and raises the
// editor pane's refresh flags when the tab is the one shown. The listener acts on its own tab, not
// on whichever is active: a save that formats a background tab, or a rename that edits
// one, must not mark the tab in front of the user as changed.
//
// Tabs are held by pointer, so a `Tab&` stays valid while other tabs open and close; the
// listener's context is the tab itself.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/text_buffer.h"
#include "project/project_paths.h"
#include "project/source_cache.h"

namespace bh::project {

class TabList;

// What the editor pane shows besides the buffer: how it highlights it, the shown file's
// source-cache entry (for the change markers; none for built-in documents) and the two
// refresh flags that edits raise and the pane clears once it has caught up.
struct ShownDocument {
  DocumentLanguage language = DocumentLanguage::none;
  SourceCacheEntry* cache_entry = nullptr;
  bool retokenize = false;  // tokenize the shown text again for highlighting
  bool refold = false;      // recompute its fold regions
};

// Where the tabs' change listeners report. One per tab list; it outlives every tab.
struct EditTracking {
  const TabList* tabs = nullptr;
  SourceCache* cache = nullptr;
  ShownDocument* shown = nullptr;
};

struct Tab {
  std::string title;  // the path's last component, or a built-in document's fixed title
  std::string path;   // exactly as given when the tab was opened
  std::unique_ptr<editor::TextBuffer> buffer;
  float scroll = 0;    // the editor pane's vertical scroll when another tab became active
  // Unsaved changes: the text differs from what was last saved or loaded. Set by edits
  // that leave another text, cleared by a save, a reload or an edit back to the saved text.
  bool dirty = false;
  // Set while the tab's change listener is registered on its buffer.
  EditTracking* tracking = nullptr;
};

// What `find_or_add_tab` hands the editor pane: the buffer to show and its scroll. An empty
// handle stands for no document (the editor then shows its placeholder with scroll 0).
struct DocumentHandle {
  editor::TextBuffer* buffer = nullptr;
  float scroll = 0;
  bool present() const noexcept { return buffer != nullptr; }
};

// The tab the strip's pointer last pressed, for dragging.
struct TabPress {
  std::size_t index = 0;
  bool set = false;
  float x = 0;
};

class TabList {
 public:
  TabList() = default;
  TabList(const TabList&) = delete;
  TabList& operator=(const TabList&) = delete;
  // Moving keeps every tab where it is; an `EditTracking` that names the list must follow.
  TabList(TabList&&) noexcept = default;
  TabList& operator=(TabList&&) noexcept = default;

  std::size_t size() const noexcept { return m_tabs.size(); }
  bool empty() const noexcept { return m_tabs.empty(); }
  Tab& operator[](std::size_t index) noexcept { return *m_tabs[index]; }
  const Tab& operator[](std::size_t index) const noexcept { return *m_tabs[index]; }

  // The active tab's index; none when no tab is active. Always below size().
  std::optional<std::size_t> active_index() const noexcept { return m_active; }
  Tab* active_tab() noexcept { return m_active ? m_tabs[*m_active].get() : nullptr; }
  const Tab* active_tab() const noexcept { return m_active ? m_tabs[*m_active].get() : nullptr; }
  // Makes a tab active (an index past the end, or none, leaves no tab active).
  void set_active(std::optional<std::size_t> index) noexcept;
  // Stores the editor pane's present scroll into the active tab, if there is one.
  void store_scroll(float scroll) noexcept;

  // Appends a tab at the end of the strip and makes it active.
  Tab& append(std::unique_ptr<Tab> tab);
  // Takes a tab out of the strip. The active tab moves as the strip does: none left gives
  // none; closing the active tab makes the one before it active (the new first tab when it
  // was the first); an active tab after it moves down by one; one before it stays.
  std::unique_ptr<Tab> remove(std::size_t index);
  // Moves a tab to another place in the strip (dragging); the active tab stays the same tab.
  void move(std::size_t from, std::size_t to);

  TabPress press;

 private:
  std::vector<std::unique_ptr<Tab>> m_tabs;
  std::optional<std::size_t> m_active;
};

// The first tab whose path equals `path` byte for byte.
std::optional<std::size_t> find_tab_by_path(const TabList& tabs, std::string_view path) noexcept;

// Makes the tab for `path` active, adding it with `buffer` when no tab has that path. The
// given scroll (the editor pane's present one) is stored into the tab that was active.
// Found: the tab's own buffer and scroll; `buffer` is dropped. Added: the new tab's buffer
// with scroll 0. OutOfMemory leaves the list as it was.
Result<DocumentHandle> find_or_add_tab(TabList& tabs, std::string_view path, std::string_view title,
                                       std::unique_ptr<editor::TextBuffer> buffer, float current_scroll);

// The tabs of a file or folder moved (or renamed) from `from` to `to`, and of everything
// inside a folder, take the new path and its title; their source-cache entries follow.
// True when any tab changed.
bool move_tab_paths(TabList& tabs, SourceCache& cache, std::string_view from, std::string_view to);

// The document of the active tab, or an empty handle.
DocumentHandle active_document(TabList& tabs) noexcept;

// Registers the tab's change listener on its buffer; `tracking` must outlive the tab.
void watch_tab_edits(Tab& tab, EditTracking& tracking);
// The change listener (context: the tab): marks its cache entry stale and the tab unsaved
// unless its text equals the entry's saved text; when the tab is the shown one and a story
// or Markdown document, raises the editor pane's two refresh flags.
void mark_document_dirty(void* tab);
// Sets the tab's unsaved mark from its text and the saved text the cache holds for it
// (a tab without an entry counts as unsaved): for a writer of the file other than the
// save, such as a rename that wrote the tab's buffer.
void refresh_tab_modified(Tab& tab, const SourceCache& cache) noexcept;

}  // namespace bh::project
