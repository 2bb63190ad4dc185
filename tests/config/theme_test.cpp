/*
 * Checks the built-in colour themes, the registry that tracks the current theme, and the parser
 * and folder loader for user themes. The built-in colours are compared with a text table read
 * through a small separate parser, so an error in the library's own parser cannot hide a wrong
 * value. Registry tests build a list, move through it by name, index or step, and then look at the
 * current theme. User theme tests go from single hex colours to whole file texts and then to a
 * fixture folder on disk. The tests that read fixtures need BH_SOURCE_DIR to be set or the source
 * root as working directory.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "config/theme.h"
#include "config/user_themes.h"
#include "io/io.h"

namespace bh::config {
namespace theme_test {

// When BH_SOURCE_DIR is unset the path starts at ".", so the fixtures are found only if the test
// runs from the source root. An empty name gives the data folder itself, with a trailing slash.
std::string data_path(const std::string& name) {
  const char* root = std::getenv("BH_SOURCE_DIR");
  return std::string(root != nullptr ? root : ".") + "/tests/config/data/" + name;
}

// "#RRGGBBAA" or "#RRGGBB/alpha", read independently of the library's own colour parser.
Color golden_color(const std::string& cell) {
  // Expected colours are compared for exact float equality, so this division by 255.0f has to give
  // the same bits as the library's values.
  auto channel = [&](std::size_t at) { return static_cast<float>(std::stoi(cell.substr(at, 2), nullptr, 16)) / 255.0f; };
  Color color{channel(1), channel(3), channel(5), 1.0f};
  std::size_t slash = cell.find('/');
  // In "#1A1B26/0.5" the slash is at index 7 and the alpha is read as the decimal 0.5; in
  // "#1A1B2680" the pair at index 7 gives 128/255. A cell with neither form of alpha makes
  // std::stoi throw on an empty string.
  color.a = slash == std::string::npos ? channel(7) : std::stof(cell.substr(slash + 1));
  return color;
}

TEST(BuiltinThemes, NamesAndOrder) {
  const char* names[] = {"Nord",       "Dracula", "Gruvbox Dark",  "Monokai",       "Catppuccin Mocha",
                         "Nord Light", "Alucard", "Gruvbox Light", "Monokai Light", "Catppuccin Latte"};
  std::span<const Theme> themes = builtin_themes();
  // A fatal assertion, because the loop below indexes ten entries.
  ASSERT_EQ(themes.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(themes[i].name, names[i]);
}

TEST(BuiltinThemes, EveryColourMatchesTheReferenceTable) {
  std::ifstream in(data_path("builtin_themes.txt"));
  ASSERT_TRUE(in.good());
  std::span<const Theme> themes = builtin_themes();
  std::string line;
  std::size_t checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    std::size_t slot = 0;
    std::string name;
    // Each row holds a slot number, the slot's name, then ten colour cells in the same order as
    // the built-in themes.
    row >> slot >> name;
    SCOPED_TRACE(name);
    // Stops before a bad slot number is cast to the enum or used as an index into the colours.
    ASSERT_LT(slot, THEME_COLOR_COUNT);
    EXPECT_EQ(theme_color_name(static_cast<ThemeColor>(slot)), name);
    for (std::size_t t = 0; t < 10; ++t) {
      std::string cell;
      row >> cell;
      SCOPED_TRACE(themes[t].name);
      EXPECT_EQ(themes[t].colors[slot], golden_color(cell)) << cell;
      ++checked;
    }
  }
  // 78 rows times ten themes. Without this total, a truncated table would pass with fewer
  // comparisons.
  EXPECT_EQ(checked, 780u);
}

TEST(ThemeRegistry, CyclesThroughTheListAndWraps) {
  ThemeRegistry registry;
  EXPECT_EQ(registry.current().name, "Nord");
  std::vector<std::string> seen;
  // cycle_theme returns the index it moved to. Starting from 0, the first step gives 1 (Dracula),
  // the ninth gives 9 and the tenth wraps to 0.
  for (int i = 0; i < 10; ++i) seen.push_back(registry.list()[registry.cycle_theme()].name);
  EXPECT_EQ(seen.front(), "Dracula");
  EXPECT_EQ(seen[8], "Catppuccin Latte");
  EXPECT_EQ(seen.back(), "Nord");
  EXPECT_EQ(registry.current_index(), 0u);
}

TEST(ThemeRegistry, SelectionByNameIsExactAndPrefersBuiltins) {
  ThemeRegistry registry;
  // Carries Monokai's colours under the name "Nord", so a lookup that picked the user's entry
  // would differ from the built-in in more than its position.
  Theme user_nord = builtin_themes()[3];
  user_nord.name = "Nord";
  user_nord[ThemeColor::editor_bg] = Color{1, 0, 0, 1};
  Theme mine = builtin_themes()[0];
  mine.name = "mine";
  registry.build_theme_list({user_nord, mine});
  // User themes follow the ten built-ins in the order given: the user's "Nord" is at index 10 and
  // "mine" at 11.
  ASSERT_EQ(registry.count(), 12u);

  EXPECT_EQ(registry.select_theme_by_name("Dracula"), 1u);
  EXPECT_EQ(registry.current().name, "Dracula");
  // Dracula was current, so index 0 shows that an unknown name goes back to the first theme and
  // does not keep the present one.
  EXPECT_EQ(registry.select_theme_by_name("dracula"), 0u);  // case matters
  EXPECT_EQ(registry.current().name, "Nord");
  EXPECT_EQ(registry.select_theme_by_name(""), 0u);
  EXPECT_EQ(registry.select_theme_by_name("mine"), 11u);

  // The user's "Nord" is never chosen by name, but stepping reaches it.
  EXPECT_EQ(registry.select_theme_by_name("Nord"), 0u);
  // Compares the whole theme, since the name alone could not tell the two "Nord" entries apart.
  EXPECT_EQ(registry.current(), builtin_themes()[0]);
  const Theme& stepped = registry.apply_theme(10);
  EXPECT_EQ(stepped.name, "Nord");
  EXPECT_EQ(stepped[ThemeColor::editor_bg], (Color{1, 0, 0, 1}));

  registry.apply_theme(11);
  EXPECT_EQ(registry.cycle_theme(), 0u);  // last wraps to first
  registry.free_theme_list();
  EXPECT_EQ(registry.count(), 10u);
}

// Index 10 is the user's theme, and freeing the list removes that entry. The current theme must
// still be readable afterwards, so the registry cannot merely point into its list.
TEST(ThemeRegistry, CurrentThemeIsACopy) {
  ThemeRegistry registry;
  Theme user = builtin_themes()[1];
  user.name = "copy";
  registry.build_theme_list({user});
  registry.apply_theme(10);
  registry.free_theme_list();
  EXPECT_EQ(registry.current().name, "copy");
}

TEST(UserThemes, HexColours) {
  const Color opaque{0x1a / 255.0f, 0x1b / 255.0f, 0x26 / 255.0f, 1.0f};
  // The leading '#' is optional, letter case is ignored, and six digits mean the same as eight
  // ending in ff.
  for (const char* text : {"#1a1b26", "1a1b26", "#1A1B26", "#1a1b26ff"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(parse_hex_color(text).has_value());
    EXPECT_EQ(*parse_hex_color(text), opaque);
  }
  EXPECT_EQ(parse_hex_color("#1a1b2680")->a, 128 / 255.0f);
  // Only six or eight hex digits are accepted, after at most one '#'. Short "#abc" forms, seven
  // digits, trailing blanks and colour names are all refused.
  for (const char* text : {"", "#", "#1a1b2", "#1a1b26f", "##1a1b26", "#abc", "red", "#1a1b26 ", "#1a1g26"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_hex_color(text).has_value());
  }
}

// The four colours differ from one another, so a test can tell from a slot's value which default
// it fell back to. The optional keys, such as hover_bg, are left out on purpose.
constexpr const char* BASE_DEFAULTS = R"("defaults": {"bg": "#010203", "text": "#040506", "border": "#070809", "accent": "#0A0B0C"})";

// Adds the separating comma only when there are further members, so an empty argument still gives
// valid JSON.
std::string theme_text(const std::string& rest) {
  return std::string("{") + BASE_DEFAULTS + (rest.empty() ? "" : ", " + rest) + "}";
}

TEST(UserThemes, FileShapeRules) {
  struct Case {
    const char* name;
    std::string text;
    bool usable;
  };
  // Unknown names, a null section and a bad colour outside the defaults are tolerated. A wrong
  // type for a known section or value, a repeated key, or a missing or invalid required default
  // rejects the whole file. The last case is balanced JSON in an unknown section, yet 100000
  // levels of nesting are still refused.
  const Case cases[] = {
      {"defaults only", theme_text(""), true},
      {"editor null", theme_text(R"("editor": null)"), true},
      {"editor unknown member", theme_text(R"("editor": {"caret": 5})"), true},
      {"unknown section", theme_text(R"("widgets": 5)"), true},
      {"bad colour in syntax", theme_text(R"("syntax": {"keyword": "purple"})"), true},
      {"editor a number", theme_text(R"("editor": 5)"), false},
      {"editor.cursor a number", theme_text(R"("editor": {"cursor": 5})"), false},
      {"key twice", theme_text(R"("editor": {"bg": "#000000", "bg": "#111111"})"), false},
      {"section twice", theme_text(R"("editor": {}, "editor": {})"), false},
      {"defaults missing", R"({"editor": {}})", false},
      {"defaults null", R"({"defaults": null})", false},
      {"accent invalid", R"({"defaults": {"bg": "#010203", "text": "#040506", "border": "#070809", "accent": "#0A0B"}})", false},
      {"text null", R"({"defaults": {"bg": "#010203", "text": null, "border": "#070809", "accent": "#0A0B0C"}})", false},
      {"top level array", "[]", false},
      {"trailing text", theme_text("") + " x", false},
      {"deeply nested unknown section", theme_text("\"zz\": " + std::string(100000, '[') + std::string(100000, ']')),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_theme_file(c.text, "t").has_value(), c.usable);
  }
}

TEST(UserThemes, MissingKeysFallBackToTheEffectiveDefaults) {
  std::optional<Theme> theme = parse_theme_file(
      theme_text(R"("menu_bar": {"hover_bg": "#FF0000"}, "syntax": {"keyword": "bad", "string": "#223344"})"), "t");
  ASSERT_TRUE(theme.has_value());
  // Expected values come from parse_hex_color itself, so this test relies on the hex colour test
  // above for their correctness.
  const Color bg = *parse_hex_color("#010203"), text = *parse_hex_color("#040506");
  const Color border = *parse_hex_color("#070809"), accent = *parse_hex_color("#0A0B0C");
  const Theme& t = *theme;
  EXPECT_EQ(t[ThemeColor::defaults_bg], bg);
  EXPECT_EQ(t[ThemeColor::defaults_accent], accent);
  // hover_bg, active_bg, gutter and selection_bg fall back to border when not given.
  EXPECT_EQ(t[ThemeColor::panel_scrollbar_thumb], border);
  EXPECT_EQ(t[ThemeColor::syntax_comment], border);
  EXPECT_EQ(t[ThemeColor::editor_selection_bg], border);
  EXPECT_EQ(t[ThemeColor::syntax_keyword], text);  // invalid colour: the fallback
  EXPECT_EQ(t[ThemeColor::syntax_string], *parse_hex_color("#223344"));
  EXPECT_EQ(t[ThemeColor::menu_bar_hover_bg], *parse_hex_color("#FF0000"));
  // Another section's key never changes a fallback.
  EXPECT_EQ(t[ThemeColor::find_bar_button_hover_bg], border);
  EXPECT_EQ(t[ThemeColor::controls_bg_active], border);
  EXPECT_EQ(t[ThemeColor::tab_bar_inactive_bg], border);
  EXPECT_EQ(t[ThemeColor::editor_bg], bg);
  EXPECT_EQ(t[ThemeColor::controls_focus_ring], accent);
  // Every slot but the few named above comes from one of the four given colours.
  for (std::size_t slot = 0; slot < THEME_COLOR_COUNT; ++slot) {
    const Color& c = t.colors[slot];
    // A slot filled from anywhere else fails here, with its name in the message.
    bool known = c == bg || c == text || c == border || c == accent || c == *parse_hex_color("#223344") ||
                 c == *parse_hex_color("#FF0000");
    EXPECT_TRUE(known) << theme_color_name(static_cast<ThemeColor>(slot));
  }
}

TEST(UserThemes, FixtureFolderGivesTheUsableFilesSortedByName) {
  // The same folder also holds builtin_themes.txt, which must not turn up as a theme. Adding
  // another usable theme file there changes the expected list.
  std::vector<Theme> themes = load_user_themes(io::system_io(), data_path(""));
  std::vector<std::string> names;
  for (const Theme& theme : themes) names.push_back(theme.name);
  // Names sort by character value, so uppercase "A" comes before "a b", and "b" after both.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "a b", "b", "minimal"}));
  ASSERT_EQ(themes.size(), 4u);

  const Theme& a = themes[0];
  // This accent has its own alpha, CC, so the match border check below also shows that a fallback
  // keeps the alpha.
  EXPECT_EQ(a[ThemeColor::defaults_accent], *parse_hex_color("00AAFFCC"));
  EXPECT_EQ(a[ThemeColor::editor_cursor], *parse_hex_color("#FFFF00"));
  EXPECT_EQ(a[ThemeColor::syntax_keyword], *parse_hex_color("#C678DD"));
  EXPECT_EQ(a[ThemeColor::syntax_comment], *parse_hex_color("#505050"));   // invalid: gutter
  EXPECT_EQ(a[ThemeColor::find_bar_match_border], a[ThemeColor::defaults_accent]);  // null: accent
  // This file sets hover_bg in its defaults, so the find bar takes that colour instead of border,
  // while the menu bar's own hover_bg still wins in its section.
  EXPECT_EQ(a[ThemeColor::find_bar_button_hover_bg], *parse_hex_color("#404040"));  // defaults.hover_bg
  EXPECT_EQ(a[ThemeColor::menu_bar_hover_bg], *parse_hex_color("#FF0000"));
  EXPECT_EQ(a[ThemeColor::controls_bg_active], *parse_hex_color("#303030"));  // active_bg absent: border
  EXPECT_EQ(a[ThemeColor::file_tree_selected_bg], *parse_hex_color("#2040A080"));

  const Theme& b = themes[2];
  EXPECT_EQ(b[ThemeColor::panel_bg], *parse_hex_color("#16161e"));
  EXPECT_EQ(b[ThemeColor::controls_focus_ring].a, 128 / 255.0f);

  const Theme& minimal = themes[3];
  EXPECT_EQ(minimal[ThemeColor::panel_scrollbar_thumb], *parse_hex_color("#778899"));
}

// An absent path and a folder that does not exist both yield an empty list, so callers need no
// separate error case for either.
TEST(UserThemes, NoFolderGivesNoThemes) {
  EXPECT_TRUE(load_user_themes(io::system_io(), std::nullopt).empty());
  EXPECT_TRUE(load_user_themes(io::system_io(), data_path("no-such-folder")).empty());
}

}  // namespace theme_test
}  // namespace bh::config
