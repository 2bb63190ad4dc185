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
namespace {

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

}  // namespace
}  // namespace bh::app
