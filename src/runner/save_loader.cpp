// The story save loader. `read` turns one value encoding into a value; a list, map, set or
// instance is made empty at once (and entered in the identity table when it came through a
// "ref") and queued, and `drain` fills the queued containers one after another, reading
// their members with `read` again. Only "ref" and "enum_value" call `read` from within it,
// and that depth is bounded, so the loader's stack never depends on the document.

#include "runner/save_loader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "io/file_util.h"
#include "io/hash.h"
#include "io/line_id.h"
#include "runner/save_json.h"
#include "vm/heap.h"
#include "vm/value_map.h"

namespace bh::runner {

namespace {

// How many "ref"s may lead to further "ref"s before the value reads as void; the writer
// never writes a chain at all.
constexpr int MAX_REFERENCE_DEPTH = 32;

// The member names of value encodings and object records, in the order in which they are
// looked for: an encoding with several of them reads as the first.
enum class Encoding : int { void_, nil, number, string, bool_, visit, ref, enum_value, list, map, set, enum_, class_, instance, none };

// A name outside the table gives `none`, the highest value of the enum, so in `read` it loses
// against each known name.
Encoding encoding_of(std::string_view name) noexcept {
  static constexpr std::pair<std::string_view, Encoding> NAMES[] = {
      {"void", Encoding::void_}, {"nil", Encoding::nil},         {"number", Encoding::number},
      {"string", Encoding::string}, {"bool", Encoding::bool_},   {"visit", Encoding::visit},
      {"ref", Encoding::ref},       {"enum_value", Encoding::enum_value}, {"list", Encoding::list},
      {"map", Encoding::map},       {"set", Encoding::set},       {"enum", Encoding::enum_},
      {"class", Encoding::class_},  {"instance", Encoding::instance},
  };
  for (const auto& [text, encoding] : NAMES) {
    if (text == name) return encoding;
  }
  return Encoding::none;
}

// Lets an id serve as a key of the identity table by hashing its characters.
struct IdHash {
  std::size_t operator()(const vm::ObjectId& id) const noexcept { return io::wyhash(id.chars.data(), id.chars.size()); }
};

// The id the object about to be made is to carry: set for a value read through a "ref".
struct IdSlot {
  vm::ObjectId id;
  bool valid = false;
};

// A container that exists but is still to be filled. The loader's guard keeps the object alive,
// and `body` points into the document's node array, which does not change during the load. For an
// instance the body is its "fields" array, not the whole record.
struct FillTask {
  vm::HeapObject* object;
  const JsonNode* body;
};

// The whole text must be a decimal number that fits in 32 bits: `12x` fails because parsing stops
// at the x, and 4294967296 because it is out of range.
std::optional<std::uint32_t> parse_u32(std::string_view text) noexcept {
  std::uint32_t value = 0;
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// True when `order` holds each position below its length exactly once.
bool is_arrangement(const std::vector<std::uint32_t>& order) {
  // As many different positions as the length, all below it, must be all of them: [2,0,1] passes,
  // [0,0,1] repeats one, and [1,2,3] has a 3 at length 3. An empty order passes.
  std::vector<bool> seen(order.size(), false);
  for (std::uint32_t position : order) {
    if (position >= order.size() || seen[position]) return false;
    seen[position] = true;
  }
  return true;
}

// Carries one save into one machine. The identity table, the class cache and the guard last for
// the whole load, so a "ref" in a later global finds the object an earlier one made. The loader
// keeps references and views into the document, which must outlive it.
class StateLoader {
 public:
  StateLoader(vm::Vm& vm, const JsonDocument& document)
      : m_vm(vm), m_document(document), m_root(document.root()), m_guard(vm.heap()) {
    for (vm::Value constant : vm.program().constants) {
      // Collected once, before the load makes its first object, for the id check in `make`.
      if (constant.is_object(vm::ObjectKind::class_) || constant.is_object(vm::ObjectKind::enum_)) {
        m_program_ids.push_back(constant.as_object()->id);
      }
    }
  }

  Status load() {
    const vm::CompiledProgram& program = m_vm.program();
    // Walks the program's globals, not the save's members: a global missing from the save keeps
    // the value it has, and a member that no global asks for is read only if a "ref" names it.
    for (std::size_t slot = 0; slot < program.global_names.size(); ++slot) {
      if (slot >= m_vm.globals.size()) continue;
      const vm::GlobalName& name = program.global_names[slot];
      const vm::ObjectId id = name.id();
      // A global is looked up by the text of its id; one with a zero id goes by its name.
      std::string_view member = id.is_zero() ? name.name() : id.text();
      const JsonNode* encoding = m_document.find(m_root, member);
      if (encoding == nullptr) continue;
      // An error ends the load at once, while the globals before this one already hold their
      // loaded values.
      BH_TRY_ASSIGN(vm::Value value, read(*encoding, IdSlot{}, 0));
      // Fills the containers this value led to before it is stored, so a global receives a
      // finished value.
      BH_TRY(drain());
      vm::Value& global = m_vm.globals[slot];
      // The machine counts visits only in visit counts; anything else would stop the story.
      if (global.is(vm::ValueTag::visit) && !value.is(vm::ValueTag::visit)) continue;
      global = value;
    }
    // The slots were written directly, so the machine is told once, after the last of them, that
    // any may have changed.
    m_vm.all_globals_changed();
    return variation_states();
  }

 private:
  const JsonNode& node(std::uint32_t position) const noexcept { return m_document.node(position); }
  const JsonNode* member(const JsonNode& object, std::string_view name) const noexcept {
    return m_document.find(object, name);
  }

  // Makes an object, keeps it alive for the rest of the load and gives it the slot's id.
  // An id that a class or enum of the program carries stays the program's: objects are
  // told apart by id, so a second object under it would be written as the first.
  template <typename T, typename... Args>
  Result<T*> make(const IdSlot& slot, Args&&... args) {
    BH_TRY_ASSIGN(T * object, m_vm.make<T>(std::forward<Args>(args)...));
    vm::Value value = vm::Value::from_object(object);
    // Nothing in the machine refers to the new object yet; the guard is what holds it through the
    // allocations that follow.
    BH_TRY(m_guard.keep(value));
    if (slot.valid) {
      if (std::find(m_program_ids.begin(), m_program_ids.end(), slot.id) == m_program_ids.end()) object->id = slot.id;
      // Entered also when the object did not get the id, so that later "ref"s to the saved id
      // still reach it. The entry exists before the contents are read, which lets a container hold
      // itself.
      m_identity.emplace(slot.id, value);
    }
    return object;
  }

  // For values that do not come from `make`, such as strings: guards the value and passes it on.
  Result<vm::Value> keep(vm::Value value) {
    BH_TRY(m_guard.keep(value));
    return value;
  }

  // `slot` carries the id when a "ref" led here, and `depth` counts the "ref"s being followed. A
  // body of the wrong type gives void and not an error, so one odd value does not stop the load; a
  // failed Result from the machine or the guard does.
  Result<vm::Value> read(const JsonNode& encoding, const IdSlot& slot, int depth) {
    Encoding kind = Encoding::none;
    const JsonNode* body = nullptr;
    for (const JsonMember& candidate : m_document.members(encoding)) {
      Encoding found = encoding_of(candidate.name);
      // The lower enum value wins whatever the order in the document: an encoding with both "list"
      // and "ref" reads as the "ref".
      if (found < kind) {
        kind = found;
        body = &node(candidate.value);
      }
    }
    switch (kind) {
      // Here `body` is still null: the encoding is not an object or has no known member. The other
      // cases may dereference it.
      case Encoding::none:
      case Encoding::void_: return vm::Value{};
      case Encoding::nil: return vm::Value::nil();
      case Encoding::number: return number(*body);
      case Encoding::string:
        if (!body->is(JsonKind::string)) return vm::Value{};
        {
          // Copies the text, because the view points into the input or the document, and the
          // string outlives both. A string does not take the slot's id; `reference` enters it in
          // the identity table.
          BH_TRY_ASSIGN(vm::Value text, m_vm.make_string(std::string(body->string())));
          return keep(text);
        }
      case Encoding::bool_:
        if (!body->is(JsonKind::boolean)) return vm::Value{};
        return vm::Value::from_bool(body->boolean);
      case Encoding::visit:
        // A count written as 3.0 is a float node and reads as void.
        if (!body->is(JsonKind::integer)) return vm::Value{};
        return vm::Value::from_visit(static_cast<std::uint32_t>(body->integer));
      case Encoding::ref: return reference(*body, depth);
      case Encoding::enum_value: return enum_value(*body, depth);
      // All three are saved as JSON arrays; the items of a map are objects with "key" and "value".
      case Encoding::list: return container<vm::ListObject>(*body, JsonKind::array, slot);
      case Encoding::map: return container<vm::MapObject>(*body, JsonKind::array, slot);
      case Encoding::set: return container<vm::SetObject>(*body, JsonKind::array, slot);
      case Encoding::enum_: return enumeration(*body, slot);
      case Encoding::class_: return class_record(*body, slot);
      case Encoding::instance: return instance(*body, slot);
    }
    return vm::Value{};
  }

  // Story numbers are floats, so whole numbers above 2^24 may be rounded: 16777217 loads as
  // 16777216.
  static vm::Value number(const JsonNode& body) noexcept {
    double wide = 0;
    if (body.is(JsonKind::integer)) {
      wide = static_cast<double>(body.integer);
    } else if (body.is(JsonKind::number)) {
      wide = body.number;
    } else {
      return vm::Value{};
    }
    // Past the float range the number would become an infinity, which a story never
    // holds after a load.
    if (!std::isfinite(wide) || std::fabs(wide) > static_cast<double>(std::numeric_limits<float>::max())) {
      return vm::Value{};
    }
    return vm::Value::from_number(static_cast<float>(wide));
  }

  // Looks in the identity table first and in the save's root second, so several "ref"s to one id
  // give the same object. A list that contains itself finds itself this way when it is filled.
  Result<vm::Value> reference(const JsonNode& text, int depth) {
    if (!text.is(JsonKind::string)) return vm::Value{};
    io::LineId parsed = io::parse_line_id(text.string());
    if (parsed.is_none()) return vm::Value{};
    const vm::ObjectId id = vm::ObjectId::from_text(parsed.text());
    if (auto found = m_identity.find(id); found != m_identity.end()) return found->second;
    const JsonNode* record = member(m_root, text.string());
    // A record whose "ref" leads back to itself never makes an object that the table could offer;
    // the depth limit ends that loop with void.
    if (record == nullptr || depth >= MAX_REFERENCE_DEPTH) return vm::Value{};
    BH_TRY_ASSIGN(vm::Value value, read(*record, IdSlot{id, true}, depth + 1));
    // Needed for values that `make` did not enter, such as strings and numbers. Where an entry
    // exists already, emplace leaves it alone.
    m_identity.emplace(id, value);
    return value;
  }

  // An enum value is saved as a "ref" to its enum, under "base", and a position in it. The target
  // must turn out to be an enum, the program's or one made from a record; otherwise the value is
  // void.
  Result<vm::Value> enum_value(const JsonNode& body, int depth) {
    const JsonNode* base = member(body, "base");
    const JsonNode* text = base != nullptr ? member(*base, "ref") : nullptr;
    if (text == nullptr) return vm::Value{};
    BH_TRY_ASSIGN(vm::Value target, reference(*text, depth));
    auto* enumeration = target.object_as<vm::EnumObject>();
    // An enum without members has no last position, and the subtraction below would wrap around.
    if (enumeration == nullptr || enumeration->members.empty()) return vm::Value{};
    std::uint8_t index = 0;
    if (const JsonNode* position = member(body, "index")) {
      if (!position->is(JsonKind::integer)) return vm::Value{};
      index = static_cast<std::uint8_t>(position->integer);
    }
    const std::size_t last = enumeration->members.size() - 1;
    // A position past the end is pulled back to the last member: 7 in an enum of 3 becomes 2. A
    // missing "index" means 0.
    if (index > last) index = static_cast<std::uint8_t>(last);
    return vm::Value::from_enum(enumeration, index);
  }

  // Makes the object empty and leaves its items to `fill`. The queued task keeps a pointer to
  // `body`, so it must be a node of the document and not a copy.
  template <typename T>
  Result<vm::Value> container(const JsonNode& body, JsonKind expected, const IdSlot& slot) {
    if (!body.is(expected)) return vm::Value{};
    BH_TRY_ASSIGN(T * object, make<T>(slot));
    // The number of items is known here, so the list gets its room in one go.
    if constexpr (std::is_same_v<T, vm::ListObject>) object->items.reserve(body.count);
    m_tasks.push_back(FillTask{object, &body});
    return vm::Value::from_object(object);
  }

  // The texts of an array's string items; other items are skipped.
  std::vector<std::string> texts(const JsonNode* array) const {
    // Keeps order and repeats. An enum needs both, since its values are positions; `new_class`
    // drops repeated names itself.
    std::vector<std::string> out;
    if (array == nullptr) return out;
    for (std::uint32_t item : m_document.items(*array)) {
      if (node(item).is(JsonKind::string)) out.emplace_back(node(item).string());
    }
    return out;
  }

  // A text member: empty when missing, none when of another type.
  std::optional<std::string_view> text_member(const JsonNode& record, std::string_view name) const noexcept {
    const JsonNode* found = member(record, name);
    if (found == nullptr) return std::string_view();
    if (!found->is(JsonKind::string)) return std::nullopt;
    return found->string();
  }

  // An array member: null when missing (empty), and false when of another type.
  bool array_member(const JsonNode& record, std::string_view name, const JsonNode*& out) const noexcept {
    // Callers must test the result before they use `out`: on false it points to a node of another
    // type.
    out = member(record, name);
    if (out == nullptr) return true;
    return out->is(JsonKind::array);
  }

  // Prefers the program's own enum to a copy, so that loaded values refer to the object the
  // story's code uses. A missing name or list counts as empty; one of the wrong type makes the
  // record void.
  Result<vm::Value> enumeration(const JsonNode& body, const IdSlot& slot) {
    if (!body.is(JsonKind::object)) return vm::Value{};
    auto name = text_member(body, "name");
    const JsonNode* values = nullptr;
    if (!name || !array_member(body, "values", values)) return vm::Value{};
    bool is_seq = false;
    if (const JsonNode* flag = member(body, "is_seq")) {
      if (!flag->is(JsonKind::boolean)) return vm::Value{};
      is_seq = flag->boolean;
    }
    std::vector<std::string> members = texts(values);
    if (vm::EnumObject* own = program_enum(*name, members, is_seq)) {
      vm::Value value = vm::Value::from_object(own);
      // Maps the saved id to the program's object, whose own id stays as it is.
      if (slot.valid) m_identity.emplace(slot.id, value);
      return value;
    }
    // Holds nothing but texts and a flag, so it is complete at once and is not queued.
    BH_TRY_ASSIGN(vm::EnumObject * made, make<vm::EnumObject>(slot));
    made->name = std::string(*name);
    made->members = std::move(members);
    made->is_seq = is_seq;
    return vm::Value::from_object(made);
  }

  // All three must agree, the order of the members included: after a, b became b, a a saved
  // position would name the wrong member, so the save then gets an enum of its own.
  vm::EnumObject* program_enum(std::string_view name, const std::vector<std::string>& members, bool is_seq) const noexcept {
    for (vm::Value constant : m_vm.program().constants) {
      auto* own = constant.object_as<vm::EnumObject>();
      if (own != nullptr && own->name == name && own->members == members && own->is_seq == is_seq) return own;
    }
    return nullptr;
  }

  // Goes by the name alone; the fields may differ from those in the save. The answer is cached,
  // null included, so an unknown name is searched for once. The keys are views into the document's
  // texts.
  vm::ClassObject* program_class(std::string_view name) {
    auto found = m_classes.find(name);
    if (found != m_classes.end()) return found->second;
    vm::ClassObject* klass = find_class_constant(m_vm.program().constants, name);
    m_classes.emplace(name, klass);
    return klass;
  }

  // Makes a class the program does not have, with void as the default of its fields. The names hp,
  // hp, mp give two fields.
  Result<vm::ClassObject*> new_class(std::string_view name, std::vector<std::string> field_names, const IdSlot& slot) {
    BH_TRY_ASSIGN(vm::ClassObject * klass, make<vm::ClassObject>(slot));
    klass->name = std::string(name);
    // A field is named once; a name given twice would hide the second field for ever.
    for (std::string& field : field_names) {
      auto same = [&field](const vm::ClassField& existing) { return existing.name == field; };
      if (std::any_of(klass->fields.begin(), klass->fields.end(), same)) continue;
      klass->fields.push_back(vm::ClassField{std::move(field), vm::Value{}});
    }
    return klass;
  }

  Result<vm::Value> class_record(const JsonNode& body, const IdSlot& slot) {
    if (!body.is(JsonKind::object)) return vm::Value{};
    auto name = text_member(body, "name");
    const JsonNode* field_names = nullptr;
    if (!name || !array_member(body, "field_names", field_names)) return vm::Value{};
    // The program's class wins, with its present fields and defaults; the saved field names are
    // then ignored.
    if (vm::ClassObject* own = program_class(*name)) {
      vm::Value value = vm::Value::from_object(own);
      if (slot.valid) m_identity.emplace(slot.id, value);
      return value;
    }
    BH_TRY_ASSIGN(vm::ClassObject * made, new_class(*name, texts(field_names), slot));
    return vm::Value::from_object(made);
  }

  // Makes the instance from the defaults of its class and queues the saved fields, which `fill`
  // lays over them. A field the save lacks therefore keeps its default, and a saved field the
  // class does not have is dropped.
  Result<vm::Value> instance(const JsonNode& body, const IdSlot& slot) {
    if (!body.is(JsonKind::object)) return vm::Value{};
    auto name = text_member(body, "class_name");
    const JsonNode* fields = nullptr;
    if (!name || !array_member(body, "fields", fields)) return vm::Value{};
    vm::ClassObject* klass = program_class(*name);
    if (klass == nullptr) {
      // Without a class to go by, the fields are taken from the instance's own entries, so that
      // `fill` finds a place for each named one.
      std::vector<std::string> field_names;
      if (fields != nullptr) {
        for (std::uint32_t item : m_document.items(*fields)) {
          const JsonNode* field_name = member(node(item), "name");
          if (field_name != nullptr && field_name->is(JsonKind::string)) field_names.emplace_back(field_name->string());
        }
      }
      // Gets an empty slot, because the saved id belongs to the instance and not to its class.
      BH_TRY_ASSIGN(klass, new_class(*name, std::move(field_names), IdSlot{}));
    }
    std::vector<vm::Value> values;
    values.reserve(klass->fields.size());
    for (const vm::ClassField& field : klass->fields) {
      BH_TRY_ASSIGN(vm::Value copy, vm::clone_value(m_vm, field.default_value));
      // Guarded one by one: until the instance exists, the copies sit in a local vector while
      // further clones are made.
      BH_TRY(m_guard.keep(copy));
      values.push_back(copy);
    }
    BH_TRY_ASSIGN(vm::InstanceObject * made, make<vm::InstanceObject>(slot, klass, std::move(values)));
    if (fields != nullptr) m_tasks.push_back(FillTask{made, fields});
    return vm::Value::from_object(made);
  }

  // Filling may queue more containers, so this runs until none is left. The last one queued is
  // filled first; the order is free because each queued object exists already and others can refer
  // to it.
  Status drain() {
    while (!m_tasks.empty()) {
      // Copied and removed before `fill`, which may push new tasks and so move the vector or leave
      // another task at its end.
      FillTask task = m_tasks.back();
      m_tasks.pop_back();
      BH_TRY(fill(task));
    }
    return {};
  }

  // Reads children with an empty slot and depth 0: they have no id from a "ref", and none is being
  // followed at this point.
  Status fill(const FillTask& task) {
    std::span<const std::uint32_t> items = m_document.items(*task.body);
    switch (task.object->kind) {
      case vm::ObjectKind::list: {
        auto& list = static_cast<vm::ListObject*>(task.object)->items;
        for (std::uint32_t item : items) {
          // An item that cannot be understood takes its place as void, so the items after it keep
          // their positions.
          BH_TRY_ASSIGN(vm::Value value, read(node(item), IdSlot{}, 0));
          list.push_back(value);
        }
        // Made empty, the collection is counted for what it holds once it holds it.
        return m_vm.account_growth(task.object);
      }
      case vm::ObjectKind::map: {
        auto& map = static_cast<vm::MapObject*>(task.object)->map;
        for (std::uint32_t item : items) {
          const JsonNode& entry = node(item);
          // Other items are skipped, while an object without "key" or "value" is still entered,
          // with void for the missing part.
          if (!entry.is(JsonKind::object)) continue;
          vm::Value key;
          vm::Value value;
          if (const JsonNode* encoding = member(entry, "key")) {
            BH_TRY_ASSIGN(key, read(*encoding, IdSlot{}, 0));
          }
          if (const JsonNode* encoding = member(entry, "value")) {
            BH_TRY_ASSIGN(value, read(*encoding, IdSlot{}, 0));
          }
          BH_TRY(vm::map_put(map, key, value));
        }
        return m_vm.account_growth(task.object);
      }
      case vm::ObjectKind::set: {
        auto& set = static_cast<vm::SetObject*>(task.object)->set;
        for (std::uint32_t item : items) {
          BH_TRY_ASSIGN(vm::Value value, read(node(item), IdSlot{}, 0));
          BH_TRY(vm::set_put(set, value));
        }
        return m_vm.account_growth(task.object);
      }
      case vm::ObjectKind::instance: {
        auto* instance = static_cast<vm::InstanceObject*>(task.object);
        const auto& fields = instance->klass->fields;
        for (std::uint32_t item : items) {
          const JsonNode& entry = node(item);
          const JsonNode* name = member(entry, "name");
          if (name == nullptr || !name->is(JsonKind::string)) continue;
          // Bounded by both lengths, since the names come from the class and the values from the
          // instance.
          for (std::size_t i = 0; i < fields.size() && i < instance->fields.size(); ++i) {
            if (fields[i].name != name->string()) continue;
            vm::Value value;
            if (const JsonNode* encoding = member(entry, "value")) {
              BH_TRY_ASSIGN(value, read(*encoding, IdSlot{}, 0));
            }
            // An entry without "value" puts void over the default. When a name comes twice, the
            // later entry wins.
            instance->fields[i] = value;
            break;
          }
        }
        return {};
      }
      // Tasks are queued for the four kinds above alone, so there is nothing to fill here.
      default: return {};
    }
  }

  // Restores where each variation stood. Member names are decimal keys, and a name that is not one
  // is skipped. If a record has several modes, the first of cycle, sequence and shuffle is taken,
  // even when its content then proves unusable.
  Status variation_states() {
    const JsonNode* states = member(m_root, "__variation_state");
    if (states == nullptr) return {};
    for (const JsonMember& entry : m_document.members(*states)) {
      std::optional<std::uint32_t> key = parse_u32(entry.name);
      if (!key) continue;
      const JsonNode& body = node(entry.value);
      if (const JsonNode* position = member(body, "cycle")) {
        set_position(*key, vm::VariationMode::cycle, *position);
      } else if (const JsonNode* position = member(body, "sequence")) {
        set_position(*key, vm::VariationMode::sequence, *position);
      } else if (const JsonNode* shuffle = member(body, "shuffle")) {
        set_shuffle(*key, *shuffle);
      }
    }
    return {};
  }

  void set_position(std::uint32_t key, vm::VariationMode mode, const JsonNode& position) {
    // Checked before the state is fetched, so a malformed position leaves the machine's states as
    // they are.
    if (!position.is(JsonKind::integer)) return;
    bool found = false;
    vm::VariationState& state = vm::get_variation_state(m_vm.variation_states, key, found);
    state.position = static_cast<std::uint32_t>(position.integer);
    state.mode = mode;
  }

  // Reads and checks the record into locals and fetches the state last, so a record of the wrong
  // shape changes nothing. A missing "order" counts as empty, a missing "index" as 0.
  void set_shuffle(std::uint32_t key, const JsonNode& shuffle) {
    if (!shuffle.is(JsonKind::object)) return;
    std::vector<std::uint32_t> order;
    if (const JsonNode* items = member(shuffle, "order")) {
      if (!items->is(JsonKind::array)) return;
      for (std::uint32_t item : m_document.items(*items)) {
        if (!node(item).is(JsonKind::integer)) return;
        order.push_back(static_cast<std::uint32_t>(node(item).integer));
      }
    }
    std::uint32_t index = 0;
    if (const JsonNode* position = member(shuffle, "index")) {
      if (!position->is(JsonKind::integer)) return;
      index = static_cast<std::uint32_t>(position->integer);
    }
    // The machine reads a list through the order; an order that is not an arrangement of
    // its positions is dropped and the next shuffle draws a fresh one.
    if (!is_arrangement(order)) order.clear();
    bool found = false;
    vm::VariationState& state = vm::get_variation_state(m_vm.variation_states, key, found);
    state.order = std::move(order);
    state.position = index;
    state.mode = vm::VariationMode::shuffle;
  }

  vm::Vm& m_vm;
  const JsonDocument& m_document;
  const JsonNode& m_root;
  // Holds what the load makes until the loader ends; by then the finished values are in the
  // globals.
  vm::RootGuard m_guard;
  // From a saved id to the value loaded for it, which may also be a plain number or void.
  std::unordered_map<vm::ObjectId, vm::Value, IdHash> m_identity;
  std::unordered_map<std::string_view, vm::ClassObject*> m_classes;
  std::vector<vm::ObjectId> m_program_ids;  // of the program's classes and enums
  std::vector<FillTask> m_tasks;
};

// A save without a version passes, and so does 2. From 3 on it fails, as does 2.0, which is a
// float node.
Status check_version(const JsonDocument& document) {
  const JsonNode* version = document.find(document.root(), "__version");
  if (version == nullptr) return {};
  if (!version->is(JsonKind::integer) || version->integer >= 3) return fail(Error::UnsupportedStateVersion);
  return {};
}

}  // namespace

// Gives the first class of that name, or null. Constants of other kinds come back null from the
// cast and are passed over.
vm::ClassObject* find_class_constant(std::span<const vm::Value> constants, std::string_view name) noexcept {
  for (vm::Value constant : constants) {
    auto* klass = constant.object_as<vm::ClassObject>();
    if (klass != nullptr && klass->name == name) return klass;
  }
  return nullptr;
}

// Syntax, root and version are checked before the loader is made, so a save refused there leaves
// the machine unchanged. The document has to live through the load; afterwards it can go, because
// the loader copies the texts it keeps.
Status load_story_state(vm::Vm& vm, std::string_view text) {
  BH_TRY_ASSIGN(JsonDocument document, JsonDocument::parse(text));
  if (!document.root().is(JsonKind::object)) return fail(Error::SyntaxError);
  BH_TRY(check_version(document));
  try {
    StateLoader loader(vm, document);
    return loader.load();
  } catch (const std::bad_alloc&) {
    return fail(Error::OutOfMemory);
  } catch (const std::length_error&) {
    return fail(Error::OutOfMemory);
  }
}

// Does nothing when the view has no machine. Failures are not returned to the caller: they appear
// as a line in the view.
void load_save_file(StoryView& view, std::string_view path) {
  if (!view.vm) return;
  io::Io& io = view.io();
  // An open failure and a failure after opening read differently.
  auto opened = io.open_file(path);
  if (!opened.ok()) return append_error_name_line(view, "Failed to open save: ", opened.error());
  // Opened just to learn whether it can be; `read_file` works from the path again.
  opened->close();
  Status loaded = [&]() -> Status {
    // `text` must stay in scope until the load returns, since the parsed document holds views into
    // it.
    BH_TRY_ASSIGN(std::string text, io::read_file(io, path));
    return load_story_state(*view.vm, text);
  }();
  if (!loaded.ok()) append_error_name_line(view, "Failed to load save: ", loaded.error());
}

}  // namespace bh::runner
