#pragma once
// The data the program carries inside its executable: the code font (JetBrains Mono
// Regular), the interface font (Barlow Medium, split by the font's publisher into a Latin
// and a Latin Extended file), the English word list of the spell checker, the interface
// and window icons as PNG images, and the two built-in Markdown documents. The bytes are
// baked in at build time, so none of this can be missing at run time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace bh::assets {

using Bytes = std::span<const unsigned char>;

Bytes jetbrains_mono_regular();
Bytes barlow_medium_latin();
Bytes barlow_medium_latin_ext();

// One word per line, "\n" separated, as the system word list ships it.
std::string_view english_words();

// The interface icons: 64 x 64 PNG images of white line art on transparency, in the order
// of the renderer's icon numbers.
inline constexpr std::size_t ICON_COUNT = 24;
Bytes icon_png(std::size_t index);  // empty for an index past the last icon
Bytes window_icon_png();

// The built-in documents that the Help menu opens in read-only tabs, as UTF-8 Markdown:
// the Vesk language reference ("__builtin:syntax.md") and the guide to user theme files
// ("__builtin:themes.md"). Their sources are docs/syntax.md and docs/themes.md.
std::string_view syntax_document();
std::string_view themes_document();

}  // namespace bh::assets
