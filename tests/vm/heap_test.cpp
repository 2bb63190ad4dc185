#include <gtest/gtest.h>

#include <functional>

#include "test_objects.h"
#include "vm/heap.h"

namespace bh::vm {
namespace heap_test {

using testing::num;
using testing::TestHeap;

// A collector for tests: the roots are a vector of values plus the heap's temporary roots;
// marking follows lists only, which is all these tests build.
class ListCollector final : public Collector {
 public:
  void collect(Heap& heap) override {
    ++collections;
    for (Value root : roots) mark(root);
    for (Value root : heap.temporary_roots()) mark(root);
    freed += heap.sweep();
  }

  std::vector<Value> roots;
  int collections = 0;
  std::size_t freed = 0;

 private:
  void mark(Value value) {
    if (!value.is_object() || value.as_object()->marked) return;
    value.as_object()->marked = true;
    if (auto* list = value.object_as<ListObject>()) {
      for (Value item : list->items) mark(item);
    }
  }
};

TEST(Heap, AccountsEveryObjectAndFreesOnlyTheUnreachable) {
  TestHeap test;
  ListCollector collector;
  test.heap.set_collector(&collector);
  Value kept = test.string(std::string(100, 'k'));
  Value child = test.string("child");
  Value holder = test.list({child});
  test.string("garbage");
  EXPECT_EQ(test.heap.object_count(), 4u);
  std::uint64_t before = test.heap.live_bytes();
  EXPECT_GE(before, 100 + 5 + 7 + 4 * sizeof(HeapObject));

  collector.roots = {kept, holder};
  collector.collect(test.heap);
  EXPECT_EQ(collector.freed, 1u);
  EXPECT_EQ(test.heap.object_count(), 3u);
  EXPECT_LT(test.heap.live_bytes(), before);
  for (HeapObject* object = test.heap.first_object(); object != nullptr; object = object->next) {
    EXPECT_FALSE(object->marked);
    EXPECT_EQ(object->family, ObjectFamily::collected);
  }
  (void)child;
}

TEST(Heap, CollectsOnlyPastTheThresholdAndRecomputesIt) {
  TestHeap test;
  ListCollector collector;
  test.heap.set_collector(&collector);
  EXPECT_EQ(test.heap.threshold(), Heap::MIN_THRESHOLD);
  // Half a MiB kept, then garbage until the next allocation collects.
  collector.roots.push_back(test.string(std::string(0x80000, 'k')));
  while (test.heap.live_bytes() <= Heap::MIN_THRESHOLD) test.string(std::string(0x10000, 'g'));
  EXPECT_EQ(collector.collections, 0);
  test.string("trigger");
  EXPECT_EQ(collector.collections, 1);
  EXPECT_EQ(test.heap.threshold(), Heap::MIN_THRESHOLD);  // 1.5 x 0.5 MiB is below the floor

  collector.roots.push_back(test.string(std::string(0x200000, 'k')));
  test.string("trigger");
  EXPECT_EQ(collector.collections, 2);
  std::uint64_t live = test.heap.live_bytes() - accounted_size(*test.heap.first_object());
  EXPECT_EQ(test.heap.threshold(), live + live / 2);
}

TEST(Heap, RootGuardKeepsObjectsUnderConstruction) {
  TestHeap test;
  ListCollector collector;
  test.heap.set_collector(&collector);
  test.heap.set_stress(true);
  std::vector<Value> items;
  {
    RootGuard guard(test.heap);
    for (int i = 0; i < 3; ++i) {
      items.push_back(test.string("item"));
      ASSERT_TRUE(guard.keep(items.back()).ok());
    }
    Value list = test.list(items);
    collector.roots.push_back(list);
    EXPECT_EQ(test.heap.object_count(), 4u);
  }
  EXPECT_TRUE(test.heap.temporary_roots().empty());
  collector.roots.clear();
  test.string("after");  // stress mode collects first: the list and its items go
  EXPECT_EQ(test.heap.object_count(), 1u);
}

TEST(Heap, PauseAndDiscard) {
  TestHeap test;
  ListCollector collector;
  test.heap.set_collector(&collector);
  test.heap.set_threshold(0);
  {
    CollectionPause pause(test.heap);
    test.string("a");
    test.string("b");
    EXPECT_EQ(collector.collections, 0);
  }
  EXPECT_EQ(test.heap.threshold(), 0u);
  Value dropped = test.string("c");
  EXPECT_EQ(collector.collections, 1);
  EXPECT_TRUE(test.heap.discard(dropped.as_object()));
  EXPECT_EQ(test.heap.object_count(), 0u);
  EXPECT_EQ(test.heap.live_bytes(), 0u);
}

int g_released = 0;

TEST(Heap, DestroyingTheHeapReleasesExternContexts) {
  int context = 7;
  {
    Heap heap(ObjectFamily::compile_time);
    auto* bound = heap.make<ExternFunctionObject>(ObjectId::zero()).value();
    bound->context = &context;
    bound->release = [](void* released) { g_released += *static_cast<int*>(released); };
    heap.make<ExternFunctionObject>(ObjectId::zero()).value()->release = [](void*) { g_released += 100; };
    Heap moved = std::move(heap);
    EXPECT_EQ(moved.object_count(), 2u);
    EXPECT_EQ(moved.first_object()->next->family, ObjectFamily::compile_time);
  }
  EXPECT_EQ(g_released, 7);  // the unbound one has no context to hand back
}

// Anchors of a compile-time heap share blocks: enough of them to fill several blocks keep
// their own fields, survive a move of the heap and a discard among them, and are freed
// with the heap (the sanitizer build sees a slot freed twice or left behind).
TEST(Heap, AnchorsKeepTheirFieldsAcrossBlocksMovesAndDiscards) {
  constexpr std::uint32_t COUNT = 3000;
  Heap heap(ObjectFamily::compile_time);
  std::vector<AnchorObject*> anchors;
  for (std::uint32_t i = 0; i < COUNT; ++i) {
    AnchorObject* anchor = heap.make<AnchorObject>(ObjectId::from_text("ANCHOR00-00000000")).value();
    anchor->visit_global = i;
    anchor->entry = COUNT - i;
    anchors.push_back(anchor);
  }
  EXPECT_TRUE(heap.discard(anchors[1500]));
  Heap moved = std::move(heap);
  AnchorObject* after = moved.make<AnchorObject>(ObjectId::zero()).value();
  after->visit_global = COUNT;
  EXPECT_EQ(moved.object_count(), COUNT);
  for (std::uint32_t i = 0; i < COUNT; ++i) {
    if (i == 1500) continue;
    SCOPED_TRACE(i);
    EXPECT_EQ(anchors[i]->visit_global, i);
    EXPECT_EQ(anchors[i]->entry, COUNT - i);
    EXPECT_EQ(anchors[i]->kind, ObjectKind::anchor);
  }
  EXPECT_EQ(after->visit_global, COUNT);

  // A collected heap makes its anchors one by one, so a sweep can free them.
  TestHeap collected;
  ListCollector collector;
  collected.heap.set_collector(&collector);
  ASSERT_TRUE(collected.heap.make<AnchorObject>(ObjectId::zero()).ok());
  collected.heap.set_threshold(0);
  collected.string("after");
  EXPECT_EQ(collected.heap.object_count(), 1u);
}

}  // namespace heap_test
}  // namespace bh::vm
