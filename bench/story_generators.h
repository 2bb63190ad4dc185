#pragma once
// Generated stories for the compile benchmarks, each with an equivalent Lua 5.4 script
// (its "twin"): a bough is a function, a dialogue line a call with its texts, a choice a
// closure passed to a call, a divert a tail call, interpolations concatenations; code is
// written the same way in both. The twin is only compiled, never run.
//
// Two shapes:
// - the bench story: long boughs of dialogue with a fork of three choices each, a little
//   code, two functions in all;
// - the branching story: many small boughs nested three deep, each with a line or three,
//   forks of two or three choices, and a function per chapter whose body nests five
//   levels of if, while and for.
//
// - the short-line story: a great many small boughs of two to four short lines (a word
//   or two each, most with a speaker), now and then a fork of two short choices, each
//   bough diverting to the next.
//
// A story stops growing once it has `bytes` bytes or `lines` lines, whichever comes first
// (0 is no limit), and ends with the bough its last divert names.
//
// And the files of a project as a writer keeps one, for the workbench benchmarks: a
// library of shared globals and helpers, and scenes in folders that include it, each a
// bough with nested boughs, named and unnamed forks, dialogue, conditions and a function
// of its own (no twin).

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/random.h"

namespace bh::bench {

struct StoryTexts {
  std::string vesk;
  std::string lua;  // empty unless asked for
};

struct StorySize {
  std::size_t bytes = 0;
  std::size_t lines = 0;
};

namespace detail {

inline constexpr const char* SPEAKERS[] = {"Ada", "Bram", "Cora", "Dov", "Esme"};
inline constexpr const char* WORDS[] = {"the", "lantern", "flickers", "as", "we", "walk", "past", "old", "mill",
                                        "river", "quiet", "tonight", "remember", "what", "she", "said", "about",
                                        "harbour", "storm", "letters"};

// Appends to the story and, when there is one, to its twin; counts the story's lines.
class TwinWriter {
 public:
  TwinWriter(StoryTexts& texts, bool twin) : m_texts(texts), m_twin(twin) {}

  void vesk(const std::string& text) {
    m_texts.vesk += text;
    for (char c : text) m_lines += c == '\n' ? 1 : 0;
  }
  void lua(const std::string& text) {
    if (m_twin) m_texts.lua += text;
  }
  void both(const std::string& vesk_text, const std::string& lua_text) {
    vesk(vesk_text);
    lua(lua_text);
  }
  bool full(const StorySize& size) const noexcept {
    return (size.bytes != 0 && m_texts.vesk.size() >= size.bytes) || (size.lines != 0 && m_lines >= size.lines);
  }

 private:
  StoryTexts& m_texts;
  bool m_twin;
  std::size_t m_lines = 0;
};

class Words {
 public:
  explicit Words(std::uint64_t seed) : m_random(seed) {}
  std::uint64_t pick(std::uint64_t n) { return m_random.next() % n; }
  std::string sentence(std::size_t words) {
    std::string text;
    for (std::size_t i = 0; i < words; ++i) {
      if (i > 0) text += ' ';
      text += WORDS[pick(20)];
    }
    return text;
  }
  std::string speaker() { return SPEAKERS[pick(5)]; }

 private:
  io::Xoshiro256pp m_random;
};

inline std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace detail

// The story BM_LoadParseCompile has always compiled (the same text for the same size).
inline StoryTexts generate_bench_story(StorySize size, bool twin) {
  using namespace detail;
  StoryTexts texts;
  TwinWriter out(texts, twin);
  Words words(7);
  texts.vesk.reserve(size.bytes + 4096);
  out.both("var gold = 10\nconst name = \"traveller\"\nenum Mood { Calm, Tense }\n",
           "gold = 10\nname = \"traveller\"\nMood = { Calm = 0, Tense = 1 }\n");
  out.both("class Guest {\n  name = \"nobody\"\n  mood = Mood.Calm\n  fn greet |other| {\n    return self.name\n  }\n}\n",
           "Guest = { name = \"nobody\", mood = Mood.Calm }\nfunction Guest.greet(self, other)\n  return self.name\nend\n");
  out.both("fn pay |amount| {\n  gold -= amount\n  return gold\n}\n\n",
           "function pay(amount)\n  gold = gold - amount\n  return gold\nend\n\n");
  std::size_t bough = 0;
  for (; !out.full(size); ++bough) {
    const std::string next = "scene_" + std::to_string(bough + 1);
    out.both("=== scene_" + std::to_string(bough) + " {\n", "function scene_" + std::to_string(bough) + "()\n");
    out.both("  var count = 0\n", "  local count = 0\n");
    for (int line = 0; line < 10; ++line) {
      // The text is drawn before its speaker: the order the story was first generated in.
      const std::string text = words.sentence(4 + words.pick(8));
      const std::string speaker = words.speaker();
      out.vesk("  :" + speaker + ": \"" + text);
      out.lua("  say(\"" + speaker + "\", \"" + text);
      if (words.pick(4) == 0) {
        out.vesk(" {name}, you have {gold + count} coins");
        out.lua(" \" .. name .. \", you have \" .. (gold + count) .. \" coins");
      }
      out.both("\"", "\"");
      if (words.pick(3) == 0) {
        const std::string tag = WORDS[words.pick(20)];
        out.both(" #" + tag, ", \"" + tag + "\"");
      }
      out.both("\n", ")\n");
    }
    out.both("  while count < 2 {\n    count += 1\n  }\n", "  while count < 2 do\n    count = count + 1\n  end\n");
    const std::string otherwise = words.sentence(6);
    out.both("  if gold > 5 {\n    gold = gold - pay(2)\n  } else {\n    :: \"" + otherwise + "\"\n  }\n",
             "  if gold > 5 then\n    gold = gold - pay(2)\n  else\n    say(nil, \"" + otherwise + "\")\n  end\n");
    out.both("  fork {\n", "  fork(function()\n");
    for (int choice = 0; choice < 3; ++choice) {
      const std::string text = words.sentence(3 + words.pick(4));
      out.both("    ~ \"" + text + "\" #choice {\n", "    choice(\"" + text + "\", \"choice\", function()\n");
      const std::string line = words.sentence(5 + words.pick(6));
      const std::string speaker = words.speaker();
      out.both("      :" + speaker + ": \"" + line + "\"\n", "      say(\"" + speaker + "\", \"" + line + "\")\n");
      out.both("      => " + next + "\n    }\n", "      return " + next + "()\n    end)\n");
    }
    out.both("  }\n}\n\n", "  end)\nend\n\n");
  }
  // The last bough's diverts name the next scene: it ends the story.
  const std::string last = "scene_" + std::to_string(bough);
  out.both("=== " + last + " {\n  fin\n}\n", "function " + last + "()\n  fin()\nend\n");
  return texts;
}

// Many small nested boughs and functions with deeply nested code. In the twin a chapter
// is a function whose nested boughs are closures it declares first, so that a choice deep
// inside one can call another.
inline StoryTexts generate_branching_story(StorySize size, bool twin) {
  using namespace detail;
  StoryTexts texts;
  TwinWriter out(texts, twin);
  Words words(11);
  texts.vesk.reserve(size.bytes + 4096);
  out.both("var gold = 10\nvar seen = 0\n\n", "gold = 10\nseen = 0\n\n");
  // A line of dialogue; sometimes it calls the chapter's function.
  auto line = [&](const std::string& indent, const std::string& helper) {
    const bool narration = words.pick(3) == 0;
    const std::string speaker = narration ? std::string() : words.speaker();
    const std::string text = words.sentence(2 + words.pick(5));
    out.vesk(indent + ":" + speaker + ": \"" + text);
    out.lua(indent + "say(" + (narration ? std::string("nil") : quoted(speaker)) + ", \"" + text);
    if (words.pick(4) == 0) {
      out.vesk(" {" + helper + "(seen, 2)}");
      out.lua(" \" .. " + helper + "(seen, 2) .. \"");
    }
    out.both("\"\n", "\")\n");
  };
  auto lines = [&](const std::string& indent, const std::string& helper) {
    for (std::uint64_t i = 0, count = 1 + words.pick(3); i < count; ++i) line(indent, helper);
  };
  // A divert target in both languages.
  struct Target {
    std::string vesk;
    std::string lua;
  };
  // A fork of two or three choices; each says a line and diverts to one of `targets`.
  auto fork = [&](const std::string& indent, const std::string& helper, const Target (&targets)[2], bool backup) {
    out.both(indent + (backup ? "fork^ {\n" : "fork {\n"), indent + "fork(function()\n");
    for (std::uint64_t i = 0, count = 2 + words.pick(2); i < count; ++i) {
      const std::string text = words.sentence(2 + words.pick(3));
      out.both(indent + "  ~ \"" + text + "\" {\n", indent + "  choice(\"" + text + "\", function()\n");
      line(indent + "    ", helper);
      const Target& target = targets[words.pick(2)];
      out.both(indent + "    => " + target.vesk + "\n" + indent + "  }\n",
               indent + "    return " + target.lua + "()\n" + indent + "  end)\n");
    }
    out.both(indent + "}\n", indent + "end)\n");
  };
  std::size_t chapter = 0;
  for (; !out.full(size); ++chapter) {
    const std::string name = "part_" + std::to_string(chapter);
    const std::string next = "part_" + std::to_string(chapter + 1);
    const std::string helper = "weigh_" + std::to_string(chapter);
    out.both("fn " + helper + " |a, b| {\n  var t = a\n  if a > b {\n    while t < b + 3 {\n      t += 1\n"
                 "      if t % 2 == 0 {\n        for 0..2 |k| {\n          if k == 1 {\n            seen += 1\n"
                 "          } else {\n            t = t + k * b\n          }\n        }\n      }\n    }\n"
                 "  } else {\n    t = b - a\n  }\n  return t\n}\n\n",
             "function " + helper + "(a, b)\n  local t = a\n  if a > b then\n    while t < b + 3 do\n      t = t + 1\n"
                 "      if t % 2 == 0 then\n        for k = 0, 1 do\n          if k == 1 then\n            seen = seen + 1\n"
                 "          else\n            t = t + k * b\n          end\n        end\n      end\n    end\n"
                 "  else\n    t = b - a\n  end\n  return t\nend\n\n");
    out.both("=== " + name + " {\n", "function " + name + "()\n  local a, b\n");
    lines("  ", helper);
    out.both("  === a {\n", "  a = function()\n");
    lines("    ", helper);
    out.both("    === deep {\n", "    local function deep()\n");
    lines("      ", helper);
    fork("      ", helper, {Target{name + ".b", "b"}, Target{next, next}}, false);
    out.both("    }\n    => deep\n  }\n", "    end\n    return deep()\n  end\n");
    out.both("  === b {\n", "  b = function()\n");
    lines("    ", helper);
    out.both("    if seen > 3 {\n      => " + next + "\n    }\n", "    if seen > 3 then\n      return " + next + "()\n    end\n");
    fork("    ", helper, {Target{name + ".a", "a"}, Target{next, next}}, true);
    out.both("    => " + next + "\n  }\n", "    return " + next + "()\n  end\n");
    out.both("  => a\n}\n\n", "  return a()\nend\n\n");
  }
  out.both("=== part_" + std::to_string(chapter) + " {\n  fin\n}\n",
           "function part_" + std::to_string(chapter) + "()\n  fin()\nend\n");
  return texts;
}

// Small boughs of short lines, the shape of a story written as quick exchanges. In the
// twin a bough is a function like the others.
inline StoryTexts generate_short_line_story(StorySize size, bool twin) {
  using namespace detail;
  StoryTexts texts;
  TwinWriter out(texts, twin);
  Words words(13);
  texts.vesk.reserve(size.bytes + 4096);
  out.both("var met = 0\n\n", "met = 0\n\n");
  auto line = [&](const std::string& indent) {
    const std::string text = words.sentence(1 + words.pick(2));
    if (words.pick(4) == 0) {
      out.both(indent + ":: \"" + text + "\"\n", indent + "say(nil, \"" + text + "\")\n");
      return;
    }
    const std::string speaker = words.speaker();
    out.both(indent + ":" + speaker + ": \"" + text + "\"\n", indent + "say(\"" + speaker + "\", \"" + text + "\")\n");
  };
  std::size_t bough = 0;
  for (; !out.full(size); ++bough) {
    const std::string name = "s" + std::to_string(bough);
    const std::string next = "s" + std::to_string(bough + 1);
    out.both("=== " + name + " {\n", "function " + name + "()\n");
    for (std::uint64_t i = 0, count = 2 + words.pick(3); i < count; ++i) line("  ");
    if (words.pick(5) == 0) {
      out.both("  met += 1\n", "  met = met + 1\n");
    }
    if (words.pick(4) == 0) {
      out.both("  fork {\n", "  fork(function()\n");
      for (int choice = 0; choice < 2; ++choice) {
        const std::string text = words.sentence(1 + words.pick(2));
        out.both("    ~ \"" + text + "\" {\n", "    choice(\"" + text + "\", function()\n");
        line("      ");
        out.both("      => " + next + "\n    }\n", "      return " + next + "()\n    end)\n");
      }
      out.both("  }\n}\n", "  end)\nend\n");
      continue;
    }
    out.both("  => " + next + "\n}\n", "  return " + next + "()\nend\n");
  }
  const std::string last = "s" + std::to_string(bough);
  out.both("=== " + last + " {\n  fin\n}\n", "function " + last + "()\n  fin()\nend\n");
  return texts;
}

// A writer's project: `lib/lamp.vesk`, then scene files in folders of fifty. Every scene
// includes the library and compiles on its own without a diagnostic; it uses the library's
// `lamp_oil` PROJECT_NAME_USES times, so a rename of that name touches every scene.
inline constexpr const char* PROJECT_LIBRARY_PATH = "lib/lamp.vesk";
inline constexpr const char* PROJECT_SHARED_NAME = "lamp_oil";
inline constexpr int PROJECT_NAME_USES = 10;
inline constexpr int PROJECT_FOLDER_FILES = 50;

inline std::string project_library() {
  return "// What every scene of the night shares.\n"
         "var lamp_oil = 3\n"
         "var visitors = List{}\n"
         "const KEEPER = \"Orla\"\n\n"
         "enum Weather {\n    Calm,\n    Squall,\n    Storm\n}\n\n"
         "var weather = Weather.Calm\n\n"
         "fn plural |count, word| return if count == 1 word else word + \"s\"\n\n"
         "fn clamp |value, low, high| {\n    if value < low {\n        return low\n    }\n"
         "    if value > high {\n        return high\n    }\n    return value\n}\n";
}

// The path of scene `index` below the project root.
inline std::string project_scene_path(std::size_t index) {
  return "part_" + std::to_string(index / PROJECT_FOLDER_FILES) + "/scene_" + std::to_string(index) + ".vesk";
}

// Scene `index`: about 130 to 200 lines (5 to 7 KB) whose shape varies with the index.
inline std::string project_scene(std::size_t index) {
  using namespace detail;
  Words words(1000 + index);
  const std::string n = std::to_string(index);
  const std::string scene = "scene_" + n;
  std::string out;
  out.reserve(8192);
  auto line = [&](const std::string& indent) {
    // Each draw has a statement of its own: the operands of one sum may be evaluated in any
    // order, and the scenes must be the same whichever compiler builds them.
    const bool narration = words.pick(4) == 0;
    const std::string sentence = words.sentence(4 + words.pick(8));
    const std::string speaker = narration ? std::string() : words.speaker();
    out += indent + ":" + speaker + ": \"" + sentence;
    out += words.pick(5) == 0 ? " {KEEPER}\"" : "\"";
    if (words.pick(3) == 0) out += std::string(" #") + WORDS[words.pick(20)];
    out += "\n";
  };
  auto lines = [&](const std::string& indent, std::uint64_t least) {
    for (std::uint64_t i = 0, count = least + words.pick(4); i < count; ++i) line(indent);
  };
  // The shared name's uses, spread over the scene's boughs.
  int uses = 0;
  auto use_oil = [&](const std::string& indent) {
    switch (uses++ % 3) {
      case 0: out += indent + ":: \"The flask holds {lamp_oil} {plural(seen_" + n + ", \"measure\")}.\"\n"; break;
      case 1: out += indent + "lamp_oil -= 1\n"; break;
      default: out += indent + "if lamp_oil > 2 {\n" + indent + "    seen_" + n + " += 1\n" + indent + "}\n"; break;
    }
  };
  out += "// Scene " + n + ": " + words.sentence(6) + ".\n";
  out += "include \"../" + std::string(PROJECT_LIBRARY_PATH) + "\"\n\n";
  out += "var seen_" + n + " = 0\n";
  out += "const PLACE_" + n + " = \"the " + WORDS[words.pick(20)] + "\"\n\n";
  out += "fn weigh_" + n + " |a, b| {\n    var t = a\n    while t < b + 3 {\n        t += 1\n        if t % 2 == 0 {\n"
         "            seen_" + n + " += 1\n        }\n    }\n    return t - b\n}\n\n";
  const std::uint64_t rooms = 2 + index % 3;  // nested boughs after the arrival
  out += "=== " + scene + " {\n";
  lines("    ", 3);
  use_oil("    ");
  out += "    visitors.add(PLACE_" + n + ")\n";
  out += "    => arrival\n";
  out += "    === arrival {\n";
  lines("        ", 2);
  use_oil("        ");
  out += "        fork ask_" + n + " {\n";
  for (std::uint64_t room = 0; room < rooms; ++room) {
    const std::string target = scene + ".room_" + std::to_string(room);
    if (room == 1) {
      out += "            if lamp_oil > 1 {\n                ~ \"" + words.sentence(3 + words.pick(3)) + "\" => " + target +
             "\n            }\n";
      ++uses;
      continue;
    }
    out += "            ~ \"" + words.sentence(3 + words.pick(3)) + "\"" + (room == 0 ? " #choice" : "") + " {\n";
    lines("                ", 1);
    out += "                => " + target + "\n            }\n";
  }
  out += "            ~ \"" + words.sentence(3) + "\" {\n                => " + scene + ".quay\n            }\n";
  out += "        }\n    }\n";
  for (std::uint64_t room = 0; room < rooms; ++room) {
    out += "    === room_" + std::to_string(room) + " {\n";
    lines("        ", 3);
    use_oil("        ");
    if (room % 2 == 0) {
      const std::string otherwise = words.sentence(4);
      const std::string cora = words.sentence(5);
      out += "        switch weigh_" + n + "(seen_" + n + ", 2) {\n            0: :Cora: \"" + cora +
             "\",\n            else: :: \"" + otherwise + "\"\n        }\n";
    }
    out += "        if seen_" + n + " > " + std::to_string(room) + " and weather != Weather.Storm {\n            => " +
           scene + ".quay\n        } else {\n            => " + scene + ".arrival\n        }\n    }\n";
  }
  out += "    === quay {\n";
  lines("        ", 2);
  while (uses < PROJECT_NAME_USES - 1) use_oil("        ");
  out += "        fork^ {\n            ~* \"" + words.sentence(4) + "\" {\n                lamp_oil += 1\n            }\n";
  out += "            ~ \"" + words.sentence(4) + "\" {\n";
  lines("                ", 1);
  out += "            }\n        }\n        fin\n    }\n}\n";
  return out;
}

}  // namespace bh::bench
