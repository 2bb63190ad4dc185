/*
 * Reshapes the symbol index's records into the editor's completion types, so that no type of the
 * analysis crosses over; kinds go across as plain bytes. Questions about a name are answered from
 * the index's table of names, passing over files the index holds back, while questions about one
 * file look up that file's record. No call keeps state for the next, so an answer reflects the
 * index as it stands at that moment.
 */
#include "analysis/completion_source.h"

namespace bh::analysis {
namespace {

// Only the list is new: the characters stay in `texts`, which must outlive the result, so a
// temporary must not be passed.
std::vector<std::string_view> views_of(const std::vector<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

// Copies the subtree depth first, calling itself for each child, so children keep their order.
editor::CompletionOutlineNode outline_node(const SymbolNode& node) {
  editor::CompletionOutlineNode out;
  out.name = node.name;
  out.path = node.path;
  out.first_line = node.first_line;
  out.last_line = node.last_line;
  out.kind = static_cast<std::uint8_t>(node.kind);
  out.children.reserve(node.children.size());
  for (const auto& child : node.children) out.children.push_back(outline_node(*child));
  return out;
}

}  // namespace

std::vector<editor::CompletionDefinition> IndexCompletionSource::definitions(std::string_view prefix,
                                                                            std::string_view file,
                                                                            std::uint64_t line) const {
  const NameTable& names = m_index.names();
  std::vector<editor::CompletionDefinition> out;
  for (const auto& [path, file_names] : names.files()) {
    // A name the story does not know where the caret stands is no candidate there.
    if (!m_index.knows_names(path, file, static_cast<std::uint32_t>(line))) continue;
    for (const NamedKind& named : file_names) {
      // A path ending in a made-up ID is one nothing can write.
      if (named.made_up_name) continue;
      // An empty prefix matches every name. Nothing is merged here: a name found in two files is
      // pushed twice.
      if (std::string_view(named.name).starts_with(prefix)) out.push_back({named.name, static_cast<std::uint8_t>(named.kind)});
    }
  }
  return out;
}

std::vector<std::string_view> IndexCompletionSource::speaker_names() const { return m_index.speaker_names(); }

std::optional<std::vector<std::string_view>> IndexCompletionSource::enum_values(std::string_view enum_name) const {
  // The first enum of the name that lists its values.
  for (const NameSite& site : m_index.names().sites(enum_name)) {
    if (m_index.hides_names(*site.path)) continue;
    const Definition& definition = *site.definition;
    // A site of another kind, or an enum without a value list, does not end the search: with a
    // class first and a listing enum second, the second answers.
    if (definition.kind == DefinitionKind::enum_ && definition.enum_values) return views_of(definition.enum_values->values);
  }
  return std::nullopt;
}

std::optional<editor::CompletionClassMembers> IndexCompletionSource::class_members(std::string_view class_name) const {
  for (const NameSite& site : m_index.names().sites(class_name)) {
    if (m_index.hides_names(*site.path)) continue;
    const Definition& definition = *site.definition;
    if (definition.kind != DefinitionKind::class_ || !definition.class_members) continue;
    return editor::CompletionClassMembers{views_of(definition.class_members->fields),
                                          views_of(definition.class_members->methods)};
  }
  // None means no visible class with recorded members; a class whose member lists are empty still
  // answers, with empty lists.
  return std::nullopt;
}

std::vector<editor::CompletionScopedVariable> IndexCompletionSource::scoped_variables(std::string_view file) const {
  std::vector<editor::CompletionScopedVariable> out;
  const FileSymbols* symbols = m_index.file(file);
  if (!symbols) return out;
  out.reserve(symbols->scoped_variables.size());
  for (const ScopedVariable& variable : symbols->scoped_variables) {
    // The value's text is handed on as a class name only when the hint says it is an instance;
    // otherwise the editor gets an empty view.
    const std::string_view instance_class =
        variable.value_hint == ValueHint::instance ? std::string_view(variable.value_text) : std::string_view{};
    out.push_back(editor::CompletionScopedVariable{variable.name, variable.scope_first_line, variable.scope_last_line,
                                                   instance_class, static_cast<std::uint8_t>(variable.kind)});
  }
  return out;
}

std::vector<editor::CompletionOutlineNode> IndexCompletionSource::outline(std::string_view file) const {
  std::vector<editor::CompletionOutlineNode> out;
  const FileSymbols* symbols = m_index.file(file);
  if (!symbols) return out;
  out.reserve(symbols->outline.size());
  for (const auto& node : symbols->outline) out.push_back(outline_node(*node));
  return out;
}

}  // namespace bh::analysis
