#pragma once
// Find in files off the main thread. A search job lists the project on one worker while
// that worker and a few more search the listed files, each file by one worker; the tick
// moves what has finished into the Search view in search order (the folders depth first,
// in listing order, as the search on the calling thread goes), so the results grow from
// the top while the window goes on drawing. The files open in tabs are searched in the
// texts their tabs held when the search began.
//
// Ownership: the job owns everything its workers read (the root, the query, the tab
// texts) and the slots they fill; the main thread reads a slot only once its worker has
// marked it done, under the job's mutex. Destroying the job stops the workers between
// files and joins them, so a new query or a closed project never waits for a whole search.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "io/io.h"
#include "io/thread.h"
#include "project/find_in_files.h"

namespace bh::project {

class FileReader;
class LineSearcher;
class MatchBuffer;
class TabList;

// How many workers a search starts at most; each reads and scans whole files, so more
// than a few only contend for the disk and the memory bus.
inline constexpr unsigned MAX_SEARCH_WORKERS = 4;

class SearchJob {
 public:
  // Starts searching `root` for `query`; the tabs' texts are copied now. When no worker
  // thread can start, the search runs to its end here, on the calling thread. `spare`
  // holds the match lists of the search before, in its order, for this one's results to
  // reuse: memory that is already the process's, where fresh memory would come from the
  // system a page at a time.
  SearchJob(io::Io& io, std::string root, std::string query, SearchOptions options, const TabList* tabs,
            unsigned workers = 0, std::vector<std::vector<SearchMatch>> spare = {});
  // Searches `folder` (at or below `root`, which the results' shown paths count from) to
  // its end here, on the calling thread, starting no worker: the first `deliver` hands
  // over everything.
  struct OnCallingThread {};
  SearchJob(OnCallingThread, io::Io& io, std::string root, std::string folder, std::string query,
            SearchOptions options, const TabList* tabs);
  ~SearchJob();
  SearchJob(const SearchJob&) = delete;
  SearchJob& operator=(const SearchJob&) = delete;

  // Moves the results and skips that are ready, in search order, into `panel`. True when
  // the panel changed or the search has just ended.
  bool deliver(SearchPanel& panel);
  // Everything has been delivered.
  bool finished() const noexcept { return m_finished; }
  // Why the searched folder itself could not be listed (nothing below it was searched),
  // or OutOfMemory when a worker ran out of memory (what it had not searched counts as
  // unread files); success otherwise. Read once the search has finished.
  Status folder_status() const;

  // One listed file: its path, then, once a worker has searched it, what it found.
  struct Slot {
    enum class Outcome : std::uint8_t { nothing, found, too_large, unreadable };
    std::string path;
    SearchFileResult result;
    Outcome outcome = Outcome::nothing;
    bool done = false;  // guarded by the job's mutex
  };

 private:
  void copy_tab_texts(const TabList* tabs);
  // A worker: lists the folder first when `lists`, then searches listed files until none
  // is left; `slot` is the file it is searching.
  void work(bool lists);
  void search_listed(bool lists, Slot*& slot);
  // An error only when `folder` itself cannot be opened.
  Status list_folder(const std::string& folder);
  void search_slot(Slot& slot, const LineSearcher& searcher, FileReader& reader, MatchBuffer& found);
  // A spare match list with room for `size` matches and not much more; empty when none fits.
  std::vector<SearchMatch> spare_room(std::size_t size);

  io::Io& m_io;
  const std::string m_root;
  const std::string m_folder;  // where the listing starts: the root, or a folder below it
  const std::string m_query;
  const SearchOptions m_options;
  std::unordered_map<std::string, std::string> m_tab_texts;  // by path

  mutable std::mutex m_mutex;
  std::condition_variable m_listed_more;
  // Guarded by the mutex: the listed files in search order (a deque, so a slot stays put
  // while more are listed), the next one to search, whether the listing has ended, the
  // folders it could not list.
  std::deque<Slot> m_slots;
  std::size_t m_next_unsearched = 0;
  bool m_listing_done = false;
  std::uint32_t m_unreadable_folders = 0;
  Status m_folder_status;
  std::size_t m_workers_left = 0;
  std::vector<std::vector<SearchMatch>> m_spare;  // the next one to reuse last

  std::atomic<bool> m_stop{false};
  // Main thread only.
  std::size_t m_next_delivered = 0;
  bool m_finished = false;
  std::vector<io::Thread> m_threads;
};

}  // namespace bh::project
