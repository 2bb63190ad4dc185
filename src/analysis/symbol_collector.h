#pragma once
// One file's symbol lists while the walkers (symbol_walkers.h) fill them. During the walk
// the records' texts are views into the tree's source, or into texts the collector keeps
// (dotted paths, parameter lists), and identifier uses are numbered names; `finish` then
// stores each distinct text of the records once in the file's FileTexts, points every
// record there and encodes the uses, so the finished lists outlive the module that parsed
// the file and hold no string of their own per record.

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/identifier_uses.h"
#include "analysis/symbol_index.h"

namespace bh::analysis {

// Numbers distinct texts in the order first met, with an open-addressing table of their
// numbers. The texts are views: what they view must outlive the numbering.
class TextNumbers {
 public:
  std::uint32_t number(std::string_view text);
  std::span<const std::string_view> texts() const noexcept { return m_texts; }
  // Forgets every text, keeping the room.
  void clear() noexcept;

 private:
  void grow();

  std::vector<std::string_view> m_texts;
  std::vector<std::uint64_t> m_hashes;  // of each text
  std::vector<std::uint32_t> m_slots;   // 0 is empty; otherwise a text's number + 1
};

class SymbolCollector {
 public:
  // The lists as the walk adds to them. Their texts view the tree until `finish`.
  FileSymbols symbols;
  // How many switches and functions enclose the statement being walked: an include there
  // reads its file as their statements, not as top-level ones.
  std::uint32_t local_depth = 0;

  // Records a declaration or use of `name` (a view into the tree's source) at a token's
  // line and column.
  void add_use(std::string_view name, std::uint32_t line, std::uint32_t column) {
    m_uses.push_back(IdentifierUses::Recorded{m_use_names.number(name), line, column});
  }
  // Keeps a text the tree does not hold (a dotted path) until the lists are finished.
  std::string_view keep(std::string text);
  // Keeps the parameter names of a top-level function until the lists are finished.
  std::span<const std::string_view> keep_list(std::vector<std::string_view> names);

  // Sorts the spans, stores the records' texts, encodes the uses and copies every list at
  // its size into the result. The collector is left empty, with the room it grew, so one
  // that walks file after file allocates only what each result keeps.
  FileSymbols finish();

 private:
  // After a file larger than this many uses the room is given back, so a collector that
  // once walked a huge file does not hold its size for good.
  static constexpr std::size_t KEPT_ROOM = std::size_t{1} << 16;

  void release_room();

  std::vector<IdentifierUses::Recorded> m_uses;
  TextNumbers m_use_names;
  TextNumbers m_texts;  // of the records, while finishing
  std::vector<std::uint32_t> m_numbered;
  std::vector<std::size_t> m_offsets;
  std::deque<std::string> m_kept;
  std::deque<std::vector<std::string_view>> m_kept_lists;
};

}  // namespace bh::analysis
