#pragma once
// Change notification for folders: a walk over a project watches each folder before it
// lists it, and whoever walks again later asks the watch which entries changed since,
// instead of looking at every file. A watch covers one folder's own entries (files and
// subfolders created, written, moved in or out, deleted, their metadata changed), not the
// entries of its subfolders: each of those is watched in turn.
//
// What it reports is a hint of where to look, never the change itself: a path named may
// have changed back, or be gone. When the watch cannot vouch that it saw everything (the
// system dropped events, a folder could not be watched) `lost` says so, and the caller
// looks at everything once. A watch whose `watch` failed stays usable for the folders it
// does hold, but the caller should not rely on it again.
//
// Nothing here waits: `take_changes` returns at once with what has queued up. Every
// method may be called from any thread at the same time.

#include <string>
#include <string_view>
#include <vector>

#include "io/result.h"

namespace bh::io {

struct DirChanges {
  // The folder joined with the entry's name, for each entry an event named, in the order
  // they came, each once; a folder whose own watch ended (deleted, moved, unmounted) is
  // named itself.
  std::vector<std::string> paths;
  // Events were lost: nothing can be concluded from `paths` alone.
  bool lost = false;
  bool empty() const noexcept { return paths.empty() && !lost; }
};

class DirWatch {
 public:
  virtual ~DirWatch() = default;
  // Watches the folder's entries; watching a folder again is harmless. SystemResources when
  // the system's limit of watches is reached, another error when the folder cannot be
  // watched (it is gone, or no folder).
  virtual Status watch(std::string_view folder) = 0;
  // What changed since the last call, without waiting.
  virtual DirChanges take_changes() = 0;
};

}  // namespace bh::io
