// The menus, the palette, the dialogs and the symbol commands in the running program:
// input goes in through the BH_SCRIPT hook as the platform would deliver it (pointer
// clicks and keys), and the state dumps and the disk show the result.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/script_run.h"
#include "io/json.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace bh::app {
namespace overlays_end_to_end_test {

using bh::test::write_text_file;

using OverlayRunTest = testing::ScriptRunTest;

// File > New Project asks for the name, then for the folder (answered by the test's
// folder); the palette's Create File asks for the file's name and opens it; the palette
// runs a panel toggle by its label.
TEST_F(OverlayRunTest, TheFileMenuAndThePaletteCreateThroughTheirPrompts) {
  const std::string stories = file("stories");
  std::filesystem::create_directories(stories);
  run_script(
      "folder " + stories + "\n"
      "click 10 10\n"
      "state " + file("menu.json") + "\n"
      "click 30 46\n"
      "state " + file("prompt.json") + "\n"
      "type Tale\n"
      "key return\n"
      "index\n"
      "state " + file("project.json") + "\n"
      "key ctrl+k\n"
      "frame\n"
      "type create file\n"
      "key return\n"
      "state " + file("new_file.json") + "\n"
      "type notes\n"
      "key return\n"
      "frame\n"
      "state " + file("created.json") + "\n"
      "key ctrl+k\n"
      "frame\n"
      "type close files\n"
      "key return\n"
      "frame\n"
      "state " + file("toggled.json") + "\n"
      "quit\n");
  EXPECT_EQ(state("menu.json")["menu"], "File");
  EXPECT_EQ(state("prompt.json")["dialog"], "Project name:");
  EXPECT_EQ(state("prompt.json")["menu"], "");
  EXPECT_TRUE(std::filesystem::exists(stories + "/Tale/.brackle/project.json")) << m_log;
  EXPECT_EQ(state("project.json")["dialog"], "");
  EXPECT_EQ(state("new_file.json")["dialog"], "New file name:");
  EXPECT_TRUE(std::filesystem::exists(stories + "/Tale/notes.vesk")) << m_log;
  EXPECT_EQ(state("created.json")["path"], stories + "/Tale/notes.vesk");
  EXPECT_EQ(state("created.json")["palette"], false);
  EXPECT_EQ(state("created.json")["sidebar_open"], true);
  EXPECT_EQ(state("toggled.json")["sidebar_open"], false) << m_log;
}

// A key that closes About types nothing: with a file open, Help > About and then "x" (its
// key down, its character and its key up) closes the dialog and leaves the text and the
// tab as they were; so does Space; the next key types.
TEST_F(OverlayRunTest, AKeyThatClosesAboutTypesNothing) {
  const std::string doc = file("notes.vesk");
  write_text_file(doc, "abc\n");
  // Help's About is its last item, below five others and three separators.
  const std::string open_about = "click 120 10\nframe\nclick 130 188\nframe\n";
  run_script(
      "drop " + doc + "\n"
      "frame\n"
      "click 120 10\n"
      "frame\n"
      "state " + file("help.json") + "\n"
      "click 130 188\n"
      "frame\n"
      "state " + file("about.json") + "\n"
      "type x\n"
      "frame\n"
      "state " + file("x.json") + "\n" +
      open_about +
      "type  \n"
      "frame\n"
      "state " + file("space.json") + "\n"
      "type y\n"
      "frame\n"
      "state " + file("typed.json") + "\n"
      "quit\n"
      "frame\n"
      "button Close Without Saving\n");
  ASSERT_EQ(state("help.json")["menu"], "Help") << m_log;
  ASSERT_EQ(state("about.json")["dialog_open"], true);
  for (const char* name : {"x.json", "space.json"}) {
    SCOPED_TRACE(name);
    const io::Json closed = state(name);
    EXPECT_EQ(closed["dialog_open"], false);
    EXPECT_EQ(closed["text"], "abc\n");
    EXPECT_EQ(closed["modified"], false);
  }
  EXPECT_EQ(state("typed.json")["text"], "yabc\n");
}

// F12 on a use jumps to the definition in the other file, once the index is built.
TEST_F(OverlayRunTest, F12JumpsToADefinitionInAnotherFile) {
  const std::string root = file("moor");
  write_text_file(root + "/.brackle/project.json", R"({"name": "Moor"})");
  write_text_file(root + "/a.vesk", "gold = 1\n");
  write_text_file(root + "/b.vesk", "// the purse\nvar gold = 0\n");
  run_script(
      "folder " + root + "\n"
      "click 10 10\n"
      "click 30 70\n"
      "index\n"
      "key ctrl+o\n"
      "frame\n"
      "type a.vesk\n"
      "key return\n"
      "frame\n"
      "state " + file("opened.json") + "\n"
      "key f12\n"
      "frame\n"
      "state " + file("jumped.json") + "\n"
      "quit\n");
  EXPECT_EQ(state("opened.json")["path"], root + "/a.vesk") << m_log;
  const io::Json jumped = state("jumped.json");
  EXPECT_EQ(jumped["path"], root + "/b.vesk") << m_log;
  EXPECT_EQ(jumped["line"], 1);
  EXPECT_EQ(jumped["column"], 4);
}

}  // namespace overlays_end_to_end_test
}  // namespace bh::app
