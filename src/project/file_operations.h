#pragma once
// What the file context menu and dragging in the file tree do on disk: new files and
// folders, rename, duplicate, delete, moving entries into another folder, and revealing
// an entry in the system's file manager. The prompts and confirmations belong to the
// application; these take the typed name and return the message the user is shown when
// it is refused.
//
// A typed name never leaves its folder: an empty name, "." or "..", or one holding "/",
// "\" or NUL is refused. Nothing here replaces an existing entry: new files are created
// exclusively, renames and moves fail when the target name is taken, and a duplicate
// takes the first free name. Deleting a folder removes what lies inside it but never
// follows a symbolic link: the link goes, its target stays.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/io.h"
#include "io/result.h"

namespace bh::project {

// The prompts' texts.
inline constexpr std::string_view NEW_FILE_PROMPT = "New file name:";
inline constexpr std::string_view NEW_FOLDER_PROMPT = "New folder name:";
inline constexpr std::string_view RENAME_PROMPT = "Rename:";
inline constexpr std::string_view INVALID_NAME_MESSAGE =
    "A name cannot be empty, \".\" or \"..\", or contain \"/\" or \"\\\".";

// The entry's name: its last component, "/" and "\" both separating, trailing separators
// ignored.
std::string_view entry_name(std::string_view path) noexcept;
// The folder that holds the entry; empty when the path has one component only.
std::string_view entry_parent(std::string_view path) noexcept;

// The message that refuses a typed name, or none when the name can be used.
std::optional<std::string> refuse_typed_name(std::string_view name);

// Where "New File" and "New Folder" create their entry: the target itself when it is a
// folder, else the folder holding it; none when it has no folder.
std::optional<std::string> new_entry_parent(io::Io& io, std::string_view target);

// What a typed name did. `path` is the entry made or renamed to; both are empty when
// nothing changed: a refusal of the name has its `message`, a failure of the disk its
// `error`, and a rename to the same name neither.
struct EntryChange {
  std::string path;
  std::string message;  // the refusal shown to the user
  std::optional<Error> error;
  bool changed() const noexcept { return !path.empty(); }
};

// The line the file tree shows when an operation on an entry failed on the disk:
// `<operation> "<name>" failed: <Error>`, such as `Delete "notes" failed: AccessDenied`.
std::string entry_failure_status(std::string_view operation, std::string_view path, Error error);

// The file name a typed name gives: `default_extension` is added when it holds no ".".
std::string new_file_name(std::string_view typed, std::string_view default_extension);
// Creates an empty file in `parent`; an existing name is refused, never truncated.
EntryChange create_new_file(io::Io& io, std::string_view parent, std::string_view typed,
                            std::string_view default_extension);
EntryChange create_new_folder(io::Io& io, std::string_view parent, std::string_view typed);
// Renames the entry within its folder; a taken name is refused.
EntryChange rename_entry(io::Io& io, std::string_view path, std::string_view typed);

// Copies a file beside itself as stem + "_copy" + extension (the extension being the name
// from its last "."), or "_copy2", "_copy3"... when that name is taken. The copy is
// written whole under a temporary name first, so it never appears half-written. The new
// path, or none for a folder or any failure (no temporary file is left).
std::optional<std::string> duplicate_file(io::Io& io, std::string_view path);

// Deletes a file or link, or a folder with everything in it.
Status delete_entry(io::Io& io, std::string_view path);

// The confirmation's message: "Delete \"<name>\"?", or "Delete this item?" for a name too
// long to quote (over 245 bytes).
std::string delete_confirmation_message(std::string_view path);

struct MovedEntry {
  std::string from;
  std::string to;
};
// Moves each entry into `destination` under its own name, in order. An entry already in
// that folder, a folder moved into itself, a taken name and any other failure are
// skipped. The moves that happened, in order.
std::vector<MovedEntry> move_entries(io::Io& io, std::span<const std::string> paths, std::string_view destination);

// Opens the folder holding the entry in the system file manager ("xdg-open" with the
// folder as its one argument, no shell) and waits for the opener to exit. A failure to
// start it is logged as "reveal: spawn xdg-open failed: <Error>" (error, scope actions), a
// failure while waiting as "reveal: xdg-open wait failed: <Error>" (warning). The failure
// to start it is returned (FileNotFound when there is no such program), so the user can be
// told; once it started, the reveal counts as done.
Status reveal_in_file_manager(io::Io& io, std::string_view path);

}  // namespace bh::project
