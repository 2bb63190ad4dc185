// The overlays' input without a window: the menu bar and context menus with their
// geometry, the tour's steps, the palette's keys and pointer, and the dialogs' keys,
// buttons and fields, all through the same entry points the event handler calls, with
// fonts of fixed metrics (interface text 7 points per character, lines 20 high).

#include <gtest/gtest.h>

#include <algorithm>

#include "app/app_fixture.h"
#include "app/frame/overlays.h"
#include "app/input/key_holder.h"
#include "app/overlays/menus.h"
#include "app/overlays/modal.h"
#include "app/overlays/modal_geometry.h"
#include "app/input/overlays.h"
#include "app/overlays/palette.h"
#include "app/overlays/tour.h"

namespace bh::app {
namespace overlays_test {

using testing::AppFixture;
using testing::TestApp;
using testing::UI_ADVANCE;
using testing::UI_LINE_HEIGHT;

// These shorthands turn window points and chords into platform events, so each test hands a
// handler the same kind of value an event loop would and then reads the state left in `app`.
platform::InputEvent motion(float x, float y) { return script_pointer_event(platform::EVENT_MOUSE_MOTION, x, y); }
platform::InputEvent press(float x, float y, std::uint8_t button = 1) {
  return script_pointer_event(platform::EVENT_MOUSE_BUTTON_DOWN, x, y, button);
}
platform::InputEvent release(float x, float y) { return script_pointer_event(platform::EVENT_MOUSE_BUTTON_UP, x, y); }
// Only the first event the chord produces is kept, so a test sends one event per chord. `value()`
// relies on the chord being one the script parser accepts.
platform::InputEvent key(std::string_view chord) { return script_key_events(chord).value().front(); }
platform::InputEvent text(std::string_view typed) { return script_text_event(typed); }

// Each test gets its own application with a fixed-metrics renderer, which is why the expected
// boxes below can be written as plain arithmetic on character counts.
class OverlayInputTest : public AppFixture {
 protected:
  // Members are built before this body runs, so `app` already refers to a live object here. A
  // derived fixture's constructor runs after it and can count on the renderer.
  OverlayInputTest() { app.renderer = testing::make_fixed_font_renderer(); }
  render::Renderer* renderer() { return app.renderer.get(); }

  TestApp fresh;
  // Declared after `fresh` because members are initialized in declaration order and this reference
  // binds to a part of it.
  App& app = fresh.app;
};

// The height of one menu row: a 20-point line plus 4, so 24. Row n without separators before it
// starts n * 24 below the first.
constexpr float ITEM = UI_LINE_HEIGHT + 4;

TEST_F(OverlayInputTest, MenuTitlesStandSideBySideAndTheirDropdownsBelowThem) {
  // Four characters at 7 points plus 24 of padding make the first title 52 wide, so the second one
  // starts at x = 52.
  EXPECT_EQ(menu_title_box(renderer(), 0), (geometry::Rect{0, 0, 4 * UI_ADVANCE + 24, 36}));
  EXPECT_EQ(menu_title_box(renderer(), 1).x, 4 * UI_ADVANCE + 24);
  const ui::MenuLayout bar = menu_layout(renderer(), {}, {}, 1000, 700);
  // Boxes include their left and top edges but not their right and bottom ones: 51.5 is still the
  // first title, 52 is already the second, and y = 36 is below the bar.
  EXPECT_EQ(menu_title_at(bar, 51.5f, 10), 0u);
  EXPECT_EQ(menu_title_at(bar, 52, 35), 1u);
  EXPECT_EQ(menu_title_at(bar, 52, 36), std::nullopt);
  EXPECT_EQ(menu_title_at(bar, 160, 10), std::nullopt);
  EXPECT_EQ(menu_title_at(menu_layout(nullptr, {}, {}, 1000, 700), 10, 10), std::nullopt) << "no font, nothing to hit";

  // The dropdown hangs from its title's left edge at the bar's bottom. Its width comes to 32 + 29
  // * 7 + 32 = 267, and its height to 2 + 14 rows of 24 + 6 separators of 9 + 4 = 396.
  const geometry::Rect edit = dropdown_rect(renderer(), 1);
  // The widest row is "Find in Files" with "Ctrl + Shift + F".
  EXPECT_EQ(edit, (geometry::Rect{52, 36, 32 + (13 + 16) * UI_ADVANCE + 32, 2 + 14 * ITEM + 6 * 9 + 4}));
}

TEST_F(OverlayInputTest, APressOnATitleOpensSwitchesAndClosesItsMenu) {
  // The return value says whether the event was consumed. With no menu open, a press away from the
  // titles must be left for the panes underneath.
  EXPECT_FALSE(handle_menu_bar_event(app, press(500, 300))) << "nothing open: the press goes on";
  EXPECT_TRUE(handle_menu_bar_event(app, press(10, 10)));
  EXPECT_EQ(app.overlays.menu_bar.open_menu, 0u);
  // x = 60 lies in the second title, which spans 52 to 104. The first press there switches from
  // the open menu, and the same press repeated closes it.
  EXPECT_TRUE(handle_menu_bar_event(app, press(60, 10)));
  EXPECT_EQ(app.overlays.menu_bar.open_menu, 1u);
  EXPECT_TRUE(handle_menu_bar_event(app, press(60, 10)));
  EXPECT_EQ(app.overlays.menu_bar.open_menu, std::nullopt);

  // Hovering another title while a menu is open switches to it.
  handle_menu_bar_event(app, press(10, 10));
  // Motion changes the open menu but is not consumed, unlike a press or Escape. x = 110 is just
  // past 104, where the third title begins.
  EXPECT_FALSE(handle_menu_bar_event(app, motion(110, 10)));
  EXPECT_EQ(app.overlays.menu_bar.open_menu, 2u);
  EXPECT_TRUE(handle_menu_bar_event(app, key("escape")));
  EXPECT_EQ(app.overlays.menu_bar.open_menu, std::nullopt);
}

TEST_F(OverlayInputTest, ADropdownItemRunsItsHandlerAndSeparatorsRunNothing) {
  // Rows start 2 points inside the dropdown, whose top is at 36.
  const float first = 36 + 2;
  handle_menu_bar_event(app, press(10, 10));  // File
  handle_menu_bar_event(app, motion(20, first + 1));
  EXPECT_EQ(app.overlays.menu_bar.hovered_item, 0u);
  // Three rows of 24 put the separator at 38 + 72 = 110, and 4 more points land near the middle of
  // its 9. Hovering it clears the item highlighted before.
  handle_menu_bar_event(app, motion(20, first + 3 * ITEM + 4));  // the separator after Close Project
  EXPECT_EQ(app.overlays.menu_bar.hovered_item, std::nullopt);
  // A press on a separator is still consumed and closes the menu, but no handler runs.
  EXPECT_TRUE(handle_menu_bar_event(app, press(20, first + 3 * ITEM + 4)));
  EXPECT_EQ(app.overlays.menu_bar.open_menu, std::nullopt);
  EXPECT_TRUE(app.running);

  handle_menu_bar_event(app, press(10, 10));
  // The last point of the box falls in the 4 points of padding under the rows, so the press is
  // taken without reaching the item above it.
  const geometry::Rect file = dropdown_rect(renderer(), 0);
  EXPECT_TRUE(handle_menu_bar_event(app, press(20, file.y + file.height - 1))) << "below the last item";
  EXPECT_TRUE(app.running);

  handle_menu_bar_event(app, press(10, 10));
  // Five rows and two separators come before this one: 38 + 120 + 18 = 176, plus 1 to be inside
  // it.
  EXPECT_TRUE(handle_menu_bar_event(app, press(20, first + 5 * ITEM + 2 * 9 + 1)));  // Quit
  EXPECT_FALSE(app.running);
}

TEST_F(OverlayInputTest, AContextMenuFitsTheWindowAndClosesOnTheNextPress) {
  app.chrome.window_width = 1000;
  app.chrome.window_height = 700;
  // The anchor is 10 points from the right edge, too close for the menu's width, so the box has to
  // shift left while its top stays at the anchor.
  open_editor_context_menu(app.overlays, app.project, 990, 100, std::nullopt, false);
  EXPECT_EQ(app.overlays.context_menu.items.size(), 7u);
  const geometry::Rect rect = context_menu_rect(renderer(), app.overlays.context_menu, 1000, 700);
  EXPECT_EQ(rect.x + rect.width, 1000) << "moved left to fit";
  EXPECT_EQ(rect.y, 100);
  // A copy is changed so that the open menu keeps its own anchor for the events below. Seven items
  // cannot fit a window 50 high, and moving the box up to fit would give a negative y without the
  // clamp to 0.
  ContextMenu huge = app.overlays.context_menu;
  huge.anchor_y = 5;
  EXPECT_EQ(context_menu_rect(renderer(), huge, 1000, 50).y, 0) << "never above the window";

  EXPECT_FALSE(handle_context_menu_event(app, motion(rect.x + 5, rect.y + 3)));
  EXPECT_EQ(app.overlays.context_menu.hovered_item, 0u);
  // The press closes the menu and still returns false, so the same press can act on whatever lies
  // under it.
  EXPECT_FALSE(handle_context_menu_event(app, press(10, 10, 3))) << "outside: the press goes on";
  EXPECT_FALSE(app.overlays.context_menu.open);

  // Passing a name extends the menu from seven entries to nine and stores the name as
  // `speaker_target`. The last flag picks the final entry: true gives "Go to Actor", false gives
  // "Create Actor".
  open_editor_context_menu(app.overlays, app.project, 100, 100, std::string_view("Mara"), true);
  ASSERT_EQ(app.overlays.context_menu.items.size(), 9u);
  EXPECT_EQ(app.overlays.context_menu.items.back().label, "Go to Actor");
  EXPECT_EQ(app.project.speaker_target, "Mara");
  open_editor_context_menu(app.overlays, app.project, 100, 100, std::string_view("Ned"), false);
  EXPECT_EQ(app.overlays.context_menu.items.back().label, "Create Actor");
  EXPECT_TRUE(handle_context_menu_event(app, key("escape")));
  EXPECT_FALSE(app.overlays.context_menu.open);
}

// The activity bars of a window of this size, as the frame lays them out for the tour.
ui::ViewLayouts bars(float width, float height) {
  // Just the two activity bars are filled in; the other layouts keep their defaults.
  ui::ViewLayouts layouts;
  layouts.left_bar = ui::left_activity_bar_layout(height);
  layouts.right_bar = ui::right_activity_bar_layout(width, height);
  return layouts;
}

TEST_F(OverlayInputTest, TheTourTakesEveryEventAndStepsByKeysAndButtons) {
  // Before the tour starts its handler declines events. Once active it consumes them even when
  // they do nothing, as with Left on step 0.
  EXPECT_FALSE(handle_tour_event(app, key("escape")));
  start_tour(app.overlays.tour);
  EXPECT_TRUE(handle_tour_event(app, key("left")));
  EXPECT_EQ(app.overlays.tour.step, 0);
  // The shortcut and the typed text are swallowed: the editor's pending queue stays empty, so
  // nothing reaches the document behind the card.
  EXPECT_TRUE(handle_tour_event(app, key("ctrl+s")));
  EXPECT_TRUE(handle_tour_event(app, text("x")));
  EXPECT_TRUE(app.editor_pane.editor.pending.empty());
  // Right and Return both advance, taking the step from 0 to 2.
  handle_tour_event(app, key("right"));
  handle_tour_event(app, key("return"));
  EXPECT_EQ(app.overlays.tour.step, 2);

  // The window size is set to the one used to compute the buttons here, so that the rectangles in
  // the test match those the handler hits.
  app.chrome.window_width = 1000;
  app.chrome.window_height = 700;
  const TourButtons buttons =
      tour_buttons(renderer(), 2, tour_card_rect(renderer(), 2, bars(1000, 700), 1000, 700));
  ASSERT_EQ(buttons.count, 3u);
  EXPECT_EQ(buttons.boxes[2].button, TourButton::back);
  const geometry::Rect back = buttons.boxes[2].rect;
  handle_tour_event(app, motion(back.x + 1, back.y + 1));
  EXPECT_EQ(app.overlays.tour.hovered, TourButton::back);
  handle_tour_event(app, press(back.x + 1, back.y + 1));
  EXPECT_EQ(app.overlays.tour.step, 1);
  // The step change also drops the hover, which belonged to a button of the card just left.
  EXPECT_EQ(app.overlays.tour.hovered, std::nullopt);

  // Step 9 is the last: its first button reads "Finish", and advancing from it ends the tour
  // instead of moving on.
  app.overlays.tour.step = 9;
  EXPECT_EQ(tour_buttons(renderer(), 9, tour_card_rect(renderer(), 9, bars(1000, 700), 1000, 700)).boxes[0].label, "Finish");
  handle_tour_event(app, key("right"));
  EXPECT_FALSE(app.overlays.tour.active);
}

TEST_F(OverlayInputTest, TheTourCardSitsBesideItsTargetInsideTheWindow) {
  const float lh = UI_LINE_HEIGHT;
  // Step 2 is placed right of the left activity bar, centred on it vertically.
  const geometry::Rect card = tour_card_rect(renderer(), 2, bars(1000, 700), 1000, 700);
  // The bar is 48 wide and the card keeps a gap of 16 from it.
  EXPECT_EQ(card.x, 48 + 16);
  EXPECT_EQ(card.width, 400);
  const std::uint32_t rows = render::measure_multiline_text(*renderer(), tour_step_text(2));
  // With lines of 20 this is 116 + 24 per wrapped row, so a text of three rows gives a card 188
  // high.
  EXPECT_EQ(card.height, lh + 24 + 8 + static_cast<float>(rows) * (lh + 4) + 12 + 28 + 24);
  // Step 3 is left of the right activity bar; a window too narrow keeps it 8 from the left.
  EXPECT_EQ(tour_card_rect(renderer(), 3, bars(300, 700), 300, 700).x, 8);
  EXPECT_NE(tour_step_text(5).find("(Ctrl+K)"), std::string::npos) << "the palette's live binding";
}

TEST_F(OverlayInputTest, ThePaletteMovesWithinItsRowsAndClosesOnAPressOutside) {
  app.chrome.window_width = 1000;
  app.chrome.window_height = 700;
  open_command_palette(app.overlays, app.chrome);
  const float left = palette_left(1000);
  // Rows are 28 high, so 3 * 28 + 1 is just inside the row with index 3, and hovering alone
  // selects it.
  EXPECT_TRUE(handle_palette_event(app, motion(left + 10, PALETTE_ROWS_TOP + 3 * 28 + 1)));
  EXPECT_EQ(app.overlays.palette.selected, 3u);
  // Eight rows show at once, indexes 0 to 7, so this point is past them and the selection keeps
  // its value.
  handle_palette_event(app, motion(left + 10, PALETTE_ROWS_TOP + 8 * 28 + 5));
  EXPECT_EQ(app.overlays.palette.selected, 3u) << "below the eighth row";
  handle_palette_event(app, key("up"));
  handle_palette_event(app, key("up"));
  handle_palette_event(app, key("up"));
  // Three presses already bring the selection from 3 to 0; the fourth checks that it stays there
  // and does not wrap or underflow.
  handle_palette_event(app, key("up"));
  EXPECT_EQ(app.overlays.palette.selected, 0u);

  // Each typed character filters the results again. "tab" leaves four, so six presses of Down stop
  // at index 3.
  for (const char* typed : {"t", "a", "b"}) handle_palette_event(app, text(typed));
  EXPECT_EQ(app.overlays.palette.results.size(), 4u);
  for (int i = 0; i < 6; ++i) handle_palette_event(app, key("down"));
  EXPECT_EQ(app.overlays.palette.selected, 3u) << "Down on the last row stays";
  handle_palette_event(app, key("backspace"));
  EXPECT_EQ(app.overlays.palette.query.text, "ta");
  EXPECT_GT(app.overlays.palette.results.size(), 4u) << "filtered again";

  EXPECT_TRUE(handle_palette_event(app, press(left + 10, PALETTE_TOP + 10)));
  EXPECT_TRUE(app.overlays.palette.open) << "inside the box, on the query";
  // Unlike a context menu, the palette consumes the press that closes it.
  EXPECT_TRUE(handle_palette_event(app, press(5, 600)));
  EXPECT_FALSE(app.overlays.palette.open);

  open_command_palette(app.overlays, app.chrome);
  handle_palette_event(app, text("about"));
  // Picking a row closes the palette and leaves the chosen command in `pending_action`, which the
  // test reads instead of an open dialog.
  handle_palette_event(app, press(left + 10, PALETTE_ROWS_TOP + 5));
  EXPECT_FALSE(app.overlays.palette.open);
  EXPECT_EQ(app.overlays.pending_action.kind, ModalKind::about);
}

class PromptInputTest : public OverlayInputTest {
 protected:
  // The base constructor has installed the renderer by now. Each test starts with an open, empty
  // prompt in a window of 1000 by 700, the size `field()` also assumes.
  PromptInputTest() {
    app.chrome.window_width = 1000;
    app.chrome.window_height = 700;
    PendingAction action;
    action.kind = ModalKind::goto_line;
    open_prompt_dialog(app.overlays, std::move(action), "Go to line:", {});
  }
  // Computed anew on each call from the current modal state, so it must be called while the prompt
  // is open.
  geometry::Rect field() { return prompt_field_box(app.overlays.modal, renderer(), 1000, 700); }
};

TEST_F(PromptInputTest, TypingAndReturnSubmitButAnEmptyPromptStaysOpen) {
  // Return is consumed but refused on an empty field: the dialog stays open and no response is
  // recorded.
  EXPECT_TRUE(handle_modal_event(app, key("return")));
  EXPECT_TRUE(app.overlays.modal.open);
  EXPECT_FALSE(app.overlays.modal.response.present);
  // Line breaks are dropped from typed text, since the field holds one line: "4\r\n2" becomes
  // "42".
  handle_modal_event(app, text("4\r\n2"));
  EXPECT_EQ(app.overlays.modal.field.text, "42");
  handle_modal_event(app, key("return"));
  EXPECT_FALSE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.response.tag, ModalResponse::Tag::text);
  EXPECT_EQ(app.overlays.modal.response.text, "42");
}

TEST_F(PromptInputTest, EscapeAndCancelDismiss) {
  handle_modal_event(app, key("escape"));
  EXPECT_FALSE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.response.tag, ModalResponse::Tag::dismissed);
  // Dismissal is recorded as a response too, so `present` tells an answered dialog, even a
  // cancelled one, from one still waiting.
  EXPECT_TRUE(app.overlays.modal.response.present);

  open_prompt_dialog(app.overlays, PendingAction{}, "Save name:", {});
  // Button index 1 is Cancel. The box is measured after the second prompt opens, because it
  // depends on that dialog's contents.
  const geometry::Rect cancel = dialog_button_box(app.overlays.modal, renderer(), 1, 1000, 700);
  handle_modal_event(app, press(cancel.x + 2, cancel.y + 2));
  EXPECT_FALSE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.response.tag, ModalResponse::Tag::dismissed);
}

TEST_F(PromptInputTest, APressPlacesTheCaretByCharacterMiddlesAndADragSelects) {
  handle_modal_event(app, text("abcd"));
  // Text starts a fixed inset inside the field's box, and the offsets below count from there.
  const float text_left = field().x + PROMPT_TEXT_INSET;
  // The field is drawn in the code font, 8 points a character, and measured in it: "b"
  // spans 8..16 from the text's start, its middle is 12.
  handle_modal_event(app, press(text_left + 11, field().y + 5));
  EXPECT_EQ(app.overlays.modal.field.caret, 1u);
  // "d" spans 24 to 32 with its middle at 28, so 29 puts the caret after it. The anchor stays
  // where the press set it, at 1, which selects bytes 1 to 4.
  handle_modal_event(app, motion(text_left + 29, field().y + 5));
  EXPECT_EQ(app.overlays.modal.field.caret, 4u) << "past the last middle: the end";
  handle_modal_event(app, release(text_left + 29, field().y + 5));
  EXPECT_EQ(app.overlays.modal.field.selected_text(), "bcd");
  handle_modal_event(app, press(text_left - 20, field().y + 5));
  EXPECT_EQ(app.overlays.modal.field.caret, 4u) << "outside the field nothing moves";
  // Two points left of the text is still inside the field, within the inset, so the caret goes to
  // the start; 20 points left was outside the box and ignored.
  handle_modal_event(app, press(text_left - 2, field().y + 5));
  EXPECT_EQ(app.overlays.modal.field.caret, 0u);
  handle_modal_event(app, release(text_left - 2, field().y + 5));
  EXPECT_FALSE(app.overlays.modal.field.anchor) << "a click without a drag selects nothing";
}

// A text longer than the field, typed to its end, is drawn scrolled so that the caret shows;
// a press then lands on the character drawn under the pointer.
TEST_F(PromptInputTest, APressOnAScrolledTextLandsOnTheCharacterDrawnThere) {
  // Sixty characters at 8 points each need 480 points, more than the field shows.
  const std::string typed = "the long name of a save kept for the second act of the story";
  handle_modal_event(app, text(typed));
  // The recorder keeps the text runs that are drawn, which gives the test the real x of the
  // scrolled text instead of a second calculation of the scroll.
  ui::DrawRecorder recorder;
  ui::DrawContext ctx{*renderer(), config::current_theme()};
  ctx.recorder = &recorder;
  ctx.window_width = 1000;
  ctx.window_height = 700;
  ctx.keys = key_holder(app);
  ASSERT_TRUE(render::begin_frame(*renderer()).ok());
  draw_modal_dialog(ctx, app.overlays.modal, app.workbench.layouts.dialog, app.project.location_list);
  ASSERT_TRUE(render::end_frame(*renderer()).ok());
  const auto run = std::find_if(recorder.runs.begin(), recorder.runs.end(),
                                [&](const ui::TextRun& r) { return r.text == typed; });
  // The assertion must come before `run` is dereferenced, as the search may find nothing.
  ASSERT_NE(run, recorder.runs.end());
  const geometry::Rect box = field();
  const float advance = bh::test::CODE_METRICS.advance;
  // The end of the text, where the caret is, lies inside the field.
  const float end = run->x + advance * static_cast<float>(typed.size());
  // The run starts left of the box, which proves the text is scrolled; the next two checks show
  // that its end is still visible.
  EXPECT_LT(run->x, box.x);
  EXPECT_GT(end, box.x + PROMPT_TEXT_INSET);
  EXPECT_LE(end, box.x + box.width - PROMPT_TEXT_INSET);
  // Characters 59, 40 and 30 are tried. The dialog is not drawn again in between, so the recorded
  // `run->x` serves for all three.
  for (const std::size_t i : {typed.size() - 1, typed.size() - 20, typed.size() - 30}) {
    SCOPED_TRACE(i);
    const float left = run->x + advance * static_cast<float>(i);
    ASSERT_GT(left, box.x + PROMPT_TEXT_INSET);
    // Two points into an 8-point character is left of its middle, so the caret lands before
    // character i, not after it.
    handle_modal_event(app, press(left + 2, box.y + 5));
    handle_modal_event(app, release(left + 2, box.y + 5));
    EXPECT_EQ(app.overlays.modal.field.caret, i);
  }
}

TEST_F(OverlayInputTest, MessageButtonsAnswerByPointerAndReturnTakesTheFirst) {
  app.chrome.window_width = 1000;
  app.chrome.window_height = 700;
  open_unsaved_changes_dialog(app, app.overlays, 0);
  // Index 1 is the second button, the one that closes without saving.
  const geometry::Rect second = dialog_button_box(app.overlays.modal, renderer(), 1, 1000, 700);
  handle_modal_event(app, motion(second.x + 1, second.y + 1));
  EXPECT_EQ(app.overlays.modal.hovered_button, ButtonCode::close_without_saving);
  EXPECT_EQ(app.input.cursor_set, PointerCursor::hand);
  // Forty points lower is off the button, so the pointer shape must go back to the arrow.
  handle_modal_event(app, motion(second.x + 1, second.y + 40));
  EXPECT_EQ(app.input.cursor_set, PointerCursor::arrow);
  handle_modal_event(app, press(second.x + 1, second.y + 1));
  EXPECT_EQ(app.overlays.modal.response.button, ButtonCode::close_without_saving);

  open_unsaved_changes_dialog(app, app.overlays, 0);
  // Return answers with the first button, save, although the pointer last chose the second in the
  // earlier dialog.
  handle_modal_event(app, key("return"));
  EXPECT_EQ(app.overlays.modal.response.tag, ModalResponse::Tag::button);
  EXPECT_EQ(app.overlays.modal.response.button, ButtonCode::save);
}

TEST_F(OverlayInputTest, TheLocationListScrollsWhenTheSelectionLeavesItsTenRows) {
  app.chrome.window_width = 1000;
  app.chrome.window_height = 700;
  // Entries and labels are parallel lists matched by index, so both are filled together. Twelve
  // entries are two more than the ten rows shown.
  for (int i = 0; i < 12; ++i) {
    app.project.location_list.entries.push_back({"/nowhere/a.vesk", static_cast<std::uint64_t>(i), 0});
    app.project.location_list.labels.push_back("a.vesk:" + std::to_string(i + 1));
  }
  app.project.location_list.title = "References";
  open_location_list_dialog(app.overlays, app.project, app.docs, *app.io);
  for (int i = 0; i < 10; ++i) handle_modal_event(app, key("down"));
  EXPECT_EQ(app.project.location_list.selected, 10u);
  // With index 10 selected, rows 1 to 10 are in view: the list scrolls just far enough to include
  // the selection.
  EXPECT_EQ(app.overlays.modal.first_visible, 1u);
  EXPECT_TRUE(app.overlays.modal.preview_stale);
  // Going back up scrolls the other way once the selection passes the first visible row, ending
  // with both at 0.
  for (int i = 0; i < 10; ++i) handle_modal_event(app, key("up"));
  EXPECT_EQ(app.project.location_list.selected, 0u);
  EXPECT_EQ(app.overlays.modal.first_visible, 0u);
  handle_modal_event(app, key("return"));
  EXPECT_EQ(app.overlays.modal.response.tag, ModalResponse::Tag::pick);
  EXPECT_EQ(app.overlays.modal.response.index, 0u);
}

TEST_F(OverlayInputTest, AnInformationTextClosesOnAnyKeyOrPress) {
  app.chrome.window_width = 1000;
  app.chrome.window_height = 700;
  open_about_dialog(app.overlays);
  // The link is the last line of the text, and its kind is asserted before its box is used for the
  // hover checks.
  const std::size_t link = app.overlays.modal.about_lines.size() - 1;
  ASSERT_EQ(app.overlays.modal.about_lines[link].kind, AboutLine::Kind::link);
  const geometry::Rect box = about_line_box(app.overlays.modal, renderer(), link, 1000, 700);
  handle_modal_event(app, motion(box.x + 1, box.y + 1));
  EXPECT_TRUE(app.overlays.modal.link_hovered);
  handle_modal_event(app, motion(box.x - 1, box.y + 1));
  EXPECT_FALSE(app.overlays.modal.link_hovered);
  // The press is in the window's corner, away from the link, and closes the dialog as a dismissal.
  handle_modal_event(app, press(5, 5));
  EXPECT_FALSE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.response.tag, ModalResponse::Tag::dismissed);
  open_about_dialog(app.overlays);
  handle_modal_event(app, key("a"));
  EXPECT_FALSE(app.overlays.modal.open);
}

}  // namespace overlays_test
}  // namespace bh::app
