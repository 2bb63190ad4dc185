/*
 * Walks the index's file map one slice per call and collects, for a file that uses the old name,
 * its positions sorted backwards. The count, the last path and the done flag carry the walk from
 * call to call. Once it is done, further calls return true without touching the index.
 */
#include "app/workspace/rename_planner.h"

#include <algorithm>

namespace bh::app {

std::vector<RenameSpot> last_first(std::vector<RenameSpot> spots) {
  std::sort(spots.begin(), spots.end(), [](const RenameSpot& a, const RenameSpot& b) {
    return a.line != b.line ? a.line > b.line : a.column > b.column;
  });
  // std::unique drops only neighbouring duplicates, so it relies on the sort above.
  spots.erase(std::unique(spots.begin(), spots.end(),
                          [](const RenameSpot& a, const RenameSpot& b) { return a.line == b.line && a.column == b.column; }),
              spots.end());
  return spots;
}

bool RenamePlanner::plan_slice(const analysis::SymbolIndex& index, std::size_t files,
                               std::chrono::steady_clock::time_point until) {
  if (m_done) return true;
  const analysis::SymbolIndex::FileMap& all = index.files();
  // Resuming by path rather than by a kept iterator works even if that path has since left the
  // index.
  auto at = m_looked_at == 0 ? all.begin() : all.upper_bound(m_last_path);
  for (std::size_t looked = 0; at != all.end() && looked < files; ++at, ++looked) {
    if (looked > 0 && std::chrono::steady_clock::now() >= until) break;
    const auto& [path, symbols] = *at;
    ++m_looked_at;
    std::vector<RenameSpot> spots;
    for (const analysis::IdentifierUse& use : symbols.identifier_uses.uses_of(m_old_name)) {
      spots.push_back({use.line > 0 ? use.line - 1 : 0, use.column > 0 ? use.column - 1 : 0});
    }
    if (spots.empty()) continue;
    FileRewrite& file = m_files.emplace_back();
    file.path = path;
    file.spots = last_first(std::move(spots));
  }
  if (at == all.end()) {
    m_done = true;
  } else {
    // The next slice starts after the last file looked at.
    m_last_path = std::prev(at)->first;
  }
  return m_done;
}

}  // namespace bh::app
