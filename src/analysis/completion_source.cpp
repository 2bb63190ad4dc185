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

std::vector<editor::CompletionDefinition> IndexCompletionSource::definitions() const {
  std::vector<editor::CompletionDefinition> out;
  for (const auto& [path, symbols] : m_index.files()) {
    for (const Definition& definition : symbols.definitions) {
      out.push_back(editor::CompletionDefinition{definition.name, static_cast<std::uint8_t>(definition.kind)});
    }
  }
  return out;
}

std::vector<std::string_view> IndexCompletionSource::speaker_names() const { return m_index.speaker_names(); }

std::optional<std::vector<std::string_view>> IndexCompletionSource::enum_values(std::string_view enum_name) const {
  const EnumValues* values = m_index.find_enum_values(enum_name);
  if (!values) return std::nullopt;
  return views_of(values->values);
}

std::optional<editor::CompletionClassMembers> IndexCompletionSource::class_members(std::string_view class_name) const {
  const ClassMembers* members = m_index.find_class_members(class_name);
  if (!members) return std::nullopt;
  return editor::CompletionClassMembers{views_of(members->fields), views_of(members->methods)};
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
