// What a rewind and a redo do when memory runs out at any of their allocations.

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "support/failing_allocations.h"
#include "vm_test_support.h"

namespace bh::vm::testing {
namespace out_of_memory_test {

// A list in a global, so that a restore has objects to copy.
const char* LOOPING_STORY = R"(
    var shared = List{1, 2, 3}
    var names = Map{"a": List{1}}
    === t {
        fork again {
            ~ "again" {
                shared.add(1)
                => again
            }
        }
    }
)";

// The restore is the boundary: a failed allocation anywhere in it ends it with
// OutOfMemory, as a copy that could not be made does, and nothing escapes to the caller.
TEST(RestoreOutOfMemory, AnyFailedAllocationEndsARewindOrARedoWithOutOfMemory) {
  if (!bh::test::ALLOCATIONS_CAN_FAIL) GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
  for (const bool redo : {false, true}) {
    SCOPED_TRACE(redo ? "redo" : "rewind");
    for (std::int64_t allowed = 0;; ++allowed) {
      SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
      auto story = compile_story(LOOPING_STORY);
      ASSERT_TRUE(story);
      story->vm->snapshot_limit = 8;
      ASSERT_TRUE(vm_start(*story->vm, "t").ok());
      ASSERT_TRUE(story->run_until_waiting().ok());
      ASSERT_TRUE(take_choice(*story->vm, 0).ok());
      ASSERT_TRUE(story->run_until_waiting().ok());
      if (redo) {
        ASSERT_TRUE(rewind(*story->vm).ok());
      }
      Status restored;
      bool threw = false;
      {
        bh::test::FailingAllocations limit(allowed);
        try {
          restored = redo ? fast_forward(*story->vm) : rewind(*story->vm);
        } catch (const std::bad_alloc&) {
          threw = true;
        }
      }
      ASSERT_FALSE(threw);
      if (restored.ok()) break;
      ASSERT_EQ(restored.error(), Error::OutOfMemory);
    }
  }
}

}  // namespace out_of_memory_test
}  // namespace bh::vm::testing
