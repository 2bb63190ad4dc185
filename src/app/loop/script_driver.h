#pragma once
// A source of input beside the platform's events: the main loop hands it each tick, after
// the platform's events. The end-to-end tests drive the program through one (their steps
// live in the test driver's library); the shipped program runs without.

namespace bh::app {

struct App;

class ScriptDriver {
 public:
  virtual ~ScriptDriver() = default;
  // Once per tick, after the platform's events.
  virtual void run_frame(App& app) = 0;
  // The driver has given up (a step waited in vain); the main loop ends the run with a
  // timeout.
  virtual bool failed() const noexcept = 0;
  // Every step has run and none waits: its turns bring nothing more (a driver that cannot
  // tell says no, and its turns are never quiet).
  virtual bool finished() const noexcept { return false; }
};

}  // namespace bh::app
