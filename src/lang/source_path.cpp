#include "lang/source_path.h"

#include <vector>

#include "io/paths.h"

namespace bh::lang {

namespace {

bool is_separator(char c) noexcept { return c == '/' || c == '\\'; }

std::string_view trim_trailing_separators(std::string_view path) noexcept {
  while (path.size() > 1 && is_separator(path.back())) path.remove_suffix(1);
  return path;
}

// Position of the last separator, or npos.
std::size_t last_separator(std::string_view path) noexcept {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (is_separator(path[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

// The components of a normalized path; "." has none.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t position = 0;
  while (position <= path.size()) {
    std::size_t slash = path.find('/', position);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(position, slash - position);
    if (!part.empty() && part != ".") parts.push_back(part);
    position = slash + 1;
  }
  return parts;
}

}  // namespace

std::string_view source_base_name(std::string_view path) noexcept {
  path = trim_trailing_separators(path);
  if (path.size() == 1 && is_separator(path[0])) return {};
  const std::size_t separator = last_separator(path);
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string_view source_folder_part(std::string_view path) noexcept {
  path = trim_trailing_separators(path);
  const std::size_t separator = last_separator(path);
  if (separator == std::string_view::npos) return {};
  std::string_view folder = path.substr(0, separator);
  while (!folder.empty() && is_separator(folder.back())) folder.remove_suffix(1);
  if (folder.empty()) return path.substr(0, 1);  // the file system root
  return folder;
}

std::string resolve_source_path(std::string_view folder, std::string_view path) {
  const std::string written = io::normalize_separators(path);
  if (io::path_is_absolute(written)) return io::path_normalize(written);
  return io::path_normalize(io::path_join(io::normalize_separators(folder), written));
}

std::string relative_source_path(std::string_view base, std::string_view path) {
  if (io::path_is_absolute(base) != io::path_is_absolute(path)) return std::string(path);
  const std::vector<std::string_view> from = components(base);
  const std::vector<std::string_view> to = components(path);
  std::size_t common = 0;
  while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
  // Normalized relative paths keep their ".." at the front only, and `path` lies below
  // `base` joined with something, so every component of `base` past the common part is a
  // real folder name that one ".." undoes.
  std::string out;
  for (std::size_t i = common; i < from.size(); ++i) out.append(out.empty() ? ".." : "/..");
  for (std::size_t i = common; i < to.size(); ++i) {
    if (!out.empty()) out.push_back('/');
    out.append(to[i]);
  }
  if (out.empty()) out = ".";
  return out;
}

}  // namespace bh::lang
