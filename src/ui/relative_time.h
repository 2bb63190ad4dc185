#pragma once
// How long ago a recent project was opened, as its welcome-screen card says it.

#include <cstdint>
#include <optional>
#include <string>

namespace bh::ui {

// "just now" under a minute, then "5m ago", "3h ago", "2d ago", "4w ago" (whole units,
// rounded down) under 30 days, and the UTC date "2023-11-14" after that. Empty for an
// unknown time (0 or less) or one in the future.
std::string relative_time_text(std::int64_t last_opened_unix, std::int64_t now_unix);
// The second at which that text next reads differently; none once it is a date, or for a
// time it shows nothing for.
std::optional<std::int64_t> relative_time_changes_at(std::int64_t last_opened_unix, std::int64_t now_unix);

}  // namespace bh::ui
