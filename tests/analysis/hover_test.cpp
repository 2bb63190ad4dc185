/*
 * Checks what a hover popup says about a word, where its box stands, and how it appears and fades
 * over time. The content tests load a story into a symbol index, hover over a word on a line and
 * compare the popup as plain strings. The box and state tests need no story: they feed in fixed
 * measurements and hand-picked clock times, so nothing depends on real time or on a window.
 */
#include "analysis/hover.h"

#include <gtest/gtest.h>

#include "analysis/spelling.h"
#include "io/io.h"

namespace bh::analysis {
namespace hover_test {

constexpr std::string_view FILE_PATH = "/p/story.vesk";

// Sets up the three sources a popup draws on: symbols, diagnostics and spelling. A test calls load
// first, since hover reads both the stored text and the index filled from it.
class HoverTest : public ::testing::Test {
 protected:
  void load(std::string_view text) {
    // Keeps a copy, because line_text hands out views into this string.
    m_text = text;
    index.store_file(FILE_PATH, collect_file_symbols(io::system_io(), text));
  }

  std::string_view line_text(std::uint64_t line) const {
    std::string_view rest = m_text;
    // When no line feed is left, find returns npos and adding 1 wraps to 0, so the view stays
    // where it is instead of running past the end.
    for (std::uint64_t i = 0; i < line; ++i) rest.remove_prefix(std::min(rest.find('\n') + 1, rest.size()));
    return rest.substr(0, rest.find('\n'));
  }

  // The popup's lines over the first occurrence of `word` on a line (0-based).
  std::vector<std::string> hover(std::uint64_t line, std::string_view word) {
    const std::string_view text = line_text(line);
    const std::size_t column = text.find(word);
    EXPECT_NE(column, std::string_view::npos) << word;
    const HoverSources sources{&index, &diagnostics, &spelling};
    std::optional<HoverContent> content = hover_content(sources, FILE_PATH, text, line, column);
    std::vector<std::string> lines;
    if (!content) return lines;
    for (const HoverLine& hover_line : content->lines) {
      // Marks the style in the string itself, "# " for a heading and "~ " for secondary text, so
      // that one comparison covers both wording and style.
      const char* style = hover_line.style == HoverStyle::heading ? "# " : hover_line.style == HoverStyle::secondary ? "~ " : "";
      lines.push_back(style + hover_line.text);
    }
    return lines;
  }

  SymbolIndex index{io::system_io()};
  Diagnostics diagnostics;
  SpellSets spelling;

 private:
  std::string m_text;
};

using Lines = std::vector<std::string>;

TEST_F(HoverTest, AVariableShowsTheTypeOfTheNarrowestDeclaration) {
  load(
      "var gold = 10\n"
      "class Suspect { name = \"x\" }\n"
      "var butler = new Suspect {}\n"
      "var notes = List{}\n"
      "=== HALL {\n"
      "  var torch = true\n"
      "  if gold > 1 {\n"
      "    var torch = \"lit\"\n"
      "    :: \"{torch}\"\n"
      "  }\n"
      "  :: \"{torch} {gold} {butler} {notes}\"\n"
      "}\n");
  EXPECT_EQ(hover(0, "gold"), Lines{"gold: number"});
  EXPECT_EQ(hover(2, "butler"), Lines{"butler: Suspect"});
  EXPECT_EQ(hover(3, "notes"), Lines{"notes: list"});
  // Inside the if block the inner declaration, a string, hides the outer one; two lines further
  // down, after the block has closed, the outer bool counts again.
  EXPECT_EQ(hover(8, "torch"), Lines{"torch: string"});
  EXPECT_EQ(hover(10, "torch"), Lines{"torch: bool"});
  EXPECT_EQ(hover(10, "gold"), Lines{"gold: number"});
}

TEST_F(HoverTest, FunctionsShowTheirSignature) {
  load("fn sum |x, y| {\n  return x + y\n}\nfn ring || {\n  return 1\n}\nvar total = sum(1, 2) + ring()\n");
  EXPECT_EQ(hover(0, "sum"), Lines{"sum(x, y)"});
  // A function without parameters gets a second line saying what it is; the one with parameters
  // shows its signature alone.
  EXPECT_EQ(hover(6, "ring"), (Lines{"ring()", "~ function"}));
  EXPECT_TRUE(hover(1, "x").empty());  // a parameter
}

TEST_F(HoverTest, EnumsAndClassesListTheirMembers) {
  load(
      "enum Nine { A, B, C, D, E, F, G, H, I }\n"
      "enum Six { A, B, C, D, E, F }\n"
      "class Empty {}\n"
      "class Suspect {\n"
      "  name = \"x\"\n"
      "  fn accuse || { return 1 }\n"
      "}\n");
  // At most six values are listed: nine leave "3 more", while an enum of exactly six gets no such
  // line.
  EXPECT_EQ(hover(0, "Nine"), (Lines{"enum Nine", "# values:", "  A", "  B", "  C", "  D", "  E", "  F", "~   ... 3 more"}));
  EXPECT_EQ(hover(1, "Six"), (Lines{"enum Six", "# values:", "  A", "  B", "  C", "  D", "  E", "  F"}));
  // A class with no members has nothing to list, so there is no popup.
  EXPECT_TRUE(hover(2, "Empty").empty());
  EXPECT_EQ(hover(3, "Suspect"), (Lines{"class Suspect", "# fields:", "  name", "# methods:", "  accuse"}));
}

TEST_F(HoverTest, DivertTargetsShowTheirLineAndSpeakersNothing) {
  load("=== HALL {\n  :Butler: \"Hello.\"\n  => HALL.STUDY\n  === STUDY {\n    :: \"Books.\"\n  }\n}\n");
  EXPECT_EQ(hover(2, "STUDY"), Lines{"line 4"});
  EXPECT_EQ(hover(2, "HALL"), Lines{"line 1"});
  EXPECT_TRUE(hover(1, "Butler").empty());
  EXPECT_TRUE(hover(0, "HALL").empty());  // a bough's own name
}

TEST_F(HoverTest, AMarkedWordShowsItsCorrections) {
  load("=== HALL {\n  :Butler: \"A curous place\"\n}\n");
  FileDiagnostic entry;
  entry.line = 1;
  // The word covers columns 14 to 20 of its line, the end exclusive, matching the place where
  // hover finds it.
  entry.column = 14;
  entry.end_column = 20;
  entry.message = "Possible spelling mistake: \"curous\"";
  entry.severity = lang::Severity::info;
  entry.source = DiagnosticSource::spelling;
  diagnostics.add(FILE_PATH, entry);
  // Without a loaded dictionary there are no corrections to offer, so only the heading appears.
  EXPECT_EQ(hover(1, "curous"), Lines{"# Spelling: curous"});

  spelling.dictionary = load_word_list();
  spelling.loaded = true;
  const Lines lines = hover(1, "curous");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "# Spelling: curous");
  EXPECT_EQ(lines[1], "~ Did you mean:");
  EXPECT_EQ(lines[2].substr(0, 2), "  ");
  // The 2 stands for the heading and the "Did you mean" line; the rest are suggestions, which are
  // capped.
  EXPECT_LE(lines.size(), 2 + MAX_SUGGESTIONS);
}

TEST(HoverBoxTest, TheBoxStandsOverTheWord) {
  HoverGeometry geometry;
  geometry.text_area_left = 100;
  geometry.text_top = 60;
  geometry.char_advance = 8;
  geometry.line_height = 20;
  geometry.scroll_offset = 40;
  geometry.screen_row = 5;
  geometry.document_lines = 120;
  geometry.tab_width = 4;
  geometry::Rect box = hover_box(geometry, "\tvar é = x", 5, 7);  // the word "é" (two bytes) after a tab and "var "
  // Left edge 100, 10 more, a gutter of 7 characters, then 4 columns for the tab and 4 for "var ":
  // 100 + 10 + 56 + 64 = 230. The word is two bytes long but one character wide, so the width is
  // 8.
  EXPECT_FLOAT_EQ(box.x, 100 + 10 + 7 * 8 + (4 + 4) * 8);
  EXPECT_FLOAT_EQ(box.width, 8);
  // Row 5 starts 100 below the text's top and scrolling moves it up by 40, which gives 120.
  EXPECT_FLOAT_EQ(box.y, 60 + 5 * 20 - 40);
  EXPECT_FLOAT_EQ(box.height, 20);

  geometry.document_lines = 123'456;
  // A longer document widens the gutter to 9 characters and moves the text right, to 182; without
  // line numbers it shrinks to 4 and the text starts at 142.
  EXPECT_FLOAT_EQ(hover_box(geometry, "ab", 0, 0).x, 100 + 10 + (6 + 3) * 8);
  geometry.line_numbers = false;
  EXPECT_FLOAT_EQ(hover_box(geometry, "ab", 0, 0).x, 100 + 10 + 4 * 8);
  EXPECT_FLOAT_EQ(hover_box(geometry, "ab", 0, 0).width, 8);  // at least one character
}

TEST(HoverStateTest, APopupWaitsShowsFadesAndHides) {
  editor::AnimationTimers timers;
  HoverInfo hover;
  auto content = [](std::uint64_t column, std::string text) {
    HoverContent c;
    c.lines.push_back(HoverLine{std::move(text)});
    // The anchor tells one word from another: the same column means the same word, whatever the
    // text says.
    c.anchor = HoverAnchor{0, column, column + 3};
    return c;
  };
  auto tick = [&](std::int64_t now) {
    // The timers must move first, because advance_hover reads them to decide on the next state.
    editor::advance_timers(timers, now);
    advance_hover(hover, now, timers);
  };

  show_hover(hover, content(0, "first"), {}, 1000, timers);
  EXPECT_EQ(hover.state, HoverState::pending);
  tick(1400);
  show_hover(hover, content(0, "same word"), {}, 1400, timers);  // the same word: kept, the wait goes on
  EXPECT_EQ(hover.lines.front().text, "first");
  // The popup shows 500 after the first request at 1000. Had the repeat at 1400 restarted the
  // wait, it would still be pending.
  tick(1500);
  EXPECT_EQ(hover.state, HoverState::shown);
  ASSERT_TRUE(hover.fade_timer);

  show_hover(hover, content(5, "second"), {}, 1600, timers);  // another word: replaced at once
  EXPECT_EQ(hover.state, HoverState::shown);
  EXPECT_EQ(hover.lines.front().text, "second");

  hover_lost(hover);
  tick(1700);
  EXPECT_EQ(hover.state, HoverState::fading_out);
  show_hover(hover, content(9, "third"), {}, 1750, timers);  // back while fading
  EXPECT_EQ(hover.state, HoverState::shown);
  hover_lost(hover);
  tick(1800);
  // The tick at 1800 starts the fade and the one at 2100 finds it over. The lines and the timer
  // must then be gone, so that nothing is left running for a hidden popup.
  tick(2100);
  EXPECT_EQ(hover.state, HoverState::hidden);
  EXPECT_TRUE(hover.lines.empty());
  EXPECT_FALSE(hover.fade_timer);
  EXPECT_TRUE(timers.timers.empty());

  // Lost while pending hides at once.
  show_hover(hover, content(0, "again"), {}, 3000, timers);
  hover_lost(hover);
  tick(3100);
  EXPECT_EQ(hover.state, HoverState::hidden);
  // By now the wait begun at 3000 would have run out; a popup that was lost while pending must not
  // come up late.
  tick(4000);
  EXPECT_EQ(hover.state, HoverState::hidden);
}

}  // namespace hover_test
}  // namespace bh::analysis
