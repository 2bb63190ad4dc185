// The application core's side of the update check: the command that starts one without
// the daily gate, and what the tick keeps of a collected result.

#include "app/services/update.h"

#include <gtest/gtest.h>

#include "app/commands/dispatch.h"
#include "app/app_fixture.h"
#include "config/settings.h"

namespace bh::app {
namespace update_test {

using testing::AppFixture;
using testing::CountingChecker;
using testing::TestApp;

using UpdateServiceTest = AppFixture;

TEST_F(UpdateServiceTest, TheCheckCommandStartsACheckEachTimeWithoutTheDailyGate) {
  TestApp fresh;
  App& app = fresh.app;
  auto checker = std::make_unique<CountingChecker>();
  CountingChecker& counted = *checker;
  app.services.updates = std::move(checker);
  for (int round = 1; round <= 2; ++round) {
    app.editor_pane.editor.pending.store(editor::PendingCommand::check_for_updates);
    EXPECT_TRUE(run_pending_commands(app));
    EXPECT_EQ(counted.starts, round);
  }
}

TEST_F(UpdateServiceTest, OnlyAnUnskippedAvailableUpdateWaitsForTheDialog) {
  update::UpdateResult available;
  available.kind = update::UpdateResultKind::available;
  available.info = update::UpdateInfo{"0.0.4", "2024-05-01", "https://example.invalid/dl", "abc"};
  update::UpdateResult up_to_date;
  up_to_date.kind = update::UpdateResultKind::up_to_date;
  update::UpdateResult failed;
  failed.kind = update::UpdateResultKind::failed;
  failed.error = Error::Timeout;
  struct Case {
    const char* name;
    update::UpdateResult result;
    const char* skipped;
    bool offered;
  };
  const Case cases[] = {
      {"available", available, "", true},
      {"an older version skipped", available, "0.0.3", true},
      {"this version skipped", available, "0.0.4", false},
      {"up to date", up_to_date, "", false},
      {"failed", failed, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp fresh;
    config::live_settings().update_skipped_version = c.skipped;
    take_update_result(fresh.app.frame, fresh.app.overlays, c.result);
    EXPECT_EQ(fresh.app.overlays.update_offer.has_value(), c.offered);
    if (c.offered) {
      EXPECT_EQ(*fresh.app.overlays.update_offer, available.info);
    }
  }
}

// A build without an endpoint: the start-up gate and the command ask, nothing runs, and
// the tick and the shutdown find nothing to collect or wait for.
TEST_F(UpdateServiceTest, WithoutAnEndpointNothingRuns) {
  TestApp fresh;
  App& app = fresh.app;
  app.services.updates = make_update_service(update::CheckSettings{});
  app.services.updates->start_update_check(*app.io);
  app.services.updates->collect_result(app.frame, app.overlays);
  EXPECT_FALSE(app.overlays.update_offer);
  app.services.updates->join();
}

}  // namespace update_test
}  // namespace bh::app
