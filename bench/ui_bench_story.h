#pragma once
// The story both interface benchmarks draw: 100,000 lines (unless asked for fewer) in one
// bough holding functions of 25 lines, so the middle of the file has sticky headers;
// dialogue long enough to wrap now and then, a line-ID stamp now and then, and "lantern"
// (the find bar's needle) on 2,083 lines of the 100,000.

#include <string>

namespace bh::bench {

inline std::string large_story(int lines = 100'000) {
  std::string text = "=== long_night {\n";
  int line = 1;
  for (int block = 0; line < lines - 1; ++block) {
    text += "    fn scene_" + std::to_string(line) + " |visitor| {\n";
    ++line;
    for (int i = 0; i < 22 && line < lines - 2; ++i, ++line) {
      if (i == 10 && block % 2 == 0) {
        text += "        :Narrator: \"The lantern swings in the wind.\" @ABCDEFGH-12345678\n";
      } else if (i % 7 == 3) {
        text += "        var mood" + std::to_string(line) + " = visitor + " + std::to_string(i) + " * 2 // a comment\n";
      } else if (i % 11 == 5) {
        text += "        :Guide: \"A longer line of dialogue that runs past the edge of the pane and therefore "
                "wraps onto a second display row at an ordinary width.\"\n";
      } else {
        text += "        :Visitor: \"Where does the road go from here, and who walks it after dark?\"\n";
      }
    }
    text += "    }\n";
    ++line;
  }
  text += "}";
  return text;
}

}  // namespace bh::bench
