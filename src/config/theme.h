#pragma once
// Colour themes. A theme is 78 colours in a fixed slot order plus a name. The ten
// built-in themes come first in the process-wide theme list, the user themes (read once
// at start-up from the `themes` folder) after them; drawing reads every colour from the
// process-wide copy of the current theme, by slot.
//
// Each slot is named after the theme-file section and key that set it ("editor.cursor");
// the last column of the slot list is the effective `defaults` colour a user theme file
// falls back to when it leaves the key out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/color.h"

namespace bh::config {

using io::Color;

// The eight `defaults` colours of a theme file; only `bg` and `accent` have slots.
enum class ThemeDefault : std::uint8_t { none, bg, text, border, accent, hover_bg, active_bg, gutter, selection_bg };

// X(slot, section, key, fallback)
#define BH_THEME_COLORS(X) \
  X(defaults_bg, "defaults", "bg", none)                                       \
  X(defaults_accent, "defaults", "accent", none)                               \
  X(panel_bg, "panel", "bg", bg)                                               \
  X(panel_border, "panel", "border", border)                                   \
  X(panel_scrollbar_thumb, "panel", "scrollbar_thumb", gutter)                 \
  X(menu_bar_bg, "menu_bar", "bg", bg)                                         \
  X(menu_bar_text, "menu_bar", "text", text)                                   \
  X(menu_bar_hover_bg, "menu_bar", "hover_bg", hover_bg)                       \
  X(menu_bar_separator, "menu_bar", "separator", border)                       \
  X(menu_bar_border, "menu_bar", "border", border)                             \
  X(tab_bar_bg, "tab_bar", "bg", bg)                                           \
  X(tab_bar_active_bg, "tab_bar", "active_bg", bg)                             \
  X(tab_bar_inactive_bg, "tab_bar", "inactive_bg", active_bg)                  \
  X(tab_bar_text, "tab_bar", "text", text)                                     \
  X(tab_bar_border, "tab_bar", "border", border)                               \
  X(editor_bg, "editor", "bg", bg)                                             \
  X(editor_text, "editor", "text", text)                                       \
  X(editor_gutter, "editor", "gutter", gutter)                                 \
  X(editor_gutter_highlight, "editor", "gutter_highlight", accent)             \
  X(editor_cursor, "editor", "cursor", text)                                   \
  X(editor_selection_bg, "editor", "selection_bg", selection_bg)               \
  X(editor_current_line_bg, "editor", "current_line_bg", selection_bg)         \
  X(editor_status_bar_bg, "editor", "status_bar_bg", bg)                       \
  X(editor_status_bar_text, "editor", "status_bar_text", text)                 \
  X(editor_bracket_match_border, "editor", "bracket_match_border", accent)     \
  X(editor_word_highlight_border, "editor", "word_highlight_border", accent)   \
  X(editor_indent_guide, "editor", "indent_guide", border)                     \
  X(editor_indent_guide_active, "editor", "indent_guide_active", gutter)       \
  X(editor_sticky_scroll_bg, "editor", "sticky_scroll_bg", bg)                 \
  X(editor_sticky_scroll_border, "editor", "sticky_scroll_border", border)     \
  X(editor_minimap_bg, "editor", "minimap_bg", bg)                             \
  X(editor_minimap_viewport, "editor", "minimap_viewport", gutter)             \
  X(editor_fold_indicator, "editor", "fold_indicator", gutter)                 \
  X(editor_fold_indicator_hover, "editor", "fold_indicator_hover", gutter)     \
  X(editor_diff_added, "editor", "diff_added", accent)                         \
  X(editor_diff_modified, "editor", "diff_modified", accent)                   \
  X(editor_diff_deleted, "editor", "diff_deleted", accent)                     \
  X(find_bar_bg, "find_bar", "bg", bg)                                         \
  X(find_bar_text, "find_bar", "text", text)                                   \
  X(find_bar_input_bg, "find_bar", "input_bg", bg)                             \
  X(find_bar_match_border, "find_bar", "match_border", accent)                 \
  X(find_bar_current_match_border, "find_bar", "current_match_border", accent) \
  X(find_bar_button_text, "find_bar", "button_text", text)                     \
  X(find_bar_button_hover_bg, "find_bar", "button_hover_bg", hover_bg)         \
  X(file_tree_file_text, "file_tree", "file_text", text)                       \
  X(file_tree_dir_text, "file_tree", "dir_text", text)                         \
  X(file_tree_selected_bg, "file_tree", "selected_bg", selection_bg)           \
  X(file_tree_drop_target_bg, "file_tree", "drop_target_bg", selection_bg)     \
  X(file_tree_toolbar_bg, "file_tree", "toolbar_bg", bg)                       \
  X(file_tree_toolbar_text, "file_tree", "toolbar_text", text)                 \
  X(file_tree_toolbar_border, "file_tree", "toolbar_border", border)           \
  X(syntax_keyword, "syntax", "keyword", text)                                 \
  X(syntax_string, "syntax", "string", text)                                   \
  X(syntax_comment, "syntax", "comment", gutter)                               \
  X(syntax_number, "syntax", "number", text)                                   \
  X(syntax_type_name, "syntax", "type_name", text)                             \
  X(syntax_function, "syntax", "function", text)                               \
  X(syntax_variable, "syntax", "variable", text)                               \
  X(syntax_operator, "syntax", "operator", text)                               \
  X(syntax_punctuation, "syntax", "punctuation", text)                         \
  X(syntax_attribute, "syntax", "attribute", text)                             \
  X(syntax_bough, "syntax", "bough", text)                                     \
  X(syntax_parameter, "syntax", "parameter", text)                             \
  X(syntax_speaker, "syntax", "speaker", text)                                 \
  X(diagnostics_error_underline, "diagnostics", "error_underline", text)       \
  X(diagnostics_warning_underline, "diagnostics", "warning_underline", text)   \
  X(diagnostics_info_underline, "diagnostics", "info_underline", text)         \
  X(controls_bg, "controls", "bg", bg)                                         \
  X(controls_bg_hover, "controls", "bg_hover", hover_bg)                       \
  X(controls_bg_active, "controls", "bg_active", active_bg)                    \
  X(controls_bg_disabled, "controls", "bg_disabled", selection_bg)             \
  X(controls_fg, "controls", "fg", text)                                       \
  X(controls_fg_disabled, "controls", "fg_disabled", gutter)                   \
  X(controls_border, "controls", "border", border)                             \
  X(controls_border_hover, "controls", "border_hover", accent)                 \
  X(controls_accent, "controls", "accent", accent)                             \
  X(controls_accent_fg, "controls", "accent_fg", text)                         \
  X(controls_focus_ring, "controls", "focus_ring", accent)                    

enum class ThemeColor : std::uint8_t {
#define BH_THEME_COLOR_ENUM(slot, section, key, fallback) slot,
  BH_THEME_COLORS(BH_THEME_COLOR_ENUM)
#undef BH_THEME_COLOR_ENUM
};

inline constexpr std::size_t THEME_COLOR_COUNT = 78;
static_assert(static_cast<std::size_t>(ThemeColor::controls_focus_ring) + 1 == THEME_COLOR_COUNT);
static_assert(static_cast<std::size_t>(ThemeColor::editor_cursor) == 19);

// "editor.cursor", and its two halves.
std::string_view theme_color_name(ThemeColor slot) noexcept;
std::string_view theme_color_section(ThemeColor slot) noexcept;
std::string_view theme_color_key(ThemeColor slot) noexcept;
ThemeDefault theme_color_fallback(ThemeColor slot) noexcept;

struct Theme {
  std::array<Color, THEME_COLOR_COUNT> colors{};
  std::string name;

  constexpr Color& operator[](ThemeColor slot) noexcept { return colors[static_cast<std::size_t>(slot)]; }
  constexpr const Color& operator[](ThemeColor slot) const noexcept { return colors[static_cast<std::size_t>(slot)]; }
  friend bool operator==(const Theme&, const Theme&) = default;
};

inline constexpr std::size_t BUILTIN_THEME_COUNT = 10;

// "Nord", "Dracula", "Gruvbox Dark", "Monokai", "Catppuccin Mocha" (dark), then "Nord Light",
// "Alucard", "Gruvbox Light", "Monokai Light", "Catppuccin Latte" (light).
std::span<const Theme> builtin_themes() noexcept;

// The theme list and the current theme. The list always starts with the ten built-ins;
// the current theme is a copy, so the list may change without touching what is drawn.
class ThemeRegistry {
 public:
  ThemeRegistry();

  // The built-ins, then `user_themes` in the order given (the loader sorts them by name).
  void build_theme_list(std::vector<Theme> user_themes);
  // Back to the built-ins alone.
  void free_theme_list();

  std::span<const Theme> list() const noexcept { return m_list; }
  std::size_t count() const noexcept { return m_list.size(); }
  const Theme& current() const noexcept { return m_current; }
  std::size_t current_index() const noexcept { return m_index; }

  // The first theme whose name equals `name` byte for byte becomes current; its index is
  // returned. No such theme: the current theme stays as it is and 0 is returned.
  std::size_t select_theme_by_name(std::string_view name);
  // Makes the theme at `index` current (an index past the end is taken modulo the count).
  const Theme& apply_theme(std::size_t index);
  // The next theme in the list, wrapping to the first after the last; returns its index.
  std::size_t cycle_theme();

 private:
  std::vector<Theme> m_list;
  Theme m_current;
  std::size_t m_index = 0;
};

// The process-wide registry (main thread only) and its current theme.
ThemeRegistry& theme_registry() noexcept;
inline const Theme& current_theme() noexcept { return theme_registry().current(); }

}  // namespace bh::config
