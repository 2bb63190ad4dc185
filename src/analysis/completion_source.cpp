#include "analysis/completion_source.h"

namespace bh::analysis {
namespace {

std::vector<std::string_view> views_of(const std::vector<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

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

void IndexCompletionSource::follow_index() const {
  if (m_made_for == m_revision) return;
  m_made_for = m_revision;
  m_definitions.clear();
  m_enums.clear();
  m_classes.clear();
  for (const auto& [path, symbols] : m_index.files()) {
    for (const Definition& definition : symbols.definitions) {
      m_definitions.push_back(editor::CompletionDefinition{definition.name, static_cast<std::uint8_t>(definition.kind)});
      if (definition.kind == DefinitionKind::enum_ && definition.enum_values) {
        m_enums.try_emplace(definition.name, definition.enum_values.get());
      }
      if (definition.kind == DefinitionKind::class_ && definition.class_members) {
        m_classes.try_emplace(definition.name, definition.class_members.get());
      }
    }
  }
}

std::vector<editor::CompletionDefinition> IndexCompletionSource::definitions() const {
  follow_index();
  return m_definitions;
}

std::vector<std::string_view> IndexCompletionSource::speaker_names() const { return m_index.speaker_names(); }

std::optional<std::vector<std::string_view>> IndexCompletionSource::enum_values(std::string_view enum_name) const {
  follow_index();
  const auto found = m_enums.find(enum_name);
  if (found == m_enums.end()) return std::nullopt;
  return views_of(found->second->values);
}

std::optional<editor::CompletionClassMembers> IndexCompletionSource::class_members(std::string_view class_name) const {
  follow_index();
  const auto found = m_classes.find(class_name);
  if (found == m_classes.end()) return std::nullopt;
  return editor::CompletionClassMembers{views_of(found->second->fields), views_of(found->second->methods)};
}

std::vector<editor::CompletionScopedVariable> IndexCompletionSource::scoped_variables(std::string_view file) const {
  std::vector<editor::CompletionScopedVariable> out;
  const FileSymbols* symbols = m_index.file(file);
  if (!symbols) return out;
  out.reserve(symbols->scoped_variables.size());
  for (const ScopedVariable& variable : symbols->scoped_variables) {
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
