// The built-in documents are what users read about the language and about theme files,
// so what they show must work: every Vesk example compiles and plays without a
// diagnostic, the example theme loads, and the theme guide names every key with the
// fallback the loader really uses.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/assets.h"
#include "config/theme.h"
#include "config/user_themes.h"
#include "io/io.h"
#include "io/text_writer.h"
#include "story_transcript.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace bh::assets {
namespace documents_test {

// The contents of every fenced block opened with "```" + `language`, in order. A block
// that is never closed is returned as it stands, so the caller sees the slip.
std::vector<std::string> fenced_blocks(std::string_view text, std::string_view language) {
  std::vector<std::string> blocks;
  const std::string opening = "```" + std::string(language) + "\n";
  std::size_t at = 0;
  while ((at = text.find(opening, at)) != std::string_view::npos) {
    if (at != 0 && text[at - 1] != '\n') {
      at += opening.size();
      continue;
    }
    const std::size_t body = at + opening.size();
    std::size_t close = text.find("\n```", body - 1);
    if (close == std::string_view::npos) close = text.size();
    blocks.emplace_back(text.substr(body, close + 1 - body));
    at = close + 1;
  }
  return blocks;
}

// "// utils.vesk" on the first line marks a block as a file that other examples include.
std::string included_file_name(const std::string& block) {
  const std::string_view first = std::string_view(block).substr(0, block.find('\n'));
  constexpr std::string_view MARK = "// ";
  if (first.substr(0, MARK.size()) != MARK || first.size() <= MARK.size() + 5) return {};
  const std::string_view name = first.substr(MARK.size());
  return name.substr(name.size() - 5) == ".vesk" && name.find(' ') == std::string_view::npos ? std::string(name)
                                                                                              : std::string();
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

TEST(BuiltinDocuments, BeginWithTheirHeading) {
  EXPECT_TRUE(starts_with(syntax_document(), "# Syntax\n"));
  EXPECT_TRUE(starts_with(themes_document(), "# Custom Themes\n"));
}

// Each example is played from its first bough up to its first choice or its end, with
// the files it includes beside it. A diagnostic of any severity, a failed start or a
// runtime error fails the example.
TEST(BuiltinDocuments, SyntaxExamplesCompileAndPlayCleanly) {
  const std::vector<std::string> blocks = fenced_blocks(syntax_document(), "vesk");
  ASSERT_FALSE(blocks.empty());
  test::TempDir dir;
  std::vector<std::string> stories;
  for (const std::string& block : blocks) {
    const std::string name = included_file_name(block);
    if (name.empty()) {
      stories.push_back(block);
    } else {
      test::write_text_file(dir.file(name), block);
    }
  }
  for (std::size_t i = 0; i < stories.size(); ++i) {
    SCOPED_TRACE(stories[i]);
    const std::string path = dir.file("example.vesk");
    test::write_text_file(path, stories[i]);
    io::StringWriter transcript;
    const int exit_code = tools::play_story(io::system_io(), path, tools::PlayOptions{}, transcript);
    EXPECT_EQ(exit_code, 0) << transcript.text();
    for (const std::string& line : test::split_lines(transcript.text())) {
      EXPECT_TRUE(starts_with(line, "line ") || starts_with(line, "choices ") || line == "waiting" || line == "end")
          << line;
    }
  }
}

TEST(BuiltinDocuments, ThemeExampleLoadsWithItsColoursAndFallbacks) {
  const std::vector<std::string> blocks = fenced_blocks(themes_document(), "json");
  ASSERT_EQ(blocks.size(), 1u);
  const std::optional<config::Theme> theme = config::parse_theme_file(blocks[0], "Forest");
  ASSERT_TRUE(theme.has_value());
  EXPECT_EQ(theme->name, "Forest");

  using config::ThemeColor;
  const auto hex = [](std::string_view text) { return *config::parse_hex_color(text); };
  struct Case {
    ThemeColor slot;
    const char* expected;
  };
  const Case cases[] = {
      {ThemeColor::defaults_bg, "#1E2A23"},
      {ThemeColor::editor_cursor, "#F2C46D"},           // given
      {ThemeColor::syntax_comment, "#6E8272"},          // given
      {ThemeColor::panel_bg, "#1E2A23"},                // bg
      {ThemeColor::editor_status_bar_bg, "#1E2A23"},    // bg
      {ThemeColor::menu_bar_text, "#D8E4D0"},           // text
      {ThemeColor::editor_selection_bg, "#3E5A4680"},   // selection_bg, half transparent
      {ThemeColor::tab_bar_inactive_bg, "#34463A"},     // active_bg, not given: border
      {ThemeColor::menu_bar_hover_bg, "#34463A"},       // hover_bg, not given: border
      {ThemeColor::editor_gutter, "#34463A"},           // gutter, not given: border
      {ThemeColor::controls_focus_ring, "#8FBF6A"},     // accent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(config::theme_color_name(c.slot));
    EXPECT_EQ((*theme)[c.slot], hex(c.expected));
  }
}

// Every table row "| `section.key` | what | `fallback` |" of the guide, against the
// loader's own slot list: each slot is documented once, with its real fallback.
TEST(BuiltinDocuments, ThemeGuideListsEveryKeyWithItsFallback) {
  std::vector<std::pair<std::string, std::string>> rows;  // name, last cell
  for (const std::string& line : test::split_lines(std::string(themes_document()))) {
    if (!starts_with(line, "| `")) continue;
    const std::size_t name_end = line.find('`', 3);
    const std::size_t last_cell = line.rfind(" | ");
    ASSERT_NE(name_end, std::string::npos) << line;
    ASSERT_NE(last_cell, std::string::npos) << line;
    rows.emplace_back(line.substr(3, name_end - 3), line.substr(last_cell + 3, line.size() - last_cell - 5));
  }
  const auto documented = [&](std::string_view name) -> std::string {
    std::string found = "(missing)";
    int count = 0;
    for (const auto& [row_name, fallback] : rows) {
      if (row_name == name) {
        found = fallback;
        ++count;
      }
    }
    return count > 1 ? "(listed twice)" : found;
  };
  constexpr std::string_view DEFAULT_NAMES[] = {"",         "bg",        "text",   "border",      "accent",
                                                "hover_bg", "active_bg", "gutter", "selection_bg"};
  for (std::size_t slot = 0; slot < config::THEME_COLOR_COUNT; ++slot) {
    const auto color = static_cast<config::ThemeColor>(slot);
    SCOPED_TRACE(config::theme_color_name(color));
    const config::ThemeDefault fallback = config::theme_color_fallback(color);
    const std::string expected = fallback == config::ThemeDefault::none
                                     ? "required"
                                     : "`" + std::string(DEFAULT_NAMES[static_cast<std::size_t>(fallback)]) + "`";
    EXPECT_EQ(documented(config::theme_color_name(color)), expected);
  }
  for (std::string_view key : {"text", "border"}) EXPECT_EQ(documented("defaults." + std::string(key)), "required");
  for (std::string_view key : {"hover_bg", "active_bg", "gutter", "selection_bg"}) {
    EXPECT_EQ(documented("defaults." + std::string(key)), "`border`");
  }
  EXPECT_EQ(rows.size(), config::THEME_COLOR_COUNT + 6);
}

TEST(BuiltinDocuments, ThemeGuideNamesTheBuiltInThemesInListOrder) {
  const std::string_view guide = themes_document();
  std::size_t at = guide.find("## Choosing a theme");
  ASSERT_NE(at, std::string_view::npos);
  for (const config::Theme& builtin : config::builtin_themes()) {
    SCOPED_TRACE(builtin.name);
    const std::size_t found = guide.find(builtin.name + ",", at);
    const std::size_t last = guide.find(builtin.name + ".", at);
    ASSERT_TRUE(found != std::string_view::npos || last != std::string_view::npos);
    at = std::min(found, last);
  }
}

}  // namespace documents_test
}  // namespace bh::assets
