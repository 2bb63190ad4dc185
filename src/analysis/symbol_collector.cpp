/*
 * Numbers distinct texts through a linear-probing hash table, and turns a walked file's lists into
 * a result that owns its texts. Two numberings are used: one gathers identifier names during the
 * walk, the other the record texts while finishing. Finishing numbers the record texts, lays the
 * distinct ones end to end in one block, then repoints the records. The source tree must live
 * until that is done, since names and record texts are views into it.
 */
#include "analysis/symbol_collector.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "io/hash.h"

namespace bh::analysis {

std::uint32_t TextNumbers::number(std::string_view text) {
  // Growing at half full, before the probe, guarantees an empty slot, without which the loop below
  // could run forever. With 64 slots, the call made when 32 texts are held doubles the table to
  // 128.
  if (m_texts.size() * 2 >= m_slots.size()) grow();
  const std::uint64_t hash = io::wyhash(text);
  const std::size_t mask = m_slots.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = m_slots[slot];
    if (held == 0) {
      const auto number = static_cast<std::uint32_t>(m_texts.size());
      m_slots[slot] = number + 1;
      m_texts.push_back(text);
      m_hashes.push_back(hash);
      return number;
    }
    if (m_hashes[held - 1] == hash && m_texts[held - 1] == text) return held - 1;
  }
}

void TextNumbers::clear() noexcept {
  m_texts.clear();
  m_hashes.clear();
  std::fill(m_slots.begin(), m_slots.end(), 0);
}

// Places the numbers again from the stored hashes. The held texts are already distinct, so none is
// compared, and their numbers stay the same.
void TextNumbers::grow() {
  std::vector<std::uint32_t> slots(m_slots.empty() ? 64 : m_slots.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (std::uint32_t number = 0; number < m_texts.size(); ++number) {
    std::size_t slot = m_hashes[number] & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = number + 1;
  }
  m_slots = std::move(slots);
}

// A deque does not move its elements when one is appended, so earlier views hold, even those of
// short strings stored inside the string object.
std::string_view SymbolCollector::keep(std::string text) { return m_kept.emplace_back(std::move(text)); }

std::span<const std::string_view> SymbolCollector::keep_list(std::vector<std::string_view> names) {
  return m_kept_lists.emplace_back(std::move(names));
}

namespace {

// A copy of the list at its size: it lives as long as the file stays indexed, and the
// collector's own list keeps its room for the next file.
template <typename T>
std::vector<T> taken(std::vector<T>& list) {
  std::vector<T> out;
  out.reserve(list.size());
  std::move(list.begin(), list.end(), std::back_inserter(out));
  list.clear();
  return out;
}

}  // namespace

void SymbolCollector::release_room() {
  symbols = FileSymbols{};
  m_uses = {};
  m_use_names = {};
  m_texts = {};
  m_numbered = {};
  m_offsets = {};
}

FileSymbols SymbolCollector::finish() {
  FileSymbols out;
  sort_spans(symbols.spans);
  out.spans = taken(symbols.spans);
  out.definitions = taken(symbols.definitions);
  out.scoped_variables = taken(symbols.scoped_variables);
  out.speaker_names = std::move(symbols.speaker_names);
  out.speaker_names.shrink_to_fit();
  out.outline = std::move(symbols.outline);
  out.outline.shrink_to_fit();
  out.includes = std::move(symbols.includes);
  symbols.speaker_names.clear();
  symbols.outline.clear();
  symbols.includes.clear();
  local_depth = 0;
  out.identifier_uses = IdentifierUses(m_use_names.texts(), m_uses);

  // Every text of the records, numbered; then one block of the distinct ones.
  m_texts.clear();
  m_numbered.clear();
  std::size_t list_items = 0;
  // The order of these calls must match the order of `stored` below. A function `f` with an empty
  // value and parameters `a`, `b`, then a variable `a` with an empty value, gives 0, 1, 2, 3, 2, 1
  // and the block "fab".
  const auto note = [&](std::string_view text) { m_numbered.push_back(m_texts.number(text)); };
  for (const Definition& definition : out.definitions) {
    note(definition.name);
    note(definition.value_text);
    for (const std::string_view parameter : definition.parameters) note(parameter);
    list_items += definition.parameters.size();
  }
  for (const ScopedVariable& variable : out.scoped_variables) {
    note(variable.name);
    note(variable.value_text);
  }
  const std::span<const std::string_view> texts = m_texts.texts();
  m_offsets.resize(texts.size());
  std::size_t size = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    m_offsets[i] = size;
    size += texts[i].size();
  }
  auto bytes = std::make_unique_for_overwrite<char[]>(size);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // An empty view may have a null pointer, which memcpy must not be given even for zero bytes.
    if (!texts[i].empty()) std::memcpy(bytes.get() + m_offsets[i], texts[i].data(), texts[i].size());
  }
  auto stored = [&, next = std::size_t{0}]() mutable {
    const std::uint32_t number = m_numbered[next++];
    return std::string_view(bytes.get() + m_offsets[number], texts[number].size());
  };
  std::vector<std::string_view> lists;
  // The spans taken below point into this vector, so it must never reallocate while it fills.
  lists.reserve(list_items);
  for (Definition& definition : out.definitions) {
    definition.name = stored();
    definition.value_text = stored();
    if (definition.parameters.empty()) continue;
    const std::size_t first = lists.size();
    for (std::size_t i = 0; i < definition.parameters.size(); ++i) lists.push_back(stored());
    definition.parameters = std::span<const std::string_view>(lists.data() + first, definition.parameters.size());
  }
  for (ScopedVariable& variable : out.scoped_variables) {
    variable.name = stored();
    variable.value_text = stored();
  }
  // Moving the block and the vector keeps their heap addresses, so the views and spans just set
  // stay valid.
  out.texts = FileTexts(std::move(bytes), size, std::move(lists));

  m_uses.clear();
  m_use_names.clear();
  m_texts.clear();
  // Kept texts can go only now: until the copy above, records could still view them.
  m_kept.clear();
  m_kept_lists.clear();
  if (m_uses.capacity() > KEPT_ROOM) release_room();
  return out;
}

}  // namespace bh::analysis
