#pragma once
// A rename's plan, made from the symbol index a slice of its files at a time: which files
// use the old name, and where. A project of many thousands of files is looked through over
// several ticks, so that no frame waits for the whole walk. Each slice goes on in path
// order after the last path the previous one looked at, so files the index gains or loses
// between slices are met, or not, as a walk at that moment would have met them; the
// rewrite checks each position's bytes anyway.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/symbol_index.h"
#include "app/workspace/rename_job.h"

namespace bh::app {

// How many of the index's files a tick looks through for a rename at most, and for how
// long: looking at one is a search of its encoded uses, a few microseconds, more for a
// large file.
inline constexpr std::size_t RENAME_PLAN_SLICE = 2000;
inline constexpr std::chrono::microseconds RENAME_PLAN_TIME{4000};

// A file's spots, last first, so that a replacement never moves one still to come; a
// position listed twice is rewritten once.
std::vector<RenameSpot> last_first(std::vector<RenameSpot> spots);

class RenamePlanner {
 public:
  RenamePlanner(std::string old_name, std::string new_name)
      : m_old_name(std::move(old_name)), m_new_name(std::move(new_name)) {}

  // Looks at up to `files` more of the index's files, and at none more once `until` has
  // passed (at least one is looked at); true once every file has been.
  bool plan_slice(const analysis::SymbolIndex& index, std::size_t files,
                  std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max());
  bool done() const noexcept { return m_done; }
  // Files looked at so far.
  std::size_t looked_at() const noexcept { return m_looked_at; }
  // The files that use the old name, in path order, each with its spots last first.
  std::vector<FileRewrite> take_files() { return std::move(m_files); }
  const std::string& old_name() const noexcept { return m_old_name; }
  const std::string& new_name() const noexcept { return m_new_name; }

 private:
  std::string m_old_name;
  std::string m_new_name;
  std::string m_last_path;  // the last file looked at, when `m_looked_at` > 0
  std::size_t m_looked_at = 0;
  bool m_done = false;
  std::vector<FileRewrite> m_files;
};

}  // namespace bh::app
