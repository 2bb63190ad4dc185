// Building the State panel's rows from the symbol index and the save, and placing them.
// A rebuild touches each definition and each root member once: the root's members are
// found through the tree's index, and names already given a row through a hash set.

#include "runner/state_rows.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "io/hash.h"

namespace bh::runner {

namespace {

using analysis::Definition;
using analysis::DefinitionKind;
using analysis::ValueHint;

// The member names that tell a value's kind, in the order they decide it.
constexpr std::array<std::pair<std::string_view, SaveValueKind>, 11> KIND_MEMBERS = {{
    {"nil", SaveValueKind::nil},
    {"bool", SaveValueKind::bool_},
    {"number", SaveValueKind::number},
    {"string", SaveValueKind::string},
    {"visit", SaveValueKind::visit},
    {"enum_value", SaveValueKind::enum_value},
    {"ref", SaveValueKind::ref},
    {"list", SaveValueKind::list},
    {"map", SaveValueKind::map},
    {"set", SaveValueKind::set},
    {"instance", SaveValueKind::instance},
}};

// The member a visit counter is saved under, or none when it has no lasting one: the line
// ID written on it, else its dotted path, unless that path ends in the ID the parser made
// up for an unnamed choice or fork.
std::optional<std::string_view> counter_key(const Definition& definition) noexcept {
  // Without any line ID, the dotted path is the only key there is.
  if (!definition.line_id) return definition.name;
  // An ID written in the source is the key unless it is the none ID, in which case the dotted path
  // serves instead.
  if (definition.line_id_written) {
    if (!definition.line_id->is_none()) return definition.line_id->text();
    return definition.name;
  }
  // Only an ID that was not written gets this far. With the ID text "x7", the path "harbor.x7"
  // ends in it and gives no key, while "harbor.talk" is kept whole. A path without a dot is
  // compared as a whole.
  const std::string_view name = definition.name;
  const std::size_t dot = name.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? name : name.substr(dot + 1);
  if (last == definition.line_id->text()) return std::nullopt;
  return definition.name;
}

// Finds `part` anywhere in `text`, folding only A to Z, so "GOLD" finds "old_gold" while bytes
// outside ASCII must match exactly. An empty `part` matches every text, which is how an empty
// search field hides nothing.
bool ascii_contains_folded(std::string_view text, std::string_view part) noexcept {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (part.empty()) return true;
  if (part.size() > text.size()) return false;
  for (std::size_t start = 0; start + part.size() <= text.size(); ++start) {
    std::size_t i = 0;
    while (i < part.size() && fold(text[start + i]) == fold(part[i])) ++i;
    if (i == part.size()) return true;
  }
  return false;
}

// The declared hint counts beside the saved kind, so a variable declared as a number passes the
// number filter even when the save holds nothing for it, or a value of another kind.
bool has_kind(const StateRow& row, SaveValueKind kind, ValueHint hint) noexcept {
  return row.kind == kind || (row.has_declared && row.declared == hint);
}

}  // namespace

SaveValueKind save_value_kind(const SaveTree& tree, std::optional<std::uint32_t> value) noexcept {
  if (!value) return SaveValueKind::none;
  const SaveNode& node = tree.node(*value);
  // A value that is not an object is unknown, which stays distinct from none, the answer for no
  // value at all.
  if (!node.is(JsonKind::object)) return SaveValueKind::unknown;
  // `best` is the lowest table position matched so far, and the inner loop looks only below it, so
  // the order of the object's members does not matter. For members "list" then "nil", it drops
  // from 11 to 7 and then to 0, giving nil.
  std::size_t best = KIND_MEMBERS.size();
  for (const SaveMember& member : node.members) {
    for (std::size_t i = 0; i < best; ++i) {
      if (KIND_MEMBERS[i].first == member.name) {
        best = i;
        break;
      }
    }
  }
  return best == KIND_MEMBERS.size() ? SaveValueKind::unknown : KIND_MEMBERS[best].second;
}

bool is_expandable(SaveValueKind kind) noexcept {
  switch (kind) {
    case SaveValueKind::ref:
    case SaveValueKind::list:
    case SaveValueKind::map:
    case SaveValueKind::set:
    case SaveValueKind::instance: return true;
    default: return false;
  }
}

// Rebuilds in three passes: mutable variables, flow path counters, then saved counters that no
// definition claimed. It then sorts the rows and finds the edited one again by key. Without a
// document, an object root or an index it stops early, leaving no rows and no edited row.
void rebuild_state_rows(StatePanel& panel) {
  std::optional<std::pair<std::string, bool>> edited;
  // The key is copied before the rows are cleared, since positions change in a rebuild. The
  // counter flag goes with it because a variable and a counter may have the same key.
  if (panel.editing_row && *panel.editing_row < panel.rows.size()) {
    const StateRow& row = panel.rows[*panel.editing_row];
    edited.emplace(row.key, row.is_counter);
  }
  panel.editing_row.reset();
  panel.rows.clear();
  if (!panel.document) return;
  const SaveTree& tree = *panel.document;
  if (!tree.root().is(JsonKind::object)) {
    set_state_status(panel, "Save root is not a JSON object", true);
    return;
  }
  if (!panel.symbol_index) return;

  const auto& members = tree.root().members;
  std::vector<bool> used(members.size(), false);
  // Looks up a root member and marks it as claimed, so the last pass does not show it a second
  // time.
  auto take = [&](std::string_view key) -> std::optional<std::uint32_t> {
    auto member = tree.find_root_member(key);
    if (!member) return std::nullopt;
    used[*member] = true;
    return members[*member].value;
  };

  std::unordered_set<std::string_view, io::TextHash, std::equal_to<>> named;
  for (const auto& [path, symbols] : panel.symbol_index->files()) {
    for (const Definition& definition : symbols.definitions) {
      if (definition.kind != DefinitionKind::variable || !definition.is_mutable) continue;
      // A name defined in several files gets one row, with the hint and class of the first
      // definition met.
      if (!named.insert(definition.name).second) continue;
      StateRow& row = panel.rows.emplace_back();
      row.name = definition.name;
      row.key = definition.name;
      if (definition.value_hint == ValueHint::instance) row.class_name = definition.value_text;
      row.declared = definition.value_hint;
      row.has_declared = definition.has_value;
      row.value = take(definition.name);
      row.kind = save_value_kind(tree, row.value);
      row.editable = true;
      row.name_dimmed = !row.value;
    }
  }
  for (const auto& [path, symbols] : panel.symbol_index->files()) {
    for (const Definition& definition : symbols.definitions) {
      if (definition.kind != DefinitionKind::flow_path) continue;
      const std::optional<std::string_view> key = counter_key(definition);
      if (!key) continue;
      StateRow& row = panel.rows.emplace_back();
      row.name = definition.name;
      row.key = *key;
      row.value = take(*key);
      // An unsaved counter still has the visit kind, whereas an unsaved variable has none.
      row.kind = row.value ? save_value_kind(tree, row.value) : SaveValueKind::visit;
      row.def_file = path;
      row.def_line = definition.line;
      row.is_counter = true;
      row.editable = true;
      row.name_dimmed = !row.value;
    }
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    const SaveMember& member = members[i];
    // What remains is shown only if it holds a "visit" member and its name does not start with
    // "__". An unclaimed {"number": 3} gets no row but stays in the document.
    if (used[i] || member.name.starts_with("__") || !tree.find(member.value, "visit")) continue;
    StateRow& row = panel.rows.emplace_back();
    row.name = member.name;
    row.key = member.name;
    row.value = member.value;
    row.kind = SaveValueKind::visit;
    row.is_counter = true;
    row.editable = true;
  }
  // Variables were added before counters; each group is sorted by name through an order of
  // positions, so that every row moves once.
  std::vector<std::uint32_t> order(panel.rows.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // The first counter's position divides the two groups. With no counters it is the end, and the
  // second sort has nothing to do.
  const auto counters = std::find_if(order.begin(), order.end(), [&](std::uint32_t i) { return panel.rows[i].is_counter; });
  // Names compare byte by byte, so "Zed" comes before "apple". The stable sorts keep equal names
  // in the order they were added.
  auto by_name = [&](std::uint32_t a, std::uint32_t b) { return panel.rows[a].name < panel.rows[b].name; };
  std::stable_sort(order.begin(), counters, by_name);
  std::stable_sort(counters, order.end(), by_name);
  std::vector<StateRow> sorted;
  sorted.reserve(order.size());
  // Rows may be moved out only after both sorts, because the comparison reads their names in
  // place.
  for (std::uint32_t i : order) sorted.push_back(std::move(panel.rows[i]));
  panel.rows = std::move(sorted);

  if (!edited) return;
  // If the edited row is gone, no match is found and `editing_row` stays empty.
  for (std::size_t i = 0; i < panel.rows.size(); ++i) {
    if (panel.rows[i].key == edited->first && panel.rows[i].is_counter == edited->second) {
      panel.editing_row = i;
      return;
    }
  }
}

// A row must pass both the kind filter and the name search. Enum and ref go by the saved value
// alone, so an unsaved variable never passes those two, and the visit filter takes every counter
// whatever its value holds.
bool state_row_matches_filter(const StatePanel& panel, const StateRow& row) noexcept {
  bool kind_passes = true;
  switch (panel.kind_filter) {
    case 0: break;
    case 1: kind_passes = has_kind(row, SaveValueKind::number, ValueHint::number); break;
    case 2: kind_passes = has_kind(row, SaveValueKind::bool_, ValueHint::bool_); break;
    case 3: kind_passes = has_kind(row, SaveValueKind::string, ValueHint::string); break;
    case 4: kind_passes = row.kind == SaveValueKind::enum_value; break;
    case 5: kind_passes = row.is_counter; break;
    case 6: kind_passes = row.kind == SaveValueKind::ref; break;
    case 7: kind_passes = has_kind(row, SaveValueKind::list, ValueHint::list); break;
    case 8: kind_passes = has_kind(row, SaveValueKind::map, ValueHint::map); break;
    case 9: kind_passes = has_kind(row, SaveValueKind::set, ValueHint::set); break;
    case 10: kind_passes = has_kind(row, SaveValueKind::instance, ValueHint::instance); break;
    // A position past the last kind counts as the first kind, as its label does.
    default: kind_passes = has_kind(row, SaveValueKind::number, ValueHint::number); break;
  }
  return kind_passes && ascii_contains_folded(row.name, panel.search_field.text);
}

std::string_view state_kind_filter_name(std::uint8_t filter) noexcept {
  // The order must follow the cases of `state_row_matches_filter`: position 5 reads "Visit" and
  // there lets counters through.
  static constexpr std::array<std::string_view, STATE_KIND_FILTER_COUNT> NAMES = {
      "All types", "Number", "Bool", "String", "Enum", "Visit", "Ref", "List", "Map", "Set", "Instance",
  };
  return filter < NAMES.size() ? NAMES[filter] : std::string_view();
}

}  // namespace bh::runner
