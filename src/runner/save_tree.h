#pragma once
// The State panel's copy of a story save: a JSON tree that is changed in place and
// written back whole. It is read with the story save reader (save_json.h), so the panel
// accepts exactly the documents a story load accepts and refuses the others with the same
// error names. Nodes live in one array and are named by their position, which stays valid
// while the tree grows: nothing is ever removed, a replaced value is overwritten in place.
//
// Writing is compact (no whitespace), every member and item in the order the tree holds
// them. Texts are written byte for byte with only the escapes JSON requires; numbers as
// the shortest text that reads back as the same value. A number with no JSON form (an
// overflowing literal in the file reads as an infinity) is written as null: a story load
// treats both alike, as a value not saved.
//
// The root object's members carry a hash index, since the panel looks up one member per
// story variable and visit counter.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/result.h"
#include "runner/save_json.h"

namespace bh::runner {

struct SaveMember {
  std::string name;
  std::uint32_t value = 0;  // node position
};

struct SaveNode {
  JsonKind kind = JsonKind::null;
  bool boolean = false;
  std::int64_t integer = 0;
  double number = 0;
  std::string text;                   // a string's bytes
  std::vector<std::uint32_t> items;   // an array's node positions
  std::vector<SaveMember> members;    // an object's members in order

  bool is(JsonKind k) const noexcept { return kind == k; }
};

class SaveTree {
 public:
  // The tree of a save's text; the reader's errors (SyntaxError, DuplicateField,
  // ValueTooLong, UnexpectedEndOfInput, OutOfMemory).
  static Result<SaveTree> parse(std::string_view text);

  static constexpr std::uint32_t ROOT = 0;
  const SaveNode& root() const noexcept { return m_nodes[ROOT]; }
  const SaveNode& node(std::uint32_t position) const noexcept { return m_nodes[position]; }
  std::size_t node_count() const noexcept { return m_nodes.size(); }

  // The member of that name of the object at `object` (none when it is not an object).
  std::optional<std::uint32_t> find(std::uint32_t object, std::string_view name) const noexcept;
  // Which root member has that name: its position among the root's members.
  std::optional<std::uint32_t> find_root_member(std::string_view name) const noexcept;

  // A new node outside the tree, to be hung into it.
  std::uint32_t add(SaveNode node);
  // The one-member object {kind: value}, as a new node.
  std::uint32_t add_value_object(std::string_view kind, SaveNode value);
  // Makes `value` the root's member `name`, replacing the value of a member of that name
  // (which keeps its place) or appending one; the root must be an object. The new
  // member's position among the root's members.
  std::uint32_t set_root_member(std::string_view name, std::uint32_t value);
  // Replaces the node at `position`; the tree keeps pointing at that position.
  void replace(std::uint32_t position, SaveNode node) { m_nodes[position] = std::move(node); }
  SaveNode& node_for_edit(std::uint32_t position) noexcept { return m_nodes[position]; }

  // Appends the compact document, or the value at `position` alone.
  void write(std::string& out, std::uint32_t position = ROOT) const;

 private:
  void index_root_member(std::uint32_t member);
  void rebuild_root_index();

  std::vector<SaveNode> m_nodes;
  // Open addressing over the root's members: member position + 1 per slot, 0 when empty.
  std::vector<std::uint32_t> m_root_slots;
};

}  // namespace bh::runner
