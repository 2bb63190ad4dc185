#pragma once
// The update manifest, "latest.json": the newest release's version and release date, and
// one download entry per desktop platform. Reading is typed and strict: every key below
// is required at its level (a missing platform makes the whole manifest invalid, whatever
// the others hold), keys not listed are skipped, and a key given twice anywhere makes the
// document invalid.
//
//   {"version": "0.0.4", "released_at": "2024-05-01",
//    "platforms": {"macos": {"url": "https://…", "sha256": "…"}, "windows": {…}, "linux": {…}}}

#include <cstddef>
#include <string>
#include <string_view>

#include "io/result.h"

namespace bh::update {

struct PlatformAsset {
  std::string url;     // the download page or file; offered to the system browser
  std::string sha256;  // the download's digest; carried, never checked
};

struct UpdateManifest {
  std::string version;      // dotted numbers; always a plain version (is_plain_version)
  std::string released_at;  // free text, carried, not shown
  PlatformAsset macos_asset;
  PlatformAsset windows_asset;
  PlatformAsset linux_asset;
};

// What a check learns of an available update: the manifest's version and date with the
// entry of the platform this build runs on.
struct UpdateInfo {
  std::string version;
  std::string released_at;
  std::string url;
  std::string sha256;
  friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

// The longest version a manifest may name.
inline constexpr std::size_t MAX_VERSION_LENGTH = 32;

// A plain version: 1 to 32 ASCII letters, digits, '.', '-', '+' and '_' ("0.0.4",
// "1.2.0-rc1"); no blank, control character or anything else that a dialog, the settings
// or a log line would carry raw.
bool is_plain_version(std::string_view version) noexcept;

// SyntaxError for text that is not JSON, DuplicateField for a repeated key, MissingField
// for an absent key, UnexpectedToken for a value of the wrong kind or a version that is
// not a plain version (logged as a malformed manifest).
Result<UpdateManifest> parse_update_manifest(std::string_view text);

// The manifest's version and date with this platform's entry. The address goes to the
// system browser, so anything but an https:// address is refused (InsecureUrl): a
// manifest must never make the program open a local file or another kind of link.
Result<UpdateInfo> host_update_info(UpdateManifest manifest);

// An address with the scheme "https://" in any case (schemes are case-insensitive) and
// something after it: the one rule for the addresses the manifest accepts and the
// addresses the update dialog opens.
bool is_https_address(std::string_view url) noexcept;

}  // namespace bh::update
