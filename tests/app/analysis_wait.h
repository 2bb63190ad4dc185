#pragma once
// Waiting for the open project's analysis, and for a search, in the App tests. The tick files what the worker
// hands over and starts the next queued job in the same breath, so the analysis has
// settled once a tick leaves the index live and the worker idle, and the flow graph's
// worker has handed over the graph of the index's last change.

#include <gtest/gtest.h>

#include "analysis/project_analysis.h"
#include "app/app.h"
#include "app/commands/story.h"
#include "project/find_in_files.h"
#include "support/wait.h"

namespace bh::app::testing {

inline bool analysis_settled(App& app) {
  const analysis::ProjectAnalysis* project = app.services.analysis->project_analysis();
  return project != nullptr && project->live_index() != nullptr && !project->worker_running() &&
         !story_views_pending(app.runner);
}

// Runs `tick` until the analysis has settled; the failure names the wait.
template <typename Tick>
::testing::AssertionResult wait_for_analysis(App& app, Tick tick) {
  if (bh::test::wait_until([&] { return analysis_settled(app); }, tick)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the project's analysis did not settle (index live, workers idle) within "
                                       << bh::test::WAIT_LIMIT.count() << " s";
}

// Takes the results of the search the Search view started until it has ended, as the
// ticks would; the failure names the wait.
inline ::testing::AssertionResult wait_for_search(App& app) {
  project::SearchPanel& search = app.project.search;
  if (bh::test::wait_until([&] { return !search.job; }, [&] { (void)project::take_search_results(search); })) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the Search view's search did not end within " << bh::test::WAIT_LIMIT.count()
                                       << " s";
}

}  // namespace bh::app::testing
