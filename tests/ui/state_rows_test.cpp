// The State panel's rows and value editing.

#include <fmt/format.h>

#include "state_fixture.h"

namespace bh::runner::test {
namespace state_rows_test {

// Checks how the State panel turns a story and a save into rows, and how clicks and typing on
// those rows change the loaded save. The fixture writes two stories and the save below, opens the
// project and loads the save, so tests begin with the same rows. Declarations and saved members
// meet in one list: a row can come from the story, from the save or from both, and its dimming and
// kind tell which. Edits change the document in memory, which member() reads back as text; the
// file changes when the save is written. Expected definition lines count from the first line of
// this text, so adding a line above intro moves them.
constexpr const char* MAIN = R"(class Hero {
    name = "x"
}
var gold = 5
var title = "Ada"
var brave = true
var flag = false
var bag = List{1, 2}
var hero = new Hero {}
var mood = 1
const LIMIT = 3
=== intro @AAAAAAAA-00000001 {
    fork ask {
        ~ "Gate" {
            => intro
        }
    }
}
=== garden {
    fork {
        ~ "Leave" {
            fin
        }
    }
}
)";

// Leaves out brave, hero, extra and garden, so these rows exist through their declarations alone,
// and holds gone, which no story defines. mood is saved as an enum though declared as a number.
// The "__" members, odd and the list that bag refers to must not become rows of their own.
constexpr const char* SAVE =
    R"({"__version":2,"gold":{"number":3},"title":{"string":"Bea"},"flag":{"bool":false},)"
    R"("bag":{"ref":"AAAAAAAA-0000000B"},"mood":{"enum_value":{"enum":"Mood","item":"Calm"}},)"
    R"("AAAAAAAA-00000001":{"visit":2},"AAAAAAAA-0000000B":{"list":[]},"gone":{"visit":4},)"
    R"("__hidden":{"visit":1},"odd":5})";

class StateRowsTest : public StatePanelTest {
 protected:
  // gold is declared in both stories and must still give a single row, while extra comes from
  // other.vesk alone.
  void SetUp() override {
    story("main.vesk", MAIN);
    story("other.vesk", "var gold = 1\nvar extra = 2\n");
    save("a.json", SAVE);
    open_project();
    load_save_into_state_panel(panel, save_path("a.json"));
  }

  // Looks the key up directly under the root and returns its value as the save would spell it, so
  // tests compare exact text, escapes included. A missing key gives "(none)", which is not JSON
  // and so cannot be mistaken for a saved value.
  std::string member(std::string_view key) {
    auto found = panel.document->find(SaveTree::ROOT, key);
    if (!found) return "(none)";
    std::string text;
    panel.document->write(text, *found);
    return text;
  }

  // A placed row's index points into panel.rows, not into the layout, and the two differ once a
  // filter hides rows.
  float top_of(std::string_view name) {
    const StateRowsLayout layout = rows();
    for (const PlacedStateRow& placed : layout.rows) {
      if (panel.rows[placed.index].name == name) return placed.top;
    }
    ADD_FAILURE() << name << " is not shown";
    // ADD_FAILURE lets the test run on, so the value returned keeps a following click far away
    // from the shown rows.
    return -1000;
  }
  // The default offset falls in the value but outside a bool's tick box, which click_tick reaches
  // 160 points into the column.
  void click_value(std::string_view name, float dx = 20) { click(VALUE_COLUMN + dx, top_of(name) + 15); }
  void click_tick(std::string_view name) { click(VALUE_COLUMN + 160, top_of(name) + 15); }
};

std::string kind_name(SaveValueKind kind) {
  // The enum's value is the index, so the names must stay in the order of SaveValueKind.
  constexpr const char* NAMES[] = {"none", "nil",  "bool", "number", "string",   "visit",  "enum",
                                   "ref",  "list", "map",  "set",    "instance", "unknown"};
  return NAMES[static_cast<int>(kind)];
}

// The name sorts the rows, not the key: intro's key is the id after its @, yet it stands after
// gone. A row is dimmed when the save has no member for it. An unsaved variable has the kind none,
// but an unsaved counter such as garden is still a visit.
TEST_F(StateRowsTest, VariablesThenCountersEachByName) {
  std::vector<std::string> rows;
  for (const StateRow& row : panel.rows) {
    std::string text = fmt::format("{} [{}] {}", row.name, row.key, kind_name(row.kind));
    if (row.has_declared) text += fmt::format(" declared {}", static_cast<int>(row.declared));
    if (!row.class_name.empty()) text += " of " + row.class_name;
    if (row.def_line) text += fmt::format(" at {}", *row.def_line);
    if (row.name_dimmed) text += " dimmed";
    rows.push_back(text);
  }
  EXPECT_EQ((std::vector<std::string>{
                "bag [bag] ref declared 1",
                "brave [brave] none declared 6 dimmed",
                "extra [extra] none declared 5 dimmed",
                "flag [flag] bool declared 6",
                "gold [gold] number declared 5",
                "hero [hero] none declared 0 of Hero dimmed",
                "mood [mood] enum declared 5",
                "title [title] string declared 4",
                "garden [garden] visit at 19 dimmed",
                "gone [gone] visit",
                "intro [AAAAAAAA-00000001] visit at 12",
                "intro.ask [intro.ask] visit at 13 dimmed",
            }),
            rows);
  EXPECT_EQ(folder.path("main.vesk"), row("intro")->def_file);
  EXPECT_TRUE(row("gone")->def_file.empty());
}

TEST_F(StateRowsTest, KindFilterAndNameSearchDecideWhatIsShownAndClickable) {
  panel.kind_filter = 5;
  panel.search_field.set_text("gA");
  StateRowsLayout layout = rows();
  ASSERT_EQ(1u, layout.rows.size());
  EXPECT_EQ("garden", panel.rows[layout.rows[0].index].name);
  // The counters' heading stands at 48 and takes 32 points, which puts the first row at 80. The
  // click below at 95 must find garden through the filtered rows, although it is ninth in
  // panel.rows.
  EXPECT_EQ(48.0f, layout.heading_top);
  EXPECT_EQ(48.0f + 32.0f, layout.rows[0].top);

  click(VALUE_COLUMN + 20, 80 + 15);
  ASSERT_TRUE(panel.editing_row);
  EXPECT_EQ("garden", panel.rows[*panel.editing_row].name);
  press(config::scancode::ESCAPE);

  // Numbers, saved or declared: no counter, so no heading.
  panel.kind_filter = 1;
  panel.search_field.clear();
  layout = rows();
  std::vector<std::string> shown;
  for (const PlacedStateRow& placed : layout.rows) shown.push_back(panel.rows[placed.index].name);
  // mood is here because it is declared as a number, although the save holds an enum for it.
  EXPECT_EQ((std::vector<std::string>{"extra", "gold", "mood"}), shown);
  EXPECT_FALSE(layout.heading_top);

  // A position past the last kind shows what the first kind does.
  for (const std::uint8_t past : {std::uint8_t{11}, std::uint8_t{255}}) {
    SCOPED_TRACE(int{past});
    panel.kind_filter = past;
    layout = rows();
    std::vector<std::string> also;
    for (const PlacedStateRow& placed : layout.rows) also.push_back(panel.rows[placed.index].name);
    EXPECT_EQ(shown, also);
  }
}

TEST_F(StateRowsTest, FilterArrowsWrapAround) {
  // From filter 0 the left arrow wraps to 10, the last one; two clicks on the right arrow then go
  // through 0 to 1.
  click(250, 10);
  EXPECT_EQ(10, panel.kind_filter);
  click(400, 10);
  click(400, 10);
  EXPECT_EQ(1, panel.kind_filter);
}

TEST_F(StateRowsTest, SearchFieldTakesFocusAndTypedText) {
  click(180 + 4 + 9, 10);
  EXPECT_TRUE(panel.search_focused);
  state_panel_text_input(panel, "gold");
  EXPECT_EQ("gold", panel.search_field.text);
  click(300, 300);
  EXPECT_FALSE(panel.search_focused);
}

TEST_F(StateRowsTest, TypedValues) {
  struct Case {
    const char* row;
    const char* typed;
    const char* key;
    const char* member;  // afterwards
    const char* status;  // none when the edit took
  };
  // 1e39 fits a double but not a float, so it is refused like inf and nan. Typing into extra or
  // intro.ask adds a member that the save lacked, and intro is written under its id, not its name.
  const Case cases[] = {
      {"gold", "2.5", "gold", R"({"number":2.5})", nullptr},
      {"gold", "-7", "gold", R"({"number":-7})", nullptr},
      {"gold", "12abc", "gold", R"({"number":3})", "Not a number: 12abc"},
      {"gold", "inf", "gold", R"({"number":3})", "Not a number: inf"},
      {"gold", "nan", "gold", R"({"number":3})", "Not a number: nan"},
      {"gold", "1e39", "gold", R"({"number":3})", "Not a number: 1e39"},
      {"gold", "", "gold", R"({"number":3})", "Not a number: "},
      {"extra", "7", "extra", R"({"number":7})", nullptr},
      {"title", "Cy \"C\"", "title", R"({"string":"Cy \"C\""})", nullptr},
      {"intro", "12abc", "AAAAAAAA-00000001", R"({"visit":2})", "Not an integer: 12abc"},
      {"intro", "3", "AAAAAAAA-00000001", R"({"visit":3})", nullptr},
      {"intro.ask", "3", "intro.ask", R"({"visit":3})", nullptr},
      {"gone", "-1", "gone", R"({"visit":-1})", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " <- " + c.typed);
    // Loading again undoes the previous case's edit and clears dirty; otherwise a refused value
    // would find the panel still dirty from an accepted one.
    load_save_into_state_panel(panel, save_path("a.json"));
    type_into(c.row, c.typed);
    // A refused value ends the edit as well; the saved member stays as it was.
    EXPECT_FALSE(panel.editing_row);
    EXPECT_EQ(c.member, member(c.key));
    EXPECT_EQ(c.status == nullptr, panel.dirty);
    if (c.status) {
      EXPECT_EQ(c.status, panel.status);
      EXPECT_TRUE(panel.status_is_error);
    }
  }
}

TEST_F(StateRowsTest, EditsStartFromTheSavedValueAndEscapeCancels) {
  begin_state_edit(panel, row_index("intro"));
  EXPECT_EQ("2", panel.edit_field.text);
  EXPECT_EQ(SaveValueKind::visit, panel.edit_kind);
  // The old text starts selected, so that typing replaces it.
  EXPECT_TRUE(panel.edit_field.has_selection());
  press(config::scancode::ESCAPE);
  EXPECT_FALSE(panel.editing_row);
  begin_state_edit(panel, row_index("intro.ask"));
  // A counter missing from the save starts from 0.
  EXPECT_EQ("0", panel.edit_field.text);
  press(config::scancode::ESCAPE);
  begin_state_edit(panel, row_index("title"));
  EXPECT_EQ("Bea", panel.edit_field.text);
  press(config::scancode::ESCAPE);
  begin_state_edit(panel, row_index("brave"));  // a bool is ticked, not typed
  EXPECT_FALSE(panel.editing_row);
  EXPECT_FALSE(panel.dirty);
}

TEST_F(StateRowsTest, TickBoxes) {
  click_tick("brave");
  // The story declares brave as true and the save has no value for it, yet the first tick writes
  // true: the box starts from the save, not from the declaration.
  EXPECT_EQ(R"({"bool":true})", member("brave"));
  EXPECT_EQ(SaveValueKind::bool_, row("brave")->kind);
  EXPECT_FALSE(row("brave")->name_dimmed) << "the save holds it now";
  EXPECT_TRUE(panel.dirty);
  click_tick("flag");
  EXPECT_EQ(R"({"bool":true})", member("flag"));
  click_tick("flag");
  EXPECT_EQ(R"({"bool":false})", member("flag"));
  click_value("flag");  // outside the tick box
  EXPECT_EQ(R"({"bool":false})", member("flag"));
}

TEST_F(StateRowsTest, RowClicksByKind) {
  click(100, top_of("intro") + 15);
  ASSERT_TRUE(panel.goto_request);
  EXPECT_EQ(folder.path("main.vesk"), panel.goto_request->file);
  EXPECT_EQ(12u, panel.goto_request->line);
  // Cleared so that the next click cannot pass or fail on the request left by this one.
  panel.goto_request.reset();
  click(100, top_of("gone") + 15);  // defined nowhere
  EXPECT_FALSE(panel.goto_request);

  click_value("mood", 4);
  EXPECT_EQ("Enum editing lands with ref/instance editing in the next pass.", panel.status);
  EXPECT_FALSE(panel.status_is_error);

  // brave comes right after bag, so the 24 points that the opened bag takes show up as the shift
  // of its top.
  const float below = top_of("brave");
  click_value("bag");
  EXPECT_TRUE(panel.expanded.contains("bag"));
  EXPECT_EQ(below + 24, top_of("brave"));
  click_value("bag");
  EXPECT_FALSE(panel.expanded.contains("bag"));
  EXPECT_FALSE(panel.dirty);
}

TEST_F(StateRowsTest, ARebuildKeepsTheEditOnItsRow) {
  begin_state_edit(panel, row_index("title"));
  // aaa sorts before bag and moves title from index 7 to 8. An edit that kept its old index would
  // now stand on mood.
  index.index_file(folder.write("other.vesk", "var aaa = 1\nvar gold = 1\nvar extra = 2\n"));
  set_state_symbol_index(panel, &index);
  ASSERT_TRUE(panel.editing_row);
  EXPECT_EQ("title", panel.rows[*panel.editing_row].name);
  state_panel_text_input(panel, "Di");
  press(config::scancode::KP_ENTER);
  EXPECT_EQ(R"({"string":"Di"})", member("title"));
  EXPECT_EQ(SaveValueKind::none, row("aaa")->kind);
}

TEST_F(StateRowsTest, AnEmptySaveStillListsTheProject) {
  save("empty.json", "{}");
  load_save_into_state_panel(panel, save_path("empty.json"));
  EXPECT_EQ(SaveValueKind::none, row("gold")->kind);
  EXPECT_EQ(SaveValueKind::visit, row("intro")->kind);
  // gone had its row from the other save alone, so it disappears with it.
  EXPECT_FALSE(row("gone"));
  type_into("intro", "3");
  write_state_panel_save(panel);
  // Only the edited counter is written; declared values that nobody changed stay out of the file.
  EXPECT_EQ(R"({"AAAAAAAA-00000001":{"visit":3}})", read_text(save_path("empty.json")));
}

}  // namespace state_rows_test
}  // namespace bh::runner::test
