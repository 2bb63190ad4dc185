#include "app/workspace/project_panels.h"

#include <algorithm>
#include <cmath>

#include "app/workspace/documents.h"
#include "app/loop/state_notices.h"
#include "editor/animation_timers.h"
#include "editor/text_util.h"
#include "io/file_util.h"
#include "project/actor_notes.h"
#include "project/file_operations.h"
#include "project/project_info.h"

namespace bh::app {

namespace {

constexpr float PANEL_SLIDE_MS = 150.0f;

}  // namespace

void set_file_tree_root(project::FileTree& file_tree, io::Io& io, std::string_view folder, std::string_view extension,
                        std::optional<std::string> title) {
  file_tree.extensions.assign(1, std::string(extension));
  file_tree.title = std::move(title);
  project::file_tree_set_root(io, file_tree, folder);
}

Status make_notes_folder(std::string_view project_root, io::Io& io, std::string_view folder, std::string& status) {
  const Status made = io::make_path_within(io, project_root, folder, io::LogScope::project);
  if (made) return made;
  if (made.error() != Error::IsSymlink) {
    io::log_error(io::LogScope::project, "write {} failed: {}", folder, error_name(made.error()));
  }
  status = project::entry_failure_status("New folder", folder, made.error());
  return made;
}

void root_file_tree_at_notes(project::FileTree& file_tree, const std::string& project_root, io::Io& io, project::SidebarView view) {
  const bool actors = view == project::SidebarView::actors;
  const std::string folder = actors ? project::actors_folder(project_root)
                                    : project::locations_folder(project_root);
  // A notes folder that is a link could hold anything anywhere, and the tree's commands
  // would create and delete there: it is not shown (the refusal names it in the log).
  // Rooting the tree clears its status line, so a failure is told after that.
  std::string failure;
  const Status made = make_notes_folder(project_root, io, folder, failure);
  if (!made && made.error() == Error::IsSymlink) {
    project::clear_file_tree(file_tree);
  } else {
    set_file_tree_root(file_tree, io, folder, project::NOTE_EXTENSION,
                       std::string(actors ? project::ACTORS_TITLE : project::LOCATIONS_TITLE));
  }
  if (!made) file_tree.status = std::move(failure);
}

void rescan_tree(project::FileTree& file_tree, io::Io& io) {
  if (!file_tree.root.empty()) (void)project::rescan_file_tree(io, file_tree);
}

namespace {

// The folders the tree lists now: the root and every expanded folder, sorted.
std::vector<std::string> listed_folders(const project::FileTree& tree) {
  std::vector<std::string> folders{tree.root};
  for (const project::FileTreeEntry& row : tree.rows) {
    if (row.is_dir && row.expanded) folders.push_back(row.path);
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

bool holds(const std::vector<std::string>& sorted, std::string_view folder) {
  return std::binary_search(sorted.begin(), sorted.end(), folder, std::less<>{});
}

// Whether the folder watch vouches that nothing the tree lists changed on disk since the
// last check: no entry of a listed folder named, nothing lost. Watches every listed
// folder first; one watched only now vouches for nothing yet, so the tree is compared
// with the disk once more after that.
bool watch_vouches_unchanged(DiskWatch& disk, const project::FileTree& tree, io::Io& io) {
  if (disk.tree_watch_root != tree.root) {
    disk.tree_watch.reset();
    disk.tree_watched.clear();
    disk.tree_watch_root = tree.root;
    disk.tree_watch_failed = false;
  }
  if (disk.tree_watch_failed) return false;
  if (!disk.tree_watch) disk.tree_watch = io.make_dir_watch();
  if (!disk.tree_watch) {
    disk.tree_watch_failed = true;
    return false;
  }
  const std::vector<std::string> folders = listed_folders(tree);
  bool vouches = true;
  for (const std::string& folder : folders) {
    if (holds(disk.tree_watched, folder)) continue;
    if (const Status watched = disk.tree_watch->watch(folder); !watched) {
      // A folder gone meanwhile is listed no more once the tree is compared with the disk;
      // past the system's limit of watches, the tree lists its folders at every check.
      if (watched.error() == Error::SystemResources) {
        disk.tree_watch.reset();
        disk.tree_watched.clear();
        disk.tree_watch_failed = true;
      }
      return false;
    }
    disk.tree_watched.insert(std::upper_bound(disk.tree_watched.begin(), disk.tree_watched.end(), folder), folder);
    vouches = false;
  }
  const io::DirChanges changes = disk.tree_watch->take_changes();
  if (changes.lost) return false;
  for (const std::string& path : changes.paths) {
    // A folder named itself lost its watch (deleted, moved): it is watched again when it
    // is listed again.
    if (const auto at = std::lower_bound(disk.tree_watched.begin(), disk.tree_watched.end(), path);
        at != disk.tree_watched.end() && *at == path) {
      disk.tree_watched.erase(at);
      vouches = false;
    }
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && holds(folders, std::string_view(path).substr(0, slash))) vouches = false;
  }
  return vouches;
}

}  // namespace

void tick_file_tree(FrameStats& frame, ProjectState& project, io::Io& io, std::int64_t now_ms) {
  if (project.file_tree.root.empty()) return;
  // A clock set back starts the period again from the new time, rather than waiting for
  // the old time to come round again (which could take hours) or checking at once.
  if (now_ms < project.disk_watch.tree_checked_ms) {
    project.disk_watch.tree_checked_ms = now_ms;
    return;
  }
  if (now_ms - project.disk_watch.tree_checked_ms < FILE_TREE_CHECK_MS) return;
  project.disk_watch.tree_checked_ms = now_ms;
  // At rest the watch names nothing, and the check lists no folder.
  if (watch_vouches_unchanged(project.disk_watch, project.file_tree, io)) return;
  Result<std::uint64_t> on_disk = project::disk_fingerprint(io, project.file_tree);
  if (on_disk && *on_disk != project.file_tree.fingerprint) {
    rescan_tree(project.file_tree, io);
    frame.frame_requested = true;  // the tree changed on disk, with no event to redraw the window
  }
}

void set_sidebar_mode(PanelChrome& chrome, InputState& input, ProjectState& project, io::Io& io,
                      editor::AnimationTimers* timers, project::SidebarView view) {
  using project::SidebarView;
  if (view == chrome.sidebar_view) {
    toggle_sidebar(chrome, timers);
    return;
  }
  chrome.sidebar_view = view;
  if (project.project_root.empty()) return;
  switch (view) {
    case SidebarView::files:
      set_file_tree_root(project.file_tree, io, project.project_root, project::STORY_EXTENSION,
                         project::read_project_name(io, project.project_root));
      break;
    case SidebarView::actors:
      root_file_tree_at_notes(project.file_tree, project.project_root, io, view);
      load_actor_names(project, io);
      break;
    case SidebarView::locations: root_file_tree_at_notes(project.file_tree, project.project_root, io, view); break;
    case SidebarView::search:
      give_keyboard_focus(input.keyboard_focus, project.search, FocusedPanel::sidebar);
      project.search.query_focused = true;
      break;
  }
  chrome.sidebar_scroll = 0;
  if (!chrome.sidebar_open) toggle_sidebar(chrome, timers);
}

void give_keyboard_focus(std::optional<FocusedPanel>& keyboard_focus, project::SearchPanel& search, FocusedPanel panel) {
  keyboard_focus = panel;
  if (panel != FocusedPanel::sidebar) search.query_focused = false;
}

void toggle_sidebar(PanelChrome& chrome, editor::AnimationTimers* timers) {
  const float width = chrome.sidebar_frame.rect.width;
  if (chrome.sidebar_open && width > 0) chrome.sidebar_width = std::max(chrome.sidebar_width, static_cast<std::int32_t>(width));
  chrome.sidebar_open = !chrome.sidebar_open;
  start_panel_slide(timers, chrome.sidebar_slide_timer, chrome.sidebar_open);
}

void start_panel_slide(editor::AnimationTimers* timers, std::optional<std::uint32_t>& slide, bool open) {
  if (!timers) return;
  // The slide's value is how open the panel stands. One under way turns back from where
  // it stands, over the part of the way it has come; otherwise the panel starts from the
  // other end.
  const float target = open ? 1.0f : 0.0f;
  float from = 1.0f - target;
  if (slide) {
    if (const std::optional<float> now = editor::animation_value(*timers, *slide)) from = *now;
    editor::timer_remove(*timers, *slide);
    slide.reset();
  }
  Result<std::uint32_t> timer = editor::timer_create(*timers, PANEL_SLIDE_MS * std::abs(target - from),
                                                     editor::EasingKind::ease_out_quad);
  if (!timer) return;
  editor::AnimationTimer& record = *timers->find(*timer);
  record.from = from;
  record.to = target;
  editor::timer_start(*timers, *timer);
  slide = *timer;
}

std::optional<float> panel_openness(const editor::AnimationTimers* timers, const std::optional<std::uint32_t>& slide) {
  if (!slide || !timers) return std::nullopt;
  const std::optional<float> value = editor::animation_value(*timers, *slide);
  if (!value) return std::nullopt;
  return std::clamp(*value, 0.0f, 1.0f);
}

void cancel_panel_slides(PanelChrome& chrome, editor::AnimationTimers* timers) {
  for (std::optional<std::uint32_t>* slide : {&chrome.sidebar_slide_timer, &chrome.story_panel_slide_timer}) {
    if (*slide && timers) editor::timer_remove(*timers, **slide);
    slide->reset();
  }
}

void finish_panel_slides(PanelChrome& chrome, editor::AnimationTimers* timers) {
  if (!timers) return;
  for (std::optional<std::uint32_t>* slide : {&chrome.sidebar_slide_timer, &chrome.story_panel_slide_timer}) {
    if (!*slide) continue;
    const editor::AnimationTimer* timer = timers->find(**slide);
    if (timer && timer->state != editor::TimerState::finished) continue;
    editor::timer_remove(*timers, **slide);
    slide->reset();
  }
}

void run_search(ProjectState& project, const project::TabList& tabs, io::Io& io) {
  if (!project.project_root.empty()) project::start_find_in_files(io, project.search, project.project_root, &tabs);
}

void open_search_match(const DocumentShow& show, ui::EditorPaneState& pane_state, render::Renderer* renderer,
                       InputState& input, std::size_t file, std::size_t match) {
  const project::SearchPanel& search = show.project.search;
  if (file >= search.results.size() || match >= search.results[file].matches.size()) return;
  const project::SearchFileResult& result = search.results[file];
  const project::SearchMatch found = result.matches[match];
  if (!open_path_in_tab(show, result.path) || !show.editor_pane.editor.buffer) return;
  const std::uint64_t line = found.line > 0 ? found.line - 1 : 0;
  // The match's column counts after the line's leading blanks and tabs.
  const std::string_view text = show.editor_pane.editor.buffer->line_text(line);
  std::uint64_t indent = 0;
  while (indent < text.size() && editor::is_blank(text[indent])) ++indent;
  place_caret(CaretPlace(show, pane_state, renderer, input), line, indent + found.column);
}

void load_actor_names(ProjectState& project, io::Io& io) {
  // A listing still running on the open's thread is older than this one.
  (void)project.open_chores.wait();
  project.actor_names.clear();
  if (!project.project_root.empty()) {
    project.actor_names = project::list_actor_names(io, project::actors_folder(project.project_root));
  }
}

void goto_or_create_actor(const DocumentShow& show, InputState& input) {
  ProjectState& project = show.project;
  if (!project.speaker_target || project.project_root.empty()) return;
  Result<std::string> note = project::find_or_create_actor_note(show.io, project.project_root, *project.speaker_target);
  if (!note) {
    // The note's own write has logged why (a name that would leave the folder makes none).
    project.file_tree.status = project::entry_failure_status(
        "Create Actor", *project.speaker_target + std::string(project::NOTE_EXTENSION), note.error());
    return;
  }
  if (!open_path_in_tab(show, *note)) return;
  load_actor_names(project, show.io);
  give_text_the_keys(input, project, show.editor_pane);
}

void load_bookmarks(OpenDocuments& docs, EditorPane& pane, ProjectState& project, io::Io& io) {
  docs.bookmarks = project::read_bookmarks(io, project.project_root);
  const project::Tab* tab = docs.tabs.active_tab();
  pane.editor.bookmarks = tab ? bookmarks_of(docs.bookmarks, tab->path) : nullptr;
}

Status write_project_bookmarks(const project::BookmarkMap& bookmarks, const std::string& project_root, io::Io& io) {
  if (project_root.empty()) return {};
  return project::write_bookmarks(io, project_root, bookmarks);
}

void tell_unsaved_bookmarks(StateNotices& notices, EditorPane& pane, FrameStats& frame, const ProjectState& project,
                            const Status& written) {
  tell_unsaved_state(notices, pane, frame, "Bookmarks", project::brackle_path(project.project_root), written);
}

void clear_bookmarks(project::BookmarkMap& bookmarks, editor::EditorView& view) {
  view.bookmarks = nullptr;
  bookmarks.clear();
}

const std::set<std::uint64_t>* bookmarks_of(project::BookmarkMap& bookmarks, std::string_view path) {
  return project::bookmarks_in(bookmarks, path);
}

}  // namespace bh::app
