#pragma once
// The tabs and documents of the workbench, as the whole application sees them: opening a
// path in a tab and showing it in the editor pane, switching and closing tabs (asking
// first about unsaved changes), saving, the tab context menu's commands and the built-in
// documents. The records and their rules are the project library's; this part keeps the
// editor pane, the analysis and the panels in step with them.
//
// A tab remembers the editor pane's scroll in points.

#include <cstddef>
#include <string>
#include <string_view>

#include "app/app.h"
#include "io/result.h"
#include "project/on_save.h"
#include "project/tabs.h"

namespace bh::app {

// What opening, showing and closing a tab's document reads and changes: the open
// documents, the editor pane and its frame, the services and the runner panels that
// follow the shown document (and the timers of the hover it ends), the project (a file a
// rename still holds is taken over before it is read) and the frame (a file that did not
// open asks for one). The parts keep the App's names, and any App or DocumentContext
// converts to it where such a function is called; so do the records below.
struct DocumentShow {
  DocumentShow(App& app) noexcept;                    // NOLINT: implicit by design
  DocumentShow(const DocumentContext& ctx) noexcept;  // NOLINT: implicit by design

  OpenDocuments& docs;
  EditorPane& editor_pane;
  PanelFrame& editor_frame;
  AppServices& services;
  RunnerPanels& runner;
  ProjectState& project;
  FrameStats& frame;
  io::Io& io;
  editor::AnimationTimers* timers;
};

// What saving a tab reads and changes: the tabs and their saved texts, the editor pane's
// live settings and status line, the save steps and the analysis that reads the written
// files, the project root, the dialogs a held or failed save opens, and the frame.
struct SaveTarget {
  SaveTarget(App& app) noexcept;                    // NOLINT: implicit by design
  SaveTarget(const DocumentContext& ctx) noexcept;  // NOLINT: implicit by design
  SaveTarget(const DocumentShow& show, Overlays& overlays) noexcept;

  OpenDocuments& docs;
  EditorPane& editor_pane;
  AppServices& services;
  ProjectState& project;
  Overlays& overlays;
  FrameStats& frame;
  io::Io& io;
};

// What putting the shown document's caret in a place reads and changes: the editor pane,
// its laid-out rows and its frame with the renderer's fonts that measure them (the
// caret's row is scrolled into view), and the keyboard focus, which the text takes (the
// project's Search view gives up its query's).
struct CaretPlace {
  CaretPlace(App& app) noexcept;                    // NOLINT: implicit by design
  CaretPlace(const DocumentContext& ctx) noexcept;  // NOLINT: implicit by design
  // A jump's: the document it opened and the rest of what its caret needs.
  CaretPlace(const DocumentShow& show, ui::EditorPaneState& pane_state, render::Renderer* renderer,
             InputState& input) noexcept;

  EditorPane& editor_pane;
  ui::EditorPaneState& pane_state;
  PanelFrame& editor_frame;
  render::Renderer* renderer;
  InputState& input;
  ProjectState& project;
};

// Where the tabs' change listeners of this App report.
project::EditTracking& edit_tracking(OpenDocuments& docs) noexcept;

// The editor pane's present scroll, as a tab remembers it.
float editor_scroll(const PanelFrame& editor_frame) noexcept;

// Makes the file at `path` the active tab and shows it, reading it into a new tab when no
// tab has the path. A file that cannot be read (missing, too large, not a regular file)
// opens nothing and is reported by `report_refused_open`; its error is returned.
Status open_path_in_tab(const DocumentShow& show, std::string_view path);
// A file that did not open, named where the user sees it: the warning "open <path> failed:
// <Error>" in scope tabs, and the status line's message (`refused_open_text`) until a file
// opens or another message takes its place.
void report_refused_open(OpenDocuments& docs, EditorPane& pane, FrameStats& frame, io::Io& io, std::string_view path,
                         Error error);
// "Not opened: big.vesk is larger than 64 MB", "Not opened: zero.vesk is not a regular
// file", "Not opened: loop.vesk is a link that points back into itself", or "Not opened:
// gone.vesk (FileNotFound)".
std::string refused_open_text(io::Io& io, std::string_view path, Error error);
// Makes the tab at `index` active and shows it; an index past the end shows no document.
void activate_tab(const DocumentShow& show, std::size_t index);
// Points the editor pane at a document (the placeholder when the handle is empty): the
// buffer and its scroll, the highlighting from the active tab's path, the shown file's
// path and cache entry, and what the analysis, the localization status and the story
// runner derive from the shown document.
void activate_document(const DocumentShow& show, project::DocumentHandle handle);

// Moves the shown document's caret to (line, column), kept inside the text, as every
// programmatic jump does: one cursor without selection, a fold that hides the line
// opened, the line scrolled into view, and the keys given to the text.
void place_caret(const CaretPlace& caret, std::uint64_t line, std::uint64_t column);
// The shown document's text takes the keys: the editor pane gets the focus, and neither
// the find bar nor the Search view's query keeps it. A file the user opens or jumps into,
// and a click in its text, are there to be written in.
void give_text_the_keys(InputState& input, ProjectState& project, EditorPane& pane);

// The tabs and bookmarks of an entry that moved from `from` to `to` (a file, or a folder
// with everything in it) go by the new paths, and the editor pane shows the active tab
// under its new name; a failed write of the moved bookmarks is told once.
void follow_moved_entry(const DocumentShow& show, StateNotices& notices, std::string_view from, std::string_view to);

// Closes a tab without unsaved changes at once, and asks first about one with them.
void request_close_tab(const DocumentShow& show, Overlays& overlays, std::size_t index);
// Closes a tab without asking; the editor pane never refers to the freed buffer.
void close_tab_at(const DocumentShow& show, std::size_t index);

// The on-save hook on one tab, with the live settings and the localization's save steps.
// True when the file was written. A file another program changed since the tab last read
// or wrote it is not written: the tab asks "This file has been modified externally."
// (unless `disk_change` is the answer Save to Disk). A failed write says "Could not save
// <file name>: <Error>". A tab saved into its folder made anew says so in the status line
// ("Saved intro.vesk; its folder chapters was made anew").
bool save_tab(const SaveTarget& target, project::Tab& tab, project::DiskChange disk_change = project::DiskChange::refuse);
// The save command: saves the active tab, then refreshes the analysis, whose periodic
// rescan then waits a full period again.
void save_and_refresh(const SaveTarget& target);
// The same, telling whether the save succeeded (false without an active tab).
bool save_active_tab_and_refresh(const SaveTarget& target);
// Saves every tab with unsaved changes, then refreshes the analysis.
void save_all_command(const SaveTarget& target);
// Saves every tab with unsaved changes, refreshes the analysis and closes every tab, then
// logs "closed all tabs". A tab whose save failed keeps its changes and stays open.
void save_and_close_all_tabs(const DocumentShow& show, Overlays& overlays);

// Reads the tab's file again (a tab changed on disk without unsaved changes, or the answer
// Reload from Disk).
bool reload_tab(OpenDocuments& docs, EditorPane& pane, io::Io& io, std::size_t index);
// The file at `path` changed on disk (the analysis's rescan saw it). When a tab shows it
// and the file's text is not the saved text the workbench already knows: a tab without
// unsaved changes is reloaded, one with them asks "This file has been modified
// externally." Several such tabs are asked about one after another, each once the dialog
// before it is answered. True when the tab waits for its question.
bool note_external_change(OpenDocuments& docs, EditorPane& pane, Overlays& overlays, ProjectState& project, io::Io& io,
                          std::string_view path);
// Asks the next waiting question, while no dialog is open and no answer waits.
void ask_next_external_change(OpenDocuments& docs, EditorPane& pane, Overlays& overlays, ProjectState& project, io::Io& io);

// The built-in documents of the Help menu: read-only tabs that are never saved.
inline constexpr std::string_view THEMES_DOC_PATH = "__builtin:themes.md";
inline constexpr std::string_view SYNTAX_DOC_PATH = "__builtin:syntax.md";
Status open_builtin_document(const DocumentShow& show, std::string_view path, std::string_view title, std::string_view text);

// The tab context menu's commands on its target (`OpenDocuments::tab_menu_target`); each does
// nothing while there is no target.
void tab_menu_close(const DocumentShow& show, Overlays& overlays);
void tab_menu_close_others(const DocumentShow& show, Overlays& overlays);
void tab_menu_close_left(const DocumentShow& show, Overlays& overlays);
void tab_menu_close_right(const DocumentShow& show, Overlays& overlays);
void tab_menu_copy_relative_path(OpenDocuments& docs, EditorPane& pane, const ProjectState& project);
void tab_menu_copy_absolute_path(OpenDocuments& docs, EditorPane& pane, const ProjectState& project);

// Puts a path on the clipboard: as it is, or relative to the project root (the path as it
// is without a project).
enum class PathForm : std::uint8_t { absolute, relative };
void copy_path_to_clipboard(editor::EditorView& view, const std::string& project_root, std::string_view path, PathForm form);

}  // namespace bh::app
