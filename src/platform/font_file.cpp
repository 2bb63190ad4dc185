// Fonts of the system, read by FreeType straight from their files: the fallbacks of the
// font chain for characters neither embedded font has. They are never kerned (glyphs from
// different fonts are not), so they need no shaper.
//
// A colour emoji font holds bitmaps at fixed sizes only (109 pixels for Noto's); its
// glyphs are scaled from the nearest size to the chain's, averaging the pixels each target
// pixel covers. Its bitmaps come premultiplied, and are kept straight, as the atlas's
// blending expects.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "platform/font.h"

namespace bh::platform {

namespace {

class FileFont final : public Font {
 public:
  ~FileFont() override {
    if (m_face != nullptr) FT_Done_Face(m_face);
    if (m_library != nullptr) FT_Done_FreeType(m_library);
  }

  Status open(const std::string& path, std::int32_t face_index, int pixel_size) {
    if (FT_Init_FreeType(&m_library) != 0 || FT_New_Face(m_library, path.c_str(), face_index, &m_face) != 0) {
      return fail(Error::FontError);
    }
    m_pixel_size = pixel_size;
    m_colour = FT_HAS_COLOR(m_face);
    if (FT_IS_SCALABLE(m_face)) {
      if (FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(pixel_size)) != 0) return fail(Error::FontError);
    } else {
      if (m_face->num_fixed_sizes <= 0) return fail(Error::FontError);
      // The smallest size at least as large as the chain's scales down best; without one,
      // the largest there is.
      int best = 0;
      for (int i = 0; i < m_face->num_fixed_sizes; ++i) {
        const FT_Pos size = m_face->available_sizes[i].y_ppem, chosen = m_face->available_sizes[best].y_ppem;
        const FT_Pos wanted = FT_Pos{pixel_size} * 64;
        if ((size >= wanted && (chosen < wanted || size < chosen)) || (chosen < wanted && size > chosen)) best = i;
      }
      if (FT_Select_Size(m_face, best) != 0) return fail(Error::FontError);
      const double strike = static_cast<double>(m_face->available_sizes[best].y_ppem) / 64.0;
      if (strike <= 0) return fail(Error::FontError);
      m_bitmap_scale = static_cast<float>(pixel_size / strike);
    }
    const FT_Size_Metrics& metrics = m_face->size->metrics;
    m_ascent = static_cast<std::int32_t>(std::lround(static_cast<double>(metrics.ascender) / 64.0 * m_bitmap_scale));
    m_descent = static_cast<std::int32_t>(std::lround(static_cast<double>(-metrics.descender) / 64.0 * m_bitmap_scale));
    m_line_skip = static_cast<std::int32_t>(std::lround(static_cast<double>(metrics.height) / 64.0 * m_bitmap_scale));
    return {};
  }

  std::int32_t ascent() const override { return m_ascent; }
  std::int32_t line_skip() const override { return m_line_skip; }
  std::string family_name() const override { return m_face->family_name != nullptr ? m_face->family_name : ""; }
  bool colour_glyphs() const override { return m_colour; }
  void fit_advance(float pixels) override { m_fit = pixels; }

  bool has_glyph(char32_t code_point) const override { return FT_Get_Char_Index(m_face, code_point) != 0; }

  Result<float> advance(char32_t code_point) override {
    BH_TRY_ASSIGN(const float natural, natural_advance(code_point));
    return natural * fit_scale(natural);
  }

  Result<Image> render_glyph(char32_t code_point) override {
    BH_TRY_ASSIGN(const float natural, natural_advance(code_point));
    const float fit = fit_scale(natural);
    const FT_UInt index = FT_Get_Char_Index(m_face, code_point);
    if (index == 0) return fail(Error::FontError);
    // An outline is drawn at the smaller size itself, where its hinting still holds; a
    // bitmap is scaled.
    const bool resized = fit < 1.0f && FT_IS_SCALABLE(m_face);
    if (resized) {
      const auto size = static_cast<FT_UInt>(std::max(1L, std::lround(static_cast<double>(m_pixel_size) * fit)));
      if (FT_Set_Pixel_Sizes(m_face, 0, size) != 0) return fail(Error::FontError);
    }
    const FT_Error loaded = FT_Load_Glyph(m_face, index, FT_LOAD_RENDER | (m_colour ? FT_LOAD_COLOR : 0));
    Result<Image> image = loaded == 0 ? picture(resized ? 1.0f : m_bitmap_scale * fit) : Result<Image>(fail(Error::FontError));
    if (resized) (void)FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(m_pixel_size));
    return image;
  }

  float kerning(char32_t, char32_t) override { return 0; }

 private:
  Result<float> natural_advance(char32_t code_point) {
    const FT_UInt index = FT_Get_Char_Index(m_face, code_point);
    if (index == 0 || FT_Load_Glyph(m_face, index, m_colour ? FT_LOAD_COLOR : FT_LOAD_DEFAULT) != 0) {
      return fail(Error::FontError);
    }
    return static_cast<float>(m_face->glyph->advance.x) / 64.0f * m_bitmap_scale;
  }

  float fit_scale(float natural) const { return m_fit > 0 && natural > m_fit ? m_fit / natural : 1.0f; }

  // The loaded glyph's bitmap at `scale`, placed as the interface's images are: starting
  // at the pen and the line's top.
  Result<Image> picture(float scale) const {
    const FT_GlyphSlot slot = m_face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const auto scaled = [&](double value) { return static_cast<std::int64_t>(std::lround(value * scale)); };
    const std::int64_t left = std::max<std::int64_t>(0, scaled(slot->bitmap_left));
    const std::int64_t top = std::max<std::int64_t>(0, m_ascent - scaled(slot->bitmap_top));
    const std::int64_t width = scaled(bitmap.width), height = scaled(bitmap.rows);
    const std::int64_t advance = static_cast<std::int64_t>(std::ceil(static_cast<double>(slot->advance.x) / 64.0 * scale));
    Image image;
    image.width = static_cast<std::uint32_t>(std::max(advance, left + width));
    image.height = static_cast<std::uint32_t>(std::max<std::int64_t>(m_ascent + m_descent, top + height));
    image.rgba.assign(std::size_t(image.width) * image.height * 4, 0);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) image.rgba[i] = image.rgba[i + 1] = image.rgba[i + 2] = 255;
    if (width <= 0 || height <= 0 || bitmap.buffer == nullptr) return image;

    // Each target pixel averages the source pixels it covers (one, when not shrinking).
    const double step_x = static_cast<double>(bitmap.width) / static_cast<double>(width);
    const double step_y = static_cast<double>(bitmap.rows) / static_cast<double>(height);
    for (std::int64_t y = 0; y < height; ++y) {
      const auto y0 = static_cast<unsigned>(static_cast<double>(y) * step_y);
      const auto y1 = std::max(y0 + 1, std::min(bitmap.rows, static_cast<unsigned>(static_cast<double>(y + 1) * step_y)));
      for (std::int64_t x = 0; x < width; ++x) {
        const auto x0 = static_cast<unsigned>(static_cast<double>(x) * step_x);
        const auto x1 =
            std::max(x0 + 1, std::min(bitmap.width, static_cast<unsigned>(static_cast<double>(x + 1) * step_x)));
        double sum[4] = {0, 0, 0, 0};
        for (unsigned sy = y0; sy < y1; ++sy) {
          const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(sy) * bitmap.pitch;
          for (unsigned sx = x0; sx < x1; ++sx) add_pixel(bitmap, row, sx, sum);
        }
        const double count = static_cast<double>((y1 - y0) * (x1 - x0));
        std::uint8_t* out = &image.rgba[(std::size_t(top + y) * image.width + std::size_t(left + x)) * 4];
        const double alpha = sum[3] / count;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA && alpha > 0) {
          for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(std::clamp(sum[c] / sum[3] * 255.0, 0.0, 255.0));
        }
        out[3] = static_cast<std::uint8_t>(std::lround(std::clamp(alpha, 0.0, 255.0)));
      }
    }
    return image;
  }

  // Adds one source pixel as premultiplied red, green, blue and coverage (0-255).
  static void add_pixel(const FT_Bitmap& bitmap, const unsigned char* row, unsigned x, double sum[4]) {
    switch (bitmap.pixel_mode) {
      case FT_PIXEL_MODE_BGRA:
        sum[0] += row[x * 4 + 2];
        sum[1] += row[x * 4 + 1];
        sum[2] += row[x * 4];
        sum[3] += row[x * 4 + 3];
        return;
      case FT_PIXEL_MODE_MONO: sum[3] += (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 255 : 0; return;
      default: sum[3] += row[x]; return;
    }
  }

  FT_Library m_library = nullptr;
  FT_Face m_face = nullptr;
  int m_pixel_size = 0;
  float m_bitmap_scale = 1;  // from the bitmap size drawn to the chain's (1 for outlines)
  float m_fit = 0;
  bool m_colour = false;
  std::int32_t m_ascent = 0, m_descent = 0, m_line_skip = 0;
};

}  // namespace

Result<std::unique_ptr<Font>> open_font_file(const std::string& path, std::int32_t face_index, float pixel_size) {
  auto font = std::make_unique<FileFont>();
  BH_TRY(font->open(path, face_index, std::max(1, static_cast<int>(std::lround(pixel_size)))));
  return std::unique_ptr<Font>(std::move(font));
}

}  // namespace bh::platform
