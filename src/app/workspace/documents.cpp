/*
 * Opens, shows, saves, reloads and closes the documents behind the tabs, and keeps the editor view
 * in step with the active one. Opening, switching and closing end in activate_document, which
 * turns a document handle into the attached buffer, scroll, language, bookmarks and service
 * notices. DocumentShow, SaveTarget and CaretPlace bundle references to parts of the application,
 * so they must not outlive it. A save held back by a change on disk joins the same queue of
 * questions that note_external_change fills. The view must let go of a buffer before the tab that
 * owns it is closed.
 */
#include "app/workspace/documents.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "analysis/project_analysis.h"
#include "app/overlays/modal.h"
#include "app/frame/panel_layout.h"
#include "app/workspace/project_panels.h"
#include "app/workspace/references.h"
#include "config/settings.h"
#include "editor/cursor_edits.h"
#include "editor/editor_view.h"
#include "io/log.h"
#include "io/paths.h"
#include "project/documents.h"
#include "project/on_save.h"
#include "project/project_info.h"
#include "project/project_paths.h"
#include "project/state_files.h"
#include "project/tab_strip.h"

namespace bh::app {

namespace {

// Falls back in steps: the given buffer, then the scratch buffer, and only without either is the
// view detached. Passing null is therefore how a caller moves the view off a tab's buffer.
void show_buffer(OpenDocuments& docs, EditorPane& pane, editor::TextBuffer* buffer) {
  if (buffer) {
    editor::attach_document(pane.editor, *buffer);
  } else if (docs.scratch_buffer) {
    editor::attach_document(pane.editor, *docs.scratch_buffer);
  } else {
    editor::detach_document(pane.editor);
  }
}

// A freshly opened story or Markdown document is highlighted at once.
void note_opened_text(OpenDocuments& docs, EditorPane& pane) {
  const project::Tab* tab = docs.tabs.active_tab();
  // Files in no known language have nothing to highlight, so they skip the extra work.
  if (!tab || project::language_for_path(tab->path) == project::DocumentLanguage::none) return;
  docs.shown.retokenize = true;
  pane.editor.text_changed = true;
}

// Carries out a range close of the tab menu: the clean tabs close, and the one unsaved
// tab left is asked about.
void run_close_plan(const DocumentShow& show, Overlays& overlays, const project::TabClosePlan& plan) {
  // The indices are used one after another while the list shrinks, so the plan must order them so
  // that no close shifts a later one: 4 before 2 works, 2 before 4 would not. The index in
  // plan.ask is read after these closes and must already allow for them.
  for (std::size_t index : plan.close) close_tab_at(show, index);
  if (plan.ask) open_unsaved_changes_dialog(show, overlays, *plan.ask);
}

// The index was stored earlier and the list may have become shorter since, so one past the end
// counts as no target.
std::optional<std::size_t> menu_target(const std::optional<std::size_t>& tab_menu_target, const project::TabList& tabs) {
  if (!tab_menu_target || *tab_menu_target >= tabs.size()) return std::nullopt;
  return tab_menu_target;
}

}  // namespace

DocumentShow::DocumentShow(App& app) noexcept : DocumentShow(DocumentContext(app)) {}

// The App constructor passes a temporary context, so the members must bind to the application's
// own parts and not to anything stored in the context. The io pointer is dereferenced here and
// must not be null.
DocumentShow::DocumentShow(const DocumentContext& ctx) noexcept
    : docs(ctx.docs),
      editor_pane(ctx.editor_pane),
      editor_frame(ctx.chrome.editor_frame),
      services(ctx.services),
      runner(ctx.runner),
      project(ctx.project),
      frame(ctx.frame),
      io(*ctx.io),
      timers(ctx.timers) {}

SaveTarget::SaveTarget(App& app) noexcept : SaveTarget(DocumentContext(app)) {}

SaveTarget::SaveTarget(const DocumentContext& ctx) noexcept
    : docs(ctx.docs),
      editor_pane(ctx.editor_pane),
      services(ctx.services),
      project(ctx.project),
      overlays(ctx.overlays),
      frame(ctx.frame),
      io(*ctx.io) {}

// Lets code that already holds a DocumentShow save as well, as save_and_close_all_tabs does. Only
// the overlays, needed for the questions a save can raise, have to be added.
SaveTarget::SaveTarget(const DocumentShow& show, Overlays& overlays) noexcept
    : docs(show.docs),
      editor_pane(show.editor_pane),
      services(show.services),
      project(show.project),
      overlays(overlays),
      frame(show.frame),
      io(show.io) {}

CaretPlace::CaretPlace(App& app) noexcept : CaretPlace(DocumentContext(app)) {}

// The renderer is kept as a plain pointer without ownership, and it may be null when none was
// made.
CaretPlace::CaretPlace(const DocumentContext& ctx) noexcept
    : editor_pane(ctx.editor_pane),
      pane_state(ctx.workbench.editor_pane),
      editor_frame(ctx.chrome.editor_frame),
      renderer(ctx.renderer.get()),
      input(ctx.input),
      project(ctx.project) {}

CaretPlace::CaretPlace(const DocumentShow& show, ui::EditorPaneState& pane_state, render::Renderer* renderer,
                       InputState& input) noexcept
    : editor_pane(show.editor_pane),
      pane_state(pane_state),
      editor_frame(show.editor_frame),
      renderer(renderer),
      input(input),
      project(show.project) {}

// The three pointers are set again on each call, so they point into the documents passed in even
// if that object was moved since the last call.
project::EditTracking& edit_tracking(OpenDocuments& docs) noexcept {
  docs.tracking.tabs = &docs.tabs;
  docs.tracking.cache = &docs.source_cache;
  docs.tracking.shown = &docs.shown;
  return docs.tracking;
}

float editor_scroll(const PanelFrame& editor_frame) noexcept { return editor_frame.scroll; }

Status open_path_in_tab(const DocumentShow& show, std::string_view path) {
  take_over_renamed_path(show.project, path);
  Result<project::DocumentHandle> handle =
      project::open_path_in_tab(show.io, show.docs.tabs, edit_tracking(show.docs), path, editor_scroll(show.editor_frame));
  // A refused file leaves the shown document as it was: the refusal is logged and put in the
  // status line, and the error goes back to the caller.
  if (!handle) {
    report_refused_open(show.docs, show.editor_pane, show.frame, show.io, path, handle.error());
    return fail(handle.error());
  }
  // A refusal named in the status line is over once a file opens.
  if (std::exchange(show.docs.refusal_in_status, false)) editor::set_status_message(show.editor_pane.editor, "");
  activate_document(show, *handle);
  note_opened_text(show.docs, show.editor_pane);
  return {};
}

std::string refused_open_text(io::Io& io, std::string_view path, Error error) {
  const std::string_view name = io::path_base_name(path);
  // A link loop comes in under the general InvalidPath error, so it is singled out before the
  // switch to give the user the actual cause.
  if (error == Error::InvalidPath && project::is_link_loop(io, path)) {
    return fmt::format("Not opened: {} is a link that points back into itself", name);
  }
  switch (error) {
    case Error::FileTooLarge:
      // Shifting right by 20 divides by 1,048,576, so a limit of 16,777,216 bytes would read as 16
      // MB.
      return fmt::format("Not opened: {} is larger than {} MB", name, project::MAX_DOCUMENT_BYTES >> 20);
    case Error::NotRegularFile: return fmt::format("Not opened: {} is not a regular file", name);
    default: return fmt::format("Not opened: {} ({})", name, error_name(error));
  }
}

void report_refused_open(OpenDocuments& docs, EditorPane& pane, FrameStats& frame, io::Io& io, std::string_view path,
                         Error error) {
  io::log_warning(io::LogScope::tabs, "open {} failed: {}", path, error_name(error));
  editor::set_status_message(pane.editor, refused_open_text(io, path, error));
  // Remembers that the status line holds a refusal, so the next file that opens clears it without
  // wiping some other message.
  docs.refusal_in_status = true;
  frame.frame_requested = true;
}

void activate_tab(const DocumentShow& show, std::size_t index) {
  // An index past the end shows no document at all: the empty handle leads activate_document to
  // the scratch buffer or a detached view.
  if (index >= show.docs.tabs.size()) {
    activate_document(show, {});
    return;
  }
  // store_scroll takes no index, so it has to run while the tab being left is still active. A line
  // later the scroll would be credited to the new tab, and activate_document then overwrites the
  // frame's value.
  show.docs.tabs.store_scroll(editor_scroll(show.editor_frame));
  show.docs.tabs.set_active(index);
  activate_document(show, project::active_document(show.docs.tabs));
}

// Makes the view match a handle. The handle's tab must already be the active one, because path,
// language and bookmarks are read from the active tab and only buffer and scroll from the handle.
void activate_document(const DocumentShow& show, project::DocumentHandle handle) {
  show_buffer(show.docs, show.editor_pane, handle.buffer);
  // A stored scroll that is not above zero becomes 0, so -3 starts the document at its top.
  show.editor_frame.scroll = handle.present() && handle.scroll > 0 ? handle.scroll : 0;

  const project::Tab* tab = handle.present() ? show.docs.tabs.active_tab() : nullptr;
  show.docs.shown.language = tab ? project::language_for_path(tab->path) : project::DocumentLanguage::none;
  show.docs.shown.cache_entry = tab ? show.docs.source_cache.find(tab->path) : nullptr;
  // Tokens and folds still belong to the document shown before, so both are marked to be made
  // again.
  show.docs.shown.retokenize = true;
  show.docs.shown.refold = true;
  show.editor_pane.editor.text_changed = true;
  if (tab) {
    show.editor_pane.editor.path = tab->path;
  } else {
    show.editor_pane.editor.path.clear();
  }
  show.editor_pane.editor.bookmarks = tab ? bookmarks_of(show.docs.bookmarks, tab->path) : nullptr;

  // The services are told last, once the view and the shown state describe the new document, since
  // they are handed these same objects.
  show.services.analysis->document_shown(show.editor_pane, show.timers);
  show.services.localization->document_shown(show.io, show.docs.tabs, show.runner.locale_status);
  show.services.story->document_shown(show.docs, show.runner, show.services);
}

// Puts a single caret at a position, brings it into view and gives the editor the keys. Without an
// attached buffer it does nothing, not even move the focus.
void place_caret(const CaretPlace& caret, std::uint64_t line, std::uint64_t column) {
  editor::TextBuffer* buffer = caret.editor_pane.editor.buffer;
  if (!buffer) return;
  editor::clear_extra_cursors(*buffer);
  // The clamp makes a position from elsewhere, such as a line past the end of a shortened file,
  // land inside the text. The later steps use the clamped line.
  const editor::TextPosition at = buffer->clamp({line, column});
  // The fold must open before the scroll below, or the caret would be revealed on a line that is
  // still hidden.
  editor::reveal_folded_line(caret.editor_pane.editor.layout, at.line, buffer->lines());
  // Starting from a fresh cursor drops any selection the old one held.
  buffer->primary() = editor::Cursor{};
  buffer->primary().set_caret(at);
  // The remembered horizontal position belongs to the old caret. Left in place, it would steer the
  // next move up or down to the wrong column.
  caret.editor_pane.editor.goal_x.reset();
  editor::restart_caret_blink(caret.editor_pane.editor);
  reveal_caret(caret.editor_pane, caret.pane_state, caret.editor_frame, caret.renderer);
  give_text_the_keys(caret.input, caret.project, caret.editor_pane);
}

void give_text_the_keys(InputState& input, ProjectState& project, EditorPane& pane) {
  give_keyboard_focus(input.keyboard_focus, project.search, FocusedPanel::editor);
  // The find bar keeps its own focus flag beside the keyboard focus, so both must change before
  // typing reaches the text.
  pane.editor.find.focus = false;
}

void follow_moved_entry(const DocumentShow& show, StateNotices& notices, std::string_view from, std::string_view to) {
  const project::Tab* active = show.docs.tabs.active_tab();
  // The path is copied because move_tab_paths rewrites it inside the tab. Comparing the copy with
  // the tab afterwards shows whether the shown file was among those moved.
  const std::string shown = active ? active->path : std::string();
  (void)project::move_tab_paths(show.docs.tabs, show.docs.source_cache, from, to);
  // The bookmark file is written only when a bookmark moved, and the outcome of that write goes to
  // the notices.
  if (project::move_bookmarks(show.docs.bookmarks, from, to)) {
    tell_unsaved_bookmarks(notices, show.editor_pane, show.frame, show.project,
                           write_project_bookmarks(show.docs.bookmarks, show.project.project_root, show.io));
  }
  if (active && active->path != shown) {
    // The shown file's new name may change how it is highlighted.
    show.docs.tabs.store_scroll(editor_scroll(show.editor_frame));
    activate_document(show, project::active_document(show.docs.tabs));
  } else if (active) {
    // The shown file kept its path, but moving bookmarks may have rearranged their storage, so the
    // view's pointer is looked up again.
    show.editor_pane.editor.bookmarks = bookmarks_of(show.docs.bookmarks, active->path);
  }
}

void request_close_tab(const DocumentShow& show, Overlays& overlays, std::size_t index) {
  // The index is tested before the tab is read. Only an unsaved tab raises the question; otherwise
  // the close goes ahead at once.
  if (index >= show.docs.tabs.size() || !show.docs.tabs[index].dirty) {
    close_tab_at(show, index);
    return;
  }
  open_unsaved_changes_dialog(show, overlays, index);
}

void close_tab_at(const DocumentShow& show, std::size_t index) {
  // The editor pane lets go of the buffer before it is freed.
  if (show.docs.tabs.active_index() == index) show_buffer(show.docs, show.editor_pane, nullptr);
  // This runs for a background tab as well: the view is attached anew to whatever document the
  // close reports as the active one.
  activate_document(show, project::close_tab(show.docs.tabs, show.docs.source_cache, index, editor_scroll(show.editor_frame)));
}

namespace {

// The folder as the project names it, relative to its root.
std::string recreated_folder_text(std::string_view project_root, std::string_view folder, std::string_view path) {
  std::string_view shown = folder;
  // Only a folder longer than the root and starting with it is shortened: root /p and folder
  // /p/a/b give a/b. The root itself is shown in full, since nothing would be left of it.
  if (shown.size() > project_root.size() && shown.starts_with(project_root)) {
    shown.remove_prefix(project_root.size());
    while (shown.starts_with('/')) shown.remove_prefix(1);
  }
  return fmt::format("Saved {}; its folder {} was made anew", project::tab_title(path), shown);
}

}  // namespace

// Returns true only when the save went through. Every other outcome is false, whether a built-in
// document, a change on disk that needs an answer, or a failure shown in a dialog.
bool save_tab(const SaveTarget& target, project::Tab& tab, project::DiskChange disk_change) {
  // A built-in document is never saved, and never claimed to be.
  if (project::is_builtin_path(tab.path)) return false;
  const project::SaveContext context{target.io, target.docs.source_cache, target.editor_pane.editor.live(),
                                     target.services.localization->save_steps(), target.project.project_root, disk_change};
  const Result<project::SaveReport> saved = project::on_save(context, tab);
  if (!saved) {
    // Another program changed the file since the tab read it: the user chooses which text
    // stays, through the same question a change seen by the rescan asks.
    if (saved.error() == project::MODIFIED_ON_DISK) {
      io::log_info(io::LogScope::tabs, "save held: {} was modified externally", tab.path);
      (void)note_external_change(target.docs, target.editor_pane, target.overlays, target.project, target.io, tab.path);
    } else {
      open_save_failed_dialog(target.overlays, tab.path, saved.error());
    }
    return false;
  }
  // The save may have had to make the file's folder again. The user is told, because a folder that
  // was deleted or renamed elsewhere is now back.
  if (!saved->recreated_folder.empty()) {
    editor::set_status_message(target.editor_pane.editor,
                               recreated_folder_text(target.project.project_root, saved->recreated_folder, tab.path));
    target.frame.frame_requested = true;
  }
  return true;
}

void save_and_refresh(const SaveTarget& target) { (void)save_active_tab_and_refresh(target); }

bool save_active_tab_and_refresh(const SaveTarget& target) {
  project::Tab* tab = target.docs.tabs.active_tab();
  if (!tab) return false;
  // The result is kept for the caller, while the refresh below runs whether or not the save
  // succeeded.
  const bool saved = save_tab(target, *tab);
  const std::string written[] = {tab->path};
  target.services.analysis->refresh_project(written);
  if (analysis::ProjectAnalysis* analysis = target.services.analysis->project_analysis()) {
    // The project was just refreshed, so the rescan period starts over from now: with the tick's
    // 2,000 ms, the next rescan is due that long after this save.
    analysis->restart_rescan_period(target.frame.now_ms);
  }
  return saved;
}

void save_all_command(const SaveTarget& target) {
  std::vector<std::string> written;
  for (std::size_t i = 0; i < target.docs.tabs.size(); ++i) {
    if (!target.docs.tabs[i].dirty) continue;
    (void)save_tab(target, target.docs.tabs[i]);
    // The path is listed even when its save failed, so the refresh covers each tab that was
    // unsaved at the start of its turn.
    written.push_back(target.docs.tabs[i].path);
  }
  // One refresh after the loop covers the whole batch instead of one for each tab.
  target.services.analysis->refresh_project(written);
}

void save_and_close_all_tabs(const DocumentShow& show, Overlays& overlays) {
  save_all_command(SaveTarget(show, overlays));
  if (analysis::ProjectAnalysis* analysis = show.services.analysis->project_analysis()) {
    analysis->restart_rescan_period(show.frame.now_ms);
  }
  // A tab whose save failed keeps its edits open rather than losing them with the tab.
  std::size_t kept = 0;
  // Closing a tab moves the next one into the same index, so the index advances only past tabs
  // that stay. With A clean, B unsaved and C clean, A closes at 0, B is kept at 0, and C closes at
  // 1.
  while (kept < show.docs.tabs.size()) {
    if (show.docs.tabs[kept].dirty) {
      ++kept;
      continue;
    }
    close_tab_at(show, kept);
  }
  io::log_info(io::LogScope::tabs, "closed all tabs");
}

bool reload_tab(OpenDocuments& docs, EditorPane& pane, io::Io& io, std::size_t index) {
  if (!project::reload_tab_from_disk(io, docs.tabs, docs.source_cache, index)) return false;
  // Only the active tab's text is on screen. Another tab gets its highlighting from
  // activate_document when it is next shown.
  if (docs.tabs.active_index() == index) note_opened_text(docs, pane);
  return true;
}

// Compares a tab with the file on disk and acts on the difference. True means the user has to be
// asked; false covers an unopened path, an unreadable file, no relevant change, and a change
// settled by reloading.
bool note_external_change(OpenDocuments& docs, EditorPane& pane, Overlays& overlays, ProjectState& project, io::Io& io,
                          std::string_view path) {
  const std::optional<std::size_t> index = project::find_tab_by_path(docs.tabs, path);
  if (!index) return false;
  Result<std::string> disk = project::read_document_text(io, path);
  if (!disk) return false;
  switch (project::classify_external_change(docs.tabs[*index], docs.source_cache, *disk)) {
    case project::ExternalChange::none: return false;
    case project::ExternalChange::reload: (void)reload_tab(docs, pane, io, *index); return false;
    case project::ExternalChange::ask: break;
  }
  // One question at a time: the tabs after the first wait for the dialog before them.
  std::vector<std::string>& waiting = project.disk_watch.questions;
  // The same change can be seen by a save and again by a rescan, so a path already waiting is not
  // added twice.
  if (std::find(waiting.begin(), waiting.end(), path) == waiting.end()) waiting.emplace_back(path);
  ask_next_external_change(docs, pane, overlays, project, io);
  // True even if another dialog is open and this question still has to wait its turn.
  return true;
}

// Shows the next question that still needs an answer, dropping outdated ones on the way. Waiting
// entries are paths rather than indices, since tabs can move or close in the meantime.
void ask_next_external_change(OpenDocuments& docs, EditorPane& pane, Overlays& overlays, ProjectState& project, io::Io& io) {
  std::vector<std::string>& waiting = project.disk_watch.questions;
  // Stops while a dialog is open or an answer has not been taken yet, so a new question cannot
  // replace one in progress.
  while (!waiting.empty() && !overlays.modal.open && !overlays.modal.response.present) {
    // The path is moved out before the erase, which destroys the string at the front.
    const std::string path = std::move(waiting.front());
    waiting.erase(waiting.begin());
    const std::optional<std::size_t> index = project::find_tab_by_path(docs.tabs, path);
    if (!index) continue;
    // The tab may have been saved, or the file changed back, while the question waited.
    Result<std::string> disk = project::read_document_text(io, path);
    if (!disk) continue;
    switch (project::classify_external_change(docs.tabs[*index], docs.source_cache, *disk)) {
      case project::ExternalChange::none: continue;
      case project::ExternalChange::reload: (void)reload_tab(docs, pane, io, *index); continue;
      // The index was looked up just now, so it fits the current list. Returning here leaves the
      // remaining paths queued until this function is called again.
      case project::ExternalChange::ask: open_modified_on_disk_dialog(overlays, *index); return;
    }
  }
}

// Ends with the same two steps as open_path_in_tab, but the text comes from the caller instead of
// the disk. save_tab later turns such a document away by its path.
Status open_builtin_document(const DocumentShow& show, std::string_view path, std::string_view title, std::string_view text) {
  BH_TRY_ASSIGN(project::DocumentHandle handle,
                project::open_builtin_document(show.docs.tabs, path, title, text, editor_scroll(show.editor_frame)));
  activate_document(show, handle);
  note_opened_text(show.docs, show.editor_pane);
  return {};
}

void tab_menu_close(const DocumentShow& show, Overlays& overlays) {
  if (std::optional<std::size_t> target = menu_target(show.docs.tab_menu_target, show.docs.tabs)) {
    request_close_tab(show, overlays, *target);
  }
}

void tab_menu_close_others(const DocumentShow& show, Overlays& overlays) {
  if (std::optional<std::size_t> target = menu_target(show.docs.tab_menu_target, show.docs.tabs)) {
    // The whole plan is worked out before the first tab closes, while the target index still fits
    // the list.
    run_close_plan(show, overlays, project::plan_close_others(show.docs.tabs, *target));
  }
}

void tab_menu_close_left(const DocumentShow& show, Overlays& overlays) {
  std::optional<std::size_t> target = menu_target(show.docs.tab_menu_target, show.docs.tabs);
  if (!target) return;
  run_close_plan(show, overlays, project::plan_close_to_left(show.docs.tabs, *target));
  show.docs.tab_menu_target = 0;
}

void tab_menu_close_right(const DocumentShow& show, Overlays& overlays) {
  if (std::optional<std::size_t> target = menu_target(show.docs.tab_menu_target, show.docs.tabs)) {
    run_close_plan(show, overlays, project::plan_close_to_right(show.docs.tabs, *target));
  }
}

void tab_menu_copy_relative_path(OpenDocuments& docs, EditorPane& pane, const ProjectState& project) {
  if (std::optional<std::size_t> target = menu_target(docs.tab_menu_target, docs.tabs)) {
    copy_path_to_clipboard(pane.editor, project.project_root, docs.tabs[*target].path, PathForm::relative);
  }
}

void tab_menu_copy_absolute_path(OpenDocuments& docs, EditorPane& pane, const ProjectState& project) {
  if (std::optional<std::size_t> target = menu_target(docs.tab_menu_target, docs.tabs)) {
    copy_path_to_clipboard(pane.editor, project.project_root, docs.tabs[*target].path, PathForm::absolute);
  }
}

void copy_path_to_clipboard(editor::EditorView& view, const std::string& project_root, std::string_view path, PathForm form) {
  // Without a project root there is nothing to be relative to, so the relative form falls back to
  // the full path.
  const std::string text = form == PathForm::absolute || project_root.empty()
                               ? std::string(path)
                               : project::project_relative_path(path, project_root);
  (void)view.active_clipboard().write_text(text);
}

}  // namespace bh::app
