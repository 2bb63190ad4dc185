// The plan of a rename made a slice of the index's files at a time.

#include "app/workspace/rename_planner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/workspace/references.h"
#include "io/io.h"

namespace bh::app {
namespace rename_planner_test {

std::vector<std::pair<std::string, std::size_t>> shape(const std::vector<FileRewrite>& files) {
  std::vector<std::pair<std::string, std::size_t>> out;
  for (const FileRewrite& file : files) out.emplace_back(file.path, file.spots.size());
  return out;
}

void store(analysis::SymbolIndex& index, const std::string& path, std::string_view text) {
  index.store_file(path, analysis::collect_file_symbols(io::system_io(), text));
}

TEST(RenamePlannerTest, SlicesOfAnySizePlanWhatOneWalkPlans) {
  analysis::SymbolIndex index(io::system_io());
  store(index, "/p/a.vesk", "var gold = 1\ngold = gold\n");
  store(index, "/p/b.vesk", "var other = 2\n");
  store(index, "/p/c.vesk", "gold = 3\n");
  store(index, "/p/d.vesk", "other = gold\ngold = 4\n");
  const std::vector<FileRewrite> whole = rename_plan(index, "gold");
  ASSERT_EQ(shape(whole), (std::vector<std::pair<std::string, std::size_t>>{
                              {"/p/a.vesk", 3}, {"/p/c.vesk", 1}, {"/p/d.vesk", 2}}));
  for (std::size_t slice : {1u, 2u, 3u, 4u, 100u}) {
    SCOPED_TRACE(slice);
    RenamePlanner planner("gold", "silver");
    std::size_t slices = 1;
    while (!planner.plan_slice(index, slice)) ++slices;
    EXPECT_EQ(slices, (4 + slice - 1) / slice);
    EXPECT_EQ(planner.looked_at(), 4u);
    const std::vector<FileRewrite> planned = planner.take_files();
    ASSERT_EQ(shape(planned), shape(whole));
    for (std::size_t i = 0; i < planned.size(); ++i) {
      for (std::size_t j = 0; j < planned[i].spots.size(); ++j) {
        EXPECT_EQ(planned[i].spots[j].line, whole[i].spots[j].line);
        EXPECT_EQ(planned[i].spots[j].column, whole[i].spots[j].column);
      }
    }
  }
  // A slice whose time is up looks at one file and stops: the plan is the same.
  RenamePlanner late("gold", "silver");
  std::size_t slices = 1;
  while (!late.plan_slice(index, 100, std::chrono::steady_clock::time_point::min())) ++slices;
  EXPECT_EQ(slices, 4u);
  EXPECT_EQ(shape(late.take_files()), shape(whole));
}

// Between slices the index changes: a file after the last one looked at is met, one
// before it is not, and a file that went is not met.
TEST(RenamePlannerTest, FilesChangedBetweenSlicesAreMetWhereTheWalkStands) {
  analysis::SymbolIndex index(io::system_io());
  store(index, "/p/b.vesk", "gold = 1\n");
  store(index, "/p/d.vesk", "gold = 2\n");
  store(index, "/p/f.vesk", "gold = 3\n");
  RenamePlanner planner("gold", "silver");
  ASSERT_FALSE(planner.plan_slice(index, 1));  // b
  store(index, "/p/a.vesk", "gold = 4\n");     // before the walk: not met
  store(index, "/p/e.vesk", "gold = 5\n");     // ahead: met
  index.unindex_file("/p/f.vesk");             // gone before the walk came to it
  ASSERT_FALSE(planner.plan_slice(index, 1));  // d
  index.unindex_file("/p/d.vesk");             // the last one looked at goes: the walk goes on after it
  ASSERT_TRUE(planner.plan_slice(index, 5));   // e
  EXPECT_EQ(shape(planner.take_files()),
            (std::vector<std::pair<std::string, std::size_t>>{{"/p/b.vesk", 1}, {"/p/d.vesk", 1}, {"/p/e.vesk", 1}}));
}

}  // namespace rename_planner_test
}  // namespace bh::app
