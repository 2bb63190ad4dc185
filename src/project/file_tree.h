#pragma once
// The sidebar's file tree: one model for the Files view (the project folder, story files
// only) and the Actors and Locations views (the notes folders inside `.brackle`, Markdown
// notes only). The rows are a flat list in display order: a folder's children follow it
// directly while it is expanded. The interface draws `rows` as they stand; the event
// handler writes the marks, the selection and the drag state.
//
// Listing a folder reads names only, never file contents: folders first, then the other
// entries, each group by name compared as unsigned bytes (a prefix first). Names beginning
// with "." are hidden, and in a story-file view a folder "intro.locales" is hidden beside
// "intro.vesk" (it holds that file's localization tables). A symbolic link is never
// listed as a folder, so no listing walks through one.
//
// The fingerprint is the one digest of what the tree shows: the periodic check computes
// it for the tree as the disk would give it now and rescans only when it differs.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/io.h"
#include "io/result.h"

namespace bh::project {

struct FileTreeEntry {
  std::string name;         // the entry's name in its folder
  std::string path;         // the parent folder joined with the name
  std::uint16_t depth = 0;  // 0 for entries directly in the root
  bool is_dir = false;
  bool expanded = false;  // folders only; new rows are collapsed
  friend bool operator==(const FileTreeEntry&, const FileTreeEntry&) = default;
};

// A drag of the marked rows, kept by the event handler while the button is held.
struct TreeDrag {
  std::optional<std::size_t> drop_target;  // the row under the pointer that would receive them
  float press_x = 0;
  float press_y = 0;
  bool dragging = false;
  // Set by a press on a row, the only press a drag may start from: a button held since a
  // press anywhere else (a toolbar button, another view) never drags the marked rows.
  bool armed = false;
};

struct FileTree {
  std::vector<FileTreeEntry> rows;
  std::string root;  // the folder shown at depth 0; empty while no tree is shown
  // Indexes into `rows` in the order they were marked, each once: the rows a drag moves.
  // Marks and the selection follow their rows when rows are inserted or removed.
  std::vector<std::size_t> marked;
  std::optional<std::size_t> selected;
  std::optional<std::string> title;     // the sidebar header's text
  std::vector<std::string> extensions;  // the names listed besides folders
  TreeDrag drag;
  std::uint64_t fingerprint = 0;  // of `rows`, as `tree_fingerprint` computes it
  // A line about the last file operation that failed, shown in a band at the tree's
  // foot; empty shows none. A new root empties it.
  std::string status;
};

// The Files view shows story files; the Actors and Locations views show notes.
inline constexpr std::string_view STORY_EXTENSION = ".vesk";
inline constexpr std::string_view NOTE_EXTENSION = ".md";

// True when the name ends with one of the extensions, byte for byte; an empty extension
// matches every name.
bool has_indexed_extension(std::span<const std::string> extensions, std::string_view name) noexcept;

// The folder's visible entries as rows at `depth`, sorted. A folder that cannot be opened
// has none; an error while listing it is returned.
Result<std::vector<FileTreeEntry>> list_tree_folder(io::Io& io, std::string_view folder, std::uint16_t depth,
                                                    std::span<const std::string> extensions);
// Inserts the folder's visible entries at `position` in the rows. The marks and the
// selection are the caller's to move.
Status scan_project_folder(io::Io& io, FileTree& tree, std::string_view folder, std::uint16_t depth,
                           std::size_t position);

// Replaces the whole tree by the first level of `folder`: no marks, no selection, no
// status, a fresh fingerprint. The extensions and the title stay as they are.
void file_tree_set_root(io::Io& io, FileTree& tree, std::string_view folder);
// Empties the tree: no root, rows, marks, selection, title or filter.
void clear_file_tree(FileTree& tree);

// Expands a collapsed folder row (its entries inserted after it) or collapses an expanded
// one (its visible descendants removed, with their marks; a selection among them is
// cleared). Marks and the selection after the folder keep naming the same rows, and the
// fingerprint follows the rows. An index out of range or a row that is no folder changes
// nothing.
Status toggle_tree_dir(io::Io& io, FileTree& tree, std::size_t index);

// Rebuilds the rows from disk, opening again every folder that was expanded and keeping
// the marks and the selection on the rows whose paths still exist. On a failure the tree
// is left empty and the error is returned.
Status rescan_file_tree(io::Io& io, FileTree& tree);

// The Wyhash (seed 0) of one stream holding, for each row in order, its name, one byte 1
// for a folder or 0, and its depth as two little-endian bytes.
std::uint64_t tree_fingerprint(std::span<const FileTreeEntry> rows);
// The fingerprint the tree would have if it were rebuilt from disk now: the same filters
// and order, the root and every folder that is expanded now.
Result<std::uint64_t> disk_fingerprint(io::Io& io, const FileTree& tree);

// Ends a drag: none when no drag is in progress; otherwise the folder to drop into (the
// drop-target row's path, or the root when there is no valid target), and the drag state
// is cleared.
std::optional<std::string> take_tree_drop_target(FileTree& tree);

bool is_marked(const FileTree& tree, std::size_t index) noexcept;

// Shows the file at `path` as the one chosen row: the collapsed folders above it (inside
// the root) are expanded, and its row becomes the selection and the only mark. A path the
// tree cannot show leaves nothing selected or marked. True when the row was found.
bool reveal_tree_path(io::Io& io, FileTree& tree, std::string_view path);

}  // namespace bh::project
