/*
 * Decides what a path means from its text alone: its kind from a fixed prefix or ending,
 * containment from a prefix that stops at a separator. The stored form is a pair of steps:
 * stored_project_path cuts the root off a path below it, and resolve_stored_project_path joins the
 * root on again, folds the result and accepts it only if it still lies below the root. Callers
 * must therefore expect no path back from the second step.
 */
#include "project/project_paths.h"

#include "io/paths.h"
#include "lang/source_path.h"

namespace bh::project {

namespace {

bool is_separator(char c) noexcept { return c == '/' || c == '\\'; }

// A path that names its file wherever it is read: a separator first, or a drive letter,
// a colon and a separator. A drive letter without the separator is relative to that drive.
bool is_absolute_anywhere(std::string_view path) noexcept {
  if (!path.empty() && is_separator(path.front())) return true;
  // The length test guards the reads of path[1] and path[2]: "C:" is too short and "C:x" has no
  // separator, so neither counts, while "C:/x" does.
  const bool letter = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return letter && path[1] == ':' && is_separator(path[2]);
}

}  // namespace

std::string brackle_path(std::string_view root, std::string_view name) {
  std::string marker = io::path_join(root, PROJECT_MARKER);
  return name.empty() ? marker : io::path_join(marker, name);
}

bool is_builtin_path(std::string_view path) noexcept { return path.starts_with(BUILTIN_PREFIX); }

bool is_story_path(std::string_view path) noexcept { return path.ends_with(".vesk"); }

DocumentLanguage language_for_path(std::string_view path) noexcept {
  if (path.ends_with(".vesk")) return DocumentLanguage::vesk;
  if (path.ends_with(".md")) return DocumentLanguage::markdown;
  return DocumentLanguage::none;
}

std::string_view tab_title(std::string_view path) noexcept { return lang::source_base_name(path); }

bool path_is_within(std::string_view path, std::string_view entry) noexcept {
  // Every text starts with the empty one, so without this test an empty entry would hold any path
  // that begins with a separator.
  if (entry.empty() || !path.starts_with(entry)) return false;
  return path.size() == entry.size() || path[entry.size()] == '/' || path[entry.size()] == '\\';
}

std::optional<std::string> moved_path(std::string_view path, std::string_view from, std::string_view to) {
  if (!path_is_within(path, from)) return std::nullopt;
  std::string moved(to);
  moved += path.substr(from.size());
  return moved;
}

std::string project_relative_path(std::string_view path, std::string_view root) {
  if (io::path_is_absolute(path) != io::path_is_absolute(root)) return std::string(path);
  std::string relative = lang::relative_source_path(io::path_normalize(root), io::path_normalize(path));
  if (relative == ".") relative.clear();
  return relative;
}

std::string_view stored_project_path(std::string_view path, std::string_view root) noexcept {
  // At least one byte must follow the separator: "/p/" against "/p" comes back whole, never as an
  // empty stored path.
  if (!root.empty() && path.size() > root.size() + 1 && path.starts_with(root) && is_separator(path[root.size()])) {
    return path.substr(root.size() + 1);
  }
  return path;
}

std::optional<std::string> resolve_stored_project_path(std::string_view stored, std::string_view root) {
  if (root.empty()) return std::nullopt;
  const std::string path = io::normalize_separators(stored);
  // A drive-letter path is absolute where it was written and names nothing here.
  if (is_absolute_anywhere(path) && !io::path_is_absolute(path)) return std::nullopt;
  std::string folded_root = io::path_normalize(io::normalize_separators(root));
  // The closing slash makes the prefix test stop at a whole folder name: "/pq/x" starts with "/p"
  // but not with "/p/".
  if (!folded_root.ends_with('/')) folded_root.push_back('/');
  const std::string folded = io::path_normalize(io::path_join(folded_root, path));
  if (folded.size() <= folded_root.size() || !folded.starts_with(folded_root)) return std::nullopt;
  return io::path_join(root, std::string_view(folded).substr(folded_root.size()));
}

}  // namespace bh::project
