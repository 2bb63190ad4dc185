// What the analysis does when its worker runs out of memory: the job ends as failed, the
// main thread sees the failure and files nothing of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "analysis/analysis_fixture.h"
#include "analysis/project_analysis.h"
#include "support/failing_allocations.h"
#include "support/wait.h"

namespace bh::analysis::test {
namespace out_of_memory_test {

class AnalysisOutOfMemory : public ProjectFolder {};

TEST_F(AnalysisOutOfMemory, AWorkerThatRunsOutOfMemoryEndsItsJobAsFailed) {
  if (!bh::test::ALLOCATIONS_CAN_FAIL) GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
  // Each file says something once compiled, which a job that went through would file.
  for (int i = 0; i < 20; ++i) write("file" + std::to_string(i) + ".vesk", "=== ROOM {\n  => NOWHERE\n}\n");
  for (const std::int64_t allowed : {0, 100, 1000}) {
    SCOPED_TRACE("allocations allowed off the main thread: " + std::to_string(allowed));
    ProjectAnalysis analysis(io());
    {
      const bh::test::FailingAllocationsElsewhere limit(allowed);
      analysis.open_project(root());
      ASSERT_TRUE(bh::test::wait_until([&] { return !analysis.worker_running(); },
                                       [&] { (void)analysis.poll_hand_over(); }))
          << "the job never ended";
    }
    const std::vector<std::string> lines = logged();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[error] [project] analysis job failed: OutOfMemory"), lines.end());
    EXPECT_FALSE(analysis.progress().indexing);
    ASSERT_NE(analysis.diagnostics(), nullptr);
    EXPECT_TRUE(analysis.diagnostics()->files().empty()) << "nothing of the failed job is filed";
  }
  // With memory to spare the same project's files say what they say.
  ProjectAnalysis analysis(io());
  analysis.open_project(root());
  EXPECT_TRUE(bh::test::wait_until([&] { return !analysis.diagnostics()->files().empty(); },
                                   [&] { (void)analysis.poll_hand_over(); }))
      << "the compiles' diagnostics never arrived";
  EXPECT_NE(analysis.live_index(), nullptr);
}

}  // namespace out_of_memory_test
}  // namespace bh::analysis::test
