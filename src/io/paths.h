#pragma once
// Path text helpers. Paths are UTF-8 with "/" separators; a "\" written by a user (in an
// include, say) is turned into "/" by `normalize_separators` before use.

#include <string>
#include <string_view>

namespace bh::io {

// "a" + "b" -> "a/b"; an empty side gives the other; an absolute `right` wins.
std::string path_join(std::string_view left, std::string_view right);
// The last component: "a/b/c.vesk" -> "c.vesk".
std::string_view path_base_name(std::string_view path) noexcept;
// Everything before the last component: "a/b/c.vesk" -> "a/b"; "c.vesk" -> ""; "/c" -> "/".
std::string_view path_dir_name(std::string_view path) noexcept;
// The extension with its dot: "c.vesk" -> ".vesk"; none -> "".
std::string_view path_extension(std::string_view path) noexcept;
std::string_view path_stem(std::string_view path) noexcept;
std::string normalize_separators(std::string_view path);
// Folds "." and ".." components and repeated separators without touching the disk.
std::string path_normalize(std::string_view path);
bool path_is_absolute(std::string_view path) noexcept;
// True when a typed name is usable as one file or folder name inside a folder: not empty,
// not "." or "..", and without "/", "\" or NUL, so it can never escape its folder.
bool is_safe_file_name(std::string_view name) noexcept;

}  // namespace bh::io
