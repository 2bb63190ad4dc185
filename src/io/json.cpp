#include "io/json.h"

#include <optional>
#include <unordered_set>
#include <vector>

namespace bh::io {
namespace {

// Builds the document from the parser's events in one pass. Members are appended to an
// object's storage directly: the ordered object's own insert searches every earlier key,
// which makes a large object quadratic, so duplicates are found with one hash set per
// open object instead. The depth limit is checked as containers open: the parser and the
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
    Open& top = m_open.back();
    if (!top.keys.insert(name).second) return fail_with(Error::DuplicateField);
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
  struct Open {
    Json* value;
    std::unordered_set<std::string> keys;  // objects only
  };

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

std::optional<std::string> json_string(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<double> json_number(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<std::int64_t> json_integer(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_unsigned()) {
    auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  return std::nullopt;
}

std::optional<bool> json_bool(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace bh::io
