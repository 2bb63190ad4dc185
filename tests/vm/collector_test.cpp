// The collector: what it keeps (the roots and everything reachable from them), what it
// frees, when it runs, and that deep or cyclic data never recurses natively.

#include <gtest/gtest.h>

#include "vm/printer.h"
#include "vm_test_support.h"

namespace bh::vm::testing {
namespace {

std::unique_ptr<Story> started(const std::string& source, const char* bough = "t") {
  auto story = compile_story(source);
  if (story) {
    EXPECT_TRUE(vm_start(*story->vm, bough).ok());
  }
  return story;
}

Value global_named(Story& story, std::string_view name) {
  const auto& names = story.program->global_names;
  for (std::size_t slot = 0; slot < names.size(); ++slot) {
    if (names[slot].name() == name) return story.vm->globals[slot];
  }
  ADD_FAILURE() << "no global " << name;
  return {};
}

TEST(Collector, FreesWhatNothingReachesAndKeepsTheRest) {
  auto story = started(R"(
    var kept = List{}
    === t {
        for 1..200 |i| {
            var dropped = "tmp {i}"
        }
        kept.add("kept " + "string")
        fork {
            ~ "wait" {
                fin
            }
        }
    }
  )");
  ASSERT_TRUE(story);
  ASSERT_TRUE(story->run_until_waiting().ok());
  std::size_t before = story->vm->heap().object_count();
  story->vm->collect_now();
  std::size_t after = story->vm->heap().object_count();
  EXPECT_LT(after + 150, before);  // the loop's strings are gone
  Value kept = global_named(*story, "kept");
  EXPECT_EQ(value_text(kept), "List{kept string}");
}

TEST(Collector, RunsOnlyPastTheThreshold) {
  auto story = started("=== t {\nvar s = \"\"\nfor 1..20 |i| {\ns = s + \"x\"\n}\n}\n");
  ASSERT_TRUE(story);
  ASSERT_TRUE(story->run_until_waiting().ok());
  EXPECT_EQ(story->vm->collection_count(), 0u);  // far below 1 MiB

  auto busy = started("=== t {\nvar s = \"\"\nfor 1..3000 |i| {\nvar u = \"{i}\" + s\ns = s + \"xxxxxxxxxx\"\n}\n}\n");
  ASSERT_TRUE(busy);
  ASSERT_TRUE(busy->run_until_waiting().ok());
  EXPECT_GT(busy->vm->collection_count(), 0u);
  EXPECT_GE(busy->vm->heap().threshold(), Heap::MIN_THRESHOLD);
}

TEST(Collector, RootsIncludeConstantsSnapshotsAndOfferedChoices) {
  // A `const` list holds run-time strings; the offered choices point into computed
  // strings; a snapshot holds copies of the globals. Collecting on every allocation must
  // not free any of them.
  auto story = compile_story(R"(
    const names = List{}
    var n = 2
    === t {
        names.add("Ada" + "!")
        fork {
            ~ "Take {n} coins" {
                :: "{names[0]} took {n}"
                fin
            }
        }
    }
  )");
  ASSERT_TRUE(story);
  story->vm->snapshot_limit = 4;
  story->vm->set_collect_on_every_allocation(true);
  ASSERT_TRUE(vm_start(*story->vm, "t").ok());
  ASSERT_TRUE(story->run_until_waiting().ok());
  story->vm->collect_now();
  ASSERT_EQ(story->vm->choice_set.size(), 1u);
  EXPECT_EQ(story->vm->choice_set[0].content, "Take 2 coins");
  ASSERT_EQ(story->vm->snapshots.size(), 1u);
  ASSERT_TRUE(take_choice(*story->vm, 0).ok());
  ASSERT_TRUE(story->run_until_waiting().ok());
  EXPECT_EQ(story->listener.lines.back(), "Ada! took 2");
}

TEST(Collector, AnEnumMadeAtRunTimeLivesAsLongAsAMemberOfIt) {
  // A loaded save makes its own enums; only an enum value may hold one.
  auto story = started("var mood = nil\n=== t {\n}\n");
  ASSERT_TRUE(story);
  auto made = story->vm->make<EnumObject>();
  ASSERT_TRUE(made.ok());
  (*made)->name = "Mood";
  (*made)->members = {"Calm", "Nervous"};
  story->vm->globals[1] = Value::from_enum(*made, 1);
  std::size_t before = story->vm->heap().object_count();
  story->vm->collect_now();
  EXPECT_EQ(before, story->vm->heap().object_count());
  EXPECT_EQ("Mood.Nervous", value_text(story->vm->globals[1]));
}

TEST(Collector, SelfContainingAndDeeplyNestedDataIsSafe) {
  // A list that holds itself, and a list nested 100,000 levels deep: marking, printing,
  // snapshots and restores must all finish without recursing natively.
  auto story = compile_story(R"(
    var loop = List{}
    var deep = List{}
    === t {
        loop.add(loop)
        for 1..100000 |i| {
            deep = List{deep}
        }
        print(loop)
        fork {
            ~ "again" {
                fin
            }
        }
    }
  )");
  ASSERT_TRUE(story);
  story->vm->snapshot_limit = 4;
  ASSERT_TRUE(vm_start(*story->vm, "t").ok());
  ASSERT_TRUE(story->run_until_waiting().ok());
  story->vm->collect_now();
  EXPECT_EQ(value_text(global_named(*story, "loop")), "List{CIRCULAR}");
  EXPECT_FALSE(value_text(global_named(*story, "deep")).empty());

  ASSERT_EQ(story->vm->snapshots.size(), 1u);
  ASSERT_TRUE(restore_snapshot(story->vm->snapshots[0], *story->vm).ok());
  Value restored = global_named(*story, "loop");
  auto* list = restored.object_as<ListObject>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->items.size(), 1u);
  EXPECT_EQ(list->items[0].as_object(), list);  // still a list that contains itself
  story->vm->collect_now();
}

TEST(Collector, MapPairsHoldCopiesOfTheirEntry) {
  auto story = started(R"(
    === t {
        var m = Map{"a": 1}
        var kept = nil
        for m |pair| {
            kept = pair
        }
        m.clear()
        m.add("b", 2)
        :: "{kept.key} {kept.value}"
    }
  )");
  ASSERT_TRUE(story);
  story->vm->set_collect_on_every_allocation(true);
  ASSERT_TRUE(story->run_until_waiting().ok());
  EXPECT_EQ(story->listener.lines, std::vector<std::string>{"a 1"});
}

TEST(Collector, AClassDefaultReadThroughItsClassIsACopy) {
  // The program outlives its Vms and the runner plays one program many times: a story
  // that changes a class's default through the class changes a copy, so no later run (and
  // no later Vm, after this one freed its objects) sees what it added.
  auto story = compile_story(R"(
    class Bag {
        items = List{}
    }
    === t {
        Bag.items.add("a" + "b")
        var fresh = new Bag {}
        :: "{Bag.items.count()} {fresh.items.count()}"
    }
  )");
  ASSERT_TRUE(story);
  for (int run_number = 0; run_number < 2; ++run_number) {
    SCOPED_TRACE(run_number);
    story->listener.lines.clear();
    auto made = vm_init(*story->io, *story->program, &story->listener);
    ASSERT_TRUE(made.ok());
    story->vm = std::move(made).value();
    story->vm->set_collect_on_every_allocation(true);
    ASSERT_TRUE(vm_start(*story->vm, "t").ok());
    ASSERT_TRUE(story->run_until_waiting().ok());
    EXPECT_EQ(story->listener.lines, std::vector<std::string>{"0 0"});
  }
}

}  // namespace
}  // namespace bh::vm::testing
