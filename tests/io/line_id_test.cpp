#include "io/line_id.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "io/forwarding_io.h"

namespace bh::io {
namespace line_id_test {

TEST(LineId, SeedsGiveFixedIds) {
  EXPECT_EQ(line_id_from_seed(0).text(), "V0Z3WLFC-3EZR4ZYN");
  EXPECT_EQ(line_id_from_seed(1).text(), "LJ4UN904-3APUAQQM");
  EXPECT_EQ(line_id_from_seed(12345), line_id_from_seed(12345));
}

TEST(LineId, ParseIsStrict) {
  EXPECT_EQ(parse_line_id("0000000A-ZZZZZZZZ").text(), "0000000A-ZZZZZZZZ");
  for (std::string_view bad : {"0000000a-ZZZZZZZZ", "00000000ZZZZZZZZZ", "0000000A-ZZZZZZZ", "0000000A-ZZZZZZZZZ",
                               "", "0000000A_ZZZZZZZZ", "0000000A-ZZZZ ZZZ", "-0000000AZZZZZZZZ",
                               "0000000A-ZZZZZZZ\xC3"}) {
    SCOPED_TRACE(std::string(bad));
    EXPECT_TRUE(parse_line_id(bad).is_none());
  }
  EXPECT_TRUE(parse_line_id("00000000-00000000").is_none());
}

// Every byte value at every place of an ID that is otherwise good: the ID is read back
// only when the byte is a digit or upper-case letter (or, ninth, the "-"). Bytes above 0x7F
// and the neighbours of each range ('/', ':', '@', '[') are where a wide test goes wrong.
TEST(LineId, ParseTakesExactlyTheAlphabetAtEveryPlace) {
  const std::string good = "0Z9A5MQK-7BYC0W3J";
  for (std::size_t place = 0; place < LineId::LENGTH; ++place) {
    for (int value = 0; value < 256; ++value) {
      std::string text = good;
      const char c = static_cast<char>(value);
      text[place] = c;
      const bool digit = c >= '0' && c <= '9';
      const bool letter = c >= 'A' && c <= 'Z';
      const bool expected = place == 8 ? c == '-' : digit || letter;
      SCOPED_TRACE("place " + std::to_string(place) + ", byte " + std::to_string(value));
      const LineId parsed = parse_line_id(text);
      if (expected) {
        EXPECT_EQ(parsed.text(), text);
      } else {
        EXPECT_TRUE(parsed.is_none());
      }
    }
  }
  // The test reads 16 bytes at once: an ID at the very end of its text, with nothing after.
  const std::string exact(good);
  EXPECT_EQ(parse_line_id(std::string_view(exact).substr(0, LineId::LENGTH)).text(), good);
  EXPECT_TRUE(parse_line_id(std::string_view(exact).substr(1)).is_none());
}

TEST(LineId, NewIdsParseBackAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    LineId id = new_line_id();
    EXPECT_EQ(parse_line_id(id.text()), id);
    EXPECT_FALSE(id.is_none());
    seen.insert(std::string(id.text()));
  }
  EXPECT_EQ(seen.size(), 200u);
}

// Hands every thread the same entropy, so two threads that share one generator would
// interleave a single sequence while independent ones each replay it in full.
class FixedEntropyIo : public io::ForwardingIo {
 public:
  Status random_bytes(std::span<std::byte> buffer) override {
    ++calls;
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::byte>(i + 1);
    return {};
  }
  std::atomic<int> calls{0};
};

TEST(LineId, ThreadsDrawIndependentSequences) {
  FixedEntropyIo io;
  std::vector<std::string> first, second;
  auto draw = [&io](std::vector<std::string>& out) {
    for (int i = 0; i < 50; ++i) out.emplace_back(new_line_id(io).text());
  };
  std::thread a(draw, std::ref(first));
  std::thread b(draw, std::ref(second));
  a.join();
  b.join();
  EXPECT_EQ(first, second);
  EXPECT_EQ(io.calls.load(), 2);  // each thread seeds once, never again
  EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), 50u);
}

}  // namespace line_id_test
}  // namespace bh::io
