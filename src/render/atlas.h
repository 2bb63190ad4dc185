#pragma once
// Glyph atlases: one font at one pixel size rasterised into one texture, packed on
// shelves of a square of `side` pixels, so a whole run of text is one batch. The texture
// is as wide as the square and only as tall as the shelves in use need: most atlases hold
// a few shelves of glyphs for all their life, and a driver clears every texel it is given
// (on a software rasteriser a 1,024-pixel square costs about as long as a frame). Text is
// drawn one glyph per code point: printable ASCII is rasterised when the atlas is made;
// any other character is rasterised on first use from the first font of the atlas's chain
// that has it (the interface font falls back to its Latin Extended part, then to the code
// font), and after the chain from a font of the system that has it, found by
// platform::find_system_font and opened at the atlas's size; only a character no font on
// the system has is drawn as "?". The letters of a script the interface font lacks
// (Greek, Cyrillic) come from the system's sans-serif face before the code font, so a
// line of them does not change to a monospace face beside the interface's. While the
// system's fonts are still being asked, a character shows as "?"; take_system_fonts tells
// when to draw it again. When the texture has no room left for a new character, that
// character is drawn as "?" too, so a page of unusual script can never break a frame.
//
// A system font's glyph in a monospace atlas is drawn smaller when it is wider than the
// cell, so that a wide character (a Chinese one, an emoji) stays inside its cell. Glyphs of
// a colour font keep their colours (the text's colour gives only their opacity).
//
// Pair kerning comes from the primary font, each pair computed on first use and kept.
// Glyphs from different fonts are not kerned.
//
// A monospace atlas (the code font) advances exactly one cell per code point, whatever
// the font says: the editor places carets and selections on a grid of one cell per code
// point, and a combining mark or a zero-width character that advanced by 0 would shift
// every later glyph of the line away from its cell.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "io/result.h"
#include "platform/font.h"
#include "platform/gpu.h"
#include "platform/system_fonts.h"
#include "render/color.h"
#include "render/quad.h"
#include "render/renderer.h"

namespace bh::render {

struct Renderer;

struct Glyph {
  std::uint64_t x = 0, y = 0, width = 0, height = 0;  // the image's pixel rectangle in the texture
  float u = 0, v = 0, du = 0, dv = 0;                  // the same over the texture's width and height
  float advance = 0;                                   // points
  float offset_x = 0;                                  // 0: the image carries its bearing
  float offset_y = 0;                                  // 0 but for fallback fonts: baseline match
  std::uint8_t font = 0;                               // which font of the chain drew it
  bool colour = false;                                 // its image has its own colours
};

struct Shelf {
  std::uint64_t x = 0;  // next free column
  std::uint64_t y = 0;  // top row
  std::uint64_t height = 0;
};

inline constexpr std::uint32_t ATLAS_MIN_SIDE = 512;
inline constexpr std::uint32_t ATLAS_MAX_SIDE = 4096;
inline constexpr char32_t FIRST_PRINTABLE = 32;
inline constexpr char32_t LAST_PRINTABLE = 126;
inline constexpr std::size_t PRINTABLE_COUNT = LAST_PRINTABLE - FIRST_PRINTABLE + 1;  // 95

enum class AtlasSpacing : std::uint8_t {
  proportional,  // the font's own advances and kerning
  monospace,     // every glyph advances one cell ("M"), no kerning
};

// The side of a new atlas for an "M" advance and a line skip in pixels: room for a few
// hundred glyphs, a power of two from 512 to 4,096.
std::uint32_t atlas_side_for(float m_advance_pixels, float line_skip_pixels) noexcept;

// The height of an atlas texture whose lowest glyph ends at row `bottom`: a power of two
// of at least ATLAS_MIN_TEXTURE_HEIGHT with an empty row below that glyph, at most
// `side`. The empty row is what the square had there: a sample that strays past a
// glyph's lower edge finds nothing, where a texture ending at the glyph would clamp it to
// the glyph's last row.
inline constexpr std::uint64_t ATLAS_MIN_TEXTURE_HEIGHT = 32;
std::uint64_t atlas_texture_height(std::uint64_t bottom, std::uint64_t side) noexcept;

class GlyphAtlas {
 public:
  GlyphAtlas() = default;
  ~GlyphAtlas();  // releases the texture and sampler and closes the fonts
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  platform::GpuDevice* device = nullptr;
  std::vector<std::unique_ptr<platform::Font>> fonts;  // the chain; fonts[0] is the atlas's own
  platform::GpuTexture texture;
  platform::GpuSampler sampler;
  std::uint64_t side = 0;
  std::uint64_t texture_height = 0;  // rows of the texture, `side` wide
  // The texture's texels, kept to fill a taller texture when a glyph goes below its rows.
  std::vector<std::uint8_t> image;
  // Textures the atlas outgrew: quads pushed before it grew still draw from them, so they
  // go once the frame is drawn (release_outgrown_textures).
  std::vector<platform::GpuTexture> outgrown;
  std::unordered_map<char32_t, Glyph> glyphs;  // every glyph outside printable ASCII
  std::vector<Shelf> shelves;                  // the last one is open
  float point_size = 0;
  float display_scale = 1;
  float cell_advance = 0;   // advance of "M" in points (the unit of a tab)
  float line_height = 0;    // line skip in points
  float space_advance = 0;  // points
  float ascent = 0;         // points
  AtlasSpacing spacing = AtlasSpacing::proportional;

  // Printable ASCII, looked up without hashing on the hot path.
  std::array<Glyph, PRINTABLE_COUNT> printable{};
  std::array<bool, PRINTABLE_COUNT> printable_ready{};
  // Kerning of printable ASCII pairs in pixels, [left - 32][right - 32]; NaN until the
  // pair is first asked for. Empty for a monospace atlas.
  std::vector<float> printable_kerning;
  std::unordered_map<std::uint64_t, float> kerning_cache;  // other pairs, pixels
  bool reported_full = false;
  // The chain's first `face_fonts` fonts are of the atlas's own family; fonts[0, chain_fonts)
  // are the chain it was made with, and the fonts after them were opened from the system's
  // files in `system_files` (one entry per font, in order) as characters needed them.
  std::size_t face_fonts = 1;
  std::size_t chain_fonts = 1;
  std::vector<platform::SystemFontFile> system_files;
  bool system_fallback = false;  // made from real font files, so the system's fonts may add to it
  // A character waits for the system's fonts: the generation they had when it was asked.
  std::optional<std::uint64_t> awaiting_system_fonts;
  // Counts the changes of glyphs already measured (a stand-in that became its glyph), for
  // the layouts that keep measured text between frames.
  std::uint64_t revision = 0;

  // The kerning in pixels between two glyphs of the primary font.
  float kerning(char32_t left, char32_t right);
};

// Makes an atlas from a chain of font files (the first is the atlas's font, the others
// fall back for characters it lacks) at `point_size`, and puts it into `slot`, freeing
// the atlas that was there. SdlError, AtlasFull, OutOfMemory; on failure the slot keeps
// its old atlas.
Status atlas_create(Renderer& renderer, std::uint8_t slot, std::span<const std::span<const unsigned char>> font_chain,
                    float point_size, AtlasSpacing spacing = AtlasSpacing::proportional);
// The same with fonts already opened at point_size x display scale pixels (tests).
Status atlas_create_with_fonts(Renderer& renderer, std::uint8_t slot,
                               std::vector<std::unique_ptr<platform::Font>> fonts, float point_size,
                               AtlasSpacing spacing = AtlasSpacing::proportional);

// An atlas made away from the GPU, on any thread: its fonts opened and printable ASCII
// rasterised and packed into its image (side x texture_height RGBA), which fills the
// texture as it is made.
struct PreparedAtlas {
  std::unique_ptr<GlyphAtlas> atlas;
};
// The first half of atlas_create and atlas_create_with_fonts, for a display of
// `display_scale` pixels per point. SdlError, AtlasFull, OutOfMemory.
Result<PreparedAtlas> atlas_prepare(std::span<const std::span<const unsigned char>> font_chain, float point_size,
                                    float display_scale, AtlasSpacing spacing = AtlasSpacing::proportional);
Result<PreparedAtlas> atlas_prepare_with_fonts(std::vector<std::unique_ptr<platform::Font>> fonts, float point_size,
                                               float display_scale, AtlasSpacing spacing = AtlasSpacing::proportional);
// The second half, on the renderer's thread: the texture is made and filled, and the
// atlas goes into `slot`, freeing the one that was there. SdlError, OutOfMemory; on
// failure the slot keeps its old atlas.
Status atlas_install(Renderer& renderer, std::uint8_t slot, PreparedAtlas prepared);

// The four atlases of start-up and of applied settings: slot 0 the code font at
// `code_size` (monospace), slots 1 to 3 the interface font at `ui_size`, 32/15 and 11/15
// of it (rounded to whole points). Each rebuilds only its own slots.
Status create_code_atlas(Renderer& renderer, float code_size);
Status create_ui_atlases(Renderer& renderer, float ui_size);
// The same four prepared away from the GPU, indexed by slot.
using PreparedAtlases = std::array<std::optional<Result<PreparedAtlas>>, ATLAS_SLOTS>;
PreparedAtlases prepare_startup_atlases(float ui_size, float code_size, float display_scale);
// Installs them in the order create_ui_atlases and create_code_atlas make them (slots 1,
// 2, 3, then 0). A slot prepared for another display scale than the renderer's is made
// again here. The first failure is returned.
Status install_startup_atlases(Renderer& renderer, PreparedAtlases prepared, float ui_size, float code_size);

// The glyph of a code point (rasterised on first use); "?" for control characters, for
// characters no font has and for characters no font could rasterise (logged). Fails like
// glyph_upload only for printable ASCII or when "?" itself cannot be had.
Result<Glyph> glyph_lookup(GlyphAtlas& atlas, char32_t code_point);
// Rasterises `code_point` with font `font` of the chain, places and uploads it; a glyph
// below the texture's rows moves the atlas to a taller texture first. SdlError,
// AtlasFull, OutOfMemory.
Result<Glyph> glyph_upload(GlyphAtlas& atlas, char32_t code_point, std::uint8_t font = 0);
// Whether an answer of the system's fonts came for a character an atlas shows as a stand-in
// while it waits: the stand-ins are forgotten (their atlas's revision moves on) and the
// caller draws a frame. Cheap when nothing waits.
bool take_system_fonts(Renderer& renderer);
// Releases the textures the atlas outgrew; the renderer calls it when a frame is done.
void release_outgrown_textures(GlyphAtlas& atlas);

// The textured quad of a glyph whose pen stands at `pen` on a line whose top is `top`
// (whole points), placed as draw_text places it.
QuadInstance glyph_quad(const GlyphAtlas& atlas, const Glyph& glyph, float pen, float top, Color color) noexcept;

// Draws one line of UTF-8 text with its line box's top-left at (x, y). A tab advances
// tab_width cells; a line feed draws nothing and does not move the pen. An empty slot or
// text draws nothing. A glyph that cannot be had or a batch that cannot be made is the
// frame's failure (TransferBufferError, SdlError, AtlasFull, OutOfMemory): the rest of the
// text, like every later drawing call of the frame, pushes nothing.
void draw_text(Renderer& renderer, std::uint8_t slot, std::string_view text, float x, float y, Color color);
// The width in points that draw_text covers with the same advances, tabs and kerning:
// where the pen stands after the text. 0 for an empty slot.
float measure_text(Renderer& renderer, std::uint8_t slot, std::string_view text);
// The same in the interface font; 0 without a renderer or without that font.
float measure_ui_text(Renderer* renderer, std::string_view text);
// The width the tour card's text wraps at: the card less its padding on either side.
inline constexpr float MULTILINE_WRAP_WIDTH = 352.0f;
// Lines the text takes when wrapped at MULTILINE_WRAP_WIDTH points in slot 1 (at least 1).
std::uint32_t measure_multiline_text(Renderer& renderer, std::string_view text);

}  // namespace bh::render
