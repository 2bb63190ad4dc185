// The editor pane on the recording renderer: gutter, rows, stamps, folds, selections,
// highlights, carets, the completion popup, the minimap and the status line.

#include "ui/editor_pane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "config/settings.h"
#include "analysis/diagnostics.h"
#include "editor/animation_timers.h"
#include "editor/document_tokens.h"
#include "editor/fold_ranges.h"
#include "lang/tokenizer.h"
#include "support/ui_recording.h"

namespace bh::ui {
namespace editor_pane_test {

using config::ThemeColor;
using test::RecordedQuad;
using test::theme_color;

constexpr geometry::Rect RECT{100, 50, 600, 424};  // 380 points of rows: 21 rows of 18
constexpr float CW = test::CODE_METRICS.advance;
constexpr float LH = static_cast<float>(test::CODE_METRICS.line_height);

class EditorPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config::live_settings() = config::LiveSettings{};
    view.timers = &timers;
    view.caret_blink_timer = editor::create_caret_blink_timer(timers).value();
    editor::editor_set_vim_mode(view, false);
  }
  void TearDown() override { config::live_settings() = config::LiveSettings{}; }

  // Shows `text` with the caret at the start, tokenized as a story file.
  // The view leaves the buffer it showed before that buffer is freed.
  void show(std::string_view text) {
    auto next = std::make_unique<editor::TextBuffer>();
    editor::buffer_insert(*next, text);
    next->primary().set_caret({0, 0});
    editor::attach_document(view, *next);
    buffer = std::move(next);
    retokenize();
  }
  void retokenize() { editor::retokenize_document(view.tokens, *buffer); }

  // Prepares and draws one frame of the pane and keeps its quads and texts.
  void draw(float scroll = 0) { draw_in(RECT, scroll); }
  void draw_in(geometry::Rect rect, float scroll) {
    ui.begin_frame();
    const render::GlyphAtlas& code = *ui.context().atlas(render::SLOT_CODE);
    prepare_editor_pane(code, view, state, rect, scroll);
    pane = editor_pane_geometry(code, view, state, rect, scroll);
    // The pane is drawn as the editor with the keys, so its caret shows.
    ui::DrawContext ctx = ui.context();
    ctx.keys = ui::KeyHolder::editor;
    draw_editor_pane(ctx, view, state, inputs, pane);
    quads = ui.quads();
    ui.end_frame();
  }

  // The code-font run drawn at this row's top (the row's text), or null.
  const TextRun* row_text(std::size_t row) const {
    const float y = RECT.y + 10 + state.sticky_count * LH + row * LH;
    for (const TextRun& run : ui.recorder.runs) {
      if (run.slot == render::SLOT_CODE && run.y == y && run.color == theme_color(ThemeColor::editor_text)) return &run;
    }
    return nullptr;
  }
  std::vector<const TextRun*> runs_in(std::uint8_t slot) const {
    std::vector<const TextRun*> out;
    for (const TextRun& run : ui.recorder.runs) {
      if (run.slot == slot) out.push_back(&run);
    }
    return out;
  }
  std::vector<RecordedQuad> carets() const {
    std::vector<RecordedQuad> out;
    for (const RecordedQuad& q : quads) {
      if (q.mode() == render::QuadMode::solid && q.layer() == 0 && q.height() == LH &&
          q.color().r == theme_color(ThemeColor::editor_cursor).r) {
        out.push_back(q);
      }
    }
    return out;
  }
  std::vector<RecordedQuad> with_color(render::Color color) const {
    std::vector<RecordedQuad> out;
    for (const RecordedQuad& q : quads) {
      if (q.color() == color && !ui.is_glyph(q)) out.push_back(q);
    }
    return out;
  }

  test::RecordingUi ui;
  editor::AnimationTimers timers;
  // Declared before the view, so the view leaves the buffer before it is freed.
  std::unique_ptr<editor::TextBuffer> buffer;
  editor::EditorView view;
  EditorPaneState state;
  EditorPaneInputs inputs;
  PaneGeometry pane;  // the layout the last frame drew with
  std::vector<RecordedQuad> quads;
};

std::string numbered_lines(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += i + 1 < count ? "x\n" : "x";
  return text;
}

TEST_F(EditorPaneTest, GutterWidthFollowsTheLineCountAndTheNumberMode) {
  struct Case {
    std::size_t lines;
    config::VimLineNumbers mode;
    float cells;
  };
  const Case cases[] = {
      {9999, config::VimLineNumbers::number, 7},
      {10000, config::VimLineNumbers::number, 8},
      {10000, config::VimLineNumbers::none, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    show(numbered_lines(c.lines));
    view.vim.line_numbers = c.mode;
    draw();
    const TextRun* first = row_text(0);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->x, RECT.x + 10 + c.cells * CW);
  }
}

TEST_F(EditorPaneTest, RelativeNumbersCountFromTheCaretLine) {
  show("a\nb\nc\nd");
  view.vim.line_numbers = config::VimLineNumbers::relative;
  buffer->primary().set_caret({2, 0});
  draw();
  std::vector<std::string> numbers;
  for (const TextRun* run : runs_in(render::SLOT_CODE)) {
    if (run->color == theme_color(ThemeColor::editor_gutter)) numbers.push_back(run->text);
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"2", "1", "3", "1"}));
}

TEST_F(EditorPaneTest, EmptyBufferStatusLine) {
  show("");
  draw();
  const TextRun* left = ui.run("Ln 1, Col 1");
  ASSERT_NE(left, nullptr);
  EXPECT_FLOAT_EQ(left->x, RECT.x + 10);
  EXPECT_FLOAT_EQ(left->y, RECT.y + RECT.height - 24 + (24 - 20) / 2.0f);
  const TextRun* right = ui.run("1 lines  0 words  0 chars");
  ASSERT_NE(right, nullptr);
  EXPECT_FLOAT_EQ(right->x + 25 * 7, RECT.x + RECT.width - 10);
}

TEST_F(EditorPaneTest, StatusLineCountsModeAndColumnInCharacters) {
  show("h\xc3\xa9llo world\n\tindented  twice");
  buffer->primary().set_caret({0, 3});  // after "hé"
  config::live_settings().vim_mode_enabled = true;
  editor::editor_set_vim_mode(view, true);
  draw();
  EXPECT_TRUE(ui.drew("Ln 1, Col 3"));
  EXPECT_TRUE(ui.drew("NORMAL"));
  EXPECT_TRUE(ui.drew("2 lines  4 words  28 chars"));
  view.vim.mode = editor::VimMode::command_line;
  view.vim.command_line = "wq";
  draw();
  EXPECT_TRUE(ui.drew(":wq"));
}

// The counts are taken sixteen bytes at a time; lines around a block's length, words and
// characters astride a block's edge, and enough lines to fill the byte-wide tallies many
// times over must count as a byte-by-byte walk does.
TEST_F(EditorPaneTest, StatusCountsAgreeWithAByteByByteCount) {
  const std::string pieces[] = {
      "",
      "fifteen bytes!!",
      "sixteen bytes!!!",
      "seventeen bytes!!",
      "\t\tword  \xc3\xa9t\xc3\xa9 \xe2\x86\x92 end of a line of 33",
      "               x",  // a word in the last lane of a block
      "a b c d e f g h i j k l m n o p q r s t",
      "\xf0\x9f\x8c\x99\xf0\x9f\x8c\x99\xf0\x9f\x8c\x99\xf0\x9f\x8c\x99\xf0\x9f\x8c\x99",
  };
  std::string text;
  for (int copy = 0; copy < 300; ++copy) {
    for (const std::string& piece : pieces) text += piece + "\n";
  }
  text += "last";
  const auto walked = [](std::string_view text) {
    std::uint64_t lines = 1, words = 0, chars = 0;
    bool after_blank = true;
    for (char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '\n') {
        ++lines;
        ++chars;
        after_blank = true;
        continue;
      }
      const bool blank = c == ' ' || c == '\t';
      words += !blank && after_blank;
      chars += (byte & 0xC0) != 0x80;
      after_blank = blank;
    }
    return std::to_string(lines) + " lines  " + std::to_string(words) + " words  " + std::to_string(chars) + " chars";
  };
  show(text);
  draw();
  EXPECT_TRUE(ui.drew(walked(text)));

  // After edits only the changed lines are counted again; the sums must stay those of a
  // whole count: a word split and joined, lines pasted, lines deleted, an undo.
  struct Edit {
    editor::TextPosition anchor, caret;
    const char* insert;  // null: undo
  };
  const Edit edits[] = {
      {{3, 4}, {3, 4}, " "},
      {{3, 4}, {3, 5}, ""},
      {{10, 2}, {10, 2}, "two words\nand \xc3\xa9 more\n\n"},
      {{20, 3}, {24, 1}, ""},
      {{0, 0}, {0, 0}, nullptr},
      {{2399, 0}, {2400, 4}, "x y"},
      {{5, 0}, {5, 0}, "\n"},
  };
  for (const Edit& edit : edits) {
    if (edit.insert == nullptr) {
      editor::undo(*buffer);
    } else {
      buffer->primary().set_caret(edit.caret);
      buffer->primary().set_anchor(edit.anchor);
      editor::delete_selection(*buffer);
      editor::buffer_insert(*buffer, edit.insert);
    }
    draw();
    const std::string now = editor::buffer_text(*buffer);
    SCOPED_TRACE(walked(now));
    EXPECT_TRUE(ui.drew(walked(now)));
  }
}

// However narrow the pane, the status line's texts stay inside it and apart: the counts
// shorten and then give way, and a message between the halves is cut to its room.
TEST_F(EditorPaneTest, ANarrowStatusLineKeepsItsTextsApart) {
  show("several words on the first line\nand more below it");
  buffer->primary().set_caret({1, 3});
  std::vector<analysis::FileDiagnostic> diagnostics(1);
  diagnostics[0].line = 1;
  diagnostics[0].message = "a diagnostic message far longer than any narrow status line";
  inputs.diagnostics = diagnostics;
  for (const float width : {600.0f, 420.0f, 300.0f, 200.0f}) {
    SCOPED_TRACE(width);
    const geometry::Rect rect{100, 50, width, 424};
    draw_in(rect, 0);
    const float status_y = rect.y + rect.height - 24 + (24 - 20) / 2.0f;
    std::vector<std::pair<float, float>> spans;
    for (const TextRun& run : ui.recorder.runs) {
      if (run.slot != render::SLOT_UI || run.y != status_y) continue;
      spans.emplace_back(run.x, run.x + 7.0f * static_cast<float>(run.text.size()));
      EXPECT_GE(run.x, rect.x) << run.text;
      EXPECT_LE(spans.back().second, rect.x + rect.width) << run.text;
    }
    EXPECT_TRUE(ui.drew("Ln 2, Col 4"));
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].second, spans[i].first);
  }
}

TEST_F(EditorPaneTest, StatusMiddlePrefersTheKeymapErrorThenTheMessageThenTheDiagnostic) {
  show("text");
  std::vector<analysis::FileDiagnostic> diagnostics(1);
  diagnostics[0].message = "unknown name";
  diagnostics[0].severity = lang::Severity::warning;
  inputs.diagnostics = diagnostics;
  draw();
  const std::vector<const TextRun*> status_texts = runs_in(render::SLOT_UI);
  const auto found = std::find_if(status_texts.begin(), status_texts.end(),
                                  [](const TextRun* run) { return run->text == "unknown name"; });
  ASSERT_NE(found, status_texts.end()) << "beside its inline message, the caret line's diagnostic is in the status line";
  const TextRun* diagnostic = *found;
  EXPECT_EQ(diagnostic->color, theme_color(ThemeColor::diagnostics_warning_underline));
  ASSERT_TRUE(state.diagnostic_region.has_value());
  EXPECT_EQ(state.diagnostic_region->message, "unknown name");
  EXPECT_FLOAT_EQ(state.diagnostic_region->rect.x + state.diagnostic_region->rect.width, diagnostic->x + 12 * 7 + 6 + 16);  // to the icon's right edge

  editor::set_status_message(view, "E37: No write since last change");
  draw();
  EXPECT_TRUE(ui.drew("E37: No write since last change"));
  EXPECT_FALSE(state.diagnostic_region.has_value());
  EXPECT_FALSE(state.keymap_error_region.has_value());

  view.vim.keymap.has_error = true;
  view.vim.keymap.error_line = 7;
  view.vim.keymap.error_message = "unknown command";
  draw();
  EXPECT_FALSE(ui.drew("E37: No write since last change"));
  const TextRun* error = ui.run(".bracklevimrc:7: unknown command");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->color, theme_color(ThemeColor::diagnostics_error_underline));
  ASSERT_TRUE(state.keymap_error_region.has_value());
  EXPECT_EQ(state.keymap_error_region->line, 7u);
  EXPECT_FLOAT_EQ(state.keymap_error_region->rect.x, error->x);
}

TEST_F(EditorPaneTest, DiagnosticsMarkTheGutterUnderlineTheTextAndShowTheirMessage) {
  show("let x = y\nfine\nz");
  std::vector<analysis::FileDiagnostic> diagnostics(3);
  diagnostics[0] = {0, 8, 9, "unknown name y", std::nullopt, std::nullopt, lang::Severity::warning};
  diagnostics[1] = {2, 0, 1, "unknown name z", std::nullopt, std::nullopt, lang::Severity::info};
  diagnostics[2] = {0, 0, 3, "not a keyword", std::nullopt, std::nullopt, lang::Severity::error};
  inputs.diagnostics = diagnostics;
  draw();
  const float x0 = RECT.x + 10 + 7 * CW, y0 = RECT.y + 10;
  // The gutter square takes the worst severity of its line.
  const auto squares = [&](render::Color color) {
    std::vector<RecordedQuad> out;
    for (const RecordedQuad& q : with_color(color)) {
      if (q.width() == 6 && q.height() == 6) out.push_back(q);
    }
    return out;
  };
  ASSERT_EQ(squares(theme_color(ThemeColor::diagnostics_error_underline)).size(), 1u);
  EXPECT_FLOAT_EQ(squares(theme_color(ThemeColor::diagnostics_error_underline))[0].y(), y0 + (LH - 6) / 2);
  ASSERT_EQ(squares(theme_color(ThemeColor::diagnostics_info_underline)).size(), 1u);
  // Underlines, two points high at the bottom of the row.
  const std::vector<RecordedQuad> warnings = with_color(theme_color(ThemeColor::diagnostics_warning_underline));
  const auto underline = std::find_if(warnings.begin(), warnings.end(), [](const RecordedQuad& q) { return q.height() == 2; });
  ASSERT_NE(underline, warnings.end());
  EXPECT_FLOAT_EQ(underline->x(), x0 + 8 * CW);
  EXPECT_FLOAT_EQ(underline->width(), CW);
  EXPECT_FLOAT_EQ(underline->y(), y0 + LH - 2);
  // The message of the line's first diagnostic in store order, four cells after the line.
  const TextRun* message = nullptr;
  for (const TextRun* run : runs_in(render::SLOT_CODE)) {
    if (run->text == "unknown name y") message = run;
  }
  ASSERT_NE(message, nullptr);
  EXPECT_FLOAT_EQ(message->x, x0 + 9 * CW + 4 * CW);
  EXPECT_FLOAT_EQ(message->color.a, 0.6f);
  // The marked text takes the colour of the first diagnostic that covers it.
  const auto glyph_at = [&](float x) {
    return std::find_if(quads.begin(), quads.end(), [&](const RecordedQuad& q) {
      return ui.is_glyph(q) && q.x() == x && q.y() == y0;
    });
  };
  EXPECT_EQ(glyph_at(x0)->color(), theme_color(ThemeColor::diagnostics_error_underline));
  EXPECT_EQ(glyph_at(x0 + 8 * CW)->color(), theme_color(ThemeColor::diagnostics_warning_underline));
}

TEST_F(EditorPaneTest, IdentifiersTakeTheColourOfTheirIndexRecord) {
  show("greet(name)");
  const analysis::SymbolSpan spans[] = {{0, 0, 5, analysis::SpanKind::function}, {0, 6, 4, analysis::SpanKind::parameter}};
  inputs.spans = spans;
  draw();
  const float x0 = RECT.x + 10 + 7 * CW, y0 = RECT.y + 10;
  const auto colour_at = [&](float x) {
    return std::find_if(quads.begin(), quads.end(), [&](const RecordedQuad& q) {
      return ui.is_glyph(q) && q.x() == x && q.y() == y0;
    })->color();
  };
  EXPECT_EQ(colour_at(x0), theme_color(ThemeColor::syntax_function));
  EXPECT_EQ(colour_at(x0 + 5 * CW), theme_color(ThemeColor::syntax_punctuation));
  EXPECT_EQ(colour_at(x0 + 9 * CW), theme_color(ThemeColor::syntax_parameter));
}

TEST_F(EditorPaneTest, CaretBlinksAndIsABlockInVimNormal) {
  show("abc");
  buffer->primary().set_caret({0, 1});
  editor::advance_timers(timers, 0);
  draw();
  std::vector<RecordedQuad> shown = carets();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FLOAT_EQ(shown[0].width(), 2);
  EXPECT_FLOAT_EQ(shown[0].x(), RECT.x + 10 + 7 * CW + CW);
  EXPECT_FLOAT_EQ(shown[0].color().a, 1);

  // Shown for 400 ms of each second, hidden for 400, fading between.
  struct Moment {
    std::int64_t ms;
    bool visible;
  };
  for (const Moment& m : {Moment{399, true}, Moment{550, false}, Moment{890, false}, Moment{1000, true},
                          Moment{1450, true}, Moment{1600, false}}) {
    SCOPED_TRACE(m.ms);
    editor::advance_timers(timers, m.ms);
    draw();
    EXPECT_EQ(carets().size(), m.visible ? 1u : 0u);
  }

  editor::restart_caret_blink(timers, view.caret_blink_timer);
  config::live_settings().vim_mode_enabled = true;
  editor::editor_set_vim_mode(view, true);
  draw();
  shown = carets();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FLOAT_EQ(shown[0].width(), CW);
  EXPECT_FLOAT_EQ(shown[0].color().a, 0.5f);
  // The character under the block is drawn again, faded to the background.
  const TextRun* under = nullptr;
  for (const TextRun* run : runs_in(render::SLOT_CODE)) {
    if (run->text == "b" && run->x == shown[0].x()) under = run;
  }
  ASSERT_NE(under, nullptr);
  const render::Color background = theme_color(ThemeColor::defaults_bg);
  EXPECT_NEAR(under->color.r, background.r, 1e-6);
  EXPECT_NEAR(under->color.g, background.g, 1e-6);
  EXPECT_NEAR(under->color.b, background.b, 1e-6);
}

TEST_F(EditorPaneTest, LineIdStampIsOneDimCellUntilTheCaretEntersIt) {
  const std::string line = "narrator: Hello @ABCDEFGH-12345678";
  show(line + "\nnext");
  draw();
  ASSERT_EQ(view.collapsed_spans.size(), 1u);
  ASSERT_NE(row_text(0), nullptr);
  EXPECT_EQ(row_text(0)->text, "narrator: Hello @");
  // The "@" is the last glyph of the row, dimmed.
  const float at_x = RECT.x + 10 + 7 * CW + 16 * CW;
  const auto at = std::find_if(quads.begin(), quads.end(), [&](const RecordedQuad& q) {
    return ui.is_glyph(q) && q.x() == at_x && q.y() == RECT.y + 10;
  });
  ASSERT_NE(at, quads.end());
  EXPECT_EQ(at->color(), theme_color(ThemeColor::syntax_attribute, 0.4f));

  buffer->primary().set_caret({0, 20});
  draw();
  EXPECT_EQ(row_text(0)->text, line);
  // The mouse pointing into it shows it too.
  buffer->primary().set_caret({1, 0});
  state.hover_position = editor::TextPosition{0, 18};
  draw();
  EXPECT_EQ(row_text(0)->text, line);
}

// The pane keeps its foldable ranges when a retokenize changed nothing the walk reads; after
// every edit they must still be the ranges of the whole token list: text typed inside a
// line, a brace or a keyword typed or deleted, a string opened over later lines, a line
// feed, an undo.
TEST_F(EditorPaneTest, FoldableRangesFollowEveryEdit) {
  show("fn f(a) {\n  x = 1\n}\n=== hall {\n  fork {\n    ~ a {\n    }\n  }\n}\nfn g()\n\"text\"\n{\n}\n"
       "fn h() {\n  y\n}\nz\nz\nz");
  editor::advance_edit_group(*buffer);  // the undo below takes back one edit, not the text
  draw();
  struct Edit {
    editor::TextPosition at;
    std::uint64_t remove;  // bytes removed on the line after `at`
    const char* insert;    // null: undo
  };
  const Edit edits[] = {
      {{1, 3}, 0, "yy"},   {{1, 2}, 2, ""},     {{0, 8}, 1, ""},    {{0, 8}, 0, "{"},  {{6, 4}, 0, "}"},
      {{6, 4}, 1, ""},     {{9, 0}, 2, ""},     {{9, 0}, 0, "fn"},  {{5, 4}, 0, "fn"}, {{5, 4}, 2, ""},
      {{2, 0}, 0, "\""},  {{2, 0}, 1, ""},     {{1, 0}, 0, "\n"}, {{0, 0}, 0, nullptr},
      {{4, 2}, 0, " x "},  {{10, 1}, 4, ""},    {{12, 0}, 0, "a"},  {{0, 9}, 0, "\n"}, {{9, 2}, 0, "\n\n"},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.insert ? edit.insert : "undo");
    if (edit.insert == nullptr) {
      editor::undo(*buffer);
    } else {
      buffer->primary().set_caret(edit.at);
      buffer->primary().set_anchor({edit.at.line, edit.at.column + edit.remove});
      editor::delete_selection(*buffer);
      editor::buffer_insert(*buffer, edit.insert);
      editor::advance_edit_group(*buffer);
    }
    retokenize();
    draw();
    ASSERT_GT(view.tokens.tokens.size(), 30u);
    EXPECT_EQ(view.foldable, editor::foldable_ranges(view.tokens, false)) << editor::buffer_text(*buffer);
  }
}

TEST_F(EditorPaneTest, FoldedBlockShowsItsMarkerAndPlaceholder) {
  show("fn f() {\n  a\n  b\n}\nafter");
  draw();
  ASSERT_EQ(view.foldable, (std::vector<editor::FoldRange>{{0, 3}}));
  editor::add_fold(view.layout, 0, 3, buffer->lines());
  draw();
  EXPECT_TRUE(ui.drew("..."));
  EXPECT_TRUE(ui.drew(" }"));
  ASSERT_NE(row_text(1), nullptr);
  EXPECT_EQ(row_text(1)->text, "after");
  const auto icon = std::find_if(quads.begin(), quads.end(), [&](const RecordedQuad& q) { return ui.is_icon(q); });
  ASSERT_NE(icon, quads.end());
  EXPECT_FLOAT_EQ(icon->width(), LH - 4);
}

TEST_F(EditorPaneTest, ChangeMarksInTheGutter) {
  show("a\nb\nc");
  const std::uint8_t lines[] = {1, 2, 0};
  const std::uint8_t gaps[] = {0, 0, 1, 1};
  inputs.line_marks = lines;
  inputs.gap_marks = gaps;
  draw();
  const std::vector<RecordedQuad> added = with_color(theme_color(ThemeColor::editor_diff_added));
  ASSERT_EQ(added.size(), 1u);
  EXPECT_FLOAT_EQ(added[0].x(), RECT.x + 10);
  EXPECT_FLOAT_EQ(added[0].width(), 3);
  EXPECT_EQ(with_color(theme_color(ThemeColor::editor_diff_modified)).size(), 1u);
  const std::vector<RecordedQuad> deleted = with_color(theme_color(ThemeColor::editor_diff_deleted));
  ASSERT_EQ(deleted.size(), 6u);  // two triangles: above the last line and below it
  EXPECT_FLOAT_EQ(deleted[0].y(), RECT.y + 10 + 2 * LH);
  EXPECT_FLOAT_EQ(deleted[3].y(), RECT.y + 10 + 3 * LH - 3);
}

TEST_F(EditorPaneTest, SelectionOfWholeLinesDrawsNothingOnTheNextLine) {
  show("one\ntwo\nthree\nfour");
  buffer->primary().set_anchor({0, 0});
  buffer->primary().set_caret({3, 0});
  draw();
  const std::vector<RecordedQuad> bands = with_color(theme_color(ThemeColor::editor_selection_bg));
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_FLOAT_EQ(bands[2].y(), RECT.y + 10 + 2 * LH);
  EXPECT_FLOAT_EQ(bands[2].width(), 5 * CW);
}

TEST_F(EditorPaneTest, HighlightsOfTheWordTheBracketAndFindMatches) {
  show("foo(foo) foo_x foo");
  buffer->primary().set_caret({0, 1});
  inputs.word = "foo";
  editor::update_bracket_match(view.tokens, {0, 3});
  view.find.open = true;
  view.find.needle.set_text("foo");
  view.find.matches = {{0, 0, 3}, {0, 4, 3}, {0, 15, 3}};
  view.find.current = 1;
  draw();
  // Two other whole-word occurrences; the one holding the caret and "foo_x" have none.
  const std::vector<RecordedQuad> words = with_color(theme_color(ThemeColor::editor_word_highlight_border));
  ASSERT_EQ(words.size(), 2u);
  EXPECT_FLOAT_EQ(words[0].x(), RECT.x + 10 + 7 * CW + 4 * CW);
  EXPECT_FLOAT_EQ(words[1].x(), RECT.x + 10 + 7 * CW + 15 * CW);
  EXPECT_EQ(with_color(theme_color(ThemeColor::editor_bracket_match_border)).size(), 2u);
  const std::vector<RecordedQuad> current = with_color(theme_color(ThemeColor::find_bar_current_match_border));
  ASSERT_EQ(current.size(), 4u);
  EXPECT_FLOAT_EQ(current[0].height(), 2);  // the outline's top edge
  const std::vector<RecordedQuad> others = with_color(theme_color(ThemeColor::find_bar_match_border));
  ASSERT_EQ(others.size(), 8u);
  EXPECT_FLOAT_EQ(others[0].height(), 1);
}

TEST_F(EditorPaneTest, CompletionPopupShowsTenRowsAndASeparatorBeforeIgnore) {
  show("x");
  view.completion.is_shown = true;
  for (int i = 0; i < 25; ++i) view.completion.shown.push_back({"cand" + std::to_string(i), 1, 5});
  view.completion.shown[3].kind = editor::completion_kind::SPELLING_IGNORE;
  view.completion.selected = 2;
  draw();
  std::size_t rows = 0;
  for (const TextRun* run : runs_in(render::SLOT_CODE)) rows += run->text.rfind("cand", 0) == 0 ? 1 : 0;
  EXPECT_EQ(rows, 10u);
  EXPECT_TRUE(ui.drew("-"));
  const std::vector<RecordedQuad> background = with_color(theme_color(ThemeColor::menu_bar_bg));
  ASSERT_EQ(background.size(), 1u);
  EXPECT_FLOAT_EQ(background[0].height(), 10 * LH + 8);
  EXPECT_FLOAT_EQ(background[0].width(), 20 * CW);
  EXPECT_FLOAT_EQ(background[0].y(), RECT.y + 10 + LH);
  const auto separator = std::find_if(quads.begin(), quads.end(), [](const RecordedQuad& q) {
    return q.layer() == 0.106f && q.height() == 1;
  });
  ASSERT_NE(separator, quads.end());
  EXPECT_FLOAT_EQ(separator->y(), RECT.y + 10 + LH + 4 + 3 * LH - 1);
}

TEST_F(EditorPaneTest, StickyHeadersShowTheEnclosingBlocks) {
  std::string text = "=== outer {\n  fn inner() {\n    fork {\n";
  for (int i = 0; i < 100; ++i) text += "      line\n";
  text += "    }\n  }\n}";
  show(text);
  view.sticky_scroll = true;
  draw(20 * LH);
  EXPECT_EQ(state.sticky_count, 3u);
  EXPECT_TRUE(ui.drew("=== outer {"));
  EXPECT_TRUE(ui.drew("  fn inner() {"));
  const TextRun* first = ui.run("=== outer {");
  EXPECT_FLOAT_EQ(first->y, RECT.y + 10 - 4);
  // The rows start below the three sticky rows.
  ASSERT_NE(row_text(0), nullptr);
  EXPECT_EQ(row_text(0)->text, "      line");
  draw(0);
  EXPECT_EQ(state.sticky_count, 0u);
}

TEST_F(EditorPaneTest, MinimapScrollsWithALongDocument) {
  show(numbered_lines(1000));
  view.minimap = true;
  draw(0);
  ASSERT_TRUE(pane.minimap_strip.shown);
  const float hm = RECT.height - 44;
  EXPECT_FLOAT_EQ(pane.minimap_strip.height, hm);
  EXPECT_FLOAT_EQ(pane.minimap_strip.content_height, hm);  // 2,000 points of rows cut to the height
  EXPECT_FLOAT_EQ(pane.minimap_strip.viewport_height, 10);  // never shorter
  EXPECT_FLOAT_EQ(pane.minimap_strip.viewport_y, RECT.y + 10);
  draw(pane.minimap_strip.max_scroll);
  EXPECT_FLOAT_EQ(pane.minimap_strip.viewport_y, RECT.y + 10 + hm - 10);
}

TEST_F(EditorPaneTest, HitPositionsFollowTheDrawnGrid) {
  show("ab\tc @ABCDEFGH-12345678 end\nsecond line");
  buffer->primary().set_caret({1, 0});
  draw();
  render::GlyphAtlas& code = *ui.renderer().atlases[render::SLOT_CODE];
  const float x0 = RECT.x + 10 + 7 * CW, y0 = RECT.y + 10;
  struct Case {
    float x, y;
    editor::TextPosition expected;
  };
  const Case cases[] = {
      {x0 - 20, y0 + 1, {0, 0}},             // the gutter is column 0
      {x0 + 1.4f * CW, y0 + 1, {0, 1}},      // past half of "a"
      {x0 + 3 * CW, y0 + 1, {0, 2}},         // inside the tab's four cells, left half
      {x0 + 5 * CW, y0 + 1, {0, 3}},         // its right half
      {x0 + 8.6f * CW, y0 + 1, {0, 23}},     // the stamp is one cell, so its end is next
      {x0 + 9.6f * CW, y0 + 1, {0, 24}},
      {x0 + 2 * CW, y0 + LH + 1, {1, 2}},
      {x0 + 2 * CW, y0 + 40 * LH, {1, 2}},   // below the last row: the last row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(editor_hit_position(pane, view, state, c.x, c.y), c.expected);
  }
  const PaneGeometry g = editor_pane_geometry(code, view, state, RECT, 0);
  EXPECT_FLOAT_EQ(scroll_to_show_row(g, 1), 0);
  EXPECT_FLOAT_EQ(scroll_to_show_row(g, 100), 101 * LH - (RECT.height - 44));
}

}  // namespace editor_pane_test
}  // namespace bh::ui
