// Hashing, randomness, base64, UTF-8, paths and JSON: the small shared helpers.
#include <gtest/gtest.h>


#include "io/base64.h"
#include "io/config_home.h"
#include "io/hash.h"
#include "io/json.h"
#include "io/paths.h"
#include "io/random.h"
#include "io/utf8.h"

namespace bh::io {
namespace text_test {

TEST(Wyhash, MatchesThePublishedVectors) {
  // The reference test vectors of the final version 3, where vector i is hashed with seed i.
  // They cover the length classes 0, 1-3, 4-16, 17-48 and over 48; the values are stored
  // in files, so they must never drift.
  struct Case {
    const char* text;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"", 0x42bc986dc5eec4d3ull},
      {"a", 0x84508dc903c31551ull},
      {"abc", 0x0bc54887cfc9ecb1ull},
      {"message digest", 0x6e2ff3298208a67cull},
      {"abcdefghijklmnopqrstuvwxyz", 0x9a64e42e897195b9ull},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 0x9199383239c32554ull},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", 0x7c1ccf6bba30f5a5ull},
  };
  // The index doubles as the seed, which makes the order of the rows part of the data: "abc" is
  // hashed with seed 2, and moving its row would change the expected value.
  for (std::uint64_t seed = 0; seed < std::size(cases); ++seed) {
    SCOPED_TRACE(cases[seed].text);
    EXPECT_EQ(wyhash(std::string_view(cases[seed].text), seed), cases[seed].expected);
  }
}

TEST(Xoshiro, SeedsThroughSplitMix) {
  std::uint64_t state = 0;
  EXPECT_EQ(splitmix64(state), 0xE220A8397B1DCDAFull);  // the published first output from 0
  // Equal seeds must give equal sequences over all ten draws, and a neighbouring seed must differ
  // at each of them.
  Xoshiro256pp a(42), b(42), c(43);
  for (int i = 0; i < 10; ++i) {
    std::uint64_t x = a.next();
    EXPECT_EQ(x, b.next());
    EXPECT_NE(x, c.next());
  }
  // The state is taken after ten draws, so the restored generator has to continue with the
  // eleventh and not start over.
  Xoshiro256pp restored(a.state());
  EXPECT_EQ(restored.next(), a.next());
}

TEST(Base64, EncodesWithPadding) {
  struct Case {
    std::string bytes;
    std::string_view encoded;
  };
  // One byte left over after groups of three gives two "=", as in "f"; two left over give one, as
  // in "fo". The last row passes its length of 3 because a plain C string would end at the leading
  // NUL.
  const Case cases[] = {{"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},
                        {"foo", "Zm9v"},    {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                        {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\x10", 3), "AP8Q"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(base64_encode(std::string_view(c.bytes)), c.encoded);
  }
}

TEST(Utf8, DecodesAndStepsOverCodePoints) {
  // The characters start at bytes 0, 1, 3, 6 and 10, and the text is 11 bytes long; the offsets
  // below are byte offsets, not character positions.
  const std::string text = "a\xC3\xA9\xE2\x86\x90\xF0\x9F\x98\x80z";  // a é ← 😀 z
  EXPECT_EQ(utf8_count(text), 5u);
  EXPECT_TRUE(utf8_valid(text));
  EXPECT_EQ(utf8_decode(text, 1).code_point, 0xE9u);
  EXPECT_EQ(utf8_decode(text, 3).code_point, 0x2190u);
  EXPECT_EQ(utf8_decode(text, 6).code_point, 0x1F600u);
  EXPECT_EQ(utf8_next(text, 1), 3u);
  // Byte 8 lies inside the four-byte character that covers 6 to 9, so the floor goes back to its
  // first byte.
  EXPECT_EQ(utf8_floor(text, 8), 6u);
  std::string out;
  for (char32_t cp : {U'a', U'é', U'←', U'😀', U'z'}) utf8_append(out, cp);
  EXPECT_EQ(out, text);
}

TEST(Utf8, InvalidBytesAreSingleReplacementCharacters) {
  // In order: a continuation byte alone, a two-byte and a three-byte sequence cut short, an
  // overlong NUL, an encoded surrogate, and a five-byte form, which UTF-8 does not have.
  for (const std::string& bad : std::vector<std::string>{"\x80", "\xC3", "\xE2\x86", "\xC0\x80", "\xED\xA0\x80", "\xF8\x88\x80\x80\x80"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(utf8_valid(bad));
    Decoded d = utf8_decode(bad, 0);
    EXPECT_EQ(d.code_point, REPLACEMENT_CHARACTER);
    EXPECT_EQ(d.length, 1u);
    // Decoding moves on by one byte after a bad one, so every byte of these strings counts as a
    // character: "\xE2\x86" gives 2 and not 1.
    EXPECT_EQ(utf8_count(bad), bad.size());
  }
}

TEST(Paths, JoinSplitAndNormalize) {
  EXPECT_EQ(path_join("a", "b.vesk"), "a/b.vesk");
  EXPECT_EQ(path_join("a/", "b"), "a/b");
  EXPECT_EQ(path_join("", "b"), "b");
  // An absolute second part replaces the first instead of being appended to it.
  EXPECT_EQ(path_join("a", "/abs"), "/abs");
  EXPECT_EQ(path_base_name("x/y/z.vesk"), "z.vesk");
  EXPECT_EQ(path_dir_name("x/y/z.vesk"), "x/y");
  EXPECT_EQ(path_dir_name("z.vesk"), "");
  EXPECT_EQ(path_dir_name("/z"), "/");
  EXPECT_EQ(path_extension("x/y.tar.vesk"), ".vesk");
  // A dot that begins the name starts a hidden file's name, not an extension.
  EXPECT_EQ(path_extension(".brackle"), "");
  EXPECT_EQ(path_stem("x/story.vesk"), "story");
  EXPECT_EQ(normalize_separators("a\\b\\c.vesk"), "a/b/c.vesk");
  // "." and the empty part between two slashes are dropped, and ".." takes "b" away with it.
  EXPECT_EQ(path_normalize("a/./b/../c//d"), "a/c/d");
  // The second ".." cancels "a"; the leading one has nothing before it to cancel and must stay, or
  // the path would point somewhere else. Under a root, as in the next case, it is dropped.
  EXPECT_EQ(path_normalize("../a/.."), "..");
  EXPECT_EQ(path_normalize("/../a"), "/a");
}

TEST(Paths, SafeFileNames) {
  for (std::string_view name : {"story.vesk", "chapter 2", ".hidden", "a..b"}) EXPECT_TRUE(is_safe_file_name(name)) << name;
  // The last name needs its length of 3: without it the view would end at the NUL and hold just
  // "a".
  for (std::string_view name : std::vector<std::string_view>{"", ".", "..", "a/b", "a\\b", std::string_view("a\0b", 3)})
    EXPECT_FALSE(is_safe_file_name(name)) << name;
}

TEST(ConfigHome, XdgWinsOnlyWhenAbsolute) {
  // An absolute first argument is taken as it is. Null, empty and relative values all count as
  // unset and fall back to ".config" under the home directory.
  EXPECT_EQ(config_home_from("/x/cfg", "/home/u"), "/x/cfg");
  EXPECT_EQ(config_home_from("", "/home/u"), "/home/u/.config");
  EXPECT_EQ(config_home_from("relative", "/home/u"), "/home/u/.config");
  EXPECT_EQ(config_home_from(nullptr, "/home/u"), "/home/u/.config");
  EXPECT_EQ(config_home_from(nullptr, ""), std::nullopt);
  // The fallback has to be absolute too, so with two relative paths there is no answer rather than
  // one that depends on the working directory.
  EXPECT_EQ(config_home_from("rel", "rel"), std::nullopt);
  EXPECT_EQ(config_home_from(nullptr, nullptr), std::nullopt);
  // The cache home follows the same rules with its own fallback.
  EXPECT_EQ(cache_home_from("/x/cache", "/home/u"), "/x/cache");
  EXPECT_EQ(cache_home_from("relative", "/home/u"), "/home/u/.cache");
  EXPECT_EQ(cache_home_from(nullptr, "rel"), std::nullopt);
}

TEST(Json, StrictParseRejectsDuplicatesAndGarbage) {
  // The key "a" appears four times but in four different objects; a repeat counts only within one
  // object.
  auto ok = parse_json_strict(R"({"a": 1, "b": {"a": 2}, "c": [{"a": 1}, {"a": 2}]})");
  ASSERT_TRUE(ok.ok());
  auto duplicate = parse_json_strict(R"({"a": 1, "b": 2, "a": 3})");
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error(), Error::DuplicateField);
  auto nested = parse_json_strict(R"({"x": {"k": 1, "k": 2}})");
  ASSERT_FALSE(nested.ok());
  EXPECT_EQ(nested.error(), Error::DuplicateField);
  // The text breaks off where a value is due, which is a syntax error and must not be reported as
  // a duplicate.
  auto garbage = parse_json_strict("{\"a\": ");
  ASSERT_FALSE(garbage.ok());
  EXPECT_EQ(garbage.error(), Error::SyntaxError);
}

TEST(Json, LargeObjectsKeepTheirOrderAndStillRefuseDuplicates) {
  std::string text = "{";
  // The closing brace is left off on purpose: the first parse adds it, and the loop at the end
  // first appends one more member.
  for (int i = 0; i < 5000; ++i) text += (i > 0 ? ",\"k" : "\"k") + std::to_string(i) + "\": " + std::to_string(i);
  auto parsed = parse_json_strict(text + "}");
  ASSERT_TRUE(parsed.ok());
  ASSERT_EQ(parsed->size(), 5000u);
  int expected = 0;
  // Sorted keys would put "k10" before "k2", so counting up alongside the members proves that they
  // come in the order of the text.
  for (auto it = parsed->begin(); it != parsed->end(); ++it, ++expected) {
    ASSERT_EQ(it.key(), "k" + std::to_string(expected));
    ASSERT_EQ(it.value(), expected);
  }
  // The repeated keys range from the first member to the last, so a check that compared only
  // nearby keys would let some of them through.
  for (const char* again : {"k0", "k15", "k16", "k4999"}) {
    SCOPED_TRACE(again);
    auto duplicate = parse_json_strict(text + ",\"" + again + "\": 1}");
    ASSERT_FALSE(duplicate.ok());
    EXPECT_EQ(duplicate.error(), Error::DuplicateField);
  }
}

TEST(Json, RefusesHostileNestingWithoutOverflowingTheStack) {
  // The brackets are balanced and the text is well-formed JSON, so the depth alone is the reason
  // to refuse it.
  const std::string deep = "{\"a\": " + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  auto refused = parse_json_strict(deep);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), Error::SyntaxError);
  // Brackets inside strings are text, and ordinary nesting is fine.
  EXPECT_TRUE(parse_json_strict("{\"s\": \"" + std::string(1000, '[') + "\\\"\"}").ok());
  // 200 levels must still parse, so a limit on depth has to lie above that and below the 100,001
  // levels of the text above.
  EXPECT_TRUE(parse_json_strict(std::string(200, '[') + std::string(200, ']')).ok());
}

TEST(Json, DumpsWithTwoSpacesInInsertionOrder) {
  Json value;
  // "zeta" goes in before "alpha", so output sorted by key would not match.
  value["zeta"] = 1;
  value["alpha"] = "é";
  EXPECT_EQ(dump_json(value), "{\n  \"zeta\": 1,\n  \"alpha\": \"é\"\n}");
}

TEST(Json, StringLiteralsEscapeOnlyWhatTheyMust) {
  std::string out;
  append_json_string(out, std::string("a\"b\\c\n\r\t\b\f\x01\x1f\xC3\xA9/", 15));
  EXPECT_EQ("\"a\\\"b\\\\c\\n\\r\\t\\b\\f\\u0001\\u001f\xC3\xA9/\"", out);
  // Reading the literal back must give the same bytes, so the escapes are valid JSON and lose
  // nothing.
  auto parsed = parse_json_strict(out);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(std::string("a\"b\\c\n\r\t\b\f\x01\x1f\xC3\xA9/", 15), parsed->get<std::string>());
}

TEST(Errors, NamesComeFromTheTable) {
  EXPECT_EQ(error_name(Error::SdlError), "SdlError");
  EXPECT_EQ(error_name(Error::OutOfMemory), "OutOfMemory");
  EXPECT_EQ(error_name(Error::MissingStamp), "MissingStamp");
}

}  // namespace text_test
}  // namespace bh::io
