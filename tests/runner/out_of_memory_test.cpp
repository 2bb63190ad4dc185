// What the story view keeps when memory runs out while it rewinds or goes forward again:
// the allocation failure goes up to the step of the loop that asked, and no line of the
// transcript is lost on the way.

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "io/io.h"
#include "runner/story_view.h"
#include "runner_fixture.h"
#include "support/failing_allocations.h"

namespace bh::runner {
namespace out_of_memory_test {

using test::StoryFolder;
using test::transcript_of;

constexpr const char* TWO_FORKS = R"(=== start {
    :: "Welcome."
    fork first {
        ~ "Left" {
            :: "You go left."
            => middle
        }
        ~ "Right" {
            fin
        }
    }
}
=== middle {
    :: "A crossing."
    fork second {
        ~ "North" {
            fin
        }
    }
}
)";

// The lines the player has seen, in order, wherever they are kept: the transcript, then
// every cut that waits in the redo list. Choice marks are left out: a rewind moves the
// choice made from its entry to the cut.
std::vector<std::string> seen_lines(const StoryView& view) {
  std::vector<std::string> lines;
  auto add = [&](const TranscriptEntry& entry) {
    TranscriptEntry unmarked = entry;
    unmarked.has_selection = false;
    lines.push_back(test::entry_text(unmarked));
  };
  for (const TranscriptEntry& entry : view.transcript) add(entry);
  for (const RedoEntry& cut : view.redo) {
    for (const TranscriptEntry& entry : cut.entries) add(entry);
  }
  return lines;
}

bool in_order_within(const std::vector<std::string>& wanted, const std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (const std::string& line : lines) {
    if (at < wanted.size() && line == wanted[at]) ++at;
  }
  return at == wanted.size();
}

enum class Move { rewind, fast_forward };

// A story at its second choice point, or at its first after a rewind for a redo.
void open_at_move(StoryView& view, StoryFolder& folder, Move move) {
  open_story(view, folder.write("main.vesk", TWO_FORKS), "start", std::nullopt);
  selectChoice(view, 0);
  if (move == Move::fast_forward) story_rewind(view);
}

void make_move(StoryView& view, Move move) { move == Move::rewind ? story_rewind(view) : story_fast_forward(view); }

// Runs the move with the allocations failing from the n-th on, for every n until it ends
// as it does with memory to spare. Whether the failure was handled inside or went up to
// the caller, no line the player saw is lost and every checkpoint still names a choice
// point of the transcript.
void expect_nothing_lost_when_memory_runs_out(Move move) {
  StoryFolder spare_folder;
  StoryView spare{io::system_io()};
  open_at_move(spare, spare_folder, move);
  make_move(spare, move);
  const std::vector<std::string> made = transcript_of(spare);
  for (std::int64_t allowed = 0; allowed < 100'000; ++allowed) {
    SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
    StoryFolder folder;
    StoryView view{io::system_io()};
    open_at_move(view, folder, move);
    const std::vector<std::string> before = seen_lines(view);
    bool threw = false;
    {
      bh::test::FailingAllocations limit(allowed);
      try {
        make_move(view, move);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    ASSERT_TRUE(in_order_within(before, seen_lines(view))) << ::testing::PrintToString(seen_lines(view));
    for (std::uint64_t checkpoint : view.checkpoints) {
      ASSERT_LT(checkpoint, view.transcript.size());
      EXPECT_EQ(TranscriptEntryKind::choices, view.transcript[checkpoint].kind);
    }
    if (!threw && transcript_of(view) == made) return;
  }
  ADD_FAILURE() << "the move never ran through";
}

TEST(StoryViewOutOfMemory, ARewindOrARedoThatRunsOutOfMemoryLosesNoLine) {
  if (!bh::test::ALLOCATIONS_CAN_FAIL) GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
  for (Move move : {Move::rewind, Move::fast_forward}) {
    SCOPED_TRACE(move == Move::rewind ? "rewind" : "fast forward");
    expect_nothing_lost_when_memory_runs_out(move);
  }
}

}  // namespace out_of_memory_test
}  // namespace bh::runner
