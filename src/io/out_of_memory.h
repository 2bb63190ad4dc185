#pragma once
// The boundary of a phase: an allocation that fails anywhere under it ends the phase with
// OutOfMemory there, and the code below allocates as if memory never ran out. Whatever
// a phase must keep sound when it is cut short (a document, a save) it keeps by reserving
// first or undoing in a destructor, never by a catch of its own.

#include <new>
#include <type_traits>
#include <utility>

#include "io/result.h"

namespace bh::io {

template <typename T>
struct OutOfMemoryResult {
  using type = Result<T>;
};
template <>
struct OutOfMemoryResult<void> {
  using type = Status;
};
template <typename T>
struct OutOfMemoryResult<Result<T>> {
  using type = Result<T>;
};

// Runs `step` and returns what it returns (as a Status when it returns nothing), or
// OutOfMemory when an allocation under it threw.
template <typename Step>
auto out_of_memory_boundary(Step&& step) ->
    typename OutOfMemoryResult<std::invoke_result_t<Step>>::type {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Step>>) {
      std::forward<Step>(step)();
      return {};
    } else {
      return std::forward<Step>(step)();
    }
  } catch (const std::bad_alloc&) {
    return fail(Error::OutOfMemory);
  }
}

}  // namespace bh::io
