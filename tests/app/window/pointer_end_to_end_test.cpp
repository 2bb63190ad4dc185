// The pointer in the running program: events go in through the BH_SCRIPT hook as the
// platform would deliver them, and the state dumps and screenshots show the result.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/script_run.h"
#include "io/json.h"
#include "platform/image.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace bh::app {
namespace pointer_end_to_end_test {

using bh::test::read_text_file;
using bh::test::write_text_file;

class PointerRunTest : public testing::ScriptRunTest {
 protected:
  // The colour of one pixel of a screenshot.
  std::array<std::uint8_t, 3> pixel(const std::string& name, std::uint32_t x, std::uint32_t y) {
    const std::string bytes = read_text_file(file(name));
    auto image = platform::decode_png({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    EXPECT_TRUE(image.ok()) << name << "\n" << m_log;
    if (!image.ok() || x >= image->width || y >= image->height) return {};
    const std::uint8_t* p = &image->rgba[(static_cast<std::size_t>(y) * image->width + x) * 4];
    return {p[0], p[1], p[2]};
  }
};

// Without a project the gear opens the Settings page and Escape closes it; with one, the
// right bar's Story icon opens and closes the right-hand panel, a double click in the
// file tree opens the file, dragging its tab past the next one reorders the strip, and
// the wheel scrolls the editor by three lines a unit.
TEST_F(PointerRunTest, GearRightBarTreeTabDragAndWheel) {
  const std::string root = file("moor");
  write_text_file(root + "/.brackle/project.json", R"({"name": "Moor"})");
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += "line " + std::to_string(i) + "\n";
  write_text_file(root + "/a.vesk", lines);
  write_text_file(root + "/b.vesk", "b\n");
  run_script(
      "click 24 650\n"
      "state " +
      file("settings.json") +
      "\n"
      "key escape\n"
      "state " +
      file("closed.json") +
      "\n"
      "folder " +
      root +
      "\n"
      "click 10 10\n"
      "click 30 70\n"
      "index\n"
      "screenshot " +
      file("without_panel.png") +
      "\n"
      "click 972 54\n"
      "settle\n"
      "state " +
      file("panel_open.json") +
      "\n"
      "screenshot " +
      file("with_panel.png") +
      "\n"
      "click 972 54\n"
      "state " +
      file("panel_closed.json") +
      "\n"
      "dblclick 100 88\n"
      "frame\n"
      "state " +
      file("tree_opened.json") +
      "\n"
      "key ctrl+o\n"
      "frame\n"
      "type b.vesk\n"
      "key return\n"
      "frame\n"
      "state " + file("before_drag.json") + "\n"
      "press 310 54\n"
      "move 330 54\n"
      "move 940 54\n"
      "release 940 54\n"
      "frame\n"
      "state " +
      file("dragged.json") +
      "\n"
      "wheel 600 400 -2\n"
      "frame\n"
      "state " +
      file("scrolled.json") +
      "\n"
      "screenshot " +
      file("scrolled.png") +
      "\n"
      "quit\n");
  EXPECT_EQ(state("settings.json")["settings_open"], true) << m_log;
  EXPECT_EQ(state("closed.json")["settings_open"], false);

  EXPECT_EQ(state("panel_open.json")["right_panel_open"], true) << m_log;
  EXPECT_EQ(state("panel_closed.json")["right_panel_open"], false);
  // The open panel's left border: beside the open sidebar the 1000-point window keeps the
  // editor 200 points wide, so the panel stands 454 points left of the right bar.
  EXPECT_NE(pixel("with_panel.png", 498, 400), pixel("without_panel.png", 498, 400));

  EXPECT_EQ(state("tree_opened.json")["path"], root + "/a.vesk") << m_log;
  EXPECT_EQ(state("before_drag.json")["tabs"], io::Json::array({"a.vesk", "b.vesk"})) << m_log;
  const io::Json dragged = state("dragged.json");
  EXPECT_EQ(dragged["tabs"], io::Json::array({"b.vesk", "a.vesk"})) << m_log;
  EXPECT_EQ(dragged["path"], root + "/a.vesk");

  const io::Json scrolled = state("scrolled.json");
  EXPECT_FLOAT_EQ(scrolled["scroll"].get<float>(), 6 * scrolled["line_height"].get<float>()) << m_log;
  EXPECT_TRUE(std::filesystem::exists(file("scrolled.png")));
}

// The tree's New File and New Folder buttons open their prompts from a press whose
// release the prompt takes: with lib/util.vesk selected, neither Escape nor a created
// folder leaves the button held, so the next clicks on the tab and in the text move no
// file and light no drop target. The sidebar's inner rectangle starts at (49, 37), 248
// wide: the toolbar's New Folder and New File buttons stand at its right end, and the
// rows start at y 81, one interface line high (17 to 20 points, so the clicks below land
// on the first and second rows either way).
TEST_F(PointerRunTest, APressThatOpensAPromptHoldsNothing) {
  const std::string root = file("moor");
  write_text_file(root + "/.brackle/project.json", R"({"name": "Moor"})");
  write_text_file(root + "/main.vesk", "include \"lib/util.vesk\"\n");
  write_text_file(root + "/lib/util.vesk", "var torch = 1\n");
  const std::string select_util = "click 120 108\n";
  run_script(
      "folder " + root + "\n"
      "click 10 10\n"
      "click 30 70\n"
      "index\n"
      "dblclick 120 108\n"  // main.vesk, below the lib folder, opens in a tab
      "dblclick 120 90\n"   // the lib folder opens
      "frame\n"
      "state " + file("rows.json") + "\n" +
      select_util +
      "click 275 55\n"  // New File
      "frame\n"
      "state " + file("new_file.json") + "\n"
      "key escape\n"
      "move 600 300\n"
      "frame\n"
      "state " + file("escaped.json") + "\n"
      "click 330 54\n"  // the tab
      "click 600 300\n"  // the text
      "frame\n" +
      select_util +
      "click 237 55\n"  // New Folder
      "frame\n"
      "type notes\n"
      "key return\n"
      "frame\n"
      "move 600 300\n"
      "frame\n"
      "state " + file("created.json") + "\n"
      "click 600 300\n"
      "click 330 54\n"
      "frame\n"
      "state " + file("after.json") + "\n"
      "quit\n");
  ASSERT_EQ(state("rows.json")["tree_rows"], io::Json::array({root + "/lib", root + "/lib/util.vesk", root + "/main.vesk"}))
      << m_log;
  EXPECT_EQ(state("new_file.json")["dialog"], "New file name:");
  EXPECT_EQ(state("escaped.json")["dialog"], "");
  EXPECT_EQ(state("escaped.json")["tree_dragging"], false) << "no drop target is lit";
  EXPECT_EQ(state("created.json")["tree_dragging"], false);
  EXPECT_TRUE(std::filesystem::is_directory(root + "/lib/notes")) << m_log;
  EXPECT_TRUE(std::filesystem::exists(root + "/lib/util.vesk")) << m_log;
  EXPECT_FALSE(std::filesystem::exists(root + "/util.vesk"));
  EXPECT_EQ(read_text_file(root + "/main.vesk"), "include \"lib/util.vesk\"\n");
  EXPECT_EQ(state("after.json")["path"], root + "/main.vesk");
  EXPECT_EQ(state("after.json")["tree_dragging"], false);
}

// Keys follow the click: after a click on a Search result the typing goes into the file
// it opened, not into the query; with the find bar open, a click in the text gives the
// text the keys. The results start 60 points below the sidebar's top (y 37): the file's
// heading row, then its match.
TEST_F(PointerRunTest, KeysFollowTheClick) {
  const std::string root = file("moor");
  write_text_file(root + "/.brackle/project.json", R"({"name": "Moor"})");
  write_text_file(root + "/a.vesk", "var torch = 1\n");
  run_script(
      "folder " + root + "\n"
      "click 10 10\n"
      "click 30 70\n"
      "index\n"
      "key ctrl+shift+f\n"
      "frame\n"
      "type torch\n"
      "key return\n"
      "searched\n"
      "frame\n"
      "state " + file("searched.json") + "\n"
      "click 120 125\n"
      "frame\n"
      "type X\n"
      "frame\n"
      "state " + file("result.json") + "\n"
      "key ctrl+f\n"
      "frame\n"
      "type zz\n"
      "click 700 400\n"
      "type Q\n"
      "frame\n"
      "state " + file("find_bar.json") + "\n"
      "quit\n"
      "frame\n"
      "button Close Without Saving\n");
  ASSERT_EQ(state("searched.json")["search"]["matches"], 1) << m_log;
  const io::Json result = state("result.json");
  EXPECT_EQ(result["path"], root + "/a.vesk");
  EXPECT_EQ(result["text"], "var Xtorch = 1\n");
  EXPECT_EQ(result["search"]["query"], "torch");
  EXPECT_EQ(state("find_bar.json")["text"], "var Xtorch = 1\nQ");
}

}  // namespace pointer_end_to_end_test
}  // namespace bh::app
