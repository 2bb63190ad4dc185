// The rewind history: bounded, trimmed after a rewind, and restores that give fresh
// copies which keep the sharing and the cycles of the original data.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "vm/printer.h"
#include "vm_test_support.h"

namespace bh::vm::testing {
namespace snapshot_test {

const char* LOOPING_STORY = R"(
    var shared = List{1}
    === t {
        fork again {
            ~ "again" {
                shared.add(1)
                => again
            }
            ~ "other" {
                => again
            }
        }
    }
)";

std::unique_ptr<Story> looping(std::uint64_t limit) {
  auto story = compile_story(LOOPING_STORY);
  if (!story) return nullptr;
  story->vm->snapshot_limit = limit;
  EXPECT_TRUE(vm_start(*story->vm, "t").ok());
  EXPECT_TRUE(story->run_until_waiting().ok());
  return story;
}

void choose(Story& story, std::size_t index) {
  ASSERT_TRUE(take_choice(*story.vm, index).ok());
  ASSERT_TRUE(story.run_until_waiting().ok());
}

// The story started at bough `t` and run to its first choice point, with a history of 4.
std::unique_ptr<Story> at_first_choice(const char* source) {
  auto story = compile_story(source);
  if (!story) return nullptr;
  story->vm->snapshot_limit = 4;
  EXPECT_TRUE(vm_start(*story->vm, "t").ok());
  EXPECT_TRUE(story->run_until_waiting().ok());
  return story;
}

// The slot of the global with this name (0 when there is none).
std::uint32_t global_slot(const Story& story, std::string_view name) {
  const auto& names = story.program->global_names;
  for (std::uint32_t slot = 0; slot < names.size(); ++slot) {
    if (names[slot].name() == name) return slot;
  }
  return 0;
}

TEST(Snapshot, HistoryIsBoundedAndOffWithoutALimit) {
  auto off = looping(0);
  ASSERT_TRUE(off);
  choose(*off, 0);
  EXPECT_TRUE(off->vm->snapshots.empty());

  auto story = looping(32);
  ASSERT_TRUE(story);
  for (int i = 0; i < 32; ++i) choose(*story, 0);  // 33 choice points in all
  EXPECT_EQ(story->vm->snapshots.size(), 32u);
  EXPECT_EQ(story->vm->snapshot_cursor, 32u);
}

TEST(Snapshot, AWatchedCollectionStillNotifiesAfterARewind) {
  auto story = looping(32);
  ASSERT_TRUE(story);
  story->vm->watched_globals.insert("shared");
  choose(*story, 0);
  ASSERT_TRUE(rewind(*story->vm).ok());
  ASSERT_TRUE(story->run_until_waiting().ok());
  choose(*story, 0);  // adds to the restored copy of the list
  EXPECT_EQ(story->listener.changes, (std::vector<std::string>{"shared", "shared"}));
}

TEST(Snapshot, ADifferentChoiceAfterARewindDropsTheOldFuture) {
  auto story = looping(32);
  ASSERT_TRUE(story);
  choose(*story, 0);
  choose(*story, 0);
  ASSERT_EQ(story->vm->snapshots.size(), 3u);
  ASSERT_TRUE(rewind(*story->vm).ok());
  ASSERT_TRUE(rewind(*story->vm).ok());
  EXPECT_FALSE(rewind(*story->vm).ok());  // nothing before the first choice point
  ASSERT_TRUE(story->run_until_waiting().ok());  // the restored choices are offered again
  EXPECT_EQ(story->listener.offers.size(), 4u);
  ASSERT_TRUE(fast_forward(*story->vm).ok());
  ASSERT_TRUE(rewind(*story->vm).ok());
  choose(*story, 1);
  EXPECT_EQ(story->vm->snapshots.size(), 2u);
  EXPECT_EQ(story->vm->snapshot_cursor, 2u);
  EXPECT_FALSE(fast_forward(*story->vm).ok());
}

TEST(Snapshot, RestoredCollectionsAreFreshButKeepTheirSharing) {
  auto story = at_first_choice(R"(
    var a = List{"x" + "y"}
    var b = a
    === t {
        fork {
            ~ "go" {
                fin
            }
        }
    }
  )");
  ASSERT_TRUE(story);
  auto slot_of = [&](std::string_view name) { return global_slot(*story, name); };
  HeapObject* original = story->vm->globals[slot_of("a")].as_object();
  ASSERT_TRUE(restore_snapshot(story->vm->snapshots[0], *story->vm).ok());
  HeapObject* first = story->vm->globals[slot_of("a")].as_object();
  EXPECT_NE(first, original);
  EXPECT_EQ(story->vm->globals[slot_of("b")].as_object(), first);  // one object, referenced twice
  ASSERT_TRUE(restore_snapshot(story->vm->snapshots[0], *story->vm).ok());
  HeapObject* second = story->vm->globals[slot_of("a")].as_object();
  EXPECT_NE(second, first);
  EXPECT_NE(second->id, first->id);
  // The strings inside are shared, never copied.
  EXPECT_EQ(static_cast<ListObject*>(second)->items[0].as_object(),
            static_cast<ListObject*>(original)->items[0].as_object());
  EXPECT_FALSE(story->vm->choice_taken);
  ASSERT_EQ(story->vm->choice_set.size(), 1u);
  EXPECT_EQ(story->vm->choice_set[0].content, "go");
}

// A rewind copies maps in each form of their index (the linear search, the direct index,
// the hash index, one thinned out by removals) and the copies keep the order of the
// entries, and every key finds its own value in them.
TEST(Snapshot, RestoredMapsKeepTheirOrderAndLookups) {
  auto story = at_first_choice(R"(
    var small = Map{"b": 1, 3: 2}
    var direct = Map{}
    var hashed = Map{}
    var thinned = Map{}
    === t {
        for 0..99 |i| {
            direct[i] = i * 2
            hashed["k{i}"] = i
            hashed[i + 0.5] = i
            thinned[i] = i
        }
        for 0..96 |i| {
            thinned.remove(i)
        }
        fork {
            ~ "go" {
                fin
            }
        }
    }
  )");
  ASSERT_TRUE(story);
  ASSERT_FALSE(story->vm->snapshots.empty());
  auto global = [&](std::string_view name) -> const ValueMap* {
    const auto* map = story->vm->globals[global_slot(*story, name)].object_as<MapObject>();
    return map != nullptr ? &map->map : nullptr;
  };
  struct Kept {
    const char* name;
    std::vector<MapEntry> entries;
  };
  std::vector<Kept> kept;
  for (const char* name : {"small", "direct", "hashed", "thinned"}) {
    const ValueMap* map = global(name);
    ASSERT_NE(map, nullptr) << name;
    std::vector<MapEntry> entries;
    for (std::size_t i = 0; i < map->size(); ++i) entries.push_back({map->key_at(i), map->value_at(i)});
    kept.push_back({name, std::move(entries)});
  }
  EXPECT_EQ(global("direct")->size(), 100u);
  EXPECT_TRUE(global("direct")->has_direct_index());
  EXPECT_FALSE(global("hashed")->has_direct_index());
  EXPECT_EQ(global("thinned")->size(), 3u);
  ASSERT_TRUE(restore_snapshot(story->vm->snapshots[0], *story->vm).ok());
  for (const Kept& original : kept) {
    SCOPED_TRACE(original.name);
    const ValueMap* copy = global(original.name);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->size(), original.entries.size());
    for (std::size_t i = 0; i < original.entries.size(); ++i) {
      EXPECT_TRUE(values_equal(copy->key_at(i), original.entries[i].key)) << i;
      EXPECT_TRUE(values_equal(copy->value_at(i), original.entries[i].value)) << i;
      EXPECT_EQ(copy->get_index(original.entries[i].key), i) << i;
    }
  }
}

// The first choice point comes before any random builtin has run on this thread: its
// snapshot must still hold a seeded generator, or the replay after a rewind would seed
// afresh and roll differently.
TEST(Snapshot, ARewindBeforeTheFirstRandomDrawReplaysTheSameDraws) {
  thread_random_state() = RandomState{};  // as on a thread that has drawn nothing yet
  auto story = compile_story(R"(
    === t {
        fork {
            ~ "roll" {
                :: "{rnd(1, 1000000)} {rnd01()} {random(List{1, 2, 3, 4, 5, 6, 7, 8})}"
                fork { ~ "end" { fin } }
            }
        }
    }
  )");
  ASSERT_TRUE(story);
  story->vm->snapshot_limit = 32;
  ASSERT_TRUE(vm_start(*story->vm, "t").ok());
  ASSERT_TRUE(story->run_until_waiting().ok());
  choose(*story, 0);
  ASSERT_TRUE(rewind(*story->vm).ok());
  ASSERT_TRUE(story->run_until_waiting().ok());
  choose(*story, 0);
  ASSERT_EQ(story->listener.lines.size(), 2u);
  EXPECT_EQ(story->listener.lines[1], story->listener.lines[0]);
}

// A snapshot keeps the objects it reaches as they are and copies an object's contents only
// when the object changes afterwards. Every kind of change (items added, set, removed and
// cleared; map entries put and removed; set keys; instance fields; a collection replaced
// inside another; one list held in two places; a `const` list changed through a global)
// must leave every older point exactly as it was when it was reached, through rewinds,
// fast-forwards and a different choice after a rewind, whose writes must not leak into the
// points before it.
TEST(Snapshot, EveryPointRestoresExactlyTheStateItWasReachedWith) {
  auto story = compile_story(R"(
    class Box {
        n = 0
        marks = List{}
    }
    var items = List{}
    var table = Map{}
    var tags = Set{}
    var nested = List{List{}}
    var box = new Box {}
    var turn = 0
    const log = List{}
    var logged = log
    === t {
        fork again {
            ~ "grow" {
                turn += 1
                items.add(turn)
                table[turn % 4] = List{turn}
                table["all"] = items
                nested[0].add(turn)
                box.n = turn
                box.marks.add(turn % 3)
                tags.add(turn % 5)
                logged.add(turn)
                => again
            }
            ~ "shrink" {
                turn += 1
                items.remove(turn - 3)
                if items.count() > 0 {
                    items[0] = turn * 10
                }
                table.remove(turn % 4)
                nested[0] = List{turn}
                nested.add(List{turn})
                box.marks.clear()
                tags.remove(turn % 5)
                => again
            }
        }
    }
  )");
  ASSERT_TRUE(story);
  Vm& vm = *story->vm;
  vm.snapshot_limit = 64;
  ASSERT_TRUE(vm_start(vm, "t").ok());
  ASSERT_TRUE(story->run_until_waiting().ok());
  auto state = [&] {
    std::string text;
    for (const char* name : {"items", "table", "tags", "nested", "box", "turn", "logged"}) {
      text += value_text(vm.globals[global_slot(*story, name)]) + "\n";
    }
    return text;
  };
  // The state at each point, by its cursor.
  std::map<std::uint64_t, std::string> reached{{vm.snapshot_cursor, state()}};
  auto play = [&](int picks, int shrink_every) {
    for (int i = 1; i <= picks; ++i) {
      choose(*story, i % shrink_every == 0 ? 1 : 0);
      reached[vm.snapshot_cursor] = state();
    }
  };
  auto check = [&](const char* where) {
    SCOPED_TRACE(std::string(where) + " at point " + std::to_string(vm.snapshot_cursor));
    EXPECT_EQ(state(), reached[vm.snapshot_cursor]);
    ASSERT_TRUE(story->run_until_waiting().ok());
    EXPECT_EQ(vm.choice_set.size(), 2u);
  };

  play(40, 3);
  ASSERT_EQ(vm.snapshot_cursor, 41u);
  while (vm.snapshot_cursor > 1) {
    ASSERT_TRUE(rewind(vm).ok());
    check("rewinding");
  }
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(fast_forward(vm).ok());
    check("fast-forwarding");
  }
  // A different future from point 11: its own changes, none of them in points 1 to 11.
  play(12, 2);
  ASSERT_EQ(vm.snapshot_cursor, 23u);
  vm.collect_now();
  while (vm.snapshot_cursor > 1) {
    ASSERT_TRUE(rewind(vm).ok());
    check("rewinding the new future");
  }
}

// A snapshot copies a run of globals only when one was written, and the collector looks
// into a run only when a value in it may name an object. A global that held a number gets
// a list after one point and a number again after the next: the point in between alone
// keeps the list, through every collection, and a rewind gets it back.
TEST(Snapshot, AListWrittenIntoARunOfNumbersLivesInThePointThatSawIt) {
  auto story = at_first_choice(R"(
    var n = 0
    var slot = 0
    === t {
        fork again {
            ~ "list" {
                n += 1
                slot = List{"kept", n, List{n * 2}}
                => again
            }
            ~ "number" {
                n += 1
                slot = n
                => again
            }
        }
    }
  )");
  ASSERT_TRUE(story);
  Vm& vm = *story->vm;
  vm.snapshot_limit = 16;
  const std::uint32_t slot = global_slot(*story, "slot");
  std::map<std::uint64_t, std::string> reached{{vm.snapshot_cursor, value_text(vm.globals[slot])}};
  for (std::size_t pick : {0u, 1u, 1u, 0u, 1u}) {
    choose(*story, pick);
    vm.collect_now();
    reached[vm.snapshot_cursor] = value_text(vm.globals[slot]);
  }
  EXPECT_EQ(reached[2], "List{kept, 1.00000, List{2.00000}}");
  EXPECT_EQ(reached[3], "2.00000");
  while (vm.snapshot_cursor > 1) {
    ASSERT_TRUE(rewind(vm).ok());
    vm.collect_now();
    EXPECT_EQ(value_text(vm.globals[slot]), reached[vm.snapshot_cursor]) << "at point " << vm.snapshot_cursor;
  }
}

// A story that diverts from bough to bough keeps every bough it left on the entered list,
// which grows past many of the runs the snapshots share; a divert back into an entered
// bough cuts it. Every point gets back exactly the list it was reached with.
TEST(Snapshot, ALongListOfEnteredBoughsRewindsExactly) {
  std::string source;
  for (int i = 0; i < 700; ++i) {
    const std::string name = "s" + std::to_string(i);
    source += "=== " + name + " {\n    fork {\n        ~ \"on\" {\n            => s" + std::to_string(i + 1) +
              "\n        }\n        ~ \"back\" {\n            => " + name + "\n        }\n    }\n}\n";
  }
  source += "=== s700 {\n    fin\n}\n";
  auto story = compile_story(source);
  ASSERT_TRUE(story);
  Vm& vm = *story->vm;
  vm.snapshot_limit = 1000;
  ASSERT_TRUE(vm_start(vm, "s0").ok());
  ASSERT_TRUE(story->run_until_waiting().ok());
  std::map<std::uint64_t, std::vector<std::uint32_t>> reached{{vm.snapshot_cursor, vm.entered_boughs}};
  for (int i = 1; i <= 600; ++i) {
    choose(*story, i % 7 == 0 ? 1 : 0);
    reached[vm.snapshot_cursor] = vm.entered_boughs;
  }
  ASSERT_GT(vm.entered_boughs.size(), 2 * ENTERED_RUN_SIZE);
  bool branched = false;
  while (vm.snapshot_cursor > 1) {
    ASSERT_TRUE(rewind(vm).ok());
    ASSERT_EQ(vm.entered_boughs, reached[vm.snapshot_cursor]) << "at point " << vm.snapshot_cursor;
    if (vm.snapshot_cursor == 300 && !branched) {
      branched = true;
      // A different future from here, then back to the points before it.
      ASSERT_TRUE(story->run_until_waiting().ok());
      for (int i = 0; i < 20; ++i) {
        choose(*story, i % 3 == 0 ? 1 : 0);
        reached[vm.snapshot_cursor] = vm.entered_boughs;
      }
    }
  }
}

// The texts of offered choices can be strings the story made as it ran. A snapshot keeps
// those strings, not copies of them, so they must live through every collection while the
// snapshot is in the history, and a rewind offers them again as they were.
TEST(Snapshot, ARewindOffersChoiceTextsMadeWhileTheStoryRan) {
  auto story = at_first_choice(R"(
    var n = 0
    === t {
        fork again {
            ~ "pick {n} of {n + 1}" #seen{n} {
                n += 1
                => again
            }
        }
    }
  )");
  ASSERT_TRUE(story);
  Vm& vm = *story->vm;
  auto offered = [&vm] {
    EXPECT_EQ(vm.choice_set.size(), 1u);
    if (vm.choice_set.empty()) return std::string();
    std::string text(vm.choice_set[0].content);
    for (std::string_view tag : vm.choice_set[0].tags) text += " #" + std::string(tag);
    return text;
  };
  std::map<std::uint64_t, std::string> reached{{vm.snapshot_cursor, offered()}};
  for (int i = 0; i < 3; ++i) {
    choose(*story, 0);
    vm.collect_now();
    reached[vm.snapshot_cursor] = offered();
  }
  EXPECT_EQ(reached[4], "pick 3 of 4 #seen{n}");
  while (vm.snapshot_cursor > 1) {
    ASSERT_TRUE(rewind(vm).ok());
    vm.collect_now();
    EXPECT_EQ(offered(), reached[vm.snapshot_cursor]) << "at point " << vm.snapshot_cursor;
  }
}

}  // namespace snapshot_test
}  // namespace bh::vm::testing
