#pragma once
// Writing a story save: the changeable state of a running story as one compact JSON
// document. It holds "__version" 2; then, in the order of the program's global names,
// every global worth keeping (variables, visit counts above 0, and whatever object a
// global holds other than a text, a function or a builtin), each under its name, or under
// its line ID for a visit counter whose bough, fork or choice carries one in the source;
// then one record per heap object reached, under the object's 17-character id, the most
// recently referenced first; then "__variation_state" when cycle, sequence or shuffle
// have run. Every value is an object with one member naming its kind. Texts are written
// inline; numbers with exactly five decimals.
//
// A number that is not finite has no form in that notation and is written as void, so a
// loaded story declares it afresh. Ranges, map pairs, timestamps, extern functions,
// builtins and anchors have no form at all: the save fails with NotImplemented.
//
// The position in the story (frames, stack, pending choices, transcript) is not saved: a
// loaded save restores values, and the story then starts at its start bough.

#include <string>
#include <string_view>

#include "io/io.h"
#include "io/result.h"
#include "runner/story_view.h"
#include "vm/vm.h"

namespace bh::runner {

inline constexpr int SAVE_FORMAT_VERSION = 2;

// Appends the whole document for the machine to `out`. Reads the machine, changes nothing.
Status write_story_state(const vm::Vm& vm, std::string& out);

// Writes the story view's machine to the file at `path` inside the project at
// `project_root`, replacing it atomically: a save that fails leaves the earlier file as it
// was. The file and the folders on the way to it must be the project's own entries, never
// symbolic links (IsSymlink). Without a machine nothing happens (and the result is
// success). Failures are logged as "save story state <path> failed: <Error>" (warning,
// scope vesk).
Status save_story_state(io::Io& io, const StoryView& view, std::string_view project_root, std::string_view path);

}  // namespace bh::runner
