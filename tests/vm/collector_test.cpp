// The collector: what it keeps (the roots and everything reachable from them), what it
// frees, when it runs, and that deep or cyclic data never recurses natively.

#include <gtest/gtest.h>

#include <algorithm>

#include "io/line_id.h"
#include "vm/interpreter.h"
#include "vm/printer.h"
#include "vm_test_support.h"

namespace bh::vm::testing {
namespace collector_test {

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

// The bytes every object on the heap's list holds now, measured afresh.
std::uint64_t bytes_held(const Heap& heap) {
  std::uint64_t bytes = 0;
  for (const HeapObject* object = heap.first_object(); object != nullptr; object = object->next) {
    bytes += accounted_size(*object);
  }
  return bytes;
}

// Plays the story from `t`, taking choice 0 at each of `picks` choice points.
Status play_picks(Story& story, int picks) {
  BH_TRY(vm_start(*story.vm, "t"));
  BH_TRY(story.run_until_waiting());
  for (int i = 0; i < picks && story.vm->running; ++i) {
    BH_TRY(take_choice(*story.vm, 0));
    BH_TRY(story.run_until_waiting());
  }
  return {};
}

// A long play with rewind snapshots on keeps only what its last snapshots need: the
// snapshots of the dropped points are collected, whether the story changes a growing list
// at every point or never touches a long one again, and the collector counts everything
// the heap holds, so it runs when it should.
TEST(Collector, ALongPlayKeepsOnlyWhatItsSnapshotsNeed) {
  struct Case {
    const char* name;
    const char* source;
    int picks;
    std::uint64_t bound;
  };
  const Case cases[] = {
      {"a fork that loops on itself and grows a list", R"(
        var items = List{}
        === t {
            fork again {
                ~ "again" {
                    items.add(items.count())
                    => again
                }
            }
        }
      )", 3000, 8'000'000},
      {"a fork that loops over a long list it filled once", R"(
        var items = List{}
        === t {
            for 1..20000 |i| {
                items.add(i)
            }
            fork again {
                ~ "again" {
                    => again
                }
            }
        }
      )", 300, 2'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto story = compile_story(c.source);
    ASSERT_TRUE(story);
    story->vm->snapshot_limit = 32;
    ASSERT_TRUE(play_picks(*story, c.picks).ok()) << story->vm->error_message;
    EXPECT_EQ(story->vm->snapshots.size(), 32u);
    EXPECT_LT(bytes_held(story->vm->heap()), c.bound);
    EXPECT_GE(story->vm->heap().live_bytes(), bytes_held(story->vm->heap()));
  }
}

// What the snapshots hold counts against the heap limit: a story that changes a long list
// at every point fails with OutOfMemory once 32 points keep their contents, where the same
// play without snapshots stays within the limit.
TEST(Collector, WhatSnapshotsHoldCountsAgainstTheHeapLimit) {
  const char* source = R"(
    var items = List{}
    === t {
        for 1..20000 |i| {
            items.add(i)
        }
        fork again {
            ~ "again" {
                items[0] = items[0] + 1
                => again
            }
        }
    }
  )";
  struct Case {
    std::uint64_t snapshot_limit;
    bool fails;
  };
  for (const Case c : {Case{32, true}, Case{0, false}}) {
    SCOPED_TRACE("snapshot limit " + std::to_string(c.snapshot_limit));
    auto story = compile_story(source);
    ASSERT_TRUE(story);
    story->vm->set_limits(VmLimits{100'000, 3'000'000});
    story->vm->snapshot_limit = c.snapshot_limit;
    const Status played = play_picks(*story, 100);
    EXPECT_EQ(!played.ok(), c.fails);
    if (c.fails) {
      EXPECT_EQ(played.error(), Error::OutOfMemory);
      EXPECT_NE(story->vm->error_message.find("heap limit"), std::string::npos) << story->vm->error_message;
    }
    EXPECT_LE(story->vm->heap().live_bytes(), 3'000'000u);
  }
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

// A text joined onto the newest string of a block shares the block's characters: the
// block lives as long as a string that views it, a join onto an older string copies, and
// every string keeps its own text. The block counts all its room, a view only itself.
TEST(Collector, AJoinedStringKeepsTheBlockOfItsCharacters) {
  auto story = started("=== t {\n}\n");
  ASSERT_TRUE(story);
  Vm& vm = *story->vm;
  vm.set_collect_on_every_allocation(true);
  auto text_of = [](Value value) { return std::string(value.object_as<StringObject>()->text); };
  auto keep = [&vm](Result<Value> made) {
    EXPECT_TRUE(made.ok());
    EXPECT_TRUE(vm.push(made.value()).ok());
    return made.value();
  };
  const Value start = keep(vm.make_string("ab"));
  const Value grown = keep(vm.join_texts(start, "cd"));  // a block with room to grow
  const Value view = keep(vm.join_texts(grown, "ef"));
  auto* block = grown.object_as<StringObject>();
  ASSERT_EQ(block->text_form, TextForm::block);
  const auto* joined = static_cast<const JoinedStringObject*>(view.object_as<StringObject>());
  ASSERT_EQ(joined->text_form, TextForm::joined);
  EXPECT_EQ(joined->block, block);
  EXPECT_EQ(joined->size, sizeof(JoinedStringObject));
  EXPECT_EQ(block->size, sizeof(TextBlockObject) + static_cast<const TextBlockObject*>(block)->capacity);

  // Only the view is left on the stack: the block stays with it, the first string goes.
  Interpreter::stack_count(vm) = 0;
  ASSERT_TRUE(vm.push(view).ok());
  vm.collect_now();
  EXPECT_EQ(vm.heap().object_count(), 2u);
  EXPECT_EQ(text_of(view), "abcdef");

  const Value longer = keep(vm.join_texts(view, "gh"));
  const Value apart = keep(vm.join_texts(view, "XY"));
  EXPECT_EQ(static_cast<const JoinedStringObject*>(longer.object_as<StringObject>())->block, block);
  EXPECT_EQ(apart.object_as<StringObject>()->text_form, TextForm::block);
  vm.collect_now();
  EXPECT_EQ(text_of(view), "abcdef");
  EXPECT_EQ(text_of(longer), "abcdefgh");
  EXPECT_EQ(text_of(apart), "abcdefXY");
  EXPECT_EQ(text_of(grown), "abcd");
}

// Collections and instances get ids in line-ID form, each its own; strings and map pairs,
// known by what they hold, get the all-zero id.
TEST(Collector, ObjectsGetIdsWhereTheirIdentityCounts) {
  auto story = started("=== t {\n}\n");
  ASSERT_TRUE(story);
  Vm& vm = *story->vm;
  std::vector<ObjectId> ids;
  for (int i = 0; i < 200; ++i) {
    auto list = vm.make<ListObject>();
    ASSERT_TRUE(list.ok());
    ids.push_back(list.value()->id);
  }
  for (const ObjectId& id : ids) {
    EXPECT_EQ(io::parse_line_id(id.text()).text(), id.text());
    EXPECT_FALSE(id.is_zero());
  }
  std::sort(ids.begin(), ids.end(), [](const ObjectId& a, const ObjectId& b) { return a.text() < b.text(); });
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  auto text = vm.make_string("words");
  ASSERT_TRUE(text.ok());
  EXPECT_TRUE(text.value().as_object()->id.is_zero());
  auto pair = vm.make<PairObject>(Value::from_number(1), Value::from_number(2));
  ASSERT_TRUE(pair.ok());
  EXPECT_TRUE(pair.value()->id.is_zero());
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

}  // namespace collector_test
}  // namespace bh::vm::testing
