// libFuzzer target for the front end: the tokenizer over arbitrary bytes, checking the
// invariants every caller relies on (tokens move forward, stay inside the text, and the
// scan ends in an eof that repeats).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lang/tokenizer.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void fuzz_tokenizer(std::string_view text, std::uint64_t base) {
  bh::lang::Tokenizer tokenizer(text, base);
  std::uint64_t previous_end = base;
  // Every token but eof consumes at least one byte, so the text bounds the count.
  for (std::size_t count = 0; count <= text.size() + 1; ++count) {
    bh::lang::Token token = tokenizer.next_token(3);
    check(token.start >= base && token.end <= base + text.size() && token.start <= token.end);
    check(token.start >= previous_end);
    check(token.file_index == 3 && token.line >= 1 && token.column >= 1);
    previous_end = token.end;
    if (token.tag == bh::lang::TokenTag::eof) {
      check(tokenizer.next_token(3) == token);
      return;
    }
  }
  check(false);  // the scan did not end
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz_tokenizer(text, 0);
  fuzz_tokenizer(text, 1000);
  return 0;
}
