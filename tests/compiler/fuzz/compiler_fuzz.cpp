// libFuzzer target for the compiler. Each input is a small story: its text is split at
// "\n%%\n" into up to four in-memory files (main.vesk, a.vesk, sub/b.vesk, c.vesk) that
// may include each other. Whatever parses is compiled; a failure must come with an error
// diagnostic, and a program must be well formed: every body padded, every instruction
// complete, every jump landing on an instruction, every constant and global operand
// inside its table, and every code byte covered by the line tables.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/program_checks.h"

namespace {

void fuzz_compile(std::string_view text) {
  static const char* const NAMES[] = {"story/main.vesk", "story/a.vesk", "story/sub/b.vesk", "story/c.vesk"};
  bh::lang::test::MemoryIo io;
  for (int i = 0; i < 4; ++i) {
    const std::size_t cut = text.find("\n%%\n");
    io.add_file(NAMES[i], std::string(text.substr(0, cut)));
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 4);
  }
  bh::compiler::fuzz::compile_and_check(io);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_compile(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
