// The workbench frame on the recording renderer: which screen the editor area shows, the
// derived state of the shown document, what a frame costs for a long document, and that a
// failed frame leaves the renderer ready for the next; and the overlays as it draws them:
// the menu dropdown, the palette's rows, a dialog and the tour's buttons and counter.

#include "app/frame/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "app/analysis_wait.h"
#include "app/app_fixture.h"
#include "app/commands/bookmark.h"
#include "app/loop/derived_state.h"
#include "app/workspace/documents.h"
#include "app/loop/event_handler.h"
#include "app/loop/tick.h"
#include "app/commands/menu.h"
#include "app/overlays/menus.h"
#include "app/overlays/modal.h"
#include "app/overlays/modal_geometry.h"
#include "app/overlays/palette.h"
#include "app/pointer_events.h"
#include "app/workspace/project_panels.h"
#include "app/workspace/projects.h"
#include "app/frame/right_views.h"
#include "app/commands/story.h"
#include "app/overlays/tour.h"
#include "config/settings.h"
#include "config/theme.h"
#include "editor/cursor_edits.h"
#include "localization/locale_status.h"
#include "render/atlas.h"
#include "runner/story_toolbar.h"
#include "runner/save_tree.h"
#include "support/state_rows.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "support/ui_recording.h"
#include "ui/sidebar.h"

namespace bh::app {
namespace frame_test {

using testing::AppFixture;
using testing::TestApp;

class FrameTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    App& app = t.app;
    app.renderer = test::make_recording_renderer(device);
    app.editor_pane.code_line_height = static_cast<float>(test::CODE_METRICS.line_height);
    app.editor_pane.editor.char_advance = test::CODE_METRICS.advance;
    app.workbench.recorder = &recorder;
    place_panel_frames(app.chrome, app.project, app.timers, 1000, 700);
  }
  void TearDown() override {
    t.app.renderer.reset();
    AppFixture::TearDown();
  }

  // One frame after the derived state it draws from, as the tick leaves it; the quads the
  // device was asked to draw (each with its draw's texture) and the text runs stay for the
  // test.
  void frame() {
    recorder.runs.clear();
    device->draws.clear();
    update_derived_state(t.app);
    ASSERT_TRUE(build_frame(t.app).ok());
    quads.clear();
    for (const render::testing::Draw& draw : device->draws) {
      const auto records = device->uploaded<render::QuadInstance>(draw.buffer);
      for (std::uint32_t i = draw.first; i < draw.first + draw.vertices / 6 && i < records.size(); ++i) {
        quads.push_back({records[i], draw.texture});
      }
    }
  }
  const ui::TextRun* run(std::string_view text) const {
    const auto found = std::find_if(recorder.runs.begin(), recorder.runs.end(),
                                    [&](const ui::TextRun& r) { return r.text == text; });
    return found == recorder.runs.end() ? nullptr : &*found;
  }
  bool drew(std::string_view text) const {
    return std::any_of(recorder.runs.begin(), recorder.runs.end(), [&](const ui::TextRun& r) { return r.text == text; });
  }

  // Opens a project in a temporary folder with one story file and shows it in a tab.
  std::string open_story(std::string_view text) {
    const std::string root = folder.path() + "/story";
    (void)t.app.io->make_path(root + "/.brackle");
    test::write_text_file(root + "/main.vesk", std::string(text));
    open_project(t.app, root, root);
    EXPECT_TRUE(open_path_in_tab(t.app, root + "/main.vesk").ok());
    return root + "/main.vesk";
  }

  test::TempDir folder;
  TestApp t;
  render::testing::RecordingDevice* device = nullptr;
  ui::DrawRecorder recorder;
  std::vector<test::RecordedQuad> quads;
};

TEST_F(FrameTest, WithoutAProjectTheEditorAreaShowsTheWelcomeScreen) {
  project::RecentProject recent;
  recent.name = "Lighthouse";
  recent.path = "/home/writer/lighthouse";
  t.app.project.recent_projects.rows.push_back(recent);
  frame();
  EXPECT_TRUE(drew("Brackenhall"));
  EXPECT_TRUE(drew("Lighthouse"));
  EXPECT_TRUE(drew("Open Project..."));
  EXPECT_FALSE(drew("Ln 1, Col 1")) << "the placeholder buffer is not shown";
  // Centred in the editor area between the activity bars.
  const auto title = std::find_if(recorder.runs.begin(), recorder.runs.end(),
                                  [](const ui::TextRun& r) { return r.text == "Brackenhall"; });
  EXPECT_FLOAT_EQ(title->x, 48 + (904 - 640) / 2.0f);
  EXPECT_FLOAT_EQ(title->y, 36 + 48);
}

TEST_F(FrameTest, AnOpenTabShowsItsStripThePaneAndTheDerivedState) {
  const std::string path = open_story("=== hall {\n  narrator: Hello\n}");
  frame();
  EXPECT_TRUE(drew("main.vesk"));
  EXPECT_TRUE(drew("Ln 1, Col 1"));
  EXPECT_TRUE(drew("3 lines  6 words  30 chars"));
  EXPECT_FALSE(drew("Brackenhall"));
  EXPECT_FALSE(t.app.docs.shown.retokenize);
  EXPECT_FALSE(t.app.editor_pane.editor.tokens.tokens.empty()) << "the story is tokenized";
  EXPECT_EQ(t.app.editor_pane.editor.foldable, (std::vector<editor::FoldRange>{{0, 2}}));

  // An edit: the next frame marks the line against the saved text and tokenizes again.
  t.app.editor_pane.editor.buffer->primary().set_caret({1, 18});
  testing::type_text(t.app, " again");
  EXPECT_TRUE(t.app.docs.shown.retokenize);
  frame();
  const project::SourceCacheEntry* entry = t.app.docs.source_cache.find(path);
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->dirty);
  EXPECT_EQ(entry->line_marks, (std::vector<std::uint8_t>{0, 2, 0}));
  EXPECT_FALSE(t.app.docs.shown.retokenize);
  EXPECT_TRUE(drew("  narrator: Hello again"));
}

// Interface texts advance a tab by the editor's tab width as it stands at the frame.
TEST_F(FrameTest, InterfaceTextsMeasureTabsWithTheLiveTabWidth) {
  const std::uint8_t saved = config::live_settings().tab_width;
  config::live_settings().tab_width = 8;
  frame();
  EXPECT_FLOAT_EQ(render::measure_text(*t.app.renderer, render::SLOT_UI, "\t"), 8 * test::UI_METRICS.advance);
  config::live_settings().tab_width = saved;
}

TEST_F(FrameTest, AnotherDocumentDropsTheTokensOfTheLastOne) {
  const std::string story = open_story("fn f() {\n}");
  frame();
  ASSERT_FALSE(t.app.editor_pane.editor.tokens.tokens.empty());
  const std::string notes = story.substr(0, story.rfind('/')) + "/notes.txt";
  test::write_text_file(notes, "plain {\n}");
  ASSERT_TRUE(open_path_in_tab(t.app, notes).ok());
  frame();
  EXPECT_TRUE(t.app.editor_pane.editor.tokens.tokens.empty());
  EXPECT_TRUE(t.app.editor_pane.editor.foldable.empty()) << "a text file has no blocks";
}

// The frame costs the same for 100,000 lines as for the lines that fit, wherever the view
// is scrolled to.
TEST_F(FrameTest, OnlyTheVisibleRowsAreDrawn) {
  std::string small, large;
  for (int i = 0; i < 40; ++i) small += "abcdefgh\n";
  for (int i = 0; i < 100'000; ++i) large += "abcdefgh\n";
  open_story(small);
  frame();
  const std::size_t visible = quads.size();
  editor::replace_content(*t.app.editor_pane.editor.buffer, large);
  t.app.editor_pane.editor.buffer->primary().set_caret({50'000, 0});
  t.app.editor_pane.editor.reveal_caret = true;
  frame();  // the layout of the new text, then the caret scrolled into view
  frame();
  EXPECT_GT(t.app.chrome.editor_frame.scroll, 49'000.0f * test::CODE_METRICS.line_height);
  // The numbers of the rows that fit take up to four digits more each.
  EXPECT_LT(quads.size(), visible + 4 * 40) << "the gutter numbers are wider, nothing more";
}

TEST_F(FrameTest, AFailedFrameIsAbandonedAndTheNextOneDraws) {
  device->fail_maps = true;
  EXPECT_EQ(build_frame(t.app).error(), Error::TransferBufferError);
  EXPECT_FALSE(t.app.renderer->in_frame);
  device->fail_maps = false;
  const int submits = device->submits;
  frame();
  EXPECT_EQ(device->submits, submits + 1);
}

// Memory running out for a batch in the middle of the frame fails the frame, once: drawing
// goes on without a word, the frame returns the failure and presents nothing, and the next
// frame, which the main loop tries at once, draws whole.
TEST_F(FrameTest, AFailureInTheMiddleOfAFrameFailsItOnceAndTheNextOneDraws) {
  open_story("bough start {\n  narrator: \"Hello\"\n}\n");
  frame();
  const int submits = device->submits;
  const int maps = device->map_attempts;
  device->maps_left = 1;
  EXPECT_EQ(build_frame(t.app).error(), Error::TransferBufferError);
  EXPECT_EQ(device->map_attempts - maps, 2) << "one batch filled, the next one failed, nothing asked after";
  EXPECT_EQ(device->submits, submits) << "nothing of the failed frame is presented";
  EXPECT_FALSE(t.app.renderer->in_frame);
  device->maps_left.reset();
  frame();
  EXPECT_EQ(device->submits, submits + 1);
  EXPECT_FALSE(quads.empty());
}

// A story shorter than the minimap's strip: its two-point rows fill only the strip's top,
// and the viewport runs over those rows. A press there, delivered without a motion as the
// window does, and a drag of the viewport move the view to where the pointer is on them.
TEST_F(FrameTest, TheMinimapFollowsPressesAndDragsWhereItsRowsAreDrawn) {
  std::string text;
  for (int i = 0; i < 80; ++i) text += "  narrator: The lamp turns over the rock.\n";
  open_story(text);
  t.app.editor_pane.editor.minimap = true;
  struct Drawn {
    float x = 0, rows_top = 1e9f, rows_bottom = 0, viewport_top = 0, viewport_bottom = 0;
  };
  const auto minimap = [&] {
    frame();
    Drawn drawn;
    const geometry::Rect text_rect = editor_text_rect(t.app.chrome.editor_frame, t.app.editor_pane.editor);
    const float right = text_rect.x + text_rect.width;
    for (const test::RecordedQuad& q : quads) {
      if (q.mode() != render::QuadMode::solid || q.x() < right - ui::MINIMAP_WIDTH || q.x() >= right) continue;
      if (q.layer() == 0.2f) {
        drawn.rows_top = std::min(drawn.rows_top, q.y());
        drawn.rows_bottom = std::max(drawn.rows_bottom, q.y() + q.height());
      }
      if (q.layer() == 0.3f && q.width() == ui::MINIMAP_WIDTH) {
        drawn.x = q.x();
        drawn.viewport_top = q.y();
        drawn.viewport_bottom = q.y() + q.height();
      }
    }
    return drawn;
  };
  const Drawn before = minimap();
  ASSERT_GT(before.x, 0) << "the viewport is drawn";
  ASSERT_LT(before.rows_bottom - before.rows_top, 200) << "the rows fill the strip's top only";
  EXPECT_FLOAT_EQ(before.viewport_top, before.rows_top);

  const float x = before.x + ui::MINIMAP_WIDTH / 2, bottom = before.rows_bottom - 2;
  handle_event(t.app, testing::button_event(true, x, bottom));
  handle_event(t.app, testing::button_event(false, x, bottom));
  const Drawn pressed = minimap();
  EXPECT_LE(pressed.viewport_top, bottom) << "the viewport stands under the press";
  EXPECT_GE(pressed.viewport_bottom, before.rows_bottom) << "the view went to the story's end";

  // The viewport held by its middle follows the pointer to the rows' top and back down.
  const float grab = (pressed.viewport_top + pressed.viewport_bottom) / 2;
  handle_event(t.app, testing::button_event(true, x, grab));
  handle_event(t.app, testing::motion_event(x, grab - 20));
  const Drawn dragged = minimap();
  EXPECT_NEAR(dragged.viewport_top, pressed.viewport_top - 20, 0.01f);
  handle_event(t.app, testing::motion_event(x, before.rows_top - 100));
  EXPECT_FLOAT_EQ(minimap().viewport_top, before.rows_top);
  EXPECT_FLOAT_EQ(t.app.chrome.editor_frame.scroll, 0);
  handle_event(t.app, testing::button_event(false, x, before.rows_top - 100));
}

// The overlays (the interface font 7 points a character, lines 20 high).

TEST_F(FrameTest, TheOpenMenuDropsBelowItsTitle) {
  t.app.overlays.menu_bar.open_menu = 1;
  t.app.overlays.menu_bar.hovered_item = 0;
  frame();
  // "File" is 4 characters: its cell is 28 + 24 wide, so "Edit" starts at 52.
  ASSERT_NE(run("Edit"), nullptr);
  EXPECT_FLOAT_EQ(run("Edit")->x, 52 + 12);
  ASSERT_NE(run("Undo"), nullptr);
  EXPECT_FLOAT_EQ(run("Undo")->x, 52 + 16);
  EXPECT_FLOAT_EQ(run("Undo")->y, 36 + 2 + 2);
  const geometry::Rect dropdown = dropdown_rect(t.app.renderer.get(), 1);
  const ui::TextRun* shortcut = run("Ctrl + Shift + Z");
  ASSERT_NE(shortcut, nullptr);
  EXPECT_FLOAT_EQ(shortcut->x + 16 * 7, dropdown.x + dropdown.width - 16);
  EXPECT_FLOAT_EQ(dropdown.height, 2 + 14 * 24 + 6 * 9 + 4);
}

TEST_F(FrameTest, ThePaletteShowsAtMostEightRows) {
  open_command_palette(t.app.overlays, t.app.chrome);
  ASSERT_GT(t.app.overlays.palette.results.size(), 8u);
  frame();
  std::size_t rows = 0;
  for (const ui::TextRun& r : recorder.runs) {
    if (r.y >= PALETTE_ROWS_TOP && r.x == palette_left(1000) + 12) ++rows;
  }
  EXPECT_EQ(rows, 8u);
}

TEST_F(FrameTest, DialogsDrawTheirMessageAndButtons) {
  open_message_dialog(t.app.overlays, {}, "This file has unsaved changes.",
                      {ButtonCode::save, ButtonCode::close_without_saving, ButtonCode::cancel});
  frame();
  ASSERT_NE(run("This file has unsaved changes."), nullptr);
  const geometry::Rect box = dialog_box(t.app.overlays.modal, t.app.renderer.get(), 1000, 700);
  EXPECT_FLOAT_EQ(box.height, 20 + 112);
  EXPECT_FLOAT_EQ(run("This file has unsaved changes.")->y, box.y + 32);
  for (ButtonCode code : t.app.overlays.modal.buttons) EXPECT_NE(run(ui::dialog_button_label(code)), nullptr);
}

// A message too long for the widest box is cut short inside it.
TEST_F(FrameTest, ADialogsMessageStaysInsideItsBox) {
  open_message_dialog(t.app.overlays, {}, "Could not save " + std::string(300, 'n') + ": AccessDenied",
                      {ButtonCode::ok});
  frame();
  const geometry::Rect box = t.app.workbench.layouts.dialog.box;
  ASSERT_GT(box.width, 0);
  bool drawn = false;
  for (const ui::TextRun& r : recorder.runs) {
    if (!r.text.starts_with("Could not save")) continue;
    drawn = true;
    EXPECT_GE(r.x, box.x + 32);
    EXPECT_LE(r.x + test::UI_METRICS.advance * static_cast<float>(r.text.size()), box.x + box.width - 32) << r.text;
  }
  EXPECT_TRUE(drawn);
}

// A long line in the bookmark list's preview is cut at the dialog's padding.
TEST_F(FrameTest, TheBookmarkPreviewStaysInsideItsDialog) {
  open_story("=== hall {\n  narrator: " + std::string(200, 'x') + "\n}\n");
  t.app.editor_pane.editor.buffer->primary().set_caret({1, 0});
  toggle_bookmark_at_cursor(t.app);
  show_all_bookmarks(t.app.docs, t.app.overlays, t.app.project, *t.app.io);
  frame();
  const geometry::Rect box = t.app.workbench.layouts.dialog.box;
  ASSERT_GT(box.width, 0);
  bool previewed = false;
  for (const ui::TextRun& r : recorder.runs) {
    if (!box.contains(r.x, r.y)) continue;
    previewed |= r.text.starts_with("  narrator: x");
    EXPECT_LE(r.x + test::UI_METRICS.advance * static_cast<float>(r.text.size()), box.x + box.width - 16) << r.text;
  }
  EXPECT_TRUE(previewed);
}

TEST_F(FrameTest, TourStepsShowTheirButtonsAndCounter) {
  start_tour(t.app.overlays.tour);
  frame();
  EXPECT_NE(run("1 of 10"), nullptr);
  EXPECT_NE(run("Skip"), nullptr);
  EXPECT_NE(run("Next"), nullptr);
  EXPECT_EQ(run("Back"), nullptr) << "no way back from the first step";
  EXPECT_NE(run("Welcome to Brackenhall"), nullptr);

  t.app.overlays.tour.step = 9;
  frame();
  EXPECT_NE(run("10 of 10"), nullptr);
  EXPECT_NE(run("Finish"), nullptr);
  EXPECT_NE(run("Back"), nullptr);
  EXPECT_EQ(run("Skip"), nullptr) << "nothing left to skip on the last step";

  // The palette step names the palette's live key.
  t.app.overlays.tour.step = 5;
  frame();
  bool names_key = false;
  for (const ui::TextRun& r : recorder.runs) names_key |= r.text.find("(Ctrl+K)") != std::string::npos;
  EXPECT_TRUE(names_key);
}

// The tour's buttons act on the press itself, as the window delivers a click that comes
// without a motion (the step change before it cleared the hover).
TEST_F(FrameTest, TheTourButtonsTakePressesWithoutAMove) {
  start_tour(t.app.overlays.tour);
  const auto click = [&](std::string_view label) {
    frame();
    const ui::TextRun* drawn = run(label);
    ASSERT_NE(drawn, nullptr) << label;
    handle_event(t.app, testing::button_event(true, drawn->x + 3, drawn->y + 10));
    handle_event(t.app, testing::button_event(false, drawn->x + 3, drawn->y + 10));
  };
  struct Case {
    const char* button;
    std::uint8_t step_after;
  };
  const Case cases[] = {{"Next", 1}, {"Next", 2}, {"Back", 1}, {"Next", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    click(c.button);
    EXPECT_EQ(t.app.overlays.tour.step, c.step_after);
  }
  click("Skip");
  EXPECT_FALSE(t.app.overlays.tour.active);
}

TEST_F(FrameTest, HeldModifiersShowTheActivityBarsDigits) {
  open_story("=== hall {\n}");
  t.app.overlays.shortcut_helper.ctrl_held = true;
  frame();
  EXPECT_TRUE(drew("4"));
  EXPECT_FALSE(drew("5")) << "Ctrl alone numbers the left bar only";
  t.app.overlays.shortcut_helper.alt_held = true;
  frame();
  EXPECT_TRUE(drew("5"));
  EXPECT_TRUE(std::any_of(recorder.runs.begin(), recorder.runs.end(),
                          [](const ui::TextRun& r) { return r.text == "1" && r.x > 900; }))
      << "Ctrl and Alt number the right bar";
}

// The pointer finds each view's controls where the frame drew them: the point is taken
// from what the recording renderer saw drawn, and the hover (or the tooltip it asks for)
// names the control.
TEST_F(FrameTest, ThePointerFindsEachControlWhereItWasDrawn) {
  const std::string story = open_story("=== hall {\n}");
  App& app = t.app;
  make_story_panels(app.runner, *app.io);
  app.chrome.story_panel_open = true;
  app.chrome.right_panel_view = project::RightPanelView::test_view;
  // The centres of the square icons of a size the device was asked to draw between two x
  // positions, in the order they were drawn (the icon texture also holds the white the
  // fills sample).
  const auto icons = [&](float from_x, float to_x, float size) {
    std::vector<geometry::Point> found;
    for (const test::RecordedQuad& q : quads) {
      if (q.texture != app.renderer->icon_texture) continue;
      if (q.x() >= from_x && q.x() < to_x && q.width() == size && q.height() == size) {
        found.push_back({q.x() + size / 2, q.y() + size / 2});
      }
    }
    return found;
  };
  const auto icon = [&](float from_x, float to_x, std::size_t k) {
    const std::vector<geometry::Point> found = icons(from_x, to_x, 20);
    return k < found.size() ? found[k] : geometry::Point{-1, -1};
  };
  const auto text = [&](std::string_view label) {
    const ui::TextRun* drawn = run(label);
    return drawn != nullptr ? geometry::Point{drawn->x + 3, drawn->y + 10} : geometry::Point{-1, -1};
  };
  const auto tooltip = [&](std::string_view expected) {
    return [&app, expected] { return app.workbench.tooltip.text == expected; };
  };
  // The icons of a size drawn in the editor area above a y, and the leftmost of some.
  const auto editor_icons = [&](float size, float below) {
    const geometry::Rect& area = app.chrome.editor_frame.rect;
    std::vector<geometry::Point> found;
    for (const geometry::Point& p : icons(area.x, area.x + area.width, size)) {
      if (p.y < below) found.push_back(p);
    }
    return found;
  };
  const auto leftmost = [](const std::vector<geometry::Point>& found) {
    const auto first = std::min_element(found.begin(), found.end(),
                                        [](const geometry::Point& a, const geometry::Point& b) { return a.x < b.x; });
    return first != found.end() ? *first : geometry::Point{-1, -1};
  };
  // The k-th small icon drawn in a panel's toolbar row along its top.
  const auto toolbar_icon = [&](const PanelFrame& frame, float row_height, std::size_t k) {
    const geometry::Rect& panel = frame.rect;
    std::vector<geometry::Point> found;
    for (const geometry::Point& p : icons(panel.x, panel.x + panel.width, 16)) {
      if (p.y < panel.y + row_height) found.push_back(p);
    }
    return k < found.size() ? found[k] : geometry::Point{-1, -1};
  };
  static constexpr MenuItem MENU[] = {{"First", ""}, {"Second", ""}};
  struct Case {
    const char* control;
    std::function<void()> show;
    std::function<geometry::Point()> drawn;
    std::function<bool()> hit;
  };
  const Case cases[] = {
      {"the left bar's Search item", [] {}, [&] { return icon(0, 48, 3); }, tooltip("Search")},
      {"the left bar's Settings item", [] {}, [&] { return icon(0, 48, 4); }, tooltip("Settings")},
      {"the right bar's Locale item", [] {}, [&] { return icon(952, 1000, 4); }, tooltip("Locale")},
      {"the file tree's New Folder button", [] {},
       [&] { return toolbar_icon(app.chrome.sidebar_frame, ui::TREE_TOOLBAR_HEIGHT, 1); }, tooltip("New Folder")},
      {"the Search view's whole word toggle", [&] { set_sidebar_mode(app.chrome, app.input, app.project, *app.io, app.timers, project::SidebarView::search); },
       [&] { return text("W"); }, tooltip("Match Whole Word")},
      {"the find bar's match case toggle",
       [&] {
         set_sidebar_mode(app.chrome, app.input, app.project, *app.io, app.timers, project::SidebarView::files);  // its own toggles read alike
         app.editor_pane.editor.find.open = true;
       },
       [&] { return text("Aa"); }, tooltip("Match Case")},
      {"the find bar's Replace button", [&] { app.editor_pane.editor.find.replace_row = true; },
       [&] { return text("Replace"); }, [&] { return app.editor_pane.editor.find.hovered_button == 3; }},
      {"the Story view's Restart button",
       [&] {
         app.chrome.right_panel_view = project::RightPanelView::story;
         runner::open_story(*app.runner.story, story, "hall", std::nullopt);
       },
       [&] { return toolbar_icon(app.chrome.right_panel_frame, ui::STORY_TOOLBAR_BUTTON_SIZE, 0); },
       tooltip("Restart")},
      {"the Test view's Run Test button", [&] { app.chrome.right_panel_view = project::RightPanelView::test_view; },
       [&] { return text("Run Test"); }, [&] { return app.workbench.test_view.run_hovered; }},
      {"the State view's Revert button", [&] { app.chrome.right_panel_view = project::RightPanelView::state; },
       [&] { return text("Revert"); }, [&] { return app.workbench.state_view.revert == ui::ButtonState::hovered; }},
      {"the Flow Graph view's Current File tab",
       [&] { app.chrome.right_panel_view = project::RightPanelView::flow_graph; }, [&] { return text("Current File"); },
       [&] { return app.runner.flow_panel.current_file_tab_hovered; }},
      {"the Locale view's Stamp All button",
       [&] {
         app.chrome.right_panel_view = project::RightPanelView::locale;
         localization::activate_locale_file(*app.io, app.runner.locale_status, story);
       },
       [&] { return text("Stamp All"); }, [&] { return app.workbench.locale_buttons[3] == ui::ButtonState::hovered; }},
      // The list views, each from its layout record.
      {"a State row's value",
       [&] {
         app.chrome.right_panel_view = project::RightPanelView::state;
         runner::StatePanel& panel = *app.runner.state_panel;
         panel.save_names = {"dawn", "night"};
         panel.loaded_path = "/p/.brackle/saves/night.json";
         panel.document = runner::SaveTree::parse(R"({"keeper":{"string":"Orla"},"lamps":{"number":2.5}})").value();
         panel.rows = {test::saved_state_row(panel, "keeper", runner::SaveValueKind::string),
                       test::saved_state_row(panel, "lamps", runner::SaveValueKind::number)};
       },
       [&] { return text("2.5"); }, [&] { return app.workbench.state_view.hovered_row == 1u; }},
      {"the State picker list's save",
       [&] { app.runner.state_panel->picker_open = true; }, [&] { return text("dawn"); },
       [&] { return app.runner.state_panel->picker_hover == 3u; }},
      {"the Locale view's Generate All, scrolled",
       [&] {
         app.runner.state_panel->picker_open = false;
         app.chrome.right_panel_view = project::RightPanelView::locale;
         right_view_scroll(app.chrome, project::RightPanelView::locale) = 60;
       },
       [&] { return text("Generate All"); },
       [&] { return app.workbench.locale_buttons[5] == ui::ButtonState::hovered; }},
      {"the Edit menu's Undo row", [&] { app.overlays.menu_bar.open_menu = 1; }, [&] { return text("Undo"); },
       [&] { return app.overlays.menu_bar.hovered_item == 0u; }},
      {"a context menu's second row", [&] { open_context_menu(app.overlays.context_menu, MENU, 300, 300); },
       [&] { return text("Second"); }, [&] { return app.overlays.context_menu.hovered_item == 1u; }},
      {"a dialog's Cancel button",
       [&] {
         open_message_dialog(app.overlays, {}, "Unsaved.", {ButtonCode::save, ButtonCode::cancel});
       },
       [&] { return text("Cancel"); }, [&] { return app.overlays.modal.hovered_button == ButtonCode::cancel; }},
      {"a row list's second row",
       [&] {
         dismiss_modal(app.overlays.modal);
         open_row_list_dialog(app.overlays, {}, "Load Save", {{"run1", ""}, {"run2", "old"}}, {ButtonCode::cancel});
       },
       [&] { return text("run2"); }, [&] { return app.overlays.modal.hovered_row == 1u; }},
      {"the About dialog's link",
       [&] {
         dismiss_modal(app.overlays.modal);
         open_about_dialog(app.overlays);
       },
       [&] { return text(app.overlays.modal.about_lines.back().text); },
       [&] { return app.overlays.modal.link_hovered; }},
      // The list views: a row of each, and the minimap's end.
      {"a tab's close button",
       [&] {
         dismiss_modal(app.overlays.modal);
         close_context_menu(app.overlays.context_menu);
         app.overlays.menu_bar.open_menu.reset();
       },
       [&] { return leftmost(editor_icons(12, app.chrome.editor_frame.rect.y + ui::TAB_STRIP_HEIGHT)); },
       [&] { return app.workbench.tab_strip.hovered_close == 0u; }},
      {"the gutter's run marker", [&] { app.editor_pane.editor.buffer->primary().set_caret({0, 0}); },
       [&] { return leftmost(editor_icons(test::CODE_METRICS.line_height - 4, 700)); },
       [&] {
         return app.workbench.editor_pane.hovered_gutter_line == 0u && app.input.cursor_set == PointerCursor::hand;
       }},
      {"a Search result row",
       [&] {
         set_sidebar_mode(app.chrome, app.input, app.project, *app.io, app.timers, project::SidebarView::search);
         project::SearchFileResult result;
         result.path = story;
         result.display_path = "main.vesk";
         result.size = 12;  // "=== hall {\n}" as searched
         result.matches = {{1, 0, 10, 4, 4}};
         app.project.search.results = {result};
         app.project.search.total_matches = 1;
       },
       [&] { return text("hall"); }, [&] { return app.workbench.search_hover.match == 0u; }},
      {"a palette row", [&] { open_command_palette(app.overlays, app.chrome); },
       [&] { return text(app.overlays.palette.entries[app.overlays.palette.results[2]].label); },
       [&] { return app.overlays.palette.selected == 2u; }},
      {"the minimap's end",
       [&] {
         close_palette(app.overlays.palette);
         std::string lines;
         for (int i = 0; i < 80; ++i) lines += "  narrator: The lamp turns.\n";
         ASSERT_FALSE(t.open_tab(lines, "long.vesk").empty());
         app.editor_pane.editor.minimap = true;
       },
       [&] {
         // The bottom of the last row the minimap drew.
         const geometry::Rect text_rect = editor_text_rect(app.chrome.editor_frame, app.editor_pane.editor);
         const float right = text_rect.x + text_rect.width;
         geometry::Point end{-1, -1};
         for (const test::RecordedQuad& q : quads) {
           if (q.x() < right - ui::MINIMAP_WIDTH || q.x() >= right || q.layer() != 0.2f) continue;
           if (q.y() + q.height() > end.y) end = {q.x() + 4, q.y() + q.height() - 1};
         }
         return end;
       },
       [&] {
         // A press there (without a move) takes the view to the story's end.
         const float x = app.input.pointer.x, y = app.input.pointer.y;
         handle_event(app, testing::button_event(true, x, y));
         handle_event(app, testing::button_event(false, x, y));
         return app.chrome.editor_frame.scroll == app.workbench.layouts.editor_pane.minimap_strip.max_scroll;
       }},
      {"a welcome screen's recent project",
       [&] {
         while (!app.docs.tabs.empty()) close_tab_at(app, 0);
         app.project.project_root.clear();
         project::RecentProject recent;
         recent.name = "Lighthouse";
         recent.path = "/home/writer/lighthouse";
         app.project.recent_projects.rows = {recent};
       },
       [&] { return text("Lighthouse"); },
       [&] { return app.project.recent_projects.hover && app.project.recent_projects.hover->row == 0u; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    c.show();
    frame();
    const geometry::Point at = c.drawn();
    ASSERT_GE(at.x, 0) << "drawn";
    handle_event(app, testing::motion_event(at.x, at.y));
    EXPECT_TRUE(c.hit()) << "hovered at " << at.x << ", " << at.y;
  }
}

// Only the field that has the keys draws a caret: a field the keys left for another view
// draws none, and a dialog over a focused field takes its caret with the keys.
TEST_F(FrameTest, OnlyTheFieldWithTheKeysDrawsACaret) {
  open_story("=== hall {\n}");
  App& app = t.app;
  app.chrome.story_panel_open = true;
  app.chrome.story_panel_width = 400;
  cancel_panel_slides(app.chrome, app.timers);
  place_panel_frames(app.chrome, app.project, app.timers, 1000, 700);
  // The tops of the one-point bars a field draws its caret with, in this frame's draws.
  const auto caret_tops = [&] {
    std::vector<float> tops;
    for (const render::testing::Draw& draw : device->draws) {
      const auto records = device->uploaded<render::QuadInstance>(draw.buffer);
      for (std::uint32_t i = draw.first; i < draw.first + draw.vertices / 6 && i < records.size(); ++i) {
        const render::QuadInstance& q = records[i];
        const bool solid = (q.mode_data & 15u) == static_cast<std::uint32_t>(render::QuadMode::solid);
        if (solid && q.scale[0] == 1 && q.position[2] == 1.7f) tops.push_back(q.position[1]);
      }
    }
    return tops;
  };
  struct Case {
    const char* what;
    std::function<void()> arrange;
    // The top and bottom of the one field that draws a caret; none when no field does.
    std::function<std::optional<std::pair<float, float>>()> field;
  };
  const auto runs_row = [&] {
    const ui::TestPanelLayout& row = app.workbench.layouts.test_view.controls;
    return std::optional<std::pair<float, float>>({row.row_top, row.row_bottom});
  };
  const auto none = [] { return std::optional<std::pair<float, float>>(); };
  const Case cases[] = {
      {"the Runs field after the keys went to the editor",
       [&] {
         app.chrome.right_panel_view = project::RightPanelView::test_view;
         app.runner.test_panel->runs_focused = true;
         app.input.keyboard_focus = FocusedPanel::editor;
       },
       none},
      {"the Runs field with the keys", [&] { app.input.keyboard_focus = FocusedPanel::right_panel; }, runs_row},
      {"the State filter after the keys went to the editor",
       [&] {
         app.runner.test_panel->runs_focused = false;
         app.chrome.right_panel_view = project::RightPanelView::state;
         app.runner.state_panel->search_focused = true;
         app.input.keyboard_focus = FocusedPanel::editor;
       },
       none},
      {"the find bar under a prompt",
       [&] {
         app.runner.state_panel->search_focused = false;
         find_command(t.app.docs, t.app.editor_pane, t.app.input, t.app.project);
         PendingAction action;
         action.kind = ModalKind::goto_line;
         open_prompt_dialog(app.overlays, std::move(action), "Go to line:", "12");
       },
       [&] {
         const geometry::Rect& field = app.workbench.layouts.dialog.field;
         return std::optional<std::pair<float, float>>({field.y, field.y + field.height});
       }},
      {"the find bar while the Search view's query has the keys",
       [&] {
         dismiss_modal(app.overlays.modal);
         set_sidebar_mode(app.chrome, app.input, app.project, *app.io, app.timers, project::SidebarView::search);
         cancel_panel_slides(app.chrome, app.timers);
       },
       [&] {
         const geometry::Rect& query = app.workbench.layouts.sidebar.search_bar.query;
         return std::optional<std::pair<float, float>>({query.y, query.y + query.height});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    device->draws.clear();
    frame();
    const std::vector<float> tops = caret_tops();
    const std::optional<std::pair<float, float>> field = c.field();
    ASSERT_EQ(tops.size(), field ? 1u : 0u);
    if (!field) continue;
    EXPECT_GE(tops[0], field->first);
    EXPECT_LT(tops[0], field->second);
  }
}

// The editor's caret goes with the keys too: a prompt, a menu or the Search view's query
// that has them leaves the text without a caret, and the caret comes back with the keys.
TEST_F(FrameTest, TheEditorDrawsItsCaretOnlyWhileItHasTheKeys) {
  open_story("=== hall {\n}");
  App& app = t.app;
  const render::Color cursor = config::current_theme()[config::ThemeColor::editor_cursor];
  const auto editor_carets = [&] {
    std::size_t carets = 0;
    for (const render::testing::Draw& draw : device->draws) {
      const auto records = device->uploaded<render::QuadInstance>(draw.buffer);
      for (std::uint32_t i = draw.first; i < draw.first + draw.vertices / 6 && i < records.size(); ++i) {
        const render::QuadInstance& q = records[i];
        const bool solid = (q.mode_data & 15u) == static_cast<std::uint32_t>(render::QuadMode::solid);
        if (solid && q.scale[0] == 2 && q.color.r == cursor.r && q.color.g == cursor.g && q.color.b == cursor.b) {
          ++carets;
        }
      }
    }
    return carets;
  };
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::size_t carets;
  };
  const Case cases[] = {
      {"the editor with the keys", [&] { app.input.keyboard_focus = FocusedPanel::editor; }, 1},
      {"a prompt over the editor",
       [&] {
         PendingAction action;
         action.kind = ModalKind::goto_line;
         open_prompt_dialog(app.overlays, std::move(action), "Go to line:", "12");
       },
       0},
      {"the editor once the prompt is gone", [&] { dismiss_modal(app.overlays.modal); }, 1},
      {"the Search view's query with the keys",
       [&] {
         set_sidebar_mode(app.chrome, app.input, app.project, *app.io, app.timers, project::SidebarView::search);
         cancel_panel_slides(app.chrome, app.timers);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    editor::restart_caret_blink(app.editor_pane.editor);
    device->draws.clear();
    frame();
    EXPECT_EQ(editor_carets(), c.carets);
  }
}

// A tick in which only the caret's blink moved repeats the last frame with the carets
// drawn anew: it records, quad for quad, the frame a build would (a bar caret, a block
// caret over its character, two carets), through a fade, hidden and shown again.
TEST_F(FrameTest, ARepeatedBlinkFrameIsTheFrameABuildWouldDraw) {
  open_story("=== hall {\n  *lamp\n}");
  App& app = t.app;
  // The story's analysis lands in its own time (its marks, the status line's counts): the
  // repeat and the build after it must see the same project, as one tick's would.
  ASSERT_TRUE(testing::wait_for_analysis(app, [&] { app_tick(app, 1000); }));
  app.input.keyboard_focus = FocusedPanel::editor;
  const std::uint32_t caret = *app.editor_pane.editor.caret_blink_timer;
  // Where two recorded frames first differ, for the failure's message; empty when they
  // are the same quad for quad.
  const auto difference = [](const render::FrameContents& a, const render::FrameContents& b) -> std::string {
    if (a.quads.size() != b.quads.size()) {
      return "quads " + std::to_string(a.quads.size()) + " against " + std::to_string(b.quads.size());
    }
    for (std::size_t i = 0; i < a.quads.size(); ++i) {
      const render::DrawnQuad& x = a.quads[i];
      const render::DrawnQuad& y = b.quads[i];
      if (x.texture != y.texture || x.sampler != y.sampler || x.clip != y.clip ||
          std::memcmp(&x.quad, &y.quad, sizeof(render::QuadInstance)) != 0) {
        const auto describe = [](const render::DrawnQuad& q) {
          return "(" + std::to_string(q.quad.position[0]) + ", " + std::to_string(q.quad.position[1]) + ") " +
                 std::to_string(q.quad.scale[0]) + " x " + std::to_string(q.quad.scale[1]) + " mode " +
                 std::to_string(q.quad.mode_data) + " rgba " + std::to_string(q.quad.color.r) + " " +
                 std::to_string(q.quad.color.g) + " " + std::to_string(q.quad.color.b) + " " +
                 std::to_string(q.quad.color.a);
        };
        return "quad " + std::to_string(i) + ": " + describe(x) + " against " + describe(y);
      }
    }
    return {};
  };
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"a bar caret", [] {}},
      {"a block caret over its character",
       [&] {
         testing::set_vim_mode(app, true);
         place_caret(app, 1, 3);
       }},
      {"two carets", [&] { ASSERT_TRUE(editor::add_cursor_at(*app.editor_pane.editor.buffer, {0, 4})); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    editor::timer_seek(*app.timers, caret, 1.0f);
    frame();
    for (const float at : {0.45f, 0.6f, 0.95f, 0.2f}) {
      SCOPED_TRACE(at);
      app.timers->find(caret)->elapsed_ms = at * editor::CARET_BLINK_MS;
      const Result<bool> repeated = repeat_blink_frame(app);
      ASSERT_TRUE(repeated.ok() && *repeated);
      const render::FrameContents repeat = app.renderer->previous_frame;
      frame();
      EXPECT_EQ(difference(repeat, app.renderer->previous_frame), "");
    }
  }
}

// A press on the menu item under a popup that opened after the menu.
int probe_presses = 0;
void probe(const DocumentContext&) { ++probe_presses; }

// The popups stack in the order they opened, the newest on top: a context menu opened
// over a shown diagnostic peek covers it, a peek shown over an open menu covers that, and
// a press where the peek covers the menu's item does not choose the item.
TEST_F(FrameTest, PopupsStackInTheOrderTheyOpened) {
  open_story("=== hall {\n}");
  App& app = t.app;
  editor::DiagnosticPeek& peek = app.editor_pane.editor.peek;
  const auto show_peek = [&] {
    peek.state = 2;  // shown
    peek.help = "close the brace";
    peek.anchor_x = 380;
    peek.anchor_y = 280;
    peek.line_height = 18;
  };
  static constexpr MenuItem PROBE[] = {{"Probe", "", &probe}};
  const auto open_menu = [&] { open_context_menu(app.overlays.context_menu, PROBE, 400, 300); };
  const auto drawn_at = [&](std::string_view text) {
    const auto found = std::find_if(recorder.runs.begin(), recorder.runs.end(),
                                    [&](const ui::TextRun& r) { return r.text == text; });
    return found - recorder.runs.begin();
  };

  // The menu after the peek, then the peek after the menu: the later one is drawn later.
  const std::function<void()> openers[] = {show_peek, open_menu};
  for (const bool peek_first : {true, false}) {
    SCOPED_TRACE(peek_first ? "the menu opened last" : "the peek showed last");
    peek.state = 0;
    close_context_menu(app.overlays.context_menu);
    frame();
    openers[peek_first ? 0 : 1]();
    frame();
    openers[peek_first ? 1 : 0]();
    frame();
    ASSERT_TRUE(drew("Probe") && drew("help: close the brace"));
    const auto menu = drawn_at("Probe"), peek_text = drawn_at("help: close the brace");
    EXPECT_EQ(menu > peek_text, peek_first);
  }

  // (420, 310) lies on the menu's one item, and on the peek below its anchor line.
  probe_presses = 0;
  handle_event(app, testing::button_event(true, 420, 310));
  EXPECT_EQ(probe_presses, 0);
  EXPECT_FALSE(app.overlays.context_menu.open);
}

// What covers the workbench covers its popups too: the tooltip is not drawn over the
// dim of the palette, a dialog or the settings page; the shortcut helper stays off an
// open menu.
TEST_F(FrameTest, OverlaysCoverTheTooltipAndTheHelper) {
  open_story("=== hall {\n}");
  App& app = t.app;
  app.workbench.tooltip.text = "Match Whole Word";
  app.workbench.tooltip.state = 2;  // shown
  app.workbench.helper_entries = {{"Ctrl+G", "Goto Line", false}};
  struct Case {
    const char* overlay;
    std::function<void()> open;
    bool tooltip;
    bool helper;
  };
  const Case cases[] = {
      {"nothing", [] {}, true, true},
      {"dialog", [&] { open_info_dialog(app.overlays, "Hello"); }, false, false},
      {"palette", [&] { app.overlays.palette.open = true; }, false, false},
      {"settings", [&] { app.workbench.settings.open = true; }, false, false},
      {"menu", [&] { app.overlays.menu_bar.open_menu = 0; }, true, false},
      {"context menu", [&] { app.overlays.context_menu.open = true; }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overlay);
    c.open();
    frame();
    EXPECT_EQ(drew("Match Whole Word"), c.tooltip);
    EXPECT_EQ(drew("Goto Line"), c.helper);
    dismiss_modal(app.overlays.modal);
    app.overlays.palette.open = false;
    app.workbench.settings.open = false;
    app.overlays.menu_bar.open_menu.reset();
    app.overlays.context_menu.open = false;
  }
}

}  // namespace frame_test
}  // namespace bh::app
