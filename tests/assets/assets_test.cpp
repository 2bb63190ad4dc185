// The embedded blobs must be the exact bytes of their sources: an escaping slip in the
// build-time embedder would corrupt fonts silently.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "assets/assets.h"

namespace assets_test {

std::string read_file(const std::string& path) {
  // Binary mode keeps line endings untranslated, so the comparison is byte for byte. A path that
  // cannot be opened gives an empty string rather than an error, so callers must check for one.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string as_string(bh::assets::Bytes bytes) {
  // Built from pointer and length, so zero bytes inside a font do not cut the string short.
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(Assets, BlobsEqualTheirSourceFiles) {
  const std::string font_cache = BH_TEST_FONT_CACHE;
  const std::string documents = BH_TEST_DOCUMENTS;
  struct Case {
    const char* name;
    std::string embedded;
    std::string path;
  };
  const Case cases[] = {
      {"code font", as_string(bh::assets::jetbrains_mono_regular()),
       "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf"},
      {"ui font latin", as_string(bh::assets::barlow_medium_latin()), font_cache + "/barlow-latin-500-normal.woff2"},
      {"ui font latin-ext", as_string(bh::assets::barlow_medium_latin_ext()),
       font_cache + "/barlow-latin-ext-500-normal.woff2"},
      {"word list", std::string(bh::assets::english_words()), BH_TEST_WORD_LIST},
      {"syntax document", std::string(bh::assets::syntax_document()), documents + "/syntax.md"},
      {"themes document", std::string(bh::assets::themes_document()), documents + "/themes.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = read_file(c.path);
    ASSERT_FALSE(expected.empty());
    // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes rather than whole binary
    // files.
    EXPECT_TRUE(c.embedded == expected) << c.embedded.size() << " embedded bytes vs " << expected.size();
  }
}

TEST(Assets, TheWordListHoldsEachLowerCaseWordOnce) {
  // The merged list: one word of 4 to 31 letters a to z per line, in byte order, no word
  // twice.
  const std::string_view words = bh::assets::english_words();
  ASSERT_FALSE(words.empty());
  // The walk below relies on this: without a final newline, find would give npos, end + 1 would
  // wrap to 0 and the loop would start over forever.
  ASSERT_EQ(words.back(), '\n');
  std::string_view previous;
  std::size_t bad = 0, unordered = 0;
  for (std::size_t start = 0; start < words.size();) {
    const std::size_t end = words.find('\n', start);
    const std::string_view word = words.substr(start, end - start);
    start = end + 1;
    const bool letters = std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (word.size() < 4 || word.size() > 31 || !letters) ++bad;
    // Strictly less, so "gold" after "gold" counts as unordered just as "gold" after "iron" does.
    // The first word has no predecessor and is skipped.
    if (!previous.empty() && !(previous < word)) ++unordered;
    previous = word;
  }
  EXPECT_EQ(bad, 0u);
  EXPECT_EQ(unordered, 0u);
}

TEST(Assets, EveryIconIsAPng) {
  // One pass more than there are icons: the last, at i == ICON_COUNT, checks the window icon.
  for (std::size_t i = 0; i <= bh::assets::ICON_COUNT; ++i) {
    SCOPED_TRACE(i);
    const bh::assets::Bytes png = i < bh::assets::ICON_COUNT ? bh::assets::icon_png(i) : bh::assets::window_icon_png();
    // Stops the test before first(8), which needs at least eight bytes.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(as_string(png.first(8)), "\x89PNG\r\n\x1a\n");
  }
  // An index just past the last icon gives empty bytes.
  EXPECT_TRUE(bh::assets::icon_png(bh::assets::ICON_COUNT).empty());
}

}  // namespace assets_test
