/*
 * Checks the JSON reader beneath the save loader: how values are typed and decoded, which error a
 * bad text gives, and how members are found in a large object. A parsed document owns the nodes,
 * and lookups start from its root; the texts must outlive the document because it keeps views into
 * them.
 */
#include "runner/save_json.h"

#include <gtest/gtest.h>

namespace bh::runner {
namespace save_json_test {

TEST(SaveJson, ReadsEveryKindOfValue) {
  auto parsed = JsonDocument::parse(
      R"( {"a": [1, -2, 3.5, 1e2, 18446744073709551616, true, false, null],
           "s": "q\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00\ud800x", "o": {}, "e": []} )");
  ASSERT_TRUE(parsed.ok());
  const JsonDocument& document = *parsed;
  const JsonNode& root = document.root();
  ASSERT_TRUE(root.is(JsonKind::object));
  EXPECT_EQ(4u, document.members(root).size());
  const JsonNode* array = document.find(root, "a");
  ASSERT_NE(nullptr, array);
  // items() yields handles, not nodes; document.node() turns one into the node it stands for.
  auto items = document.items(*array);
  ASSERT_EQ(8u, items.size());
  EXPECT_EQ(JsonKind::integer, document.node(items[0]).kind);
  EXPECT_EQ(1, document.node(items[0]).integer);
  EXPECT_EQ(-2, document.node(items[1]).integer);
  EXPECT_EQ(JsonKind::number, document.node(items[2]).kind);
  EXPECT_EQ(3.5, document.node(items[2]).number);
  EXPECT_EQ(JsonKind::number, document.node(items[3]).kind);  // an exponent makes a float
  EXPECT_EQ(JsonKind::number, document.node(items[4]).kind);  // past 64 bits
  EXPECT_TRUE(document.node(items[5]).boolean);
  EXPECT_EQ(JsonKind::boolean, document.node(items[6]).kind);
  EXPECT_EQ(JsonKind::null, document.node(items[7]).kind);
  EXPECT_EQ("q\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBDx", document.find(root, "s")->string());
  EXPECT_TRUE(document.members(*document.find(root, "o")).empty());
  EXPECT_TRUE(document.items(*document.find(root, "e")).empty());
  EXPECT_EQ(nullptr, document.find(root, "missing"));
  // Looking up a name in an array answers null, just as a missing member does.
  EXPECT_EQ(nullptr, document.find(*array, "a"));
}

// A text that stops where more must follow is told apart from one that is wrong: "tru" could still
// become true, while "nul!" cannot become null. Repeated names are refused in nested objects too.
TEST(SaveJson, RefusesWhatIsNotJson) {
  struct Case {
    std::string text;
    Error error;
  };
  const Case cases[] = {
      {"", Error::UnexpectedEndOfInput},
      {"{\"a\":", Error::UnexpectedEndOfInput},
      {"[1,", Error::UnexpectedEndOfInput},
      {"\"open", Error::UnexpectedEndOfInput},
      {"tru", Error::UnexpectedEndOfInput},
      {"-", Error::UnexpectedEndOfInput},
      {"{} {}", Error::SyntaxError},
      {"{a:1}", Error::SyntaxError},
      {"[1 2]", Error::SyntaxError},
      {"01", Error::SyntaxError},
      {"1.", Error::UnexpectedEndOfInput},
      {"nul!", Error::SyntaxError},
      {"\"\\x\"", Error::SyntaxError},
      {"\"\\u12g4\"", Error::SyntaxError},
      {"\"tab\there\"", Error::SyntaxError},
      {std::string(300, '[') + std::string(300, ']'), Error::SyntaxError},
      {R"({"a":1,"b":2,"a":3})", Error::DuplicateField},
      {R"({"x":{"k":1,"k":2}})", Error::DuplicateField},
      {"\"" + std::string(SAVE_VALUE_LIMIT + 1, 'x') + "\"", Error::ValueTooLong},
      {std::string(SAVE_VALUE_LIMIT + 1, '7'), Error::ValueTooLong},
  };
  for (const Case& c : cases) {
    // The cases at the value limit are very long, so the trace shows just their first 40
    // characters.
    SCOPED_TRACE(c.text.substr(0, 40));
    auto parsed = JsonDocument::parse(c.text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(c.error, parsed.error());
  }
  // 256 levels are allowed; a value of exactly the limit is too.
  EXPECT_TRUE(JsonDocument::parse(std::string(256, '[') + std::string(256, ']')).ok());
  EXPECT_TRUE(JsonDocument::parse("\"" + std::string(SAVE_VALUE_LIMIT, 'x') + "\"").ok());
}

TEST(SaveJson, LargeObjectsAreIndexed) {
  std::string text = "{";
  for (int i = 0; i < 1000; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  const std::string closed = text + "}";  // the document's texts are views into it
  auto parsed = JsonDocument::parse(closed);
  ASSERT_TRUE(parsed.ok());
  // Member i holds the number i, so a lookup that lands on the wrong member shows in its value.
  // The picks cover both ends and the middle.
  for (int i : {0, 1, 517, 999}) {
    const JsonNode* found = parsed->find(parsed->root(), "k" + std::to_string(i));
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(i, found->integer);
  }
  EXPECT_EQ(nullptr, parsed->find(parsed->root(), "k1000"));
  // The text still lacks its closing brace, so a second k500 can be added after the thousand
  // members. The repeat must be noticed although its first use lies 500 members back.
  auto duplicate = JsonDocument::parse(text + ",\"k500\":0}");
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(Error::DuplicateField, duplicate.error());
}

}  // namespace save_json_test
}  // namespace bh::runner
