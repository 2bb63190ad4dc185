#include "project/search_job.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "editor/text_buffer.h"
#include "io/out_of_memory.h"
#include "io/paths.h"
#include "project/line_searcher.h"
#include "project/project_paths.h"
#include "project/tabs.h"

namespace bh::project {

namespace {

// The processors this process may run on: a process confined to two of sixteen would
// otherwise start four workers that only take turns on two.
unsigned usable_processors() noexcept {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::thread::hardware_concurrency();
}

}  // namespace

SearchJob::SearchJob(OnCallingThread, io::Io& io, std::string root, std::string folder, std::string query,
                     SearchOptions options, const TabList* tabs)
    : m_io(io), m_root(std::move(root)), m_folder(std::move(folder)), m_query(std::move(query)), m_options(options) {
  copy_tab_texts(tabs);
  m_workers_left = 1;
  work(true);
}

SearchJob::SearchJob(io::Io& io, std::string root, std::string query, SearchOptions options, const TabList* tabs,
                     unsigned workers, std::vector<std::vector<SearchMatch>> spare)
    : m_io(io), m_root(root), m_folder(std::move(root)), m_query(std::move(query)), m_options(options),
      m_spare(std::move(spare)) {
  std::reverse(m_spare.begin(), m_spare.end());
  copy_tab_texts(tabs);
  if (workers == 0) workers = std::clamp(usable_processors(), 1u, MAX_SEARCH_WORKERS);
  for (unsigned i = 0; i < workers; ++i) {
    {
      std::lock_guard lock(m_mutex);
      ++m_workers_left;
    }
    const bool lists = i == 0;
    Result<io::Thread> thread = io::spawn_thread([this, lists] { work(lists); }, io::ThreadPriority::background);
    if (thread) {
      m_threads.push_back(std::move(*thread));
      continue;
    }
    {
      std::lock_guard lock(m_mutex);
      --m_workers_left;
    }
    if (lists) {
      // No thread at all: the whole search runs here, as it did before there were workers.
      {
        std::lock_guard lock(m_mutex);
        ++m_workers_left;
      }
      work(true);
    }
    break;
  }
}

SearchJob::~SearchJob() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_listed_more.notify_all();
  for (io::Thread& thread : m_threads) thread.join();
}

void SearchJob::copy_tab_texts(const TabList* tabs) {
  if (tabs == nullptr) return;
  for (std::size_t i = 0; i < tabs->size(); ++i) {
    const Tab& tab = (*tabs)[i];
    if (tab.buffer && tab.path.ends_with(STORY_EXTENSION)) m_tab_texts.try_emplace(tab.path, editor::buffer_text(*tab.buffer));
  }
}

Status SearchJob::folder_status() const {
  std::lock_guard lock(m_mutex);
  return m_folder_status;
}

void SearchJob::work(bool lists) {
  Slot* slot = nullptr;  // the file being searched
  const Status ran = io::out_of_memory_boundary([&] { search_listed(lists, slot); });
  std::lock_guard lock(m_mutex);
  if (!ran) {
    // A worker that runs out of memory ends the search there: the listing and the other
    // workers stop, its file and every file not yet searched count as unread, and the
    // search reports the failure.
    if (m_folder_status) m_folder_status = fail(ran.error());
    m_stop = true;
    m_listing_done = true;
    if (slot != nullptr) {
      slot->result = {};
      slot->outcome = Slot::Outcome::unreadable;
      slot->done = true;
    }
    for (; m_next_unsearched < m_slots.size(); ++m_next_unsearched) {
      m_slots[m_next_unsearched].outcome = Slot::Outcome::unreadable;
      m_slots[m_next_unsearched].done = true;
    }
    m_listed_more.notify_all();
  }
  --m_workers_left;
}

void SearchJob::search_listed(bool lists, Slot*& slot) {
  const LineSearcher searcher(m_query, m_options);
  FileReader reader;
  MatchBuffer found;  // reused: each file's matches are copied out at their size
  if (lists) {
    Status listed = list_folder(m_folder);
    {
      std::lock_guard lock(m_mutex);
      // A worker may have run out of memory while the listing went on: its failure stands,
      // and the listing's end never reports the folder as searched after all.
      if (m_folder_status) m_folder_status = std::move(listed);
      m_listing_done = true;
    }
    m_listed_more.notify_all();
  }
  for (;;) {
    {
      std::unique_lock lock(m_mutex);
      m_listed_more.wait(lock, [&] { return m_stop || m_next_unsearched < m_slots.size() || m_listing_done; });
      if (m_stop || m_next_unsearched == m_slots.size()) break;
      slot = &m_slots[m_next_unsearched++];
    }
    search_slot(*slot, searcher, reader, found);
    std::lock_guard lock(m_mutex);
    slot->done = true;
    slot = nullptr;
  }
}

// Depth first in listing order: the order of the results.
Status SearchJob::list_folder(const std::string& folder) {
  Result<io::Dir> opened = m_io.open_dir(folder);
  if (!opened) {
    std::lock_guard lock(m_mutex);
    ++m_unreadable_folders;
    return fail(opened.error());
  }
  io::Dir dir = *opened;
  while (!m_stop) {
    Result<std::optional<io::DirEntry>> next = m_io.dir_next(dir);
    if (!next) {
      std::lock_guard lock(m_mutex);
      ++m_unreadable_folders;  // what the listing still held is not searched
    }
    if (!next || !next->has_value()) break;
    const io::DirEntry& entry = **next;
    if (entry.name.starts_with('.')) continue;
    std::string path = io::path_join(folder, entry.name);
    if (entry.kind == io::EntryKind::directory) {
      (void)list_folder(path);  // counted among the unreadable folders
      continue;
    }
    if (!is_searched_file(entry)) continue;
    {
      std::lock_guard lock(m_mutex);
      m_slots.emplace_back().path = std::move(path);
    }
    m_listed_more.notify_one();
  }
  m_io.close_dir(dir);
  return {};
}

std::vector<SearchMatch> SearchJob::spare_room(std::size_t size) {
  std::vector<SearchMatch> room;
  {
    std::lock_guard lock(m_mutex);
    if (m_spare.empty()) return room;
    room = std::move(m_spare.back());
    m_spare.pop_back();
  }
  // A list much larger than the file's matches would keep room nobody uses while the
  // results are shown; it is freed here, out of the lock.
  if (room.capacity() < size || room.capacity() / 2 > size) return {};
  return room;
}

void SearchJob::search_slot(Slot& slot, const LineSearcher& searcher, FileReader& reader, MatchBuffer& found) {
  std::string_view text;
  const auto tab = m_tab_texts.find(slot.path);
  if (tab != m_tab_texts.end()) {
    if (tab->second.size() > SEARCH_TAB_LIMIT) {
      slot.outcome = Slot::Outcome::too_large;
      return;
    }
    text = tab->second;
  } else {
    Result<std::string_view> read = reader.read(m_io, slot.path);
    if (!read) {
      slot.outcome = read.error() == Error::ValueTooLong ? Slot::Outcome::too_large : Slot::Outcome::unreadable;
      return;
    }
    text = *read;
  }
  found.clear();
  searcher.search(text, found);
  if (found.empty()) return;
  slot.result.matches = spare_room(found.size());
  slot.result.matches.assign(found.begin(), found.end());
  slot.outcome = Slot::Outcome::found;
  slot.result.from_tab = tab != m_tab_texts.end();
  slot.result.size = text.size();
  slot.result.path = slot.path;
  slot.result.display_path = project_relative_path(slot.path, m_root);
}

bool SearchJob::deliver(SearchPanel& panel) {
  if (m_finished) return false;
  bool changed = false;
  std::lock_guard lock(m_mutex);
  for (; m_next_delivered < m_slots.size() && m_slots[m_next_delivered].done; ++m_next_delivered) {
    Slot& slot = m_slots[m_next_delivered];
    switch (slot.outcome) {
      case Slot::Outcome::nothing: continue;
      case Slot::Outcome::found:
        panel.total_matches += slot.result.matches.size();
        panel.results.push_back(std::move(slot.result));
        break;
      case Slot::Outcome::too_large: ++panel.skipped.too_large; break;
      case Slot::Outcome::unreadable: ++panel.skipped.unreadable_files; break;
    }
    changed = true;
  }
  if (m_listing_done && m_workers_left == 0 && m_next_delivered == m_slots.size()) {
    panel.skipped.unreadable_folders += m_unreadable_folders;
    m_finished = true;
    changed = true;
  }
  return changed;
}

}  // namespace bh::project
