#pragma once
// The sidebar's project-bound parts as opening and closing a project reaches them: the
// file tree's root, the actor names and the bookmarks. The file tree, the actors view and
// the bookmarks fill these in; until they exist the file tree only records where it is
// rooted, and the others have nothing to load or write.

#include <set>
#include <string_view>

#include "app/app.h"

namespace bh::app {

// Roots the file tree at `folder`, listing the files with `extension`, under `title`.
void set_file_tree_root(App& app, std::string_view folder, std::string_view extension, std::string_view title);
// Empties the file tree (no project).
void clear_file_tree(App& app);

// Reloads the actor names from the project's actors folder.
void load_actor_names(App& app);
// Reloads the bookmarks from the project's bookmarks.json.
void load_bookmarks(App& app);
// Writes bookmarks.json of the open project.
void save_bookmarks(App& app);
// Frees every file's bookmarks.
void clear_bookmarks(App& app);
// The bookmarked lines of a file, or none.
const std::set<std::uint64_t>* bookmarks_of(App& app, std::string_view path);

}  // namespace bh::app
