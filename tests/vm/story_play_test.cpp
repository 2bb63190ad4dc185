// Stories compiled from text and played through the transcript player.

#include <gtest/gtest.h>

#include "story_support.h"

namespace bh::vm::testing {
namespace story_play_test {

// The pick "1" takes the first choice, so picks count from one: the run jumps to key, whose fin
// ends it, and the leave branch stays unplayed.
TEST(StoryPlay, LinesAndAFork) {
  Played played = play_text(R"(
=== start {
    :Ada: "Good evening." #greeting #warm
    :: "No speaker here."
    fork door {
        ~ ask "Ask about the key" {
            => key
        }
        ~ leave "Leave" {
            fin
        }
    }
}
=== key {
    :Ada: "It is under the mat."
    fin
}
)",
                            start_at("start", {"1"}));
  // Choices are printed by their quoted labels, not by ask or leave, and a line without a speaker
  // gets a dash in its place.
  EXPECT_EQ(played.transcript,
            "line \"Ada\" \"Good evening.\" #greeting #warm\n"
            "line - \"No speaker here.\"\n"
            "choices \"Ask about the key\" \"Leave\"\n"
            "pick 1\n"
            "line \"Ada\" \"It is under the mat.\"\n"
            "end\n");
  EXPECT_EQ(played.exit_code, 0);
}

}  // namespace story_play_test
}  // namespace bh::vm::testing
