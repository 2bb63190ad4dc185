#pragma once
// The folder watch over Linux's inotify: one descriptor that never blocks, one watch per
// folder, read when asked.

#include <memory>

#include "io/dir_watch.h"

namespace bh::io {

// None when the system gives no inotify descriptor (its limit of instances reached).
std::unique_ptr<DirWatch> make_inotify_dir_watch();

}  // namespace bh::io
