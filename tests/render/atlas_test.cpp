// Glyph atlases: side, shelf packing, AtlasFull, per-code-point glyphs with fallback fonts,
// kerning and text layout. Fonts of fixed metrics give exact positions; the embedded
// fonts show the fallback chain and HarfBuzz kerning for real.

#include <gtest/gtest.h>

#include "assets/assets.h"
#include "io/thread.h"
#include "render/atlas.h"
#include "render/recording_device.h"
#include "render/renderer.h"

namespace bh::render {
namespace atlas_test {

using testing::FixedFont;
using testing::RecordingDevice;

constexpr Color WHITE{1, 1, 1, 1};

class AtlasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto device = std::make_unique<RecordingDevice>();
    m_device = device.get();
    auto made = renderer_init_with_device(std::move(device), nullptr, 1.0f);
    ASSERT_TRUE(made.ok());
    m_renderer = std::move(made).value();
  }

  // Builds slot `slot` from fixed fonts; the first is the atlas's own.
  Status make_atlas(std::vector<FixedFont*> fonts_out, std::uint8_t slot = SLOT_UI) {
    std::vector<std::unique_ptr<platform::Font>> fonts;
    for (FixedFont* font : fonts_out) fonts.emplace_back(font);
    return atlas_create_with_fonts(*m_renderer, slot, std::move(fonts), 15);
  }

  GlyphAtlas& atlas(std::uint8_t slot = SLOT_UI) { return *m_renderer->atlases[slot]; }

  // The quads of one frame that draws `text` at (x, y).
  std::vector<QuadInstance> draw(std::string_view text, float x = 0, float y = 0) {
    m_device->draws.clear();
    EXPECT_TRUE(begin_frame(*m_renderer).ok());
    draw_text(*m_renderer, SLOT_UI, text, x, y, WHITE);
    EXPECT_TRUE(end_frame(*m_renderer).ok());
    if (m_device->draws.empty()) return {};
    return m_device->uploaded<QuadInstance>(m_device->draws[0].buffer);
  }

  RecordingDevice* m_device = nullptr;
  std::unique_ptr<Renderer> m_renderer;
};

TEST(AtlasSide, GrowsWithTheFontAndStaysInRange) {
  struct Case {
    float advance, line_skip;
    std::uint32_t side;
  };
  const Case cases[] = {
      {8, 18, 512},        // 14 points at scale 1
      {8.9f, 18.9f, 512},  // metrics are truncated first
      {38, 84, 2048},      // 32 points at scale 2
      {20, 40, 1024},
      {0, 0, 512},
      {400, 900, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.advance);
    EXPECT_EQ(atlas_side_for(c.advance, c.line_skip), c.side);
  }
}

TEST_F(AtlasTest, WarmsPrintableAsciiOnShelves) {
  ASSERT_TRUE(make_atlas({new FixedFont}).ok());
  GlyphAtlas& a = atlas();
  EXPECT_EQ(a.side, 512u);
  EXPECT_FLOAT_EQ(a.cell_advance, 8);
  EXPECT_FLOAT_EQ(a.line_height, 18);
  EXPECT_FLOAT_EQ(a.space_advance, 8);
  // 8-pixel glyphs, 64 to a shelf: "A" (the 34th) on the first, "`" (the 65th) opens the second.
  auto capital_a = glyph_lookup(a, U'A');
  ASSERT_TRUE(capital_a.ok());
  EXPECT_EQ(capital_a->x, 33u * 8);
  EXPECT_EQ(capital_a->y, 0u);
  EXPECT_FLOAT_EQ(capital_a->u, 264.0f / 512);
  auto grave = glyph_lookup(a, U'`');
  ASSERT_TRUE(grave.ok());
  EXPECT_EQ(grave->x, 0u);
  EXPECT_EQ(grave->y, 18u);
  EXPECT_EQ(a.shelves.size(), 2u);
  // The two shelves end at row 36: the texture is the square's width and the next power
  // of two below them tall, and v counts in its rows.
  EXPECT_EQ(a.texture_height, 64u);
  EXPECT_FLOAT_EQ(grave->v, 18.0f / 64);
  EXPECT_FLOAT_EQ(grave->dv, 18.0f / 64);
  // The warm set fills the texture as it is made, with nothing around the glyphs: no
  // upload per glyph.
  EXPECT_TRUE(m_device->texture_uploads[a.texture.id].empty());
  const std::vector<std::uint8_t>& image = m_device->initial_pixels[a.texture.id];
  ASSERT_EQ(image.size(), std::size_t(512) * 64 * 4);
  const auto alpha = [&](std::size_t x, std::size_t y) { return image[(y * 512 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(capital_a->x, 0), 255);
  EXPECT_EQ(alpha(grave->x, 18), 255);
  EXPECT_EQ(alpha(31 * 8 - 1, 35), 255);  // the last glyph, "~", on the second shelf
  EXPECT_EQ(alpha(31 * 8, 18), 0);
  EXPECT_EQ(alpha(0, 36), 0);
}

TEST_F(AtlasTest, WarmingThatDoesNotFitFailsAndKeepsTheOldAtlas) {
  ASSERT_TRUE(make_atlas({new FixedFont}).ok());
  GlyphAtlas* before = &atlas();
  auto* tall = new FixedFont;
  tall->glyph_height = 300;  // two shelves of 300 rows do not fit 512
  EXPECT_EQ(make_atlas({tall}).error(), Error::AtlasFull);
  EXPECT_EQ(&atlas(), before);
  EXPECT_EQ(m_device->textures.size(), 3u);  // icons, white, the surviving atlas: the failed one was released
}

TEST_F(AtlasTest, CharactersComeFromTheFirstFontThatHasThem) {
  auto* own = new FixedFont;
  auto* fallback = new FixedFont;
  fallback->extra = {U'\u00e9', U'\u2190'};
  fallback->advances[U'\u00e9'] = 10;
  own->extra = {U'\u2190'};
  ASSERT_TRUE(make_atlas({own, fallback}).ok());
  const int renders = own->renders + fallback->renders;

  auto e_acute = glyph_lookup(atlas(), U'\u00e9');
  ASSERT_TRUE(e_acute.ok());
  EXPECT_EQ(e_acute->font, 1);
  EXPECT_FLOAT_EQ(e_acute->advance, 10);
  auto arrow = glyph_lookup(atlas(), U'\u2190');
  ASSERT_TRUE(arrow.ok());
  EXPECT_EQ(arrow->font, 0);
  EXPECT_EQ(own->renders + fallback->renders, renders + 2);

  // Nobody has it, or it has no picture: "?", without rasterising anything new.
  auto question = glyph_lookup(atlas(), U'?');
  ASSERT_TRUE(question.ok());
  for (char32_t c : {U'\u4e2d', U'\u0007', U'\u0085'}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    auto glyph = glyph_lookup(atlas(), c);
    ASSERT_TRUE(glyph.ok());
    EXPECT_EQ(glyph->x, question->x);
    EXPECT_EQ(glyph->y, question->y);
  }
  ASSERT_TRUE(glyph_lookup(atlas(), U'\u00e9').ok());
  EXPECT_EQ(own->renders + fallback->renders, renders + 2);
}

TEST_F(AtlasTest, ACharacterThatCannotBeRasterisedNeverFailsTheFrame) {
  auto* own = new FixedFont;
  auto* fallback = new FixedFont;
  own->extra = {U'\u00e9', U'\u2190'};
  own->unrenderable = {U'\u00e9', U'\u2190'};
  fallback->extra = {U'\u00e9'};
  ASSERT_TRUE(make_atlas({own, fallback}).ok());
  auto question = glyph_lookup(atlas(), U'?');
  ASSERT_TRUE(question.ok());

  // The next font of the chain takes over; with none left the character is "?".
  auto e_acute = glyph_lookup(atlas(), U'\u00e9');
  ASSERT_TRUE(e_acute.ok());
  EXPECT_EQ(e_acute->font, 1);
  auto arrow = glyph_lookup(atlas(), U'\u2190');
  ASSERT_TRUE(arrow.ok());
  EXPECT_EQ(arrow->x, question->x);
  EXPECT_EQ(arrow->y, question->y);
  EXPECT_EQ(draw("a\xe2\x86\x90" "b").size(), 3u);
}

TEST_F(AtlasTest, MonospaceAtlasAdvancesOneCellPerCodePoint) {
  auto* font = new FixedFont;
  font->extra = {U'\u0301', U'\u200b'};
  font->advances[U'\u0301'] = 0;  // a combining mark
  font->advances[U'\u200b'] = 0;  // a zero-width space
  font->advances[U'i'] = 5;
  font->kerning_pairs[{U'A', U'V'}] = -3;
  std::vector<std::unique_ptr<platform::Font>> fonts;
  fonts.emplace_back(font);
  ASSERT_TRUE(atlas_create_with_fonts(*m_renderer, SLOT_UI, std::move(fonts), 15, AtlasSpacing::monospace).ok());

  // The mark has an empty picture here, so it draws no quad but still takes its cell.
  const std::vector<QuadInstance> quads = draw("AVe\xcc\x81i");
  std::vector<float> xs;
  for (const QuadInstance& quad : quads) xs.push_back(quad.position[0]);
  EXPECT_EQ(xs, (std::vector<float>{0, 8, 16, 32}));
  EXPECT_FLOAT_EQ(measure_text(*m_renderer, SLOT_UI, "e\xcc\x81\xe2\x80\x8b" "x"), 4 * 8.0f);
  EXPECT_EQ(atlas().kerning(U'A', U'V'), 0.0f);
}

TEST(AtlasTextureHeight, IsAPowerOfTwoWithAnEmptyRowBelowTheLowestGlyph) {
  struct Case {
    std::uint64_t bottom, side, height;
  };
  const Case cases[] = {
      {0, 512, 32}, {31, 512, 32}, {32, 512, 64}, {36, 512, 64}, {64, 512, 128}, {511, 512, 512}, {512, 512, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bottom);
    EXPECT_EQ(atlas_texture_height(c.bottom, c.side), c.height);
  }
}

// A character of three UTF-8 bytes.
std::string three_byte_utf8(char32_t c) {
  return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          static_cast<char>(0x80 | (c & 0x3F))};
}

TEST_F(AtlasTest, AGlyphBelowTheTexturesRowsMovesTheAtlasToATallerTextureReleasedAfterTheFrame) {
  auto* font = new FixedFont;
  for (char32_t c = 0x4E00; c < 0x4E00 + 100; ++c) font->extra.insert(c);
  ASSERT_TRUE(make_atlas({font}).ok());
  GlyphAtlas& a = atlas();
  const platform::GpuTexture first = a.texture;
  // Shelves of 18 rows in 64: the 33 characters that fill the second shelf and the 64 of
  // the third (rows 36 to 54) fit; the next opens a shelf ending at row 72.
  ASSERT_TRUE(begin_frame(*m_renderer).ok());
  draw_text(*m_renderer, SLOT_UI, "A", 0, 0, WHITE);
  for (char32_t c = 0x4E00; c < 0x4E00 + 97; ++c) ASSERT_TRUE(glyph_lookup(a, c).ok());
  EXPECT_EQ(a.texture, first);
  EXPECT_EQ(a.texture_height, 64u);
  draw_text(*m_renderer, SLOT_UI, three_byte_utf8(0x4E00 + 97), 0, 20, WHITE);
  const platform::GpuTexture taller = a.texture;
  ASSERT_NE(taller, first);
  EXPECT_EQ(a.texture_height, 128u);
  EXPECT_EQ(m_device->textures[taller.id].height, 128u);
  // The quad pushed before the atlas grew still draws from the texture it was made for.
  EXPECT_TRUE(m_device->textures.contains(first.id));
  m_device->draws.clear();
  ASSERT_TRUE(end_frame(*m_renderer).ok());
  EXPECT_FALSE(m_device->textures.contains(first.id));
  ASSERT_EQ(m_device->draws.size(), 2u);
  EXPECT_EQ(m_device->draws[0].texture, first);
  EXPECT_EQ(m_device->draws[1].texture, taller);

  // The taller texture starts with every glyph placed so far, and their coordinates count
  // in its rows.
  const std::vector<std::uint8_t>& image = m_device->initial_pixels[taller.id];
  ASSERT_EQ(image.size(), std::size_t(512) * 128 * 4);
  const auto alpha = [&](std::size_t x, std::size_t y) { return image[(y * 512 + x) * 4 + 3]; };
  auto capital_a = glyph_lookup(a, U'A');
  auto last_before = glyph_lookup(a, 0x4E00 + 96);
  ASSERT_TRUE(capital_a.ok() && last_before.ok());
  EXPECT_EQ(alpha(capital_a->x, capital_a->y), 255);
  EXPECT_EQ(last_before->y, 36u);
  EXPECT_EQ(alpha(last_before->x, 53), 255);
  EXPECT_EQ(alpha(0, 54), 0);
  EXPECT_FLOAT_EQ(last_before->v, 36.0f / 128);
  EXPECT_FLOAT_EQ(capital_a->dv, 18.0f / 128);
  EXPECT_EQ(m_device->texture_uploads[taller.id].size(), 1u);  // the glyph that made it grow
}

TEST_F(AtlasTest, AFullAtlasDrawsNewCharactersAsQuestionMarks) {
  auto* font = new FixedFont;
  for (char32_t c = 0x4E00; c < 0x4E00 + 2000; ++c) font->extra.insert(c);
  ASSERT_TRUE(make_atlas({font}).ok());
  // 28 shelves of 64 glyphs hold 1,792; 95 are taken by printable ASCII.
  auto question = glyph_lookup(atlas(), U'?');
  std::size_t placed = 0;
  for (char32_t c = 0x4E00; c < 0x4E00 + 2000; ++c) {
    auto glyph = glyph_lookup(atlas(), c);
    ASSERT_TRUE(glyph.ok());
    if (glyph->x != question->x || glyph->y != question->y) ++placed;
  }
  EXPECT_EQ(placed, 28u * 64 - PRINTABLE_COUNT);
  EXPECT_TRUE(atlas().reported_full);
  // Uploading directly still reports the condition.
  EXPECT_EQ(glyph_upload(atlas(), U'\u4e00').error(), Error::AtlasFull);
}

TEST_F(AtlasTest, TextLayout) {
  auto* font = new FixedFont;
  font->advances[U'W'] = 12;
  font->kerning_pairs[{U'A', U'V'}] = -3;
  font->kerning_pairs[{U' ', U'V'}] = -2;
  font->kerning_pairs[{U'A', U' '}] = -5;
  font->kerning_pairs[{U'a', U'b'}] = -1;
  ASSERT_TRUE(make_atlas({font}).ok());
  m_renderer->tab_width = 4;

  struct Case {
    const char* name;
    std::string text;
    float x, y;
    std::vector<float> xs;  // glyph positions
    float top;
  };
  const Case cases[] = {
      {"kerned pair", "AV", 0, 0, {0, 5}, 0},
      {"space then letter kerns, letter then space does not", "A V", 0, 0, {0, 14}, 0},
      {"tab is a fixed advance without kerning", "a\tb", 0, 0, {0, 40}, 0},
      {"line feed draws nothing, moves nothing, stops kerning", "a\nb", 0, 0, {0, 8}, 0},
      {"start rounds to whole points", "W", 10.5f, 20.4f, {11}, 20},
      {"one glyph per code point", "\xc3\xa9W", 0, 0, {0, 8}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<QuadInstance> quads = draw(c.text, c.x, c.y);
    ASSERT_EQ(quads.size(), c.xs.size());
    for (std::size_t i = 0; i < quads.size(); ++i) {
      EXPECT_EQ(quads[i].position[0], c.xs[i]) << i;
      EXPECT_EQ(quads[i].position[1], c.top);
      EXPECT_EQ(quads[i].mode_data, mode_data(QuadMode::textured));
    }
    EXPECT_FLOAT_EQ(measure_text(*m_renderer, SLOT_UI, c.text) + std::round(c.x),
                    quads.back().position[0] + (c.text.back() == 'W' ? 12 : 8));
  }
}

TEST_F(AtlasTest, EmptySlotOrTextDrawsNothing) {
  ASSERT_TRUE(begin_frame(*m_renderer).ok());
  draw_text(*m_renderer, SLOT_CODE, "nothing here", 0, 0, WHITE);
  draw_text(*m_renderer, 9, "no such slot", 0, 0, WHITE);
  ASSERT_TRUE(end_frame(*m_renderer).ok());
  EXPECT_TRUE(m_device->draws.empty());
  EXPECT_EQ(measure_text(*m_renderer, SLOT_CODE, "abc"), 0);
}

TEST_F(AtlasTest, MultilineMeasureWrapsAt352Points) {
  EXPECT_EQ(measure_multiline_text(*m_renderer, "a long text with no atlas is one line"), 1u);
  auto* font = new FixedFont;
  font->advance_pixels = 10;
  font->advances[U' '] = 5;
  font->advances[U'W'] = 400;
  ASSERT_TRUE(make_atlas({font}).ok());

  std::string ten_words;
  for (int i = 0; i < 10; ++i) ten_words += (i ? " " : "") + std::string("aaaaaa");
  struct Case {
    const char* name;
    std::string text;
    std::uint32_t lines;
  };
  const Case cases[] = {
      {"empty", "", 1},
      {"fits", "aaaaaa aaaaaa", 1},
      {"ten 60-point words: the sixth overflows", ten_words, 2},
      {"a long word breaks where it overflows", std::string(50, 'a'), 2},
      {"a glyph wider than the line stays on it", "WW", 2},
      {"a single wide glyph is one line", "W", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(measure_multiline_text(*m_renderer, c.text), c.lines);
  }
}

// The embedded fonts, rasterised for real (no GPU needed: the device only records).
TEST_F(AtlasTest, InterfaceFontFallsBackAndKernsFromItsPositioningTable) {
  ASSERT_TRUE(create_ui_atlases(*m_renderer, 15).ok());
  GlyphAtlas& ui = atlas(SLOT_UI);
  EXPECT_EQ(ui.fonts.size(), 3u);
  EXPECT_EQ(ui.fonts[0]->family_name(), "Barlow Medium");
  EXPECT_EQ(atlas(SLOT_UI_LARGE).point_size, 32);
  EXPECT_EQ(atlas(SLOT_UI_SMALL).point_size, 11);

  struct Case {
    char32_t c;
    std::uint8_t font;
  };
  const Case cases[] = {{U'\u00e9', 0}, {U'\u2014', 0}, {U'\u201c', 0}, {U'\u0151', 1}, {U'\u2190', 2}, {U'\u2260', 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.c));
    auto glyph = glyph_lookup(ui, c.c);
    ASSERT_TRUE(glyph.ok());
    EXPECT_EQ(glyph->font, c.font);
    EXPECT_GT(glyph->width, 0u);
  }

  // A zero-width character is a real glyph with nothing to draw, not a failure.
  for (char32_t c : {U'\u200b', U'\u200d', U'\ufeff'}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    auto zero_width = glyph_lookup(ui, c);
    EXPECT_TRUE(zero_width.ok());
  }
  auto zero_width_space = glyph_lookup(ui, U'\u200b');
  ASSERT_TRUE(zero_width_space.ok());
  EXPECT_EQ(zero_width_space->font, 2);  // a real (empty) glyph of the code font, not "?"
  EXPECT_EQ(zero_width_space->width, 0u);

  // Barlow keeps its kerning where only the shaper sees it.
  EXPECT_LT(ui.kerning(U'A', U'V'), -0.5f);
  EXPECT_LT(ui.kerning(U'T', U'o'), -0.5f);
  EXPECT_EQ(ui.kerning(U'H', U'H'), 0.0f);
  const float kerned = measure_text(*m_renderer, SLOT_UI, "AV");
  const float apart = measure_text(*m_renderer, SLOT_UI, "A") + measure_text(*m_renderer, SLOT_UI, "V");
  EXPECT_LT(kerned, apart);
}

// Start-up prepares its four atlases on a worker, before the window (and its scale) is
// known, and installs them on the renderer's thread: an atlas prepared for the scale the
// window reports is used as it is, one prepared for another is made again at the
// window's, so no slot is left with glyphs rasterised at the wrong size.
TEST(StartupAtlases, PreparedOnAWorkerAndMadeAgainForAnotherScale) {
  struct Case {
    float window_scale;
    bool kept;
  };
  for (const Case c : {Case{1.0f, true}, Case{2.0f, false}}) {
    SCOPED_TRACE(c.window_scale);
    PreparedAtlases prepared;
    auto worker = io::spawn_thread([&prepared] { prepared = prepare_startup_atlases(15, 14, 1.0f); });
    ASSERT_TRUE(worker.ok());
    worker->join();
    std::array<const GlyphAtlas*, ATLAS_SLOTS> made{};
    for (std::uint8_t slot = 0; slot < ATLAS_SLOTS; ++slot) {
      ASSERT_TRUE(prepared[slot] && prepared[slot]->ok());
      made[slot] = (*prepared[slot])->atlas.get();
    }
    auto renderer = renderer_init_with_device(std::make_unique<RecordingDevice>(), nullptr, c.window_scale);
    ASSERT_TRUE(renderer.ok());
    ASSERT_TRUE(install_startup_atlases(**renderer, std::move(prepared), 15, 14).ok());
    for (std::uint8_t slot = 0; slot < ATLAS_SLOTS; ++slot) {
      SCOPED_TRACE(static_cast<int>(slot));
      const GlyphAtlas& atlas = *(*renderer)->atlases[slot];
      if (c.kept) {
        EXPECT_EQ(&atlas, made[slot]);
      }
      EXPECT_EQ(atlas.display_scale, c.window_scale);
      EXPECT_TRUE(atlas.texture);
    }
    EXPECT_EQ((*renderer)->atlases[SLOT_CODE]->point_size, 14);
    EXPECT_EQ((*renderer)->atlases[SLOT_UI_LARGE]->point_size, 32);
  }
}

TEST_F(AtlasTest, CodeFontIsMonospacedAndUnkerned) {
  ASSERT_TRUE(create_code_atlas(*m_renderer, 14).ok());
  GlyphAtlas& code = atlas(SLOT_CODE);
  EXPECT_EQ(code.fonts[0]->family_name(), "JetBrains Mono");
  EXPECT_EQ(code.side, 512u);
  // Combining marks and zero-width characters too: the editor gives every code point a cell.
  for (char32_t c : {U'i', U'W', U'\u00e9', U'\u2190', U'\u0301', U'\u200b', U'\u4e2d'}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    auto glyph = glyph_lookup(code, c);
    ASSERT_TRUE(glyph.ok());
    EXPECT_FLOAT_EQ(glyph->advance, code.cell_advance);
  }
  EXPECT_FLOAT_EQ(measure_text(*m_renderer, SLOT_CODE, "e\xcc\x81x"), 3 * code.cell_advance);
  EXPECT_EQ(code.kerning(U'A', U'V'), 0.0f);
}

}  // namespace atlas_test
}  // namespace bh::render
