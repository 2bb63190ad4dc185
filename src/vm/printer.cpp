/*
 * Turns a VM value into text, for program output and for the texts quoted in runtime errors. Each
 * entry point starts a Printer at depth 0, which switches on the value's tag and, for heap
 * objects, on the object's kind, calling itself again for the items of containers. Two things stop
 * runaway recursion: the depth passed down, and a set of object ids shared by the whole print.
 * Failures come back as a Status, and text already written is not taken back. Numbers take their
 * own path, built from decimal digits instead of a printf format.
 */
#include "vm/printer.h"

#include <charconv>
#include <cmath>
#include <exception>

#include "io/error.h"
#include "io/hash.h"
#include "vm/disassembler.h"
#include "vm/object.h"

namespace bh::vm {

namespace {

// Serves both as the padded length of the fraction and as the index of the first dropped digit, so
// rounding and padding stay in step.
constexpr std::size_t FRACTION_DIGITS = 5;

// Lives for a single print and owns neither the writer nor the set, so both must outlive it. With
// a null set, repeats go unnoticed and a cycle ends only at the depth limit.
class Printer {
 public:
  Printer(TextWriter& out, PrintedSet* printed) : m_out(out), m_printed(printed) {}

  Status print(Value value, std::size_t depth) {
    switch (value.tag()) {
      case ValueTag::void_: return m_out.write("void");
      case ValueTag::nil: return m_out.write("nil");
      case ValueTag::bool_: return m_out.write(value.as_bool() ? "true" : "false");
      case ValueTag::number: return m_out.write(format_number_fixed(value.as_number()));
      case ValueTag::range:
        BH_TRY(write_signed(m_out, value.range_start()));
        BH_TRY(m_out.write(".."));
        return write_signed(m_out, value.range_end());
      case ValueTag::map_pair: return m_out.write("map_pair");
      case ValueTag::visit:
        BH_TRY(m_out.write("visit "));
        return write_unsigned(m_out, value.as_visit());
      case ValueTag::enum_value: return print_enum_value(value);
      case ValueTag::timestamp:
        BH_TRY(m_out.write("timestamp "));
        return write_signed(m_out, value.as_timestamp());
      // Text goes out bare, without quotes or escapes, so a list holding the one string "a, b"
      // prints as List{a, b}, just like a list of two.
      case ValueTag::const_string: return m_out.write(value.as_const_string());
      case ValueTag::reference: return m_out.write("ref");
      case ValueTag::obj: return print_object(value.as_object(), depth);
    }
    return {};
  }

 private:
  Status print_enum_value(Value value) {
    const EnumObject* enumeration = value.enum_object();
    BH_TRY(m_out.write(enumeration->name));
    BH_TRY(write_char(m_out, '.'));
    // An index past the declared members falls through to the plain number, for example Color.7,
    // instead of reading outside the member list.
    if (value.enum_index() < enumeration->members.size()) return m_out.write(enumeration->members[value.enum_index()]);
    return write_unsigned(m_out, value.enum_index());
  }

  // These are the kinds whose printing goes back through print() for their contents, so only they
  // can form a cycle or deepen the recursion. A new container kind has to be added here too, or
  // neither guard covers it.
  static bool is_tracked(ObjectKind kind) {
    return kind == ObjectKind::list || kind == ObjectKind::map || kind == ObjectKind::set ||
           kind == ObjectKind::instance;
  }

  Status print_object(HeapObject* object, std::size_t depth) {
    if (is_tracked(object->kind)) {
      // Tested before the id is recorded: an object cut off here can still print in full if it
      // turns up again at a shallower level.
      if (depth >= MAX_PRINT_DEPTH) return m_out.write("...");
      if (m_printed != nullptr) {
        // Ids stay in the set once their object is done, so CIRCULAR marks a repeat of any sort,
        // not just a true cycle. A list holding the same one-item list twice prints as
        // List{List{1.00000}, CIRCULAR}.
        BH_TRY_ASSIGN(bool fresh, m_printed->insert(object->id));
        if (!fresh) return m_out.write("CIRCULAR");
      }
    }
    switch (object->kind) {
      case ObjectKind::string: return m_out.write(static_cast<StringObject*>(object)->text);
      case ObjectKind::enum_: {
        auto* enumeration = static_cast<EnumObject*>(object);
        BH_TRY(m_out.write(enumeration->name));
        BH_TRY(write_char(m_out, '{'));
        for (std::size_t i = 0; i < enumeration->members.size(); ++i) {
          if (i > 0) BH_TRY(m_out.write(", "));
          BH_TRY(m_out.write(enumeration->members[i]));
        }
        return write_char(m_out, '}');
      }
      case ObjectKind::list: {
        BH_TRY(m_out.write("List{"));
        const auto& items = static_cast<ListObject*>(object)->items;
        for (std::size_t i = 0; i < items.size(); ++i) {
          if (i > 0) BH_TRY(m_out.write(", "));
          BH_TRY(print(items[i], depth + 1));
        }
        return write_char(m_out, '}');
      }
      case ObjectKind::set: {
        BH_TRY(m_out.write("Set{"));
        auto entries = static_cast<SetObject*>(object)->set.entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
          if (i > 0) BH_TRY(m_out.write(", "));
          BH_TRY(print(entries[i].key, depth + 1));
        }
        return write_char(m_out, '}');
      }
      case ObjectKind::map: return print_map(static_cast<MapObject*>(object)->map, depth);
      case ObjectKind::function:
        BH_TRY(m_out.write("[fn]\n"));
        // The listing receives neither the depth nor the printed set, so the limits above do not
        // carry over into it.
        return disassemble_chunk(m_out, static_cast<FunctionObject*>(object)->code);
      case ObjectKind::extern_function:
        BH_TRY(m_out.write("[extern fn] "));
        return m_out.write(static_cast<ExternFunctionObject*>(object)->name);
      case ObjectKind::builtin:
        BH_TRY(m_out.write("[builtin] "));
        return m_out.write(static_cast<BuiltinObject*>(object)->row.name);
      case ObjectKind::class_: return m_out.write(static_cast<ClassObject*>(object)->name);
      case ObjectKind::instance: return print_instance(static_cast<InstanceObject*>(object), depth);
      case ObjectKind::anchor: {
        auto* anchor = static_cast<AnchorObject*>(object);
        BH_TRY(m_out.write("[anchor] "));
        BH_TRY(m_out.write(anchor->name()));
        BH_TRY(write_char(m_out, ' '));
        BH_TRY(write_unsigned(m_out, anchor->entry));
        BH_TRY(m_out.write(" ("));
        BH_TRY(write_unsigned(m_out, anchor->visit_global));
        return write_char(m_out, ')');
      }
      case ObjectKind::map_pair: return m_out.write("map_pair");
    }
    return {};
  }

  // Each value is found again through the key index, as every reader of a map does; a key
  // that cannot find itself (NaN) shows its value as "void".
  Status print_map(const ValueMap& map, std::size_t depth) {
    BH_TRY(m_out.write("Map{"));
    for (std::size_t i = 0; i < map.size(); ++i) {
      if (i > 0) BH_TRY(m_out.write(", "));
      const Value key = map.key_at(i);
      BH_TRY(print(key, depth + 1));
      BH_TRY(write_char(m_out, ':'));
      auto position = map.get_index(key);
      BH_TRY(print(position ? map.value_at(*position) : Value{}, depth + 1));
    }
    return write_char(m_out, '}');
  }

  // Names come from the class and values from the instance, matched by position. The indent is a
  // fixed four spaces and does not grow with depth, so a nested instance's fields line up with
  // those of its parent.
  Status print_instance(const InstanceObject* instance, std::size_t depth) {
    const ClassObject* klass = instance->klass;
    if (klass != nullptr) BH_TRY(m_out.write(klass->name));
    BH_TRY(m_out.write(".instance {\n"));
    std::size_t count = instance->fields.size();
    // Takes the smaller of the two lengths, so neither array is read past its end: three values
    // under a class with two fields print two. Without a class there are no names, and the count
    // is 0.
    if (klass == nullptr || klass->fields.size() < count) count = klass == nullptr ? 0 : klass->fields.size();
    for (std::size_t i = 0; i < count; ++i) {
      BH_TRY(m_out.write("    "));
      BH_TRY(m_out.write(klass->fields[i].name));
      BH_TRY(m_out.write(": "));
      BH_TRY(print(instance->fields[i], depth + 1));
      BH_TRY(write_char(m_out, '\n'));
    }
    return write_char(m_out, '}');
  }

  TextWriter& m_out;
  PrintedSet* m_printed;
};

// Adds one unit in the last place to a string of decimal digits; true when it carried out
// of the first digit.
bool increment_digits(std::string& digits) {
  // Testing before the decrement lets the unsigned index reach 0 without wrapping. "12399" becomes
  // "12400" and returns false; "99999" becomes "00000" and returns true, leaving the caller to
  // place the carry.
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

}  // namespace

std::size_t PrintedSet::Hash::operator()(const ObjectId& id) const noexcept {
  return static_cast<std::size_t>(io::wyhash(id.chars.data(), ObjectId::LENGTH));
}

// True means the id was new. The function is noexcept, so an allocation failure escaping from the
// insert would end the process; it is turned into an error here.
Result<bool> PrintedSet::insert(const ObjectId& id) noexcept {
  try {
    return m_ids.insert(id).second;
  } catch (const std::exception&) {
    return fail(Error::OutOfMemory);
  }
}

// The sign is taken from the sign bit and the digits from the magnitude, so negative zero gives
// "-0.00000". Example: 123.456 has digits 123456 and exponent 2, so the point falls after three
// digits and the result is "123.45600".
std::string format_number_fixed(float number) {
  std::string text;
  if (std::signbit(number)) text.push_back('-');
  if (std::isnan(number)) return text + "nan";
  if (std::isinf(number)) return text + "inf";

  // The shortest round-trip digits d1 d2 ... dn and exponent e: the value is
  // 0.d1d2...dn times 10^(e + 1).
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(number), std::chars_format::scientific);
  std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  std::size_t e_at = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e_at)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exponent_text = scientific.substr(e_at + 1);
  // from_chars accepts a minus but not a plus. Left in place, the plus would make the parse fail
  // and the exponent stay 0, printing 123.456 as 1.23456.
  if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  long point = exponent + 1;  // digits before the decimal point
  long count = static_cast<long>(digits.size());
  std::string whole;
  std::string fraction;
  // Three layouts: 0.00123 has point -2, so two zeros go ahead of 123; 15000000 has digits 15 and
  // point 8, so six zeros follow; otherwise the point splits the digits.
  if (point <= 0) {
    whole.push_back('0');
    fraction.assign(static_cast<std::size_t>(-point), '0');
    fraction += digits;
  } else if (point >= count) {
    whole.append(digits);
    whole.append(static_cast<std::size_t>(point - count), '0');
  } else {
    whole.append(digits, 0, static_cast<std::size_t>(point));
    fraction.append(digits, static_cast<std::size_t>(point));
  }

  // Half-up on the decimal digits: the first dropped digit decides.
  bool round_up = fraction.size() > FRACTION_DIGITS && fraction[FRACTION_DIGITS] >= '5';
  // Cuts or pads to length, and must follow the test above, which reads the digit dropped here.
  fraction.resize(FRACTION_DIGITS, '0');
  // The short circuit passes the carry leftwards only as far as needed. For 9.999996 the fraction
  // 99999 rolls to 00000, the whole 9 rolls to 0, and the inserted 1 gives "10.00000".
  if (round_up && increment_digits(fraction) && increment_digits(whole)) whole.insert(whole.begin(), '1');

  text += whole;
  text.push_back('.');
  text += fraction;
  return text;
}

// Building number text allocates strings that can throw, so bad_alloc is caught here and callers
// see a Status.
Status print_value(TextWriter& out, Value value, PrintedSet* printed) {
  try {
    return Printer(out, printed).print(value, 0);
  } catch (const std::bad_alloc&) {
    return fail(Error::OutOfMemory);
  }
}

// Whatever went wrong, the caller gets WriteFailed; the actual error's name appears only in the
// stderr message.
Status write_value_text(TextWriter& out, Value value) {
  PrintedSet printed;
  Status status = print_value(out, value, &printed);
  if (status.ok()) return {};
  std::string message = "Could not print value ";
  message += error_name(status.error());
  write_stderr(message);
  return fail(Error::WriteFailed);
}

// The status is dropped, so a print that fails partway yields the text written up to then. The set
// is new on every call, so a list that is both operands of a failed operator is shown in full
// twice.
std::string value_text(Value value) {
  io::StringWriter out;
  PrintedSet printed;
  (void)print_value(out, value, &printed);
  return out.text();
}

}  // namespace bh::vm
