#pragma once
// Playing story text held in memory through the same code path as `vesk-run`: the root
// file "story/main.vesk" (and any other files the test adds) in an in-memory file system.

#include <map>
#include <string>

#include "lang/memory_io.h"
#include "story_transcript.h"

namespace bh::vm::testing {

struct Played {
  std::string transcript;
  int exit_code = 0;
};

inline Played play_text(const std::string& source, tools::PlayOptions options = {},
                        const std::map<std::string, std::string>& others = {}) {
  lang::test::MemoryIo io;
  io.add_file("story/main.vesk", source);
  for (const auto& [path, text] : others) io.add_file("story/" + path, text);
  Played played;
  io::StringWriter transcript;
  played.exit_code = tools::play_story(io, "story/main.vesk", options, transcript);
  played.transcript = transcript.text();
  return played;
}

inline tools::PlayOptions start_at(std::string path, std::vector<std::string> picks = {}) {
  tools::PlayOptions options;
  options.start = std::move(path);
  options.picks = std::move(picks);
  return options;
}

}  // namespace bh::vm::testing
