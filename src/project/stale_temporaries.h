#pragma once
// What an interrupted save leaves in a project. Every whole-file write first writes
// "<name>.tmp-<pid>" beside its target; a crash or a kill between that and the rename
// leaves the temporary behind, as large as the file, until that same file is written
// again. Opening a project clears them away, but only names the program itself makes: a
// temporary of a kind of file it writes (a source, a CSV, a string table, a note, a state
// file) whose writer no longer runs. Nothing else is ever removed.

#include <string_view>

#include "io/io.h"

namespace bh::project {

// Removes the stale temporaries in every folder of the project at `root` the program
// writes into: the project's own folders (hidden ones skipped, as the scan skips them)
// and its `.brackle` folder with everything below it. Links are never followed, so
// nothing outside the project is touched. Each removal is logged in scope project.
void remove_stale_temporaries(io::Io& io, std::string_view root);

}  // namespace bh::project
