/*
 * Feeds small JSON texts to parse_update_manifest and checks the fields or the error that come
 * back. The parsed manifest holds an entry per platform; host_update_info then reduces it to the
 * one for the host, which these tests expect to be Linux. The two steps refuse different things:
 * the first a wrong shape or version, the second a download address that is not https. The helpers
 * assemble a complete text, so that a case spells out little more than what it changes.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace bh::update {
namespace manifest_test {

// Gives one platform member without a comma around it. The address and digest are derived from the
// name, as in "linux-digest", so a mix-up between platforms shows in the values.
std::string asset(const char* name) {
  return std::string("\"") + name + "\": {\"url\": \"https://example.invalid/" + name + "\", \"sha256\": \"" + name +
         "-digest\"}";
}

// The platforms follow directly after top, so a top that is not empty must end in a comma;
// platforms must not.
std::string manifest(const std::string& top, const std::string& platforms) {
  return "{" + top + "\"platforms\": {" + platforms + "}}";
}

const std::string ALL_PLATFORMS = asset("macos") + ", " + asset("windows") + ", " + asset("linux");
// Ends in a comma and a space, ready to be passed as top or to have another member appended.
const std::string VERSION_AND_DATE = R"("version": "0.0.4", "released_at": "2024-05-01", )";

TEST(UpdateManifest, ReadsEveryEntryAndSkipsUnknownKeys) {
  // Unknown keys are skipped with their whole value, nested or not, at the top and among the
  // platforms. The number used as an address under linux_arm is therefore no error.
  const std::string text = manifest(VERSION_AND_DATE + R"("notes": {"a": [1, null]}, )",
                                    ALL_PLATFORMS + R"(, "beos": 7, "linux_arm": {"url": 1})");
  Result<UpdateManifest> parsed = parse_update_manifest(text);
  ASSERT_TRUE(parsed) << error_name(parsed.error());
  EXPECT_EQ(parsed->version, "0.0.4");
  EXPECT_EQ(parsed->released_at, "2024-05-01");
  EXPECT_EQ(parsed->macos_asset.url, "https://example.invalid/macos");
  EXPECT_EQ(parsed->windows_asset.sha256, "windows-digest");
  EXPECT_EQ(parsed->linux_asset.url, "https://example.invalid/linux");

  Result<UpdateInfo> info = host_update_info(std::move(*parsed));
  ASSERT_TRUE(info);
  EXPECT_EQ(*info, (UpdateInfo{"0.0.4", "2024-05-01", "https://example.invalid/linux", "linux-digest"}));
}

TEST(UpdateManifest, ErrorsOfTheTypedRead) {
  struct Case {
    const char* name;
    std::string text;
    Error error;
  };
  // Valid JSON of the wrong shape gives UnexpectedToken, text that is not complete JSON gives
  // SyntaxError. A repeated key is refused even when both entries are identical, as with linux.
  // The text cut to 40 characters ends inside the release date.
  const Case cases[] = {
      {"no released_at", manifest(R"("version": "0.0.4", )", ALL_PLATFORMS), Error::MissingField},
      {"no version", manifest(R"("released_at": "x", )", ALL_PLATFORMS), Error::MissingField},
      {"no platforms", R"({"version": "0.0.4", "released_at": "x"})", Error::MissingField},
      {"no windows entry", manifest(VERSION_AND_DATE, asset("macos") + ", " + asset("linux")), Error::MissingField},
      {"no digest", manifest(VERSION_AND_DATE, asset("macos") + ", " + asset("windows") +
                                                    R"(, "linux": {"url": "https://example.invalid/"})"),
       Error::MissingField},
      {"two versions", manifest(R"("version": "0.0.4", "version": "0.0.5", "released_at": "x", )", ALL_PLATFORMS),
       Error::DuplicateField},
      {"two linux entries", manifest(VERSION_AND_DATE, ALL_PLATFORMS + ", " + asset("linux")), Error::DuplicateField},
      {"version is a number", manifest(R"("version": 4, "released_at": "x", )", ALL_PLATFORMS),
       Error::UnexpectedToken},
      {"platforms is a list", R"({"version": "0.0.4", "released_at": "x", "platforms": []})", Error::UnexpectedToken},
      {"a list, not an object", "[1, 2]", Error::UnexpectedToken},
      {"cut short", manifest(VERSION_AND_DATE, ALL_PLATFORMS).substr(0, 40), Error::SyntaxError},
      {"not JSON", "<html>moved</html>", Error::SyntaxError},
      {"empty", "", Error::SyntaxError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<UpdateManifest> parsed = parse_update_manifest(c.text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(error_name(parsed.error()), error_name(c.error));
  }
}

// The version reaches a dialog, the settings and the log: only a short plain one is read.
TEST(UpdateManifest, OnlyAPlainVersionIsRead) {
  struct Case {
    std::string version;  // as written inside the JSON string
    bool accepted;
  };
  // The longest version accepted is 32 characters; 33 is refused. The doubled backslashes leave
  // one in the text, so the parser meets a JSON escape and not a raw control character.
  const Case cases[] = {
      {"0.0.4", true},
      {"1.2.0-rc1+build_7", true},
      {"v1.2", true},
      {std::string(32, '9'), true},
      {std::string(33, '9'), false},
      {std::string(5000, '9'), false},
      {"", false},
      {"0.0.4\\n", false},
      {"\\u001b[31m0.0.4", false},
      {"0.0.4 beta", false},
      {"0.0.\\u00e9", false},
      {"0.0.4\\u0000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Result<UpdateManifest> parsed =
        parse_update_manifest(manifest(R"("version": ")" + c.version + R"(", "released_at": "x", )", ALL_PLATFORMS));
    EXPECT_EQ(parsed.ok(), c.accepted);
    if (!parsed) {
      // A refused version, even an empty one, is reported like a value of the wrong type, not as a
      // missing field.
      EXPECT_EQ(error_name(parsed.error()), error_name(Error::UnexpectedToken));
    }
  }
}

// The address goes to the system browser: only https:// may get there.
TEST(UpdateManifest, TheDownloadAddressMustBeHttps) {
  struct Case {
    const char* url;
    bool accepted;
  };
  // The scheme may be in capitals, but something must follow it and nothing, not even a space, may
  // precede it.
  const Case cases[] = {
      {"https://example.invalid/brackenhall", true},
      {"HTTPS://example.invalid/", true},
      {"http://example.invalid/brackenhall", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"", false},
      {" https://example.invalid/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Built by hand, so the address reaches host_update_info without the parser. Only the Linux
    // entry is filled, as that is the one picked here.
    UpdateManifest parsed;
    parsed.version = "0.0.4";
    parsed.linux_asset.url = c.url;
    Result<UpdateInfo> info = host_update_info(parsed);
    EXPECT_EQ(info.ok(), c.accepted);
    if (!info) {
      EXPECT_EQ(info.error(), Error::InsecureUrl);
    }
  }
}

}  // namespace manifest_test
}  // namespace bh::update
