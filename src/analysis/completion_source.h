#pragma once
// The editor's autocomplete reads the symbol index through this adapter: plain views into
// the index's own strings, made when the editor asks (after a typed insertion), so the
// editor never depends on the analysis. The views are valid until the index changes; the
// editor copies what it keeps.
//
// The answers that would walk every file of the project (the list of all definitions, the
// first enum or class of a name) come from tables made from the index once after each of
// its changes, which its revision counts: a typed character never costs the project's
// size.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/symbol_index.h"
#include "editor/completion.h"

namespace bh::analysis {

class IndexCompletionSource final : public editor::CompletionSource {
 public:
  // `revision` changes whenever the index does.
  IndexCompletionSource(const SymbolIndex& index, const std::uint64_t& revision) noexcept
      : m_index(index), m_revision(revision) {}

  std::vector<editor::CompletionDefinition> definitions() const override;
  std::vector<std::string_view> speaker_names() const override;
  std::optional<std::vector<std::string_view>> enum_values(std::string_view enum_name) const override;
  std::optional<editor::CompletionClassMembers> class_members(std::string_view class_name) const override;
  std::vector<editor::CompletionScopedVariable> scoped_variables(std::string_view file) const override;
  std::vector<editor::CompletionOutlineNode> outline(std::string_view file) const override;

 private:
  // The tables for the index as it stands now.
  void follow_index() const;

  const SymbolIndex& m_index;
  const std::uint64_t& m_revision;
  // Made from the index at `m_made_for`: every definition in the index's order, and the
  // first enum's values and the first class's members of each name.
  mutable std::optional<std::uint64_t> m_made_for;
  mutable std::vector<editor::CompletionDefinition> m_definitions;
  mutable std::unordered_map<std::string_view, const EnumValues*> m_enums;
  mutable std::unordered_map<std::string_view, const ClassMembers*> m_classes;
};

}  // namespace bh::analysis
