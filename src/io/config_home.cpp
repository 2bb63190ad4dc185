#include "io/config_home.h"

#include <cstdlib>

#include "io/io.h"
#include "io/log.h"
#include "io/paths.h"

namespace bh::io {

std::optional<std::string> config_home_from(const char* xdg_config_home, const char* home) {
  if (xdg_config_home != nullptr && path_is_absolute(xdg_config_home)) return std::string(xdg_config_home);
  if (home != nullptr && path_is_absolute(home)) return path_join(home, ".config");
  return std::nullopt;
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
  if (!dir) return false;
  Status made = io.make_path(*dir);
  if (!made) {
    log_error(LogScope::project, "create config dir {} failed: {}", *dir, error_name(made.error()));
    return false;
  }
  return true;
}

}  // namespace bh::io
