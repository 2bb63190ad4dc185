// A writer's session with the sample project, The Lamp at Gull Rock, in the running
// program: each case is one stretch of the session, driven only through injected keys and
// pointer clicks (the BH_SCRIPT hook), and checked through the files on disk, the log,
// the program's state dumps and its screenshots. Every run reports how long the frame
// builder took for each frame; the suite prints the median and the 99th percentile of
// all of them at the end. How fast a shared machine builds them says nothing about what
// the program does, so the budget is bench_app's (BM_WriterSessionFrames); here only a
// frame that failed fails the suite.
//
// With BH_SESSION_SCREENSHOTS set to a folder, the suite also writes the pictures the
// README shows there (editor.png, story-panel.png and flow-graph.png; regenerate with
//   BH_SESSION_SCREENSHOTS=$PWD/docs build/bin/app_tests --gtest_filter='WriterSession*'
// run from the source folder, under Xvfb).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "app/program_run.h"
#include "io/json.h"
#include "platform/image.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "support/tracked_files.h"

namespace bh::app {
namespace writer_session_test {

using test::ProgramRun;
using test::read_text;
using test::split_lines;
using test::write_text_file;
namespace fs = std::filesystem;

constexpr int WINDOW_WIDTH = 1280;
constexpr int WINDOW_HEIGHT = 800;

// The steps of one run, written the way the hook reads them.
class Script {
 public:
  Script& step(std::string_view line) {
    m_text.append(line).push_back('\n');
    return *this;
  }
  Script& key(std::string_view chord, int times = 1) {
    for (int i = 0; i < times; ++i) step("key " + std::string(chord));
    return *this;
  }
  Script& type(std::string_view text) { return step("type " + std::string(text)); }
  // Typed as a writer types: one character per frame, so each keystroke is drawn.
  Script& write(std::string_view text) {
    for (char c : text) type(std::string(1, c)).frame();
    return *this;
  }
  Script& frame() { return step("frame"); }
  Script& state(const std::string& path) { return step("state " + path); }
  Script& screenshot(const std::string& path) { return step("screenshot " + path); }
  Script& button(std::string_view label) { return step("button " + std::string(label)); }
  // A control of the right-hand panel, found by its label where the click handler finds it.
  Script& panel(std::string_view label) { return step("panel " + std::string(label)); }
  // The run marker of the bough head on a line (from 0); with Alt held it tests.
  Script& run_marker(int line) { return step("gutter " + std::to_string(line)); }
  Script& alt_run_marker(int line) { return step("hold alt").run_marker(line).step("hold none"); }
  // Waits until the side panels stand still, so that what a step clicks stays put (the
  // first frame lets a command the keys asked for run).
  Script& settle() { return frame().step("settle").frame(); }
  Script& frames(int count) {
    for (int i = 0; i < count; ++i) frame();
    return *this;
  }

  // File > Open Project, answered with `folder`, then the index of the project.
  Script& open_project(const std::string& folder) {
    return step("folder " + folder).step("click 10 10").step("click 30 70").step("index");
  }
  // File > Close Project: a project opened next is waited for by `index` from nothing.
  Script& close_project() { return step("click 10 10").step("click 30 95"); }
  // Quick open (Ctrl+O) with the file's name.
  Script& open_file(std::string_view name) { return key("ctrl+o").frame().type(name).key("return").frame(); }
  // The caret to a line and byte column, both from 0, by arrow keys: to the first line,
  // to its start, then down and right. The sample's files are shorter than 100 lines and
  // their first lines shorter than 150 bytes.
  Script& caret_to(int line, int column) {
    return key("up", 100).key("left", 150).key("down", line).key("right", column);
  }
  // The caret to the start of a line (from 0) through Go to Line, which counts lines
  // however they wrap beside an open panel; a click in the text gives the editor the keys.
  Script& go_to_line(int line) {
    return step("click 450 300").key("ctrl+g").frame().type(std::to_string(line + 1)).key("return").frame();
  }
  // The caret to the end of the text: Select All leaves it there.
  Script& caret_to_end() { return key("ctrl+a").key("right"); }

  const std::string& text() const { return m_text; }

 private:
  std::string m_text;
};

// Every frame time of the suite's runs, in milliseconds, and the frames that failed.
struct FrameTimes {
  std::vector<double> build_ms;
  std::int64_t failed = 0;
};
FrameTimes& suite_frame_times() {
  static FrameTimes times;
  return times;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

std::string sample_source() {
  const char* source = std::getenv("BH_SOURCE_DIR");
  return std::string(source != nullptr ? source : ".") + "/examples/gull-rock";
}

// Log lines at warning or error level that no step of the session asked for.
std::vector<std::string> unexpected_complaints(const std::string& log, std::span<const std::string> expected) {
  std::vector<std::string> out;
  for (const std::string& line : split_lines(log)) {
    if (line.find("] [warning] [") == std::string::npos && line.find("] [error] [") == std::string::npos) continue;
    const bool asked = std::any_of(expected.begin(), expected.end(),
                                   [&](const std::string& text) { return line.find(text) != std::string::npos; });
    if (!asked) out.push_back(line);
  }
  return out;
}

class WriterSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(sample_source() + "/main.vesk")) << sample_source();
    // What the repository holds, whatever the writer's own session left in the folder.
    ASSERT_TRUE(test::copy_tracked_files(sample_source(), project())) << sample_source();
    write_settings();
  }

  // The window's size and `extra` settings. Formatting on save is off unless a case turns
  // it on, so that the lines a case types stay where it typed them.
  void write_settings(const std::string& extra = "\"format_on_save\": false") {
    write_text_file(file("brackle/settings.json"), "{\"window_width\": " + std::to_string(WINDOW_WIDTH) +
                                                       ", \"window_height\": " + std::to_string(WINDOW_HEIGHT) +
                                                       ", " + extra + "}");
  }

  static void TearDownTestSuite() {
    const FrameTimes& times = suite_frame_times();
    if (times.build_ms.empty()) return;
    const double median = percentile(times.build_ms, 0.5);
    const double p99 = percentile(times.build_ms, 0.99);
    if (std::getenv("BH_SESSION_FRAME_TIMES") != nullptr) {
      for (double ms : times.build_ms) std::printf("%.2f ", ms);
      std::printf("\n");
    }
    std::printf("frame builder over the session: %zu frames, median %.2f ms, 99th percentile %.2f ms, %lld failed\n",
                times.build_ms.size(), median, p99, static_cast<long long>(times.failed));
    EXPECT_EQ(times.failed, 0);
  }

  std::string file(const std::string& name) const { return m_home.path() + "/" + name; }
  std::string project() const { return file("gull-rock"); }
  std::string project_file(const std::string& name) const { return project() + "/" + name; }

  // Runs the program through `script`, which ends with a quit unless `quits` is false
  // (then the script's own steps end the program). `complaints` are the warnings and
  // errors the script provokes on purpose; any other one fails the case.
  void run(Script script, std::vector<std::string> complaints = {}, bool quits = true) {
    const std::string frames = file("frames.json");
    script.step("frames " + frames);
    if (quits) script.step("quit");
    write_text_file(file("script.txt"), script.text());
    ProgramRun run(m_home.path(), {"BH_SCRIPT=" + file("script.txt")});
    ASSERT_TRUE(run.started());
    const auto status = run.wait_exit();
    m_log = run.log_text();
    ASSERT_TRUE(status && status->exited && status->code == 0)
        << "signal " << (status ? status->signal : -1) << "\n" << m_log << run.output_text();
    EXPECT_NE(m_log.find("[info] [app] script finished"), std::string::npos) << m_log;
    EXPECT_TRUE(m_log.ends_with("[info] [app] clean shutdown\n")) << m_log;
    for (const std::string& line : unexpected_complaints(m_log, complaints)) ADD_FAILURE() << line;

    auto times = io::parse_json_strict(read_text(frames));
    ASSERT_TRUE(times.ok()) << m_log;
    FrameTimes& suite = suite_frame_times();
    suite.failed += (*times)["failed"].get<std::int64_t>();
    // The first frame belongs to start-up (its shaders and glyph uploads), which the log's
    // "first frame after" line measures; the session's frames come after it.
    const io::Json& build_ms = (*times)["build_ms"];
    for (std::size_t i = 1; i < build_ms.size(); ++i) suite.build_ms.push_back(build_ms[i].get<double>());
  }

  io::Json state(const std::string& name) {
    auto parsed = io::parse_json_strict(read_text(file(name)));
    EXPECT_TRUE(parsed.ok()) << name << "\n" << m_log;
    return parsed.ok() ? *parsed : io::Json::object();
  }

  platform::Image screenshot(const std::string& name) {
    const std::string png = read_text(file(name));
    auto image = platform::decode_png(std::span(reinterpret_cast<const unsigned char*>(png.data()), png.size()));
    EXPECT_TRUE(image.ok()) << name << "\n" << m_log;
    if (!image.ok()) return {};
    EXPECT_EQ(image->width, static_cast<std::uint32_t>(WINDOW_WIDTH));
    EXPECT_EQ(image->height, static_cast<std::uint32_t>(WINDOW_HEIGHT));
    return std::move(*image);
  }

  // Copies a screenshot to the README's pictures when the run asks for them.
  void publish(const std::string& name) {
    const char* folder = std::getenv("BH_SESSION_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0') return;
    fs::copy_file(file(name), std::string(folder) + "/" + name, fs::copy_options::overwrite_existing);
  }

  bool logged(std::string_view text) const { return m_log.find(text) != std::string::npos; }

  test::TempDir m_home;
  std::string m_log;
};

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

Rgb pixel(const platform::Image& image, int x, int y) {
  if (image.rgba.empty()) return {-1, -1, -1};
  const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4];
  return {p[0], p[1], p[2]};
}

// How many pixels of a box differ from the colour at its top-left corner: zero for an
// empty area, many where something is drawn.
int drawn_pixels(const platform::Image& image, int x0, int y0, int x1, int y1) {
  const Rgb ground = pixel(image, x0, y0);
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const Rgb here = pixel(image, x, y);
      if (std::abs(here.r - ground.r) + std::abs(here.g - ground.g) + std::abs(here.b - ground.b) > 60) ++count;
    }
  }
  return count;
}

// The welcome screen's "Open Project..." opens the sample through the folder dialog; a
// double click in the file tree opens a file, quick open another. The project joins the
// recent projects, and the next start opens it again from the welcome screen's card with
// the tabs it had.
TEST_F(WriterSessionTest, OpensTheSampleFromTheWelcomeScreenAndAgainFromItsRecentProjects) {
  Script script;
  script.step("folder " + project()).step("click 390 271").step("index").state(file("opened.json"));
  // tower.vesk is the tree's fifth row, below the lib folder and three files.
  script.step("dblclick 120 162").frame().state(file("tower.json")).screenshot(file("editor.png"));
  script.open_file("main.vesk").state(file("main.json"));
  run(script);

  EXPECT_TRUE(logged("[info] [project] opening: " + project())) << m_log;
  EXPECT_EQ(state("opened.json")["sidebar_open"], true);
  const io::Json tower = state("tower.json");
  EXPECT_EQ(tower["path"], project_file("tower.vesk"));
  EXPECT_EQ(tower["text"], read_text(project_file("tower.vesk")));
  EXPECT_EQ(tower["diagnostics"], io::Json::array()) << "the sample compiles clean";
  const io::Json main = state("main.json");
  EXPECT_EQ(main["path"], project_file("main.vesk"));
  EXPECT_EQ(main["diagnostics"], io::Json::array());
  EXPECT_EQ(main["tabs"], io::Json::array({"tower.vesk", "main.vesk"}));

  const std::string recents = read_text(file("brackle/recents.json"));
  EXPECT_NE(recents.find(project()), std::string::npos) << recents;

  // The picture: the file tree beside the editor, and the story's text in the editor.
  const platform::Image editor = screenshot("editor.png");
  EXPECT_GT(drawn_pixels(editor, 56, 80, 290, 170), 300) << "the file tree's rows";
  EXPECT_GT(drawn_pixels(editor, 360, 80, 900, 400), 2000) << "the text of tower.vesk";
  publish("editor.png");

  // The second start: the welcome screen's one recent card.
  Script again;
  again.frame().screenshot(file("welcome.png")).step("click 500 420").step("index").state(file("reopened.json"));
  run(again);
  EXPECT_TRUE(logged("[info] [project] opening: " + project())) << m_log;
  const io::Json reopened = state("reopened.json");
  EXPECT_EQ(reopened["tabs"], io::Json::array({"tower.vesk", "main.vesk"})) << m_log;
  EXPECT_EQ(reopened["path"], project_file("main.vesk"));
  EXPECT_GT(drawn_pixels(screenshot("welcome.png"), 321, 383, 958, 465), 500) << "the card's texts";
}

// Completion offers the project's names as they are typed and Enter takes one; F12 lands on a definition in
// another file; F2 renames the symbol in every file; Ctrl+S saves.
TEST_F(WriterSessionTest, TypesWithCompletionJumpsToADefinitionAndRenames) {
  Script script;
  script.open_project(project()).open_file("main.vesk");
  // A new line at the end of START.
  script.caret_to(13, 14).key("return").write("mood = Mo").state(file("offered.json"));
  script.key("return").write(".Wa").state(file("member.json")).key("return").frame();
  script.key("ctrl+s").frame();
  // The "keeper" of the line above.
  script.caret_to(12, 41).key("f12").frame().state(file("definition.json"));
  script.key("f2").frame().state(file("rename.json"));
  script.key("ctrl+a").type("warden").key("return").frame().state(file("renamed.json"));
  // A character typed and undone leaves the text the rename wrote.
  script.write("x").frame().state(file("typed.json")).key("ctrl+z").frame().state(file("undone.json"));
  run(script);

  EXPECT_EQ(state("offered.json")["completion"], io::Json::array({"Mood"})) << m_log;
  EXPECT_EQ(state("member.json")["completion"], io::Json::array({"Wary"})) << m_log;
  const std::string main_text = read_text(project_file("main.vesk"));
  EXPECT_NE(main_text.find("    => HARBOUR\n    mood = Mood.Wary\n}"), std::string::npos) << main_text;

  const io::Json definition = state("definition.json");
  EXPECT_EQ(definition["path"], project_file("characters.vesk"));
  EXPECT_EQ(definition["line"], 15);
  EXPECT_EQ(definition["column"], 4);
  EXPECT_EQ(state("rename.json")["dialog"], "Rename symbol:");
  EXPECT_EQ(state("renamed.json")["dialog"], "");
  EXPECT_EQ(state("renamed.json")["modified"], false) << "the rename wrote the tab's file";
  EXPECT_EQ(state("typed.json")["modified"], true);
  EXPECT_EQ(state("undone.json")["modified"], false) << "undone back to the written text";
  EXPECT_TRUE(logged("[info] [actions] rename keeper to warden: 12 replaced, 0 skipped in 4 files")) << m_log;
  for (const char* name : {"main.vesk", "characters.vesk", "harbour.vesk", "tower.vesk"}) {
    SCOPED_TRACE(name);
    const std::string text = read_text(project_file(name));
    EXPECT_EQ(text.find("keeper"), std::string::npos) << text;
    EXPECT_NE(text.find(name == std::string_view("characters.vesk") ? "var warden = new Keeper" : "warden."),
              std::string::npos)
        << text;
  }
  EXPECT_EQ(state("renamed.json")["diagnostics"], io::Json::array()) << "the renamed story still compiles";
}

// A divert to a bough that does not exist is an error once saved, and its peek names the
// bough it meant; undoing the edit and saving again clears it.
TEST_F(WriterSessionTest, AnErrorShowsItsDiagnosticUntilItIsMended) {
  Script script;
  script.open_project(project()).open_file("main.vesk");
  script.caret_to(13, 14).key("return").write("=> HARBOR").key("ctrl+s").frame().state(file("broken.json"));
  // Ctrl+. shows the peek of the diagnostic under the caret.
  script.key("left").key("ctrl+.").frame().state(file("peek.json"));
  script.key("ctrl+z", 2).key("ctrl+s").frame().state(file("mended.json"));
  run(script);

  const io::Json broken = state("broken.json");
  ASSERT_EQ(broken["diagnostics"].size(), 1u) << broken.dump();
  EXPECT_EQ(broken["diagnostics"][0]["line"], 14);
  EXPECT_EQ(broken["diagnostics"][0]["severity"], 2);
  EXPECT_NE(broken["diagnostics"][0]["message"].get<std::string>().find("HARBOR"), std::string::npos)
      << broken["diagnostics"].dump();
  EXPECT_EQ(state("peek.json")["peek"], "did you mean 'HARBOUR'?");
  const io::Json mended = state("mended.json");
  EXPECT_EQ(mended["diagnostics"], io::Json::array()) << mended.dump();
  EXPECT_EQ(read_text(project_file("main.vesk")), read_text(sample_source() + "/main.vesk"));
}

// With formatting and stamping on save, a new line typed loosely is saved tidy and with a
// line ID of its own; the lines stamped before keep theirs.
TEST_F(WriterSessionTest, SavingFormatsAndStampsTheNewLine) {
  write_settings("\"format_on_save\": true, \"stamp_ids_on_save\": true");
  const std::string before = read_text(project_file("harbour.vesk"));
  Script script;
  script.open_project(project()).open_file("harbour.vesk");
  // After the Fisher's first line.
  script.caret_to(8, static_cast<int>(split_lines(before)[8].size())).key("return");
  script.write(":Fisher:   \"The tide is turning.\"   #tide").key("ctrl+s").frame().state(file("saved.json"));
  run(script);

  const std::string saved = read_text(project_file("harbour.vesk"));
  EXPECT_TRUE(std::regex_search(saved, std::regex("\n    :Fisher: \"The tide is turning\\.\" #tide @[0-9A-Z]{8}-[0-9A-Z]{8}\n")))
      << saved;
  for (const char* id : {"K7Q2M9XA-3FJ8D1PL", "T4N8V2RC-9HX6B3QE", "W1Z5Y7KD-6MB2R8TA", "P9L3C6GE-2VS4N7UJ",
                         "B8D2F5HW-1QK9X3ZN"}) {
    EXPECT_NE(saved.find(id), std::string::npos) << id;
  }
  EXPECT_EQ(state("saved.json")["text"], saved) << "the tab shows what was written";
  EXPECT_EQ(state("saved.json")["diagnostics"], io::Json::array());
}

// F5 plays the story from the bough under the caret; in the story panel a digit picks a
// choice, Alt+Up rewinds to the previous choice and Alt+Down goes forward again. The flow
// graph draws the story's boughs.
TEST_F(WriterSessionTest, PlaysFromTheCaretPicksRewindsAndFastForwards) {
  Script script;
  script.open_project(project()).open_file("main.vesk");
  script.caret_to(10, 0).key("f5").frame().frame().state(file("started.json"));
  script.key("ctrl+alt+1").frame().key("1").frame().state(file("picked.json"));
  script.key("alt+up").frame().state(file("rewound.json"));
  script.key("alt+down").frame().state(file("forwarded.json"));
  for (int i = 0; i < 40; ++i) script.frame();  // the transcript fades in
  script.screenshot(file("story-panel.png"));
  script.key("ctrl+alt+4");
  for (int i = 0; i < 40; ++i) script.frame();
  script.screenshot(file("flow-graph.png"));
  run(script);

  EXPECT_TRUE(logged("[info] [vesk] story start: " + project_file("main.vesk") + "::START")) << m_log;
  struct Expected {
    const char* state;
    int checkpoints;
    const char* last_line;
  };
  const Expected steps[] = {{"started.json", 1, "Storm's coming. You'll want oil for the lamp."},
                            {"picked.json", 2, "A hundred and twelve steps, as ever."},
                            {"rewound.json", 1, "Storm's coming. You'll want oil for the lamp."},
                            {"forwarded.json", 2, "A hundred and twelve steps, as ever."}};
  for (const Expected& step : steps) {
    SCOPED_TRACE(step.state);
    const io::Json story = state(step.state);
    EXPECT_EQ(story["story_checkpoints"], step.checkpoints);
    EXPECT_EQ(story["story_last_line"], step.last_line);
  }

  // The right-hand panel, 600 points wide beside the activity strip, holds the transcript
  // and then the graph.
  const int panel_left = WINDOW_WIDTH - 48 - 600;
  EXPECT_GT(drawn_pixels(screenshot("story-panel.png"), panel_left + 8, 80, WINDOW_WIDTH - 56, 400), 2000);
  EXPECT_GT(drawn_pixels(screenshot("flow-graph.png"), panel_left + 8, 80, WINDOW_WIDTH - 56, 700), 2000);
  publish("story-panel.png");
  publish("flow-graph.png");
}

// F10 moves to the next theme; the window is drawn in its colours and the choice is
// saved with the settings. The settings page's Editor section turns vim mode on, and in
// NORMAL mode "jdd" deletes the second line and ":w" writes the file.
TEST_F(WriterSessionTest, SwitchesTheThemeAndEditsInVimNormalMode) {
  Script script;
  script.open_project(project()).open_file("main.vesk").screenshot(file("nord.png"));
  script.key("f10").frame().state(file("themed.json")).screenshot(file("dracula.png"));
  // The gear at the foot of the activity bar, the Editor section, the Vim Mode switch.
  script.step("click 24 750").frame().step("click 334 286").frame().step("click 693 444").frame();
  script.key("escape").frame().state(file("vim.json"));
  script.type("jdd").frame().state(file("deleted.json")).type(":w").key("return").frame();
  run(script);

  EXPECT_EQ(state("themed.json")["theme"], "Dracula");
  const platform::Image before = screenshot("nord.png");
  const platform::Image after = screenshot("dracula.png");
  EXPECT_NE(pixel(before, 700, 600), pixel(after, 700, 600)) << "the editor's background";
  const std::string settings = read_text(file("brackle/settings.json"));
  EXPECT_NE(settings.find("\"Dracula\""), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"vim_mode_enabled\": true"), std::string::npos) << settings;

  const io::Json vim = state("vim.json");
  EXPECT_EQ(vim["settings_open"], false);
  EXPECT_EQ(vim["status"], "NORMAL  Ln 1, Col 1");
  std::vector<std::string> expected = split_lines(read_text(sample_source() + "/main.vesk"));
  expected.erase(expected.begin() + 1);
  EXPECT_EQ(split_lines(read_text(project_file("main.vesk"))), expected);
  EXPECT_EQ(state("deleted.json")["status"], "NORMAL  Ln 2, Col 1");
}

// Find in files lists every line that names the keeper by file; a click on a result opens
// its file with the caret on the match.
TEST_F(WriterSessionTest, FindsInFilesAndOpensAMatch) {
  Script script;
  script.open_project(project()).key("ctrl+shift+f").frame().type("Orla").key("return").step("searched").frame();
  script.state(file("found.json")).screenshot(file("found.png"));
  // The fourth result row: tower.vesk's "Steady now." line.
  script.step("click 180 196").frame().state(file("opened.json"));
  run(script);

  const io::Json search = state("found.json")["search"];
  EXPECT_EQ(search["query"], "Orla");
  EXPECT_EQ(search["files"], 3);
  EXPECT_EQ(search["matches"], 9);
  EXPECT_GT(drawn_pixels(screenshot("found.png"), 56, 100, 290, 310), 1000) << "the result rows";
  const io::Json opened = state("opened.json");
  EXPECT_EQ(opened["path"], project_file("tower.vesk")) << m_log;
  EXPECT_EQ(opened["line"], 37);
  EXPECT_EQ(opened["column"], 17);
}

// Quitting with an unsaved tab asks; Cancel keeps the program running with the edit, and
// Save at the second quit writes it before the program ends.
TEST_F(WriterSessionTest, QuittingWithADirtyTabAsksAndSaveSaves) {
  Script script;
  script.open_project(project()).open_file("harbour.vesk");
  script.caret_to_end().write("// the crossing").step("quit").frame().state(file("asked.json"));
  script.button("Cancel").frame().state(file("cancelled.json"));
  script.step("quit").frame().state(file("asked_again.json")).button("Save");
  run(script, {}, /*quits=*/false);

  const io::Json asked = state("asked.json");
  EXPECT_EQ(asked["dialog"], "This file has unsaved changes.");
  std::vector<std::string> labels;
  for (const auto& button : asked["buttons"]) labels.push_back(button["label"]);
  EXPECT_EQ(labels, (std::vector<std::string>{"Save", "Close Without Saving", "Cancel"}));
  const io::Json cancelled = state("cancelled.json");
  EXPECT_EQ(cancelled["dialog"], "");
  EXPECT_EQ(cancelled["running"], true);
  EXPECT_EQ(state("asked_again.json")["dialog"], "This file has unsaved changes.");
  const std::string saved = read_text(project_file("harbour.vesk"));
  EXPECT_TRUE(saved.ends_with("}\n// the crossing")) << saved;
  EXPECT_TRUE(logged("[info] [tabs] saved: " + project_file("harbour.vesk"))) << m_log;
}

// The visits of a Test panel batch by name.
std::map<std::string, std::uint64_t> tallies(const io::Json& test) {
  std::map<std::string, std::uint64_t> out;
  for (const io::Json& result : test["results"]) {
    out[result["name"].get<std::string>()] = result["visits"].get<std::uint64_t>();
  }
  return out;
}

// The Test panel plays the story a hundred times from the bough under the caret when its
// Run Test button is pressed, and lists the visits; Alt and a click on a bough's run
// marker runs a batch from that bough instead.
TEST_F(WriterSessionTest, RunsAHundredTestsFromTheTestPanelAndFromARunMarker) {
  Script script;
  script.open_project(project()).open_file("main.vesk").caret_to(10, 0);
  script.key("ctrl+alt+2").settle();
  script.panel("Runs:").key("ctrl+a").type("100").panel("Run Test").frames(15);
  script.state(file("tested.json")).screenshot(file("tested.png"));
  // DARK, the second ending of tower.vesk.
  script.open_file("tower.vesk").go_to_line(70).alt_run_marker(70).frames(15).state(file("dark.json"));
  run(script);

  const io::Json tested = state("tested.json")["test"];
  EXPECT_EQ(tested["state"], "finished") << tested.dump() << m_log;
  EXPECT_EQ(tested["bough"], "START");
  EXPECT_EQ(tested["runs_done"], 100);
  EXPECT_EQ(tested["runs_total"], 100);
  std::map<std::string, std::uint64_t> visits = tallies(tested);
  for (const char* bough : {"START", "HARBOUR", "GULL_ROCK", "GULL_ROCK.STAIRS"}) {
    EXPECT_EQ(visits[bough], 100u) << bough << "\n" << tested.dump();
  }
  EXPECT_EQ(visits["ENDINGS.DAWN"] + visits["ENDINGS.DARK"], 100u) << "every run ends one way";
  // The results' list below the control row.
  const int panel_left = WINDOW_WIDTH - 48 - 600;
  EXPECT_GT(drawn_pixels(screenshot("tested.png"), panel_left + 8, 130, WINDOW_WIDTH - 56, 400), 1500);

  const io::Json dark = state("dark.json")["test"];
  EXPECT_EQ(dark["state"], "finished") << dark.dump();
  EXPECT_EQ(dark["bough"], "ENDINGS.DARK");
  EXPECT_EQ(dark["runs_done"], 100);
  visits = tallies(dark);
  EXPECT_EQ(visits["ENDINGS.DARK"], 100u) << dark.dump();
  EXPECT_EQ(visits.count("START"), 0u) << dark.dump();
}

// A story played to its end from a run marker is saved from the Story panel. In the
// State panel the writer makes a new save, then copies the story's save, gives the copy
// a visit count of its own and saves it; loaded from the Story panel, the copy is what
// the story plays on with.
TEST_F(WriterSessionTest, SavesTheStoryAndPlaysOnWithAValueEditedInTheStatePanel) {
  Script script;
  script.open_project(project()).open_file("main.vesk").frame().run_marker(10).settle();
  // Buy the oil, stop and listen once, carry the oil up and write in the logbook.
  script.key("ctrl+alt+1").frame();
  for (const char* choice : {"1", "1", "2", "2"}) script.key(choice).frame();
  script.state(file("ended.json")).panel("Save").frame().type("night").key("return").frame().state(file("saved.json"));

  script.key("ctrl+alt+3").frame().panel("(no save)").frame().panel("+ New save...").frame();
  script.panel("untitled-1").frame().panel("night").frame().state(file("night.json"));
  script.panel("night").frame().panel("+ Copy current").frame();
  script.panel("GULL_ROCK.STAIRS.CLIMB.LISTEN").frame().key("ctrl+a").type("4").key("return").frame();
  script.state(file("edited.json")).panel("Save").frame().state(file("written.json"));

  script.key("ctrl+alt+1").frame().panel("Load").frame().button("night-copy-1").frame();
  // DAWN, the ending that counts the listening.
  script.open_file("tower.vesk").go_to_line(59).run_marker(59).frames(3).state(file("dawn.json"));
  run(script);

  const io::Json ended = state("ended.json");
  EXPECT_EQ(ended["story_last_line"], "You stopped to listen 1 time.") << m_log;
  const std::string saves = project_file(".brackle/saves/");
  EXPECT_EQ(state("saved.json")["current_save"], saves + "night.json") << m_log;
  const std::string night = read_text(saves + "night.json");
  EXPECT_NE(night.find("\"GULL_ROCK.STAIRS.CLIMB.LISTEN\":{\"visit\":1}"), std::string::npos) << night;
  EXPECT_EQ(read_text(saves + "untitled-1.json"), "{}");

  const io::Json shown = state("night.json")["state_panel"];
  EXPECT_EQ(shown["loaded"], "night") << shown.dump();
  EXPECT_EQ(shown["saves"], io::Json::array({"night", "untitled-1"}));
  EXPECT_EQ(shown["rows"]["GULL_ROCK.STAIRS.CLIMB.LISTEN"], "{\"visit\":1}") << shown.dump();
  const io::Json edited = state("edited.json")["state_panel"];
  EXPECT_EQ(edited["loaded"], "night-copy-1") << edited.dump();
  EXPECT_EQ(edited["dirty"], true);
  EXPECT_EQ(edited["rows"]["GULL_ROCK.STAIRS.CLIMB.LISTEN"], "{\"visit\":4}") << edited.dump();
  EXPECT_EQ(state("written.json")["state_panel"]["dirty"], false);
  const std::string copy = read_text(saves + "night-copy-1.json");
  EXPECT_NE(copy.find("\"GULL_ROCK.STAIRS.CLIMB.LISTEN\":{\"visit\":4}"), std::string::npos) << copy;
  EXPECT_EQ(read_text(saves + "night.json"), night) << "the copy was edited, not the story's save";

  const io::Json dawn = state("dawn.json");
  EXPECT_EQ(dawn["current_save"], saves + "night-copy-1.json");
  EXPECT_TRUE(logged("[info] [vesk] story start: " + project_file("tower.vesk") + "::ENDINGS.DAWN")) << m_log;
  EXPECT_EQ(dawn["story_last_line"], "You stopped to listen 4 times.") << m_log;
}

// The README's walkthrough: a night saved in the Story panel is one of the State panel's
// saves at once, without opening the project again.
TEST_F(WriterSessionTest, SaveInTheStoryPanelThenTheStatePanelListsIt) {
  Script script;
  script.open_project(project()).open_file("main.vesk").frame().run_marker(10).settle();
  script.key("ctrl+alt+1").frame();
  for (const char* choice : {"1", "1", "2", "2"}) script.key(choice).frame();
  script.panel("Save").frame().type("night1").key("return").frame();
  script.key("ctrl+alt+3").settle().state(file("listed.json"));
  run(script);

  const io::Json shown = state("listed.json")["state_panel"];
  EXPECT_EQ(shown["saves"], io::Json::array({"night1"})) << shown.dump() << m_log;
  EXPECT_TRUE(fs::exists(project_file(".brackle/saves/night1.json")));
}

// A file the writer adds, with a bough in it, shows in the flow graph's All Files view as
// soon as it is saved.
TEST_F(WriterSessionTest, ANewFileAppearsInTheFlowGraphsAllFilesView) {
  Script script;
  script.open_project(project()).key("ctrl+alt+4").settle().state(file("before.json"));
  script.key("ctrl+k").frame().type("create file").key("return").frame().type("lantern").key("return").frame();
  script.step("click 450 300").write("=== LANTERN {").key("ctrl+s").frames(3).state(file("after.json"));
  run(script);

  const io::Json before = state("before.json")["flow_graph"]["nodes"];
  ASSERT_FALSE(before.empty()) << m_log;
  EXPECT_EQ(std::count(before.begin(), before.end(), io::Json("LANTERN")), 0);
  EXPECT_NE(read_text(project_file("lantern.vesk")).find("=== LANTERN {"), std::string::npos) << m_log;
  const io::Json after = state("after.json")["flow_graph"]["nodes"];
  EXPECT_EQ(std::count(after.begin(), after.end(), io::Json("lantern.vesk")), 1) << after.dump();
  EXPECT_EQ(std::count(after.begin(), after.end(), io::Json("LANTERN")), 1) << after.dump();
}

// The Locale view's buttons stamp the open file's lines with IDs, export its CSV and
// generate its string tables, and the view says how each went.
TEST_F(WriterSessionTest, StampsExportsAndGeneratesFromTheLocaleView) {
  Script script;
  script.open_project(project()).open_file("tower.vesk").key("ctrl+alt+5").settle().state(file("before.json"));
  script.panel("Stamp IDs").frame().state(file("stamped.json"));
  script.panel("Export CSV").frame().state(file("exported.json"));
  script.panel("Generate .veskl").frame().state(file("generated.json")).screenshot(file("locale.png"));
  run(script);

  const io::Json before = state("before.json")["locale"];
  EXPECT_EQ(before["file"], project_file("tower.vesk")) << before.dump();
  EXPECT_GT(before["missing_ids"].get<int>(), 0);
  EXPECT_EQ(before["csv"], false);

  const io::Json stamped = state("stamped.json");
  EXPECT_EQ(stamped["locale"]["status"], "IDs stamped") << stamped["locale"].dump();
  EXPECT_EQ(stamped["locale"]["missing_ids"], 0);
  const std::string tower = read_text(project_file("tower.vesk"));
  EXPECT_EQ(stamped["text"], tower) << "the tab shows the stamped file";
  EXPECT_EQ(stamped["modified"], false) << "and holds what the disk holds";
  EXPECT_NE(tower.find("\"Waves break white against the rock.\" @R2V6H9SB-8CN4K1TM"), std::string::npos) << tower;
  EXPECT_TRUE(std::regex_search(tower, std::regex("\"Steady now\\.\" ?@[0-9A-Z]{8}-[0-9A-Z]{8}\n"))) << tower;

  const io::Json exported = state("exported.json")["locale"];
  EXPECT_EQ(exported["status"], "CSV exported") << exported.dump();
  EXPECT_EQ(exported["csv"], true);
  EXPECT_EQ(exported["csv_rows"], exported["lines"]);
  const std::string csv = read_text(project_file("tower.vesk.csv"));
  EXPECT_TRUE(csv.starts_with("\"id\",\"speaker\",\"raw\",\"en\"")) << csv;
  EXPECT_NE(csv.find("\"R2V6H9SB-8CN4K1TM\""), std::string::npos) << csv;

  const io::Json generated = state("generated.json")["locale"];
  EXPECT_EQ(generated["status"], "Generated successfully") << generated.dump();
  std::vector<std::string> tables;
  for (const auto& entry : fs::directory_iterator(project_file("tower.locales"))) {
    tables.push_back(entry.path().filename().string());
  }
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(tables, std::vector<std::string>{"tower.en.veskl"});
  // The status line under the project's buttons.
  const int panel_left = WINDOW_WIDTH - 48 - 600;
  EXPECT_GT(drawn_pixels(screenshot("locale.png"), panel_left + 16, 470, panel_left + 300, 520), 100);
}

// A second story of the writer's, small and fresh: its one bough says how often it was
// visited.
void write_second_story(const std::string& root) {
  write_text_file(root + "/.brackle/project.json", R"({"name": "Moor"})");
  write_text_file(root + "/main.vesk", "=== START {\n    :: \"Visits: {START}\"\n}\n");
}

// A night saved in the lighthouse stays there: the next project plays its first visit
// without it, and its own Save asks for a name instead of writing over the lighthouse's.
TEST_F(WriterSessionTest, AStorySaveNeverCrossesIntoAnotherProject) {
  const std::string moor = file("moor");
  write_second_story(moor);
  Script script;
  script.open_project(project()).open_file("main.vesk").frame().run_marker(10).settle();
  script.key("ctrl+alt+1").frame();
  for (const char* choice : {"1", "1", "2", "2"}) script.key(choice).frame();
  script.panel("Save").frame().type("night").key("return").frame().state(file("saved.json"));
  script.close_project().state(file("closed.json"));
  script.open_project(moor).open_file("main.vesk").frame().run_marker(0).settle().state(file("moor.json"));
  script.panel("Save").frame().state(file("asked.json")).type("first").key("return").frame();
  run(script);

  const std::string night = project_file(".brackle/saves/night.json");
  EXPECT_EQ(state("saved.json")["current_save"], night) << m_log;
  EXPECT_EQ(state("closed.json")["current_save"], "") << "closing the project forgets it";
  const std::string saved_night = read_text(night);
  const io::Json played = state("moor.json");
  EXPECT_EQ(played["story_last_line"], "Visits: 1") << m_log;
  EXPECT_EQ(played["current_save"], "");
  EXPECT_EQ(state("asked.json")["dialog"], "Save name:");
  EXPECT_EQ(read_text(night), saved_night) << "the lighthouse's save is untouched";
  EXPECT_NE(read_text(moor + "/.brackle/saves/first.json").find("START"), std::string::npos);
}

// Quitting with two unsaved tabs while a third is shown asks about each in turn with its
// own tab in front, so the answer is given about the file the writer sees.
TEST_F(WriterSessionTest, TheQuitQuestionShowsTheTabItAsksAbout) {
  Script script;
  script.open_project(project()).open_file("harbour.vesk").caret_to_end().write(" // one");
  script.open_file("tower.vesk").caret_to_end().write(" // two").open_file("main.vesk");
  script.step("quit").frame().state(file("first.json"));
  script.button("Close Without Saving").frame().state(file("second.json")).button("Close Without Saving");
  run(script, {}, /*quits=*/false);

  const io::Json first = state("first.json");
  EXPECT_EQ(first["dialog"], "This file has unsaved changes.");
  EXPECT_EQ(first["path"], project_file("harbour.vesk")) << m_log;
  const io::Json second = state("second.json");
  EXPECT_EQ(second["dialog"], "This file has unsaved changes.");
  EXPECT_EQ(second["path"], project_file("tower.vesk"));
  for (const char* name : {"harbour.vesk", "tower.vesk"}) {
    EXPECT_EQ(read_text(project_file(name)), read_text(sample_source() + "/" + name)) << name;
  }
}

// Ctrl+Shift+O, as the File menu shows it, opens a project from the welcome screen; the
// letter it carries is typed nowhere.
TEST_F(WriterSessionTest, CtrlShiftOOpensTheProject) {
  Script script;
  script.step("folder " + project()).key("ctrl+shift+o").step("index").state(file("opened.json"));
  script.open_file("main.vesk").state(file("main.json"));
  run(script);

  EXPECT_TRUE(logged("[info] [project] opening: " + project())) << m_log;
  EXPECT_EQ(state("opened.json")["sidebar_open"], true);
  const io::Json main = state("main.json");
  EXPECT_EQ(main["path"], project_file("main.vesk"));
  EXPECT_EQ(main["text"], read_text(sample_source() + "/main.vesk"));
}

// Return in the Test panel's "Runs:" field starts the batch, as Run Test does.
TEST_F(WriterSessionTest, ReturnInTheRunsFieldStartsTheRuns) {
  Script script;
  script.open_project(project()).open_file("main.vesk").caret_to(10, 0);
  script.key("ctrl+alt+2").settle();
  script.panel("Runs:").key("ctrl+a").type("40").key("return").frames(15).state(file("tested.json"));
  run(script);

  const io::Json tested = state("tested.json")["test"];
  EXPECT_EQ(tested["state"], "finished") << tested.dump() << m_log;
  EXPECT_EQ(tested["bough"], "START");
  EXPECT_EQ(tested["runs_done"], 40);
  EXPECT_EQ(tallies(tested)["START"], 40u);
}

// The longest gap between inked columns of a band: the space between the status line's
// halves (their words are a few points apart).
int widest_gap(const platform::Image& image, int x0, int y0, int x1, int y1) {
  const Rgb ground = pixel(image, x0, y0);
  int widest = 0, gap = 0;
  bool inked_before = false;
  for (int x = x0; x < x1; ++x) {
    bool inked = false;
    for (int y = y0; y < y1 && !inked; ++y) {
      const Rgb here = pixel(image, x, y);
      inked = std::abs(here.r - ground.r) + std::abs(here.g - ground.g) + std::abs(here.b - ground.b) > 60;
    }
    if (!inked) {
      ++gap;
      continue;
    }
    if (inked_before) widest = std::max(widest, gap);
    inked_before = true;
    gap = 0;
  }
  return widest;
}

// In a small window with the file tree and the Test panel open, the editor keeps its
// place between them: its tab strip, its text and a status line whose halves stand apart.
TEST_F(WriterSessionTest, ASmallWindowKeepsTheEditorBesideBothPanels) {
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{900, 600}, Size{1200, 800}}) {
    SCOPED_TRACE(size.width);
    write_text_file(file("brackle/settings.json"), "{\"window_width\": " + std::to_string(size.width) +
                                                       ", \"window_height\": " + std::to_string(size.height) +
                                                       ", \"format_on_save\": false}");
    Script script;
    script.open_project(project()).open_file("main.vesk").key("ctrl+alt+2").settle();
    script.state(file("small.json")).screenshot(file("small.png"));
    run(script);

    const io::Json shown = state("small.json");
    ASSERT_EQ(shown["sidebar_open"], true) << m_log;
    ASSERT_EQ(shown["right_panel_open"], true);
    const std::string png = read_text(file("small.png"));
    auto image = platform::decode_png(std::span(reinterpret_cast<const unsigned char*>(png.data()), png.size()));
    ASSERT_TRUE(image.ok());
    ASSERT_EQ(image->width, static_cast<std::uint32_t>(size.width));
    // The editor stands between the sidebar (250 points from the activity bar) and the
    // right-hand panel, narrowed so that the editor keeps at least 200 points.
    const int left = 48 + 250, right = left + std::max(200, size.width - 96 - 250 - 600);
    EXPECT_GT(drawn_pixels(*image, left + 2, 40, right - 2, 68), 100) << "the tab strip's tab";
    EXPECT_GT(drawn_pixels(*image, left + 2, 80, right - 2, size.height - 60), 300) << "the story's text";
    const int status_top = size.height - 48;
    EXPECT_GT(drawn_pixels(*image, left + 2, status_top + 2, right - 2, status_top + 22), 50) << "the status line";
    EXPECT_GE(widest_gap(*image, left + 2, status_top + 2, right - 2, status_top + 22), 15)
        << "the status line's halves stand apart";
  }
}

}  // namespace writer_session_test
}  // namespace bh::app
