// Fonts through SDL_ttf (rasterising and metrics) plus a FreeType face of the same bytes
// under HarfBuzz for pair kerning: SDL_ttf's own kerning query reads only the legacy
// kerning table, and fonts such as Barlow keep their kerning in the positioning table.

#include "platform/font.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <cmath>

namespace bh::platform {

namespace {

class TtfFont final : public Font {
 public:
  ~TtfFont() override {
    if (m_buffer != nullptr) hb_buffer_destroy(m_buffer);
    if (m_shaper != nullptr) hb_font_destroy(m_shaper);  // releases m_face
    else if (m_face != nullptr) FT_Done_Face(m_face);
    if (m_library != nullptr) FT_Done_FreeType(m_library);
    if (m_font != nullptr) TTF_CloseFont(m_font);
    TTF_Quit();
  }

  Status open(std::span<const unsigned char> bytes, int pixel_size) {
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (stream == nullptr) return fail(Error::SdlError);
    // The font closes the stream; at the default 72 dpi one point is one pixel.
    m_font = TTF_OpenFontRW(stream, 1, pixel_size);
    if (m_font == nullptr) return fail(Error::SdlError);

    if (FT_Init_FreeType(&m_library) != 0 ||
        FT_New_Memory_Face(m_library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &m_face) != 0 ||
        FT_Set_Char_Size(m_face, 0, pixel_size * 64, 72, 72) != 0) {
      SDL_SetError("the shaper cannot read the font");
      return fail(Error::SdlError);
    }
    m_shaper = hb_ft_font_create_referenced(m_face);
    FT_Done_Face(m_face);  // the shaper holds its own reference now
    m_buffer = hb_buffer_create();
    if (!hb_buffer_allocation_successful(m_buffer)) return fail(Error::OutOfMemory);
    return {};
  }

  std::int32_t ascent() const override { return TTF_FontAscent(m_font); }
  std::int32_t line_skip() const override { return TTF_FontLineSkip(m_font); }
  std::string family_name() const override {
    const char* name = TTF_FontFaceFamilyName(m_font);
    return name != nullptr ? name : "";
  }

  bool has_glyph(char32_t code_point) const override { return TTF_GlyphIsProvided32(m_font, code_point) != 0; }

  Result<float> advance(char32_t code_point) override {
    int min_x = 0, max_x = 0, min_y = 0, max_y = 0, advance = 0;
    if (TTF_GlyphMetrics32(m_font, code_point, &min_x, &max_x, &min_y, &max_y, &advance) != 0) {
      return fail(Error::SdlError);
    }
    return static_cast<float>(advance);
  }

  Result<Image> render_glyph(char32_t code_point) override {
    SDL_Surface* rendered = TTF_RenderGlyph32_Blended(m_font, code_point, SDL_Color{255, 255, 255, 255});
    if (rendered == nullptr) {
      // The rasteriser refuses the characters it shapes to zero width (zero-width spaces,
      // joiners, the byte-order mark) although the font has and measures them: they are
      // real characters with an empty picture.
      int min_x = 0, max_x = 0, min_y = 0, max_y = 0, advance = 0;
      if (TTF_GlyphMetrics32(m_font, code_point, &min_x, &max_x, &min_y, &max_y, &advance) == 0) return Image{};
      return fail(Error::SdlError);
    }
    // Blended glyphs come as 32-bit ARGB; only the coverage (alpha) is kept.
    SDL_Surface* surface = rendered;
    if (rendered->format->format != SDL_PIXELFORMAT_ARGB8888) {
      surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(rendered);
      if (surface == nullptr) return fail(Error::SdlError);
    }
    Image image;
    image.width = static_cast<std::uint32_t>(surface->w);
    image.height = static_cast<std::uint32_t>(surface->h);
    image.rgba.resize(std::size_t(image.width) * image.height * 4);
    SDL_LockSurface(surface);
    for (std::uint32_t y = 0; y < image.height; ++y) {
      const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) + y * surface->pitch);
      std::uint8_t* out = &image.rgba[std::size_t(y) * image.width * 4];
      for (std::uint32_t x = 0; x < image.width; ++x) {
        out[0] = out[1] = out[2] = 255;
        out[3] = static_cast<std::uint8_t>(row[x] >> 24);
        out += 4;
      }
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    return image;
  }

  float kerning(char32_t left, char32_t right) override {
    hb_codepoint_t left_glyph = 0, right_glyph = 0;
    if (!hb_font_get_nominal_glyph(m_shaper, left, &left_glyph) ||
        !hb_font_get_nominal_glyph(m_shaper, right, &right_glyph)) {
      return 0;
    }
    hb_buffer_clear_contents(m_buffer);
    const std::uint32_t text[2] = {left, right};
    hb_buffer_add_utf32(m_buffer, text, 2, 0, 2);
    hb_buffer_guess_segment_properties(m_buffer);
    // Ligatures and contextual forms would replace the glyphs the atlas draws.
    static const hb_feature_t FEATURES[] = {
        {HB_TAG('l', 'i', 'g', 'a'), 0, 0, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'l', 'i', 'g'), 0, 0, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'a', 'l', 't'), 0, 0, HB_FEATURE_GLOBAL_END},
        {HB_TAG('d', 'l', 'i', 'g'), 0, 0, HB_FEATURE_GLOBAL_END},
    };
    hb_shape(m_shaper, m_buffer, FEATURES, sizeof FEATURES / sizeof FEATURES[0]);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(m_buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(m_buffer, nullptr);
    if (count != 2 || info[0].codepoint != left_glyph) return 0;
    const hb_position_t nominal = hb_font_get_glyph_h_advance(m_shaper, left_glyph);
    // Positions are in 26.6 fixed point, as FreeType's sizes are.
    return static_cast<float>(positions[0].x_advance - nominal + positions[1].x_offset) / 64.0f;
  }

 private:
  TTF_Font* m_font = nullptr;
  FT_Library m_library = nullptr;
  FT_Face m_face = nullptr;
  hb_font_t* m_shaper = nullptr;
  hb_buffer_t* m_buffer = nullptr;
};

}  // namespace

Result<std::unique_ptr<Font>> open_font(std::span<const unsigned char> bytes, float pixel_size) {
  if (TTF_Init() != 0) return fail(Error::SdlError);
  auto font = std::make_unique<TtfFont>();  // from here on its destructor balances TTF_Init
  const int size = std::max(1, static_cast<int>(std::lround(pixel_size)));
  BH_TRY(font->open(bytes, size));
  return std::unique_ptr<Font>(std::move(font));
}

}  // namespace bh::platform
