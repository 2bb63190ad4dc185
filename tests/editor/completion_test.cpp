/*
 * Runs autocomplete_trigger on short texts against a fixed in-memory index and checks the popup
 * rows as text, kind and rank, order included. The trigger helper loads the text into a fresh
 * buffer, sets the primary caret, opens the popup and copies its rows into Shown values;
 * trigger_at_end works out the caret from the text and hands over to trigger. Both ask on behalf
 * of "story.vesk", the one file name for which the index has scoped variables and an outline.
 * OutlineHelpers goes round the popup and calls the outline functions directly.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "editor/completion.h"
#include "editor_fixtures.h"

namespace bh::editor {
namespace completion_test {

using testing::caret_at;
using testing::load_text;

// A small fixed index: two files' worth of definitions, speakers, one enum, one class, a
// scoped instance variable and the outline of "story.vesk".
class FixtureIndex final : public CompletionSource {
 public:
  std::vector<CompletionDefinition> definitions(std::string_view, std::string_view, std::uint64_t) const override {
    // The kinds here are one lower than the kinds the popup shows: gold is 0 here and 1 in a row,
    // Color 3 and 4. The dotted Tavern.Door is there to be left out, so "Tav" must give Tavern
    // alone.
    return {{"gold", 0}, {"greet", 1}, {"Hero", 2}, {"Color", 3}, {"Tavern", 4}, {"Tavern.Door", 5}, {"golem", 0}};
  }
  std::vector<std::string_view> speaker_names() const override { return {"Detective", "Deputy", "Barkeep"}; }
  std::optional<std::vector<std::string_view>> enum_values(std::string_view name) const override {
    if (name == "Color") return std::vector<std::string_view>{"Red", "Rust", "Blue"};
    return std::nullopt;
  }
  std::optional<CompletionClassMembers> class_members(std::string_view name) const override {
    if (name == "Hero") return CompletionClassMembers{{"health", "name"}, {"heal"}};
    return std::nullopt;
  }
  std::vector<CompletionScopedVariable> scoped_variables(std::string_view file) const override {
    if (file != "story.vesk") return {};
    return {{"hero", 1, 3, "Hero", 0}, {"glow", 5, 9, "", 1}};
  }
  std::vector<CompletionOutlineNode> outline(std::string_view file) const override {
    if (file != "story.vesk") return {};
    // The ranges nest: XY (3 to 5) lies in B (2 to 10), which lies in A (1 to 20). A second CAVE
    // at top level shares its short name with A.CAVE, so that the two can be told apart by rank.
    CompletionOutlineNode a{"A", "A", 1, 20, 0, {}};
    a.children.push_back({"B", "A.B", 2, 10, 0, {{"XY", "A.B.XY", 3, 5, 1, {}}}});
    a.children.push_back({"CAVE", "A.CAVE", 11, 20, 0, {}});
    return {a, {"CAVE", "CAVE", 21, 25, 0, {}}, {"TEA_ROOM", "TEA_ROOM", 26, 30, 0, {}},
            {"TEAPOT", "TEAPOT", 31, 32, 0, {}}};
  }
};

struct Shown {
  std::string text;
  int kind;
  int rank;
  friend bool operator==(const Shown&, const Shown&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << s.text << "/" << s.kind << "/" << s.rank;
  }
};

std::vector<Shown> trigger(const std::string& text, TextPosition caret, const CompletionSource* source,
                           CompletionPopup* popup_out = nullptr) {
  TextBuffer buffer;
  load_text(buffer, text);
  buffer.primary() = caret_at(caret.line, caret.column);
  CompletionPopup popup;
  autocomplete_trigger(popup, buffer, source, "story.vesk");
  std::vector<Shown> shown;
  for (const CompletionCandidate& c : popup.shown) shown.push_back({c.text, c.kind, c.rank});
  if (popup_out) *popup_out = popup;
  // Checked on each call: the popup counts as shown exactly when it has rows.
  EXPECT_EQ(popup.is_shown, !shown.empty());
  return shown;
}

std::vector<Shown> trigger_at_end(const std::string& text, const CompletionSource* source) {
  std::size_t last_line = 0;
  for (char c : text) last_line += c == '\n';
  std::size_t line_start = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
  return trigger(text, {last_line, text.size() - line_start}, source);
}

TEST(Autocomplete, Contexts) {
  FixtureIndex index;
  struct Case {
    const char* name;
    const char* text;
    std::vector<Shown> expected;
  };
  // Rows are expected by rising rank, then by text. So greet (rank 5) comes before glow (rank 6),
  // heal before health although its kind is higher, and TEAPOT before TEA_ROOM because 'P' sorts
  // below '_' in ASCII.
  const Case cases[] = {
      {"a keyword for a one-letter prefix", "i", {{"if", 0, 5}, {"include", 0, 5}}},
      {"a keyword is not offered for itself", "if", {}},
      {"general: definitions and scoped variables in range", "\n\n\n\n\ng",
       {{"gold", 1, 5}, {"golem", 1, 5}, {"greet", 2, 5}, {"glow", 2, 6}}},
      {"a scoped variable out of its range is left out", "g", {{"gold", 1, 5}, {"golem", 1, 5}, {"greet", 2, 5}}},
      {"flow paths are never general candidates", "Tav", {{"Tavern", 5, 5}}},
      {"class and enum kinds", "C", {{"Color", 4, 5}}},
      {"speakers on a line that begins with a colon", "  : Det", {{"Detective", 6, 5}}},
      {"right after a dot nothing is offered", "Color.", {}},
      {"enum values after an enum name", "x = Color.R", {{"Red", 9, 7}, {"Rust", 9, 7}}},
      {"fields and methods after a class name", "Hero.h", {{"heal", 8, 7}, {"health", 7, 7}}},
      {"members of a scoped instance variable", "\nhero.n", {{"new", 0, 5}, {"nil", 0, 5}, {"name", 7, 7}}},
      {"no members for an unknown name, keywords still", "thing.f",
       {{"false", 0, 5}, {"fin", 0, 5}, {"fn", 0, 5}, {"for", 0, 5}, {"fork", 0, 5}}},
      {"jump targets of the shown file", "=> TEA", {{"TEAPOT", 10, 5}, {"TEA_ROOM", 10, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trigger_at_end(c.text, &index), c.expected);
  }
}

TEST(Autocomplete, JumpTargetsInsideANestedBough) {
  FixtureIndex index;
  // The caret on line 7 (1-based) stands inside A.B: a sibling is offered by its short
  // name too, a child by the rest of its path, and a top-level bough of the same short
  // name shows separately.
  std::string text = "\n\n\n\n\n\n-> ";
  std::vector<Shown> shown = trigger(text + "CA", {6, 5}, &index);
  EXPECT_EQ(shown, (std::vector<Shown>{{"CAVE", 10, 5}, {"CAVE", 10, 7}}));
  shown = trigger(text + "X", {6, 4}, &index);
  EXPECT_EQ(shown, (std::vector<Shown>{{"XY", 11, 8}}));
  // Full paths rank 5, behind no short name. A itself is missing because it equals the typed
  // prefix, as "if" is not offered for itself.
  shown = trigger(text + "A", {6, 4}, &index);
  EXPECT_EQ(shown, (std::vector<Shown>{{"A.B", 10, 5}, {"A.B.XY", 11, 5}, {"A.CAVE", 10, 5}}));
}

TEST(Autocomplete, OutlineHelpers) {
  FixtureIndex index;
  auto outline = index.outline("story.vesk");
  EXPECT_EQ(innermost_bough_at_line(outline, 4)->path, "A.B.XY");
  EXPECT_EQ(innermost_bough_at_line(outline, 12)->path, "A.CAVE");
  EXPECT_EQ(innermost_bough_at_line(outline, 99), nullptr);
  std::vector<BoughCandidate> out;
  collect_bough_candidates(outline[0], "A.B", out);
  std::vector<std::string_view> texts;
  for (const BoughCandidate& c : out) texts.push_back(c.text);
  // Parents come before children, and a node's full path before its shorter forms. Seen from A.B,
  // the path A.B.XY can drop "A.B." or just "A.", which gives XY and B.XY.
  EXPECT_EQ(texts, (std::vector<std::string_view>{"A", "A.B", "A.B.XY", "XY", "B.XY", "A.CAVE", "CAVE"}));
}

TEST(Autocomplete, ClosesInTheMiddleOfAWordAndWithoutAPrefix) {
  FixtureIndex index;
  CompletionPopup popup;
  // "go" before the caret would match gold and golem, but "ldx" follows it, so the caret splits a
  // word.
  EXPECT_TRUE(trigger("goldx", {0, 2}, &index, &popup).empty());
  EXPECT_FALSE(popup.is_shown);
  EXPECT_TRUE(trigger("a ", {0, 2}, &index).empty());
  EXPECT_TRUE(trigger("x", {5, 0}, &index).empty());  // caret past the last line
}

TEST(Autocomplete, WithoutAnIndexOnlyKeywords) {
  EXPECT_EQ(trigger_at_end("wh", nullptr), (std::vector<Shown>{{"while", 0, 5}}));
  // With the index, "Hero.h" gives heal and health and no keyword, so nothing is left once the
  // members are gone.
  EXPECT_EQ(trigger_at_end("Hero.h", nullptr), std::vector<Shown>{});
}

}  // namespace completion_test
}  // namespace bh::editor
