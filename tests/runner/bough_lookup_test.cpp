/*
 * Checks the lookups between the lines of a story and its boughs: the dotted path of the bough
 * whose head stands on a line, the nearest head at or above a cursor, and a head's place among all
 * heads, which finds it again after the text is reformatted. The path lookup is run on a file, on
 * a plain text and on an editor buffer with a cache. Lines count from 0, and most tables refer to
 * the one nested story below. The last tests start a story at a found path and make story paths
 * absolute.
 */
#include "runner/bough_lookup.h"

#include <gtest/gtest.h>

#include "analysis/file_outline.h"
#include "editor/text_buffer.h"
#include "lang/tokenizer.h"
#include "runner/flow_walk.h"
#include "runner_fixture.h"

namespace bh::runner {
namespace bough_lookup_test {

using test::StoryFolder;
using test::transcript_of;

constexpr const char* NESTED = R"(include "other.vesk"
=== a {
    :: "In a."
    === b {
        :: "In b."
    }
}
if true {
    === c {
        :: "In c."
    }
} else {
    === d {
        :: "In d."
    }
}
fn helper || {
    return 1
}
)";

// The eof token ends the loop and is not put in the list.
std::vector<lang::Token> tokens_of(std::string_view text) {
  std::vector<lang::Token> tokens;
  lang::Tokenizer tokenizer(text);
  for (lang::Token token = tokenizer.next_token(); token.tag != lang::TokenTag::eof; token = tokenizer.next_token()) {
    tokens.push_back(token);
  }
  return tokens;
}

TEST(BoughLookup, FindsTheDottedPathOfTheBoughOnALine) {
  StoryFolder folder;
  const std::string path = folder.write("main.vesk", NESTED);
  // Including each other: only the file asked about is searched.
  folder.write("other.vesk", "include \"main.vesk\"\n=== z {\n    :: \"z\"\n}\n");
  struct Case {
    std::uint64_t line;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {1, "a"}, {3, "a.b"}, {8, "c"}, {12, "d"}, {2, std::nullopt}, {0, std::nullopt}, {16, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.path, bough_path_at_line(io::system_io(), path, c.line));
  }
  // A file that is not there gives no path, the same answer as a line without a head.
  EXPECT_EQ(std::nullopt, bough_path_at_line(io::system_io(), folder.path("missing.vesk"), 1));
}

// A bough whose body includes a file is found as any other, on disk and in the editor's
// text (which has no path to include from), and the flow walk draws it: the include adds
// nothing of its own and the walk goes on past it. Each row includes in another place.
TEST(BoughLookup, ABoughThatIncludesAFileIsFound) {
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t line;  // of the head asked for, from 0
    std::string path;
    std::vector<std::string> outline;  // the flow walk's nodes
  };
  const Case cases[] = {
      {"in its body", "=== START {\n    include \"parts/intro.vesk\"\n    :: \"after\"\n}\n", 0, "START", {"START"}},
      {"in a nested bough", "=== OUTER {\n    === INNER {\n        include \"parts/intro.vesk\"\n    }\n}\n", 1,
       "OUTER.INNER", {"OUTER", "OUTER.INNER"}},
      {"in a choice's body",
       "=== B {\n    fork door {\n        ~ \"Go\" {\n            include \"parts/intro.vesk\"\n            fin\n        }\n"
       "    }\n}\n=== C {\n}\n",
       8, "C", {"B", "B.door", "C"}},
      {"in a function", "fn f || {\n    include \"parts/intro.vesk\"\n}\n=== D {\n}\n", 3, "D", {"D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoryFolder folder;
    folder.write("parts/intro.vesk", ":: \"intro\"\n");
    const std::string path = folder.write("main.vesk", c.text);
    EXPECT_EQ(bough_path_at_line(io::system_io(), path, c.line), c.path);
    EXPECT_EQ(bough_path_in_text(io::system_io(), c.text, c.line), c.path);
    const FileFlow flow = file_flow_of(io::system_io(), c.text, &analysis::outline_of);
    std::vector<std::string> ids;
    for (const FlowOutlineNode& node : flow.outline) ids.push_back(node.id);
    EXPECT_EQ(ids, c.outline);
  }
}

TEST(BoughLookup, TheNearestHeadAtOrAboveTheCursor) {
  const std::vector<lang::Token> tokens = tokens_of(NESTED);
  struct Case {
    std::uint64_t cursor;
    std::optional<std::uint64_t> head;
  };
  const Case cases[] = {{0, std::nullopt}, {1, 1}, {2, 1}, {4, 3}, {7, 3}, {9, 8}, {40, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursor);
    EXPECT_EQ(c.head, nearest_bough_head_line(tokens, c.cursor));
  }
  EXPECT_EQ(std::nullopt, nearest_bough_head_line({}, 5));
  // A "===" inside a string is no head.
  EXPECT_EQ(std::nullopt, nearest_bough_head_line(tokens_of(":: \"=== a\"\n"), 3));
}

TEST(BoughLookup, AHeadKeepsItsPlaceAmongTheHeadsWhenTheTextIsFormatted) {
  const std::vector<lang::Token> written = tokens_of(NESTED);
  // The same boughs with the blank lines and the braces a formatter might change.
  const std::vector<lang::Token> formatted =
      tokens_of("\n\n=== a {\n\n    :: \"In a.\"\n\n    === b {\n        :: \"In b.\"\n    }\n}\nif true {\n"
                "    === c {\n    }\n} else {\n    === d {\n    }\n}\n");
  struct Case {
    std::uint64_t line;
    std::optional<std::size_t> place;
    std::optional<std::uint64_t> formatted_line;
  };
  const Case cases[] = {
      {1, 0, 2}, {3, 1, 6}, {8, 2, 11}, {12, 3, 14}, {2, std::nullopt, std::nullopt}, {40, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<std::size_t> place = bough_head_place(written, c.line);
    EXPECT_EQ(c.place, place);
    if (place) {
      EXPECT_EQ(c.formatted_line, bough_head_line(formatted, *place));
    }
  }
  // Four heads have places 0 to 3, so place 4 is past the last one.
  EXPECT_EQ(std::nullopt, bough_head_line(formatted, 4));
}

TEST(BoughLookup, TheEditorsTextIsSearchedSavedOrNot) {
  StoryFolder folder;
  const std::string path = folder.write("main.vesk", "=== on_disk {\n}\n");
  editor::TextBuffer buffer;
  editor::buffer_insert(buffer, NESTED);
  BoughPathCache cache;
  // The buffer holds the nested story while the file on disk has only on_disk, so this answer can
  // come from the buffer alone.
  EXPECT_EQ("a.b", bough_path_at_line(io::system_io(), cache, buffer, 3));
  EXPECT_EQ("a", bough_path_at_line(io::system_io(), cache, buffer, 1));

  // Two lines typed above: the same line now holds the head of a.
  buffer.primary().set_caret({0, 0});
  editor::buffer_insert(buffer, "\n\n");
  EXPECT_EQ("a", bough_path_at_line(io::system_io(), cache, buffer, 3));
  EXPECT_EQ(std::nullopt, bough_path_at_line(io::system_io(), cache, buffer, 1));
  EXPECT_EQ("on_disk", bough_path_at_line(io::system_io(), path, 0));
}

TEST(BoughLookup, PlayingFromTheEditorOpensTheBoughWithTheCurrentSave) {
  StoryFolder folder;
  const std::string path = folder.write("main.vesk", NESTED);
  // The nested story includes this file, so it has to exist for the story to play.
  folder.write("other.vesk", "=== z {\n}\n");
  StoryView view{io::system_io()};
  play_story_at(view, path, "a.b", folder.path("none.json"));
  // The save does not exist. That is reported first, and the story still starts at the bough asked
  // for.
  EXPECT_EQ((std::vector<std::string>{"Error: Failed to open save: error.FileNotFound", ":: In b."}),
            transcript_of(view));
  EXPECT_EQ(path, view.file);
}

TEST(BoughLookup, RelativePathsAreMadeAbsolute) {
  auto current = io::system_io().current_dir();
  ASSERT_TRUE(current.ok());
  // The "." and the "x/.." drop out of a relative path, while the absolute path below comes back
  // as written, with its "..".
  EXPECT_EQ(*current + "/stories/main.vesk", absolute_story_path(io::system_io(), "stories/./x/../main.vesk").value());
  EXPECT_EQ("/a/../b.vesk", absolute_story_path(io::system_io(), "/a/../b.vesk").value());
}

}  // namespace bough_lookup_test
}  // namespace bh::runner
