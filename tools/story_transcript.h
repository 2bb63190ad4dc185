#pragma once
// Playing a story from the command line: compile it, start it at a bough, follow the host
// protocol with a list of picks and write one transcript line per event. `vesk-run` and
// the story-case tests share this code, so a test sees exactly what the tool prints.
//
// Transcript lines:
//   diag <severity> <line>:<col> "<message>"[ help "<text>"][ note "<text>"]
//   compile-failed <ErrorName>
//   start-failed <ErrorName> "<message>"
//   line <speaker> "<content>" #tag ...        (speaker quoted, or - when none)
//   choices "<text>" ...
//   pick <i>                                   (1 is the first choice)
//   rewind                                     (a pick "r": back one choice point)
//   waiting                                    (choices are pending, no picks are left)
//   end
//   error <ErrorName> "<message>"
//   hint "<text>"
//   trace "<file>" <line> "<function>"         (one per frame, innermost first)
// Texts are double-quoted with \" \\ and \n escaped. `print` writes to standard error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/io.h"
#include "io/text_writer.h"
#include "vm/vm.h"

namespace bh::tools {

struct PlayOptions {
  std::string start;               // dotted bough path; empty: the first bough of the story
  std::vector<std::string> picks;  // "1", "2", ... or "r"
  // The machine's limits: the work of one step (loop rounds, calls and diverts up to the
  // next choice or the end; 0 = none) and the live heap (bytes; 0 = none).
  std::uint64_t budget = 10'000'000;
  std::uint64_t heap_limit = vm::DEFAULT_HEAP_LIMIT;
  bool collect_every_allocation = false;
  std::uint64_t snapshot_limit = 32;
  // Seeds this thread's generator of the random builtins, so a transcript repeats.
  std::optional<std::uint64_t> seed;
};

// Plays the story rooted at `path`, writing each transcript line to `out` as it happens
// (a story that talks for ever still shows what it said before its budget stopped it).
// Returns the exit code: 0 when the story ended or waits for a choice, 1 when it failed
// to compile or start, stopped with an error, or a pick was invalid.
int play_story(io::Io& io, std::string_view path, const PlayOptions& options, io::TextWriter& out);

// "text" with \" \\ and \n escaped.
std::string quote_text(std::string_view text);

}  // namespace bh::tools
