// Modal dialogs without a window: the geometry that drawing and hit tests share, and the
// answers the tick carries out (typed names, line numbers, save names, project creation
// through the folder hand-over, the update dialog's choices).

#include <gtest/gtest.h>

#include <filesystem>

#include "app/app_fixture.h"
#include "app/loop/tick.h"
#include "app/workspace/documents.h"
#include "app/loop/main_loop.h"
#include "app/commands/menu.h"
#include "app/overlays/modal.h"
#include "app/overlays/modal_geometry.h"
#include "app/workspace/projects.h"
#include "config/settings.h"
#include "io/log_fixtures.h"
#include "platform/folder_dialog.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "support/wait.h"

namespace bh::app {
namespace modal_test {

using testing::AppFixture;
using testing::TestApp;
using testing::UI_ADVANCE;
using testing::UI_LINE_HEIGHT;
using bh::test::read_text_file;
using bh::test::write_text_file;
namespace fs = std::filesystem;

// Checks modal dialogs from two sides. The geometry tests build a ModalDialog by hand, compare the
// boxes from the layout functions with sums of the fixed font's metrics, and feed points back
// through the hit tests. The response tests drive a whole App: a dialog is opened together with a
// pending action, an answer_modal call records the answer in the dialog, and handle_modal_response
// then carries it out. The order matters, because the answering functions are given the dialog
// alone; effects on the project, the editor or the settings are looked for after the handler has
// run.
constexpr float W = 1000;
constexpr float H = 700;

// Fills in a dialog directly, with no Overlays and so no pending action behind it. That is enough
// for layout and hit tests, but there is nothing here for handle_modal_response to carry out.
ModalDialog dialog_of(ModalStyle style, std::string message, std::vector<ButtonCode> buttons,
                      std::vector<DialogRow> rows = {}) {
  ModalDialog dialog;
  dialog.open = true;
  dialog.style = style;
  dialog.message = std::move(message);
  dialog.buttons = std::move(buttons);
  dialog.rows = std::move(rows);
  return dialog;
}

class DialogGeometryTest : public ::testing::Test {
 protected:
  // With a fixed advance per character, expected widths can be written as a character count times
  // UI_ADVANCE.
  std::unique_ptr<render::Renderer> renderer = testing::make_fixed_font_renderer();
};

TEST_F(DialogGeometryTest, AOneButtonRowIsCentredAndEndsTwentyEightBelowItsTop) {
  const ModalDialog dialog = dialog_of(ModalStyle::message, "No bookmarks set", {ButtonCode::ok});
  const geometry::Rect box = dialog_box(dialog, renderer.get(), W, H);
  // 318 is (1000 - 364) / 2. The height adds up as 32 above the message, UI_LINE_HEIGHT + 4 for
  // its line, a gap of 16, the 28 of the button and 32 below: UI_LINE_HEIGHT + 112.
  EXPECT_EQ(box, (geometry::Rect{318, (H - (UI_LINE_HEIGHT + 112)) / 2, 364, UI_LINE_HEIGHT + 112}));
  const float top = box.y + 32 + (UI_LINE_HEIGHT + 4) + 16;
  // The label is two characters wide, and 28 is the padding of both sides together.
  const float width = 2 * UI_ADVANCE + 28;
  const geometry::Rect button = dialog_button_box(dialog, renderer.get(), 0, W, H);
  EXPECT_EQ(button, (geometry::Rect{box.x + (364 - width) / 2, top, width, 28}));
  const ui::DialogLayout layout = dialog_layout(dialog, renderer.get(), W, H);
  EXPECT_EQ(dialog_buttons_hit(dialog, layout, button.x + 1, top), ButtonCode::ok);
  // The hit area is half open: 27.5 below the top still hits, while 28, the button's full height,
  // misses. A point on the lower edge therefore belongs to whatever lies beneath.
  EXPECT_EQ(dialog_buttons_hit(dialog, layout, button.x + 1, top + 27.5f), ButtonCode::ok);
  EXPECT_EQ(dialog_buttons_hit(dialog, layout, button.x + 1, top + 28), std::nullopt);
  EXPECT_EQ(dialog_buttons_hit(dialog, layout, button.x - 1, top + 1), std::nullopt);
}

// A message box grows to hold its button row and its message, never past the window.
TEST_F(DialogGeometryTest, AMessageBoxHoldsItsButtonsWithinTheWindow) {
  struct Case {
    const char* name;
    ModalDialog dialog;
    float window_width;
  };
  // The 300-character message in a 640 window tests the upper limit: with 16 kept free on either
  // side, the box may be at most 608 wide. The button-heavy cases test growth from the content
  // instead.
  const Case cases[] = {
      {"update", dialog_of(ModalStyle::message, "Update available: version 0.0.4",
                           {ButtonCode::download, ButtonCode::skip_this_version, ButtonCode::remind_me_later}), W},
      {"unsaved", dialog_of(ModalStyle::message, "This file has unsaved changes.",
                            {ButtonCode::save, ButtonCode::close_without_saving, ButtonCode::cancel}), W},
      {"long message", dialog_of(ModalStyle::message, std::string(300, 'm'), {ButtonCode::ok}), 640},
      {"prompt", dialog_of(ModalStyle::prompt, "Name:", {ButtonCode::ok, ButtonCode::cancel}), W},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const geometry::Rect box = dialog_box(c.dialog, renderer.get(), c.window_width, H);
    // 364 is the least width, the same one the single-button box has.
    EXPECT_GE(box.width, 364);
    EXPECT_GE(box.x, 16);
    EXPECT_LE(box.x + box.width, c.window_width - 16);
    for (std::size_t i = 0; i < c.dialog.buttons.size(); ++i) {
      const geometry::Rect button = dialog_button_box(c.dialog, renderer.get(), i, c.window_width, H);
      // Buttons keep the box's padding of 32 on both sides. Checking each one also catches a row
      // that is wider than its box, where the first or last button would stick out.
      EXPECT_GE(button.x, box.x + 32) << i;
      EXPECT_LE(button.x + button.width, box.x + box.width - 32) << i;
    }
  }
}

TEST_F(DialogGeometryTest, ButtonsAreTwelveApartInOrder) {
  const ModalDialog dialog = dialog_of(ModalStyle::prompt, "Go to line:", {ButtonCode::ok, ButtonCode::cancel});
  const geometry::Rect ok = dialog_button_box(dialog, renderer.get(), 0, W, H);
  const geometry::Rect cancel = dialog_button_box(dialog, renderer.get(), 1, W, H);
  EXPECT_EQ(cancel.x, ok.x + ok.width + 12);
  // Six characters for the label plus the same padding of 28 as any other button here.
  EXPECT_EQ(cancel.width, 6 * UI_ADVANCE + 28);
  const geometry::Rect box = dialog_box(dialog, renderer.get(), W, H);
  // The prompt is 44 taller than a one-line message box. Its field starts at UI_LINE_HEIGHT + 44
  // and is 28 high; 16 further down, at UI_LINE_HEIGHT + 88, come the buttons, which leaves 40
  // beneath them.
  EXPECT_EQ(box.height, UI_LINE_HEIGHT + 156);
  // Compares the free space left of the first button with that right of the last. Both sides come
  // from several float operations, so the comparison allows for rounding.
  EXPECT_FLOAT_EQ(ok.x - box.x, box.x + box.width - (cancel.x + cancel.width)) << "centred";
  EXPECT_EQ(ok.y, box.y + UI_LINE_HEIGHT + 88);
  EXPECT_EQ(prompt_field_box(dialog, renderer.get(), W, H),
            (geometry::Rect{box.x + 32, box.y + UI_LINE_HEIGHT + 44, 300, 28}));
}

TEST_F(DialogGeometryTest, ARowListIsAtLeast350WideAndItsRowsAreHitBelowTheTitle) {
  const ModalDialog narrow =
      dialog_of(ModalStyle::row_list, "Load Save", {ButtonCode::cancel}, {{"run1", ""}, {"run2", "old"}});
  const geometry::Rect box = dialog_button_layout(narrow, renderer.get(), W, H);
  EXPECT_EQ(box.width, 350);
  // Title line, gap of 12, two rows of UI_LINE_HEIGHT + 8, then 40 for the button with the 12
  // above it, and 64 for the padding at top and bottom.
  EXPECT_EQ(box.height, (UI_LINE_HEIGHT + 4) + 12 + 2 * (UI_LINE_HEIGHT + 8) + 40 + 64);
  // The same sum from the top: 32 of padding, UI_LINE_HEIGHT + 4 for the title and the gap of 12.
  // Drawing and hit tests must agree on this line, or a click would pick a neighbouring row.
  const float rows_top = box.y + 32 + UI_LINE_HEIGHT + 16;
  const ui::DialogLayout layout = dialog_layout(narrow, renderer.get(), W, H);
  EXPECT_EQ(dialog_row_at(layout, box.x + 10, rows_top), 0u);
  EXPECT_EQ(dialog_row_at(layout, box.x + 10, rows_top + UI_LINE_HEIGHT + 8), 1u);
  // Two row heights down is the first point past the second row, so it must not fall on a row that
  // does not exist.
  EXPECT_EQ(dialog_row_at(layout, box.x + 10, rows_top + 2 * (UI_LINE_HEIGHT + 8)), std::nullopt);
  EXPECT_EQ(dialog_row_at(layout, box.x + 2, rows_top), std::nullopt) << "inside the inset";
  EXPECT_EQ(dialog_button_box(narrow, renderer.get(), 0, W, H).y, rows_top + 2 * (UI_LINE_HEIGHT + 8) + 12);

  const ModalDialog wide = dialog_of(ModalStyle::row_list, "Load Save", {}, {{std::string(50, 'x'), "abc"}});
  // The width counts the characters of both columns, 50 and 3, then adds 20 and the padding of 64.
  // At this length the sum, not the minimum of 350, decides.
  EXPECT_EQ(dialog_button_layout(wide, renderer.get(), W, H).width, (50 + 3) * UI_ADVANCE + 20 + 64);
  EXPECT_EQ(dialog_button_layout(wide, nullptr, W, H), geometry::Rect{}) << "no font, no box";
}

TEST_F(DialogGeometryTest, TheLocationListShowsTenRowsFromItsFirstVisibleEntry) {
  ModalDialog dialog = dialog_of(ModalStyle::location_list, "References", {});
  for (int i = 0; i < 25; ++i) dialog.rows.push_back({"a.vesk:" + std::to_string(i + 1), ""});
  const geometry::Rect box = dialog_box(dialog, renderer.get(), W, H);
  // The list holds 25 entries, but the height has room for ten rows; the rest are reached through
  // first_visible.
  EXPECT_EQ(box.height, 6 * (UI_LINE_HEIGHT + 4) + 10 * (UI_LINE_HEIGHT + 8) + 93);
  // Taken before first_visible is set: scrolling changes which entries are shown, not where the
  // rows begin.
  const float top = location_list_rows_top(dialog, renderer.get(), W, H);
  dialog.first_visible = 20;
  const ui::DialogLayout layout = dialog_layout(dialog, renderer.get(), W, H);
  // A hit gives the index in the whole list, not the position on screen. With first_visible at 20,
  // the top row is 20 and the fifth is 24; the sixth place is empty although the box still has
  // room for it.
  EXPECT_EQ(dialog_row_at(layout, box.x + 5, top + 1), 20u);
  EXPECT_EQ(dialog_row_at(layout, box.x + 5, top + 4 * (UI_LINE_HEIGHT + 8) + 1), 24u);
  EXPECT_EQ(dialog_row_at(layout, box.x + 5, top + 5 * (UI_LINE_HEIGHT + 8) + 1), std::nullopt)
      << "only five entries are left to show";
}

TEST(LineNumberTest, DecimalWithSingleUnderscoresBetweenDigits) {
  // An empty pair of braces means the text is refused. A leading plus is accepted and a minus is
  // not; an underscore needs a digit on both sides. The largest 64-bit value still parses, and one
  // more is refused rather than wrapped round. Zero parses as a number, so what it means as a line
  // is left to the caller.
  const std::vector<std::pair<std::string_view, std::optional<std::uint64_t>>> cases = {
      {"10", 10},   {"+7", 7},          {"1_0", 10},       {"0", 0},
      {"", {}},     {"+", {}},          {"ten", {}},       {"1__0", {}},
      {"_1", {}},   {"1_", {}},         {"-1", {}},        {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", {}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_line_number(text), expected);
  }
}

TEST(DownloadAddressTest, OnlyHttpsAddressesAreOpened) {
  // The scheme is read in any case, as the manifest reads it: an offer it accepted is opened.
  for (std::string_view address : {"https://example.org/brackenhall-0.0.5.zip", "HTTPS://example.org/x",
                                   "Https://example.org/x"}) {
    SCOPED_TRACE(address);
    EXPECT_TRUE(is_download_address(address));
  }
  // A scheme with no host after it is refused, and so is one that merely begins with the letters
  // of https.
  for (std::string_view address : {"http://example.org/x", "file:///etc/passwd", "javascript:alert(1)", "https://",
                                   "HTTPSX://a", ""}) {
    SCOPED_TRACE(address);
    EXPECT_FALSE(is_download_address(address));
  }
}

// A story runner that records what the save dialogs asked of it.
class RecordingStory final : public StoryRunner {
 public:
  void shutdown(RunnerPanels&) override {}
  // Writes nothing to disk. The returned path differs from the name passed in, so a test can tell
  // that the current save was set from the result and not from the typed text.
  Result<std::string> save_story_as(io::Io&, RunnerPanels&, std::string_view, std::string_view file_name) override {
    saved.emplace_back(file_name);
    return "/saves/" + std::string(file_name);
  }
  void set_current_save(OpenDocuments&, RunnerPanels&, std::string_view path) override { current = std::string(path); }
  std::vector<std::string> saved;
  std::string current;
};

class ModalResponseTest : public AppFixture {
 protected:
  // Settings written by the update tests land in the temporary folder instead of the user's own
  // configuration. The member order below matters: m_dir has to exist before its path is used
  // here, and the variable is set before the App is built.
  ModalResponseTest() : m_config("XDG_CONFIG_HOME", m_dir.path() + "/config") {}

  // Each file is written with its own name as content. The project file goes in before
  // open_project, and the files too, so the tree is read with them in place.
  std::string open(std::initializer_list<std::string> files) {
    root = m_dir.path() + "/p";
    write_text_file(root + "/.brackle/project.json", R"({"name": "Moor"})");
    for (const std::string& file : files) write_text_file(root + "/" + file, file);
    open_project(app, root, root);
    return root;
  }
  // Answers the open prompt and lets the tick carry the answer out.
  void submit(std::string_view text) {
    // A failed ASSERT leaves this helper only; the calling test carries on with its next line.
    ASSERT_TRUE(app.overlays.modal.open);
    ASSERT_EQ(app.overlays.modal.style, ModalStyle::prompt);
    answer_modal_text(app.overlays.modal, text);
    handle_modal_response(app);
  }

  bh::test::TempDir m_dir;
  io::test::ScopedEnv m_config;
  TestApp fresh;
  // Refers into fresh, so it must stay declared after it.
  App& app = fresh.app;
  std::string root;
};

TEST_F(ModalResponseTest, NamesWithADotAreKeptAsTypedAndAnExistingFolderIsNotAddedAgain) {
  open({"chapters/one.vesk"});
  // The first two names contain a dot and get no extension, even where the dot comes first.
  // "notes" has none, so the action's extension is added and the file becomes notes.vesk.
  for (const char* name : {".hidden", "a.b", "notes"}) {
    SCOPED_TRACE(name);
    PendingAction action;
    action.kind = ModalKind::new_file;
    action.folder = root;
    action.extension = ".vesk";
    open_prompt_dialog(app.overlays, std::move(action), "New file name:", {});
    submit(name);
  }
  EXPECT_TRUE(fs::exists(root + "/.hidden"));
  EXPECT_TRUE(fs::exists(root + "/a.b"));
  EXPECT_TRUE(fs::exists(root + "/notes.vesk"));

  app.project.file_tree.selected.reset();
  const std::size_t rows = app.project.file_tree.rows.size();
  PendingAction folder;
  folder.kind = ModalKind::new_folder;
  folder.folder = root;
  open_prompt_dialog(app.overlays, std::move(folder), "New folder name:", {});
  submit("chapters");
  EXPECT_EQ(app.project.file_tree.rows.size(), rows);
  // Counting rows by name as well shows that the unchanged total is not one row lost and
  // "chapters" listed twice.
  EXPECT_EQ(std::count_if(app.project.file_tree.rows.begin(), app.project.file_tree.rows.end(),
                          [](const project::FileTreeEntry& row) { return row.name == "chapters"; }),
            1);
}

TEST_F(ModalResponseTest, AnEmptyPromptStaysOpenAndCancelForgetsTheAction) {
  menu_new_project(app.overlays);
  // An empty text is no answer: the dialog stays open and no response is recorded, so the handler
  // would have nothing to carry out.
  answer_modal_text(app.overlays.modal, "");
  EXPECT_TRUE(app.overlays.modal.open);
  EXPECT_FALSE(app.overlays.modal.response.present);
  // Dismissing closes the dialog, but the pending action lives in the overlays and is cleared when
  // the handler runs. Left in place, it could be applied to a later dialog's answer.
  dismiss_modal(app.overlays.modal);
  handle_modal_response(app);
  EXPECT_EQ(app.overlays.pending_action.kind, ModalKind::none);
}

TEST_F(ModalResponseTest, GoToLineLandsOnTheLinesFirstTextOrTheLastLine) {
  const std::string path = m_dir.file("lines.vesk");
  std::string text;
  for (int i = 0; i < 12; ++i) text += "    line " + std::to_string(i) + "\n";
  write_text_file(path, text);
  ASSERT_TRUE(open_path_in_tab(app, path).ok());
  // Typed numbers count from one and buffer lines from zero, so 1_0 is ten and lands on 9. The
  // text ends in a newline, so an empty line with index 12 follows the twelve written ones; 999
  // lands there, and after 0 and x the caret is on it too.
  const std::vector<std::pair<std::string_view, std::uint64_t>> cases = {{"1_0", 9}, {"999", 12}, {"0", 12}, {"x", 12}};
  for (const auto& [typed, line] : cases) {
    SCOPED_TRACE(typed);
    menu_goto_line(app.docs, app.editor_pane, app.overlays);
    submit(typed);
    EXPECT_EQ(app.editor_pane.editor.buffer->primary().line, line);
  }
  menu_goto_line(app.docs, app.editor_pane, app.overlays);
  submit("3");
  // Line three has index 2, and the caret goes past the four spaces of indent to column 4.
  EXPECT_EQ(app.editor_pane.editor.buffer->primary().caret(), (editor::TextPosition{2, 4}));
  EXPECT_FALSE(app.editor_pane.editor.buffer->primary().has_selection());
}

TEST_F(ModalResponseTest, SaveNamesGetJsonOnceAndBecomeTheCurrentSave) {
  auto story = std::make_unique<RecordingStory>();
  // The reference is taken before ownership moves to the app. It stays valid as long as
  // services.story holds this runner.
  RecordingStory& recorded = *story;
  app.services.story = std::move(story);
  open({"a.vesk"});
  for (const char* name : {"run1", "run1.json", ".json"}) {
    open_save_name_prompt(app.overlays);
    submit(name);
  }
  // The ending is added to run1 alone. The other two already end in .json, including the name that
  // consists of nothing else.
  EXPECT_EQ(recorded.saved, (std::vector<std::string>{"run1.json", "run1.json", ".json"}));
  EXPECT_EQ(recorded.current, "/saves/.json");

  open_load_save_dialog(app.overlays, {"/s/a.json", "/s/b.json"});
  // Rows show the name without folder or ending, while the pick below still leads to the full
  // path: row 1 is shown as "b" and sets /s/b.json.
  EXPECT_EQ(app.overlays.modal.rows, (std::vector<DialogRow>{{"a", ""}, {"b", ""}}));
  answer_modal_pick(app.overlays.modal, 1);
  handle_modal_response(app);
  EXPECT_EQ(recorded.current, "/s/b.json");
}

TEST_F(ModalResponseTest, ANewProjectIsMadeInsideTheChosenFolderAndKeepsAnExistingProjectFile) {
  const std::string parent = m_dir.path() + "/stories";
  write_text_file(parent + "/Tale/.brackle/project.json", R"({"name": "Old", "description": "kept"})");
  // Stands in for the system's folder dialog. The parent is captured by value because the function
  // is called on the dialog's thread.
  app.project.folder_chooser.dialog.answer_with(
      [parent](const std::string&) { return std::optional<std::string>(parent); });

  menu_new_project(app.overlays);
  // A separator in the name would make it a path. The name is refused before a folder is asked
  // for, and a message takes the prompt's place.
  submit("a/b");
  EXPECT_TRUE(app.overlays.modal.open) << "the refused name is explained";
  EXPECT_NE(app.overlays.modal.message.find("cannot"), std::string::npos);

  menu_new_project(app.overlays);
  submit("Tale");
  ASSERT_EQ(app.overlays.pending_action.kind, ModalKind::project_name) << "the name waits for the folder";
  EXPECT_TRUE(app.overlays.pending_action.has_name);
  // The folder comes from the dialog's own thread.
  ASSERT_TRUE(bh::test::wait_until([&] { return !app.project.project_root.empty(); }, [&] { app_tick(app, 1000); }))
      << "the folder dialog's answer never reached the tick";
  EXPECT_EQ(app.project.project_root, parent + "/Tale");
  // The file must match byte for byte. The typed name Tale does not replace the stored name Old,
  // and the description survives.
  EXPECT_EQ(read_text_file(parent + "/Tale/.brackle/project.json"), R"({"name": "Old", "description": "kept"})");
  EXPECT_EQ(app.overlays.pending_action.kind, ModalKind::none);
}

TEST_F(ModalResponseTest, TwoFolderChoicesBeforeATickHandOverTheLaterOne) {
  folder_dialog_done(&app.project.folder_chooser.hand_over, std::string("/first"));
  folder_dialog_done(&app.project.folder_chooser.hand_over, std::nullopt);  // a cancel hands nothing over
  folder_dialog_done(&app.project.folder_chooser.hand_over, std::string("/second"));
  // The path is shared with the dialog's thread, so it is read under the same mutex that guards
  // the hand-over.
  io::MutexLock lock(app.project.folder_chooser.hand_over.mutex);
  EXPECT_EQ(app.project.folder_chooser.hand_over.path, "/second");
}

TEST_F(ModalResponseTest, SkipThisVersionIsSavedAtOnceAndRemindMeLaterOnlyCloses) {
  update::UpdateInfo info{"0.0.9", "2024-05-01", "https://example.org/u", "ab"};
  app.overlays.update_offer = info;
  // Moves the waiting offer into a dialog: the offer is empty afterwards, so the same one is not
  // opened a second time.
  offer_waiting_update(app.overlays);
  ASSERT_TRUE(app.overlays.modal.open);
  EXPECT_EQ(app.overlays.modal.message, "Update available: version 0.0.9");
  EXPECT_FALSE(app.overlays.update_offer);
  answer_modal_button(app.overlays.modal, ButtonCode::remind_me_later);
  handle_modal_response(app);
  EXPECT_EQ(config::live_settings().update_skipped_version, "");

  open_update_available_dialog(app.overlays, info);
  answer_modal_button(app.overlays.modal, ButtonCode::skip_this_version);
  handle_modal_response(app);
  EXPECT_EQ(config::live_settings().update_skipped_version, "0.0.9");
  // The file is read straight after the handler, with no tick in between, so the choice must be
  // written as part of carrying out the answer.
  EXPECT_NE(read_text_file(m_dir.path() + "/config/brackle/settings.json").find("0.0.9"), std::string::npos);
}

// Download hands the offer's address to the system's opener only when it is https://;
// anything else is logged and goes nowhere, and the dialog is closed either way.
TEST_F(ModalResponseTest, DownloadRefusesAnAddressThatIsNotHttps) {
  io::open_log(*app.io);
  const std::string log = io::log_path();
  ASSERT_FALSE(log.empty());
  // The dialog opens even for this address; the check comes when the answer is carried out.
  open_update_available_dialog(app.overlays, update::UpdateInfo{"0.0.9", "", "file:///etc/passwd", ""});
  answer_modal_button(app.overlays.modal, ButtonCode::download);
  handle_modal_response(app);
  io::close_log();
  EXPECT_FALSE(app.overlays.modal.open);
  // A refused download is not a skipped version, so the setting stays empty.
  EXPECT_EQ(config::live_settings().update_skipped_version, "");
  EXPECT_NE(read_text_file(log).find("download address refused: not https"), std::string::npos);
}

TEST_F(ModalResponseTest, AnOfferWaitsWhileAnotherDialogIsOpen) {
  open_info_dialog(app.overlays, "No bookmarks set");
  app.overlays.update_offer = update::UpdateInfo{"0.0.9", "", "https://example.org/u", ""};
  offer_waiting_update(app.overlays);
  EXPECT_EQ(app.overlays.modal.message, "No bookmarks set");
  // The offer is kept, not dropped, so a later call can still show it once the other dialog is
  // closed.
  EXPECT_TRUE(app.overlays.update_offer);
}

}  // namespace modal_test
}  // namespace bh::app
