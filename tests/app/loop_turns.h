#pragma once
// The test's turn in the program's own main loop, where the test hook's steps run: after
// the platform's events, before the tick. It ends the loop once `done` holds, or when the
// wait's limit has passed (then `held` stays false).

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "app/app.h"
#include "app/loop/main_loop.h"
#include "app/loop/script_driver.h"
#include "support/wait.h"

namespace bh::app::testing {

class LoopTurns final : public ScriptDriver {
 public:
  explicit LoopTurns(std::function<bool(App&)> done) : m_done(std::move(done)) {}
  void run_frame(App& app) override {
    if (m_done(app)) {
      held = true;
      app.running = false;
    } else if (std::chrono::steady_clock::now() >= m_deadline) {
      app.running = false;
    }
  }
  bool failed() const noexcept override { return false; }
  bool held = false;

 private:
  std::function<bool(App&)> m_done;
  std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::now() + test::WAIT_LIMIT;
};

// Runs the main loop until `done` holds at the start of a turn; true when it did.
inline bool run_loop_until(App& app, const std::function<bool()>& done) {
  app.running = true;
  auto turns = std::make_unique<LoopTurns>([&](App&) { return done(); });
  LoopTurns& driver = *turns;
  app.script = std::move(turns);
  const bool ran = run_main_loop(app).ok();
  const bool held = driver.held;
  app.script.reset();
  return ran && held;
}

}  // namespace bh::app::testing
