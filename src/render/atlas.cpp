#include "render/atlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "assets/assets.h"
#include "io/log.h"
#include "io/utf8.h"
#include "platform/platform.h"
#include "render/renderer.h"

namespace bh::render {

namespace {

constexpr char32_t FALLBACK = U'?';

Failure logged(Error error = Error::SdlError) {
  log_sdl_error(platform::last_error());
  return fail(error);
}

// Rounds to the nearest whole point, halves away from zero.
float round_point(float value) { return std::round(value); }

bool is_printable_ascii(char32_t c) { return c >= FIRST_PRINTABLE && c <= LAST_PRINTABLE; }

// Control characters have no picture; they are drawn as "?" like a missing glyph.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

std::uint64_t pair_key(char32_t left, char32_t right) { return (std::uint64_t(left) << 32) | right; }

}  // namespace

std::uint32_t atlas_side_for(float m_advance_pixels, float line_skip_pixels) noexcept {
  const double a = std::trunc(std::max(m_advance_pixels, 0.0f));
  const double s = std::trunc(std::max(line_skip_pixels, 0.0f));
  const auto estimate = static_cast<std::uint64_t>(std::sqrt(1.3 * a * s * 380.0));
  std::uint64_t side = 128;
  while (side < estimate && side < ATLAS_MAX_SIDE) side *= 2;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(side, ATLAS_MIN_SIDE, ATLAS_MAX_SIDE));
}

std::uint64_t atlas_texture_height(std::uint64_t bottom, std::uint64_t side) noexcept {
  std::uint64_t height = ATLAS_MIN_TEXTURE_HEIGHT;
  while (height <= bottom && height < side) height *= 2;
  return std::min(height, side);
}

GlyphAtlas::~GlyphAtlas() {
  if (device == nullptr) return;
  release_outgrown_textures(*this);
  device->release_sampler(sampler);
  device->release_texture(texture);
}

void release_outgrown_textures(GlyphAtlas& atlas) {
  if (atlas.device != nullptr) {
    for (const platform::GpuTexture texture : atlas.outgrown) atlas.device->release_texture(texture);
  }
  atlas.outgrown.clear();
}

float GlyphAtlas::kerning(char32_t left, char32_t right) {
  if (spacing == AtlasSpacing::monospace) return 0;
  if (is_printable_ascii(left) && is_printable_ascii(right) && !printable_kerning.empty()) {
    float& pair = printable_kerning[(left - FIRST_PRINTABLE) * PRINTABLE_COUNT + (right - FIRST_PRINTABLE)];
    if (std::isnan(pair)) pair = fonts.empty() ? 0.0f : fonts[0]->kerning(left, right);
    return pair;
  }
  const std::uint64_t key = pair_key(left, right);
  if (auto found = kerning_cache.find(key); found != kerning_cache.end()) return found->second;
  const float value = fonts.empty() ? 0.0f : fonts[0]->kerning(left, right);
  kerning_cache.emplace(key, value);
  return value;
}

namespace {

struct PlacedGlyph {
  Glyph glyph;
  platform::Image image;
};

// The glyph's rectangle in texture coordinates, for the texture's present height.
void set_texture_coordinates(const GlyphAtlas& atlas, Glyph& glyph) {
  const float width = static_cast<float>(atlas.side);
  const float height = static_cast<float>(atlas.texture_height);
  glyph.u = static_cast<float>(glyph.x) / width;
  glyph.v = static_cast<float>(glyph.y) / height;
  glyph.du = static_cast<float>(glyph.width) / width;
  glyph.dv = static_cast<float>(glyph.height) / height;
}

// Rasterises `code_point` with font `font_index` of the chain and gives it its place on
// the shelves; the caller puts the image there and sets its texture coordinates.
Result<PlacedGlyph> rasterise_and_place(GlyphAtlas& atlas, char32_t code_point, std::uint8_t font_index) {
  if (font_index >= atlas.fonts.size()) return fail(Error::InvalidArgument);
  platform::Font& font = *atlas.fonts[font_index];
  auto image = font.render_glyph(code_point);
  if (!image) return logged(image.error());
  auto advance = font.advance(code_point);
  if (!advance) return logged(advance.error());

  // Shelf packing: the glyph goes on the open shelf when it fits there, else on a new
  // shelf below; glyphs touch, with no gap between them.
  const std::uint64_t width = image->width, height = image->height;
  Shelf& open = atlas.shelves.back();
  std::uint64_t x = 0, y = 0;
  if (open.x + width <= atlas.side && open.y + height <= atlas.side) {
    x = open.x;
    y = open.y;
    open.x += width;
    open.height = std::max(open.height, height);
  } else {
    const std::uint64_t next = open.y + open.height;
    if (next + height > atlas.side || width > atlas.side) return fail(Error::AtlasFull);
    atlas.shelves.push_back(Shelf{width, next, height});
    y = next;
  }

  PlacedGlyph placed;
  Glyph& glyph = placed.glyph;
  glyph.x = x;
  glyph.y = y;
  glyph.width = width;
  glyph.height = height;
  glyph.advance = atlas.spacing == AtlasSpacing::monospace ? atlas.cell_advance : *advance / atlas.display_scale;
  // Each font's images start at its own line top; a fallback glyph moves so that its
  // baseline meets the atlas font's.
  glyph.offset_y = static_cast<float>(atlas.fonts[0]->ascent() - font.ascent()) / atlas.display_scale;
  glyph.font = font_index;
  glyph.colour = font.colour_glyphs();
  placed.image = std::move(image).value();
  return placed;
}

void remember_glyph(GlyphAtlas& atlas, char32_t code_point, const Glyph& glyph) {
  if (is_printable_ascii(code_point) && glyph.font == 0) {
    atlas.printable[code_point - FIRST_PRINTABLE] = glyph;
    atlas.printable_ready[code_point - FIRST_PRINTABLE] = true;
  } else {
    atlas.glyphs[code_point] = glyph;
  }
}

// Moves the atlas to a texture tall enough for a glyph ending at row `bottom`, filled
// from the kept image; every glyph's texture coordinates follow. The texture it leaves
// stays until the frame is drawn.
Status grow_texture(GlyphAtlas& atlas, std::uint64_t bottom) {
  const std::uint64_t height = atlas_texture_height(bottom, atlas.side);
  if (height <= atlas.texture_height) return {};
  atlas.image.resize(static_cast<std::size_t>(atlas.side * height * 4), 0);
  auto texture = atlas.device->create_texture(
      {static_cast<std::uint32_t>(atlas.side), static_cast<std::uint32_t>(height), false, atlas.image});
  if (!texture) return logged();
  if (atlas.texture) atlas.outgrown.push_back(atlas.texture);
  atlas.texture = *texture;
  atlas.texture_height = height;
  for (Glyph& glyph : atlas.printable) set_texture_coordinates(atlas, glyph);
  for (auto& [code_point, glyph] : atlas.glyphs) set_texture_coordinates(atlas, glyph);
  return {};
}

// Copies a glyph's image into the kept image of the texture.
void keep_image(GlyphAtlas& atlas, const Glyph& glyph, const platform::Image& image) {
  const std::size_t row_bytes = static_cast<std::size_t>(atlas.side) * 4;
  const std::size_t width_bytes = static_cast<std::size_t>(glyph.width) * 4;
  for (std::uint64_t row = 0; row < glyph.height; ++row) {
    std::memcpy(&atlas.image[(glyph.y + row) * row_bytes + glyph.x * 4], &image.rgba[row * width_bytes], width_bytes);
  }
}

}  // namespace

Result<Glyph> glyph_upload(GlyphAtlas& atlas, char32_t code_point, std::uint8_t font_index) {
  BH_TRY_ASSIGN(PlacedGlyph placed, rasterise_and_place(atlas, code_point, font_index));
  Glyph& glyph = placed.glyph;
  if (glyph.width > 0 && glyph.height > 0) {
    if (glyph.y + glyph.height >= atlas.texture_height) BH_TRY(grow_texture(atlas, glyph.y + glyph.height));
    BH_TRY(upload_pixels(*atlas.device, atlas.texture,
                         {static_cast<std::int32_t>(glyph.x), static_cast<std::int32_t>(glyph.y),
                          static_cast<std::int32_t>(glyph.width), static_cast<std::int32_t>(glyph.height)},
                         placed.image.rgba));
    keep_image(atlas, glyph, placed.image);
  }
  set_texture_coordinates(atlas, glyph);
  remember_glyph(atlas, code_point, glyph);
  return glyph;
}

namespace {

// What became of a try to draw a character with some of the atlas's fonts.
enum class Drawn : std::uint8_t { not_here, drawn, full, waiting };

struct Attempt {
  Drawn drawn = Drawn::not_here;
  Result<Glyph> glyph = fail(Error::FontError);
};

// Uploads the character from font `index`, which has it. One odd character must never
// fail a whole frame, so a font that cannot rasterise it hands it on.
Attempt draw_with(GlyphAtlas& atlas, char32_t code_point, std::size_t index) {
  auto glyph = glyph_upload(atlas, code_point, static_cast<std::uint8_t>(index));
  if (glyph || glyph.error() == Error::OutOfMemory) return {Drawn::drawn, std::move(glyph)};
  if (glyph.error() == Error::AtlasFull) {
    if (!atlas.reported_full) {
      io::log_warning(io::LogScope::render, "glyph atlas full at {} px: new characters are drawn as ?", atlas.side);
      atlas.reported_full = true;
    }
    return {Drawn::full, fail(Error::AtlasFull)};
  }
  io::log_warning(io::LogScope::render, "glyph U+{:04X} failed: {}", static_cast<std::uint32_t>(code_point),
                  error_name(glyph.error()));
  return {};
}

Attempt draw_with_chain(GlyphAtlas& atlas, char32_t code_point, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < atlas.fonts.size(); ++i) {
    if (!atlas.fonts[i]->has_glyph(code_point)) continue;
    Attempt attempt = draw_with(atlas, code_point, i);
    if (attempt.drawn != Drawn::not_here) return attempt;
  }
  return {};
}

// The atlas's font for a system file, opened at the atlas's size on its first use; none
// when it cannot be opened (logged once, the file is then kept as unusable).
platform::Font* system_font(GlyphAtlas& atlas, const platform::SystemFontFile& file, std::size_t& index) {
  for (std::size_t i = 0; i < atlas.system_files.size(); ++i) {
    if (atlas.system_files[i] != file) continue;
    index = atlas.chain_fonts + i;
    return atlas.fonts[index].get();
  }
  if (atlas.fonts.size() >= 255) return nullptr;
  auto font = platform::open_font_file(file.path, file.face_index, atlas.point_size * atlas.display_scale);
  if (!font) {
    io::log_warning(io::LogScope::render, "system font {} cannot be read: {}", file.path, error_name(font.error()));
    return nullptr;
  }
  if (atlas.spacing == AtlasSpacing::monospace) (*font)->fit_advance(atlas.cell_advance * atlas.display_scale);
  atlas.system_files.push_back(file);
  atlas.fonts.push_back(std::move(font).value());
  index = atlas.fonts.size() - 1;
  return atlas.fonts.back().get();
}

Attempt draw_with_system(GlyphAtlas& atlas, char32_t code_point) {
  if (!atlas.system_fallback) return {};
  // Read before asking: an answer that comes between the two still changes it.
  const std::uint64_t generation = platform::system_fonts_generation();
  const platform::SystemFontAnswer answer = platform::find_system_font(code_point);
  if (answer.state == platform::SystemFontState::pending) {
    atlas.awaiting_system_fonts = generation;
    return {Drawn::waiting, fail(Error::FontError)};
  }
  if (answer.state == platform::SystemFontState::missing) return {};
  std::size_t index = 0;
  platform::Font* font = system_font(atlas, answer.file, index);
  if (font == nullptr || !font->has_glyph(code_point)) return {};
  return draw_with(atlas, code_point, index);
}

// The letters of the scripts that the code font adds to the interface's chain: drawn in
// it, they would stand in a monospace face among the interface's letters.
bool is_other_script_letter(char32_t c) noexcept {
  return (c >= 0x0370 && c <= 0x03FF) || (c >= 0x1F00 && c <= 0x1FFF) ||  // Greek
         (c >= 0x0400 && c <= 0x052F) || (c >= 0x1C80 && c <= 0x1C8F) ||  // Cyrillic
         (c >= 0x2DE0 && c <= 0x2DFF) || (c >= 0xA640 && c <= 0xA69F);
}

}  // namespace

Result<Glyph> glyph_lookup(GlyphAtlas& atlas, char32_t code_point) {
  if (is_printable_ascii(code_point)) {
    const std::size_t index = code_point - FIRST_PRINTABLE;
    if (atlas.printable_ready[index]) return atlas.printable[index];
    return glyph_upload(atlas, code_point, 0);
  }
  if (is_control(code_point)) return glyph_lookup(atlas, FALLBACK);
  if (auto found = atlas.glyphs.find(code_point); found != atlas.glyphs.end()) return found->second;

  // First use: the fonts of the atlas's own family, then the rest of its chain, then the
  // system's fonts; a letter of a script the family lacks asks the system before the
  // chain's other fonts.
  const std::size_t chain = std::min(atlas.chain_fonts, atlas.fonts.size());
  const std::size_t face = std::min(atlas.face_fonts, chain);
  Attempt attempt = draw_with_chain(atlas, code_point, 0, face);
  const bool letter = is_other_script_letter(code_point);
  if (attempt.drawn == Drawn::not_here && letter) attempt = draw_with_system(atlas, code_point);
  if (attempt.drawn == Drawn::not_here) attempt = draw_with_chain(atlas, code_point, face, chain);
  if (attempt.drawn == Drawn::not_here && !letter) attempt = draw_with_system(atlas, code_point);
  if (attempt.drawn == Drawn::drawn) return std::move(attempt.glyph);
  // A character waiting for the system's fonts shows "?" until they answer; one no font
  // has, or one without room, keeps "?" so the search is not repeated.
  BH_TRY_ASSIGN(const Glyph fallback, glyph_lookup(atlas, FALLBACK));
  if (attempt.drawn != Drawn::waiting) atlas.glyphs[code_point] = fallback;
  return fallback;
}

bool take_system_fonts(Renderer& renderer) {
  bool arrived = false;
  for (const std::unique_ptr<GlyphAtlas>& atlas : renderer.atlases) {
    if (!atlas || !atlas->awaiting_system_fonts) continue;
    if (*atlas->awaiting_system_fonts == platform::system_fonts_generation()) continue;
    atlas->awaiting_system_fonts.reset();
    ++atlas->revision;
    arrived = true;
  }
  return arrived;
}

Result<PreparedAtlas> atlas_prepare_with_fonts(std::vector<std::unique_ptr<platform::Font>> fonts, float point_size,
                                               float display_scale, AtlasSpacing spacing) {
  if (fonts.empty() || fonts.size() > 255) return fail(Error::InvalidArgument);
  PreparedAtlas prepared;
  prepared.atlas = std::make_unique<GlyphAtlas>();
  GlyphAtlas& atlas = *prepared.atlas;
  atlas.spacing = spacing;
  atlas.fonts = std::move(fonts);
  atlas.point_size = point_size;
  atlas.display_scale = display_scale > 0 ? display_scale : 1.0f;
  platform::Font& font = *atlas.fonts[0];
  atlas.chain_fonts = atlas.fonts.size();
  const std::string family = font.family_name();
  atlas.face_fonts = 1;
  while (atlas.face_fonts < atlas.fonts.size() && atlas.fonts[atlas.face_fonts]->family_name() == family) {
    ++atlas.face_fonts;
  }

  auto m_advance = font.advance(U'M');
  if (!m_advance) return logged(m_advance.error());
  const float scale = atlas.display_scale;
  atlas.side = atlas_side_for(*m_advance, static_cast<float>(font.line_skip()));
  atlas.shelves.push_back(Shelf{});
  atlas.cell_advance = *m_advance / scale;
  atlas.line_height = static_cast<float>(font.line_skip()) / scale;
  atlas.ascent = static_cast<float>(font.ascent()) / scale;

  // The warm set is packed into the texture's whole first image, which fills it as it is
  // made: an upload per glyph would cost a transfer and a submission each, and clearing
  // the texture first would touch its memory twice.
  std::vector<PlacedGlyph> placed;
  placed.reserve(PRINTABLE_COUNT);
  std::uint64_t bottom = 0;
  for (char32_t c = FIRST_PRINTABLE; c <= LAST_PRINTABLE; ++c) {
    BH_TRY_ASSIGN(PlacedGlyph glyph, rasterise_and_place(atlas, c, 0));
    bottom = std::max(bottom, glyph.glyph.y + glyph.glyph.height);
    placed.push_back(std::move(glyph));
  }
  atlas.texture_height = atlas_texture_height(bottom, atlas.side);
  atlas.image.assign(static_cast<std::size_t>(atlas.side * atlas.texture_height * 4), 0);
  for (char32_t c = FIRST_PRINTABLE; c <= LAST_PRINTABLE; ++c) {
    PlacedGlyph& glyph = placed[c - FIRST_PRINTABLE];
    keep_image(atlas, glyph.glyph, glyph.image);
    set_texture_coordinates(atlas, glyph.glyph);
    remember_glyph(atlas, c, glyph.glyph);
  }
  atlas.space_advance = atlas.printable[0].advance;

  // Each pair is shaped on first use: most of the 9,025 are never drawn, and shaping
  // them all would hold start-up for tens of milliseconds per atlas.
  if (spacing == AtlasSpacing::proportional) {
    atlas.printable_kerning.assign(PRINTABLE_COUNT * PRINTABLE_COUNT, std::numeric_limits<float>::quiet_NaN());
  }
  return prepared;
}

Result<PreparedAtlas> atlas_prepare(std::span<const std::span<const unsigned char>> font_chain, float point_size,
                                    float display_scale, AtlasSpacing spacing) {
  const float scale = display_scale > 0 ? display_scale : 1.0f;
  std::vector<std::unique_ptr<platform::Font>> fonts;
  for (std::span<const unsigned char> bytes : font_chain) {
    auto font = platform::open_font(bytes, point_size * scale);
    if (!font) return logged(font.error());
    fonts.push_back(std::move(font).value());
  }
  BH_TRY_ASSIGN(PreparedAtlas prepared, atlas_prepare_with_fonts(std::move(fonts), point_size, scale, spacing));
  prepared.atlas->system_fallback = true;
  return prepared;
}

namespace {

// atlas_install, with the texture's image going in aside (see create_texture_aside).
Status install(Renderer& renderer, std::uint8_t slot, PreparedAtlas prepared, bool aside) {
  if (slot >= ATLAS_SLOTS || !prepared.atlas) return fail(Error::InvalidArgument);
  std::unique_ptr<GlyphAtlas> atlas = std::move(prepared.atlas);
  const auto width = static_cast<std::uint32_t>(atlas->side);
  const auto height = static_cast<std::uint32_t>(atlas->texture_height);
  // The worker takes a copy: the atlas keeps its texels to fill a taller texture.
  auto texture = aside ? renderer.device->create_texture_aside(width, height, atlas->image)
                       : renderer.device->create_texture({width, height, false, atlas->image});
  if (!texture) return logged();
  atlas->device = renderer.device.get();  // from here on the atlas releases what it holds
  atlas->texture = *texture;
  auto sampler = renderer.device->create_sampler({});
  if (!sampler) return logged();
  atlas->sampler = *sampler;
  platform::log_platform_info("Atlas " + atlas->fonts[0]->family_name() + ": warmed " +
                              std::to_string(PRINTABLE_COUNT) + " glyphs");
  renderer.atlases[slot] = std::move(atlas);
  return {};
}

}  // namespace

Status atlas_install(Renderer& renderer, std::uint8_t slot, PreparedAtlas prepared) {
  return install(renderer, slot, std::move(prepared), false);
}

Status atlas_create_with_fonts(Renderer& renderer, std::uint8_t slot,
                               std::vector<std::unique_ptr<platform::Font>> fonts, float point_size,
                               AtlasSpacing spacing) {
  if (slot >= ATLAS_SLOTS) return fail(Error::InvalidArgument);
  BH_TRY_ASSIGN(PreparedAtlas prepared,
                atlas_prepare_with_fonts(std::move(fonts), point_size, renderer.display_scale, spacing));
  return atlas_install(renderer, slot, std::move(prepared));
}

Status atlas_create(Renderer& renderer, std::uint8_t slot, std::span<const std::span<const unsigned char>> font_chain,
                    float point_size, AtlasSpacing spacing) {
  if (slot >= ATLAS_SLOTS) return fail(Error::InvalidArgument);
  BH_TRY_ASSIGN(PreparedAtlas prepared, atlas_prepare(font_chain, point_size, renderer.display_scale, spacing));
  return atlas_install(renderer, slot, std::move(prepared));
}

namespace {

std::span<const std::span<const unsigned char>> code_chain() {
  static const std::span<const unsigned char> chain[] = {assets::jetbrains_mono_regular()};
  return chain;
}

std::span<const std::span<const unsigned char>> ui_chain() {
  static const std::span<const unsigned char> chain[] = {
      assets::barlow_medium_latin(), assets::barlow_medium_latin_ext(), assets::jetbrains_mono_regular()};
  return chain;
}

// The point size of each slot for the two font sizes.
float slot_size(std::uint8_t slot, float ui_size, float code_size) {
  switch (slot) {
    case SLOT_CODE: return code_size;
    case SLOT_UI_LARGE: return std::round(ui_size * 32.0f / 15.0f);
    case SLOT_UI_SMALL: return std::round(ui_size * 11.0f / 15.0f);
    default: return ui_size;
  }
}

Result<PreparedAtlas> prepare_slot(std::uint8_t slot, float ui_size, float code_size, float display_scale) {
  const float size = slot_size(slot, ui_size, code_size);
  if (slot == SLOT_CODE) return atlas_prepare(code_chain(), size, display_scale, AtlasSpacing::monospace);
  return atlas_prepare(ui_chain(), size, display_scale);
}

constexpr std::uint8_t STARTUP_ORDER[ATLAS_SLOTS] = {SLOT_UI, SLOT_UI_LARGE, SLOT_UI_SMALL, SLOT_CODE};

}  // namespace

Status create_code_atlas(Renderer& renderer, float code_size) {
  return atlas_create(renderer, SLOT_CODE, code_chain(), code_size, AtlasSpacing::monospace);
}

Status create_ui_atlases(Renderer& renderer, float ui_size) {
  for (const std::uint8_t slot : {SLOT_UI, SLOT_UI_LARGE, SLOT_UI_SMALL}) {
    BH_TRY(atlas_create(renderer, slot, ui_chain(), slot_size(slot, ui_size, 0)));
  }
  return {};
}

PreparedAtlases prepare_startup_atlases(float ui_size, float code_size, float display_scale) {
  PreparedAtlases prepared;
  // In start-up order, and no further than the first failure, as the atlases are made
  // on the renderer's thread.
  for (const std::uint8_t slot : STARTUP_ORDER) {
    prepared[slot] = prepare_slot(slot, ui_size, code_size, display_scale);
    if (!*prepared[slot]) break;
  }
  return prepared;
}

Status install_startup_atlases(Renderer& renderer, PreparedAtlases prepared, float ui_size, float code_size) {
  const float scale = renderer.display_scale > 0 ? renderer.display_scale : 1.0f;
  for (const std::uint8_t slot : STARTUP_ORDER) {
    std::optional<Result<PreparedAtlas>>& made = prepared[slot];
    if (!made || (made->ok() && (*made)->atlas->display_scale != scale)) {
      made = prepare_slot(slot, ui_size, code_size, scale);
    }
    if (!made->ok()) return fail(made->error());
  }
  // The code atlas goes first and aside: where the device has a worker, its image goes
  // in there while this thread makes the interface's.
  BH_TRY(install(renderer, SLOT_CODE, std::move(*prepared[SLOT_CODE]).value(), true));
  for (const std::uint8_t slot : STARTUP_ORDER) {
    if (slot != SLOT_CODE) BH_TRY(install(renderer, slot, std::move(*prepared[slot]).value(), false));
  }
  return {};
}

namespace {

// The kerning before printable `right` after `left` (any character), as
// GlyphAtlas::kerning gives it: from the table when the pair was shaped before.
inline float printable_kerning(GlyphAtlas& atlas, char32_t left, char32_t right) {
  if (atlas.spacing == AtlasSpacing::proportional && is_printable_ascii(left) && !atlas.printable_kerning.empty()) {
    const float pair = atlas.printable_kerning[(left - FIRST_PRINTABLE) * PRINTABLE_COUNT + (right - FIRST_PRINTABLE)];
    if (!std::isnan(pair)) return pair;
  }
  return atlas.kerning(left, right);
}

// Walks the text as draw_text does and calls `place` for every glyph with its pen
// position; returns the pen position at the end, relative to the start.
template <typename Place>
Status walk_text(Renderer& renderer, GlyphAtlas& atlas, std::string_view text, float start, Place place, float& end) {
  const float k = 1.0f / atlas.display_scale;
  const float tab = static_cast<float>(renderer.tab_width) * atlas.cell_advance;
  float pen = start;
  char32_t previous = 0;
  std::uint8_t previous_font = 0;
  bool kern = false;
  std::size_t offset = 0;
  while (offset < text.size()) {
    char32_t c = static_cast<unsigned char>(text[offset]);
    if (c < 0x80) {
      ++offset;
    } else {
      const io::Decoded decoded = io::utf8_decode(text, offset);
      c = decoded.code_point;
      offset += decoded.length;
    }
    if (c == U'\t') {
      pen += tab;
      kern = false;
    } else if (c == U'\n') {
      kern = false;
    } else if (c == U' ') {
      pen += atlas.space_advance;
      kern = true;
      previous_font = 0;
    } else if (is_printable_ascii(c) && atlas.printable_ready[c - FIRST_PRINTABLE]) {
      // Most text is printable ASCII whose glyph is ready: read in place, and its kerning
      // from the table once the pair has been shaped.
      const Glyph& glyph = atlas.printable[c - FIRST_PRINTABLE];
      if (kern && previous_font == 0) pen += printable_kerning(atlas, previous, c) * k;
      BH_TRY(place(glyph, pen));
      pen += glyph.advance;
      kern = true;
      previous_font = 0;  // printable glyphs are the atlas's own font's
    } else {
      auto glyph = glyph_lookup(atlas, c);
      if (!glyph) {
        end = pen;
        return fail(glyph.error());
      }
      if (kern && previous_font == 0 && glyph->font == 0) pen += atlas.kerning(previous, c) * k;
      BH_TRY(place(*glyph, pen));
      pen += glyph->advance;
      kern = true;
      previous_font = glyph->font;
    }
    previous = c;
  }
  end = pen;
  return {};
}

}  // namespace

QuadInstance glyph_quad(const GlyphAtlas& atlas, const Glyph& glyph, float pen, float top, Color color) noexcept {
  const float k = 1.0f / atlas.display_scale;
  QuadInstance quad;
  quad.mode_data = mode_data(QuadMode::textured);
  // The texture's colours times the quad's: a colour glyph takes only the text's opacity.
  quad.color = glyph.colour ? Color{1, 1, 1, color.a} : color;
  quad.position[0] = round_point(pen + glyph.offset_x);
  quad.position[1] = round_point(top + glyph.offset_y);
  quad.scale[0] = static_cast<float>(glyph.width) * k;
  quad.scale[1] = static_cast<float>(glyph.height) * k;
  quad.tex_u = glyph.u;
  quad.tex_v = glyph.v;
  quad.tex_w = glyph.du;
  quad.tex_h = glyph.dv;
  return quad;
}

void draw_text(Renderer& renderer, std::uint8_t slot, std::string_view text, float x, float y, Color color) {
  if (slot >= ATLAS_SLOTS || !renderer.atlases[slot] || text.empty() || renderer.failure) return;
  GlyphAtlas& atlas = *renderer.atlases[slot];
  const float top = round_point(y);
  const auto place = [&](const Glyph& glyph, float pen) -> Status {
    if (glyph.width == 0 || glyph.height == 0) return {};
    push_quad(renderer, atlas.texture, atlas.sampler, glyph_quad(atlas, glyph, pen, top, color));
    return recording_status(renderer);
  };
  float end = 0;
  // A glyph that cannot be placed fails the frame as a batch that cannot be made does.
  if (Status walked = walk_text(renderer, atlas, text, round_point(x), place, end); !walked) {
    note_failure(renderer, walked.error());
  }
}

float measure_text(Renderer& renderer, std::uint8_t slot, std::string_view text) {
  if (slot >= ATLAS_SLOTS || !renderer.atlases[slot] || text.empty()) return 0;
  float end = 0;
  (void)walk_text(renderer, *renderer.atlases[slot], text, 0, [](const Glyph&, float) -> Status { return {}; }, end);
  return end;
}

float measure_ui_text(Renderer* renderer, std::string_view text) {
  return renderer != nullptr ? measure_text(*renderer, SLOT_UI, text) : 0.0f;
}

std::uint32_t measure_multiline_text(Renderer& renderer, std::string_view text) {
  GlyphAtlas* atlas = renderer.atlases[SLOT_UI].get();
  const auto width_of = [&](char32_t c) -> float {
    if (atlas == nullptr) return 0;
    if (c == U'\t') return static_cast<float>(renderer.tab_width) * atlas->cell_advance;
    if (c == U'\n') return 0;
    if (c == U' ') return atlas->space_advance;
    auto glyph = glyph_lookup(*atlas, c);
    return glyph ? glyph->advance : 0.0f;
  };

  std::uint32_t lines = 1;
  std::size_t q = 0;
  while (q < text.size()) {
    float width = 0;
    std::optional<std::size_t> last_space;
    std::size_t offset = q;
    bool broke = false;
    while (offset < text.size()) {
      const io::Decoded decoded = io::utf8_decode(text, offset);
      width += width_of(decoded.code_point);
      if (decoded.code_point == U' ') last_space = offset;
      if (offset != q && width > MULTILINE_WRAP_WIDTH) {
        // The next line starts after this line's last space, or at this character.
        std::size_t next = offset;
        if (last_space) next = *last_space + 1;
        ++lines;
        if (next <= q) next = offset;  // always advance
        q = next;
        broke = true;
        break;
      }
      offset += decoded.length;
    }
    if (!broke) break;
  }
  return lines;
}

}  // namespace bh::render
