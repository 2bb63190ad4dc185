// The boundary that turns an allocation failure under a phase into OutOfMemory.

#include "io/out_of_memory.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace bh::io {
namespace out_of_memory_test {

TEST(OutOfMemoryBoundary, PassesOnWhatTheStepReturnsAndTurnsAFailedAllocationIntoOutOfMemory) {
  bool ran = false;
  // A step with no return value still yields a result with ok(), so it can be checked like the
  // others.
  EXPECT_TRUE(out_of_memory_boundary([&] { ran = true; }).ok());
  EXPECT_TRUE(ran);

  Result<std::string> value = out_of_memory_boundary([] { return Result<std::string>(std::string("kept")); });
  ASSERT_TRUE(value.ok());
  EXPECT_EQ("kept", *value);

  // An error the step returns by itself keeps its own code instead of being folded into
  // OutOfMemory.
  Status failed = out_of_memory_boundary([]() -> Status { return fail(Error::FileNotFound); });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(Error::FileNotFound, failed.error());

  Status nothing_left = out_of_memory_boundary([] { throw std::bad_alloc(); });
  ASSERT_FALSE(nothing_left.ok());
  EXPECT_EQ(Error::OutOfMemory, nothing_left.error());

  // The return type has to be written out: a lambda that only throws deduces void, and the
  // boundary would then have no Result<int> to give back.
  Result<int> no_value = out_of_memory_boundary([]() -> Result<int> { throw std::bad_alloc(); });
  ASSERT_FALSE(no_value.ok());
  EXPECT_EQ(Error::OutOfMemory, no_value.error());
}

}  // namespace out_of_memory_test
}  // namespace bh::io
