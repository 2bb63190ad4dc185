// Batching, runs, clipping and frame state of the renderer, on a recording device.

#include <gtest/gtest.h>

#include <cstring>

#include "render/atlas.h"
#include "render/renderer.h"
#include "render/recording_device.h"

namespace bh::render {
namespace renderer_test {

using testing::FixedFont;
using testing::RecordingDevice;

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override { make(1.0f); }

  void make(float scale) {
    auto device = std::make_unique<RecordingDevice>();
    m_device = device.get();
    auto made = renderer_init_with_device(std::move(device), nullptr, scale);
    ASSERT_TRUE(made.ok());
    m_renderer = std::move(made).value();
    m_device->draws.clear();
  }

  void add_text_atlas() {
    std::vector<std::unique_ptr<platform::Font>> fonts;
    fonts.push_back(std::make_unique<FixedFont>());
    ASSERT_TRUE(atlas_create_with_fonts(*m_renderer, SLOT_UI, std::move(fonts), 15).ok());
  }

  Renderer& r() { return *m_renderer; }

  RecordingDevice* m_device = nullptr;
  std::unique_ptr<Renderer> m_renderer;
};

constexpr Color WHITE{1, 1, 1, 1};

TEST_F(RendererTest, FullBatchSpillsIntoASecond) {
  ASSERT_TRUE(begin_frame(r()).ok());
  for (int i = 0; i < 8193; ++i) draw_rect(r(), float(i % 100), 0, 1, 1, 0, 0, WHITE);
  ASSERT_TRUE(end_frame(r()).ok());

  ASSERT_EQ(m_device->draws.size(), 2u);
  EXPECT_EQ(m_device->draws[0].vertices, 49152u);
  EXPECT_EQ(m_device->draws[1].vertices, 6u);
  EXPECT_EQ(r().batches.size(), 2u);
  EXPECT_EQ(m_device->buffer_upload_sizes, (std::vector<std::uint32_t>{8192 * 64, 64}));
}

// Quads of every kind and texture share the open batch, one upload; each stretch of one
// kind (and, for textured quads, one texture) is a draw with the cheapest pipeline for
// it: opaque solid quads blend nothing, the translucent one does. The every-mode draw has
// the white texture bound, whatever was drawn before it. Here every quad covers the
// pixels of the first, so all keep the order they were pushed in.
TEST_F(RendererTest, QuadsOfEveryTextureShareABatchAndOverlappingOnesKeepTheirOrder) {
  add_text_atlas();
  ASSERT_TRUE(begin_frame(r()).ok());
  draw_rect(r(), 0, 0, 5, 5, 0, 0, WHITE);
  draw_text(r(), SLOT_UI, "ab", 0, 0, WHITE);
  draw_rect(r(), 0, 0, 5, 5, 0, 0, Color{1, 1, 1, 0.5f});
  draw_text(r(), SLOT_UI, "c", 0, 0, WHITE);
  draw_rect_outline(r(), 0, 0, 5, 5, 0, 1, WHITE);
  draw_icon(r(), 0, 0, 0, 16, 16, 0, WHITE);
  draw_shadow(r(), 0, 0, 5, 5, 2, 4, 0, WHITE);
  draw_text(r(), SLOT_UI, "d", 0, 0, WHITE);
  ASSERT_TRUE(end_frame(r()).ok());

  const platform::GpuTexture text = r().atlases[SLOT_UI]->texture;
  const auto opaque = r().pipelines[static_cast<std::size_t>(QuadPipeline::opaque)];
  const auto solid = r().pipelines[static_cast<std::size_t>(QuadPipeline::solid)];
  const auto textured = r().pipelines[static_cast<std::size_t>(QuadPipeline::textured)];
  const auto any_mode = r().pipelines[static_cast<std::size_t>(QuadPipeline::any_mode)];
  struct Expected {
    platform::GpuTexture texture;  // none: the draw samples nothing
    std::uint32_t vertices;
    platform::GpuPipeline pipeline;
    std::uint32_t first;
  };
  const Expected expected[] = {
      {{}, 6, opaque, 0},    {text, 2 * 6, textured, 1}, {{}, 6, solid, 3}, {text, 6, textured, 4},
      {{}, 4 * 6, opaque, 5}, {r().icon_texture, 6, textured, 9}, {r().white_texture, 6, any_mode, 10},
      {text, 6, textured, 11},
  };
  ASSERT_EQ(m_device->draws.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    if (expected[i].texture) {
      EXPECT_EQ(m_device->draws[i].texture, expected[i].texture);
    }
    EXPECT_EQ(m_device->draws[i].vertices, expected[i].vertices);
    EXPECT_EQ(m_device->draws[i].pipeline, expected[i].pipeline);
    EXPECT_EQ(m_device->draws[i].first, expected[i].first);
  }
  EXPECT_EQ(r().batches.size(), 1u);
  EXPECT_EQ(m_device->buffer_upload_sizes, (std::vector<std::uint32_t>{12 * 64}));
}

// Rows of a list as a tree or a table draws them: a guide line, an icon, a name in one
// font and a value in another, each row below the last. A stretch shares no pixel with
// the rows above, so it joins the earlier stretch of its kind and texture: the frame
// takes a draw per kind and texture, not one per switch, and each draw's quads are the
// rows' in the order they were pushed.
TEST_F(RendererTest, InterleavedRowsTakeADrawPerKindAndTexture) {
  add_text_atlas();
  std::vector<std::unique_ptr<platform::Font>> fonts;
  fonts.push_back(std::make_unique<FixedFont>());
  ASSERT_TRUE(atlas_create_with_fonts(r(), SLOT_CODE, std::move(fonts), 14, AtlasSpacing::monospace).ok());
  constexpr int ROWS = 30;
  const Color guide{1, 1, 1, 0.2f};
  const auto textured = r().pipelines[static_cast<std::size_t>(QuadPipeline::textured)];
  const auto solid = r().pipelines[static_cast<std::size_t>(QuadPipeline::solid)];
  struct Expected {
    platform::GpuTexture texture;
    std::uint32_t quads;
    platform::GpuPipeline pipeline;
  };
  const Expected expected[] = {{{}, ROWS, solid},
                               {r().icon_texture, ROWS, textured},
                               {r().atlases[SLOT_UI]->texture, 4 * ROWS, textured},
                               {r().atlases[SLOT_CODE]->texture, 2 * ROWS, textured}};
  // The second frame finds no second transfer buffer to gather into and gathers in place.
  for (const bool spare : {true, false}) {
    SCOPED_TRACE(spare ? "gathered into the spare buffer" : "gathered in place");
    m_device->draws.clear();
    m_device->buffer_upload_sizes.clear();
    ASSERT_TRUE(begin_frame(r()).ok());
    for (int row = 0; row < ROWS; ++row) {
      const float y = 20.0f * static_cast<float>(row);
      draw_rect(r(), 4, y, 1, 20, 0, 0, guide);
      draw_icon(r(), icon_folder, 10, y, 20, 20, 0, WHITE);
      draw_text(r(), SLOT_UI, "name", 34, y, WHITE);
      draw_text(r(), SLOT_CODE, "42", 200, y, WHITE);
    }
    m_device->fail_maps = !spare;
    ASSERT_TRUE(end_frame(r()).ok());
    m_device->fail_maps = false;

    ASSERT_EQ(m_device->draws.size(), std::size(expected));
    std::uint32_t first = 0;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
      SCOPED_TRACE(i);
      if (expected[i].texture) {
        EXPECT_EQ(m_device->draws[i].texture, expected[i].texture);
      }
      EXPECT_EQ(m_device->draws[i].vertices, expected[i].quads * 6);
      EXPECT_EQ(m_device->draws[i].pipeline, expected[i].pipeline);
      EXPECT_EQ(m_device->draws[i].first, first);
      first += expected[i].quads;
    }
    EXPECT_EQ(m_device->buffer_upload_sizes, (std::vector<std::uint32_t>{8 * ROWS * 64}));
    // Each draw's quads go down the rows; a name's letters stay in their order.
    const std::vector<QuadInstance> uploaded = m_device->uploaded<QuadInstance>(m_device->draws[0].buffer);
    for (int row = 0; row < ROWS; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(uploaded[row].position[1], 20.0f * row);
      EXPECT_EQ(uploaded[ROWS + row].position[1], 20.0f * row);
      for (int letter = 0; letter < 4; ++letter) {
        EXPECT_EQ(uploaded[2 * ROWS + 4 * row + letter].position[0], 34.0f + 8 * letter);
      }
    }
  }
}

// A stretch joins an earlier one of its kind only past stretches that share no pixel
// with it: edges that meet share none, a quad one point into the next pixel does, and a
// stretch looks only so far back.
TEST_F(RendererTest, AStretchMovesOnlyPastStretchesItSharesNoPixelWith) {
  struct Case {
    const char* name;
    float between_x;  // a rectangle pushed between two icons at (0, 0) and (0, 20)
    float between_y;
    std::size_t others;  // further shapes of other kinds in between, away from the icons
    std::size_t draws;
  };
  const Case cases[] = {
      {"the rectangle is beside the second icon", 30, 20, 0, 2},
      {"the rectangle ends where the second icon begins", 0, 0, 0, 2},
      {"the rectangle reaches into the second icon's first row", 0, 0.5f, 0, 3},
      {"the rectangle lies on the second icon", 5, 25, 0, 3},
      {"the first icon is as far back as a stretch looks", 30, 20, STRETCH_LOOKBACK - 2, STRETCH_LOOKBACK},
      {"the first icon is further back", 30, 20, STRETCH_LOOKBACK - 1, STRETCH_LOOKBACK + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_device->draws.clear();
    ASSERT_TRUE(begin_frame(r()).ok());
    draw_icon(r(), icon_folder, 0, 0, 20, 20, 0, WHITE);
    draw_rect(r(), c.between_x, c.between_y, 20, 20, 3, 0, WHITE);
    // Alternating kinds on one spot, so that each stays a stretch of its own.
    for (std::size_t k = 0; k < c.others; ++k) {
      const Color color{1, 1, 1, k % 2 == 0 ? 1.0f : 0.5f};
      draw_rect(r(), 500, 0, 5, 5, 0, 0, color);
    }
    draw_icon(r(), icon_folder, 0, 20, 20, 20, 0, WHITE);
    ASSERT_TRUE(end_frame(r()).ok());
    EXPECT_EQ(m_device->draws.size(), c.draws);
  }
}

TEST_F(RendererTest, ClipChangesCloseRunsAndEmptyRunsDrawNothing) {
  ASSERT_TRUE(begin_frame(r()).ok());
  draw_rect(r(), 0, 0, 5, 5, 0, 0, WHITE);
  set_clip(r(), ClipRect{10, 20, 30, 40});
  set_clip(r(), ClipRect{1, 2, 3, 4});  // nothing drawn under the first clip
  draw_rect(r(), 0, 0, 5, 5, 0, 0, WHITE);
  set_clip(r(), ClipRect{1, 2, 3, 4});  // the same clip again: the run goes on
  draw_rect(r(), 0, 0, 5, 5, 0, 0, WHITE);
  set_clip(r(), std::nullopt);
  ASSERT_TRUE(end_frame(r()).ok());

  ASSERT_EQ(r().draw_commands.size(), 2u);
  EXPECT_EQ(r().draw_commands[0].first_batch, 0u);
  EXPECT_EQ(r().draw_commands[0].end_batch, 1u);
  EXPECT_FALSE(r().draw_commands[0].clip.has_value());
  EXPECT_EQ(r().draw_commands[1].first_batch, 1u);
  EXPECT_EQ(r().draw_commands[1].end_batch, 2u);
  EXPECT_EQ(r().draw_commands[1].clip, (ClipRect{1, 2, 3, 4}));

  ASSERT_EQ(m_device->draws.size(), 2u);
  EXPECT_EQ(m_device->draws[0].scissor, (platform::PixelRect{0, 0, 800, 600}));
  EXPECT_EQ(m_device->draws[1].scissor, (platform::PixelRect{1, 2, 3, 4}));
  EXPECT_EQ(m_device->draws[1].vertices, 12u);
}

TEST_F(RendererTest, ScissorScalesAndTruncates) {
  struct Case {
    float scale;
    ClipRect clip;
    platform::PixelRect scissor;
  };
  const Case cases[] = {
      {1.5f, {10, 20, 30, 40}, {15, 30, 45, 60}},
      {1.25f, {1, 1, 3, 3}, {1, 1, 3, 3}},
      {1.0f, {7, 8, 9, 10}, {7, 8, 9, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    make(c.scale);
    ASSERT_TRUE(begin_frame(r()).ok());
    set_clip(r(), c.clip);
    draw_rect(r(), 0, 0, 5, 5, 0, 0, WHITE);
    ASSERT_TRUE(end_frame(r()).ok());
    ASSERT_EQ(m_device->draws.size(), 1u);
    EXPECT_EQ(m_device->draws[0].scissor, c.scissor);
  }
}

TEST_F(RendererTest, EmptyFrameStillClears) {
  r().clear_color = Color{0.1f, 0.2f, 0.3f, 1};
  ASSERT_TRUE(begin_frame(r()).ok());
  ASSERT_TRUE(end_frame(r()).ok());
  EXPECT_TRUE(m_device->draws.empty());
  EXPECT_TRUE(r().draw_commands.empty());
  ASSERT_EQ(m_device->clears.size(), 1u);
  EXPECT_FLOAT_EQ(m_device->clears[0].g, 0.2f);
}

TEST_F(RendererTest, FrameStateErrors) {
  EXPECT_EQ(end_frame(r()).error(), Error::NotInFrame);
  ASSERT_TRUE(begin_frame(r()).ok());
  EXPECT_EQ(begin_frame(r()).error(), Error::FrameAlreadyStarted);
  ASSERT_TRUE(end_frame(r()).ok());
  EXPECT_EQ(end_frame(r()).error(), Error::NotInFrame);
  // A finished frame leaves the renderer ready for the next one.
  ASSERT_TRUE(begin_frame(r()).ok());
  ASSERT_TRUE(end_frame(r()).ok());
  // So does an abandoned one, which presents nothing.
  const int submits = m_device->submits;
  ASSERT_TRUE(begin_frame(r()).ok());
  draw_rect(r(), 0, 0, 5, 5, 0, 0, WHITE);
  abandon_frame(r());
  EXPECT_EQ(m_device->submits, submits);
  EXPECT_EQ(end_frame(r()).error(), Error::NotInFrame);
  ASSERT_TRUE(begin_frame(r()).ok());
  ASSERT_TRUE(end_frame(r()).ok());
}

// On an image that keeps the last frame, a frame redraws only the pixels its changed quads
// can touch: their rectangles before and after, within their clips, a pixel to spare.
TEST_F(RendererTest, AKeptImageRedrawsOnlyWhatChanged) {
  struct Quad {
    float x, y, width, height;
    Color color;
    std::optional<ClipRect> clip;
  };
  constexpr Color GREY{0.5f, 0.5f, 0.5f, 1};
  constexpr Color FADED{1, 1, 1, 0.5f};
  const std::vector<Quad> screen = {{0, 0, 800, 600, GREY, std::nullopt},
                                    {100, 100, 2, 18, WHITE, std::nullopt},
                                    {300, 50, 40, 40, WHITE, ClipRect{310, 0, 100, 70}},
                                    {0, 580, 800, 20, GREY, std::nullopt}};
  const auto changed = [&](std::size_t index, Quad quad) {
    std::vector<Quad> out = screen;
    out[index] = quad;
    return out;
  };
  std::vector<Quad> without_caret = screen;
  without_caret.erase(without_caret.begin() + 1);
  const platform::PixelRect whole{0, 0, 800, 600};
  struct Case {
    const char* name;
    std::vector<Quad> next;
    Color clear;
    std::optional<platform::PixelRect> redrawn;  // none: the whole frame
  } cases[] = {
      {"nothing changed", screen, GREY, platform::PixelRect{0, 0, 0, 0}},
      {"the caret fades", changed(1, {100, 100, 2, 18, FADED, std::nullopt}), GREY, platform::PixelRect{99, 99, 4, 20}},
      {"the caret hides", without_caret, GREY, platform::PixelRect{99, 99, 4, 20}},
      {"a quad moves", changed(1, {104.5f, 100, 2, 18, WHITE, std::nullopt}), GREY, platform::PixelRect{99, 99, 9, 20}},
      {"inside its clip", changed(2, {300, 50, 40, 40, FADED, ClipRect{310, 0, 100, 70}}), GREY,
       platform::PixelRect{309, 49, 32, 22}},
      {"another background", screen, WHITE, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(1.0f);
    m_device->keeps_image = true;
    for (const std::vector<Quad>* frame : {&screen, &c.next}) {
      m_device->draws.clear();
      m_device->redrawn.clear();
      r().clear_color = frame == &screen ? GREY : c.clear;
      ASSERT_TRUE(begin_frame(r()).ok());
      for (const Quad& q : *frame) {
        set_clip(r(), q.clip);
        draw_rect(r(), q.x, q.y, q.width, q.height, 0, 0, q.color);
      }
      ASSERT_TRUE(end_frame(r()).ok());
    }
    if (!c.redrawn) {
      ASSERT_EQ(m_device->redrawn.size(), 1u);
      EXPECT_EQ(m_device->redrawn[0], whole);
      EXPECT_EQ(r().last_redrawn, whole);
      continue;
    }
    ASSERT_EQ(m_device->redrawn.size(), 1u);
    EXPECT_EQ(m_device->redrawn[0], *c.redrawn);
    EXPECT_EQ(r().last_redrawn, *c.redrawn);
    if (c.redrawn->width == 0) {
      EXPECT_TRUE(m_device->draws.empty()) << "an unchanged frame draws nothing";
    }
    for (const testing::Draw& draw : m_device->draws) {
      EXPECT_EQ(intersect(draw.scissor, *c.redrawn), draw.scissor) << "a draw outside what is redrawn";
    }
  }
}

// A frame that redraws a quarter of the window or more has the cores to itself until it is
// presented: the background work is held meanwhile, and let go after. A caret's few pixels
// and an unchanged frame hold nothing.
TEST_F(RendererTest, AFrameThatRedrawsMuchOfTheWindowHoldsTheBackgroundWork) {
  constexpr Color GREY{0.5f, 0.5f, 0.5f, 1};
  constexpr Color FADED{1, 1, 1, 0.5f};
  struct Frame {
    const char* name;
    Color caret;
    Color block;  // 400 x 300 of the 800 x 600 window
    bool held;
  };
  const Frame frames[] = {
      {"the first frame, drawn whole", WHITE, GREY, true},
      {"the caret fades", FADED, GREY, false},
      {"a quarter of the window changes", FADED, WHITE, true},
      {"nothing changed", FADED, WHITE, false},
  };
  make(1.0f);
  m_device->keeps_image = true;
  std::vector<bool> expected;
  for (const Frame& frame : frames) {
    r().clear_color = GREY;
    ASSERT_TRUE(begin_frame(r()).ok());
    draw_rect(r(), 0, 0, 800, 600, 0, 0, GREY);
    draw_rect(r(), 100, 100, 400, 300, 0, 0, frame.block);
    draw_rect(r(), 600, 500, 2, 18, 0, 0, frame.caret);
    ASSERT_TRUE(end_frame(r()).ok());
    expected.push_back(frame.held);
    EXPECT_FALSE(io::frame_held()) << frame.name << ": let go once presented";
  }
  EXPECT_EQ(m_device->held_at_present, expected);
}

// A change at the top edge and one at the bottom edge: their union is the whole image,
// yet each is redrawn and presented on its own, and no draw leaves them.
TEST_F(RendererTest, ChangesAtTheTopAndTheBottomAreRedrawnAsTwoRegions) {
  make(1.0f);
  m_device->keeps_image = true;
  for (const Color edge : {WHITE, Color{0.5f, 0.5f, 0.5f, 1}}) {
    m_device->draws.clear();
    m_device->redrawn.clear();
    ASSERT_TRUE(begin_frame(r()).ok());
    draw_rect(r(), 0, 0, 800, 600, 0, 0, Color{0.2f, 0.2f, 0.2f, 1});
    draw_rect(r(), 0, 0, 800, 20, 0, 0, edge);
    draw_rect(r(), 0, 580, 800, 20, 0, 0, edge);
    ASSERT_TRUE(end_frame(r()).ok());
  }
  ASSERT_EQ(m_device->redrawn.size(), 2u);
  EXPECT_EQ(r().last_region_count, 2u);
  const platform::PixelRect top = m_device->redrawn[0], bottom = m_device->redrawn[1];
  EXPECT_LT(top.y + top.height, 100);
  EXPECT_GT(bottom.y, 500);
  ASSERT_FALSE(m_device->draws.empty());
  for (const testing::Draw& draw : m_device->draws) {
    EXPECT_TRUE(intersect(draw.scissor, top) == draw.scissor || intersect(draw.scissor, bottom) == draw.scissor)
        << "a draw outside what is redrawn";
  }
}

// A caret that fades joins the draw of the translucent shapes before it, and at full
// strength that of the opaque ones after them: it is drawn in another place of the
// frame's order, yet only its own pixels are redrawn.
TEST_F(RendererTest, AQuadDrawnElsewhereInTheNextFrameRedrawsOnlyItsPixels) {
  add_text_atlas();
  m_device->keeps_image = true;
  for (const float caret : {0.5f, 1.0f}) {
    m_device->redrawn.clear();
    ASSERT_TRUE(begin_frame(r()).ok());
    for (int row = 0; row < 6; ++row) {
      const float y = 20.0f * static_cast<float>(row);
      draw_icon(r(), icon_folder, 10, y, 20, 20, 0, WHITE);
      draw_text(r(), SLOT_UI, "name", 34, y, WHITE);
      if (row == 0) {
        draw_rect(r(), 300, y, 10, 10, 0, 0, Color{1, 1, 1, 0.5f});
      } else {
        draw_rect(r(), 400, y, 10, 10, 0, 0, WHITE);
      }
    }
    draw_rect(r(), 200, 100, 2, 18, 0, 0, Color{1, 1, 1, caret});
    ASSERT_TRUE(end_frame(r()).ok());
  }
  ASSERT_EQ(m_device->redrawn.size(), 1u);
  EXPECT_EQ(m_device->redrawn[0], (platform::PixelRect{199, 99, 4, 20}));
}

// The quads a frame's draws drew, in order, leaving out the quad that paints a redrawn
// region in the clear colour first.
std::vector<QuadInstance> drawn_quads(const RecordingDevice& device, const Renderer& renderer) {
  std::vector<QuadInstance> out;
  for (const testing::Draw& draw : device.draws) {
    if (draw.buffer == renderer.region_clear.buffer) continue;
    const auto records = device.uploaded<QuadInstance>(draw.buffer);
    for (std::uint32_t i = draw.first; i < draw.first + draw.vertices / 6 && i < records.size(); ++i) {
      out.push_back(records[i]);
    }
  }
  return out;
}

// A region redrawn on a kept image is drawn from the quads that can touch it alone, in
// their order: a software rasteriser would run its vertex stage for every other quad of
// the frame only for the scissor to drop it.
TEST_F(RendererTest, ARedrawnRegionDrawsOnlyTheQuadsThatCanTouchIt) {
  add_text_atlas();
  m_device->keeps_image = true;
  constexpr Color GREY{0.5f, 0.5f, 0.5f, 1};
  for (const float caret : {1.0f, 0.5f}) {
    m_device->draws.clear();
    ASSERT_TRUE(begin_frame(r()).ok());
    draw_rect(r(), 0, 0, 800, 600, 0, 0, GREY);
    set_clip(r(), ClipRect{0, 0, 400, 600});
    for (int row = 0; row < 30; ++row) {
      const float y = 20.0f * static_cast<float>(row);
      draw_icon(r(), icon_folder, 10, y, 20, 20, 0, WHITE);
      draw_text(r(), SLOT_UI, "name", 34, y, WHITE);
    }
    draw_rect(r(), 150, 96, 100, 24, 0, 0, Color{0, 0, 1, 0.25f});  // a band under the caret
    draw_rect(r(), 200, 100, 2, 18, 0, 0, Color{1, 1, 1, caret});
    set_clip(r(), std::nullopt);
    draw_rect(r(), 0, 580, 800, 20, 0, 0, GREY);
    ASSERT_TRUE(end_frame(r()).ok());
  }
  ASSERT_EQ(m_device->redrawn.size(), 2u);
  EXPECT_EQ(m_device->redrawn[1], (platform::PixelRect{199, 99, 4, 20}));
  const std::vector<QuadInstance> drawn = drawn_quads(*m_device, r());
  ASSERT_EQ(drawn.size(), 3u) << "the background, the band and the caret";
  EXPECT_EQ(drawn[0].scale[0], 800);
  EXPECT_EQ(drawn[1].scale[0], 100);
  EXPECT_EQ(drawn[2].scale[0], 2);
  EXPECT_EQ(drawn[2].color.a, 0.5f);
  for (const testing::Draw& draw : m_device->draws) {
    EXPECT_EQ(intersect(draw.scissor, m_device->redrawn[1]), draw.scissor) << "a draw outside what is redrawn";
  }
}

namespace {

// A frame of rows under a clip, a caret between begin_blink_quads and end_blink_quads,
// and a status bar after it, unclipped.
void draw_caret(Renderer& renderer, float blink) {
  begin_blink_quads(renderer);
  if (blink > 0) draw_rect(renderer, 200, 100, 2, 18, 0, 0, Color{1, 1, 1, blink});
  end_blink_quads(renderer);
}

void draw_scene(Renderer& renderer, float blink) {
  draw_rect(renderer, 0, 0, 800, 600, 0, 0, Color{0.5f, 0.5f, 0.5f, 1});
  set_clip(renderer, ClipRect{0, 0, 400, 560});
  for (int row = 0; row < 10; ++row) {
    const float y = 20.0f * static_cast<float>(row);
    draw_icon(renderer, icon_folder, 10, y, 20, 20, 0, WHITE);
    draw_text(renderer, SLOT_UI, "name", 34, y, WHITE);
  }
  draw_caret(renderer, blink);
  draw_rect(renderer, 300, 100, 20, 20, 0, 0, Color{0, 0, 1, 0.5f});
  set_clip(renderer, std::nullopt);
  draw_rect(renderer, 0, 580, 800, 20, 0, 0, Color{0.2f, 0.2f, 0.2f, 1});
}

bool same_quads(const FrameContents& a, const FrameContents& b) {
  if (a.quads.size() != b.quads.size()) return false;
  for (std::size_t i = 0; i < a.quads.size(); ++i) {
    const DrawnQuad& x = a.quads[i];
    const DrawnQuad& y = b.quads[i];
    if (x.texture != y.texture || x.sampler != y.sampler || x.clip != y.clip ||
        std::memcmp(&x.quad, &y.quad, sizeof(QuadInstance)) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

// A frame that repeats the last one with its blink drawn anew records, quad for quad,
// what building it whole would, through a fade, hidden and shown again. On a kept image
// it redraws the caret's pixels alone, and a whole frame built after it changes nothing;
// on an image drawn whole each frame it draws the quads the built frame draws.
TEST_F(RendererTest, ARepeatedFrameIsTheFrameABuildWouldDraw) {
  for (const bool keeps : {true, false}) {
    SCOPED_TRACE(keeps ? "a kept image" : "an image drawn whole");
    make(1.0f);
    add_text_atlas();
    m_device->keeps_image = keeps;
    ASSERT_TRUE(begin_frame(r()).ok());
    draw_scene(r(), 1.0f);
    ASSERT_TRUE(end_frame(r()).ok());
    for (const float blink : {0.5f, 0.0f, 0.25f, 1.0f}) {
      SCOPED_TRACE(blink);
      ASSERT_TRUE(can_repeat_frame(r()));
      m_device->redrawn.clear();
      m_device->draws.clear();
      const Result<bool> repeated = repeat_frame(r(), [&] { draw_caret(r(), blink); });
      ASSERT_TRUE(repeated.ok() && *repeated);
      const FrameContents repeat = r().previous_frame;
      const std::vector<QuadInstance> repeat_drawn = drawn_quads(*m_device, r());
      if (keeps) {
        ASSERT_EQ(m_device->redrawn.size(), 1u);
        EXPECT_EQ(m_device->redrawn[0], (platform::PixelRect{199, 99, 4, 20}));
      }
      m_device->redrawn.clear();
      m_device->draws.clear();
      ASSERT_TRUE(begin_frame(r()).ok());
      draw_scene(r(), blink);
      ASSERT_TRUE(end_frame(r()).ok());
      EXPECT_TRUE(same_quads(repeat, r().previous_frame));
      if (keeps) {
        ASSERT_EQ(m_device->redrawn.size(), 1u);
        EXPECT_EQ(m_device->redrawn[0].width, 0) << "the built frame differs from the repeated one";
        continue;
      }
      const std::vector<QuadInstance> built_drawn = drawn_quads(*m_device, r());
      ASSERT_EQ(repeat_drawn.size(), built_drawn.size());
      EXPECT_EQ(std::memcmp(repeat_drawn.data(), built_drawn.data(), built_drawn.size() * sizeof(QuadInstance)), 0);
    }
  }
}

// Nothing to repeat: no frame yet, a frame without a blink, a picture lost, or another
// size of image. No frame is begun, and the next frame is built as usual.
TEST_F(RendererTest, AFrameIsRepeatedOnlyWhenItsLastOneCanBe) {
  const auto repeat = [&] {
    m_device->draws.clear();
    const Result<bool> repeated = repeat_frame(r(), [&] { draw_caret(r(), 0.5f); });
    EXPECT_TRUE(repeated.ok());
    EXPECT_FALSE(r().in_frame);
    return repeated.ok() && *repeated;
  };
  add_text_atlas();
  EXPECT_FALSE(repeat()) << "no frame yet";
  ASSERT_TRUE(begin_frame(r()).ok());
  draw_rect(r(), 0, 0, 10, 10, 0, 0, WHITE);
  ASSERT_TRUE(end_frame(r()).ok());
  EXPECT_FALSE(repeat()) << "a frame without a blink";
  EXPECT_TRUE(m_device->draws.empty());
  ASSERT_TRUE(begin_frame(r()).ok());
  draw_scene(r(), 1.0f);
  ASSERT_TRUE(end_frame(r()).ok());
  redraw_whole_next_frame(r());
  EXPECT_FALSE(repeat()) << "the picture was lost";
  ASSERT_TRUE(begin_frame(r()).ok());
  draw_scene(r(), 1.0f);
  ASSERT_TRUE(end_frame(r()).ok());
  r().previous_frame.image.width += 10;  // as if the window had had another size then
  EXPECT_FALSE(repeat()) << "another size";
  ASSERT_TRUE(begin_frame(r()).ok());
  draw_scene(r(), 1.0f);
  ASSERT_TRUE(end_frame(r()).ok());
  EXPECT_TRUE(repeat());
}

TEST_F(RendererTest, BatchesAreReusedFromFrameToFrame) {
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(begin_frame(r()).ok());
    for (int i = 0; i < 10; ++i) draw_rect(r(), 0, 0, 1, 1, 0, 0, WHITE);
    ASSERT_TRUE(end_frame(r()).ok());
  }
  EXPECT_EQ(r().batches.size(), 1u);
  EXPECT_EQ(m_device->draws.size(), 3u);
}

// A batch's transfer buffer is as large as its quads need: a small frame takes a small
// one, a batch of thousands of quads grows with them, keeping every quad in its order,
// and keeps the size it reached, so the same frame again makes no buffer.
TEST_F(RendererTest, ABatchGrowsWithItsQuadsAndKeepsItsSize) {
  ASSERT_TRUE(begin_frame(r()).ok());
  for (int i = 0; i < 10; ++i) draw_rect(r(), float(i), 0, 1, 1, 0, 0, WHITE);
  ASSERT_TRUE(end_frame(r()).ok());
  ASSERT_FALSE(m_device->transfer_buffer_sizes.empty());
  for (const std::uint32_t size : m_device->transfer_buffer_sizes) EXPECT_LT(size, BATCH_BYTES);

  constexpr int QUADS = 3000;
  std::size_t made = 0;
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    m_device->draws.clear();
    ASSERT_TRUE(begin_frame(r()).ok());
    for (int i = 0; i < QUADS; ++i) draw_rect(r(), float(i % 100), float(i / 100), 1, 1, 0, 0, WHITE);
    ASSERT_TRUE(end_frame(r()).ok());
    ASSERT_EQ(m_device->draws.size(), 1u);
    EXPECT_EQ(m_device->draws[0].vertices, QUADS * 6u);
    const auto quads = m_device->uploaded<QuadInstance>(m_device->draws[0].buffer);
    ASSERT_EQ(quads.size(), std::size_t(QUADS));
    for (int i = 0; i < QUADS; ++i) {
      ASSERT_EQ(quads[i].position[0], float(i % 100)) << i;
      ASSERT_EQ(quads[i].position[1], float(i / 100)) << i;
    }
    if (frame == 0) made = m_device->transfer_buffer_sizes.size();
  }
  EXPECT_EQ(m_device->transfer_buffer_sizes.size(), made) << "the grown batch is kept";
  EXPECT_EQ(r().batches.size(), 1u);
}

// A batch that cannot be mapped, the frame's first or one in its middle, fails the frame
// rather than the drawing call: the failure stays on the renderer, the device is asked
// nothing more for that frame, and end_frame gives the frame up and returns the failure
// once. The next frame draws.
TEST_F(RendererTest, AnUnmappableTransferBufferFailsTheFrameOnce) {
  struct Case {
    const char* name;
    int maps_before;
  };
  for (const Case& c : {Case{"the first batch", 0}, Case{"a batch in the middle of the frame", 1}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(begin_frame(r()).ok());
    m_device->maps_left = c.maps_before;
    draw_rect(r(), 0, 0, 1, 1, 0, 0, WHITE);
    set_clip(r(), ClipRect{0, 0, 10, 10});  // the next quad opens a fresh batch
    draw_rect(r(), 0, 0, 1, 1, 0, 0, WHITE);
    EXPECT_EQ(recording_status(r()).error(), Error::TransferBufferError);
    const int attempts = m_device->map_attempts;
    set_clip(r(), std::nullopt);
    draw_rect(r(), 0, 0, 1, 1, 0, 0, WHITE);
    draw_icon(r(), icon_folder, 10, 0, 20, 20, 0, WHITE);
    EXPECT_EQ(m_device->map_attempts, attempts) << "a failed frame asks nothing more of the device";
    m_device->maps_left.reset();
    const int submits = m_device->submits;
    EXPECT_EQ(end_frame(r()).error(), Error::TransferBufferError);
    EXPECT_EQ(m_device->submits, submits) << "nothing of the failed frame is presented";
    EXPECT_FALSE(r().in_frame);

    ASSERT_TRUE(begin_frame(r()).ok());
    draw_rect(r(), 0, 0, 1, 1, 0, 0, WHITE);
    EXPECT_TRUE(recording_status(r()).ok()) << "the failure belonged to the frame that met it";
    ASSERT_TRUE(end_frame(r()).ok());
    EXPECT_EQ(m_device->submits, submits + 1);
  }
}

TEST_F(RendererTest, QuadRecordsOfThePrimitives) {
  ASSERT_TRUE(begin_frame(r()).ok());
  draw_rect(r(), 1.5f, 2, 3, 4, -3, 0.5f, WHITE);
  draw_rect(r(), 0, 0, 1, 1, 2.5f, 0, WHITE);
  draw_rect(r(), 0, 0, 1, 1, 300, 0, WHITE);
  draw_rounded_frame(r(), 0, 0, 10, 10, 4, 1, 0, WHITE);
  draw_shadow(r(), 0, 0, 10, 10, 4, 0, 0, WHITE);
  draw_rect_outline(r(), 10, 20, 100, 50, 0, 2, WHITE);
  // Square corners on whole pixels: the plain mode gives the same pixels for less work.
  draw_rect(r(), 1, 2, 3, 4, 0, 0, WHITE);
  ASSERT_TRUE(end_frame(r()).ok());

  ASSERT_FALSE(m_device->draws.empty());
  const auto quads = m_device->uploaded<QuadInstance>(m_device->draws[0].buffer);
  ASSERT_EQ(quads.size(), 10u);
  EXPECT_EQ(quads[9].mode_data, mode_data(QuadMode::solid));
  EXPECT_EQ(quads[0].mode_data, mode_data(QuadMode::rounded_box, 0, 0));
  EXPECT_EQ(quads[0].position[2], 0.5f);
  EXPECT_EQ(quads[1].mode_data, mode_data(QuadMode::rounded_box, 3, 0));
  EXPECT_EQ(quads[2].mode_data, mode_data(QuadMode::rounded_box, 255, 0));
  EXPECT_EQ(quads[3].mode_data, mode_data(QuadMode::rounded_box, 4, 1));
  EXPECT_EQ(quads[4].mode_data, mode_data(QuadMode::shadow, 4, 0));
  // Outline: top, bottom, left, right.
  const float sides[4][4] = {{10, 20, 100, 2}, {10, 68, 100, 2}, {10, 20, 2, 50}, {108, 20, 2, 50}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const QuadInstance& q = quads[5 + i];
    EXPECT_EQ(q.mode_data, mode_data(QuadMode::solid));
    EXPECT_EQ(q.position[0], sides[i][0]);
    EXPECT_EQ(q.position[1], sides[i][1]);
    EXPECT_EQ(q.scale[0], sides[i][2]);
    EXPECT_EQ(q.scale[1], sides[i][3]);
  }
}

TEST_F(RendererTest, AbsentTextureAndSamplerAreReplacedSeparately) {
  ASSERT_TRUE(begin_frame(r()).ok());
  QuadInstance quad;
  quad.mode_data = mode_data(QuadMode::textured);
  push_quad(r(), r().icon_texture, {}, quad);
  push_quad(r(), {}, r().icon_sampler, quad);
  ASSERT_EQ(r().batches.size(), 1u);
  const std::vector<QuadStretch>& stretches = r().batches[0].stretches;
  ASSERT_EQ(stretches.size(), 2u);
  // A texture without a sampler of its own would sample through no sampler at all.
  EXPECT_EQ(stretches[0].texture, r().icon_texture);
  EXPECT_EQ(stretches[0].sampler, r().default_sampler);
  EXPECT_EQ(stretches[1].texture, r().white_texture);
  EXPECT_EQ(stretches[1].sampler, r().icon_sampler);
  ASSERT_TRUE(end_frame(r()).ok());
}

TEST_F(RendererTest, IconAtlasPacksTheIcons) {
  EXPECT_EQ(m_device->textures.at(r().icon_texture.id).width, 512u);
  // 24 icons of 64 x 64: eight to a shelf, three shelves.
  const IconRecord& ninth = r().icons[8];
  EXPECT_FLOAT_EQ(ninth.u, 0.0f);
  EXPECT_FLOAT_EQ(ninth.v, 64.0f / 512);
  EXPECT_FLOAT_EQ(ninth.du, 64.0f / 512);
  EXPECT_EQ(ninth.width, 64u);
  EXPECT_FLOAT_EQ(r().icons[23].u, 7 * 64.0f / 512);
  EXPECT_FLOAT_EQ(r().icons[23].v, 128.0f / 512);

  ASSERT_TRUE(begin_frame(r()).ok());
  draw_icon(r(), icon_gear, 5, 6, 16, 16, 0, WHITE);
  draw_icon(r(), ICON_COUNT, 5, 6, 16, 16, 0, WHITE);  // no such icon: nothing
  ASSERT_TRUE(end_frame(r()).ok());
  ASSERT_EQ(m_device->draws.size(), 1u);
  EXPECT_EQ(m_device->draws[0].texture, r().icon_texture);
  EXPECT_EQ(m_device->draws[0].vertices, 6u);
}

}  // namespace renderer_test
}  // namespace bh::render
