// The methods of strings, lists, sets and maps. Each is a native routine whose first
// argument is the receiver; the index instruction finds the row by name, pushes its shared
// builtin object and the receiver, and the call that follows runs it like a builtin.
//
// The string routines also serve collections (through the object table) and see the
// empty text there. Mutating methods on a collection held by a watched global tell the
// host. New strings and lists are made by the collector; `split` keeps its pieces in a
// root guard until the list holding them exists.

#include <algorithm>

#include "vm/interpreter.h"
#include "vm/value_map.h"

namespace bh::vm {

// Appends to a list or puts into a set. Every other receiver gets an empty value back and is not
// changed, a map included, which is why `find_collection_method` sends a map's `add` to
// `method_addmap` instead.
Result<Value> collection_add(Vm& vm, Value* args, std::uint64_t) {
  Value receiver = args[0];
  // Has to run before the first write: a snapshot may have recorded this object without copying
  // it, and its old contents can only be frozen while they are still in place. If it fails, the
  // collection is left untouched.
  if (receiver.is_object()) BH_TRY(vm.before_change(receiver.as_object()));
  if (auto* list = receiver.object_as<ListObject>()) {
    list->items.push_back(args[1]);
  } else if (auto* set = receiver.object_as<SetObject>()) {
    BH_TRY(set->set.put(args[1]));
  } else {
    return Value{};
  }
  // Growth can only be measured once the item is in. The host is told last, when the collection
  // already holds the new item.
  BH_TRY(vm.account_growth(receiver.as_object()));
  vm.notify_collection_changed(receiver.as_object());
  return Value{};
}

namespace {

// The receiver or argument as text: string objects and interned strings; anything else
// reads as the empty text.
std::string_view text_of(Value value) noexcept {
  std::string_view text;
  return value_text_of(value, text) ? text : std::string_view();
}

// What is searched depends on the receiver: a list is scanned from the front with `values_equal`,
// a map is asked for a key (not a value), a set for a member, and a text for a substring.
Result<Value> method_has(Vm&, Value* args, std::uint64_t) {
  Value receiver = args[0];
  Value needle = args[1];
  if (auto* list = receiver.object_as<ListObject>()) {
    bool found = std::any_of(list->items.begin(), list->items.end(),
                             [needle](Value item) { return values_equal(item, needle); });
    return Value::from_bool(found);
  }
  if (auto* map = receiver.object_as<MapObject>()) return Value::from_bool(map->map.get_index(needle).has_value());
  if (auto* set = receiver.object_as<SetObject>()) return Value::from_bool(set->set.contains(needle));
  std::string_view text;
  if (!value_text_of(receiver, text)) return Value::from_bool(false);
  std::string_view part = text_of(needle);
  // `find` reports an empty part at position 0, which would make every text contain it. A needle
  // that is not text also reads as empty and so answers false here.
  if (part.empty()) return Value::from_bool(false);
  return Value::from_bool(text.find(part) != std::string_view::npos);
}

Result<Value> method_trim(Vm& vm, Value* args, std::uint64_t) {
  std::string_view text = text_of(args[0]);
  // Just these four characters count as space; other Unicode spaces stay. A text made only of them
  // shrinks to the empty string.
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return vm.make_string(std::string(text));
}

Result<Value> method_upper(Vm& vm, Value* args, std::uint64_t) {
  std::string text(text_of(args[0]));
  // Changes ASCII letters only. The bytes of longer UTF-8 characters lie outside a to z, so they
  // pass through whole: "né" becomes "Né".
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return vm.make_string(std::move(text));
}

Result<Value> method_lower(Vm& vm, Value* args, std::uint64_t) {
  std::string text(text_of(args[0]));
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return vm.make_string(std::move(text));
}

Result<Value> method_length(Vm&, Value* args, std::uint64_t) {
  // Counts bytes, not characters: "né" in UTF-8 gives 3. A float holds whole numbers exactly up to
  // 16777216, so longer texts may be rounded.
  return Value::from_number(static_cast<float>(text_of(args[0]).size()));
}

// Both bounds are byte positions from 0 and the end is included: on "hello", bounds 1 and 3 give
// stop 4 and from 1, so three bytes, "ell". A start at or past the end of the text gives the empty
// string.
Result<Value> method_substr(Vm& vm, Value* args, std::uint64_t) {
  std::string_view text = text_of(args[0]);
  for (int i = 1; i <= 2; ++i) {
    if (!args[i].is(ValueTag::number)) {
      return vm.runtime_error("Method 'substr' expects number bounds, but found '" +
                              std::string(value_kind_name(args[i])) + "'");
    }
  }
  std::uint64_t start = saturate_u64(args[1].as_number());
  std::uint64_t end = saturate_u64(args[2].as_number());
  if (start >= text.size()) return vm.make_string({});
  // The comparison comes before the addition, so an end of the largest 64-bit value is cut to the
  // text's size and never wraps to 0.
  std::uint64_t stop = end >= text.size() ? text.size() : end + 1;
  // Keeps the length below from wrapping when the bounds are reversed: start 4 and end 1 give stop
  // 2, from 2 and an empty result.
  std::uint64_t from = std::min(start, stop);
  return vm.make_string(std::string(text.substr(from, stop - from)));
}

Result<Value> method_split(Vm& vm, Value* args, std::uint64_t) {
  std::string_view text = text_of(args[0]);
  std::string_view delimiter = text_of(args[1]);
  RootGuard guard(vm.heap());
  std::vector<Value> pieces;
  // Each piece goes into the guard before the next one is made, because making a string may start
  // a collection and the collector does not look into the local vector.
  auto add_piece = [&](std::string_view piece) -> Status {
    BH_TRY_ASSIGN(Value string, vm.make_string(std::string(piece)));
    BH_TRY(guard.keep(string));
    pieces.push_back(string);
    return {};
  };
  // With no delimiter the text is cut into single bytes, so a longer UTF-8 character is spread
  // over several pieces. An empty text gives an empty list here, but a list of one empty string in
  // the other branch.
  if (delimiter.empty()) {
    for (std::size_t i = 0; i < text.size(); ++i) BH_TRY(add_piece(text.substr(i, 1)));
  } else {
    std::size_t position = 0;
    for (;;) {
      std::size_t found = text.find(delimiter, position);
      if (found == std::string_view::npos) break;
      BH_TRY(add_piece(text.substr(position, found - position)));
      position = found + delimiter.size();
    }
    // The rest after the last delimiter is added even when empty, so there is always one piece
    // more than there are delimiters: "a,,b," gives "a", "", "b" and "".
    BH_TRY(add_piece(text.substr(position)));
  }
  BH_TRY_ASSIGN(ListObject * list, vm.make<ListObject>(std::move(pieces)));
  return Value::from_object(list);
}

Result<Value> method_replace(Vm& vm, Value* args, std::uint64_t) {
  std::string_view text = text_of(args[0]);
  std::string_view from = text_of(args[1]);
  std::string_view to = text_of(args[2]);
  // An empty `from` would match at the same position again and again, and neither loop below would
  // end.
  if (from.empty()) return vm.make_string(std::string(text));
  std::size_t occurrences = 0;
  // Counts first so that the result is allocated once. The reserve is an upper bound, as the
  // replaced bytes are not subtracted: "a-b-c" with "+++" for "-" reserves 5 + 2 * 3 = 11 and uses
  // 9.
  for (std::size_t p = text.find(from); p != std::string_view::npos; p = text.find(from, p + from.size())) ++occurrences;
  std::string result;
  result.reserve(text.size() + occurrences * to.size());
  std::size_t position = 0;
  for (std::size_t p = text.find(from); p != std::string_view::npos; p = text.find(from, position)) {
    result.append(text, position, p - position);
    result.append(to);
    // The search goes on in the source text behind the match, so matches do not overlap and
    // inserted text is not searched: "aaa" with "b" for "aa" gives "ba".
    position = p + from.size();
  }
  result.append(text, position, std::string_view::npos);
  return vm.make_string(std::move(result));
}

Result<Value> method_count(Vm&, Value* args, std::uint64_t) {
  Value receiver = args[0];
  // An object has one kind, so at most one of the casts below succeeds; for any other receiver the
  // count stays 0.
  std::size_t count = 0;
  if (auto* list = receiver.object_as<ListObject>()) count = list->items.size();
  if (auto* map = receiver.object_as<MapObject>()) count = map->map.size();
  if (auto* set = receiver.object_as<SetObject>()) count = set->set.size();
  return Value::from_number(static_cast<float>(count));
}

// Takes the key in args[1] and the value in args[2], and keeps the order of steps of
// `collection_add`: freeze, write, account, notify.
Result<Value> method_addmap(Vm& vm, Value* args, std::uint64_t) {
  auto* map = args[0].object_as<MapObject>();
  if (map == nullptr) return Value{};
  BH_TRY(vm.before_change(map));
  BH_TRY(map->map.put(args[1], args[2]));
  BH_TRY(vm.account_growth(map));
  vm.notify_collection_changed(map);
  return Value{};
}

Result<Value> method_remove(Vm& vm, Value* args, std::uint64_t) {
  Value receiver = args[0];
  Value item = args[1];
  if (receiver.is_object()) BH_TRY(vm.before_change(receiver.as_object()));
  if (auto* list = receiver.object_as<ListObject>()) {
    auto found = std::find_if(list->items.begin(), list->items.end(),
                              [item](Value candidate) { return values_equal(candidate, item); });
    // Only the first equal item goes; later duplicates stay. The host is notified below even when
    // nothing matched.
    if (found != list->items.end()) list->items.erase(found);
  } else if (auto* map = receiver.object_as<MapObject>()) {
    BH_TRY(map->map.erase(item));
  } else if (auto* set = receiver.object_as<SetObject>()) {
    set->set.remove(item);
  } else {
    return Value{};
  }
  vm.notify_collection_changed(receiver.as_object());
  return Value{};
}

Result<Value> method_clear(Vm& vm, Value* args, std::uint64_t) {
  Value receiver = args[0];
  if (receiver.is_object()) BH_TRY(vm.before_change(receiver.as_object()));
  if (auto* list = receiver.object_as<ListObject>()) {
    // The contents are replaced inside the same object, so every value that refers to the
    // collection sees it empty.
    list->items = ValueArray();
  } else if (auto* map = receiver.object_as<MapObject>()) {
    map->map = ValueMap{};
  } else if (auto* set = receiver.object_as<SetObject>()) {
    set->set = ValueSet{};
  } else {
    return Value{};
  }
  vm.notify_collection_changed(receiver.as_object());
  return Value{};
}

// The routines ignore their argument count and index `args` directly, so a row's number must cover
// the highest index its routine reads: `method_substr` reads args[2], hence 3.
constexpr Builtin STRING_METHODS[] = {
    {method_has, "has", 2, true},       {method_trim, "trim", 1, true},     {method_upper, "upper", 1, true},
    {method_lower, "lower", 1, true},   {method_split, "split", 2, true},   {method_length, "length", 1, true},
    {method_substr, "substr", 3, true}, {method_replace, "replace", 3, true},
};

// There is no `length` row, so that name is not found on a collection; `count` gives its size.
constexpr Builtin COLLECTION_METHODS[] = {
    {collection_add, "add", 2, true},         {method_has, "has", 2, true},       {method_trim, "trim", 1, true},
    {method_count, "count", 1, true},     {method_clear, "clear", 1, true},   {method_upper, "upper", 1, true},
    {method_lower, "lower", 1, true},     {method_split, "split", 2, true},   {method_remove, "remove", 2, true},
    {method_substr, "substr", 3, true},   {method_replace, "replace", 3, true},
};

// The map form of `add`, reached only through "add" on a map (never by its own name, so
// it cannot put a key and a value into a list or a set).
constexpr Builtin ADD_MAP_METHOD = {method_addmap, "add", 3, true};

}  // namespace

// Answers a pointer into a static table, valid for the whole run, or null for an unknown name.
// Names match exactly, case included.
const Builtin* find_string_method(std::string_view name) noexcept {
  for (const Builtin& row : STRING_METHODS) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

const Builtin* find_collection_method(std::string_view name, bool for_map) noexcept {
  // Must come before the scan, since the table has its own "add" row: a map gets the row with
  // arity 3, a list or set the one with arity 2.
  if (for_map && name == "add") return &ADD_MAP_METHOD;
  for (const Builtin& row : COLLECTION_METHODS) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

}  // namespace bh::vm
