/*
 * Keeps a flat list of rows in step with the folders on disk. list_tree_folder reads a single
 * level; scan_project_folder inserts such a level into the tree, and append_rows repeats it down
 * through the expanded folders for a rescan or a disk fingerprint. Marks and the selection are
 * indexes into the rows, so a change to the rows must shift them, clear them or find them again by
 * path, and the fingerprint is then computed anew. Depth alone tells where a folder's descendants
 * end.
 */
#include "project/file_tree.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "io/hash.h"
#include "io/paths.h"

namespace bh::project {

namespace {

constexpr std::string_view LOCALES_SUFFIX = ".locales";
constexpr std::uint16_t MAX_DEPTH = std::numeric_limits<std::uint16_t>::max();

using PathSet = std::unordered_set<std::string_view>;

// Localization folders are hidden only when story files are listed; in a notes view
// "intro.locales" stays visible.
bool shows_story_files(std::span<const std::string> extensions) noexcept {
  return std::find(extensions.begin(), extensions.end(), STORY_EXTENSION) != extensions.end();
}

// Folders first; within each group by name as unsigned bytes, which is how std::string
// compares.
bool listed_before(const FileTreeEntry& a, const FileTreeEntry& b) noexcept {
  if (a.is_dir != b.is_dir) return a.is_dir;
  return a.name < b.name;
}

// Drops every "<stem>.locales" folder listed beside a story file "<stem>.vesk". The rows
// are sorted, so the files are a sorted run after the folders.
void hide_localization_folders(std::vector<FileTreeEntry>& rows) {
  const auto first_file = std::find_if(rows.begin(), rows.end(), [](const FileTreeEntry& row) { return !row.is_dir; });
  const auto names_file = [&](std::string_view name) {
    auto found = std::lower_bound(first_file, rows.end(), name,
                                  [](const FileTreeEntry& row, std::string_view wanted) { return row.name < wanted; });
    return found != rows.end() && found->name == name;
  };
  // Rows are only flagged in this pass and removed afterwards, because removing them here would
  // upset `first_file` and the sorted run that names_file searches.
  std::vector<bool> hidden(rows.size(), false);
  bool any = false;
  for (auto it = rows.begin(); it != first_file; ++it) {
    const std::string& name = it->name;
    // The size test leaves a folder called just ".locales" alone, as it has no stem.
    // "intro.locales" goes on to look for "intro.vesk".
    if (name.size() <= LOCALES_SUFFIX.size() || !name.ends_with(LOCALES_SUFFIX)) continue;
    std::string source = name.substr(0, name.size() - LOCALES_SUFFIX.size());
    source += STORY_EXTENSION;
    if (!names_file(source)) continue;
    hidden[static_cast<std::size_t>(it - rows.begin())] = true;
    any = true;
  }
  if (!any) return;
  // A row moved onto itself would be emptied, so a kept row that has not shifted stays put.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (hidden[i]) continue;
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
}

// Appends the rows of `folder` and, after each folder among them that `expanded` names,
// that folder's rows in turn. A folder below the root that fails while listing stays
// collapsed; only the root's failure is returned.
Status append_rows(io::Io& io, std::vector<FileTreeEntry>& out, std::string_view folder, std::uint16_t depth,
                   std::span<const std::string> extensions, const PathSet& expanded) {
  BH_TRY_ASSIGN(std::vector<FileTreeEntry> level, list_tree_folder(io, folder, depth, extensions));
  for (FileTreeEntry& row : level) {
    // Decided before the row is moved away, since its path cannot be relied on afterwards. The
    // depth limit keeps depth + 1 from wrapping to 0.
    const bool open = row.is_dir && depth < MAX_DEPTH && expanded.contains(row.path);
    out.push_back(std::move(row));
    if (!open) continue;
    const std::size_t at = out.size() - 1;
    const std::size_t before = out.size();
    // A copy: appending may move the rows.
    const std::string path = out[at].path;
    if (append_rows(io, out, path, static_cast<std::uint16_t>(depth + 1), extensions, expanded)) {
      out[at].expanded = true;
    } else {
      // Drops whatever the failed folder had already added, leaving its own row in place and
      // collapsed.
      out.resize(before);
    }
  }
  return {};
}

// The set holds views into the tree's rows, so it is valid only while those rows are unchanged.
// Folders inside a collapsed one have no row, so their expanded state is not remembered.
PathSet expanded_paths(const FileTree& tree) {
  PathSet paths;
  for (const FileTreeEntry& row : tree.rows) {
    if (row.is_dir && row.expanded) paths.insert(row.path);
  }
  return paths;
}

}  // namespace

bool has_indexed_extension(std::span<const std::string> extensions, std::string_view name) noexcept {
  return std::any_of(extensions.begin(), extensions.end(),
                     [&](const std::string& extension) { return name.ends_with(extension); });
}

Result<std::vector<FileTreeEntry>> list_tree_folder(io::Io& io, std::string_view folder, std::uint16_t depth,
                                                    std::span<const std::string> extensions) {
  std::vector<FileTreeEntry> rows;
  Result<io::Dir> dir = io.open_dir(folder);
  // A folder that cannot be opened counts as empty, not as an error, so expanding it succeeds and
  // shows nothing.
  if (!dir) return rows;
  for (;;) {
    Result<std::optional<io::DirEntry>> next = io.dir_next(*dir);
    if (!next) {
      io.close_dir(*dir);
      return fail(next.error());
    }
    if (!next->has_value()) break;
    io::DirEntry& entry = **next;
    if (entry.name.starts_with('.')) continue;
    const bool is_dir = entry.kind == io::EntryKind::directory;
    if (!is_dir && !has_indexed_extension(extensions, entry.name)) continue;
    FileTreeEntry row;
    // The path is joined first because the next line moves the name out of the entry.
    row.path = io::path_join(folder, entry.name);
    row.name = std::move(entry.name);
    row.depth = depth;
    row.is_dir = is_dir;
    rows.push_back(std::move(row));
  }
  io.close_dir(*dir);
  // Sorting has to come before the hiding step, which relies on folders first and files in name
  // order.
  std::stable_sort(rows.begin(), rows.end(), listed_before);
  if (shows_story_files(extensions)) hide_localization_folders(rows);
  return rows;
}

// The level is listed in full before anything is inserted, so an error leaves the rows as they
// were. A position past the end appends. The fingerprint is not updated here; the callers do that.
Status scan_project_folder(io::Io& io, FileTree& tree, std::string_view folder, std::uint16_t depth,
                           std::size_t position) {
  BH_TRY_ASSIGN(std::vector<FileTreeEntry> level, list_tree_folder(io, folder, depth, tree.extensions));
  position = std::min(position, tree.rows.size());
  tree.rows.insert(tree.rows.begin() + static_cast<std::ptrdiff_t>(position), std::make_move_iterator(level.begin()),
                   std::make_move_iterator(level.end()));
  return {};
}

// `folder` must not view a path in this tree's rows: they are cleared before it is copied.
void file_tree_set_root(io::Io& io, FileTree& tree, std::string_view folder) {
  tree.rows.clear();
  tree.root.assign(folder);
  tree.marked.clear();
  tree.selected.reset();
  tree.drag = TreeDrag{};
  tree.status.clear();
  if (scan_project_folder(io, tree, tree.root, 0, 0)) tree.fingerprint = tree_fingerprint(tree.rows);
}

void clear_file_tree(FileTree& tree) { tree = FileTree{}; }

Status toggle_tree_dir(io::Io& io, FileTree& tree, std::size_t index) {
  if (index >= tree.rows.size() || !tree.rows[index].is_dir) return {};
  FileTreeEntry& folder = tree.rows[index];

  if (!folder.expanded) {
    // A child's depth would wrap from 65535 to 0, so a folder this deep stays collapsed.
    if (folder.depth == MAX_DEPTH) return {};
    const std::size_t before = tree.rows.size();
    // Inserting rows may reallocate them and leave `folder` dangling, so the path is copied and
    // the row is reached by index from here on.
    const std::string path = folder.path;
    BH_TRY(scan_project_folder(io, tree, path, static_cast<std::uint16_t>(tree.rows[index].depth + 1), index + 1));
    tree.rows[index].expanded = true;
    const std::size_t inserted = tree.rows.size() - before;
    // With the folder at 2 and three rows inserted, a mark on 4 becomes 7, while marks on 0 to 2
    // stay.
    for (std::size_t& mark : tree.marked) {
      if (mark > index) mark += inserted;
    }
    if (tree.selected && *tree.selected > index) *tree.selected += inserted;
    tree.fingerprint = tree_fingerprint(tree.rows);
    return {};
  }

  // Descendants are the run of deeper rows right after the folder. With depths 0, 1, 2, 1, 0 and
  // index 0, `end` is 4 and `removed` is 3.
  std::size_t end = index + 1;
  while (end < tree.rows.size() && tree.rows[end].depth > folder.depth) ++end;
  const std::size_t removed = end - index - 1;
  // Marks inside the folder go before the later ones shift. In the example above a mark on 4
  // becomes 1, which this test would wrongly erase if the shift came first.
  std::erase_if(tree.marked, [&](std::size_t mark) { return mark > index && mark < end; });
  for (std::size_t& mark : tree.marked) {
    if (mark >= end) mark -= removed;
  }
  if (tree.selected && *tree.selected > index) {
    if (*tree.selected < end) {
      tree.selected.reset();
    } else {
      *tree.selected -= removed;
    }
  }
  tree.rows.erase(tree.rows.begin() + static_cast<std::ptrdiff_t>(index + 1),
                  tree.rows.begin() + static_cast<std::ptrdiff_t>(end));
  tree.rows[index].expanded = false;
  tree.fingerprint = tree_fingerprint(tree.rows);
  return {};
}

Status rescan_file_tree(io::Io& io, FileTree& tree) {
  std::vector<std::string> marked_paths;
  // Indexes mean nothing once the rows are rebuilt, so marks and selection are carried over as
  // paths. Each mark must be a valid index here.
  for (std::size_t mark : tree.marked) marked_paths.push_back(tree.rows[mark].path);
  std::optional<std::string> selected_path;
  if (tree.selected && *tree.selected < tree.rows.size()) selected_path = tree.rows[*tree.selected].path;

  // The old rows stay alive while the new ones are listed: the expanded set views them.
  std::vector<FileTreeEntry> rows;
  Status built = append_rows(io, rows, tree.root, 0, tree.extensions, expanded_paths(tree));
  tree.marked.clear();
  tree.selected.reset();
  // The drop target is an index into the old rows, so a rescan ends a drag in progress.
  tree.drag = TreeDrag{};
  if (!built) {
    tree.rows.clear();
    return built;
  }
  tree.rows = std::move(rows);

  std::unordered_map<std::string_view, std::size_t> index_of;
  index_of.reserve(tree.rows.size());
  for (std::size_t i = 0; i < tree.rows.size(); ++i) index_of.emplace(tree.rows[i].path, i);
  // Surviving marks keep the order in which they were made; a path that is gone simply loses its
  // mark.
  for (const std::string& path : marked_paths) {
    auto found = index_of.find(path);
    if (found != index_of.end()) tree.marked.push_back(found->second);
  }
  if (selected_path) {
    auto found = index_of.find(*selected_path);
    if (found != index_of.end()) tree.selected = found->second;
  }
  tree.fingerprint = tree_fingerprint(tree.rows);
  return {};
}

std::uint64_t tree_fingerprint(std::span<const FileTreeEntry> rows) {
  std::size_t size = 0;
  // The 3 extra bytes are the folder flag and the two depth bytes, so "a.md" adds 7. The expanded
  // flag is not hashed: opening a folder with nothing to show leaves the fingerprint unchanged.
  for (const FileTreeEntry& row : rows) size += row.name.size() + 3;
  std::string stream;
  stream.reserve(size);
  for (const FileTreeEntry& row : rows) {
    stream += row.name;
    stream += static_cast<char>(row.is_dir ? 1 : 0);
    stream += static_cast<char>(row.depth & 0xFF);
    stream += static_cast<char>(row.depth >> 8);
  }
  return io::wyhash(stream);
}

// Builds its rows with the same append_rows as a rescan, into a separate list, so the tree stays
// untouched and the two results can be compared directly.
Result<std::uint64_t> disk_fingerprint(io::Io& io, const FileTree& tree) {
  std::vector<FileTreeEntry> rows;
  rows.reserve(tree.rows.size());
  BH_TRY(append_rows(io, rows, tree.root, 0, tree.extensions, expanded_paths(tree)));
  return tree_fingerprint(rows);
}

std::optional<std::string> take_tree_drop_target(FileTree& tree) {
  if (!tree.drag.dragging) return std::nullopt;
  // Copied out before the drag state is reset. The row's kind is not checked here, so whoever sets
  // drop_target must choose a folder row.
  const std::optional<std::size_t> target = tree.drag.drop_target;
  tree.drag = TreeDrag{};
  if (target && *target < tree.rows.size()) return tree.rows[*target].path;
  return tree.root;
}

bool is_marked(const FileTree& tree, std::size_t index) noexcept {
  return std::find(tree.marked.begin(), tree.marked.end(), index) != tree.marked.end();
}

// `path` must not view one of the tree's own rows, since expanding folders moves them. Folders
// opened before a failure stay open.
bool reveal_tree_path(io::Io& io, FileTree& tree, std::string_view path) {
  const auto row_of = [&tree](std::string_view wanted) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < tree.rows.size(); ++i) {
      if (tree.rows[i].path == wanted) return i;
    }
    return std::nullopt;
  };
  tree.marked.clear();
  tree.selected.reset();
  // The separator test keeps sibling names apart: with root "/p/book", "/p/bookends/a.vesk" has
  // "e" where "/" is needed. The size test before it keeps that index in range.
  if (tree.root.empty() || !path.starts_with(tree.root) || path.size() <= tree.root.size() ||
      path[tree.root.size()] != '/') {
    return false;
  }
  // Each folder between the root and the file, outermost first.
  for (std::size_t slash = path.find('/', tree.root.size() + 1); slash != std::string_view::npos;
       slash = path.find('/', slash + 1)) {
    const std::optional<std::size_t> folder = row_of(path.substr(0, slash));
    if (!folder) return false;
    // Toggling a folder that is already open would collapse it, hence the check first.
    if (!tree.rows[*folder].expanded && !toggle_tree_dir(io, tree, *folder)) return false;
  }
  const std::optional<std::size_t> row = row_of(path);
  if (!row) return false;
  tree.marked.assign(1, *row);
  tree.selected = *row;
  return true;
}

}  // namespace bh::project
