#pragma once
// User colour themes: JSON files in the `themes` folder of the configuration folder, read
// once at start-up. A file gives colours by section and key; what it leaves out falls
// back to one of its eight `defaults` colours, four of which (bg, text, border, accent)
// it must give. A file that cannot be used is left out without a message.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/theme.h"
#include "io/io.h"

namespace bh::config {

// "#RRGGBB", "RRGGBB", "#RRGGBBAA" or "RRGGBBAA" (hex digits in either case); nothing else.
std::optional<Color> parse_hex_color(std::string_view text) noexcept;

// A theme from the text of one theme file, named `name`; none when the file is not JSON,
// has the wrong shape, repeats a name, or lacks one of the four required colours.
std::optional<Theme> parse_theme_file(std::string_view text, std::string_view name);

// Every usable "<name>.json" regular file in `<config_dir>/themes` (exact lower-case
// suffix, sub-folders not entered), sorted by name byte for byte. Empty when there is no
// folder.
std::vector<Theme> load_user_themes(io::Io& io, const std::optional<std::string>& config_dir);
std::vector<Theme> load_user_themes(io::Io& io);

}  // namespace bh::config
