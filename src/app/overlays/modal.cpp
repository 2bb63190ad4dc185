/*
 * Opens the modal dialogs and records how they were answered. One `ModalDialog` and one
 * `PendingAction` serve them all: every opener ends in `show_dialog`, which resets both, and only
 * then fills in its own rows, lines or text. Answering closes the dialog and leaves a
 * `ModalResponse` in it. The pending action is not run or cleared by that, so it still tells what
 * the response was an answer to.
 */
#include "app/overlays/modal.h"

#include <fmt/format.h>

#include "app/app.h"
#include "app/workspace/documents.h"
#include "project/project_paths.h"
#include "runner/saves_folder.h"

namespace bh::app {

namespace {

// Every opening does the same, in this order: the old action goes, the dialog shows the
// new content with no waiting answer and nothing hovered, and the new action is stored
// last.
void show_dialog(ModalDialog& modal, PendingAction& pending_action, PendingAction action, ModalStyle style, std::string_view message,
                 std::initializer_list<ButtonCode> buttons) {
  // `message` is read only after this, so it must not point into the old action's text.
  discard_pending_action(pending_action);
  ModalDialog& dialog = modal;
  dialog.open = true;
  dialog.link_hovered = false;
  dialog.style = style;
  dialog.message.assign(message);
  dialog.buttons.assign(buttons);
  // The same record serves all styles, so the content of each kind is emptied; otherwise a message
  // could carry the rows of an earlier list.
  dialog.about_lines.clear();
  dialog.rows.clear();
  dialog.field.clear();
  dialog.field.dragging = false;
  dialog.hovered_row.reset();
  dialog.first_visible = 0;
  dialog.preview_stale = false;
  // An unread answer to the previous dialog would otherwise be taken as the answer to the new
  // action.
  dialog.response = ModalResponse{};
  dialog.hovered_button.reset();
  pending_action = std::move(action);
}

// The other fields keep their defaults; an opener sets those its kind needs before handing the
// action on.
PendingAction action_of(ModalKind kind) {
  PendingAction action;
  action.kind = kind;
  return action;
}

// The one place where an answer is recorded. It sets `present` itself, so the callers only fill in
// the tag and its value.
void store_answer(ModalDialog& modal, ModalResponse response) {
  close_modal(modal);
  response.present = true;
  modal.response = std::move(response);
}

}  // namespace

// Overwriting with a fresh action also releases what the old one held, such as its save paths. The
// dialog itself is left as it is.
void discard_pending_action(PendingAction& pending_action) { pending_action = PendingAction{}; }

void open_message_dialog(Overlays& overlays, PendingAction action, std::string_view message,
                         std::initializer_list<ButtonCode> buttons) {
  show_dialog(overlays.modal, overlays.pending_action, std::move(action), ModalStyle::message, message, buttons);
}

void open_prompt_dialog(Overlays& overlays, PendingAction action, std::string_view message, std::string_view text) {
  show_dialog(overlays.modal, overlays.pending_action, std::move(action), ModalStyle::prompt, message, {ButtonCode::ok, ButtonCode::cancel});
  // The text goes in after `show_dialog`, which empties the field. The caret ends up behind the
  // last character with nothing selected, so typing continues the text: for "abc" it stands at 3.
  overlays.modal.field.set_text(text);
  overlays.modal.field.anchor.reset();
  overlays.modal.field.caret = overlays.modal.field.text.size();
}

// Passes a default action, which replaces any that was still waiting: an info dialog drops the
// question before it.
void open_info_dialog(Overlays& overlays, std::string_view message) {
  open_message_dialog(overlays, PendingAction{}, message, {ButtonCode::ok});
}

// Message and buttons are empty, so the lines are the dialog's whole content.
void open_lines_dialog(Overlays& overlays, PendingAction action, std::vector<AboutLine> lines) {
  show_dialog(overlays.modal, overlays.pending_action, std::move(action), ModalStyle::about, {}, {});
  overlays.modal.about_lines = std::move(lines);
}

void open_row_list_dialog(Overlays& overlays, PendingAction action, std::string_view title, std::vector<DialogRow> rows,
                          std::initializer_list<ButtonCode> buttons) {
  show_dialog(overlays.modal, overlays.pending_action, std::move(action), ModalStyle::row_list, title, buttons);
  // Set after `show_dialog`, which would clear them.
  overlays.modal.rows = std::move(rows);
}

void open_location_list_dialog(Overlays& overlays, ProjectState& project, const OpenDocuments& docs, io::Io& io) {
  show_dialog(overlays.modal, overlays.pending_action, action_of(ModalKind::location_list), ModalStyle::location_list,
              project.location_list.title, {});
  overlays.modal.rows.reserve(project.location_list.labels.size());
  // Rows are made from the labels, while the selection below depends on the entries, so both lists
  // have to run in the same order.
  for (const std::string& label : project.location_list.labels) overlays.modal.rows.push_back({label, {}});
  // The first entry is selected, or none in an empty list. This comes before the preview update,
  // which is given the list with its selection.
  project.location_list.selected = project.location_list.entries.empty() ? std::nullopt : std::optional<std::size_t>(0);
  project::update_location_preview(project.location_list, io, docs.tabs);
}

// Adds the reason to the question where there is one. A missing folder named "demo" gives: No
// project found. Create a new brackle? The folder "demo" does not exist yet.
std::string project_not_found_text(std::string_view folder, project::FolderState state) {
  constexpr std::string_view QUESTION = "No project found. Create a new brackle?";
  const std::string_view name = project::project_name_for_folder(folder);
  switch (state) {
    // Leaves the switch for the bare question at the end. Without a `default` a compiler can warn
    // when a new state is not handled.
    case project::FolderState::present: break;
    case project::FolderState::missing: return fmt::format("{} The folder \"{}\" does not exist yet.", QUESTION, name);
    case project::FolderState::missing_parent:
      return fmt::format("{} Neither \"{}\" nor the folder it would be made in exists.", QUESTION, name);
    case project::FolderState::link_loop:
      return fmt::format("{} \"{}\" is a link that points back into itself.", QUESTION, name);
  }
  return std::string(QUESTION);
}

void open_project_not_found_dialog(Overlays& overlays, std::string_view folder, project::FolderState state) {
  PendingAction action = action_of(ModalKind::project_not_found);
  // The action keeps the folder as given, while the text shows only its project name. Both are
  // made before `show_dialog` discards the old action, so `folder` may even point into that one.
  action.folder.assign(folder);
  open_message_dialog(overlays, std::move(action), project_not_found_text(folder, state),
                      {ButtonCode::yes, ButtonCode::no});
}

void open_unsaved_changes_dialog(const DocumentShow& show, Overlays& overlays, std::size_t tab_index, bool quitting) {
  // The answer applies to this tab's file, so the user sees it while answering.
  if (tab_index < show.docs.tabs.size() && show.docs.tabs.active_index() != tab_index) activate_tab(show, tab_index);
  // The tab is remembered by its index, which holds only while the tabs keep their order until the
  // answer is handled.
  PendingAction action = action_of(ModalKind::unsaved_changes);
  action.tab_index = tab_index;
  action.quitting = quitting;
  open_message_dialog(overlays, std::move(action), "This file has unsaved changes.",
                      {ButtonCode::save, ButtonCode::close_without_saving, ButtonCode::cancel});
}

// The path appears only in the text, shortened to its tab title; the action carries nothing but
// its kind.
void open_save_failed_dialog(Overlays& overlays, std::string_view path, Error error) {
  const std::string message = fmt::format("Could not save {}: {}", project::tab_title(path), error_name(error));
  open_message_dialog(overlays, action_of(ModalKind::save_failed), message, {ButtonCode::ok});
}

// Unlike the dialog for unsaved changes, this one does not activate the tab; it only records the
// index.
void open_modified_on_disk_dialog(Overlays& overlays, std::size_t tab_index) {
  PendingAction action = action_of(ModalKind::modified_on_disk);
  action.tab_index = tab_index;
  open_message_dialog(overlays, std::move(action), "This file has been modified externally.",
                      {ButtonCode::reload_from_disk, ButtonCode::save_to_disk, ButtonCode::cancel});
}

// Built anew for each opening, because the dialog takes the lines over by move.
std::vector<AboutLine> about_lines() {
  using Kind = AboutLine::Kind;
  return {
      {"Brackenhall", Kind::plain, true},
      {"", Kind::spacer, false},
      {"A workbench for writing interactive narratives in Vesk", Kind::plain, false},
      {"Made by the Brackenhall developers", Kind::plain, false},
      {"With JetBrains Mono and Barlow", Kind::plain, false},
      {"", Kind::spacer, false},
      {"Copyright the Brackenhall developers. All rights reserved.", Kind::plain, false},
      {"", Kind::spacer, false},
      {"https://brackenhall.org", Kind::link, false},
  };
}

void open_about_dialog(Overlays& overlays) { open_lines_dialog(overlays, action_of(ModalKind::about), about_lines()); }

// Shares the style of the about dialog, so the kind in the pending action is what tells the two
// apart.
void open_registers_dialog(Overlays& overlays, std::vector<AboutLine> lines) {
  open_lines_dialog(overlays, action_of(ModalKind::registers), std::move(lines));
}

void open_update_available_dialog(Overlays& overlays, update::UpdateInfo info) {
  PendingAction action = action_of(ModalKind::update_available);
  // Composed before `info` is moved into the action, after which its version could no longer be
  // relied on.
  const std::string message = "Update available: version " + info.version;
  action.update = std::move(info);
  open_message_dialog(overlays, std::move(action), message,
                      {ButtonCode::download, ButtonCode::skip_this_version, ButtonCode::remind_me_later});
}

// Starts empty, and `answer_modal_text` ignores an empty text, so at least one character is needed
// to answer with a name.
void open_save_name_prompt(Overlays& overlays) { open_prompt_dialog(overlays, action_of(ModalKind::save_name), "Save name:", {}); }

void open_load_save_dialog(Overlays& overlays, std::vector<std::string> save_paths) {
  if (save_paths.empty()) {
    // The kind is the same as for the list, but the action has no save paths and the dialog has no
    // rows to pick from.
    open_message_dialog(overlays, action_of(ModalKind::load_save), "No saves found", {ButtonCode::ok});
    return;
  }
  std::vector<DialogRow> rows;
  rows.reserve(save_paths.size());
  // Row i shows `save_paths[i]`, so a picked index leads straight to the path. The rows must be
  // made before the paths are moved into the action.
  for (const std::string& path : save_paths) rows.push_back({runner::save_display_name(path), {}});
  PendingAction action = action_of(ModalKind::load_save);
  action.save_paths = std::move(save_paths);
  open_row_list_dialog(overlays, std::move(action), "Load Save", std::move(rows), {ButtonCode::cancel});
}

// Ends only the interaction. Message, rows and response stay until the next opening, which lets
// `store_answer` close first and write the response after.
void close_modal(ModalDialog& dialog) noexcept {
  dialog.open = false;
  dialog.link_hovered = false;
  dialog.hovered_button.reset();
  dialog.hovered_row.reset();
  dialog.field.dragging = false;
}

void answer_modal_button(ModalDialog& modal, ButtonCode button) {
  ModalResponse response;
  response.tag = ModalResponse::Tag::button;
  response.button = button;
  store_answer(modal, std::move(response));
}

// A dismissal is an answer as well: the response is marked present but names no button, text or
// row.
void dismiss_modal(ModalDialog& modal) { store_answer(modal, ModalResponse{}); }

void answer_modal_text(ModalDialog& modal, std::string_view text) {
  // Returns before anything is closed, so the prompt stays open and keeps waiting.
  if (text.empty()) return;
  ModalResponse response;
  response.tag = ModalResponse::Tag::text;
  response.text.assign(text);
  store_answer(modal, std::move(response));
}

// The index is stored unchecked, so the caller must pass one that belongs to a row of the open
// dialog.
void answer_modal_pick(ModalDialog& modal, std::uint64_t index) {
  ModalResponse response;
  response.tag = ModalResponse::Tag::pick;
  response.index = index;
  store_answer(modal, std::move(response));
}

}  // namespace bh::app
