#pragma once
// The sidebar's project-bound parts as the whole application reaches them: the file tree
// with its views (Files, Actors, Locations) and its periodic check against the disk, the
// Search view, showing and hiding the sidebar, the actor notes and the bookmarks as
// opening and closing a project loads, writes and frees them.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/workspace/documents.h"

namespace bh::app {

// Roots the file tree at `folder`, listing the files with `extension`, under `title`.
void set_file_tree_root(project::FileTree& file_tree, io::Io& io, std::string_view folder, std::string_view extension,
                        std::optional<std::string> title);
// Makes the actors or locations notes folder of the project at `project_root` with its
// missing parents. A folder that cannot be made is logged as the failed write it is
// ("write <folder> failed: NotDir"; a link on the way is named by its refusal), and
// `status` becomes the file tree's status line that tells it.
Status make_notes_folder(std::string_view project_root, io::Io& io, std::string_view folder, std::string& status);
// Roots the file tree at the actors or locations notes folder (made when missing).
void root_file_tree_at_notes(project::FileTree& file_tree, const std::string& project_root, io::Io& io, project::SidebarView view);
// Rebuilds the file tree from disk, keeping the open folders, the marks and the selection.
void rescan_tree(project::FileTree& file_tree, io::Io& io);
// How often the file tree looks for changes on disk.
inline constexpr std::int64_t FILE_TREE_CHECK_MS = 3000;
// The tick's share: every FILE_TREE_CHECK_MS while the tree has a root, rescans it when
// what it shows changed on disk.
void tick_file_tree(FrameStats& frame, ProjectState& project, io::Io& io, std::int64_t now_ms);

// Gives the keys to a panel. The Search view's query shows its caret only while the
// sidebar has them, so the query loses its focus when they go elsewhere.
void give_keyboard_focus(std::optional<FocusedPanel>& keyboard_focus, project::SearchPanel& search, FocusedPanel panel);

// Shows the view in the sidebar: Files roots the tree at the project folder, Actors and
// Locations at their notes folders (made when missing), Search gives its query field the
// keyboard focus. Choosing the view already chosen shows or hides the sidebar instead.
void set_sidebar_mode(PanelChrome& chrome, InputState& input, ProjectState& project, io::Io& io,
                      editor::AnimationTimers* timers, project::SidebarView view);
// Shows or hides the sidebar with a slide, remembering its width.
void toggle_sidebar(PanelChrome& chrome, editor::AnimationTimers* timers);
// A side panel slides towards its open flag `open`: 150 ms ease-out from shut to its full
// width or back. Toggled again mid-slide, it turns back from where it stands. The panel
// layout reads the slide's timer while it exists.
void start_panel_slide(editor::AnimationTimers* timers, std::optional<std::uint32_t>& slide, bool open);
// How far open a sliding panel stands, 0 shut to 1 its full width; none without a slide.
std::optional<float> panel_openness(const editor::AnimationTimers* timers, const std::optional<std::uint32_t>& slide);
// Ends both panels' slides at once: each stands at the width its open flag gives.
void cancel_panel_slides(PanelChrome& chrome, editor::AnimationTimers* timers);
// The tick's step: the timer of a slide that has ended is removed, and the panel stays at
// its full or closed width.
void finish_panel_slides(PanelChrome& chrome, editor::AnimationTimers* timers);

// Starts searching the project for the Search view's query, the files open in `tabs` in
// the texts they hold now; the tick takes the results as they arrive.
void run_search(ProjectState& project, const project::TabList& tabs, io::Io& io);
// Opens a result's file with the caret on the match (its line's stripped indent added back).
void open_search_match(const DocumentShow& show, ui::EditorPaneState& pane_state, render::Renderer* renderer,
                       InputState& input, std::size_t file, std::size_t match);

// Reloads the actor names from the project's actors folder.
void load_actor_names(ProjectState& project, io::Io& io);
// Opens the note of the speaker the editor's context menu was opened on, creating it
// first when there is none.
void goto_or_create_actor(const DocumentShow& show, InputState& input);

// Reloads the bookmarks from the project's bookmarks.json.
void load_bookmarks(OpenDocuments& docs, EditorPane& pane, ProjectState& project, io::Io& io);
// Writes bookmarks.json of the open project.
// Tells the user once when the bookmarks' write failed for a cause not told before.
void tell_unsaved_bookmarks(StateNotices& notices, EditorPane& pane, FrameStats& frame, const ProjectState& project, const Status& written);
[[nodiscard]] Status write_project_bookmarks(const project::BookmarkMap& bookmarks, const std::string& project_root, io::Io& io);
// Frees every file's bookmarks.
void clear_bookmarks(project::BookmarkMap& bookmarks, editor::EditorView& view);
// The bookmarked lines of a file, or none.
const std::set<std::uint64_t>* bookmarks_of(project::BookmarkMap& bookmarks, std::string_view path);

}  // namespace bh::app
