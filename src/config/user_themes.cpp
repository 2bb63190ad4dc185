#include "config/user_themes.h"

#include <algorithm>
#include <array>
#include <new>

#include "config/json_values.h"
#include "io/config_home.h"
#include "io/file_util.h"
#include "io/json.h"
#include "io/paths.h"

namespace bh::config {
namespace {

using io::Json;

constexpr std::string_view THEME_SUFFIX = ".json";

// The `defaults` keys of a theme file in their fixed order; the enum values of
// ThemeDefault (minus one) index this list.
constexpr std::array<std::string_view, 8> DEFAULT_KEYS = {"bg",       "text",      "border", "accent",
                                                          "hover_bg", "active_bg", "gutter", "selection_bg"};

constexpr std::string_view THEME_SECTIONS[] = {"defaults", "panel",     "menu_bar", "tab_bar",     "editor",
                                         "find_bar", "file_tree", "syntax",   "diagnostics", "controls"};

bool is_section_name(std::string_view name) noexcept {
  return std::find(std::begin(THEME_SECTIONS), std::end(THEME_SECTIONS), name) != std::end(THEME_SECTIONS);
}

int hex_digit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A section of the file after shape checks: absent (no such member or null) or an object
// whose known keys hold strings or null.
struct SectionView {
  const Json* object = nullptr;

  // The key's colour when it is present and a valid colour.
  std::optional<Color> color(std::string_view key) const {
    if (object == nullptr) return std::nullopt;
    auto it = object->find(key);
    if (it == object->end() || !it->is_string()) return std::nullopt;
    return parse_hex_color(it->get_ref<const std::string&>());
  }
};

bool is_theme_file_name(std::string_view name) noexcept {
  return name.size() > THEME_SUFFIX.size() && name.substr(name.size() - THEME_SUFFIX.size()) == THEME_SUFFIX;
}

// Keys that a section knows: for `defaults` its eight keys, else the slots of the section.
// Other keys may hold anything; known ones must be a string or null.
bool section_knows_key(std::string_view section, std::string_view key) {
  if (section == "defaults") return std::find(DEFAULT_KEYS.begin(), DEFAULT_KEYS.end(), key) != DEFAULT_KEYS.end();
  for (std::size_t slot = 0; slot < THEME_COLOR_COUNT; ++slot) {
    auto color = static_cast<ThemeColor>(slot);
    if (theme_color_section(color) == section && theme_color_key(color) == key) return true;
  }
  return false;
}

bool section_members_ok(std::string_view section, const Json& value) {
  if (value.is_null()) return true;
  if (!value.is_object()) return false;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (!section_knows_key(section, it.key())) continue;
    if (!it.value().is_string() && !it.value().is_null()) return false;
  }
  return true;
}

}  // namespace

std::optional<Color> parse_hex_color(std::string_view text) noexcept {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  std::array<float, 4> channels = {0, 0, 0, 1};
  for (std::size_t i = 0; i < text.size() / 2; ++i) {
    int high = hex_digit(text[2 * i]);
    int low = hex_digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    channels[i] = static_cast<float>(high * 16 + low) / 255.0f;
  }
  return Color{channels[0], channels[1], channels[2], channels[3]};
}

std::optional<Theme> parse_theme_file(std::string_view text, std::string_view name) {
  Result<Json> parsed = io::parse_json_strict(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& document = *parsed;

  std::array<SectionView, std::size(THEME_SECTIONS)> sections{};
  for (auto it = document.begin(); it != document.end(); ++it) {
    if (!is_section_name(it.key())) continue;
    if (!section_members_ok(it.key(), it.value())) return std::nullopt;
    if (it.value().is_null()) continue;
    std::size_t index = static_cast<std::size_t>(std::find(std::begin(THEME_SECTIONS), std::end(THEME_SECTIONS), it.key()) -
                                                 std::begin(THEME_SECTIONS));
    sections[index].object = &it.value();
  }

  const SectionView& defaults_section = sections[0];
  if (defaults_section.object == nullptr) return std::nullopt;
  // Effective defaults, indexed like DEFAULT_KEYS. The first four are required.
  std::array<Color, 8> defaults{};
  for (std::size_t i = 0; i < 4; ++i) {
    std::optional<Color> color = defaults_section.color(DEFAULT_KEYS[i]);
    if (!color) return std::nullopt;
    defaults[i] = *color;
  }
  const Color border = defaults[2];
  for (std::size_t i = 4; i < DEFAULT_KEYS.size(); ++i) defaults[i] = defaults_section.color(DEFAULT_KEYS[i]).value_or(border);

  Theme theme;
  theme.name = std::string(name);
  for (std::size_t slot = 0; slot < THEME_COLOR_COUNT; ++slot) {
    auto color = static_cast<ThemeColor>(slot);
    std::string_view section = theme_color_section(color);
    std::size_t section_index = static_cast<std::size_t>(
        std::find(std::begin(THEME_SECTIONS), std::end(THEME_SECTIONS), section) - std::begin(THEME_SECTIONS));
    ThemeDefault fallback = theme_color_fallback(color);
    if (fallback == ThemeDefault::none) {
      // The two slots of `defaults` itself: bg and accent, both required above.
      theme.colors[slot] = color == ThemeColor::defaults_bg ? defaults[0] : defaults[3];
      continue;
    }
    Color fallback_color = defaults[static_cast<std::size_t>(fallback) - 1];
    theme.colors[slot] = sections[section_index].color(theme_color_key(color)).value_or(fallback_color);
  }
  return theme;
}

std::vector<Theme> load_user_themes(io::Io& io, const std::optional<std::string>& config_dir) {
  std::vector<Theme> themes;
  if (!config_dir) return themes;
  std::string folder = io::path_join(*config_dir, "themes");
  Result<io::Dir> opened = io.open_dir(folder);
  if (!opened) return themes;
  io::Dir dir = *opened;
  for (;;) {
    Result<std::optional<io::DirEntry>> entry = io.dir_next(dir);
    if (!entry || !entry->has_value()) break;  // a listing error ends the listing
    const io::DirEntry& item = **entry;
    if (item.kind != io::EntryKind::file || !is_theme_file_name(item.name)) continue;
    // Running out of memory on one file (a huge file, say) leaves out that file only.
    try {
      Result<std::string> text = io::read_config_file(io, io::path_join(folder, item.name), io::LogScope::settings);
      if (!text) continue;
      std::string_view name = std::string_view(item.name).substr(0, item.name.size() - THEME_SUFFIX.size());
      std::optional<Theme> theme = parse_theme_file(*text, name);
      if (theme) themes.push_back(std::move(*theme));
    } catch (const std::bad_alloc&) {
      continue;
    }
  }
  io.close_dir(dir);
  std::sort(themes.begin(), themes.end(), [](const Theme& a, const Theme& b) { return a.name < b.name; });
  return themes;
}

std::vector<Theme> load_user_themes(io::Io& io) { return load_user_themes(io, io::config_dir()); }

}  // namespace bh::config
