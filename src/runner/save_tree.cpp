// The State panel's save tree: converted from the save reader's flat document, indexed at
// the root, written back compactly.

#include "runner/save_tree.h"

#include <charconv>
#include <cmath>
#include <new>
#include <stdexcept>

#include "io/hash.h"
#include "io/json.h"

namespace bh::runner {

namespace {

// Copies a reader node and everything below it; nesting is bounded by the reader.
class TreeCopy {
 public:
  TreeCopy(const JsonDocument& from, std::vector<SaveNode>& to) noexcept : m_from(from), m_to(to) {}

  // Returns the node's position in the target array. A node takes its position before its children
  // do, so a parent stands ahead of everything below it, and the first node copied into an empty
  // array lands at 0, which is SaveTree::ROOT.
  std::uint32_t copy(const JsonNode& source) {
    const auto position = static_cast<std::uint32_t>(m_to.size());
    m_to.emplace_back();
    // The node is built in a local and moved into its slot at the end. The recursive calls grow
    // the array and may move it, so a reference to the slot taken here could dangle.
    SaveNode node;
    node.kind = source.kind;
    switch (source.kind) {
      case JsonKind::null: break;
      case JsonKind::boolean: node.boolean = source.boolean; break;
      case JsonKind::integer: node.integer = source.integer; break;
      case JsonKind::number: node.number = source.number; break;
      case JsonKind::string: node.text = source.string(); break;
      case JsonKind::array: {
        auto items = m_from.items(source);
        node.items.reserve(items.size());
        for (std::uint32_t item : items) node.items.push_back(copy(m_from.node(item)));
        break;
      }
      case JsonKind::object: {
        auto members = m_from.members(source);
        node.members.reserve(members.size());
        for (const JsonMember& member : members) {
          node.members.push_back(SaveMember{std::string(member.name), copy(m_from.node(member.value))});
        }
        break;
      }
    }
    m_to[position] = std::move(node);
    return position;
  }

 private:
  const JsonDocument& m_from;
  std::vector<SaveNode>& m_to;
};

// The size must be a power of two, because the mask keeps only the low bits of the hash: 16 slots
// keep the low four.
std::size_t slot_of(std::string_view name, std::size_t size) noexcept { return io::wyhash(name) & (size - 1); }

void write_number(std::string& out, double number) {
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  char buffer[32];
  auto written = std::to_chars(buffer, buffer + sizeof buffer, number);
  out.append(buffer, written.ptr);
}

void write_integer(std::string& out, std::int64_t number) {
  char buffer[24];
  auto written = std::to_chars(buffer, buffer + sizeof buffer, number);
  out.append(buffer, written.ptr);
}

}  // namespace

// Names and texts are copied into strings of their own, so the tree needs neither the reader's
// document nor the input text afterwards.
Result<SaveTree> SaveTree::parse(std::string_view text) {
  BH_TRY_ASSIGN(JsonDocument document, JsonDocument::parse(text));
  SaveTree tree;
  try {
    TreeCopy(document, tree.m_nodes).copy(document.root());
    tree.rebuild_root_index();
  } catch (const std::bad_alloc&) {
    return fail(Error::OutOfMemory);
  } catch (const std::length_error&) {
    return fail(Error::OutOfMemory);
  }
  return tree;
}

// Only the root has a hash index; other objects are scanned in order. A node of another kind has
// an empty member list and so finds nothing. The position itself is not checked.
std::optional<std::uint32_t> SaveTree::find(std::uint32_t object, std::string_view name) const noexcept {
  if (object == ROOT) {
    auto member = find_root_member(name);
    if (!member) return std::nullopt;
    return root().members[*member].value;
  }
  for (const SaveMember& member : m_nodes[object].members) {
    if (member.name == name) return member.value;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> SaveTree::find_root_member(std::string_view name) const noexcept {
  // A root that is not an object leaves the table empty, and the mask below would wrap around for
  // a size of zero.
  if (m_root_slots.empty()) return std::nullopt;
  const auto& members = root().members;
  const std::size_t mask = m_root_slots.size() - 1;
  // Probing walks to the first zero slot. One exists because set_root_member rebuilds the table
  // before more than half of it is used.
  for (std::size_t slot = slot_of(name, m_root_slots.size()); m_root_slots[slot] != 0; slot = (slot + 1) & mask) {
    const std::uint32_t member = m_root_slots[slot] - 1;
    if (members[member].name == name) return member;
  }
  return std::nullopt;
}

std::uint32_t SaveTree::add(SaveNode node) {
  m_nodes.push_back(std::move(node));
  return static_cast<std::uint32_t>(m_nodes.size() - 1);
}

// The value is added first because the wrapper has to name its position. In a tree of 10 nodes the
// value becomes node 10 and the wrapper node 11, which is returned.
std::uint32_t SaveTree::add_value_object(std::string_view kind, SaveNode value) {
  const std::uint32_t body = add(std::move(value));
  SaveNode object;
  object.kind = JsonKind::object;
  object.members.push_back(SaveMember{std::string(kind), body});
  return add(std::move(object));
}

std::uint32_t SaveTree::set_root_member(std::string_view name, std::uint32_t value) {
  if (auto member = find_root_member(name)) {
    // Only the position changes; the name stays, so the index needs no update. The old value's
    // node remains in the array but is no longer reached from here.
    m_nodes[ROOT].members[*member].value = value;
    return *member;
  }
  auto& members = m_nodes[ROOT].members;
  members.push_back(SaveMember{std::string(name), value});
  const auto member = static_cast<std::uint32_t>(members.size() - 1);
  // With 16 slots, eight members still fit; the ninth gives 18 > 16, and the rebuild picks 64
  // slots, the first power of two not below 36.
  if (members.size() * 2 > m_root_slots.size()) {
    rebuild_root_index();
  } else {
    index_root_member(member);
  }
  return member;
}

void SaveTree::index_root_member(std::uint32_t member) {
  const std::size_t mask = m_root_slots.size() - 1;
  std::size_t slot = slot_of(root().members[member].name, m_root_slots.size());
  while (m_root_slots[slot] != 0) slot = (slot + 1) & mask;
  // The position is stored plus one so that member 0 differs from an empty slot.
  m_root_slots[slot] = member + 1;
}

void SaveTree::rebuild_root_index() {
  // Clearing comes before the kind check, so a root that is not an object ends with no table at
  // all.
  m_root_slots.clear();
  if (!root().is(JsonKind::object)) return;
  std::size_t size = 16;
  while (size < root().members.size() * 4) size *= 2;
  m_root_slots.assign(size, 0);
  // Member names are unique: the reader refuses duplicates and edits replace in place.
  for (std::uint32_t member = 0; member < root().members.size(); ++member) index_root_member(member);
}

void SaveTree::write(std::string& out, std::uint32_t position) const {
  struct Writer {
    const std::vector<SaveNode>& nodes;
    std::string& out;

    // Recurses along node positions, so the nodes below the starting one must not form a cycle.
    // Nodes that were added but never hung into the tree are not reached.
    void value(std::uint32_t position) {
      const SaveNode& node = nodes[position];
      switch (node.kind) {
        case JsonKind::null: out += "null"; return;
        case JsonKind::boolean: out += node.boolean ? "true" : "false"; return;
        case JsonKind::integer: write_integer(out, node.integer); return;
        case JsonKind::number: write_number(out, node.number); return;
        case JsonKind::string: io::append_json_string(out, node.text); return;
        case JsonKind::array:
          out.push_back('[');
          for (std::size_t i = 0; i < node.items.size(); ++i) {
            if (i != 0) out.push_back(',');
            value(node.items[i]);
          }
          out.push_back(']');
          return;
        case JsonKind::object:
          out.push_back('{');
          for (std::size_t i = 0; i < node.members.size(); ++i) {
            if (i != 0) out.push_back(',');
            io::append_json_string(out, node.members[i].name);
            out.push_back(':');
            value(node.members[i].value);
          }
          out.push_back('}');
          return;
      }
    }
  };
  Writer{m_nodes, out}.value(position);
}

}  // namespace bh::runner
