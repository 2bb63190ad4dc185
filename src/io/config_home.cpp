/*
 * Works out the per-user folders by passing environment values through one shared rule, which the
 * _from functions also apply to values given by the caller. When neither variable is usable, the
 * empty optional travels up through each function to the caller. Only ensure_config_dir goes on to
 * create anything, through the Io it is given.
 */
#include "io/config_home.h"

#include <cstdlib>

#include "io/io.h"
#include "io/log.h"
#include "io/paths.h"

namespace bh::io {

namespace {
// The XDG folder: the variable's value when it is absolute, else `fallback` in the home.
std::optional<std::string> xdg_home_from(const char* xdg_value, const char* home, std::string_view fallback) {
  // An absolute value is taken as it stands, without `fallback`; a relative "cfg" with home
  // "/home/u" falls through to "/home/u/.config".
  if (xdg_value != nullptr && path_is_absolute(xdg_value)) return std::string(xdg_value);
  if (home != nullptr && path_is_absolute(home)) return path_join(home, fallback);
  return std::nullopt;
}
}  // namespace

std::optional<std::string> config_home_from(const char* xdg_config_home, const char* home) {
  return xdg_home_from(xdg_config_home, home, ".config");
}

std::optional<std::string> cache_home_from(const char* xdg_cache_home, const char* home) {
  return xdg_home_from(xdg_cache_home, home, ".cache");
}

std::optional<std::string> cache_dir() {
  auto home = cache_home_from(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
  if (!home) return std::nullopt;
  return path_join(*home, "brackenhall");
}

std::optional<std::string> config_home() {
  return config_home_from(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

std::optional<std::string> config_dir() {
  auto home = config_home();
  if (!home) return std::nullopt;
  return path_join(*home, "brackle");
}

std::optional<std::string> config_file_path(std::string_view name) {
  auto dir = config_dir();
  if (!dir) return std::nullopt;
  return path_join(*dir, name);
}

bool ensure_config_dir(Io& io) {
  auto dir = config_dir();
  // Having no folder returns false without a log line; only a failed make_path is logged.
  if (!dir) return false;
  Status made = io.make_path(*dir);
  if (!made) {
    log_error(LogScope::project, "create config dir {} failed: {}", *dir, error_name(made.error()));
    return false;
  }
  return true;
}

}  // namespace bh::io
