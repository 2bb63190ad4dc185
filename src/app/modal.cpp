/*
 * Runs the modal dialogs as question and answer held in two parts of `App`: `modal` has what is
 * shown and the response, `pending_action` has what the answer is for. The openers fill both
 * through `open_message_dialog`, and the answer functions close the dialog and record a response
 * without acting on it. `handle_modal_response` later takes both out, clears them and carries the
 * action out. An effect may open another dialog, which is how a quit goes through the unsaved tabs
 * one by one.
 */
#include "app/modal.h"

#include "app/app.h"
#include "app/bookmark_commands.h"
#include "app/documents.h"
#include "app/file_commands.h"
#include "app/projects.h"
#include "app/story_commands.h"

namespace bh::app {

namespace {

// The next unsaved tab at or after `from` gets its question; with none left the quit
// goes ahead.
void continue_quit(App& app, std::size_t from) {
  // With tabs clean, dirty, dirty, a start at 0 asks about tab 1 and returns. Closing without
  // saving resumes at 2 and asks about tab 2; the same answer there resumes at 3, past the end,
  // and the loop is left to stop the program.
  for (std::size_t i = from; i < app.tabs.size(); ++i) {
    if (!app.tabs[i].dirty) continue;
    open_unsaved_changes_dialog(app, i, /*quitting=*/true);
    return;
  }
  app.running = false;
}

void answer_unsaved_changes(App& app, const PendingAction& action, ButtonCode button) {
  const std::size_t index = action.tab_index;
  // The index was stored when the question was asked. If the list has become too short for it, the
  // answer is dropped, and a quit under way goes no further.
  if (index >= app.tabs.size()) return;
  if (action.quitting) {
    // The tabs stay open on the way out, so the workspace remembers them; a save that
    // failed asks about the same tab again.
    if (button == ButtonCode::save) {
      continue_quit(app, save_tab(app, app.tabs[index]) ? index + 1 : index);
    } else if (button == ButtonCode::close_without_saving) {
      continue_quit(app, index + 1);
    }
    // Cancel comes here with nothing done: no further tab is asked about and `running` keeps its
    // value, so the quit is called off.
    return;
  }
  if (button == ButtonCode::save) {
    // A tab whose save failed keeps its edits: closing it would lose them.
    if (save_tab(app, app.tabs[index])) close_tab_at(app, index);
  } else if (button == ButtonCode::close_without_saving) {
    close_tab_at(app, index);
  }
}

void answer_modified_on_disk(App& app, std::size_t index, ButtonCode button) {
  if (index >= app.tabs.size()) return;
  if (button == ButtonCode::reload_from_disk) {
    (void)reload_tab(app, index);
  } else if (button == ButtonCode::save_to_disk) {
    (void)save_tab(app, app.tabs[index]);
    app.services.analysis->refresh_project(app);
  }
}

}  // namespace

void discard_pending_action(App& app) { app.pending_action = PendingAction{}; }

// The base of the other openers: it resets the shared dialog to a plain message, so a caller that
// wants another style or a filled field must set it after this call, not before.
void open_message_dialog(App& app, PendingAction action, std::string_view message,
                         std::initializer_list<ButtonCode> buttons) {
  discard_pending_action(app);
  ModalDialog& dialog = app.modal;
  dialog.open = true;
  dialog.style = ModalStyle::message;
  dialog.message.assign(message);
  dialog.buttons.assign(buttons);
  dialog.about_lines.clear();
  dialog.rows.clear();
  // A response still waiting belongs to the dialog being replaced. Left in place, it would be
  // taken as the answer to the new action.
  dialog.response = ModalResponse{};
  app.pending_action = std::move(action);
}

void open_prompt_dialog(App& app, PendingAction action, std::string_view message, std::string_view text) {
  open_message_dialog(app, std::move(action), message, {ButtonCode::ok, ButtonCode::cancel});
  app.modal.style = ModalStyle::prompt;
  app.modal.field.set_text(text);
  // Anchor 0 and caret at the end span the whole prefilled text: for "main.c" they are 0 and 6.
  // The text is set first because the caret is taken from its size.
  app.modal.field.anchor = 0;
  app.modal.field.caret = app.modal.field.text.size();
}

void open_info_dialog(App& app, std::string_view message) {
  open_message_dialog(app, PendingAction{}, message, {ButtonCode::ok});
}

void open_location_list_dialog(App& app) {
  PendingAction action;
  action.kind = ModalKind::location_list;
  // With no buttons, the answer that leads anywhere is a pick; `handle_modal_response` drops other
  // responses for this kind.
  open_message_dialog(app, std::move(action), app.location_list.title, {});
  app.modal.style = ModalStyle::location_list;
  project::update_location_preview(app.location_list, *app.io, app.tabs);
}

void open_project_not_found_dialog(App& app, std::string_view folder) {
  PendingAction action;
  action.kind = ModalKind::project_not_found;
  action.folder.assign(folder);
  open_message_dialog(app, std::move(action), "No project found. Create a new brackle?",
                      {ButtonCode::yes, ButtonCode::no});
}

void open_unsaved_changes_dialog(App& app, std::size_t tab_index, bool quitting) {
  PendingAction action;
  action.kind = ModalKind::unsaved_changes;
  action.tab_index = tab_index;
  action.quitting = quitting;
  open_message_dialog(app, std::move(action), "This file has unsaved changes.",
                      {ButtonCode::save, ButtonCode::close_without_saving, ButtonCode::cancel});
}

void open_modified_on_disk_dialog(App& app, std::size_t tab_index) {
  PendingAction action;
  action.kind = ModalKind::modified_on_disk;
  action.tab_index = tab_index;
  open_message_dialog(app, std::move(action), "This file has been modified externally.",
                      {ButtonCode::reload_from_disk, ButtonCode::save_to_disk, ButtonCode::cancel});
}

// `pending_action` is left alone here, since `handle_modal_response` still needs it to know what
// the button answers.
void answer_modal_button(App& app, ButtonCode button) {
  app.modal.open = false;
  app.modal.response = ModalResponse{};
  app.modal.response.tag = ModalResponse::Tag::button;
  app.modal.response.button = button;
  app.modal.response.present = true;
}

void dismiss_modal(App& app) {
  app.modal.open = false;
  app.modal.response = ModalResponse{};
  // A dismissal also counts as a response, so that `handle_modal_response` runs and clears the
  // pending action; it carries no button, text or index of its own.
  app.modal.response.present = true;
}

void answer_modal_text(App& app, std::string_view text) {
  // Confirming an empty field is the same as dismissing the dialog, so an empty name does not get
  // as far as the file and folder actions. The text is not trimmed: a single space passes as an
  // answer.
  if (text.empty()) {
    dismiss_modal(app);
    return;
  }
  app.modal.open = false;
  app.modal.response = ModalResponse{};
  app.modal.response.tag = ModalResponse::Tag::text;
  app.modal.response.text.assign(text);
  app.modal.response.present = true;
}

void answer_modal_pick(App& app, std::uint64_t index) {
  app.modal.open = false;
  app.modal.response = ModalResponse{};
  app.modal.response.tag = ModalResponse::Tag::pick;
  app.modal.response.index = index;
  app.modal.response.present = true;
}

void handle_modal_response(App& app) {
  if (!app.modal.response.present) return;
  const ModalResponse response = std::move(app.modal.response);
  // Moving from the response does not by itself clear `present`; this reset keeps the same answer
  // from being handled twice. It comes before the effect, so a response or dialog made by the
  // effect survives.
  app.modal.response = ModalResponse{};
  // The answer's effect may open the next dialog, which must not be discarded after it.
  const PendingAction action = std::move(app.pending_action);
  discard_pending_action(app);
  const bool button = response.tag == ModalResponse::Tag::button;
  const bool text = response.tag == ModalResponse::Tag::text && !response.text.empty();

  // Each case checks the form of the answer as well as the action's kind. An answer of the wrong
  // form, a "no" or a dismissal therefore has no effect, and the action is already gone by then.
  switch (action.kind) {
    case ModalKind::project_not_found:
      if (button && response.button == ButtonCode::yes) create_and_open_project(app, action.folder);
      return;
    case ModalKind::unsaved_changes:
      if (button) answer_unsaved_changes(app, action, response.button);
      return;
    case ModalKind::modified_on_disk:
      if (button) answer_modified_on_disk(app, action.tab_index, response.button);
      return;
    case ModalKind::new_file:
      if (text) answer_new_file(app, action.folder, action.extension, response.text);
      return;
    case ModalKind::new_folder:
      if (text) answer_new_folder(app, action.folder, response.text);
      return;
    case ModalKind::rename_path:
      if (text) answer_rename(app, action.path, response.text);
      return;
    case ModalKind::delete_path:
      if (button && response.button == ButtonCode::yes) answer_delete(app, action.path);
      return;
    case ModalKind::location_list:
      if (response.tag == ModalResponse::Tag::pick) go_to_location(app, response.index);
      return;
    case ModalKind::save_name:
      if (text) answer_save_name(app, response.text);
      return;
    case ModalKind::load_save:
      // The index counts in the list of paths kept in the action, so both are handed on together.
      if (response.tag == ModalResponse::Tag::pick) answer_load_save(app, action.paths, response.index);
      return;
    default: return;
  }
}

}  // namespace bh::app
