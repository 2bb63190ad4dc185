// The process entry: runs the program and turns a failure into the error-exit log line
// and exit code 1.

#include "app/startup.h"
#include "io/log.h"

int main() {
  const bh::Status result = bh::app::app_main(bh::app::startup_hooks_from_environment());
  if (result) return 0;
  bh::io::log_error_exit(result.error());
  return 1;
}
