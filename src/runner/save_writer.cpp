// The story save writer. Values are written where they stand; an object other than a
// text is written as a "ref" and its id pushed on the reference stack, and the records of
// the objects section are taken from that stack until it is empty, each id once. Nothing
// recurses through the object graph, so deep or self-referring structures cost no stack.

#include "runner/save_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "io/base64.h"
#include "io/file_util.h"
#include "io/json.h"
#include "io/log.h"
#include "vm/object.h"

namespace bh::runner {

namespace {

constexpr std::string_view VERSION_MEMBER = "__version";
constexpr std::string_view VARIATION_MEMBER = "__variation_state";

// Writes the name and colon only; the comma before a member is the caller's task.
void append_name(std::string& out, std::string_view name) {
  io::append_json_string(out, name);
  out.push_back(':');
}

void append_unsigned(std::string& out, std::uint64_t number) { fmt::format_to(std::back_inserter(out), "{}", number); }

// The kind member of a value encoding, then its value: {"kind": ...}.
void open_encoding(std::string& out, std::string_view kind) {
  // The brace stays open: the caller writes the value and then closes it.
  out.push_back('{');
  append_name(out, kind);
}

// Void values and visit counters at zero are left out, as are functions and builtins held directly
// by a global. A name that is not mutable is saved only when it holds a heap object other than a
// string: a constant list is written, a constant number is not.
bool is_saved_global(const vm::GlobalName& name, vm::Value value) noexcept {
  if (value.is_void()) return false;
  if (value.is(vm::ValueTag::visit)) return value.as_visit() != 0;
  if (value.is_object(vm::ObjectKind::function) || value.is_object(vm::ObjectKind::builtin)) return false;
  return name.is_mutable() || (value.is_object() && !value.is_object(vm::ObjectKind::string));
}

// One writer serves one document. Writing a value may push objects on the reference stack, and
// document() drains that stack into records, with the set of written ids deciding which are still
// due.
class StateWriter {
 public:
  explicit StateWriter(std::string& out) noexcept : m_out(out) {}

  // The order matters: globals come first because they fill the reference stack, then the records
  // drain it. The version member is written unconditionally, so each later member can start with a
  // comma without checking whether it is the first.
  Status document(const vm::Vm& vm) {
    m_out.push_back('{');
    append_name(m_out, VERSION_MEMBER);
    append_unsigned(m_out, SAVE_FORMAT_VERSION);
    const auto& names = vm.program().global_names;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const vm::GlobalName& name = names[i];
      // The machine may hold fewer globals than the program has names; a name past the end has no
      // value to read.
      if (i >= vm.globals.size()) continue;
      vm::Value value = vm.globals[i];
      if (!is_saved_global(name, value)) continue;
      const vm::ObjectId id = name.id();
      // A visit counter is saved under its id when it has one; every other global goes under its
      // name.
      std::string_view member = value.is(vm::ValueTag::visit) && !id.is_zero() ? id.text() : name.name();
      // A variable named like a reserved member would make the document unreadable.
      if (member == VERSION_MEMBER || member == VARIATION_MEMBER) continue;
      m_out.push_back(',');
      append_name(m_out, member);
      BH_TRY(value_encoding(value));
    }
    // Writing a record can push further references, so the loop runs until nothing new turns up.
    // For a list that holds itself, the global pushes it once and its own record pushes it again;
    // the second pop finds the id already written and skips it.
    while (!m_references.empty()) {
      const vm::HeapObject* object = m_references.back();
      m_references.pop_back();
      // The id is marked before its record is written. The set keeps a view into the object, so
      // the objects must stay alive and in place until the document is finished.
      if (!m_written.insert(object->id.text()).second) continue;
      m_out.push_back(',');
      append_name(m_out, object->id.text());
      BH_TRY(record(*object));
    }
    if (!vm.variation_states.empty()) {
      m_out.push_back(',');
      append_name(m_out, VARIATION_MEMBER);
      variation_states(vm.variation_states);
    }
    m_out.push_back('}');
    return {};
  }

 private:
  // Pushes the object on every mention without looking for duplicates; those are dropped when they
  // are popped.
  void reference(const vm::HeapObject& object) {
    open_encoding(m_out, "ref");
    io::append_json_string(m_out, object.id.text());
    m_out.push_back('}');
    m_references.push_back(&object);
  }

  // Containers are never entered here: they become a reference, which keeps the call depth
  // constant whatever the object graph looks like.
  Status value_encoding(vm::Value value) {
    switch (value.tag()) {
      case vm::ValueTag::void_: m_out += R"({"void":null})"; return {};
      case vm::ValueTag::nil: m_out += R"({"nil":null})"; return {};
      case vm::ValueTag::bool_: m_out += value.as_bool() ? R"({"bool":true})" : R"({"bool":false})"; return {};
      case vm::ValueTag::number: {
        const float number = value.as_number();
        // JSON has no form for infinities or NaN, so such a number is saved as void.
        if (!std::isfinite(number)) {
          m_out += R"({"void":null})";
          return {};
        }
        open_encoding(m_out, "number");
        // Numbers are fixed to five decimals, so 2.5 is written as 2.50000.
        fmt::format_to(std::back_inserter(m_out), "{:.5f}", static_cast<double>(number));
        m_out.push_back('}');
        return {};
      }
      case vm::ValueTag::visit:
        open_encoding(m_out, "visit");
        append_unsigned(m_out, value.as_visit());
        m_out.push_back('}');
        return {};
      case vm::ValueTag::const_string:
      case vm::ValueTag::obj: {
        std::string_view text;
        // Texts are written in place, whether they are constants or heap strings, and so get no
        // record of their own. What has no text goes on to be referenced.
        if (vm::value_text_of(value, text)) {
          open_encoding(m_out, "string");
          io::append_json_string(m_out, text);
          m_out.push_back('}');
          return {};
        }
        reference(*value.as_object());
        return {};
      }
      case vm::ValueTag::reference:
        // The machine's reference values carry no object, so no record is queued.
        open_encoding(m_out, "ref");
        io::append_json_string(m_out, vm::ObjectId::zero().text());
        m_out.push_back('}');
        return {};
      case vm::ValueTag::enum_value:
        open_encoding(m_out, "enum_value");
        m_out.push_back('{');
        append_name(m_out, "base");
        // Besides naming the enum, this queues it, so that its record, with the member names the
        // index refers to, is also in the document.
        reference(*value.enum_object());
        m_out.push_back(',');
        append_name(m_out, "index");
        append_unsigned(m_out, value.enum_index());
        m_out += "}}";
        return {};
      // Ranges, map pairs and timestamps have no encoding. One of them anywhere among the saved
      // values fails the whole document and leaves the output with an open brace.
      case vm::ValueTag::range: open_encoding(m_out, "range"); return fail(Error::NotImplemented);
      case vm::ValueTag::map_pair: open_encoding(m_out, "map_pair"); return fail(Error::NotImplemented);
      case vm::ValueTag::timestamp: open_encoding(m_out, "timestamp"); return fail(Error::NotImplemented);
    }
    return fail(Error::NotImplemented);
  }

  Status values_array(const vm::Value* values, std::size_t count) {
    m_out.push_back('[');
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) m_out.push_back(',');
      BH_TRY(value_encoding(values[i]));
    }
    m_out.push_back(']');
    return {};
  }

  void texts_array(const std::vector<std::string>& texts) {
    m_out.push_back('[');
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (i > 0) m_out.push_back(',');
      io::append_json_string(m_out, texts[i]);
    }
    m_out.push_back(']');
  }

  // Writes only the value of an object's member; document() has already written the id as its
  // name. Contents go through value_encoding, so nested objects are queued for their own records.
  Status record(const vm::HeapObject& object) {
    switch (object.kind) {
      case vm::ObjectKind::enum_: {
        const auto& enumeration = static_cast<const vm::EnumObject&>(object);
        open_encoding(m_out, "enum");
        m_out.push_back('{');
        append_name(m_out, "name");
        io::append_json_string(m_out, enumeration.name);
        m_out += enumeration.is_seq ? R"(,"is_seq":true,)" : R"(,"is_seq":false,)";
        append_name(m_out, "values");
        texts_array(enumeration.members);
        m_out += "}}";
        return {};
      }
      case vm::ObjectKind::list: {
        const auto& items = static_cast<const vm::ListObject&>(object).items;
        open_encoding(m_out, "list");
        BH_TRY(values_array(items.data(), items.size()));
        m_out.push_back('}');
        return {};
      }
      case vm::ObjectKind::map: {
        const vm::ValueMap& map = static_cast<const vm::MapObject&>(object).map;
        open_encoding(m_out, "map");
        // A map is an array of key and value pairs because its keys are encoded values of their
        // own, which a JSON member name could not hold.
        m_out.push_back('[');
        for (std::size_t i = 0; i < map.size(); ++i) {
          if (i > 0) m_out.push_back(',');
          m_out.push_back('{');
          append_name(m_out, "key");
          BH_TRY(value_encoding(map.key_at(i)));
          m_out.push_back(',');
          append_name(m_out, "value");
          BH_TRY(value_encoding(map.value_at(i)));
          m_out.push_back('}');
        }
        m_out += "]}";
        return {};
      }
      case vm::ObjectKind::set: {
        auto entries = static_cast<const vm::SetObject&>(object).set.entries();
        open_encoding(m_out, "set");
        m_out.push_back('[');
        for (std::size_t i = 0; i < entries.size(); ++i) {
          if (i > 0) m_out.push_back(',');
          BH_TRY(value_encoding(entries[i].key));
        }
        m_out += "]}";
        return {};
      }
      case vm::ObjectKind::function: {
        function(static_cast<const vm::FunctionObject&>(object));
        return {};
      }
      case vm::ObjectKind::class_: {
        const auto& klass = static_cast<const vm::ClassObject&>(object);
        // Of a class only its name and field names are recorded.
        open_encoding(m_out, "class");
        m_out.push_back('{');
        append_name(m_out, "name");
        io::append_json_string(m_out, klass.name);
        m_out.push_back(',');
        append_name(m_out, "field_names");
        m_out.push_back('[');
        for (std::size_t i = 0; i < klass.fields.size(); ++i) {
          if (i > 0) m_out.push_back(',');
          io::append_json_string(m_out, klass.fields[i].name);
        }
        m_out += "]}}";
        return {};
      }
      case vm::ObjectKind::instance: return instance(static_cast<const vm::InstanceObject&>(object));
      case vm::ObjectKind::extern_function: open_encoding(m_out, "extern"); return fail(Error::NotImplemented);
      case vm::ObjectKind::builtin: open_encoding(m_out, "builtin"); return fail(Error::NotImplemented);
      case vm::ObjectKind::anchor: open_encoding(m_out, "anchor"); return fail(Error::NotImplemented);
      // Strings are written in place by value_encoding and not queued, so they have no record
      // form.
      case vm::ObjectKind::string:
      case vm::ObjectKind::map_pair: break;
    }
    return fail(Error::NotImplemented);
  }

  void function(const vm::FunctionObject& function) {
    open_encoding(m_out, "function");
    m_out.push_back('{');
    append_name(m_out, "arity");
    append_unsigned(m_out, function.arity);
    m_out.push_back(',');
    append_name(m_out, "inst");
    // The code is raw bytes, which a JSON string cannot carry directly, hence base64.
    io::append_json_string(m_out, io::base64_encode(function.code));
    m_out.push_back(',');
    append_name(m_out, "debug");
    m_out.push_back('[');
    for (std::size_t t = 0; t < function.line_tables.size(); ++t) {
      const vm::LineTable& table = function.line_tables[t];
      if (t > 0) m_out.push_back(',');
      m_out.push_back('{');
      append_name(m_out, "file");
      io::append_json_string(m_out, table.file_name);
      m_out.push_back(',');
      append_name(m_out, "ranges");
      m_out.push_back('[');
      bool first = true;
      for (const vm::LineRange range : table.ranges) {
        if (!first) m_out.push_back(',');
        first = false;
        // Ranges are flattened into one array, three numbers each: (0, 4, 7) and (5, 9, 8) become
        // 0,4,7,5,9,8. A reader has to take them in threes.
        fmt::format_to(std::back_inserter(m_out), "{},{},{}", range.start, range.end, range.line);
      }
      m_out += "]}";
    }
    m_out += "],";
    append_name(m_out, "locals_count");
    append_unsigned(m_out, function.slot_count);
    m_out += function.has_self ? R"(,"is_method":true}})" : R"(,"is_method":false}})";
  }

  Status instance(const vm::InstanceObject& instance) {
    open_encoding(m_out, "instance");
    m_out.push_back('{');
    append_name(m_out, "class_name");
    io::append_json_string(m_out, instance.klass != nullptr ? std::string_view(instance.klass->name) : std::string_view());
    m_out.push_back(',');
    append_name(m_out, "fields");
    m_out.push_back('[');
    // Names come from the class and values from the instance, so the shorter list sets the count:
    // three declared fields with two values write two. Without a class the count is zero and the
    // name is empty.
    const std::size_t count = instance.klass != nullptr ? std::min(instance.klass->fields.size(), instance.fields.size()) : 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) m_out.push_back(',');
      m_out.push_back('{');
      append_name(m_out, "name");
      io::append_json_string(m_out, instance.klass->fields[i].name);
      m_out.push_back(',');
      append_name(m_out, "value");
      BH_TRY(value_encoding(instance.fields[i]));
      m_out.push_back('}');
    }
    m_out += "]}}";
    return {};
  }

  void variation_states(const vm::VariationStore& states) {
    m_out.push_back('{');
    bool first = true;
    for (const auto& [key, state] : states) {
      if (!first) m_out.push_back(',');
      first = false;
      // JSON member names must be strings, so the numeric key is quoted by hand; digits need no
      // escaping.
      m_out.push_back('"');
      append_unsigned(m_out, key);
      m_out += "\":";
      // A cycle or sequence is described by its position alone. A shuffle also needs its drawn
      // order, as in {"shuffle":{"index":1,"order":[2,0,1]}}.
      switch (state.mode) {
        case vm::VariationMode::cycle:
        case vm::VariationMode::sequence:
          open_encoding(m_out, state.mode == vm::VariationMode::cycle ? "cycle" : "sequence");
          append_unsigned(m_out, state.position);
          m_out.push_back('}');
          break;
        case vm::VariationMode::shuffle:
          open_encoding(m_out, "shuffle");
          m_out.push_back('{');
          append_name(m_out, "index");
          append_unsigned(m_out, state.position);
          m_out.push_back(',');
          append_name(m_out, "order");
          m_out.push_back('[');
          for (std::size_t i = 0; i < state.order.size(); ++i) {
            if (i > 0) m_out.push_back(',');
            append_unsigned(m_out, state.order[i]);
          }
          m_out += "]}}";
          break;
      }
    }
    m_out.push_back('}');
  }

  std::string& m_out;
  // Objects still waiting for a record, borrowed from the machine and not owned.
  std::vector<const vm::HeapObject*> m_references;
  std::unordered_set<std::string_view> m_written;  // ids, viewed in the objects themselves
};

}  // namespace

// Appends to the given string. After an error it holds a partial document that must not be used.
Status write_story_state(const vm::Vm& vm, std::string& out) {
  try {
    StateWriter writer(out);
    return writer.document(vm);
  } catch (const std::bad_alloc&) {
    return fail(Error::OutOfMemory);
  } catch (const std::length_error&) {
    return fail(Error::OutOfMemory);
  }
}

// Without a machine there is nothing to save, which counts as success and writes no file. A
// failure is both logged and returned.
Status save_story_state(io::Io& io, const StoryView& view, std::string_view project_root, std::string_view path) {
  if (!view.vm) return {};
  std::string document;
  Status status = write_story_state(*view.vm, document);
  // The file is touched only once the whole document has been built, so a value that cannot be
  // encoded leaves an earlier save as it was.
  if (status.ok()) status = io::write_file_within(io, project_root, path, document, io::LogScope::vesk);
  if (!status.ok()) {
    io::log_warning(io::LogScope::vesk, "save story state {} failed: {}", path, error_name(status.error()));
  }
  return status;
}

}  // namespace bh::runner
