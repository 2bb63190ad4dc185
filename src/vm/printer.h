#pragma once
// The text form of story values, as `print` writes it and runtime errors show operands:
// numbers with five decimals, strings unquoted, collections as List{...}, Set{...} and
// Map{k:v, ...}, instances one field per line, functions as their disassembly.
//
// Lists, maps, sets and instances are tracked by object id while one value prints: the
// second appearance of the same object anywhere in the printing is written "CIRCULAR",
// which also ends cycles. Nesting deeper than MAX_PRINT_DEPTH collections is written
// "..." so that hostile data cannot exhaust the native stack.

#include <cstddef>
#include <string>
#include <unordered_set>

#include "io/result.h"
#include "vm/value.h"
#include "vm/writer.h"

namespace bh::vm {

inline constexpr std::size_t MAX_PRINT_DEPTH = 256;

// The ids of the collections and instances already printed; the printer only adds.
class PrintedSet {
 public:
  // True when the id was new. OutOfMemory when the set cannot grow.
  Result<bool> insert(const ObjectId& id) noexcept;
  bool contains(const ObjectId& id) const noexcept { return m_ids.contains(id); }
  std::size_t size() const noexcept { return m_ids.size(); }

 private:
  struct Hash {
    std::size_t operator()(const ObjectId& id) const noexcept;
  };
  std::unordered_set<ObjectId, Hash> m_ids;
};

// Writes the value's text form. With no printed set nothing is tracked and a value that
// contains itself is cut off only by the depth limit. Errors: the writer's, or OutOfMemory
// from the printed set; what was written stays written.
Status print_value(TextWriter& out, Value value, PrintedSet* printed);

// Prints the value with a fresh printed set. On failure it reports "Could not print value "
// and the error's name on standard error and returns WriteFailed.
Status write_value_text(TextWriter& out, Value value);

// The value's text form as a string (tests, messages); failures leave what was written.
std::string value_text(Value value);

// A number as the printer writes it: the shortest decimal form that reads back as the same
// single-precision value, rounded half-up to exactly five decimals, in plain notation
// ("3.00000", "-0.00000", "10000000000.00000"); "nan" and "inf" with their sign.
std::string format_number_fixed(float number);

}  // namespace bh::vm
