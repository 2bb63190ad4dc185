// The answers to the dialogs: `handle_modal_response` runs once per tick, after the
// folder-dialog hand-over and before the pending command. It takes the waiting answer,
// decides from the pending action's kind what it means and carries that out. The pending
// action is taken out of the App before anything is done, so an effect that opens the
// next dialog (a refused name, the next unsaved tab of a quit) is never discarded after it.
//
// Failures of the file operations behind the answers are silent (the dialog is already
// closed), except that a typed name that may not be used is explained in a message.

#include <charconv>

#include "app/app.h"
#include "app/commands/bookmark.h"
#include "app/workspace/documents.h"
#include "app/commands/file.h"
#include "app/frame/editor_viewport.h"
#include "app/loop/main_loop.h"
#include "app/overlays/modal.h"
#include "app/frame/panel_layout.h"
#include "app/workspace/projects.h"
#include "app/workspace/references.h"
#include "config/settings.h"
#include "io/log.h"
#include "io/paths.h"
#include "platform/platform.h"
#include "project/file_operations.h"
#include "project/project_info.h"
#include "runner/saves_folder.h"
#include "update/manifest.h"

namespace bh::app {

namespace {

using Tag = ModalResponse::Tag;

// The next unsaved tab at or after `from` gets its question; with none left the quit
// goes ahead.
void continue_quit(const DocumentShow& show, Overlays& overlays, bool& running, std::size_t from) {
  for (std::size_t i = from; i < show.docs.tabs.size(); ++i) {
    if (!show.docs.tabs[i].dirty) continue;
    open_unsaved_changes_dialog(show, overlays, i, /*quitting=*/true);
    return;
  }
  running = false;
}

void answer_unsaved_changes(const DocumentShow& show, Overlays& overlays, bool& running, const PendingAction& action,
                            ButtonCode button) {
  const std::size_t index = action.tab_index;
  if (index >= show.docs.tabs.size()) return;
  const SaveTarget target(show, overlays);
  if (action.quitting) {
    // The tabs stay open on the way out, so the workspace remembers them; a save that
    // failed says so, and once that is answered the same tab is asked about again.
    if (button == ButtonCode::save) {
      if (save_tab(target, show.docs.tabs[index])) return continue_quit(show, overlays, running, index + 1);
      // A failed save, or a file changed on disk meanwhile, asks first; once that is
      // answered the quit goes on from this tab.
      const ModalKind asked = overlays.pending_action.kind;
      if (asked != ModalKind::save_failed && asked != ModalKind::modified_on_disk) {
        return continue_quit(show, overlays, running, index);
      }
      overlays.pending_action.quitting = true;
      overlays.pending_action.tab_index = index;
    } else if (button == ButtonCode::close_without_saving) {
      continue_quit(show, overlays, running, index + 1);
    }
    return;
  }
  if (button == ButtonCode::save) {
    // A tab whose save failed keeps its edits: closing it would lose them.
    if (save_tab(target, show.docs.tabs[index])) close_tab_at(show, index);
  } else if (button == ButtonCode::close_without_saving) {
    close_tab_at(show, index);
  }
}

void answer_modified_on_disk(const DocumentShow& show, Overlays& overlays, bool& running, const PendingAction& action,
                             ButtonCode button) {
  const std::size_t index = action.tab_index;
  if (index >= show.docs.tabs.size()) return;
  if (button == ButtonCode::reload_from_disk) {
    (void)reload_tab(show.docs, show.editor_pane, show.io, index);
  } else if (button == ButtonCode::save_to_disk) {
    // The answer is the user's word that the tab's text replaces what is on disk.
    (void)save_tab(SaveTarget(show, overlays), show.docs.tabs[index], project::DiskChange::overwrite);
    const std::string written[] = {show.docs.tabs[index].path};
    show.services.analysis->refresh_project(written);
  }
  if (!action.quitting) return;
  // A quit that met a changed file goes on from that tab once it is answered: asked again
  // while the tab still has unsaved changes (the answer Cancel), past it otherwise. A save
  // that failed says so first, and the quit waits for that answer too.
  if (overlays.pending_action.kind == ModalKind::save_failed) {
    overlays.pending_action.quitting = true;
    overlays.pending_action.tab_index = index;
    return;
  }
  continue_quit(show, overlays, running, index);
}

// "Project name:": the name waits in the pending action while the user chooses the
// folder the project goes into. A name that would leave that folder is refused here,
// before the folder dialog opens.
void answer_project_name(Overlays& overlays, ProjectState& project, PendingAction action, std::string_view name) {
  if (action.has_name) return;
  if (std::optional<std::string> refusal = project::refuse_typed_name(name)) {
    open_info_dialog(overlays, *refusal);
    return;
  }
  action.name.assign(name);
  action.has_name = true;
  overlays.pending_action = std::move(action);
  if (!show_open_folder_dialog(project.folder_chooser)) discard_pending_action(overlays.pending_action);
}

// The save file's name: the typed text, with ".json" added unless it already ends so.
std::string save_file_name(std::string_view typed) {
  std::string name(typed);
  if (!(name.size() >= 5 && name.ends_with(".json"))) name += ".json";
  return name;
}

void answer_save_name(const DocumentContext& ctx, std::string_view typed) {
  if (ctx.project.project_root.empty()) return;
  Result<std::string> written = ctx.services.story->save_story_as(*ctx.io, ctx.runner, ctx.project.project_root, save_file_name(typed));
  if (written) {
    ctx.services.story->set_current_save(ctx.docs, ctx.runner, *written);
  } else if (written.error() == Error::InvalidPath) {
    open_info_dialog(ctx.overlays, runner::SAVE_NAME_REFUSED);
  } else {
    open_save_failed_dialog(ctx.overlays, save_file_name(typed), written.error());
  }
}

void open_download_page(std::string_view address) {
  if (!is_download_address(address)) {
    io::log_warning(io::LogScope::updates, "download address refused: not https");
    return;
  }
  if (Status opened = platform::open_url(address); !opened) {
    render::log_sdl_error(platform::last_error());
    log_open_url_failure(opened.error());
  }
}

void skip_version(App& app, std::string_view version) {
  config::live_settings().update_skipped_version.assign(version);
  save_app_settings(app);
}

}  // namespace

std::optional<std::uint64_t> parse_line_number(std::string_view text) noexcept {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  bool after_digit = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      // One underscore, between two digits.
      if (!after_digit || i + 1 >= text.size() || text[i + 1] < '0' || text[i + 1] > '9') return std::nullopt;
      after_digit = false;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
    after_digit = true;
  }
  return value;
}

bool is_download_address(std::string_view address) noexcept { return update::is_https_address(address); }

void log_open_url_failure(Error error) {
  io::log_warning(io::LogScope::updates, "openURL failed: {}", error_name(error));
}

void go_to_line(const CaretPlace& caret, std::uint64_t line) {
  editor::TextBuffer* buffer = caret.editor_pane.editor.buffer;
  if (!buffer) return;
  const std::uint64_t last = buffer->line_count() == 0 ? 0 : buffer->line_count() - 1;
  line = std::min(line, last);
  const std::string_view text = buffer->line_text(line);
  const std::size_t first = text.find_first_not_of(" \t");
  place_caret(caret, line, first == std::string_view::npos ? text.size() : first);
  centre_caret(caret.editor_pane, caret.pane_state, caret.editor_frame, caret.renderer);
}

void handle_modal_response(App& app) {
  if (app.overlays.pending_action.kind == ModalKind::location_list && app.overlays.modal.preview_stale) {
    project::update_location_preview(app.project.location_list, *app.io, app.docs.tabs);
    app.overlays.modal.preview_stale = false;
    app.frame.frame_requested = true;
  }
  if (!app.overlays.modal.response.present) return;
  const ModalResponse response = std::move(app.overlays.modal.response);
  app.overlays.modal.response = ModalResponse{};
  PendingAction action = std::move(app.overlays.pending_action);
  discard_pending_action(app.overlays.pending_action);
  app.frame.frame_requested = true;

  const bool button = response.tag == Tag::button;
  const bool text = response.tag == Tag::text && !response.text.empty();
  const bool pick = response.tag == Tag::pick;
  const auto pressed = [&](ButtonCode code) { return button && response.button == code; };

  switch (action.kind) {
    case ModalKind::project_not_found:
      if (pressed(ButtonCode::yes)) create_and_open_project(app, action.folder);
      return;
    case ModalKind::project_name:
      if (text) answer_project_name(app.overlays, app.project, std::move(action), response.text);
      return;
    case ModalKind::new_file:
      if (text) answer_new_file(app, action.folder, action.extension, response.text);
      return;
    case ModalKind::new_folder:
      if (text) answer_new_folder(app.overlays, app.project, *app.io, action.folder, response.text);
      return;
    case ModalKind::unsaved_changes:
      if (button) answer_unsaved_changes(app, app.overlays, app.running, action, response.button);
      return;
    case ModalKind::goto_line:
      if (!text) return;
      if (std::optional<std::uint64_t> number = parse_line_number(response.text); number && *number >= 1) {
        go_to_line(app, *number - 1);
      }
      return;
    case ModalKind::location_list:
      if (pick) go_to_location(app, response.index);
      return;
    case ModalKind::load_save:
      if (pick && response.index < action.save_paths.size()) {
        app.services.story->set_current_save(app.docs, app.runner, action.save_paths[static_cast<std::size_t>(response.index)]);
      }
      return;
    case ModalKind::save_name:
      if (text) answer_save_name(app, response.text);
      return;
    case ModalKind::delete_path:
      if (pressed(ButtonCode::yes)) answer_delete(app, action.path);
      return;
    case ModalKind::rename_path:
      if (text) answer_rename(app, action.path, response.text);
      return;
    case ModalKind::rename_symbol:
      if (text) apply_symbol_rename(app, action.name, response.text);
      return;
    case ModalKind::modified_on_disk:
      if (button) answer_modified_on_disk(app, app.overlays, app.running, action, response.button);
      return;
    case ModalKind::save_failed:
      if (action.quitting) continue_quit(app, app.overlays, app.running, action.tab_index);
      return;
    case ModalKind::update_available:
      if (!action.update) return;
      if (pressed(ButtonCode::download)) open_download_page(action.update->url);
      if (pressed(ButtonCode::skip_this_version)) skip_version(app, action.update->version);
      return;
    case ModalKind::none:
    case ModalKind::about:
    case ModalKind::registers: return;
  }
}

void take_chosen_folder(const DocumentContext& ctx, std::string_view folder) {
  const PendingAction& action = ctx.overlays.pending_action;
  if (action.kind != ModalKind::project_name) {
    find_and_open_project(ctx, folder);
    return;
  }
  if (!action.has_name) return;
  // The project is a new folder of the typed name inside the chosen one.
  const std::string root = io::path_join(folder, action.name);
  const std::string name = action.name;
  discard_pending_action(ctx.overlays.pending_action);
  const Status created = project::create_project(*ctx.io, root, name);
  if (!created) {
    tell_project_not_created(ctx.overlays, ctx.frame, root, created.error());
    return;
  }
  open_project(ctx, root, root);
}

void offer_waiting_update(Overlays& overlays) {
  if (!overlays.update_offer || overlays.modal.open) return;
  update::UpdateInfo info = std::move(*overlays.update_offer);
  overlays.update_offer.reset();
  open_update_available_dialog(overlays, std::move(info));
}

}  // namespace bh::app
