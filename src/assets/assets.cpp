/*
 * Forwards the public asset getters to the generated functions declared in the detail namespace.
 * Fonts and images are passed on as byte spans, while the word list and the documents go through
 * as_text to be seen as characters. The bytes are not copied on the way: callers get a view of the
 * embedded data itself.
 */
#include "assets/assets.h"

#include <array>

namespace bh::assets {

namespace detail {
// Defined in the sources that bh_embed generates at build time.
std::span<const unsigned char> jetbrains_mono_regular();
std::span<const unsigned char> barlow_medium_latin();
std::span<const unsigned char> barlow_medium_latin_ext();
std::span<const unsigned char> english_words();
std::span<const unsigned char> window_icon();
std::span<const unsigned char> syntax_document();
std::span<const unsigned char> themes_document();
// Pastes the digits onto the name, so BH_ICON(08) declares icon_08(). They are never read as a
// number, which is why 08 and 09 work although neither is a valid octal literal.
#define BH_ICON(n) std::span<const unsigned char> icon_##n();
BH_ICON(00) BH_ICON(01) BH_ICON(02) BH_ICON(03) BH_ICON(04) BH_ICON(05) BH_ICON(06) BH_ICON(07)
BH_ICON(08) BH_ICON(09) BH_ICON(10) BH_ICON(11) BH_ICON(12) BH_ICON(13) BH_ICON(14) BH_ICON(15)
BH_ICON(16) BH_ICON(17) BH_ICON(18) BH_ICON(19) BH_ICON(20) BH_ICON(21) BH_ICON(22) BH_ICON(23)
#undef BH_ICON
}  // namespace detail

namespace {

// The length comes from the span, so the text needs no terminating zero and callers must not count
// on one.
std::string_view as_text(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

}  // namespace

Bytes jetbrains_mono_regular() { return detail::jetbrains_mono_regular(); }
Bytes barlow_medium_latin() { return detail::barlow_medium_latin(); }
Bytes barlow_medium_latin_ext() { return detail::barlow_medium_latin_ext(); }

std::string_view english_words() { return as_text(detail::english_words()); }

Bytes icon_png(std::size_t index) {
  using Getter = std::span<const unsigned char> (*)();
  // An entry's position is its icon number, so the order matters. Raising ICON_COUNT without
  // adding entries would leave null pointers that the range check below lets through.
  static constexpr std::array<Getter, ICON_COUNT> ICONS = {
      detail::icon_00, detail::icon_01, detail::icon_02, detail::icon_03, detail::icon_04, detail::icon_05,
      detail::icon_06, detail::icon_07, detail::icon_08, detail::icon_09, detail::icon_10, detail::icon_11,
      detail::icon_12, detail::icon_13, detail::icon_14, detail::icon_15, detail::icon_16, detail::icon_17,
      detail::icon_18, detail::icon_19, detail::icon_20, detail::icon_21, detail::icon_22, detail::icon_23,
  };
  if (index >= ICONS.size()) return {};
  return ICONS[index]();
}

Bytes window_icon_png() { return detail::window_icon(); }

std::string_view syntax_document() { return as_text(detail::syntax_document()); }
std::string_view themes_document() { return as_text(detail::themes_document()); }

}  // namespace bh::assets
