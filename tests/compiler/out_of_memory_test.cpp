// What a compilation does when memory runs out at any of its allocations.

#include <gtest/gtest.h>

#include <string>

#include "compiler/compile.h"
#include "lang/diagnostic.h"
#include "lang/memory_io.h"
#include "lang/module.h"
#include "support/failing_allocations.h"

namespace bh::compiler {
namespace out_of_memory_test {

// Something of every part of the compiler: includes, classes and enums, functions that
// capture, loops, a switch, boughs with forks and choices.
constexpr const char* MAIN = R"(include "parts/a.vesk"
enum Mood { Calm, Nervous }
class Suspect {
    name = "Unknown"
    mood = Mood.Nervous
    clues = List{1, 2 * 3}
    fn implicate |amount| {
        self.suspicion = amount
    }
}
var s = new Suspect { name = "Barnaby" }
var stock = Map{"apple": 3}
=== start {
    :Ada: "Good evening." #greeting
    for stock |entry| {
        fn key_of || {
            return entry.key
        }
        :: "{key_of()}"
    }
    switch from_a {
        1: :: "one"
    }
    fork door {
        ~ ask "Ask about the key" {
            => shared
        }
        ~ leave "Leave" #quiet {
            fin
        }
    }
}
)";
constexpr const char* PART = "var from_a = 1\n=== shared {\n    fin\n}\n";

// The allocations fail from the n-th on, for every n until the compilation runs through:
// each ends with OutOfMemory from the compilation's boundary, and none crashes or leaks.
TEST(CompileOutOfMemory, AnyFailedAllocationEndsTheCompilationWithOutOfMemory) {
  if (!bh::test::ALLOCATIONS_CAN_FAIL) GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
  for (std::int64_t allowed = 0;; ++allowed) {
    SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
    lang::test::MemoryIo io;
    io.add_file("story/main.vesk", MAIN);
    io.add_file("story/parts/a.vesk", PART);
    Result<std::unique_ptr<lang::Module>> module = lang::Module::init(io, "story/main.vesk");
    ASSERT_TRUE(module.ok());
    Result<vm::CompiledProgram> program = [&] {
      bh::test::FailingAllocations limit(allowed);
      return compile_module(**module);
    }();
    if (program.ok()) {
      EXPECT_FALSE(lang::has_errors(**module));
      EXPECT_GT(allowed, 0);
      return;
    }
    ASSERT_EQ(program.error(), Error::OutOfMemory);
  }
}

}  // namespace out_of_memory_test
}  // namespace bh::compiler
