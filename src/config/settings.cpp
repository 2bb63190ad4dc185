// Reading and writing settings.json.
//
// The reader is strict about types and lenient about presence: a missing key takes its
// default, an unknown key is skipped, but a value of the wrong kind anywhere fails the
// whole file, so a half-understood file never mixes with defaults. The writer produces
// one fixed layout so that the file diffs cleanly between saves.

#include "config/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <variant>

#include "config/json_values.h"
#include "config/settings_table.h"
#include "io/config_home.h"
#include "io/file_util.h"
#include "io/json.h"
#include "io/log.h"
#include "io/paths.h"
#include "io/out_of_memory.h"

namespace bh::config {
namespace {

using io::Json;
using json_values::read_bool;
using json_values::read_float;
using json_values::read_integer;
using json_values::read_text;

constexpr std::string_view SETTINGS_FILE = "settings.json";

// The one set of defaults used throughout: returned when no file can be used, and substituted for
// numbers that cannot be written or clamped.
const Settings DEFAULTS{};
// Shared by the whole process and handed out by reference through live_settings().
LiveSettings g_live_settings;

// Reads a whole number from 0 to max. The cast checks nothing itself, so max must not exceed what
// T can hold.
template <typename T>
Status read_unsigned_into(const Json& value, std::int64_t max, T& out) {
  BH_TRY_ASSIGN(std::int64_t number, read_integer(value, 0, max));
  out = static_cast<T>(number);
  return {};
}

Status read_bool_into(const Json& value, bool& out) {
  BH_TRY_ASSIGN(out, read_bool(value));
  return {};
}

// Accepts a mode by name, as one of the numbers 0 to 2, or as one of those digits in a string. A
// JSON kind that can never be a mode is UnexpectedToken; a string or number that matches none is
// InvalidEnumTag.
Result<DiagnosticPeekMode> read_peek_mode(const Json& value) {
  if (value.is_null() || value.is_boolean() || value.is_array() || value.is_object()) {
    return fail(Error::UnexpectedToken);
  }
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    // The names come from the function the writer uses, so a saved mode reads back as the same
    // mode.
    for (auto mode : {DiagnosticPeekMode::off, DiagnosticPeekMode::error_only, DiagnosticPeekMode::warn_and_error}) {
      if (text == diagnostic_peek_mode_name(mode)) return mode;
    }
    if (text == "0") return DiagnosticPeekMode::off;
    if (text == "1") return DiagnosticPeekMode::error_only;
    if (text == "2") return DiagnosticPeekMode::warn_and_error;
    return fail(Error::InvalidEnumTag);
  }
  // The limit is tested before the cast, so a larger number never becomes a mode value. Negative
  // and fractional numbers are not unsigned and fall through to the error.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= 2) {
    return static_cast<DiagnosticPeekMode>(value.get<std::uint64_t>());
  }
  return fail(Error::InvalidEnumTag);
}

Result<HotkeyOverride> read_hotkey_override(const Json& value) {
  if (!value.is_object()) return fail(Error::UnexpectedToken);
  HotkeyOverride item;
  // Presence is tracked apart from the value, because an action that is present may still be an
  // empty text.
  bool has_action = false;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& key = it.key();
    const Json& member = it.value();
    // Only the action is required. Absent members keep the initial values of HotkeyOverride, and
    // unknown names are skipped.
    if (key == "action") {
      BH_TRY_ASSIGN(item.action, read_text(member));
      has_action = true;
    } else if (key == "char") {
      BH_TRY(read_unsigned_into(member, 255, item.key));
    } else if (key == "ctrl") {
      BH_TRY(read_bool_into(member, item.ctrl));
    } else if (key == "shift") {
      BH_TRY(read_bool_into(member, item.shift));
    } else if (key == "alt") {
      BH_TRY(read_bool_into(member, item.alt));
    } else if (key == "gui") {
      BH_TRY(read_bool_into(member, item.gui));
    }
  }
  if (!has_action) return fail(Error::MissingField);
  return item;
}

Result<HelperVisibilityOverride> read_helper_override(const Json& value) {
  if (!value.is_object()) return fail(Error::UnexpectedToken);
  HelperVisibilityOverride item;
  bool has_action = false;
  bool has_hidden = false;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it.key() == "action") {
      BH_TRY_ASSIGN(item.action, read_text(it.value()));
      has_action = true;
    } else if (it.key() == "hidden") {
      BH_TRY(read_bool_into(it.value(), item.hidden));
      has_hidden = true;
    }
  }
  // Both members are required here, so {"action": "x"} alone is a MissingField.
  if (!has_action || !has_hidden) return fail(Error::MissingField);
  return item;
}

// Calls the reader on each element in array order and stops at the first failure. Items appended
// before it stay in the list, but parse_settings_json then drops the whole Settings.
template <typename Item, typename Reader>
Status read_list(const Json& value, std::vector<Item>& out, Reader reader) {
  if (!value.is_array()) return fail(Error::UnexpectedToken);
  for (const Json& element : value) {
    BH_TRY_ASSIGN(Item item, reader(element));
    out.push_back(std::move(item));
  }
  return {};
}

// One value of a row's type, by the typed-reading rules.
template <typename T>
Result<T> read_value(const Json& value) {
  // The branch is chosen at compile time from the member's type, so a new kind of setting needs
  // its own branch unless it is an integer.
  if constexpr (std::is_same_v<T, bool>) {
    return read_bool(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return read_text(value);
  } else if constexpr (std::is_same_v<T, float>) {
    return read_float(value);
  } else if constexpr (std::is_same_v<T, DiagnosticPeekMode>) {
    return read_peek_mode(value);
  } else {
    // Only the limits of the type apply here; for a one-byte unsigned member, 300 fails the file.
    // A value that fits the type but lies outside its row's range is corrected later by
    // clamp_settings.
    BH_TRY_ASSIGN(std::int64_t number,
                  read_integer(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    return static_cast<T>(number);
  }
}

Status read_member(Settings& s, const std::string& key, const Json& value) {
  // Single values are found through the row table. The two override lists have no row and are
  // matched by name below.
  if (const SettingRow* row = find_setting_row(key)) {
    return std::visit(
        [&](auto member) -> Status {
          // The visited pointer to member supplies both the destination and the type that selects
          // read_value.
          BH_TRY_ASSIGN(s.*member, read_value<std::remove_cvref_t<decltype(s.*member)>>(value));
          return {};
        },
        row->member);
  }
  if (key == "hotkey_overrides") return read_list(value, s.hotkey_overrides, read_hotkey_override);
  if (key == "helper_visibility_overrides") {
    return read_list(value, s.helper_visibility_overrides, read_helper_override);
  }
  return {};  // a key that names no field is skipped with its value
}

// An empty text counts as blank. The four characters tested are the whitespace that JSON allows.
bool is_blank(std::string_view text) noexcept {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

// Emits the members of one object, each on its own line at `indent`, with the commas
// between them.
class ObjectWriter {
 public:
  // The caller has already written the opening brace and must keep the string alive, as only a
  // reference is held. The indent must be at least 2, because close() subtracts 2 from an unsigned
  // count.
  ObjectWriter(std::string& out, int indent) : m_out(out), m_indent(static_cast<std::size_t>(indent)) {}

  // Returns the output string so that the value can be appended straight after the colon. Exactly
  // one value must follow before the next key or close().
  std::string& key(std::string_view name) {
    // The comma goes in front of each member but the first, so no member has to know whether
    // another follows.
    m_out += m_first ? "\n" : ",\n";
    m_first = false;
    m_out.append(m_indent, ' ');
    io::append_json_string(m_out, name);
    m_out += ": ";
    return m_out;
  }
  void number(std::string_view name, std::int64_t value) { key(name) += std::to_string(value); }
  void boolean(std::string_view name, bool value) { key(name) += value ? "true" : "false"; }
  void text(std::string_view name, std::string_view value) {
    key(name);
    // The indent is passed on because a text that is not valid UTF-8 becomes an array over several
    // lines, whose closing bracket lines up with this key.
    json_values::append_json_text(m_out, value, static_cast<int>(m_indent));
  }
  void close() {
    m_out += "\n";
    m_out.append(m_indent - 2, ' ');
    m_out += "}";
  }

 private:
  std::string& m_out;
  std::size_t m_indent;
  bool m_first = true;
};

// The numbers a row may clamp: every number but a truth value.
template <typename T>
constexpr bool is_number = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

// One row's member in the file's form; `fallback` is its default.
template <typename T>
void write_value(ObjectWriter& out, std::string_view key, const T& value, const T& fallback) {
  // The truth value and the mode need branches ahead of the last one, which would write both as
  // bare integers.
  if constexpr (std::is_same_v<T, bool>) {
    out.boolean(key, value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    out.text(key, value);
  } else if constexpr (std::is_same_v<T, DiagnosticPeekMode>) {
    out.text(key, diagnostic_peek_mode_name(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    // A number that is not finite cannot be written as JSON; the default stands in.
    out.key(key) += json_values::format_plain_number(std::isfinite(value) ? value : fallback);
  } else {
    out.number(key, static_cast<std::int64_t>(value));
  }
}

// The indents are fixed for a list directly inside the top object: item braces at 4, their members
// at 6, the closing bracket at 2.
template <typename Item, typename WriteItem>
void write_list(std::string& out, const std::vector<Item>& items, WriteItem write_item) {
  out += "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += i == 0 ? "\n    {" : ",\n    {";
    // A new writer for each item restarts the comma handling, so the first member of each object
    // gets none.
    ObjectWriter item(out, 6);
    write_item(item, items[i]);
    item.close();
  }
  out += "\n  ]";
}

// No directory gives no path; loading then falls back to the defaults and writing fails.
std::optional<std::string> settings_path(const std::optional<std::string>& config_dir) {
  if (!config_dir) return std::nullopt;
  return io::path_join(*config_dir, SETTINGS_FILE);
}

template <typename T>
void clamp_key(std::string_view key, T& value, T low, T high) {
  // A value in range returns without a log line. With limits 8 and 72, 100 is reported and becomes
  // 72.
  if (value >= low && value <= high) return;
  T clamped = value < low ? low : high;
  // The unary plus promotes one-byte integers to int, so that they are logged as numbers and not
  // as characters.
  io::log_warning(io::LogScope::settings, "settings.json {} {} out of range {}..{}; using {}", key, +value, +low, +high,
                  +clamped);
  value = clamped;
}

}  // namespace

std::string_view diagnostic_peek_mode_name(DiagnosticPeekMode mode) noexcept {
  switch (mode) {
    case DiagnosticPeekMode::off: return "off";
    case DiagnosticPeekMode::error_only: return "error_only";
    case DiagnosticPeekMode::warn_and_error: return "warn_and_error";
  }
  // Reached only by a value that is none of the enumerators; the name returned is still one that
  // read_peek_mode accepts.
  return "error_only";
}

const Settings& default_settings() noexcept { return DEFAULTS; }

Result<Settings> parse_settings_json(std::string_view text) {
  // Blank text is told apart before the parser runs, so it has the same error whatever the parser
  // would report.
  if (is_blank(text)) return fail(Error::UnexpectedEndOfInput);
  return io::out_of_memory_boundary([&]() -> Result<Settings> {
    BH_TRY_ASSIGN(Json document, io::parse_json_strict(text));
    // An array or a bare number is valid JSON but holds no named settings.
    if (!document.is_object()) return fail(Error::UnexpectedToken);
    // Starts from the defaults, so keys absent from the document keep them. The first member that
    // fails ends the parse and the partly filled object is dropped. Ranges are not applied here;
    // load_settings does that afterwards.
    Settings settings;
    for (auto it = document.begin(); it != document.end(); ++it) BH_TRY(read_member(settings, it.key(), it.value()));
    return settings;
  });
}

std::string format_settings_json(const Settings& s) {
  std::string out = "{";
  ObjectWriter top(out, 2);
  // The order of the table is the order in the file. Rows at their default are written too.
  for (const SettingRow& row : SETTING_ROWS) {
    std::visit([&](auto member) { write_value(top, row.key, s.*member, DEFAULTS.*member); }, row.member);
  }
  // An empty list is left out together with its key.
  if (!s.hotkey_overrides.empty()) {
    // The string that top.key returns is the one top itself writes to, so the list lands right
    // after its key. top must not be used again until write_list has closed the bracket.
    write_list(top.key("hotkey_overrides"), s.hotkey_overrides, [](ObjectWriter& item, const HotkeyOverride& o) {
      item.text("action", o.action);
      item.number("char", o.key);
      item.boolean("ctrl", o.ctrl);
      item.boolean("shift", o.shift);
      item.boolean("alt", o.alt);
      item.boolean("gui", o.gui);
    });
  }
  if (!s.helper_visibility_overrides.empty()) {
    write_list(top.key("helper_visibility_overrides"), s.helper_visibility_overrides,
               [](ObjectWriter& item, const HelperVisibilityOverride& o) {
                 item.text("action", o.action);
                 item.boolean("hidden", o.hidden);
               });
  }
  top.close();
  return out;
}

void clamp_settings(Settings& s) {
  for (const SettingRow& row : SETTING_ROWS) {
    // A row without a range accepts whatever its type can hold.
    if (!row.range) continue;
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(s.*member)>;
          // The lambda is compiled for every member type in the variant, so strings, modes and
          // truth values must be excluded at compile time.
          if constexpr (is_number<T>) {
            if constexpr (std::is_floating_point_v<T>) {
              // NaN fails both comparisons in clamp_key and would come out as the high limit, so
              // the default replaces it first.
              if (std::isnan(s.*member)) s.*member = DEFAULTS.*member;
            }
            clamp_key(row.key, s.*member, static_cast<T>(row.range->low), static_cast<T>(row.range->high));
          }
        },
        row.member);
  }
}

Settings load_settings(io::Io& io, const std::optional<std::string>& config_dir) {
  std::optional<std::string> path = settings_path(config_dir);
  if (!path) return DEFAULTS;
  // A file that is there but cannot be used is kept aside: the defaults that stand in
  // are written at the next save, and must not destroy what the user wrote.
  Result<std::string> text = io::read_config_file(io, *path, io::LogScope::settings);
  if (!text) {
    // A missing file is the normal first start: no warning, and nothing to set aside.
    if (text.error() == Error::FileNotFound) return DEFAULTS;
    // A refused file is not reported at this point, but like any other read failure it goes on to
    // be set aside.
    if (!io::is_refused_config_file(text.error())) {
      io::log_warning(io::LogScope::settings, "read {} failed: {}", *path, error_name(text.error()));
    }
    io::set_aside_unusable_file(io, *path, io::LogScope::settings);
    return DEFAULTS;
  }
  Result<Settings> parsed = parse_settings_json(*text);
  if (!parsed) {
    io::log_warning(io::LogScope::settings, "parse settings.json failed: {}", error_name(parsed.error()));
    io::set_aside_unusable_file(io, *path, io::LogScope::settings);
    return DEFAULTS;
  }
  // Clamping follows a successful parse, so a number out of range costs only that one value and
  // not the whole file.
  clamp_settings(*parsed);
  return std::move(parsed).value();
}

Settings load_settings(io::Io& io) { return load_settings(io, io::config_dir()); }

void ensure_config_dir(io::Io& io, const std::optional<std::string>& config_dir) {
  if (!config_dir) {
    io::log_warning(io::LogScope::project, "no config home (HOME/APPDATA not set)");
    return;
  }
  // A failure is logged and not returned; callers carry on, and a later write reports its own
  // result.
  Status made = io.make_path(*config_dir);
  if (!made) io::log_warning(io::LogScope::project, "create {} failed: {}", *config_dir, error_name(made.error()));
}

void ensure_config_dir(io::Io& io) { ensure_config_dir(io, io::config_dir()); }

Status write_settings_json(io::Io& io, const std::optional<std::string>& config_dir, const Settings& settings) {
  // The directory has to exist before the file can be written into it.
  ensure_config_dir(io, config_dir);
  std::optional<std::string> path = settings_path(config_dir);
  // ensure_config_dir has already logged the missing directory; this error tells the caller that
  // nothing was saved.
  if (!path) return fail(Error::FileNotFound);
  // The complete text is built before the write begins. Values are saved as given, without
  // clamping.
  return io::write_file_atomic(io, *path, format_settings_json(settings), io::LogScope::settings,
                              io::WriteTarget::replace, io::LogLevel::warning);
}

Status write_settings_json(io::Io& io, const Settings& settings) { return write_settings_json(io, io::config_dir(), settings); }

// Resets to the defaults instead of leaving the object empty, so it can still be read or reused
// afterwards.
void deinit_settings(Settings& settings) { settings = DEFAULTS; }

LiveSettings& live_settings() noexcept { return g_live_settings; }

// A linear search returning a pointer into the table itself. The result is null for any key
// without a row, which includes the two override lists.
const SettingRow* find_setting_row(std::string_view key) noexcept {
  for (const SettingRow& row : SETTING_ROWS) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

void copy_setting_into_live(const SettingRow& row, const Settings& from, LiveSettings& to) {
  // Rows without a live counterpart exist only in the file settings.
  if (!row.live) return;
  std::visit(
      [&](auto source, auto target) {
        using T = std::remove_cvref_t<decltype(from.*source)>;
        // Visiting two variants compiles every pairing of member types, and mismatched pairs must
        // compile to nothing. A row is therefore copied only if both its members have the same
        // type.
        if constexpr (std::is_same_v<T, std::remove_cvref_t<decltype(to.*target)>>) {
          T value = from.*source;
          if constexpr (is_number<T>) {
            // The range is applied again because these settings need not have passed through
            // clamp_settings. Unlike there, nothing is logged.
            if (row.range) value = std::clamp(value, static_cast<T>(row.range->low), static_cast<T>(row.range->high));
          } else if constexpr (std::is_same_v<T, DiagnosticPeekMode>) {
            // A mode past the last enumerator is replaced by off before it reaches the live
            // settings.
            if (static_cast<std::uint8_t>(value) > static_cast<std::uint8_t>(DiagnosticPeekMode::warn_and_error)) {
              value = DiagnosticPeekMode::off;
            }
          }
          to.*target = std::move(value);
        }
      },
      row.member, *row.live);
}

void copy_setting_from_live(const SettingRow& row, const LiveSettings& from, Settings& to) {
  if (!row.live) return;
  std::visit(
      [&](auto source, auto target) {
        using T = std::remove_cvref_t<decltype(from.*source)>;
        // The live member comes first in this visit, the reverse of the copy above. Values are
        // taken over as they are, with no clamping.
        if constexpr (std::is_same_v<T, std::remove_cvref_t<decltype(to.*target)>>) to.*target = from.*source;
      },
      *row.live, row.member);
}

void copy_from_live_settings(const LiveSettings& live, Settings& settings) {
  // Members without a live counterpart, the override lists among them, keep what the settings
  // already held.
  for (const SettingRow& row : SETTING_ROWS) copy_setting_from_live(row, live, settings);
}

void copy_into_live_settings(const Settings& settings, LiveSettings& live) {
  for (const SettingRow& row : SETTING_ROWS) copy_setting_into_live(row, settings, live);
}

void apply_startup_settings(const Settings& settings) {
  copy_into_live_settings(settings, g_live_settings);
  // The override lists are not in the row table, so the copy above does not carry them and they
  // are handed over separately.
  apply_binding_overrides(settings.hotkey_overrides, settings.helper_visibility_overrides);
}

}  // namespace bh::config
