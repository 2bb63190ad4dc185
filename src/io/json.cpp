#include "io/json.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace bh::io {
namespace {

// The key positions of one large object, by key hash: open addressing in one array, so
// looking a key up costs no allocation and touches one or two cache lines.
class KeyIndex {
 public:
  void add(std::size_t hash, std::size_t position) {
    if ((m_used + 1) * 2 > m_slots.size()) grow();
    place(Slot{hash, position + 1});
    ++m_used;
  }

  // Whether a member with this hash passes `same` (given its position).
  template <typename Same>
  bool contains(std::size_t hash, Same same) const {
    if (m_slots.empty()) return false;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = m_slots[at];
      if (slot.position_plus_one == 0) return false;
      if (slot.hash == hash && same(slot.position_plus_one - 1)) return true;
    }
  }

 private:
  struct Slot {
    std::size_t hash = 0;
    std::size_t position_plus_one = 0;  // 0: empty
  };

  void place(Slot slot) {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = slot.hash & mask;
    while (m_slots[at].position_plus_one != 0) at = (at + 1) & mask;
    m_slots[at] = slot;
  }

  void grow() {
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    for (const Slot& slot : old) {
      if (slot.position_plus_one != 0) place(slot);
    }
  }

  std::vector<Slot> m_slots;  // a power of two in size, at most half full
  std::size_t m_used = 0;
};

// Builds the document from the parser's events in one pass. Members are appended to an
// object's storage directly: the ordered object's own insert searches every earlier key,
// which makes a large object quadratic. Duplicates are found by comparing with the few
// keys of a small object, and through a hash index of member positions once an object
// grows past that. The depth limit is checked as containers open: the parser and the
// document's destructor recurse per level, so a hostile file of a few hundred kilobytes
// of "[" would otherwise overflow the stack.
class DocumentBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool value) { return add(Json(value)); }
  bool number_integer(number_integer_t value) { return add(Json(value)); }
  bool number_unsigned(number_unsigned_t value) { return add(Json(value)); }
  bool number_float(number_float_t value, const string_t&) { return add(Json(value)); }
  bool string(string_t& value) { return add(Json(std::move(value))); }
  bool binary(binary_t&) { return fail_with(Error::SyntaxError); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(string_t& name) {
    if (has_key(m_open.back(), name)) return fail_with(Error::DuplicateField);
    m_key = std::move(name);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return fail_with(Error::SyntaxError);
  }

  Result<Json> result() && {
    if (m_error) return fail(*m_error);
    return std::move(m_root);
  }

 private:
  // Objects up to this size are searched key by key; larger ones get an index.
  static constexpr std::size_t SMALL_OBJECT = 16;

  struct Open {
    Json* value;
    std::unique_ptr<KeyIndex> index;  // objects past SMALL_OBJECT members only
  };

  static std::size_t key_hash(const std::string& key) noexcept { return std::hash<std::string>{}(key); }

  // Whether the open object already has a member named `name`.
  static bool has_key(Open& top, const std::string& name) {
    const auto& members = top.value->get_ref<Json::object_t&>();
    if (!top.index) {
      for (const auto& member : members) {
        if (member.first == name) return true;
      }
      if (members.size() < SMALL_OBJECT) return false;
      top.index = std::make_unique<KeyIndex>();
      for (std::size_t i = 0; i < members.size(); ++i) top.index->add(key_hash(members.begin()[i].first), i);
      return false;
    }
    return top.index->contains(key_hash(name),
                               [&](std::size_t position) { return members.begin()[position].first == name; });
  }

  bool fail_with(Error error) {
    if (!m_error) m_error = error;
    return false;
  }

  // Places a value where the parser stands: the root, the next item of the open array, or
  // the member of the open object under the key just read. Returns where it went.
  Json* place(Json&& value) {
    if (m_open.empty()) {
      m_root = std::move(value);
      return &m_root;
    }
    Json& container = *m_open.back().value;
    if (container.is_array()) {
      auto& items = container.get_ref<Json::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    auto& members = container.get_ref<Json::object_t&>();
    members.emplace_back(std::move(m_key), std::move(value));
    if (m_open.back().index) m_open.back().index->add(key_hash(members.back().first), members.size() - 1);
    return &members.back().second;
  }

  bool add(Json&& value) {
    place(std::move(value));
    return true;
  }

  // The open containers' storage never moves while they are open: only the innermost one
  // grows, and its parent is not touched until it closes.
  bool open(Json&& container) {
    if (m_open.size() >= MAX_JSON_DEPTH) return fail_with(Error::SyntaxError);
    m_open.push_back(Open{place(std::move(container)), {}});
    return true;
  }

  bool close() {
    m_open.pop_back();
    return true;
  }

  Json m_root;
  std::vector<Open> m_open;
  std::string m_key;
  std::optional<Error> m_error;
};

}  // namespace

Result<Json> parse_json_strict(std::string_view text) {
  DocumentBuilder builder;
  (void)Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true);
  return std::move(builder).result();
}

std::string dump_json(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the bytes not yet copied: plain text is copied in runs
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out.push_back(HEX[c >> 4]);
        out.push_back(HEX[c & 15]);
        break;
    }
  }
  out.append(text, run, std::string_view::npos);
  out.push_back('"');
}

}  // namespace bh::io
