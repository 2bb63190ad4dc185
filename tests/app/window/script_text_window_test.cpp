// Text of the scripts the embedded fonts lack (Japanese, Chinese, Korean, emoji) and of
// the scripts the code font adds to the interface's chain (Greek), drawn by the program's
// loop in a real window: in the editor, in the Story panel's lines and in its choices.
// Each line of such text stands beside a line of as many "?" as it has characters, and
// the two must look different wherever either is drawn.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/workspace/projects.h"
#include "app/commands/story.h"
#include "io/utf8.h"
#include "app/loop_turns.h"
#include "render/atlas.h"
#include "ui/right_panel.h"
#include "app/window_fixture.h"

namespace bh::app {
namespace script_text_window_test {

struct ScriptLine {
  const char* what;
  std::string text;
};

const std::vector<ScriptLine>& script_lines() {
  static const std::vector<ScriptLine> lines = {
      {"Japanese", "ひらがなとカタカナ"}, {"Chinese", "中文汉字测试"}, {"Korean", "한국어문장입니다"},
      {"emoji", "😀🎉🌍"},               {"Greek", "Ελληνικά"},
  };
  return lines;
}

const std::string CHOICE = "日本語です";

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> points;
  for (std::size_t at = 0; at < text.size();) {
    const io::Decoded decoded = io::utf8_decode(text, at);
    points.push_back(decoded.code_point);
    at += decoded.length;
  }
  return points;
}

std::string question_marks(std::string_view text) { return std::string(code_points(text).size(), '?'); }

// Each line, then its line of "?"; a choice of each kind to end with.
std::string story_text() {
  std::string text = "=== START {\n";
  for (const ScriptLine& line : script_lines()) {
    text += "    :: \"" + line.text + "\"\n";
    text += "    :: \"" + question_marks(line.text) + "\"\n";
  }
  text += "    fork door {\n        ~ \"" + CHOICE + "\" { fin }\n        ~ \"" + question_marks(CHOICE) +
          "\" { fin }\n    }\n}\n";
  return text;
}

// How many pixels of two equal rectangles of a picture differ clearly.
std::size_t differing(const platform::Image& frame, float ax, float ay, float bx, float by, float width, float height) {
  std::size_t count = 0;
  for (int y = 0; y < static_cast<int>(height); ++y) {
    for (int x = 0; x < static_cast<int>(width); ++x) {
      const auto at = [&](float left, float top) {
        const auto px = static_cast<std::size_t>(left) + std::size_t(x), py = static_cast<std::size_t>(top) + std::size_t(y);
        return &frame.rgba[(std::min<std::size_t>(py, frame.height - 1) * frame.width + std::min<std::size_t>(px, frame.width - 1)) * 4];
      };
      const std::uint8_t* a = at(ax, ay);
      const std::uint8_t* b = at(bx, by);
      for (int c = 0; c < 3; ++c) {
        if (std::abs(int{a[c]} - int{b[c]}) > 40) {
          ++count;
          break;
        }
      }
    }
  }
  return count;
}

class ScriptTextWindowTest : public testing::WindowAppFixture {
 protected:
  void SetUp() override {
    WindowAppFixture::SetUp();
    root = folder.path() + "/scripts";
    test::write_text_file(root + "/.brackle/project.json", R"({"name": "scripts"})");
    test::write_text_file(root + "/main.vesk", story_text());
    open_project(t.app, root, root);
    t.app.workbench.recorder = &recorder;
  }
  void TearDown() override {
    t.app.workbench.recorder = nullptr;
    t.app.services.analysis->join_workers();
    WindowAppFixture::TearDown();
  }

  // Whether every character of the text has its own glyph in the slot's atlas by now (not
  // the "?" it shows while the system's fonts are asked).
  bool has_own_glyphs(std::uint8_t slot, std::string_view text) const {
    const render::GlyphAtlas& atlas = *t.app.renderer->atlases[slot];
    const render::Glyph& mark = atlas.printable['?' - render::FIRST_PRINTABLE];
    for (const char32_t c : code_points(text)) {
      const auto found = atlas.glyphs.find(c);
      if (found == atlas.glyphs.end() || (found->second.x == mark.x && found->second.y == mark.y)) return false;
    }
    return true;
  }
  const ui::TextRun* drawn(std::string_view text) const {
    for (const ui::TextRun& run : last_frame) {
      if (run.text == text) return &run;
    }
    return nullptr;
  }

  std::string root;
  ui::DrawRecorder recorder;
  std::vector<ui::TextRun> last_frame;
};

TEST_F(ScriptTextWindowTest, EveryScriptIsDrawnFromAFontThatHasIt) {
  App& app = t.app;
  ASSERT_TRUE(open_path_in_tab(app, root + "/main.vesk").ok());
  play_from_line(app, 0);
  // Every line and choice drawn whole in the panel, and every character from a font.
  const auto all_drawn = [&] {
    if (!recorder.runs.empty()) last_frame = std::exchange(recorder.runs, {});
    for (const ScriptLine& line : script_lines()) {
      if (!has_own_glyphs(render::SLOT_CODE, line.text) || !has_own_glyphs(render::SLOT_UI, line.text)) return false;
    }
    const ui::TextRun* choice = drawn(question_marks(CHOICE));
    return has_own_glyphs(render::SLOT_CODE, CHOICE) && choice != nullptr && choice->color.a == 1.0f;
  };
  ASSERT_TRUE(testing::run_loop_until(app, all_drawn)) << "every character came from a font, in the editor and the panel";
  recorder.runs.clear();
  const platform::Image frame = capture();
  last_frame = recorder.runs;
  ASSERT_GT(frame.width, 0u);

  const render::GlyphAtlas& code = *app.renderer->atlases[render::SLOT_CODE];
  const render::GlyphAtlas& ui_font = *app.renderer->atlases[render::SLOT_UI];
  const ui::PaneGeometry& pane = app.workbench.layouts.editor_pane;
  for (std::size_t i = 0; i < script_lines().size(); ++i) {
    const ScriptLine& line = script_lines()[i];
    SCOPED_TRACE(line.what);
    const std::string marks = question_marks(line.text);
    const float cells = static_cast<float>(marks.size());

    // The editor: the line's cells (after `    :: "`) against the cells of its "?" line.
    const std::uint64_t row = 1 + 2 * i;
    const float x = pane.x0 + 8 * pane.cw;
    EXPECT_GT(differing(frame, x, pane.row_y(row), x, pane.row_y(row + 1), cells * pane.cw, pane.lh), 20u)
        << "the editor draws the line as ?";
    // Each character keeps to its one cell there, however wide the system's glyph.
    for (const char32_t c : code_points(line.text)) {
      const render::Glyph& glyph = code.glyphs.at(c);
      EXPECT_LE(static_cast<float>(glyph.width), std::ceil(code.cell_advance) + 1) << std::hex << std::uint32_t(c);
    }

    // The Story panel: the line against its "?" line, over the width the measurer gives.
    const ui::TextRun* text = drawn(line.text);
    const ui::TextRun* stand_in = drawn(marks);
    ASSERT_TRUE(text != nullptr && stand_in != nullptr) << "the panel drew both lines";
    const float width = render::measure_text(*app.renderer, render::SLOT_UI, line.text);
    EXPECT_GT(differing(frame, text->x, text->y, stand_in->x, stand_in->y, width, ui_font.line_height), 20u)
        << "the panel draws the line as ?";
  }
  // The choice, in the code font, against the "?" choice.
  const ui::TextRun* choice = drawn(CHOICE);
  const ui::TextRun* marks = drawn(question_marks(CHOICE));
  ASSERT_TRUE(choice != nullptr && marks != nullptr) << "the panel drew both choices";
  EXPECT_GT(differing(frame, choice->x, choice->y, marks->x, marks->y,
                      render::measure_text(*app.renderer, render::SLOT_CODE, CHOICE), code.line_height),
            20u)
      << "the choice is drawn as ?";

  // Greek in the panel comes from the system's sans-serif face, not the monospace code
  // font that follows the interface font in its chain.
  for (const char32_t c : code_points(script_lines()[4].text)) {
    EXPECT_GE(ui_font.glyphs.at(c).font, ui_font.chain_fonts) << std::hex << std::uint32_t(c);
  }
}

}  // namespace script_text_window_test
}  // namespace bh::app
