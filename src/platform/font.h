#pragma once
// Fonts for the glyph atlases: one face at one pixel size, opened from font bytes in
// memory (TrueType, OpenType or WOFF2). Glyphs are rasterised one at a time, white with
// antialiased coverage, each image starting at the pen position and the top of the line,
// so a glyph drawn at (pen, line top) already carries its bearing. Pair kerning comes
// from the font's kerning and positioning tables through a text shaper, because the
// rasteriser alone sees only the old-style kerning table, which many fonts lack.
//
// Font is an interface so the atlas code can be exercised with fonts of fixed metrics.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "io/result.h"
#include "platform/image.h"

namespace bh::platform {

class Font {
 public:
  virtual ~Font() = default;

  virtual std::int32_t ascent() const = 0;     // pixels above the baseline
  virtual std::int32_t line_skip() const = 0;  // pixels from one line to the next
  virtual std::string family_name() const = 0;

  virtual bool has_glyph(char32_t code_point) const = 0;
  // The horizontal advance in pixels; SdlError when the rasteriser cannot measure it.
  virtual Result<float> advance(char32_t code_point) = 0;
  // The glyph as RGBA pixels: R = G = B = 255, A the coverage; SdlError on failure.
  virtual Result<Image> render_glyph(char32_t code_point) = 0;
  // The adjustment in pixels between two adjacent glyphs of this font; 0 without one.
  virtual float kerning(char32_t left, char32_t right) = 0;
  // Whether render_glyph gives the glyphs' own colours (an emoji font) rather than white.
  virtual bool colour_glyphs() const { return false; }
  // From now on a glyph wider than this many pixels is drawn smaller, to fit; 0 for none.
  virtual void fit_advance(float pixels) { (void)pixels; }
};

// Opens a font from bytes that outlive the font, at a size in pixels (rounded to whole
// pixels). SdlError when the bytes are not a font the rasteriser reads.
Result<std::unique_ptr<Font>> open_font(std::span<const unsigned char> bytes, float pixel_size);
// Opens face `face_index` of a font file of the system at a size in pixels. A font of
// fixed bitmap sizes (a colour emoji font) draws from its nearest size, scaled to this
// one. FontError when the file is no font FreeType reads.
Result<std::unique_ptr<Font>> open_font_file(const std::string& path, std::int32_t face_index, float pixel_size);

}  // namespace bh::platform
