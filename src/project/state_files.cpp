#include "project/state_files.h"

#include "io/log.h"

namespace bh::project {

void log_read_failed(std::string_view path, Error error) {
  io::log_warning(io::LogScope::settings, "read {} failed: {}", path, error_name(error));
}

}  // namespace bh::project
