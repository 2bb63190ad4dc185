#include "analysis/symbol_collector.h"

#include <cstring>
#include <memory>

#include "io/hash.h"

namespace bh::analysis {

std::uint32_t TextNumbers::number(std::string_view text) {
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

std::string_view SymbolCollector::keep(std::string text) { return m_kept.emplace_back(std::move(text)); }

std::span<const std::string_view> SymbolCollector::keep_list(std::vector<std::string_view> names) {
  return m_kept_lists.emplace_back(std::move(names));
}

FileSymbols SymbolCollector::finish() && {
  FileSymbols out = std::move(symbols);
  sort_spans(out.spans);
  out.identifier_uses = IdentifierUses(m_use_names.texts(), m_uses);

  // Every text of the records, numbered; then one block of the distinct ones.
  TextNumbers numbers;
  std::vector<std::uint32_t> numbered;
  std::size_t list_items = 0;
  const auto note = [&](std::string_view text) { numbered.push_back(numbers.number(text)); };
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
  const std::span<const std::string_view> texts = numbers.texts();
  std::vector<std::size_t> offsets(texts.size());
  std::size_t size = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    offsets[i] = size;
    size += texts[i].size();
  }
  auto bytes = std::make_unique_for_overwrite<char[]>(size);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!texts[i].empty()) std::memcpy(bytes.get() + offsets[i], texts[i].data(), texts[i].size());
  }
  auto stored = [&, next = std::size_t{0}]() mutable {
    const std::uint32_t number = numbered[next++];
    return std::string_view(bytes.get() + offsets[number], texts[number].size());
  };
  std::vector<std::string_view> lists;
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
  out.texts = FileTexts(std::move(bytes), size, std::move(lists));

  // The lists live as long as the file stays indexed; growth by doubling would leave up to
  // half of each unused.
  out.definitions.shrink_to_fit();
  out.speaker_names.shrink_to_fit();
  out.outline.shrink_to_fit();
  out.scoped_variables.shrink_to_fit();
  out.spans.shrink_to_fit();
  return out;
}

}  // namespace bh::analysis
