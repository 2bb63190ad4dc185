#pragma once
// The application record: one per process, built by start-up on the stack of `app_main`
// once everything that can fail has succeeded, and passed by reference to the tick, the
// frame builder and the event handler until shutdown. Nothing stores it or depends on its
// layout; the parts are listed in the order start-up fills them.
//
// The project analysis, the update checker and the frame live behind the service
// interfaces of services.h; the record keeps what the core, the project workspace and the
// story runner read.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/overlays/delayed_popups.h"
#include "app/overlays/menus.h"
#include "app/overlays/modal.h"
#include "app/workspace/navigation.h"
#include "app/workspace/open_chores.h"
#include "app/overlays/palette.h"
#include "app/services/platform_clipboard.h"
#include "app/overlays/popup_stack.h"
#include "app/input/pointer_state.h"
#include "app/workspace/rename_job.h"
#include "app/loop/state_notices.h"
#include "app/loop/turn_trace.h"
#include "app/workspace/rename_planner.h"
#include "app/loop/script_driver.h"
#include "geometry/geometry.h"
#include "app/services/services.h"
#include "app/overlays/shortcut_helper.h"
#include "app/overlays/tour.h"
#include "config/theme.h"
#include "editor/animation_timers.h"
#include "editor/editor_view.h"
#include "editor/pending_command.h"
#include "editor/text_buffer.h"
#include "io/dir_watch.h"
#include "io/io.h"
#include "io/mutex.h"
#include "io/system_pages.h"
#include "lang/syntax_tree.h"
#include "localization/locale_status.h"
#include "platform/folder_dialog.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "project/bookmarks.h"
#include "project/file_tree.h"
#include "project/find_in_files.h"
#include "project/location_list.h"
#include "project/recents.h"
#include "project/source_cache.h"
#include "project/tabs.h"
#include "project/workspace_file.h"
#include "render/renderer.h"
#include "runner/bough_lookup.h"
#include "runner/flow_graph.h"
#include "runner/flow_graph_panel.h"
#include "runner/flow_graph_worker.h"
#include "runner/state_panel.h"
#include "runner/story_view.h"
#include "runner/test_panel.h"
#include "ui/workbench_state.h"
#include "update/manifest.h"

namespace bh::app {

// One of the three panel areas: its colours and rectangle (whole points), the width of
// its border, and its scroll: the offset in points, where its scrolled content begins
// below its top edge, and whether the pointer holds or hovers its scrollbar thumb.
struct PanelFrame {
  config::Color background;
  config::Color border;
  geometry::Rect rect;
  std::int32_t border_width = 0;
  float scroll = 0;
  float top_inset = 0;
  bool thumb_hot = false;
};

// The right-hand panel's width until another is set, in points.
inline constexpr float DEFAULT_STORY_PANEL_WIDTH = 600.0f;

// The four pointer cursors of start-up, in this order.
enum class PointerCursor : std::uint8_t { arrow = 0, text = 1, resize_horizontal = 2, hand = 3 };
inline constexpr std::size_t POINTER_CURSOR_COUNT = 4;

// The folder the open-folder dialog's callback hands over from its own thread; the tick
// takes it under the mutex.
struct FolderHandOver {
  io::Mutex mutex;
  std::optional<std::string> path;  // guarded by the mutex
};

// The open-folder dialog and the folder it hands over; the hand-over is declared first
// so that it outlives the dialog's thread.
struct FolderChooser {
  FolderHandOver hand_over;
  platform::FolderDialog dialog;
};

// What the story views follow: the live index's revision the flow graph and the State
// panel's rows were built from, and the last look-up of the bough the Test panel's target
// follows.
struct StoryViewsFollow {
  std::uint64_t index_revision = 0;
  runner::BoughPathCache test_target;
};

// What follows the files on disk: the open tabs whose files changed there while they had
// unsaved changes, waiting for their question ("modified externally") until the dialog
// before them is answered, when the file tree last looked at the disk (ms), and the
// file tree's folder watch: the root it watches for, the folders it holds (sorted), and
// whether one could not be had (the tree then lists its folders at every check).
struct DiskWatch {
  std::vector<std::string> questions;
  std::int64_t tree_checked_ms = 0;
  std::unique_ptr<io::DirWatch> tree_watch;
  std::string tree_watch_root;
  std::vector<std::string> tree_watched;
  bool tree_watch_failed = false;
};

// The window's chrome: the three panel areas, the window's size, and the two side panels
// with their widths (whole points for the sidebar), their open flags, their slides while
// they run, the sidebar's list scroll, and what each shows.
struct PanelChrome {
  PanelFrame right_panel_frame;
  PanelFrame editor_frame;
  PanelFrame sidebar_frame;
  // The window's size in points, as the frame lays it out; updated on every resize.
  float window_width = 0;
  float window_height = 0;
  std::int32_t sidebar_width = 250;
  float story_panel_width = DEFAULT_STORY_PANEL_WIDTH;
  bool sidebar_open = false;
  bool story_panel_open = false;
  std::optional<std::uint32_t> sidebar_slide_timer;
  std::optional<std::uint32_t> story_panel_slide_timer;
  float sidebar_scroll = 0;
  project::SidebarView sidebar_view = project::SidebarView::files;
  project::RightPanelView right_panel_view = project::RightPanelView::story;
  // Each right-hand view's scroll, by the view's number: a view shows where it was left,
  // whatever another scrolled meanwhile. The right panel frame's own `scroll` stays 0.
  std::array<float, std::size(ui::RIGHT_ACTIVITY_ITEMS)> right_view_scrolls{};
};

// The open documents. Everything here is declared before the editor pane, whose view
// refers to the shown tab's buffer (or the scratch buffer), its cache entry and the shown
// file's bookmark set until it is destroyed.
struct OpenDocuments {
  // The placeholder the editor pane shows while no tab is active.
  std::unique_ptr<editor::TextBuffer> scratch_buffer;
  // The open documents in strip order, and the saved text of each file among them.
  project::TabList tabs;
  project::SourceCache source_cache;
  project::ShownDocument shown;          // how the editor pane shows the active tab
  project::EditTracking tracking;        // where the tabs' change listeners report
  std::optional<std::size_t> tab_menu_target;  // the tab the context menu was opened on
  project::BookmarkMap bookmarks;        // every file's bookmarked lines
  // The save the story view last saved or loaded; later starts load it.
  std::optional<std::string> current_save;
  // The status line's message says why a file did not open (report_refused_open).
  bool refusal_in_status = false;
};

// The theme and the two font sizes the frame draws with.
struct Appearance {
  std::size_t theme_index = 0;
  float ui_font_size = 15.0f;
  float font_size = 14.0f;
};

// What the input devices left between events.
struct InputState {
  std::array<platform::Cursor, POINTER_CURSOR_COUNT> cursors{};  // an entry may be empty
  std::optional<PointerCursor> cursor_set;
  std::optional<FocusedPanel> keyboard_focus;  // none until the first key or text
  // The platform delivers a key's typed character after its key-down. A key-down that a
  // hotkey or an early vim mapping took sets this, and the next text input is dropped,
  // so Ctrl+, or Ctrl+1 never also types "," or "1". Every key-down clears it first.
  bool drop_text_of_consumed_key = false;
  // The pointer between events: its position, the panel under it, the drags it holds.
  PointerState pointer;
  // A key reached the panels since the last tick: the hover popup goes away.
  bool input_activity = false;
};

// The one editor pane, showing the scratch buffer while no tab is open; its view holds
// the pending-command slot the tick takes.
struct EditorPane {
  PlatformClipboard clipboard;  // the view's clipboard; declared before the view that points to it
  editor::EditorView editor;
  float code_line_height = 0;  // line height of the code font's atlas
  // Where the caret last came to rest, for the automatic diagnostic peek.
  CaretRest caret_rest;
  // Asks the tick to scroll the caret's row into the middle of the editor (jumps set it).
  bool centre_caret_requested = false;
  // Where the jumps of go to definition and picked locations came from.
  NavigationHistory navigation;
};

// The open project: its root (empty when none), the sidebar's file tree, the welcome
// screen's recent projects, and what the sidebar's views and the dialogs work on.
struct ProjectState {
  std::string project_root;
  bool is_open() const noexcept { return !project_root.empty(); }
  project::FileTree file_tree;
  project::RecentProjects recent_projects;
  // The path of the file-tree row the context menu was opened on, kept as a copy so it
  // survives a rescan while the menu is open.
  std::optional<std::string> file_menu_target;
  // The Search view, the list dialog's locations, the names of the actor notes, and the
  // speaker the editor's context menu was opened on.
  project::SearchPanel search;
  project::LocationList location_list;
  std::vector<std::string> actor_names;
  std::optional<std::string> speaker_target;
  // The disk chores of the last open, which hand the actor names over when they finish.
  OpenChores open_chores;
  FolderChooser folder_chooser;
  DiskWatch disk_watch;
  // The rename being planned, a slice of the index's files per tick (the first slice in
  // the turn that asked for it), and how many files a slice looks at.
  std::unique_ptr<RenamePlanner> rename_planner;
  std::size_t rename_plan_slice = RENAME_PLAN_SLICE;
  // The rename whose closed files are being rewritten, until it has finished.
  std::unique_ptr<RenameJob> rename;
};

// What draws over the panels.
struct Overlays {
  // The open dialog with its waiting answer, and what the answer will do.
  ModalDialog modal;
  PendingAction pending_action;
  // The menu bar's open menu, the context menu, the command palette and the guided tour.
  MenuBarState menu_bar;
  ContextMenu context_menu;
  PopupStack popups;  // the menus and the editor's popups, in the order they opened
  PaletteState palette;
  TourState tour;
  ShortcutHelper shortcut_helper;
  // An available update the user has not skipped, collected by the tick; it waits here
  // for the update dialog, which takes it.
  std::optional<update::UpdateInfo> update_offer;
};

// The story runner's views in the right-hand panel: the story view and the Test panel
// (made at start-up, both hold the I/O interface), the State panel over the project's
// saves and the flow graph with its panel state (both rebuilt whenever the live index
// changes), what they follow, and the localization status of the active story file as
// the locale panel shows it.
struct RunnerPanels {
  std::unique_ptr<runner::StoryView> story;
  std::unique_ptr<runner::TestPanel> test_panel;
  std::unique_ptr<runner::StatePanel> state_panel;
  runner::FlowGraph flow_graph;
  runner::FlowGraphPanel flow_panel;
  std::unique_ptr<runner::FlowGraphWorker> flow_worker;
  StoryViewsFollow story_follow;
  localization::LocaleStatus locale_status;
};

// The loop's clock and statistics.
struct FrameStats {
  // The frame time of the tick that runs (ms): the commands read it, and so does the frame.
  std::int64_t now_ms = 0;
  // The loop ticks 60 times a second but builds and presents a frame only when something
  // could have changed the picture: every event the handler receives, a command the tick
  // ran and a moving animation timer set this, and so must anything else that changes
  // what the frame shows outside them (a worker's hand-over, a story step). A frame that
  // fails leaves it set, so the next tick tries again.
  bool frame_requested = true;
  // When the last frame's picture changes by itself (a fade under way, an auto-scroll):
  // the tick that reaches it draws a frame, and that frame notes the next time.
  ui::NextFrame next_frame;
  // Set by the main loop for a turn in which neither the platform nor the test hook
  // brought anything: then the tick keeps the views' last layout unless a whole frame is
  // due. Anything else that calls the tick leaves it unset, so its views are laid out.
  bool quiet_turn = false;
  // Ticks run, frames presented and when the first one was, in monotonic nanoseconds
  // since `app_main` began.
  std::uint64_t ticks = 0;
  std::uint64_t frames_presented = 0;
  std::optional<std::uint64_t> first_frame_ns;
  std::uint64_t started_ns = 0;
  // A benchmark's observer of the loop's steps (turn_trace.h); absent in the program.
  TurnTrace* turn_trace = nullptr;
};

// Members are destroyed in reverse order: the renderer outlives everything that drew
// with it, the open documents outlive the editor pane whose view points into them, and
// the test run's input goes first.
struct App {
  // The main thread parses the shown file at every edit, and a saved file and its roots
  // after a save: the pages of those trees are kept here for the next parse instead of
  // being mapped and unmapped each time (every unmap stops every core of the process to
  // flush its translation caches). First, so it is in place for everything below while
  // the record lives.
  std::shared_ptr<io::SystemPagePool> tree_pages = std::make_shared<io::SystemPagePool>(lang::TREE_PAGE_POOL_BYTES);
  lang::ScopedTreePagePool tree_page_scope{tree_pages};
  std::unique_ptr<render::Renderer> renderer;
  PanelChrome chrome;
  OpenDocuments docs;
  Appearance appearance;
  io::Io* io = nullptr;
  editor::AnimationTimers* timers = nullptr;  // process-wide, owned by app_main
  InputState input;
  EditorPane editor_pane;
  // The interface's own state between frames: what the pointer is over, what the editor
  // pane recorded for hit tests, the tooltip.
  ui::WorkbenchState workbench;
  AppServices services;
  ProjectState project;
  Overlays overlays;
  RunnerPanels runner;
  // The input a test run feeds the program besides the platform's events; none otherwise.
  std::unique_ptr<ScriptDriver> script;
  FrameStats frame;
  StateNotices state_notices;  // the causes of unsaved state the user has been told about
  // The size start-up asked for and the display's usable area, until the window manager's
  // frame is known and the window has been fitted with it (fit_window_to_frame).
  struct WindowFit {
    platform::Size requested;
    platform::ScreenRect display;
  };
  std::optional<WindowFit> window_fit;
  bool running = true;
};

// What the workspace's operations that cross many records read and change: opening and
// closing projects; opening, showing, closing and saving tabs and the jumps into them,
// with the dialogs and notices they raise and the services that follow the shown
// document; and the loop's running flag, which a quit the workspace allows clears. It is
// the App without the appearance, the test run's input and the window's fit, so a
// function that takes it says it changes none of those; a function that touches only a
// few records takes those instead. The parts keep the App's names, the parameter is named
// `ctx`, and any App converts to it where such a function is called.
struct DocumentContext {
  DocumentContext(App& app) noexcept  // NOLINT: implicit by design
      : renderer(app.renderer),
        chrome(app.chrome),
        docs(app.docs),
        io(app.io),
        timers(app.timers),
        input(app.input),
        editor_pane(app.editor_pane),
        workbench(app.workbench),
        services(app.services),
        project(app.project),
        overlays(app.overlays),
        runner(app.runner),
        frame(app.frame),
        state_notices(app.state_notices),
        running(app.running) {}

  std::unique_ptr<render::Renderer>& renderer;
  PanelChrome& chrome;
  OpenDocuments& docs;
  io::Io* io;
  editor::AnimationTimers* timers;
  InputState& input;
  EditorPane& editor_pane;
  ui::WorkbenchState& workbench;
  AppServices& services;
  ProjectState& project;
  Overlays& overlays;
  RunnerPanels& runner;
  FrameStats& frame;
  StateNotices& state_notices;
  bool& running;
};

}  // namespace bh::app
