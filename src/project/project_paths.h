#pragma once
// The path rules of the workspace: where a project keeps its state (the `.brackle` folder
// directly inside the project root), how a tab is titled, which documents are story
// sources or Markdown, which are built in, and a file's path relative to the project.
// Paths are compared byte for byte everywhere; nothing here touches the disk.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bh::project {

// The folder whose presence makes its parent a project.
inline constexpr std::string_view PROJECT_MARKER = ".brackle";
// The prefix of the built-in documents' paths ("__builtin:syntax.md").
inline constexpr std::string_view BUILTIN_PREFIX = "__builtin:";

// `root`/.brackle/`name`, or the marker folder itself for an empty name.
std::string brackle_path(std::string_view root, std::string_view name = {});

// A built-in document: at least ten bytes, the first ten "__builtin:". Never saved, never
// remembered in workspace.json, never in the source cache.
bool is_builtin_path(std::string_view path) noexcept;
// A story source: the path ends in ".vesk", compared case-sensitively.
bool is_story_path(std::string_view path) noexcept;

// How the editor pane treats a document: highlighted as Vesk, as Markdown (only its fenced
// code), or as plain text.
enum class DocumentLanguage : std::uint8_t { none, vesk, markdown };
DocumentLanguage language_for_path(std::string_view path) noexcept;

// The title of a file tab: the text after the last "/" or "\" once trailing separators are
// dropped; empty for an empty path or one made only of separators.
std::string_view tab_title(std::string_view path) noexcept;

// True when `path` names the entry `entry` itself or anything inside it ("/" or "\"
// following `entry`): "/p/a" holds "/p/a/b.vesk" but not "/p/ab.vesk".
bool path_is_within(std::string_view path, std::string_view entry) noexcept;
// The path of `path` after an entry moved from `from` to `to`: `to` for the entry itself,
// `to` + the rest for anything inside it ("/" or "\" after `from`), none for any other
// path.
std::optional<std::string> moved_path(std::string_view path, std::string_view from, std::string_view to);

// `path` relative to the project `root`, both folded first ("." and ".." resolved,
// separators collapsed): "/p/a/b.vesk" against "/p/c" gives "../a/b.vesk"; a path equal to
// the root gives the empty text. When one is absolute and the other not, `path` comes back
// as given.
std::string project_relative_path(std::string_view path, std::string_view root);

// How the project's state files (bookmarks, workspace) store a file's path, so that a
// copied or moved project still names its own files: the part after `root` and its
// separator when the path lies below the root, else the whole path (which the reader
// drops: see below).
std::string_view stored_project_path(std::string_view path, std::string_view root) noexcept;
// The file a stored path names, which is always inside the project: the stored path ("\"
// read as "/") joined to `root` and folded ("." and ".." resolved, separators collapsed),
// then spelled below `root` as given. None when the folded path leaves the root or is the
// root itself: "../x", "a/../../x", an absolute path elsewhere (earlier versions wrote
// absolute paths, and one inside this root is still read), a drive-letter path. A project
// copied from another folder thus never names, and so never writes into, the folder it
// came from.
std::optional<std::string> resolve_stored_project_path(std::string_view stored, std::string_view root);

}  // namespace bh::project
