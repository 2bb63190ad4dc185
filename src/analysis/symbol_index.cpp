#include "analysis/symbol_index.h"

#include <algorithm>
#include <set>
#include <utility>

#include "analysis/symbol_walkers.h"
#include "io/log.h"
#include "io/paths.h"
#include "lang/module.h"

namespace bh::analysis {
namespace {

std::size_t text_bytes(const std::string& text) noexcept { return sizeof(std::string) + (text.capacity() > 15 ? text.capacity() : 0); }

std::size_t texts_bytes(const std::vector<std::string>& texts) noexcept {
  std::size_t bytes = (texts.capacity() - texts.size()) * sizeof(std::string);
  for (const std::string& text : texts) bytes += text_bytes(text);
  return bytes;
}

std::size_t node_bytes(const SymbolNode& node) noexcept {
  std::size_t bytes = sizeof(SymbolNode) + text_bytes(node.name) + text_bytes(node.path) - 2 * sizeof(std::string) +
                      node.children.capacity() * sizeof(node.children[0]);
  for (const auto& child : node.children) bytes += node_bytes(*child);
  return bytes;
}

void add_symbols_memory(const FileSymbols& symbols, IndexMemory& memory) noexcept {
  memory.definitions += symbols.definitions.capacity() * sizeof(Definition);
  for (const Definition& definition : symbols.definitions) {
    if (definition.class_members) {
      memory.definitions += sizeof(ClassMembers) + texts_bytes(definition.class_members->fields) +
                            texts_bytes(definition.class_members->methods);
    }
    if (definition.enum_values) memory.definitions += sizeof(EnumValues) + texts_bytes(definition.enum_values->values);
  }
  memory.speakers += texts_bytes(symbols.speaker_names);
  memory.outline += symbols.outline.capacity() * sizeof(symbols.outline[0]);
  for (const auto& node : symbols.outline) memory.outline += node_bytes(*node);
  memory.scoped_variables += symbols.scoped_variables.capacity() * sizeof(ScopedVariable);
  memory.identifier_uses += symbols.identifier_uses.memory_bytes();
  memory.spans += symbols.spans.capacity() * sizeof(SymbolSpan);
  memory.texts += symbols.texts.memory_bytes();
}

}  // namespace

const SymbolNode* find_entry(const SymbolNode& node, std::string_view name) noexcept {
  if (node.name == name) return &node;
  for (const auto& child : node.children) {
    if (const SymbolNode* found = find_entry(*child, name)) return found;
  }
  return nullptr;
}

void sort_spans(std::vector<SymbolSpan>& spans) {
  const auto before = [](const SymbolSpan& a, const SymbolSpan& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  };
  // A walk meets most identifiers in the order they are written.
  if (std::is_sorted(spans.begin(), spans.end(), before)) return;
  std::stable_sort(spans.begin(), spans.end(), before);
}

FileSymbols collect_file_symbols(io::Io& io, std::string_view text) {
  std::unique_ptr<lang::Module> module = lang::Module::without_folder(io);
  Result<lang::SourceFile*> file = lang::module_add_file(*module, "");
  if (!file) return {};
  (*file)->source = text;
  (void)lang::parse_file(**file);
  return collect_file_statements((*file)->statements);
}

void SymbolIndex::index_file(std::string_view path) {
  // What the file had is replaced in place once the new lists are made (store_file), so
  // its names and its place among the files with an outline stay where nothing changed.
  Result<std::unique_ptr<lang::Module>> module = lang::Module::init(*m_io, path);
  if (!module) {
    io::log_warning(io::LogScope::vesk, "SymbolIndex Module.init {}: {}", path, error_name(module.error()));
    unindex_file(path);
    return;
  }
  lang::SourceFile& root = *(*module)->root_file;
  if (Status loaded = lang::loadSource(root); !loaded) {
    io::log_warning(io::LogScope::vesk, "SymbolIndex loadSource {}: {}", path, error_name(loaded.error()));
    unindex_file(path);
    return;
  }
  // A syntax error does not stop indexing: the parser goes on after it, and what it
  // parsed is walked.
  (void)lang::parse_file(root);
  store_file(path, collect_file_statements(root.statements));
}

void SymbolIndex::unindex_file(std::string_view path) { (void)take_file(path); }

void SymbolIndex::store_file(std::string_view path, FileSymbols symbols) {
  if (const auto found = m_files.find(path); found != m_files.end() && !symbols.empty()) {
    // The file's records are replaced where they stand; its names follow them in place.
    if (found->second.outline.empty() != symbols.outline.empty()) outline_files_changed();
    if (found->second.includes != symbols.includes) ++m_include_revision;
    count_speakers(found->second, -1);
    count_speakers(symbols, +1);
    if (m_keeps_names) m_names.replace_file(found->first, found->second.definitions, symbols.definitions);
    // Moving the lists keeps the records where they are, so the table's pointers hold.
    (void)std::exchange(found->second, std::move(symbols));
    return;
  }
  (void)take_file(path);
  if (symbols.empty()) return;
  count_speakers(symbols, +1);
  if (!symbols.outline.empty()) outline_files_changed();
  ++m_include_revision;
  const auto stored = m_files.emplace(std::string(path), std::move(symbols)).first;
  if (m_keeps_names) m_names.add_file(stored->first, stored->second.definitions);
}

std::optional<FileSymbols> SymbolIndex::take_file(std::string_view path) {
  auto found = m_files.find(path);
  if (found == m_files.end()) return std::nullopt;
  if (m_keeps_names) m_names.remove_file(found->first, found->second.definitions);
  if (!found->second.outline.empty()) outline_files_changed();
  ++m_include_revision;
  FileSymbols symbols = std::move(found->second);
  m_files.erase(found);
  count_speakers(symbols, -1);
  return symbols;
}

void SymbolIndex::replace_spans(std::string_view path, std::vector<SymbolSpan> spans) {
  sort_spans(spans);
  auto found = m_files.find(path);
  if (found == m_files.end()) {
    if (spans.empty()) return;
    found = m_files.emplace(std::string(path), FileSymbols{}).first;
  }
  found->second.spans = std::move(spans);
  if (found->second.empty()) m_files.erase(found);
}

std::shared_ptr<const std::vector<std::string>> SymbolIndex::outline_paths() const {
  if (m_outline_paths && m_outline_paths_revision == m_outline_revision) return m_outline_paths;
  std::vector<std::string> paths;
  for (const auto& [path, symbols] : m_files) {
    if (!symbols.outline.empty()) paths.push_back(path);
  }
  m_outline_paths = std::make_shared<const std::vector<std::string>>(std::move(paths));
  m_outline_paths_revision = m_outline_revision;
  return m_outline_paths;
}

const FileSymbols* SymbolIndex::file(std::string_view path) const noexcept {
  auto found = m_files.find(path);
  return found == m_files.end() ? nullptr : &found->second;
}

const Definition* SymbolIndex::find_definition(std::string_view name) const {
  return find_definition_site(name).definition;
}

NameSite SymbolIndex::find_definition_site(std::string_view name, std::string_view from, std::uint32_t line) const {
  for (const NameSite& site : m_names.sites(name)) {
    if (!site.definition->made_up_name && knows_names(*site.path, from, line)) return site;
  }
  return NameSite{};
}

bool SymbolIndex::hides_names(std::string_view path) const {
  place_files();
  return m_hidden.contains(path);
}

bool SymbolIndex::knows_names(std::string_view path, std::string_view from, std::uint32_t line) const {
  place_files();
  const auto hidden = m_hidden.find(path);
  if (hidden == m_hidden.end() || path == from) return true;
  const HiddenScope& scope = hidden->second;
  if (scope.file == from) return scope.first_line <= line && line <= scope.last_line;
  // Two files first read in the same body know each other's names, as its own text would.
  const auto from_hidden = m_hidden.find(from);
  return from_hidden != m_hidden.end() && from_hidden->second == scope;
}

void SymbolIndex::place_files() const {
  if (m_placed_revision == m_include_revision) return;
  m_placed_revision = m_include_revision;
  m_hidden.clear();
  // Each file's includes, resolved against its folder as the compiler resolves them.
  struct Edge {
    std::string target;
    const IncludeSite* site;
  };
  std::map<std::string_view, std::vector<Edge>> edges;
  std::set<std::string, std::less<>> included;
  for (const auto& [path, symbols] : m_files) {
    if (symbols.includes.empty()) continue;
    std::vector<Edge>& out = edges[path];
    for (const IncludeSite& site : symbols.includes) {
      std::string target =
          io::path_normalize(io::path_join(io::path_dir_name(path), io::normalize_separators(site.path)));
      included.insert(target);
      out.push_back(Edge{std::move(target), &site});
    }
  }
  // From each root, depth first in reading order: a file is entered at the first include
  // that reaches it, at the top level when that include and every one on the way to it are.
  // Otherwise it belongs to the body of the first include on the way that is not, with
  // every file that body reads.
  std::map<std::string_view, HiddenScope> seen_inside;
  std::set<std::string, std::less<>> seen_at_top;
  for (const auto& [root, root_edges] : edges) {
    if (included.contains(root)) continue;
    struct Reading {
      std::string_view file;
      std::optional<HiddenScope> scope;  // none while read at the top level
      std::size_t next = 0;
    };
    std::set<std::string_view> entered = {root};
    std::vector<Reading> stack = {Reading{root, std::nullopt}};
    while (!stack.empty()) {
      Reading& reading = stack.back();
      const auto out = edges.find(reading.file);
      if (out == edges.end() || reading.next >= out->second.size()) {
        stack.pop_back();
        continue;
      }
      const Edge& edge = out->second[reading.next++];
      if (!entered.insert(edge.target).second) continue;
      std::optional<HiddenScope> scope = reading.scope;
      if (!scope && !edge.site->top_level) {
        scope = HiddenScope{std::string(reading.file), edge.site->scope_first_line, edge.site->scope_last_line};
      }
      if (scope) {
        seen_inside.try_emplace(edge.target, *scope);
      } else {
        seen_at_top.insert(edge.target);
      }
      // `reading` may move once the stack grows.
      stack.push_back(Reading{edge.target, std::move(scope)});
    }
  }
  for (auto& [file, scope] : seen_inside) {
    if (!seen_at_top.contains(file)) m_hidden.emplace(std::string(file), std::move(scope));
  }
}

const Definition* SymbolIndex::first_known(std::string_view name, DefinitionKind kind) const {
  for (const NameSite& site : m_names.sites(name)) {
    if (site.definition->kind == kind && !hides_names(*site.path)) return site.definition;
  }
  return nullptr;
}

const EnumValues* SymbolIndex::find_enum_values(std::string_view name) const {
  const Definition* definition = first_known(name, DefinitionKind::enum_);
  return definition ? definition->enum_values.get() : nullptr;
}

const ClassMembers* SymbolIndex::find_class_members(std::string_view name) const {
  const Definition* definition = first_known(name, DefinitionKind::class_);
  return definition ? definition->class_members.get() : nullptr;
}

std::vector<std::string_view> SymbolIndex::speaker_names() const {
  std::vector<std::string_view> names;
  names.reserve(m_speakers.size());
  for (const auto& [name, files] : m_speakers) names.push_back(name);
  return names;
}

IndexMemory SymbolIndex::memory() const noexcept {
  IndexMemory memory;
  memory.files = sizeof(*this);
  for (const auto& [path, symbols] : m_files) {
    // A map node: its links, the key and the lists' headers.
    memory.files += 4 * sizeof(void*) + text_bytes(path) + sizeof(FileSymbols);
    add_symbols_memory(symbols, memory);
  }
  memory.names = m_names.memory_bytes();
  for (const auto& [name, files] : m_speakers) memory.speakers += 4 * sizeof(void*) + text_bytes(name) + sizeof(files);
  return memory;
}

void SymbolIndex::count_speakers(const FileSymbols& symbols, int delta) {
  // Each file counts once per distinct name, however many of its lines the speaker has.
  std::set<std::string_view> distinct(symbols.speaker_names.begin(), symbols.speaker_names.end());
  for (std::string_view name : distinct) {
    if (delta > 0) {
      auto [it, added] = m_speakers.try_emplace(std::string(name), 0);
      ++it->second;
      continue;
    }
    auto found = m_speakers.find(name);
    if (found == m_speakers.end()) continue;
    if (--found->second == 0) m_speakers.erase(found);
  }
}

}  // namespace bh::analysis
