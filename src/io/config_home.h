#pragma once
// Where the user's configuration lives: `XDG_CONFIG_HOME` when it is set to an absolute
// path, else `HOME` + "/.config"; an empty or relative value counts as unset. Without
// either there is no configuration folder, and the program runs on defaults without a log.

#include <optional>
#include <string>
#include <string_view>

namespace bh::io {

class Io;

// The configuration home from the environment, read anew on every call.
std::optional<std::string> config_home();
// The configuration home from the given values (for tests); nullptr means unset.
std::optional<std::string> config_home_from(const char* xdg_config_home, const char* home);
// config_home() + "/brackle".
std::optional<std::string> config_dir();
// The full path of a file in the configuration folder.
std::optional<std::string> config_file_path(std::string_view name);
// Where the user's caches live, by the same rules: `XDG_CACHE_HOME`, else `HOME` +
// "/.cache". What is there can be lost at any time and is made again.
std::optional<std::string> cache_home_from(const char* xdg_cache_home, const char* home);
// The program's cache folder, cache home + "/brackenhall", from the environment.
std::optional<std::string> cache_dir();
// Creates the configuration folder when it is missing; logs a failure in scope project.
bool ensure_config_dir(Io& io);

}  // namespace bh::io
