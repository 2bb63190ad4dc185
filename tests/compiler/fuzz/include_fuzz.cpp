// libFuzzer target for stories of several files. The input is split at NUL bytes (where
// the tokenizer stops reading a file anyway) into up to five in-memory files: main.vesk,
// a.vesk, b.vesk, sub/c.vesk and sub/d.vesk. Inside each, a byte from 1 to 5 stands for
// an include of the file of that number (1 is main.vesk), written relative to the
// including file, so one changed byte moves an include to any place and depth: the top
// level, a bough, a nested bough, a function, a fork, a choice, a loop. Includes spelled
// out in the text work too. The module is loaded through the in-memory file system,
// parsed and compiled; a failure must come with an error diagnostic, and a program must
// be well formed (fuzz/program_checks.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/program_checks.h"

namespace {

constexpr std::size_t FILE_COUNT = 5;
constexpr std::array<std::string_view, FILE_COUNT> NAMES = {"main.vesk", "a.vesk", "b.vesk", "sub/c.vesk",
                                                            "sub/d.vesk"};

bool in_sub(std::string_view name) { return name.starts_with("sub/"); }

// The path file `to` is included by from file `from`.
std::string include_path(std::string_view from, std::string_view to) {
  if (in_sub(from) == in_sub(to)) return std::string(in_sub(to) ? to.substr(4) : to);
  return in_sub(from) ? "../" + std::string(to) : std::string(to);
}

// The file's text with its selector bytes written out as includes.
std::string expand(std::string_view text, std::string_view name) {
  std::string out;
  out.reserve(text.size());
  for (const char byte : text) {
    const auto selector = static_cast<unsigned char>(byte);
    if (selector < 1 || selector > FILE_COUNT) {
      out.push_back(byte);
      continue;
    }
    out += "\ninclude \"" + include_path(name, NAMES[selector - 1]) + "\"\n";
  }
  return out;
}

void fuzz_includes(std::string_view text) {
  bh::lang::test::MemoryIo io;
  for (std::size_t i = 0; i < FILE_COUNT; ++i) {
    const std::size_t cut = text.find('\0');
    io.add_file("story/" + std::string(NAMES[i]), expand(text.substr(0, cut), NAMES[i]));
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  bh::compiler::fuzz::compile_and_check(io);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_includes(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
