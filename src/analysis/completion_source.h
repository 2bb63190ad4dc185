#pragma once
// The editor's autocomplete reads the symbol index through this adapter: plain views into
// the index's own strings, made when the editor asks (after a typed insertion), so the
// editor never depends on the analysis. The views are valid until the index changes; the
// editor copies what it keeps.
//
// The answers that would walk every file of the project (the list of all definitions, the
// first enum or class of a name) come from the index's table of names (name_table.h), which
// follows each file as it is filed: a typed character never has the project's records
// walked, only the table's list of names handed over.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "analysis/symbol_index.h"
#include "editor/completion.h"

namespace bh::analysis {

class IndexCompletionSource final : public editor::CompletionSource {
 public:
  explicit IndexCompletionSource(const SymbolIndex& index) noexcept : m_index(index) {}

  std::vector<editor::CompletionDefinition> definitions(std::string_view prefix, std::string_view file,
                                                        std::uint64_t line) const override;
  std::vector<std::string_view> speaker_names() const override;
  std::optional<std::vector<std::string_view>> enum_values(std::string_view enum_name) const override;
  std::optional<editor::CompletionClassMembers> class_members(std::string_view class_name) const override;
  std::vector<editor::CompletionScopedVariable> scoped_variables(std::string_view file) const override;
  std::vector<editor::CompletionOutlineNode> outline(std::string_view file) const override;

 private:
  const SymbolIndex& m_index;
};

}  // namespace bh::analysis
