#pragma once
// The generic JSON tree a story save is read into. Saves are large (a global per variable
// and visit counter, a record per object, a value per list item) and read whole before a
// story starts, so the tree is flat: every node lives in one array, the items of an array
// and the members of an object in two more, each container's children side by side.
// Texts without escapes are views into the input, which must outlive the document.
//
// Reading is strict: a member name given twice in one object fails with DuplicateField, a
// text or number longer than 4,194,304 bytes with ValueTooLong, text that is not JSON
// (trailing bytes after the value included) with SyntaxError, text that ends early with
// UnexpectedEndOfInput, and containers nested deeper than 256 levels with SyntaxError, so
// hostile input never runs the reader out of stack. Numbers written without ".", "e" or
// "E" are integers when they fit in 64 bits; all others are floats.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/result.h"

namespace bh::runner {

inline constexpr std::size_t SAVE_VALUE_LIMIT = 4'194'304;
inline constexpr std::size_t SAVE_NESTING_LIMIT = 256;

enum class JsonKind : std::uint8_t { null, boolean, integer, number, string, array, object };

struct JsonNode {
  JsonKind kind = JsonKind::null;
  bool boolean = false;
  std::uint32_t count = 0;  // array items, object members, or the bytes of a string
  std::uint32_t first = 0;  // position of the first item or member
  // Objects with many members carry a hash index over them: first slot and slot count.
  std::uint32_t index_first = 0;
  std::uint32_t index_size = 0;
  union {
    std::int64_t integer = 0;
    double number;
    const char* text;
  };

  bool is(JsonKind k) const noexcept { return kind == k; }
  std::string_view string() const noexcept { return kind == JsonKind::string ? std::string_view(text, count) : std::string_view(); }
};

struct JsonMember {
  std::string_view name;
  std::uint32_t value = 0;  // node position
};

class JsonDocument {
 public:
  static Result<JsonDocument> parse(std::string_view text);

  const JsonNode& root() const noexcept { return m_nodes[m_root]; }
  const JsonNode& node(std::uint32_t position) const noexcept { return m_nodes[position]; }
  // The items of an array (node positions); empty for anything else.
  std::span<const std::uint32_t> items(const JsonNode& array) const noexcept;
  // The members of an object in document order; empty for anything else.
  std::span<const JsonMember> members(const JsonNode& object) const noexcept;
  // The member of that name, or null (also when the node is not an object).
  const JsonNode* find(const JsonNode& object, std::string_view name) const noexcept;

 private:
  friend class JsonReader;
  std::vector<JsonNode> m_nodes;
  std::vector<std::uint32_t> m_items;
  std::vector<JsonMember> m_members;
  std::vector<std::uint32_t> m_index;  // member position + 1 per slot, 0 when empty
  // Decoded texts of strings with escapes; each block keeps its address.
  std::vector<std::unique_ptr<char[]>> m_decoded;
  std::uint32_t m_root = 0;
};

}  // namespace bh::runner
