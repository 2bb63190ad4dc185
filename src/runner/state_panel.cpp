// The State panel's saves: listing, loading, reverting, writing, and making new ones.

#include "runner/state_panel.h"

#include <algorithm>
#include <numeric>

#include "io/file_util.h"
#include "io/paths.h"
#include "runner/saves_folder.h"
#include "runner/state_rows.h"

namespace bh::runner {

namespace {

constexpr std::string_view SAVE_FILE_SUFFIX = ".json";

// The last path component, trailing separators ignored, "/" and "\" both separators.
std::string_view file_name_of(std::string_view path) noexcept {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// Whether `path` lies inside the folder `root`: it begins with the root's bytes, followed
// by a separator or nothing (a sibling folder whose name merely begins the same does not).
bool lies_under(std::string_view path, std::string_view root) noexcept {
  while (root.size() > 1 && (root.back() == '/' || root.back() == '\\')) root.remove_suffix(1);
  if (!path.starts_with(root)) return false;
  // After the loop the root can end in a separator only when it is a single character, such as
  // "/". The matched prefix then already includes the separator, so whatever follows lies inside.
  if (path.size() == root.size() || root.back() == '/' || root.back() == '\\') return true;
  return path[root.size()] == '/' || path[root.size()] == '\\';
}

void fail_status(StatePanel& panel, std::string_view prefix, Error error) {
  set_state_status(panel, std::string(prefix) + std::string(error_name(error)), true);
}

// The first "<prefix><n>.json" in the saves folder, n from 1, that no file has.
std::string first_free_save(StatePanel& panel, std::string_view folder, std::string_view prefix, std::uint64_t& n) {
  // `n` belongs to the caller and is left at the number found, so a later call resumes there
  // instead of starting at 1. With "untitled-1.json" and "untitled-2.json" present, it ends at 3.
  for (;; ++n) {
    std::string path = io::path_join(folder, std::string(prefix) + std::to_string(n) + std::string(SAVE_FILE_SUFFIX));
    if (!panel.io->access(path).ok()) return path;
  }
}

// The saves folder, made as the project's own folder when missing.
Status make_saves_folder(StatePanel& panel) {
  // Needs saves_root to be set; both callers return early without one.
  return io::make_path_within(*panel.io, *panel.saves_root, saves_folder(*panel.saves_root), io::LogScope::vesk);
}

// Writes `bytes` as a new save named "<prefix><n>.json" (the first free n) and shows it.
// A name taken between the look and the write moves on to the next n.
Status write_new_save(StatePanel& panel, std::string_view prefix, std::string_view bytes) {
  const std::string folder = saves_folder(*panel.saves_root);
  for (std::uint64_t n = 1;; ++n) {
    std::string path = first_free_save(panel, folder, prefix, n);
    Status written =
        io::write_file_within(*panel.io, *panel.saves_root, path, bytes, io::LogScope::vesk, io::WriteTarget::new_file);
    // The new_file target reports a taken name instead of overwriting it. Going round the loop
    // raises n, so the same name is not tried twice; any other error ends the attempt.
    if (!written.ok() && written.error() == Error::PathAlreadyExists) continue;
    BH_TRY(written);
    // The list is refreshed first so that it already holds the new save when that save is shown.
    // Loading drops the document shown before, along with its unwritten edits.
    list_saves(panel);
    load_save_into_state_panel(panel, path);
    return {};
  }
}

}  // namespace

void set_state_status(StatePanel& panel, std::string text, bool is_error) {
  panel.status = std::move(text);
  panel.status_is_error = is_error;
}

void report_create_failure(StatePanel& panel, Error error) { fail_status(panel, "Create failed: ", error); }

void report_copy_failure(StatePanel& panel, Error error) { fail_status(panel, "Copy failed: ", error); }

// Keeps its own copy of the root. The list is refreshed in every case, while the loaded save
// stays, edits included, if its path lies under the new root.
void set_saves_root(StatePanel& panel, std::optional<std::string_view> root) {
  panel.saves_root = root ? std::optional<std::string>(*root) : std::nullopt;
  list_saves(panel);
  if (!panel.loaded_path) return;
  if (panel.saves_root && lies_under(*panel.loaded_path, *panel.saves_root)) return;
  unload_state_save(panel);
  // unload_state_save keeps the path, so it has to be cleared separately here.
  panel.loaded_path.reset();
}

// Fills save_paths and save_names in step: the same index means the same save in both. They are
// cleared first, so without a root or a readable folder both end up empty.
void list_saves(StatePanel& panel) {
  panel.save_paths.clear();
  panel.save_names.clear();
  if (!panel.saves_root) return;
  const std::string folder = saves_folder(*panel.saves_root);
  auto opened = panel.io->open_dir(folder);
  if (!opened.ok()) return;
  io::Dir dir = *opened;
  std::vector<std::string> names;
  for (;;) {
    auto next = panel.io->dir_next(dir);
    // An error while reading ends the listing like the end of the folder does, and the names found
    // so far are kept.
    if (!next.ok() || !next->has_value()) break;
    const io::DirEntry& entry = **next;
    if (entry.kind != io::EntryKind::file || !entry.name.ends_with(SAVE_FILE_SUFFIX)) continue;
    names.push_back(entry.name);
  }
  panel.io->close_dir(dir);
  std::vector<std::size_t> order(names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  auto stem = [&](std::size_t i) {
    // The subtraction cannot wrap, since only names ending in the suffix were collected.
    return std::string_view(names[i]).substr(0, names[i].size() - SAVE_FILE_SUFFIX.size());
  };
  // Sorting goes by the name without its suffix, which differs from sorting file names: "a" comes
  // before "a-b", but "a-b.json" comes before "a.json" because "-" sorts below ".".
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return stem(a) < stem(b); });
  for (std::size_t i : order) {
    panel.save_paths.push_back(io::path_join(folder, names[i]));
    panel.save_names.emplace_back(stem(i));
  }
}

void state_save_written(StatePanel& panel, std::string_view path) {
  list_saves(panel);
  // Shows the new contents only when this save is the loaded one and has no unwritten edits; a
  // dirty document is kept as it is.
  if (panel.loaded_path == path && panel.document && !panel.dirty) load_save_into_state_panel(panel, path);
}

// Drops what was derived from the save but keeps loaded_path, so revert_state_save can still read
// the file again.
void unload_state_save(StatePanel& panel) {
  panel.document.reset();
  panel.rows.clear();
  panel.expanded.clear();
  panel.editing_row.reset();
  panel.dirty = false;
}

void load_save_into_state_panel(StatePanel& panel, std::string_view path) {
  std::string target(path);  // `path` may be the panel's own text
  unload_state_save(panel);
  // Set before reading, so a failed load still remembers its file for a revert. The document is
  // then empty, which keeps write_state_panel_save from writing over that file.
  panel.loaded_path = target;
  auto text = io::read_regular_file(*panel.io, target);
  if (!text.ok()) return fail_status(panel, "Failed to read save: ", text.error());
  auto tree = SaveTree::parse(*text);
  if (!tree.ok()) return fail_status(panel, "Invalid JSON: ", tree.error());
  panel.document = std::move(tree).value();
  set_state_status(panel, "Loaded '" + std::string(file_name_of(target)) + "'", false);
  rebuild_state_rows(panel);
}

void revert_state_save(StatePanel& panel) {
  if (!panel.loaded_path) return;
  std::string path = *panel.loaded_path;
  load_save_into_state_panel(panel, path);
}

void write_state_panel_save(StatePanel& panel) {
  if (!panel.loaded_path || !panel.document) return;
  std::string text;
  panel.document->write(text);
  // A save is written only inside the open project's saves folder.
  const Status written =
      panel.saves_root
          ? io::write_file_within(*panel.io, *panel.saves_root, *panel.loaded_path, text, io::LogScope::vesk)
          : Status(fail(Error::InvalidPath));
  if (!written.ok()) {
    // Keeps the path and the error for whoever handles the failed save. The dirty mark stays set,
    // so the edits still count as unwritten.
    panel.failed_save = FailedSave{*panel.loaded_path, written.error()};
    return fail_status(panel, "Write failed: ", written.error());
  }
  panel.dirty = false;
  list_saves(panel);  // the file may have been removed since it was listed
  set_state_status(panel, "Saved '" + std::string(file_name_of(*panel.loaded_path)) + "'.", false);
}

void create_new_save(StatePanel& panel) {
  if (!panel.saves_root) return set_state_status(panel, "Open a project first.", true);
  if (Status made = make_saves_folder(panel); !made.ok()) {
    return report_create_failure(panel, made.error());
  }
  // "{}" is the smallest document that can be edited afterwards: set_save_value stores values only
  // under an object root.
  if (Status written = write_new_save(panel, "untitled-", "{}"); !written.ok()) {
    report_create_failure(panel, written.error());
  }
}

void copy_current_save(StatePanel& panel) {
  if (!panel.saves_root) return;
  if (!panel.loaded_path) return set_state_status(panel, "Load a save first.", true);
  // The copy is taken from the file, not from the panel's document, so unwritten edits are not
  // part of it. Reading comes first, so an unreadable source fails before any folder is made.
  auto bytes = io::read_regular_file(*panel.io, *panel.loaded_path);
  if (!bytes.ok()) return fail_status(panel, "Read source: ", bytes.error());
  const std::string stem(io::path_stem(file_name_of(*panel.loaded_path)));
  if (Status made = make_saves_folder(panel); !made.ok()) {
    return report_copy_failure(panel, made.error());
  }
  // A copy of "act1.json" becomes "act1-copy-1.json", or the next free number after it.
  if (Status written = write_new_save(panel, stem + "-copy-", *bytes); !written.ok()) {
    report_copy_failure(panel, written.error());
  }
}

// The panel keeps the pointer, not a copy, so the index must stay alive until another one is set.
// Rows already shown are rebuilt against the new index; without a document there are none to
// rebuild.
void set_state_symbol_index(StatePanel& panel, const analysis::SymbolIndex* index) {
  panel.symbol_index = index;
  if (panel.document) rebuild_state_rows(panel);
}

std::optional<StatePlaceholder> state_panel_placeholder(const StatePanel& panel) noexcept {
  if (!panel.loaded_path) {
    // The missing root is tested first because the list of names is empty then too, and the
    // message about an empty folder would be shown instead.
    const std::string_view second = !panel.saves_root         ? "Open a project to view saves."
                                    : panel.save_names.empty() ? "No saves in .brackle/saves/ yet."
                                                               : "";
    return StatePlaceholder{"Pick a save above to inspect globals.", second};
  }
  if (panel.rows.empty()) return StatePlaceholder{"No globals found in project.", std::nullopt};
  return std::nullopt;
}

}  // namespace bh::runner
