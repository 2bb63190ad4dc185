// The built-in themes and the theme list.
//
// The colour table below is laid out by slot (one row per slot, one column per built-in
// theme) so that a row reads like one line of the theme documentation. Colours are written
// as 0xRRGGBBAA; the few whose alpha is not a multiple of 1/255 give their alpha as a float.

#include "config/theme.h"

#include <utility>

namespace bh::config {
namespace {

// Unpacks one byte per channel, from red in the top byte to alpha in the lowest, and scales each
// to 0..1. Dividing by 255 rather than 256 makes 0xFF exactly 1.0. For 0xEBCB8B99 red is 0xEB, 235
// / 255 or about 0.92, and alpha is 0x99, 153 / 255 or 0.6.
constexpr Color H(std::uint32_t rgba) {
  return Color{static_cast<float>((rgba >> 24) & 0xFF) / 255.0f, static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
               static_cast<float>((rgba >> 8) & 0xFF) / 255.0f, static_cast<float>(rgba & 0xFF) / 255.0f};
}
// Takes six hex digits, without an alpha byte, so the shifts start at 16 instead of 24. Eight
// digits passed here would be read one byte off: 0x3B4252FF would give 0x42 as its red. The alpha
// goes through unchanged, which allows values no byte can hold: 0.75 would be 191.25 of 255.
constexpr Color HA(std::uint32_t rgb, float alpha) {
  return Color{static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
               static_cast<float>(rgb & 0xFF) / 255.0f, alpha};
}

// The position of a name is the column of its theme in `BUILTIN_COLORS` and its index in every
// theme list, so names and columns must be reordered together. The five themes with dark
// backgrounds come first, then the five with light ones. Index 0 is also what the registry starts
// with and falls back to. `select_theme_by_name` compares these exact strings, so after a rename
// the old name no longer finds its theme.
constexpr std::string_view BUILTIN_NAMES[BUILTIN_THEME_COUNT] = {
    "Nord",       "Dracula", "Gruvbox Dark",  "Monokai",       "Catppuccin Mocha",
    "Nord Light", "Alucard", "Gruvbox Light", "Monokai Light", "Catppuccin Latte",
};

// BUILTIN_COLORS[slot][theme]
constexpr Color BUILTIN_COLORS[THEME_COLOR_COUNT][BUILTIN_THEME_COUNT] = {
    {H(0x2E3440FF), H(0x282A36FF), H(0x282828FF), H(0x272822FF), H(0x1E1E2EFF), H(0xECEFF4FF), H(0xF8F8F2FF), H(0xFBF1C7FF), H(0xFAFAFAFF), H(0xEFF1F5FF)},  // defaults.bg
    {H(0xA3BE8CFF), H(0x50FA7BFF), H(0x8EC07CFF), H(0xA6E22EFF), H(0xA6E3A1FF), H(0x6B8F4CFF), H(0x14710AFF), H(0x427B58FF), H(0x487B00FF), H(0x40A02BFF)},  // defaults.accent
    {H(0x2E3440FF), H(0x282A36FF), H(0x282828FF), H(0x272822FF), H(0x1E1E2EFF), H(0xECEFF4FF), H(0xF8F8F2FF), H(0xFBF1C7FF), H(0xFAFAFAFF), H(0xEFF1F5FF)},  // panel.bg
    {H(0x3B4252FF), H(0x44475AFF), H(0x3C3836FF), H(0x3E3D32FF), H(0x313244FF), H(0xC2CAD5FF), H(0xCFCFDEFF), H(0xEBDBB2FF), H(0xDFDFD9FF), H(0xCCD0DAFF)},  // panel.border
    {H(0x4C566AFF), H(0x6272A4FF), H(0x665C54FF), H(0x75715EFF), H(0x6C7086FF), H(0xC2CAD5FF), H(0x635D80FF), H(0xBDAE93FF), H(0x9E9E92FF), H(0x9CA0B0FF)},  // panel.scrollbar_thumb
    {H(0x272C36FF), H(0x21222CFF), H(0x1D2021FF), H(0x1E1F1CFF), H(0x181825FF), H(0xE5E9F0FF), H(0xEAEAF0FF), H(0xF9F5D7FF), H(0xF0F0F0FF), H(0xE6E9EFFF)},  // menu_bar.bg
    {H(0xD8DEE9FF), H(0xF8F8F2FF), H(0xEBDBB2FF), H(0xF8F8F2FF), H(0xCDD6F4FF), H(0x3B4252FF), H(0x1F1F1FFF), H(0x3C3836FF), H(0x272822FF), H(0x4C4F69FF)},  // menu_bar.text
    {HA(0x3B4252, 0.75f), HA(0x44475A, 0.75f), HA(0x3C3836, 0.75f), HA(0x49483E, 0.75f), HA(0x313244, 0.75f), HA(0xC2CAD5, 0.75f), HA(0xCFCFDE, 0.75f), HA(0xEBDBB2, 0.75f), HA(0xC9C9C0, 0.75f), HA(0xCCD0DA, 0.75f)},  // menu_bar.hover_bg
    {H(0x3B4252FF), H(0x44475AFF), H(0x3C3836FF), H(0x3E3D32FF), H(0x313244FF), H(0xD8DEE9FF), H(0xCFCFDEFF), H(0xEBDBB2FF), H(0xDFDFD9FF), H(0xCCD0DAFF)},  // menu_bar.separator
    {H(0x3B4252FF), H(0x44475AFF), H(0x3C3836FF), H(0x3E3D32FF), H(0x313244FF), H(0xD8DEE9FF), H(0xCFCFDEFF), H(0xEBDBB2FF), H(0xDFDFD9FF), H(0xCCD0DAFF)},  // menu_bar.border
    {H(0x272C36FF), H(0x21222CFF), H(0x1D2021FF), H(0x1E1F1CFF), H(0x181825FF), H(0xE5E9F0FF), H(0xEAEAF0FF), H(0xF9F5D7FF), H(0xF0F0F0FF), H(0xE6E9EFFF)},  // tab_bar.bg
    {H(0x2E3440FF), H(0x282A36FF), H(0x282828FF), H(0x272822FF), H(0x1E1E2EFF), H(0xECEFF4FF), H(0xF8F8F2FF), H(0xFBF1C7FF), H(0xFAFAFAFF), H(0xEFF1F5FF)},  // tab_bar.active_bg
    {H(0x272C36FF), H(0x21222CFF), H(0x1D2021FF), H(0x1E1F1CFF), H(0x181825FF), H(0xE5E9F0FF), H(0xEAEAF0FF), H(0xF9F5D7FF), H(0xF0F0F0FF), H(0xE6E9EFFF)},  // tab_bar.inactive_bg
    {H(0xD8DEE9FF), H(0xF8F8F2FF), H(0xEBDBB2FF), H(0xCFCFC2FF), H(0xBAC2DEFF), H(0x434C5EFF), H(0x1F1F1FFF), H(0x3C3836FF), H(0x4A4A42FF), H(0x5C5F77FF)},  // tab_bar.text
    {H(0x3B4252FF), H(0x44475AFF), H(0x3C3836FF), H(0x3E3D32FF), H(0x313244FF), H(0xD8DEE9FF), H(0xCFCFDEFF), H(0xEBDBB2FF), H(0xDFDFD9FF), H(0xCCD0DAFF)},  // tab_bar.border
    {H(0x2E3440FF), H(0x282A36FF), H(0x282828FF), H(0x272822FF), H(0x1E1E2EFF), H(0xECEFF4FF), H(0xF8F8F2FF), H(0xFBF1C7FF), H(0xFAFAFAFF), H(0xEFF1F5FF)},  // editor.bg
    {H(0xD8DEE9FF), H(0xF8F8F2FF), H(0xEBDBB2FF), H(0xF8F8F2FF), H(0xCDD6F4FF), H(0x3B4252FF), H(0x1F1F1FFF), H(0x3C3836FF), H(0x272822FF), H(0x4C4F69FF)},  // editor.text
    {H(0x4C566AFF), H(0x6272A4FF), H(0x665C54FF), H(0x75715EFF), H(0x6C7086FF), H(0xC2CAD5FF), H(0x635D80FF), H(0xBDAE93FF), H(0x9E9E92FF), H(0x9CA0B0FF)},  // editor.gutter
    {H(0x88C0D0FF), H(0x8BE9FDFF), H(0x83A598FF), H(0x66D9EFFF), H(0x74C7ECFF), H(0x5E81ACFF), H(0x036A96FF), H(0x076678FF), H(0x0074B4FF), H(0x209FB5FF)},  // editor.gutter_highlight
    {H(0xD8DEE9FF), H(0xF8F8F2FF), H(0xEBDBB2FF), H(0xF8F8F2FF), H(0xCDD6F4FF), H(0x2E3440FF), H(0x1F1F1FFF), H(0x3C3836FF), H(0x272822FF), H(0x4C4F69FF)},  // editor.cursor
    {HA(0x3B4252, 0.5f), HA(0x44475A, 0.5f), HA(0x3C3836, 0.5f), H(0x49483E99), H(0x45475A99), H(0xC2CAD599), H(0xCFCFDE99), H(0xD5C4A199), H(0xC9C9C099), H(0xBCC0CC99)},  // editor.selection_bg
    {HA(0x3B4252, 0.25f), HA(0x44475A, 0.25f), HA(0x3C3836, 0.25f), HA(0x3E3D32, 0.3f), HA(0x313244, 0.3f), HA(0xD8DEE9, 0.3f), HA(0xCFCFDE, 0.3f), HA(0xEBDBB2, 0.3f), HA(0xDFDFD9, 0.3f), HA(0xCCD0DA, 0.3f)},  // editor.current_line_bg
    {H(0x3B4252FF), H(0x191A21FF), H(0x1D2021FF), H(0x141510FF), H(0x11111BFF), H(0xD8DEE9FF), H(0xCFCFDEFF), H(0xF9F5D7FF), H(0xE4E4DAFF), H(0xDCE0E8FF)},  // editor.status_bar_bg
    {H(0xD8DEE9FF), H(0x6272A4FF), H(0xA89984FF), H(0xCFCFC2FF), H(0xA6ADC8FF), H(0x434C5EFF), H(0x635D80FF), H(0x7C6F64FF), H(0x4A4A42FF), H(0x6C6F85FF)},  // editor.status_bar_text
    {H(0xEBCB8B99), H(0xF1FA8C99), H(0xFABD2F99), H(0xE6DB7499), H(0xF9E2AF99), H(0xA8832899), H(0x846E1599), H(0xB5761499), H(0xAF870099), H(0xDF8E1D99)},  // editor.bracket_match_border
    {H(0x88C0D066), HA(0x6272A4, 0.5f), H(0x83A59866), H(0x66D9EF66), H(0x74C7EC66), HA(0x4D8F9F, 0.5f), HA(0x635D80, 0.5f), H(0x07667866), H(0x0074B466), H(0x209FB566)},  // editor.word_highlight_border
    {HA(0x4C566A, 0.3f), H(0x6272A433), HA(0x665C54, 0.3f), HA(0x75715E, 0.25f), H(0x45475A66), H(0xC2CAD5CC), H(0x635D8033), HA(0xBDAE93, 0.3f), HA(0x9E9E92, 0.3f), HA(0xBCC0CC, 0.5f)},  // editor.indent_guide
    {H(0x4C566A99), HA(0x6272A4, 0.45f), H(0x665C5499), HA(0x75715E, 0.55f), HA(0x585B70, 0.7f), H(0x4C566A66), HA(0x635D80, 0.45f), H(0xBDAE9399), H(0x9E9E9299), H(0xACB0BECC)},  // editor.indent_guide_active
    {H(0x3B4252FF), H(0x21222CFF), H(0x1D2021FF), H(0x1E1F1CFF), H(0x181825FF), H(0xE5E9F0FF), H(0xEAEAF0FF), H(0xF9F5D7FF), H(0xF0F0F0FF), H(0xE6E9EFFF)},  // editor.sticky_scroll_bg
    {H(0x81A1C133), H(0x6272A433), HA(0x665C54, 0.3f), H(0x66D9EF33), H(0x89B4FA33), HA(0x5E81AC, 0.25f), HA(0x635D80, 0.25f), H(0xBDAE9366), H(0x0074B433), HA(0x1E66F5, 0.25f)},  // editor.sticky_scroll_border
    {HA(0x272C36, 0.5f), HA(0x191A21, 0.5f), HA(0x1D2021, 0.5f), HA(0x1E1F1C, 0.5f), HA(0x11111B, 0.5f), HA(0xE5E9F0, 0.7f), HA(0xEAEAF0, 0.7f), HA(0xF9F5D7, 0.7f), HA(0xF0F0F0, 0.7f), HA(0xDCE0E8, 0.7f)},  // editor.minimap_bg
    {HA(0xD8DEE9, 0.15f), HA(0xF8F8F2, 0.12f), HA(0xEBDBB2, 0.12f), HA(0xF8F8F2, 0.12f), HA(0xCDD6F4, 0.12f), HA(0x2E3440, 0.12f), HA(0x1F1F1F, 0.12f), HA(0x3C3836, 0.12f), HA(0x272822, 0.12f), HA(0x4C4F69, 0.12f)},  // editor.minimap_viewport
    {H(0x4C566ACC), H(0x6272A4CC), H(0x665C54CC), H(0x75715ECC), H(0x6C7086CC), HA(0x4C566A, 0.5f), H(0x635D8099), H(0xBDAE93CC), H(0x9E9E92CC), H(0x9CA0B0CC)},  // editor.fold_indicator
    {H(0x4C566AFF), H(0x6272A4FF), H(0x665C54FF), H(0x75715EFF), H(0x7F849CFF), H(0x4C566AFF), H(0x635D80FF), H(0xBDAE93FF), H(0x9E9E92FF), H(0x8C8FA1FF)},  // editor.fold_indicator_hover
    {H(0xA3BE8CFF), H(0x50FA7BFF), H(0xB8BB26FF), H(0xA6E22EFF), H(0xA6E3A1FF), H(0x6B8F4CFF), H(0x14710AFF), H(0x79740EFF), H(0x487B00FF), H(0x40A02BFF)},  // editor.diff_added
    {H(0xEBCB8BFF), H(0xFFB86CFF), H(0xFABD2FFF), H(0xFD971FFF), H(0xFAB387FF), H(0xA88328FF), H(0xA34D14FF), H(0xB57614FF), H(0xD75F00FF), H(0xFE640BFF)},  // editor.diff_modified
    {H(0xBF616AFF), H(0xFF5555FF), H(0xFB4934FF), H(0xF92672FF), H(0xF38BA8FF), H(0xB3434DFF), H(0xCB3A2AFF), H(0x9D0006FF), H(0xCA1243FF), H(0xD20F39FF)},  // editor.diff_deleted
    {H(0x3B4252FF), H(0x44475AFF), H(0x3C3836FF), H(0x3E3D32FF), H(0x313244FF), H(0xE5E9F0FF), H(0xCFCFDEFF), H(0xEBDBB2FF), H(0xDFDFD9FF), H(0xCCD0DAFF)},  // find_bar.bg
    {H(0xD8DEE9FF), H(0xF8F8F2FF), H(0xEBDBB2FF), H(0xF8F8F2FF), H(0xCDD6F4FF), H(0x3B4252FF), H(0x1F1F1FFF), H(0x3C3836FF), H(0x272822FF), H(0x4C4F69FF)},  // find_bar.text
    {H(0x2E3440FF), H(0x282A36FF), H(0x282828FF), H(0x272822FF), H(0x1E1E2EFF), H(0xECEFF4FF), H(0xF8F8F2FF), H(0xFBF1C7FF), H(0xFAFAFAFF), H(0xEFF1F5FF)},  // find_bar.input_bg
    {HA(0xEBCB8B, 0.5f), HA(0xF1FA8C, 0.5f), HA(0xFABD2F, 0.5f), HA(0xE6DB74, 0.5f), HA(0xF9E2AF, 0.5f), HA(0xA88328, 0.5f), HA(0x846E15, 0.5f), HA(0xB57614, 0.5f), HA(0xAF8700, 0.5f), HA(0xDF8E1D, 0.5f)},  // find_bar.match_border
    {H(0xEBCB8BFF), H(0xF1FA8CFF), H(0xFABD2FFF), H(0xE6DB74FF), H(0xF9E2AFFF), H(0xA88328FF), H(0x846E15FF), H(0xB57614FF), H(0xAF8700FF), H(0xDF8E1DFF)},  // find_bar.current_match_border
    {H(0xD8DEE9FF), H(0xF8F8F2FF), H(0xEBDBB2FF), H(0xF8F8F2FF), H(0xCDD6F4FF), H(0x3B4252FF), H(0x1F1F1FFF), H(0x3C3836FF), H(0x272822FF), H(0x4C4F69FF)},  // find_bar.button_text
    {H(0x434C5ECC), H(0x6272A4CC), H(0x504945CC), H(0x49483ECC), H(0x45475ACC), H(0xC2CAD5CC), H(0x635D8066), H(0xD5C4A1CC), H(0xC9C9C0CC), H(0xBCC0CCCC)},  // find_bar.button_hover_bg
    {H(0xD8DEE9FF), H(0xF8F8F2FF), H(0xEBDBB2FF), H(0xCFCFC2FF), H(0xBAC2DEFF), H(0x3B4252FF), H(0x1F1F1FFF), H(0x3C3836FF), H(0x4A4A42FF), H(0x5C5F77FF)},  // file_tree.file_text
    {H(0xEBCB8BFF), H(0xF1FA8CFF), H(0xFABD2FFF), H(0xE6DB74FF), H(0xF9E2AFFF), H(0xA88328FF), H(0x846E15FF), H(0xB57614FF), H(0xAF8700FF), H(0xDF8E1DFF)},  // file_tree.dir_text
    {H(0x3B4252FF), H(0x44475AFF), H(0x3C3836FF), H(0x49483EFF), H(0x313244FF), H(0xC2CAD5FF), H(0xCFCFDEFF), H(0xEBDBB2FF), H(0xC9C9C0FF), H(0xCCD0DAFF)},  // file_tree.selected_bg
    {HA(0x81A1C1, 0.25f), HA(0xBD93F9, 0.25f), HA(0x83A598, 0.25f), HA(0x66D9EF, 0.25f), HA(0x89B4FA, 0.25f), H(0x5E81AC33), H(0x644AC933), H(0x07667833), H(0x0074B433), H(0x1E66F533)},  // file_tree.drop_target_bg
    {H(0x2E3440FF), H(0x21222CFF), H(0x1D2021FF), H(0x1E1F1CFF), H(0x181825FF), H(0xE5E9F0FF), H(0xEAEAF0FF), H(0xF9F5D7FF), H(0xF0F0F0FF), H(0xE6E9EFFF)},  // file_tree.toolbar_bg
    {H(0xD8DEE9FF), H(0xF8F8F2FF), H(0xEBDBB2FF), H(0xF8F8F2FF), H(0xCDD6F4FF), H(0x3B4252FF), H(0x1F1F1FFF), H(0x3C3836FF), H(0x272822FF), H(0x4C4F69FF)},  // file_tree.toolbar_text
    {H(0x3B4252FF), H(0x44475AFF), H(0x3C3836FF), H(0x3E3D32FF), H(0x313244FF), H(0xD8DEE9FF), H(0xCFCFDEFF), H(0xEBDBB2FF), H(0xDFDFD9FF), H(0xCCD0DAFF)},  // file_tree.toolbar_border
    {H(0x81A1C1FF), H(0xFF79C6FF), H(0xFB4934FF), H(0xF92672FF), H(0xCBA6F7FF), H(0x4A6991FF), H(0xA3144DFF), H(0x9D0006FF), H(0xCA1243FF), H(0x8839EFFF)},  // syntax.keyword
    {H(0xA3BE8CFF), H(0xF1FA8CFF), H(0xB8BB26FF), H(0xE6DB74FF), H(0xA6E3A1FF), H(0x6B8F4CFF), H(0x846E15FF), H(0x79740EFF), H(0xAF8700FF), H(0x40A02BFF)},  // syntax.string
    {H(0x616E88FF), H(0x6272A4FF), H(0x928374FF), H(0x75715EFF), H(0x7F849CFF), H(0x7B88A1FF), H(0x635D80FF), H(0x928374FF), H(0x8A8677FF), H(0x8C8FA1FF)},  // syntax.comment
    {H(0xB48EADFF), H(0xBD93F9FF), H(0xD3869BFF), H(0xAE81FFFF), H(0xFAB387FF), H(0x8E5E88FF), H(0x644AC9FF), H(0x8F3F71FF), H(0x7E3BD0FF), H(0xFE640BFF)},  // syntax.number
    {H(0x8FBCBBFF), H(0x8BE9FDFF), H(0xFABD2FFF), H(0x66D9EFFF), H(0xF9E2AFFF), H(0x6A9998FF), H(0x036A96FF), H(0xB57614FF), H(0x0074B4FF), H(0xDF8E1DFF)},  // syntax.type_name
    {H(0x88C0D0FF), H(0x50FA7BFF), H(0x83A598FF), H(0xA6E22EFF), H(0x89B4FAFF), H(0x4D8F9FFF), H(0x14710AFF), H(0x076678FF), H(0x487B00FF), H(0x1E66F5FF)},  // syntax.function
    {H(0xD8DEE9FF), H(0xF8F8F2FF), H(0xEBDBB2FF), H(0xF8F8F2FF), H(0xCDD6F4FF), H(0x3B4252FF), H(0x1F1F1FFF), H(0x3C3836FF), H(0x272822FF), H(0x4C4F69FF)},  // syntax.variable
    {H(0x81A1C1FF), H(0xFF79C6FF), H(0xFE8019FF), H(0xF92672FF), H(0x89DCEBFF), H(0x4A6991FF), H(0xA3144DFF), H(0xAF3A03FF), H(0xCA1243FF), H(0x04A5E5FF)},  // syntax.operator
    {H(0xECEFF4FF), H(0xF8F8F2FF), H(0xEBDBB2FF), H(0xF8F8F2FF), H(0x9399B2FF), H(0x434C5EFF), H(0x1F1F1FFF), H(0x3C3836FF), H(0x272822FF), H(0x7C7F93FF)},  // syntax.punctuation
    {H(0xD08770FF), H(0x50FA7BFF), H(0x8EC07CFF), H(0xFD971FFF), H(0xF5C2E7FF), H(0xB86A4FFF), H(0x14710AFF), H(0x427B58FF), H(0xD75F00FF), H(0xEA76CBFF)},  // syntax.attribute
    {H(0xD08770FF), H(0xFFB86CFF), H(0xFE8019FF), H(0xFD971FFF), H(0xFAB387FF), H(0xB86A4FFF), H(0xA34D14FF), H(0xAF3A03FF), H(0xD75F00FF), H(0xFE640BFF)},  // syntax.bough
    {H(0x5E81ACFF), H(0x6272A4FF), H(0xA89984FF), H(0xCFCFC2FF), H(0x7F849CFF), H(0x7B88A1FF), H(0x635D80FF), H(0x7C6F64FF), H(0x8A8677FF), H(0x8C8FA1FF)},  // syntax.parameter
    {H(0xEBCB8BFF), H(0xF1FA8CFF), H(0xFABD2FFF), H(0xE6DB74FF), H(0xF9E2AFFF), H(0xA88328FF), H(0x846E15FF), H(0xB57614FF), H(0xAF8700FF), H(0xDF8E1DFF)},  // syntax.speaker
    {H(0xBF616AFF), H(0xFF5555FF), H(0xFB4934FF), H(0xF92672FF), H(0xF38BA8FF), H(0xB3434DFF), H(0xCB3A2AFF), H(0x9D0006FF), H(0xCA1243FF), H(0xD20F39FF)},  // diagnostics.error_underline
    {H(0xEBCB8BFF), H(0xFFB86CFF), H(0xFABD2FFF), H(0xFD971FFF), H(0xF9E2AFFF), H(0xA88328FF), H(0xA34D14FF), H(0xB57614FF), H(0xD75F00FF), H(0xDF8E1DFF)},  // diagnostics.warning_underline
    {H(0x81A1C1FF), H(0x8BE9FDFF), H(0x83A598FF), H(0x66D9EFFF), H(0x74C7ECFF), H(0x5E81ACFF), H(0x036A96FF), H(0x076678FF), H(0x0074B4FF), H(0x209FB5FF)},  // diagnostics.info_underline
    {H(0x3B4252FF), H(0x44475AFF), H(0x3C3836FF), H(0x3E3D32FF), H(0x313244FF), H(0xE5E9F0FF), H(0xEAEAF0FF), H(0xEBDBB2FF), H(0xF0F0F0FF), H(0xCCD0DAFF)},  // controls.bg
    {H(0x434C5EFF), H(0x6272A499), H(0x504945FF), H(0x49483EFF), H(0x45475AFF), H(0xD8DEE9FF), H(0xCFCFDEFF), H(0xD5C4A1FF), H(0xDFDFD9FF), H(0xBCC0CCFF)},  // controls.bg_hover
    {H(0x4C566AFF), H(0x21222CFF), H(0x665C54FF), H(0x1E1F1CFF), H(0x585B70FF), H(0xC2CAD5FF), HA(0xCFCFDE, 0.85f), H(0xBDAE93FF), H(0xC9C9C0FF), H(0xACB0BEFF)},  // controls.bg_active
    {HA(0x3B4252, 0.5f), HA(0x44475A, 0.5f), HA(0x3C3836, 0.5f), HA(0x3E3D32, 0.5f), HA(0x313244, 0.5f), HA(0xE5E9F0, 0.5f), HA(0xEAEAF0, 0.5f), HA(0xEBDBB2, 0.5f), HA(0xF0F0F0, 0.5f), HA(0xCCD0DA, 0.5f)},  // controls.bg_disabled
    {H(0xD8DEE9FF), H(0xF8F8F2FF), H(0xEBDBB2FF), H(0xF8F8F2FF), H(0xCDD6F4FF), H(0x3B4252FF), H(0x1F1F1FFF), H(0x3C3836FF), H(0x272822FF), H(0x4C4F69FF)},  // controls.fg
    {H(0x4C566AFF), H(0x6272A4FF), H(0x928374FF), H(0x75715EFF), H(0x6C7086FF), H(0x7B88A1FF), H(0x635D80FF), H(0x928374FF), H(0x9E9E92FF), H(0x8C8FA1FF)},  // controls.fg_disabled
    {H(0x434C5EFF), H(0x44475AFF), H(0x504945FF), H(0x49483EFF), H(0x45475AFF), H(0xC2CAD5FF), H(0xCFCFDEFF), H(0xD5C4A1FF), H(0xDFDFD9FF), H(0xBCC0CCFF)},  // controls.border
    {H(0x88C0D0FF), H(0xBD93F9FF), H(0x8EC07CFF), H(0xA6E22EFF), H(0xCBA6F7FF), H(0x5E81ACFF), H(0x644AC9FF), H(0x427B58FF), H(0x487B00FF), H(0x8839EFFF)},  // controls.border_hover
    {H(0x88C0D0FF), H(0xBD93F9FF), H(0x8EC07CFF), H(0xA6E22EFF), H(0xCBA6F7FF), H(0x5E81ACFF), H(0x644AC9FF), H(0x427B58FF), H(0x487B00FF), H(0x8839EFFF)},  // controls.accent
    {H(0x2E3440FF), H(0x282A36FF), H(0x1D2021FF), H(0x1E1F1CFF), H(0x1E1E2EFF), H(0xECEFF4FF), H(0xFFFFFFFF), H(0xF9F5D7FF), H(0xFAFAFAFF), H(0xEFF1F5FF)},  // controls.accent_fg
    {H(0x88C0D099), H(0xBD93F999), H(0x8EC07C99), H(0xA6E22E99), H(0xCBA6F799), HA(0x5E81AC, 0.5f), HA(0x644AC9, 0.5f), HA(0x427B58, 0.5f), HA(0x487B00, 0.5f), HA(0x8839EF, 0.5f)},  // controls.focus_ring
};

// The fixed facts about one colour slot, answered by the `theme_color_*` functions below. The
// views point at string literals, so they stay valid for the whole run and nobody has to free
// them.
struct SlotInfo {
  // Section and key joined by a dot, such as "editor.bg".
  std::string_view name;
  std::string_view section;
  std::string_view key;
  // Kept only for `theme_color_fallback`; the built-in themes do not consult it, because the
  // colour table gives them a value for each slot.
  ThemeDefault fallback;
};

// Expands the slot list `BH_THEME_COLORS` into one row per slot. The compiler joins adjacent
// string literals, so section "editor" and key "bg" become the name "editor.bg" without any work
// at run time; this is why both must be literals in the list. Rows are looked up by the numeric
// value of a `ThemeColor`, so the list must run in the order of that enumeration, and the rows of
// `BUILTIN_COLORS` must follow the same order. A row of colours out of place would still compile
// and would paint the wrong parts.
constexpr SlotInfo SLOTS[THEME_COLOR_COUNT] = {
#define BH_THEME_SLOT(slot, section, key, fallback) {section "." key, section, key, ThemeDefault::fallback},
    BH_THEME_COLORS(BH_THEME_SLOT)
#undef BH_THEME_SLOT
};

// Turns the table on its side: the table is grouped by slot, while a `Theme` holds all the colours
// of one theme. Each column becomes one theme, in column order, so the index of a theme equals its
// index in `BUILTIN_NAMES`.
std::vector<Theme> make_builtin_themes() {
  // Creates all the themes at once, so the loop fills existing elements and the vector never
  // grows.
  std::vector<Theme> themes(BUILTIN_THEME_COUNT);
  for (std::size_t t = 0; t < BUILTIN_THEME_COUNT; ++t) {
    themes[t].name = std::string(BUILTIN_NAMES[t]);
    // The indices swap sides here. For t = 1 and slot = 0 the value is `BUILTIN_COLORS[0][1]`,
    // 0x282A36FF, which becomes the `defaults.bg` of "Dracula".
    for (std::size_t slot = 0; slot < THEME_COLOR_COUNT; ++slot) themes[t].colors[slot] = BUILTIN_COLORS[slot][t];
  }
  return themes;
}

// The one master copy of the built-in themes, built on the first call and kept until the program
// ends. It is handed out as const and never changed afterwards, because `builtin_themes` gives out
// a span over its elements and the registry copies it each time it rebuilds its list.
const std::vector<Theme>& builtin_theme_vector() {
  static const std::vector<Theme> themes = make_builtin_themes();
  return themes;
}

}  // namespace

// These four lookups use the slot's numeric value as an index into `SLOTS` without a range check,
// so the argument must be a real slot, below `THEME_COLOR_COUNT`. The three that return text
// return views of literals, which a caller may keep for as long as it likes.
std::string_view theme_color_name(ThemeColor slot) noexcept { return SLOTS[static_cast<std::size_t>(slot)].name; }
std::string_view theme_color_section(ThemeColor slot) noexcept { return SLOTS[static_cast<std::size_t>(slot)].section; }
std::string_view theme_color_key(ThemeColor slot) noexcept { return SLOTS[static_cast<std::size_t>(slot)].key; }
ThemeDefault theme_color_fallback(ThemeColor slot) noexcept { return SLOTS[static_cast<std::size_t>(slot)].fallback; }

// Covers the built-in themes only, whatever user themes the registry holds. The span looks into
// the master copy, not into the registry's list, so it stays valid when that list is rebuilt.
std::span<const Theme> builtin_themes() noexcept { return builtin_theme_vector(); }

// Starts with the built-in themes and with the first of them, "Nord", as the current one, so there
// is a usable theme before anything is selected. Members are initialised in the order the class
// declares them, and `m_current` reads `m_list`, so `m_list` must be declared first.
ThemeRegistry::ThemeRegistry() : m_list(builtin_theme_vector()), m_current(m_list.front()) {}

// Replaces the whole list: the built-in themes at their usual indices, then the user's in the
// order given. With ten built-in themes, two user themes get the indices 10 and 11. Starting from
// the master copy each time means a second call drops the user themes of the first instead of
// adding to them. `m_current` is left alone, so the colours in use do not change until a theme is
// applied.
void ThemeRegistry::build_theme_list(std::vector<Theme> user_themes) {
  std::vector<Theme> list = builtin_theme_vector();
  list.reserve(BUILTIN_THEME_COUNT + user_themes.size());
  // The vector was passed by value, so its themes can be moved out rather than copied. Names are
  // not checked for duplicates: a user theme that shares a built-in name is listed, but a search
  // by name finds the built-in one first.
  for (Theme& theme : user_themes) list.push_back(std::move(theme));
  // The new list is complete before it takes the place of the old one. References to elements of
  // the old list end here.
  m_list = std::move(list);
  // Keeps `m_index` inside the list when the new one is shorter: index 11 becomes 0 if only ten
  // themes remain. An index still in range is kept by position, without comparing names.
  if (m_index >= m_list.size()) m_index = 0;
}

// Drops the user themes but does not leave the list empty; it goes back to the built-in ones. The
// list must hold at least one theme, because `apply_theme` and `cycle_theme` divide by its size.
// `m_current` is a copy of its own, so a user theme in use keeps its colours after its list entry
// is gone.
void ThemeRegistry::free_theme_list() {
  m_list = builtin_theme_vector();
  // Index 12 of a longer list becomes 0, while index 3 still means the same built-in theme.
  if (m_index >= m_list.size()) m_index = 0;
}

// Searches from the front and applies the first exact match, upper and lower case included:
// "Dracula" gives index 1, while "dracula" is not found and ends at index 0. The returned index is
// the one now current.
std::size_t ThemeRegistry::select_theme_by_name(std::string_view name) {
  for (std::size_t i = 0; i < m_list.size(); ++i) {
    if (m_list[i].name != name) continue;
    // `name` is not read again after this call. It may therefore be a view of the current theme's
    // own name, which the call overwrites.
    apply_theme(i);
    return i;
  }
  // No theme bears the name: the first built-in stands in, silently.
  apply_theme(0);
  // The same value as for a real match on the first theme, so a caller that must tell the two
  // apart has to compare the name it asked for with the name of the current theme.
  return 0;
}

// The one place that changes the current theme after construction; selecting by name and cycling
// both go through it, so `m_index` and `m_current` are set together. The returned reference is to
// `m_current` itself, so it shows the new theme after the next call.
const Theme& ThemeRegistry::apply_theme(std::size_t index) {
  // Wraps an index past the end instead of reading outside the list: with ten themes, 13 selects
  // index 3.
  m_index = index % m_list.size();
  // Copies the theme rather than pointing into `m_list`, so the colours in use survive a rebuild
  // of the list.
  m_current = m_list[m_index];
  return m_current;
}

// Steps to the next theme in list order, user themes included, and returns its index. From the
// last one it wraps to the first: with ten themes, index 9 gives (9 + 1) % 10 = 0, but with two
// user themes added it gives 10. After a rebuild it continues from whatever `m_index` then holds.
std::size_t ThemeRegistry::cycle_theme() {
  apply_theme((m_index + 1) % m_list.size());
  return m_index;
}

// The one registry the whole process shares, created on the first call. Its constructor calls
// `builtin_theme_vector`, so the master copy is finished before the registry and, as statics are
// destroyed in reverse order, outlives it. The language guards the creation against simultaneous
// first calls, but the registry's methods take no lock, so callers on several threads must
// coordinate their own use.
ThemeRegistry& theme_registry() noexcept {
  static ThemeRegistry registry;
  return registry;
}

}  // namespace bh::config
