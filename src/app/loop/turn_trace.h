#pragma once
// A look at each turn of the main loop from outside, for a benchmark that asks what a key
// waited for: the loop and the tick mark the end of each of their steps on the observer
// in `FrameStats::turn_trace`. Without an observer (the program) a mark is one test of a
// null pointer.

#include <cstdint>

namespace bh::app {

// The steps in the order a turn runs them; each mark is the moment its step ended.
enum class TurnStep : std::uint8_t {
  waited,          // the wait for the next period or for input
  polled,          // the platform's events handed to the handler, the test hook's step
  tick_timers,     // the animation timers and the shown document's state
  tick_early,      // layout, test runs, chores, recents, story requests, spelling, the folder
  tick_index,      // the index worker's hand-over and what follows it
  tick_flow,       // the flow graph
  tick_search,     // find in files' results
  tick_commands,   // the dialog's answer and the queued commands
  tick_caret,      // the update check, the caret's centring, peek and rest
  tick_rename,     // the rename under way
  tick_external,   // what the rescan found changed on disk
  tick_rescan,     // the next periodic rescan started
  tick_tree,       // the file tree's check
  tick_derived,    // the shortcut helper and the views' derived state
  frame_recorded,  // a whole frame drawn into the draw lists, before its present
  frame_blink,     // a blink repeated on the last frame, presented
  frame_presented, // a whole frame presented (or failed)
  count,
};

class TurnTrace {
 public:
  virtual ~TurnTrace() = default;
  virtual void mark(TurnStep step) noexcept = 0;
};

template <class Frame>
inline void mark_turn_step(const Frame& frame, TurnStep step) noexcept {
  if (frame.turn_trace != nullptr) frame.turn_trace->mark(step);
}

}  // namespace bh::app
