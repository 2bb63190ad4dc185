/*
 * Turns the downloaded JSON text into typed records in two steps. Parsing checks the whole
 * document and copies out the required strings for all three platforms; a second function then
 * picks the entry of the platform the program is compiled for and checks its address. The member
 * helpers build on one another, and the first error they meet goes straight back to the caller.
 */
#include "update/manifest.h"

#include <algorithm>

#include "io/json.h"
#include "io/log.h"

namespace bh::update {
namespace {

using io::Json;

// The pointer leads into `object` itself, so it may be used only while the parsed document is
// alive.
Result<const Json*> required_member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end()) return fail(Error::MissingField);
  return &*it;
}

Result<std::string> string_member(const Json& object, std::string_view key) {
  BH_TRY_ASSIGN(const Json* value, required_member(object, key));
  // Checked before the read, so a number or null where text belongs comes back as an error.
  if (!value->is_string()) return fail(Error::UnexpectedToken);
  return value->get<std::string>();
}

Result<const Json*> object_member(const Json& object, std::string_view key) {
  BH_TRY_ASSIGN(const Json* value, required_member(object, key));
  if (!value->is_object()) return fail(Error::UnexpectedToken);
  return value;
}

Result<PlatformAsset> read_asset(const Json& platforms, std::string_view key) {
  BH_TRY_ASSIGN(const Json* entry, object_member(platforms, key));
  PlatformAsset asset;
  BH_TRY_ASSIGN(asset.url, string_member(*entry, "url"));
  BH_TRY_ASSIGN(asset.sha256, string_member(*entry, "sha256"));
  return asset;
}

}  // namespace

bool is_https_address(std::string_view url) noexcept {
  constexpr std::string_view scheme = "https://";
  // The scheme alone is 8 characters, so an address needs at least 9; this also keeps `url[i]` in
  // range below.
  if (url.size() <= scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

bool is_plain_version(std::string_view version) noexcept {
  if (version.empty() || version.size() > MAX_VERSION_LENGTH) return false;
  return std::all_of(version.begin(), version.end(), [](char c) {
    // Spelled-out ranges do not depend on the locale, as std::isalnum does, and they refuse the
    // bytes of non-ASCII characters.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
           c == '+' || c == '_';
  });
}

Result<UpdateManifest> parse_update_manifest(std::string_view text) {
  BH_TRY_ASSIGN(const Json document, io::parse_json_strict(text));
  if (!document.is_object()) return fail(Error::UnexpectedToken);
  UpdateManifest manifest;
  BH_TRY_ASSIGN(manifest.version, string_member(document, "version"));
  // The version is shown in a dialog, stored in the settings when skipped and logged, so
  // anything but a short plain version makes the manifest malformed; the text itself is
  // never repeated.
  if (!is_plain_version(manifest.version)) {
    io::log_warning(io::LogScope::updates, "latest.json is malformed: \"version\" is not a plain version ({} bytes)",
                    manifest.version.size());
    return fail(Error::UnexpectedToken);
  }
  BH_TRY_ASSIGN(manifest.released_at, string_member(document, "released_at"));
  // Points into `document`; read_asset copies the strings it needs, so the returned manifest keeps
  // nothing of it.
  BH_TRY_ASSIGN(const Json* platforms, object_member(document, "platforms"));
  BH_TRY_ASSIGN(manifest.macos_asset, read_asset(*platforms, "macos"));
  BH_TRY_ASSIGN(manifest.windows_asset, read_asset(*platforms, "windows"));
  BH_TRY_ASSIGN(manifest.linux_asset, read_asset(*platforms, "linux"));
  return manifest;
}

Result<UpdateInfo> host_update_info(UpdateManifest manifest) {
#if defined(_WIN32)
  PlatformAsset& asset = manifest.windows_asset;
#elif defined(__APPLE__)
  PlatformAsset& asset = manifest.macos_asset;
#else
  PlatformAsset& asset = manifest.linux_asset;
#endif
  if (!is_https_address(asset.url)) return fail(Error::InsecureUrl);
  return UpdateInfo{std::move(manifest.version), std::move(manifest.released_at), std::move(asset.url),
                    std::move(asset.sha256)};
}

}  // namespace bh::update
