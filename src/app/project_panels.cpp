#include "app/project_panels.h"

namespace bh::app {

void set_file_tree_root(App& app, std::string_view folder, std::string_view extension, std::string_view title) {
  app.file_tree.folder.assign(folder);
  app.file_tree.extension.assign(extension);
  app.file_tree.title.assign(title);
}

void clear_file_tree(App& app) { app.file_tree = FileTreeTarget{}; }

// The actors view keeps no names yet.
void load_actor_names(App&) {}

// No bookmarks are kept yet: there is nothing to load, write or free.
void load_bookmarks(App&) {}
void save_bookmarks(App&) {}
void clear_bookmarks(App&) {}
const std::set<std::uint64_t>* bookmarks_of(App&, std::string_view) { return nullptr; }

}  // namespace bh::app
