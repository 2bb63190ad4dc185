// The State panel's saves: the picker, new and copied saves, loading, writing, reverting.

#include <filesystem>

#include "io/forwarding_io.h"
#include "state_fixture.h"

namespace bh::runner::test {
namespace state_panel_test {

// Drives the State panel by clicks at fixed positions and by direct calls, then checks its fields,
// its status text and the files on disk. set_saves_root lists the project's saves, and picking or
// loading one reads it into a document. Typing into a row changes that document in memory and
// marks the panel dirty, and the file changes only when the save is written. Tests that type a
// value first index a story declaring the variable, which gives the panel its row.
TEST_F(StatePanelTest, PickerListsSavesByNameAndEachEntryLoadsItsFile) {
  // Written before the shorter name, so that the expected list shows sorting by name and not the
  // order of creation.
  save("untitled-1-copy-1.json", R"({"gold":{"number":2}})");
  save("untitled-1.json", R"({"gold":{"number":1}})");
  save("notes.txt", "x");
  // A folder named like a save is left out of the list, as is the text file above.
  std::filesystem::create_directories(save_path("folder.json"));
  open_project();
  EXPECT_EQ((std::vector<std::string>{"untitled-1", "untitled-1-copy-1"}), panel.save_names);

  pick(3);
  EXPECT_FALSE(panel.picker_open);
  EXPECT_EQ(save_path("untitled-1.json"), panel.loaded_path);
  EXPECT_EQ("Loaded 'untitled-1.json'", panel.status);
  EXPECT_FALSE(panel.status_is_error);
  pick(4);
  EXPECT_EQ(save_path("untitled-1-copy-1.json"), panel.loaded_path);
  // The second pick replaces the first save's document: gold is 2, not 1.
  EXPECT_EQ(R"({"gold":{"number":2}})", document_text());
}

TEST_F(StatePanelTest, PickerClicksOutsideAnEntry) {
  open_project();
  click(20, 10);
  // The two upper entries cover y 38 to 94 and the saves start at 102, so 98 falls between them.
  click(20, 98);  // the separator: the picker stays open
  EXPECT_TRUE(panel.picker_open);
  click(300, 60);  // outside the list: closes it and does nothing else
  EXPECT_FALSE(panel.picker_open);
  EXPECT_FALSE(panel.loaded_path);
  EXPECT_FALSE(panel.search_focused);
}

TEST_F(StatePanelTest, EscapeClosesThePickerAndNothingElse) {
  open_project();
  // The search field has the focus and a text, so a key handled by both would show up as a change
  // there.
  panel.search_focused = true;
  panel.search_field.set_text("gold");
  click(20, 10);
  ASSERT_TRUE(panel.picker_open);
  press(config::scancode::ESCAPE);
  EXPECT_FALSE(panel.picker_open);
  EXPECT_FALSE(panel.loaded_path);
  // The open picker takes the key press for itself, and the search text stays.
  EXPECT_EQ(panel.search_field.text, "gold");
}

// The bar in the panel's width: its controls keep to the panel and clear of each other,
// going to rows of their own below when there is no room beside what stands before them
// and left out where not even a row has room; the rows start under the bar's last row. A
// click lands on each control where it stands.
TEST_F(StatePanelTest, TheBarGivesWayInANarrowPanel) {
  struct Case {
    float width;
    float bottom;  // 36 a row
    bool buttons;
    bool filter;
  };
  const Case cases[] = {
      {600, 36, true, true},      // the one row
      {360, 72, true, true},      // the filters below
      {220, 144, true, true},     // the buttons, the kind filter and the search field a row each
      {100, 72, false, false},    // only the picker and the search field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    rect = {0, 0, c.width};
    const StateBarLayout layout = bar();
    EXPECT_FLOAT_EQ(layout.bottom, c.bottom);
    EXPECT_EQ(!layout.save_button.empty() && !layout.revert_button.empty(), c.buttons);
    EXPECT_EQ(!layout.filter_previous.empty() && !layout.filter_next.empty(), c.filter);
    struct Control {
      const char* name;
      // Both are spans, so for y the left end is the top and the right end the bottom.
      Span x, y;
    };
    std::vector<Control> shown = {{"picker", layout.picker, layout.bar_rows}};
    if (!layout.search_field.empty()) shown.push_back({"search", layout.search_field, layout.search_rows});
    // The two arrows count as one control together with the label between them, so nothing may
    // stand in that gap either.
    if (c.filter) shown.push_back({"filter", {layout.filter_previous.left, layout.filter_next.right}, layout.filter_rows});
    if (c.buttons) {
      shown.push_back({"Revert", layout.revert_button, layout.buttons_rows});
      shown.push_back({"Save", layout.save_button, layout.buttons_rows});
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
      SCOPED_TRACE(shown[i].name);
      EXPECT_GE(shown[i].x.left, 12);
      EXPECT_LE(shown[i].x.right, c.width - 12);
      EXPECT_LE(shown[i].y.right, layout.bottom);
      // Comparing with the earlier controls only covers every pair once.
      for (std::size_t k = 0; k < i; ++k) {
        // Being clear on one axis is enough, and controls may touch: a shared edge is no overlap.
        const bool apart = shown[i].x.right <= shown[k].x.left || shown[k].x.right <= shown[i].x.left ||
                           shown[i].y.right <= shown[k].y.left || shown[k].y.right <= shown[i].y.left;
        EXPECT_TRUE(apart) << "over " << shown[k].name;
      }
    }
    EXPECT_FLOAT_EQ(rows().top, c.bottom + 12);

    // The panel lives on through the cases, so the filter goes back to 0 for the click to lead to
    // 1 each time.
    panel.kind_filter = 0;
    if (c.filter) {
      click((layout.filter_next.left + layout.filter_next.right) / 2, layout.filter_rows.left + 10);
      EXPECT_EQ(panel.kind_filter, 1);
      // A filter overlapping the picker could have opened it instead.
      EXPECT_FALSE(panel.picker_open);
    }
    // Not conditional like the filter: even the narrowest case keeps its search field.
    click((layout.search_field.left + layout.search_field.right) / 2, layout.search_rows.left + 10);
    EXPECT_TRUE(panel.search_focused);
    click((layout.picker.left + layout.picker.right) / 2, layout.bar_rows.left + 10);
    EXPECT_TRUE(panel.picker_open);
    // The far corner lies outside the picker's list, so this closes it and the next width starts
    // with a closed picker.
    click(c.width - 1, 599);
    EXPECT_FALSE(panel.picker_open);
  }
}

TEST_F(StatePanelTest, NewSaveTwiceMakesUntitledOneAndTwo) {
  open_project();
  pick(0);
  // The first name is taken by now, so the second save gets the next number and becomes the loaded
  // one.
  pick(0);
  EXPECT_EQ("{}", read_text(save_path("untitled-1.json")));
  EXPECT_EQ("{}", read_text(save_path("untitled-2.json")));
  EXPECT_EQ(save_path("untitled-2.json"), panel.loaded_path);
  EXPECT_EQ((std::vector<std::string>{"untitled-1", "untitled-2"}), panel.save_names);
}

TEST_F(StatePanelTest, CopyCurrentCopiesTheFileOnDiskToTheFirstFreeName) {
  story("main.vesk", "var gold = 1\n");
  // The spaces after the colons would be lost if the document were written out, so an equal copy
  // proves that the file's own text was taken.
  const std::string hero = R"({"gold": {"number": 7}, "__version": 2})";
  save("hero.json", hero);
  // Takes the first copy name, which pushes the copy to number 2.
  save("hero-copy-1.json", "{}");
  open_project();
  load_save_into_state_panel(panel, save_path("hero.json"));
  // An edit that is not saved: it must not reach the copy, and loading the copy drops it.
  type_into("gold", "9");
  ASSERT_TRUE(panel.dirty);

  pick(1);
  EXPECT_EQ(hero, read_text(save_path("hero-copy-2.json")));
  EXPECT_EQ(save_path("hero-copy-2.json"), panel.loaded_path);
  EXPECT_FALSE(panel.dirty);
}

TEST_F(StatePanelTest, CreatingNeedsAProjectAndCopyingASave) {
  pick(0);
  EXPECT_EQ("Open a project first.", panel.status);
  EXPECT_TRUE(panel.status_is_error);
  // Now there is a project but no loaded save, so copying fails for its own reason.
  open_project();
  pick(1);
  EXPECT_EQ("Load a save first.", panel.status);
  EXPECT_TRUE(panel.status_is_error);
}

TEST_F(StatePanelTest, LoadFailuresLeaveNoDocument) {
  struct Case {
    const char* name;
    const char* text;  // null: no file
    const char* status;
  };
  const Case cases[] = {
      {"missing.json", nullptr, "Failed to read save: FileNotFound"},
      {"broken.json", R"({"gold": )", "Invalid JSON: UnexpectedEndOfInput"},
      {"twice.json", R"({"a": 1, "a": 2})", "Invalid JSON: DuplicateField"},
      {"trailing.json", "{} x", "Invalid JSON: SyntaxError"},
  };
  // The story declares a variable, so empty rows below come from the failed load and not from a
  // lack of variables.
  story("main.vesk", "var gold = 1\n");
  open_project();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.text) save(c.name, c.text);
    load_save_into_state_panel(panel, save_path(c.name));
    EXPECT_EQ(c.status, panel.status);
    EXPECT_TRUE(panel.status_is_error);
    EXPECT_FALSE(panel.document);
    EXPECT_TRUE(panel.rows.empty());
    // The path is kept although loading failed, so loaded_path alone does not mean that there is a
    // document.
    EXPECT_EQ(save_path(c.name), panel.loaded_path);
  }
}

TEST_F(StatePanelTest, RootThatIsNoObjectGivesNoRows) {
  story("main.vesk", "var gold = 1\n");
  // Valid JSON, so parsing succeeds and the complaint is about the kind of root.
  save("list.json", "[1, 2]");
  open_project();
  load_save_into_state_panel(panel, save_path("list.json"));
  EXPECT_EQ("Save root is not a JSON object", panel.status);
  EXPECT_TRUE(panel.status_is_error);
  EXPECT_TRUE(panel.rows.empty());
}

TEST_F(StatePanelTest, SaveAndRevertActOnlyAfterAChange) {
  story("main.vesk", "var gold = 1\n");
  // The spacing and the trailing zeros would not survive a write, so finding this text unchanged
  // proves that Save did nothing.
  const std::string stored = R"({ "gold" : {"number": 1.50000} })";
  save("a.json", stored);
  open_project();
  load_save_into_state_panel(panel, save_path("a.json"));
  click_save();
  click_revert();
  EXPECT_EQ(stored, read_text(save_path("a.json")));
  // Still the message from loading: neither click reported anything.
  EXPECT_EQ("Loaded 'a.json'", panel.status);

  type_into("gold", "4");
  click_revert();
  EXPECT_FALSE(panel.dirty);
  // Revert brings back the stored value. The document writes itself compactly, so 1.50000 reads
  // 1.5 here.
  EXPECT_EQ(R"({"gold":{"number":1.5}})", document_text());

  type_into("gold", "4");
  click_save();
  EXPECT_FALSE(panel.dirty);
  EXPECT_EQ("Saved 'a.json'.", panel.status);
  EXPECT_EQ(R"({"gold":{"number":4}})", read_text(save_path("a.json")));
}

TEST_F(StatePanelTest, WritingKeepsEveryOtherMemberAsItWas) {
  story("main.vesk", "var gold = 1\n");
  save("a.json",
       R"({"__version":2,"gold":{"number":1.25000},"line":{"string":"caf\u00e9 \"quoted\"\n"},)"
       R"("bag":{"ref":"AAAAAAAA-0000000B"},"AAAAAAAA-0000000B":{"list":[{"number":-0.5},{"nil":null},true,)"
       R"(12345678901234567890]},"__variation_state":[]})");
  open_project();
  load_save_into_state_panel(panel, save_path("a.json"));
  type_into("gold", "2.5");
  write_state_panel_save(panel);
  // Members keep their order and values, though not their spelling: the escaped é is written as
  // the character itself. The long integer is beyond what a double holds exactly, so it comes back
  // as the nearest one, ending in 7168 instead of 7890.
  EXPECT_EQ(R"({"__version":2,"gold":{"number":2.5},"line":{"string":"café \"quoted\"\n"},)"
            R"("bag":{"ref":"AAAAAAAA-0000000B"},"AAAAAAAA-0000000B":{"list":[{"number":-0.5},{"nil":null},true,)"
            R"(12345678901234567168]},"__variation_state":[]})",
            read_text(save_path("a.json")));
}

// Every write of the file fails.
class FailingWrites final : public io::ForwardingIo {
 public:
  // Only this call is replaced, so loading a save through the same object still works and the
  // failure appears first when one is written.
  Result<std::size_t> write(const io::File&, std::span<const std::byte>) override { return fail(Error::NoSpaceLeft); }
};

TEST_F(StatePanelTest, AFailedWriteKeepsTheOldSaveAndTheEdits) {
  // Declared before the panel that uses it, so it is destroyed after it.
  FailingWrites failing;
  StatePanel broken(failing);
  broken.symbol_index = &index;
  index.index_file(folder.write("main.vesk", "var gold = 1\n"));
  const std::string stored = R"({"gold":{"number":1}})";
  save("a.json", stored);
  set_saves_root(broken, folder.root());
  load_save_into_state_panel(broken, save_path("a.json"));
  // Row 0 is gold, the only variable the story declares.
  begin_state_edit(broken, 0);
  state_panel_text_input(broken, "8");
  commit_state_edit(broken, config::scancode::RETURN, config::KeyModifiers{}, clipboard);
  ASSERT_TRUE(broken.dirty);

  write_state_panel_save(broken);
  EXPECT_EQ("Write failed: NoSpaceLeft", broken.status);
  EXPECT_TRUE(broken.status_is_error);
  // Staying dirty keeps the edit open to another attempt at saving.
  EXPECT_TRUE(broken.dirty);
  EXPECT_EQ(stored, read_text(save_path("a.json")));
  std::string text;
  broken.document->write(text);
  EXPECT_EQ(R"({"gold":{"number":8}})", text);
  // Only the old save is in the folder: the failed write left no partial file beside it.
  EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(save_path("")), {}));

  create_new_save(broken);
  EXPECT_EQ("Create failed: NoSpaceLeft", broken.status);
}

TEST_F(StatePanelTest, AnotherProjectKeepsOnlyASaveInsideIt) {
  // The project is a folder inside the fixture's root, so that both a parent and a sibling can be
  // opened as other projects.
  const std::string root = folder.root() + "/p";
  const std::string path = folder.write("p/.brackle/saves/a.json", "{}");
  set_saves_root(panel, root);
  load_save_into_state_panel(panel, path);
  ASSERT_TRUE(panel.document);

  // The same folder with a trailing slash is the same project.
  set_saves_root(panel, root + "/");
  EXPECT_TRUE(panel.document);
  // The parent folder still contains the save, so the document stays open.
  set_saves_root(panel, folder.root());
  EXPECT_TRUE(panel.document);
  // A sibling whose name begins like the save's project is another project.
  folder.write("p2/project.json", "{}");
  set_saves_root(panel, folder.root() + "/p2");
  EXPECT_FALSE(panel.document);
  EXPECT_FALSE(panel.loaded_path);

  // Loading takes a path outside the current root too, which sets up the last case.
  load_save_into_state_panel(panel, path);
  // Without a project nothing can contain the save: document, path and list of names all go.
  set_saves_root(panel, std::nullopt);
  EXPECT_FALSE(panel.document);
  EXPECT_FALSE(panel.loaded_path);
  EXPECT_TRUE(panel.save_names.empty());
}

}  // namespace state_panel_test
}  // namespace bh::runner::test
