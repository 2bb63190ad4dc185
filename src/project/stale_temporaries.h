#pragma once
// What an interrupted save leaves in a project. Every whole-file write first writes a
// temporary beside its target (io::temporary_name: hidden, with the program's name, the
// writer's process id and a random part); a crash or a kill between that and the rename
// leaves it behind, as large as the file, until that same file is written again. Opening a
// project clears them away, but only names of exactly that form: a temporary of a kind of
// file the program writes (a source, a CSV, a string table, a note, a state file) whose
// writer no longer runs. Nothing else is ever removed: a writer's own "chapter.vesk.tmp-9"
// stays, whatever number it carries.

#include <string_view>

#include "io/io.h"

namespace bh::project {

// Removes the stale temporaries in every folder of the project at `root` the program
// writes into: the project's own folders (hidden ones skipped, as the scan skips them)
// and its `.brackle` folder with everything below it. Links are never followed, so
// nothing outside the project is touched. Each removal is logged in scope project.
void remove_stale_temporaries(io::Io& io, std::string_view root);

}  // namespace bh::project
