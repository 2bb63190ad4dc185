// The story save's JSON reader: a recursive descent over the text, bounded in depth, that
// appends nodes to the document's flat arrays. A container's children are gathered on a
// scratch stack while it is open and copied next to each other when it closes.

#include "runner/save_json.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "io/hash.h"
#include "io/utf8.h"

namespace bh::runner {

namespace {

// Up to this many members an object is searched linearly and checked for duplicates pair
// by pair; larger ones get a hash index.
constexpr std::uint32_t LINEAR_MEMBERS = 8;

// Takes ASCII digits only and ignores the locale, unlike std::isdigit, which also must not be
// given a negative char.
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The value of one hex digit in either case, or -1 for another character, which `hex4` turns into
// a SyntaxError.
int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The first slot to probe for a name. The mask replaces a remainder and works only while `size` is
// a power of two, as `index_members` makes it. Building and finding both start here, so they
// follow the same path.
std::uint32_t index_slot(std::string_view name, std::uint32_t size) noexcept {
  return static_cast<std::uint32_t>(io::wyhash(name)) & (size - 1);
}

}  // namespace

// Parses one text into a document it does not own. The grammar methods start at `m_position` and,
// on success, leave it just after what they read; `value`, `array` and `object` call each other
// and return the position of the node they added. After a failure the document may hold half-built
// containers, so `parse` drops it.
class JsonReader {
 public:
  JsonReader(std::string_view text, JsonDocument& document) noexcept : m_text(text), m_document(document) {}

  // Starts at depth 0, so the outermost container is level 1. A blank text fails inside `value`;
  // in `1 x` the x is left over and fails here.
  Status read() {
    BH_TRY_ASSIGN(m_document.m_root, value(0));
    skip_blanks();
    if (m_position != m_text.size()) return fail(Error::SyntaxError);
    return {};
  }

 private:
  bool at_end() const noexcept { return m_position >= m_text.size(); }
  // Has no bounds check of its own: callers must have ruled out `at_end` first.
  char peek() const noexcept { return m_text[m_position]; }

  void skip_blanks() noexcept {
    while (m_position < m_text.size()) {
      char c = m_text[m_position];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++m_position;
    }
  }

  // Hands out a position, not a reference: the push may move the whole node array, so no JsonNode
  // reference may be held across a call that can add a node.
  std::uint32_t add_node(const JsonNode& node) {
    m_document.m_nodes.push_back(node);
    return static_cast<std::uint32_t>(m_document.m_nodes.size() - 1);
  }

  // `depth` is the number of containers already open; only an array or object adds to it.
  Result<std::uint32_t> value(std::size_t depth) {
    skip_blanks();
    if (at_end()) return fail(Error::UnexpectedEndOfInput);
    switch (peek()) {
      case '{': return object(depth + 1);
      case '[': return array(depth + 1);
      case '"': {
        ++m_position;
        BH_TRY_ASSIGN(std::string_view text, string_text());
        JsonNode node;
        node.kind = JsonKind::string;
        node.text = text.data();
        node.count = static_cast<std::uint32_t>(text.size());
        return add_node(node);
      }
      case 't': return literal("true", JsonKind::boolean, true);
      case 'f': return literal("false", JsonKind::boolean, false);
      case 'n': return literal("null", JsonKind::null, false);
      // Whatever begins no other value lands here too, and `number` reports it when it finds no
      // digit. That also catches the bracket after the last comma in `[1,]`.
      default: return number();
    }
  }

  Result<std::uint32_t> literal(std::string_view word, JsonKind kind, bool boolean) {
    std::string_view rest = m_text.substr(m_position);
    // Compares only as far as the text reaches, so that `tru` at the end counts as cut short while
    // `trx` is a syntax error.
    std::size_t common = std::min(rest.size(), word.size());
    if (rest.substr(0, common) != word.substr(0, common)) return fail(Error::SyntaxError);
    if (common < word.size()) return fail(Error::UnexpectedEndOfInput);
    m_position += word.size();
    JsonNode node;
    node.kind = kind;
    node.boolean = boolean;
    return add_node(node);
  }

  // Walks the JSON grammar first and converts afterwards, because std::from_chars alone would
  // accept forms that JSON forbids, such as `.5` or `inf`.
  Result<std::uint32_t> number() {
    const std::size_t start = m_position;
    // Wants at least one digit, so `-x`, `1.` and `1e+` all fail.
    auto digits = [&]() -> Status {
      if (at_end()) return fail(Error::UnexpectedEndOfInput);
      if (!is_digit(peek())) return fail(Error::SyntaxError);
      while (!at_end() && is_digit(peek())) ++m_position;
      return {};
    };
    bool fraction = false;
    if (!at_end() && peek() == '-') ++m_position;
    if (at_end()) return fail(Error::UnexpectedEndOfInput);
    // A leading zero stands alone: of `012` only the 0 is read, and the caller then fails on the
    // 1.
    if (peek() == '0') {
      ++m_position;
    } else {
      BH_TRY(digits());
    }
    if (!at_end() && peek() == '.') {
      ++m_position;
      fraction = true;
      BH_TRY(digits());
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++m_position;
      fraction = true;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++m_position;
      BH_TRY(digits());
    }
    const std::size_t length = m_position - start;
    if (length > SAVE_VALUE_LIMIT) return fail(Error::ValueTooLong);
    const char* first = m_text.data() + start;
    const char* last = first + length;
    JsonNode node;
    if (!fraction) {
      std::int64_t integer = 0;
      auto parsed = std::from_chars(first, last, integer);
      // 9223372036854775807 still ends here as an integer; 9223372036854775808 is out of range and
      // goes on to the conversion below.
      if (parsed.ec == std::errc() && parsed.ptr == last) {
        node.kind = JsonKind::integer;
        node.integer = integer;
        return add_node(node);
      }
      // Past 64 bits the number is kept as a float.
    }
    double number = 0;
    auto parsed = std::from_chars(first, last, number);
    if (parsed.ptr != last) return fail(Error::SyntaxError);
    if (parsed.ec == std::errc::result_out_of_range) {
      // std::from_chars leaves `number` untouched when the value is out of range, so the result is
      // set by hand: 1e400 becomes infinity here, and 1e-400 is turned into zero by the loop.
      number = first[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
      // A tiny magnitude rounds to zero rather than to infinity.
      for (const char* p = first; p != last; ++p) {
        if (*p == 'e' || *p == 'E') {
          if (p + 1 != last && p[1] == '-') number = first[0] == '-' ? -0.0 : 0.0;
          break;
        }
      }
    }
    node.kind = JsonKind::number;
    node.number = number;
    return add_node(node);
  }

  // The text of a string whose opening quote has been read; leaves the position after the
  // closing quote.
  Result<std::string_view> string_text() {
    const std::size_t start = m_position;
    bool escaped = false;
    for (;;) {
      if (at_end()) return fail(Error::UnexpectedEndOfInput);
      const auto c = static_cast<unsigned char>(m_text[m_position]);
      if (c == '"') break;
      // JSON allows control characters only as escapes. Bytes from 0x80 up pass through as they
      // are.
      if (c < 0x20) return fail(Error::SyntaxError);
      // Steps over the backslash together with the character after it, so that an escaped quote
      // does not end the string and `decode` finds a character behind each backslash.
      if (c == '\\') {
        escaped = true;
        ++m_position;
        if (at_end()) return fail(Error::UnexpectedEndOfInput);
      }
      ++m_position;
    }
    const std::size_t length = m_position - start;
    ++m_position;
    if (length > SAVE_VALUE_LIMIT) return fail(Error::ValueTooLong);
    std::string_view raw = m_text.substr(start, length);
    if (!escaped) return raw;
    return decode(raw);
  }

  // Builds the text in a scratch string, then copies it into a block the document owns, because
  // the nodes and member names keep bare views of it.
  Result<std::string_view> decode(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      char c = raw[i];
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      // `string_text` has made sure that a character follows, so this does not run past the end.
      char e = raw[++i];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          BH_TRY_ASSIGN(char32_t unit, hex4(raw, i + 1));
          // Now at the fourth hex digit; the loop's own step moves past it.
          i += 4;
          char32_t code_point = unit;
          if (unit >= 0xD800 && unit <= 0xDBFF && i + 6 < raw.size() && raw[i + 1] == '\\' && raw[i + 2] == 'u') {
            auto low = hex4(raw, i + 3);
            if (low.ok() && *low >= 0xDC00 && *low <= 0xDFFF) {
              code_point = 0x10000 + ((unit - 0xD800) << 10) + (*low - 0xDC00);
              i += 6;
            }
          }
          // A lone surrogate has no UTF-8 form and becomes the replacement character.
          if (code_point >= 0xD800 && code_point <= 0xDFFF) code_point = io::REPLACEMENT_CHARACTER;
          io::utf8_append(out, code_point);
          break;
        }
        default: return fail(Error::SyntaxError);
      }
    }
    auto block = std::make_unique<char[]>(out.size() == 0 ? 1 : out.size());
    std::memcpy(block.get(), out.data(), out.size());
    std::string_view text(block.get(), out.size());
    // Moving the pointer leaves the characters where they are, so `text` stays valid when
    // `m_decoded` grows or the document is moved.
    m_document.m_decoded.push_back(std::move(block));
    return text;
  }

  // Reads exactly four digits, the highest first: `00e9` gives 0xE9. Fewer than four before the
  // end of the string is a SyntaxError, since the string itself was closed.
  static Result<char32_t> hex4(std::string_view raw, std::size_t at) {
    if (at + 4 > raw.size()) return fail(Error::SyntaxError);
    char32_t unit = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      int digit = hex_value(raw[at + k]);
      if (digit < 0) return fail(Error::SyntaxError);
      unit = unit * 16 + static_cast<char32_t>(digit);
    }
    return unit;
  }

  Result<std::uint32_t> array(std::size_t depth) {
    // Level 256 still passes; the 257th fails before anything inside it is read, which bounds the
    // recursion.
    if (depth > SAVE_NESTING_LIMIT) return fail(Error::SyntaxError);
    ++m_position;
    // Reserves the container's node before its children add theirs; it is filled in once the
    // closing bracket is read.
    const std::uint32_t position = add_node(JsonNode{});
    // Open arrays share one stack. A nested array cuts it back to its own base before it returns,
    // so whatever lies above `base` at the closing bracket belongs to this array.
    const std::size_t base = m_item_stack.size();
    skip_blanks();
    if (!at_end() && peek() == ']') {
      ++m_position;
    } else {
      for (;;) {
        BH_TRY_ASSIGN(std::uint32_t item, value(depth));
        m_item_stack.push_back(item);
        skip_blanks();
        if (at_end()) return fail(Error::UnexpectedEndOfInput);
        char c = m_text[m_position++];
        if (c == ']') break;
        if (c != ',') return fail(Error::SyntaxError);
      }
    }
    auto& items = m_document.m_items;
    // Taken only now: reading the children adds nodes and may move the array, which would leave an
    // earlier reference dangling.
    JsonNode& node = m_document.m_nodes[position];
    node.kind = JsonKind::array;
    node.first = static_cast<std::uint32_t>(items.size());
    node.count = static_cast<std::uint32_t>(m_item_stack.size() - base);
    items.insert(items.end(), m_item_stack.begin() + static_cast<std::ptrdiff_t>(base), m_item_stack.end());
    m_item_stack.resize(base);
    return position;
  }

  // Works like `array`, with name and value pairs on a stack of their own. In `{"a":1,}` the brace
  // after the comma is not a quote, so it fails.
  Result<std::uint32_t> object(std::size_t depth) {
    if (depth > SAVE_NESTING_LIMIT) return fail(Error::SyntaxError);
    ++m_position;
    const std::uint32_t position = add_node(JsonNode{});
    const std::size_t base = m_member_stack.size();
    skip_blanks();
    if (!at_end() && peek() == '}') {
      ++m_position;
    } else {
      for (;;) {
        skip_blanks();
        if (at_end()) return fail(Error::UnexpectedEndOfInput);
        if (peek() != '"') return fail(Error::SyntaxError);
        ++m_position;
        BH_TRY_ASSIGN(std::string_view name, string_text());
        skip_blanks();
        if (at_end()) return fail(Error::UnexpectedEndOfInput);
        if (peek() != ':') return fail(Error::SyntaxError);
        ++m_position;
        BH_TRY_ASSIGN(std::uint32_t member, value(depth));
        m_member_stack.push_back(JsonMember{name, member});
        skip_blanks();
        if (at_end()) return fail(Error::UnexpectedEndOfInput);
        char c = m_text[m_position++];
        if (c == '}') break;
        if (c != ',') return fail(Error::SyntaxError);
      }
    }
    auto& members = m_document.m_members;
    const auto first = static_cast<std::uint32_t>(members.size());
    const auto count = static_cast<std::uint32_t>(m_member_stack.size() - base);
    members.insert(members.end(), m_member_stack.begin() + static_cast<std::ptrdiff_t>(base), m_member_stack.end());
    m_member_stack.resize(base);
    JsonNode& node = m_document.m_nodes[position];
    node.kind = JsonKind::object;
    node.first = first;
    node.count = count;
    // Needs the members in their final place and the node's `first` and `count` set. It adds no
    // nodes, so the reference stays good.
    BH_TRY(index_members(node));
    return position;
  }

  // Fails with DuplicateField when two members share a name; gives a large object its
  // hash index on the way.
  Status index_members(JsonNode& node) {
    const JsonMember* members = m_document.m_members.data() + node.first;
    if (node.count <= LINEAR_MEMBERS) {
      for (std::uint32_t i = 1; i < node.count; ++i) {
        for (std::uint32_t j = 0; j < i; ++j) {
          if (members[i].name == members[j].name) return fail(Error::DuplicateField);
        }
      }
      return {};
    }
    // At least two slots per member, rounded up to a power of two: 9 members need 18 and get 32.
    // The slots left empty are what ends a probe, here and in `find`.
    std::uint32_t size = 16;
    while (size < node.count * 2u) size *= 2;
    auto& index = m_document.m_index;
    // Kept as an offset because large objects share `m_index`, which may move as it grows; `slots`
    // is taken after the resize for the same reason.
    node.index_first = static_cast<std::uint32_t>(index.size());
    node.index_size = size;
    index.resize(index.size() + size, 0);
    std::uint32_t* slots = index.data() + node.index_first;
    for (std::uint32_t i = 0; i < node.count; ++i) {
      std::uint32_t slot = index_slot(members[i].name, size);
      // Linear probing that wraps at the end of the table. An equal name placed earlier lies on
      // this path before the first empty slot, so duplicates cannot slip by.
      while (slots[slot] != 0) {
        if (members[slots[slot] - 1].name == members[i].name) return fail(Error::DuplicateField);
        slot = (slot + 1) & (size - 1);
      }
      slots[slot] = i + 1;
    }
    return {};
  }

  std::string_view m_text;
  std::size_t m_position = 0;
  JsonDocument& m_document;
  std::vector<std::uint32_t> m_item_stack;
  std::vector<JsonMember> m_member_stack;
};

// Hands back the document only when the whole text was read. Exceptions from the containers become
// OutOfMemory here, so callers deal with a Result alone.
Result<JsonDocument> JsonDocument::parse(std::string_view text) {
  // Positions are 32-bit; no save comes near 4 GiB.
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) return fail(Error::ValueTooLong);
  JsonDocument document;
  try {
    // A guess of one node per 16 bytes to save regrowth; the array still grows when a text holds
    // more.
    document.m_nodes.reserve(text.size() / 16 + 16);
    JsonReader reader(text, document);
    BH_TRY(reader.read());
  } catch (const std::bad_alloc&) {
    return fail(Error::OutOfMemory);
  } catch (const std::length_error&) {
    return fail(Error::OutOfMemory);
  }
  return document;
}

std::span<const std::uint32_t> JsonDocument::items(const JsonNode& array) const noexcept {
  if (!array.is(JsonKind::array)) return {};
  return {m_items.data() + array.first, array.count};
}

std::span<const JsonMember> JsonDocument::members(const JsonNode& object) const noexcept {
  if (!object.is(JsonKind::object)) return {};
  return {m_members.data() + object.first, object.count};
}

// The pointer leads into the document's node array, so it must not be used after the document is
// gone.
const JsonNode* JsonDocument::find(const JsonNode& object, std::string_view name) const noexcept {
  if (!object.is(JsonKind::object)) return nullptr;
  const JsonMember* members = m_members.data() + object.first;
  if (object.index_size == 0) {
    for (std::uint32_t i = 0; i < object.count; ++i) {
      if (members[i].name == name) return &m_nodes[members[i].value];
    }
    return nullptr;
  }
  const std::uint32_t* slots = m_index.data() + object.index_first;
  // Follows the probe path of `index_members`, so the first empty slot proves that the name is not
  // there.
  for (std::uint32_t slot = index_slot(name, object.index_size); slots[slot] != 0;
       slot = (slot + 1) & (object.index_size - 1)) {
    const JsonMember& member = members[slots[slot] - 1];
    if (member.name == name) return &m_nodes[member.value];
  }
  return nullptr;
}

}  // namespace bh::runner
