/*
 * Keeps a list of sites per name and a list of names per file in step as files come, change and
 * go. Sites and lists point into the caller's paths, records and texts, so a file has to be
 * removed or replaced while its old records still exist. A name's sites stay sorted by path and
 * then by place in the file, which lets insertion search by halves and two tables be compared
 * position by position.
 */
#include "analysis/name_table.h"

#include <algorithm>

#include "analysis/symbol_index.h"

namespace bh::analysis {

void NameTable::add_file(const std::string& path, std::span<const Definition> definitions) {
  if (definitions.empty()) return;
  // The map's key views `path` and the sites keep its address, so it must be the long-lived key
  // itself and not a temporary copy.
  std::vector<NamedKind>& names = m_files[path];
  names.reserve(names.size() + definitions.size());
  for (const Definition& definition : definitions) {
    names.push_back({definition.name, definition.kind, definition.made_up_name});
    auto [entry, added] = m_sites.try_emplace(std::string(definition.name));
    std::vector<NameSite>& sites = entry->second;
    // After every site of an earlier or the same path: the file's own definitions keep their
    // list order.
    const auto at = std::upper_bound(sites.begin(), sites.end(), path,
                                     [](const std::string& key, const NameSite& site) { return key < *site.path; });
    sites.insert(at, NameSite{&path, &definition});
  }
  m_definition_count += definitions.size();
}

void NameTable::remove_file(const std::string& path, std::span<const Definition> definitions) {
  if (definitions.empty()) return;
  m_files.erase(path);
  for (const Definition& definition : definitions) {
    const auto entry = m_sites.find(definition.name);
    if (entry == m_sites.end()) continue;
    // Matching by address tells apart two definitions of one name in the same file, so
    // `definitions` must be the very records that were added. If a file declares a name twice,
    // each turn of the loop takes one site away.
    std::erase_if(entry->second, [&](const NameSite& site) { return site.definition == &definition; });
    if (entry->second.empty()) m_sites.erase(entry);
  }
  m_definition_count -= std::min(m_definition_count, definitions.size());
}

void NameTable::replace_file(const std::string& path, std::span<const Definition> before,
                             std::span<const Definition> now) {
  const auto names = m_files.find(path);
  // A file that had no definitions has no entry in m_files, so its first ones arrive through
  // add_file. Past this point the lengths are equal, and the definition count needs no change.
  if (names == m_files.end() || before.size() != now.size()) {
    remove_file(path, before);
    add_file(path, now);
    return;
  }
  // Position by position: a name kept points its site at the new record; a name changed
  // (a choice without a written ID gets a new one at every parse) moves its site from the
  // old name to the new. All the old sites go before any new one is placed, so a file's
  // sites of one name are placed among records of `now` only, in list order.
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < now.size(); ++i) {
    // The same name with another kind counts as changed too. For A, B replaced by A, C, the site
    // of A is repointed, that of B erased, and position 1 noted for C.
    const bool same = before[i].kind == now[i].kind && before[i].name == now[i].name;
    const auto entry = m_sites.find(before[i].name);
    // Rewritten even when the name is kept, since the old view points into the texts of `before`.
    names->second[i] = {now[i].name, now[i].kind, now[i].made_up_name};
    if (same) {
      if (entry == m_sites.end()) continue;
      for (NameSite& site : entry->second) {
        if (site.definition == &before[i]) site.definition = &now[i];
      }
      continue;
    }
    if (entry != m_sites.end()) {
      std::erase_if(entry->second, [&](const NameSite& site) { return site.definition == &before[i]; });
      if (entry->second.empty()) m_sites.erase(entry);
    }
    changed.push_back(i);
  }
  // Records of one span lie in list order in memory, so comparing addresses compares positions. If
  // positions 0 and 2 already hold a name and position 1 now takes it, its site lands between
  // theirs.
  const std::less<const Definition*> earlier;
  for (const std::size_t i : changed) {
    std::vector<NameSite>& sites = m_sites.try_emplace(std::string(now[i].name)).first->second;
    const auto at = std::upper_bound(sites.begin(), sites.end(), &now[i], [&](const Definition* record, const NameSite& site) {
      return path != *site.path ? path < *site.path : earlier(record, site.definition);
    });
    sites.insert(at, NameSite{&path, &now[i]});
  }
}

// The span views the stored list, so it holds only until the table next changes.
std::span<const NameSite> NameTable::sites(std::string_view name) const noexcept {
  const auto entry = m_sites.find(name);
  if (entry == m_sites.end()) return {};
  return entry->second;
}

NameSite NameTable::first_of_kind(std::string_view name, DefinitionKind kind) const noexcept {
  for (const NameSite& site : sites(name)) {
    if (site.definition->kind == kind) return site;
  }
  // Both pointers are null when no site matches, so callers check `definition` before using it.
  return {};
}

std::size_t NameTable::memory_bytes() const noexcept {
  std::size_t bytes = 0;
  for (const auto& [name, sites] : m_sites) {
    // An estimate: four pointers stand for a node's overhead, and a name of up to 15 characters
    // counts as held inside the string object.
    bytes += 4 * sizeof(void*) + sizeof(std::string) + (name.size() > 15 ? name.capacity() : 0) +
             sites.capacity() * sizeof(NameSite);
  }
  for (const auto& [path, names] : m_files) bytes += 4 * sizeof(void*) + names.capacity() * sizeof(NamedKind);
  return bytes;
}

bool operator==(const NameTable& left, const NameTable& right) {
  if (left.m_definition_count != right.m_definition_count || left.m_sites.size() != right.m_sites.size() ||
      left.m_files.size() != right.m_files.size()) {
    return false;
  }
  const auto same_names = [](const std::vector<NamedKind>& a, const std::vector<NamedKind>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const NamedKind& x, const NamedKind& y) { return x.name == y.name && x.kind == y.kind; });
  };
  // The equal sizes checked above let both iterators advance together without running past the
  // right table.
  for (auto l = left.m_files.begin(), r = right.m_files.begin(); l != left.m_files.end(); ++l, ++r) {
    if (l->first != r->first || !same_names(l->second, r->second)) return false;
  }
  for (const auto& [name, sites] : left.m_sites) {
    // A name the right table lacks gives an empty span and so a mismatch. With equally many names
    // on both sides, walking the left one is enough.
    const std::span<const NameSite> other = right.sites(name);
    const auto same_site = [](const NameSite& x, const NameSite& y) {
      // Each table points at its own records, so the contents are compared and not the addresses.
      return *x.path == *y.path && x.definition->name == y.definition->name && x.definition->kind == y.definition->kind &&
             x.definition->line == y.definition->line && x.definition->column == y.definition->column;
    };
    if (!std::equal(sites.begin(), sites.end(), other.begin(), other.end(), same_site)) return false;
  }
  return true;
}

}  // namespace bh::analysis
