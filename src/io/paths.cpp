/*
 * Pure text work on paths: nothing here reads the disk, so a symbolic link is never resolved. The
 * functions that return views point into the caller's text, which must outlive them, while joining
 * and normalizing build new strings. Only "/" separates components here, so backslashes have to be
 * converted beforehand.
 */
#include "io/paths.h"

#include <vector>

namespace bh::io {

std::string path_join(std::string_view left, std::string_view right) {
  if (left.empty() || path_is_absolute(right)) return std::string(right);
  if (right.empty()) return std::string(left);
  std::string out(left);
  if (out.back() != '/') out.push_back('/');
  out.append(right);
  return out;
}

std::string_view path_base_name(std::string_view path) noexcept {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view path_dir_name(std::string_view path) noexcept {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

std::string_view path_extension(std::string_view path) noexcept {
  std::string_view base = path_base_name(path);
  std::size_t dot = base.rfind('.');
  // A dot in first place names a hidden file rather than starting an extension: ".vesk" has none,
  // and "a.tar.gz" gives ".gz".
  if (dot == std::string_view::npos || dot == 0) return {};
  return base.substr(dot);
}

std::string_view path_stem(std::string_view path) noexcept {
  std::string_view base = path_base_name(path);
  return base.substr(0, base.size() - path_extension(base).size());
}

std::string normalize_separators(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::string path_normalize(std::string_view path) {
  const bool absolute = path_is_absolute(path);
  std::vector<std::string_view> parts;
  std::size_t position = 0;
  // The bound includes path.size() so that an empty path still takes one pass; the empty part it
  // yields is skipped.
  while (position <= path.size()) {
    std::size_t slash = path.find('/', position);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(position, slash - position);
    position = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." cancels only a real component before it. In "a/../../b" the first removes "a", the
      // second is kept, and the result is "../b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      // Nothing lies above the root, so "/../a" becomes "/a".
      if (absolute) continue;
    }
    parts.push_back(part);
  }
  std::string out;
  if (absolute) out.push_back('/');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(parts[i]);
  }
  // A relative path that folds away entirely, such as "a/..", still has to name a folder.
  if (out.empty()) out.push_back('.');
  return out;
}

bool path_is_absolute(std::string_view path) noexcept { return !path.empty() && path.front() == '/'; }

bool is_safe_file_name(std::string_view name) noexcept {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

}  // namespace bh::io
