/*
 * Makes, renames, copies, moves and deletes entries on disk, each function working from its
 * arguments alone and keeping nothing between calls. A typed name passes refuse_typed_name, is
 * joined to its folder and reaches an io call that fails when the name is taken; refused, made or
 * not_made then shapes the outcome as an EntryChange. Operations without a typed name report
 * through a Status, an optional path or a list of moves. The file tree's rows are not touched here
 * and have to be brought up to date separately.
 */
#include "project/file_operations.h"

#include <fmt/format.h>

#include "io/file_util.h"
#include "io/log.h"
#include "io/paths.h"
#include "lang/source_path.h"
#include "project/project_paths.h"
#include "project/state_files.h"

namespace bh::project {

namespace {

using io::LogScope;

// "Delete \"" + name + "\"?" and its terminator fill a 256-byte message at most.
constexpr std::size_t LONGEST_QUOTED_NAME = 245;
// Far more copies of one file than anyone makes; the search for a free name ends there.
constexpr int MAX_COPY_NUMBER = 10000;

constexpr std::string_view REVEAL_PROGRAM = "xdg-open";

std::string taken_message(std::string_view name) { return fmt::format("\"{}\" already exists.", name); }

// At most one of path, message and error is filled in an EntryChange. changed() looks at the path
// alone, so a refusal must leave it empty.
EntryChange refused(std::string message) {
  EntryChange change;
  change.message = std::move(message);
  return change;
}

EntryChange made(std::string path) {
  EntryChange change;
  change.path = std::move(path);
  return change;
}

// A name already taken is refused; any other error is the disk's.
EntryChange not_made(Error error, std::string_view name) {
  if (error == Error::PathAlreadyExists) return refused(taken_message(name));
  EntryChange change;
  change.error = error;
  return change;
}

}  // namespace

std::string_view entry_name(std::string_view path) noexcept { return lang::source_base_name(path); }

std::string_view entry_parent(std::string_view path) noexcept { return lang::source_folder_part(path); }

std::optional<std::string> refuse_typed_name(std::string_view name) {
  if (io::is_safe_file_name(name)) return std::nullopt;
  return std::string(INVALID_NAME_MESSAGE);
}

// A path_info that fails is treated like a plain file, so a target that has just vanished still
// gives the folder it was in. "book/intro.vesk" gives "book"; "intro.vesk" alone gives none.
std::optional<std::string> new_entry_parent(io::Io& io, std::string_view target) {
  Result<io::PathInfo> info = io.path_info(target);
  if (info && info->kind == io::EntryKind::directory) return std::string(target);
  std::string_view parent = entry_parent(target);
  if (parent.empty()) return std::nullopt;
  return std::string(parent);
}

// With ".vesk" as the default, "intro" becomes "intro.vesk", while "intro.txt" and even "intro."
// stay as typed.
std::string new_file_name(std::string_view typed, std::string_view default_extension) {
  std::string name(typed);
  if (typed.find('.') == std::string_view::npos) name += default_extension;
  return name;
}

EntryChange create_new_file(io::Io& io, std::string_view parent, std::string_view typed,
                            std::string_view default_extension) {
  // The check comes before the extension is added; otherwise an empty entry would pass as a file
  // named just ".vesk".
  if (std::optional<std::string> message = refuse_typed_name(typed)) return refused(std::move(*message));
  const std::string name = new_file_name(typed, default_extension);
  std::string path = io::path_join(parent, name);
  Result<io::File> file = io.create_file(path, io::CreateMode::exclusive);
  // The message quotes the completed name: typing "intro" beside an existing "intro.vesk" reports
  // "intro.vesk" as taken.
  if (!file) return not_made(file.error(), name);
  file->close();
  return made(std::move(path));
}

EntryChange create_new_folder(io::Io& io, std::string_view parent, std::string_view typed) {
  if (std::optional<std::string> message = refuse_typed_name(typed)) return refused(std::move(*message));
  std::string path = io::path_join(parent, typed);
  Status status = io.make_dir(path);
  if (!status) return not_made(status.error(), typed);
  return made(std::move(path));
}

EntryChange rename_entry(io::Io& io, std::string_view path, std::string_view typed) {
  if (std::optional<std::string> message = refuse_typed_name(typed)) return refused(std::move(*message));
  // This must come before the rename: the entry itself holds the name, so a rename that refuses to
  // replace would find it taken.
  if (typed == entry_name(path)) return {};
  std::string target = io::path_join(entry_parent(path), typed);
  Status status = io.rename_no_replace(path, target);
  if (!status) return not_made(status.error(), typed);
  return made(std::move(target));
}

std::optional<std::string> duplicate_file(io::Io& io, std::string_view path) {
  Result<std::string> content = io::read_regular_file(io, path);
  if (!content) return std::nullopt;
  const std::string_view name = entry_name(path);
  // Only the last dot splits the name, so "a.tar.gz" is copied as "a.tar_copy.gz". In ".vesk" the
  // stem is empty and the copy is "_copy.vesk".
  const std::size_t dot = name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
  const std::string_view parent = entry_parent(path);
  for (int number = 1; number <= MAX_COPY_NUMBER; ++number) {
    const std::string copy = number == 1 ? fmt::format("{}_copy{}", stem, extension)
                                         : fmt::format("{}_copy{}{}", stem, number, extension);
    std::string target = io::path_join(parent, copy);
    // This look only saves needless writes. A path_info that fails for any reason lets the name
    // through, and the new_file write below settles whether it is free.
    if (io.path_info(target)) continue;
    Status written = io::write_file_atomic(io, target, *content, LogScope::project, io::WriteTarget::new_file);
    if (written) return target;
    // Taken between the look and the write: the next number.
    if (written.error() != Error::PathAlreadyExists) return std::nullopt;
  }
  return std::nullopt;
}

// Works depth first: children go before their folder. Each level closes its handle before
// descending, so open handles do not pile up with nesting.
Status delete_entry(io::Io& io, std::string_view path) {
  BH_TRY_ASSIGN(io::PathInfo info, io.path_info(path));
  if (info.kind != io::EntryKind::directory) return io.delete_file(path);

  // The names are read first and the folder closed before anything in it goes, since a
  // listing that changes under it may skip entries.
  std::vector<io::DirEntry> entries;
  BH_TRY_ASSIGN(io::Dir dir, io.open_dir(path));
  for (;;) {
    Result<std::optional<io::DirEntry>> next = io.dir_next(dir);
    if (!next) {
      io.close_dir(dir);
      return fail(next.error());
    }
    if (!next->has_value()) break;
    entries.push_back(std::move(**next));
  }
  io.close_dir(dir);

  // Starts as success and keeps the first error. A child that fails does not stop its siblings
  // from being deleted.
  Status first_failure;
  for (const io::DirEntry& entry : entries) {
    const std::string child = io::path_join(path, entry.name);
    Status removed = entry.kind == io::EntryKind::directory ? delete_entry(io, child) : io.delete_file(child);
    if (!removed && first_failure) first_failure = removed;
  }
  // A child that could not be deleted still fills the folder, so its error is returned and the
  // folder is left in place.
  BH_TRY(first_failure);
  return io.delete_dir(path);
}

std::string entry_failure_status(std::string_view operation, std::string_view path, Error error) {
  return fmt::format("{} \"{}\" failed: {}", operation, entry_name(path), error_name(error));
}

std::string delete_confirmation_message(std::string_view path) {
  const std::string_view name = entry_name(path);
  // The size counts bytes, not characters. The fixed text takes 10 bytes and the terminator 1, so
  // 245 + 11 = 256 just fits, and a name of 246 bytes gets the general question.
  if (name.size() > LONGEST_QUOTED_NAME) return "Delete this item?";
  return fmt::format("Delete \"{}\"?", name);
}

// Order matters when a folder and something inside it are both given. With "a" before "a/b", the
// second path is gone once "a" has moved, so it is skipped and travels inside "a". With "a/b"
// first, both land side by side in the destination.
std::vector<MovedEntry> move_entries(io::Io& io, std::span<const std::string> paths, std::string_view destination) {
  std::vector<MovedEntry> moved;
  for (const std::string& path : paths) {
    const std::string_view name = entry_name(path);
    if (name.empty() || entry_parent(path) == destination) continue;
    // A folder cannot go inside itself.
    if (path_is_within(destination, path)) continue;
    std::string target = io::path_join(destination, name);
    if (!io.rename_no_replace(path, target)) continue;
    moved.push_back({path, std::move(target)});
  }
  return moved;
}

Status reveal_in_file_manager(io::Io& io, std::string_view path) {
  std::string folder(entry_parent(path));
  if (folder.empty()) folder = ".";
  // The opener reads a leading "-" as an option; a relative folder is spelled from ".".
  if (!io::path_is_absolute(folder) && folder != ".") folder = io::path_join(".", folder);
  const std::string argv[] = {std::string(REVEAL_PROGRAM), std::move(folder)};
  Result<io::Process> process = io.spawn_process(argv);
  if (!process) {
    io::log_error(LogScope::actions, "reveal: spawn {} failed: {}", REVEAL_PROGRAM, error_name(process.error()));
    return fail(process.error());
  }
  // This blocks until the opener exits. The exit code is not examined, so an opener that starts
  // and then reports a failure still counts as done.
  Result<int> waited = io.wait_process(*process);
  if (!waited) {
    io::log_warning(LogScope::actions, "reveal: {} wait failed: {}", REVEAL_PROGRAM, error_name(waited.error()));
  }
  return {};
}

}  // namespace bh::project
