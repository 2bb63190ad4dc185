#pragma once
// A renderer on the recording GPU device whose four atlases hold fonts of fixed metrics,
// for the overlays' geometry without a window: the interface font advances 7 points per
// character (blanks included) with lines 20 high; the code font is 8 by 18.

#include <gtest/gtest.h>

#include <memory>

#include "render/atlas.h"
#include "render/recording_device.h"
#include "render/renderer.h"

namespace bh::app::testing {

inline constexpr float UI_ADVANCE = 7;
inline constexpr float UI_LINE_HEIGHT = 20;

inline std::unique_ptr<render::Renderer> make_fixed_font_renderer() {
  auto made = render::renderer_init_with_device(std::make_unique<render::testing::RecordingDevice>(), nullptr, 1.0f);
  EXPECT_TRUE(made.ok());
  if (!made.ok()) return nullptr;
  std::unique_ptr<render::Renderer> renderer = std::move(made).value();
  for (std::uint8_t slot = 0; slot < render::ATLAS_SLOTS; ++slot) {
    auto font = std::make_unique<render::testing::FixedFont>();
    const bool code = slot == render::SLOT_CODE;
    font->advance_pixels = code ? 8 : UI_ADVANCE;
    font->line_skip_pixels = code ? 18 : static_cast<std::int32_t>(UI_LINE_HEIGHT);
    font->glyph_height = font->line_skip_pixels;
    std::vector<std::unique_ptr<platform::Font>> chain;
    chain.push_back(std::move(font));
    EXPECT_TRUE(render::atlas_create_with_fonts(*renderer, slot, std::move(chain), 15,
                                                code ? render::AtlasSpacing::monospace
                                                     : render::AtlasSpacing::proportional)
                    .ok());
  }
  return renderer;
}

}  // namespace bh::app::testing
