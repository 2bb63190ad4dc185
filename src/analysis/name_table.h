#pragma once
// The names the project's files declare at their top level, kept current one file at a
// time: the index adds a file's definitions when it stores the file and removes them when
// the file goes, so a lookup by name (go to definition, hover, the first enum or class of a
// name) and the list autocomplete offers never walk the whole project.
//
// The table holds no text of its own: a site points at the index's path key and
// definition, and a file's list views the names in the file's store of texts. Both stay
// valid while the file is indexed, since the index's map never moves its nodes.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/string_map.h"

namespace bh::analysis {

struct Definition;
enum class DefinitionKind : std::uint8_t;

// Where one definition of a name stands.
struct NameSite {
  const std::string* path = nullptr;
  const Definition* definition = nullptr;
};

// One definition's name and kind, as a file lists them.
struct NamedKind {
  std::string_view name;
  DefinitionKind kind;
  bool made_up_name = false;  // as the definition's: nothing can name it
};

class NameTable {
 public:
  using FileNames = std::map<std::string_view, std::vector<NamedKind>, std::less<>>;

  // `path` is the index's own key for the file, `definitions` the file's list as stored.
  void add_file(const std::string& path, std::span<const Definition> definitions);
  void remove_file(const std::string& path, std::span<const Definition> definitions);
  // The file's definitions replaced by `now`: where it declares the same name at the same
  // place in its list (a file indexed again after an edit elsewhere in it), the site is
  // pointed at the new record; only the names that changed leave and come. A list of
  // another length is removed and added whole.
  void replace_file(const std::string& path, std::span<const Definition> before, std::span<const Definition> now);

  // The definitions of `name`: files in path order, each file's definitions in list order.
  std::span<const NameSite> sites(std::string_view name) const noexcept;
  // The first definition of `name` of that kind, if there is one.
  NameSite first_of_kind(std::string_view name, DefinitionKind kind) const noexcept;
  // Every file with definitions, in path order, with its names in list order.
  const FileNames& files() const noexcept { return m_files; }
  std::size_t definition_count() const noexcept { return m_definition_count; }
  std::size_t memory_bytes() const noexcept;

  friend bool operator==(const NameTable& left, const NameTable& right);

 private:
  TextMap<std::vector<NameSite>> m_sites;
  FileNames m_files;
  std::size_t m_definition_count = 0;
};

}  // namespace bh::analysis
