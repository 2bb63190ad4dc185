#pragma once
// The program's own version and the comparison that decides whether a published version is
// newer. Versions are dotted numbers; the comparison is deliberately forgiving, because the
// manifest is written by hand: a part is the number its leading digits form, of any size,
// and anything else (a missing part, a part without leading digits) counts as 0. So
// "0.0.3.0" and "0.0.03" equal "0.0.3", and "v1.2" reads as 0.2.

#include <string_view>

namespace bh::update {

// This build's version, as the update manifest names releases.
inline constexpr std::string_view APP_VERSION = "0.0.3";

// True when `latest` is a later version than `current`.
bool is_newer_version(std::string_view latest, std::string_view current) noexcept;

}  // namespace bh::update
