#pragma once
// The file tree's context menu and its drag and drop: the commands on the menu's target
// (`ProjectState::file_menu_target`), each taking the records it changes; the answers to
// the prompts and the delete question they open, and moving the marked rows, which reach
// the open tabs and so take the workspace context. Open tabs and bookmarks follow renamed
// and moved entries; deleting an entry closes its tabs.

#include <string_view>

#include "app/app.h"

namespace bh::app {

// Each does nothing while the menu has no target.
void file_menu_new_file(PanelChrome& chrome, Overlays& overlays, ProjectState& project, io::Io& io);
void file_menu_new_folder(PanelChrome& chrome, Overlays& overlays, ProjectState& project, io::Io& io);
void file_menu_rename(Overlays& overlays, const ProjectState& project);
void file_menu_duplicate(ProjectState& project, io::Io& io);
void file_menu_delete(Overlays& overlays, const ProjectState& project);
void file_menu_copy_relative_path(EditorPane& pane, const ProjectState& project);
void file_menu_copy_absolute_path(EditorPane& pane, const ProjectState& project);
void file_menu_reveal(Overlays& overlays, io::Io& io, const ProjectState& project);
// Shows the entry's folder in the file manager; when the opener cannot be started, a
// dialog says why (the reveal is otherwise silent and would seem to do nothing).
void reveal_with_reason(Overlays& overlays, io::Io& io, std::string_view path);

// The prompts' answers. A refused name tells the user why in a message; a new file opens
// in a tab; the tree shows the new or renamed entry.
void answer_new_file(const DocumentContext& ctx, std::string_view parent, std::string_view extension, std::string_view typed);
void answer_new_folder(Overlays& overlays, ProjectState& project, io::Io& io, std::string_view parent,
                       std::string_view typed);
void answer_rename(const DocumentContext& ctx, std::string_view path, std::string_view typed);
// Yes to "Delete ...?": closes the entry's tabs (a folder's: every tab inside it),
// deletes it and forgets its bookmarks.
void answer_delete(const DocumentContext& ctx, std::string_view path);

// Moves the marked rows into `destination`, in mark order; the tree is rescanned when
// anything moved.
void move_marked_entries(const DocumentContext& ctx, std::string_view destination);
// The end of a drag of the marked rows: moves them into the drop target.
void drop_marked_entries(const DocumentContext& ctx);

}  // namespace bh::app
