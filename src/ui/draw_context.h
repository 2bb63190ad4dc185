#pragma once
// What every drawing function of the interface is handed: the renderer it pushes quads
// into (its glyph atlases are the font metrics), the theme it takes colours from, the
// clocks of the frame and the animation timers. The context holds no state of its own;
// the layout of the window is rebuilt from the records every frame.
//
// The primitives below are the drawing vocabulary of the whole interface: a plain
// rectangle, a rounded one, a rounded outline, a soft shadow, an icon and a run of text,
// each at a layer value. A text run goes through `draw_text_run`, which a test may watch
// through the context's recorder; nothing else records anything. Drawing only records,
// so none of these returns a status: a failure (a batch or a glyph that cannot be had)
// stays on the renderer, and the frame finds it when it ends.
//
// Main thread only.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/theme.h"
#include "editor/animation_timers.h"
#include "geometry/geometry.h"
#include "io/result.h"
#include "render/atlas.h"
#include "render/renderer.h"

namespace bh::ui {

using config::ThemeColor;

// One text run as it was drawn: tests read these instead of guessing words from glyphs.
struct TextRun {
  std::uint8_t slot = 0;
  std::string text;
  float x = 0;
  float y = 0;
  render::Color color;
};

struct DrawRecorder {
  std::vector<TextRun> runs;
};

// When the picture changes next with nothing else happening. Whatever a frame draws from
// the clock (a fade, a text that counts time) or moves a step per frame (an auto-scroll)
// notes when it will look different; the main loop draws the next frame once the earliest
// of those times has come. A frame that draws nothing of the kind leaves it empty, so an
// idle window draws no frames.
struct NextFrame {
  std::optional<std::int64_t> due_ms;  // on the tick's clock; the lowest value means the next tick
  void at(std::int64_t ms) noexcept {
    if (!due_ms || ms < *due_ms) due_ms = ms;
  }
};

// What has the keys as the frame draws: the field that typed text goes to, the editor's
// text, an overlay without a field, or nothing. Only the field named here draws a caret,
// so the caret is always where the next typed character lands.
enum class KeyHolder : std::uint8_t {
  none,
  editor,
  find_needle,
  find_replacement,
  search_query,
  test_runs,
  state_filter,
  state_value,
  palette_query,
  dialog,
  dialog_field,
  settings,
  settings_name,
  settings_description,
  tour,
  menu,
};

struct DrawContext {
  render::Renderer& renderer;
  const config::Theme& theme;
  const editor::AnimationTimers* timers = nullptr;
  std::int64_t now_ms = 0;    // wall clock of the frame, milliseconds
  std::int64_t now_unix = 0;  // the same in whole seconds
  float window_width = 0;     // points
  float window_height = 0;
  DrawRecorder* recorder = nullptr;  // tests only
  NextFrame* next_frame = nullptr;   // where the frame notes its next change; none when measuring
  KeyHolder keys = KeyHolder::none;

  render::Color color(ThemeColor slot) const noexcept;
  render::Color color(ThemeColor slot, float alpha) const noexcept;
  render::GlyphAtlas* atlas(std::uint8_t slot) const noexcept {
    return slot < render::ATLAS_SLOTS ? renderer.atlases[slot].get() : nullptr;
  }
  // The line height of a font slot; 0 without its atlas.
  float line_height(std::uint8_t slot) const noexcept;
  // The advance of "M" in a font slot; 0 without its atlas.
  float em(std::uint8_t slot = render::SLOT_UI) const noexcept;
  unsigned tab_width() const noexcept { return renderer.tab_width; }
  // An overlay's fade: 1 without a timer or when the timer is gone, else its value.
  float fade(std::optional<std::uint32_t> timer) const noexcept;
  // What was drawn changes by itself at `ms`, or (without a time) at the next tick.
  void redraw_at(std::int64_t ms) const noexcept {
    if (next_frame != nullptr) next_frame->at(ms);
  }
  void redraw_next_tick() const noexcept { redraw_at(std::numeric_limits<std::int64_t>::min()); }
};

render::Color to_render_color(const config::Color& color) noexcept;
render::Color with_alpha(render::Color color, float alpha) noexcept;

// A plain rectangle.
void fill_rect(const DrawContext& ctx, float x, float y, float width, float height, float layer,
                 render::Color color);
// A filled rectangle with rounded corners (radius rounded to whole points, 0..255).
void fill_rounded(const DrawContext& ctx, float x, float y, float width, float height, float radius, float layer,
                    render::Color color);
// The one-point border of a rounded rectangle.
void outline_rounded(const DrawContext& ctx, float x, float y, float width, float height, float radius, float layer,
                       render::Color color, float stroke = 1);
// A square outline of four plain rectangles `thickness` wide inside the rectangle's edge.
void outline_rect(const DrawContext& ctx, float x, float y, float width, float height, float layer,
                    float thickness, render::Color color);
// A soft shadow of a rounded rectangle fading over `softness` points.
void soft_shadow(const DrawContext& ctx, float x, float y, float width, float height, float radius, float softness,
                   float layer, render::Color color);
void draw_icon(const DrawContext& ctx, std::uint8_t icon, float x, float y, float width, float height, float layer,
                 render::Color color);
// A run of text with its top-left at (x, y); nothing without the slot's atlas or text.
void draw_text_run(const DrawContext& ctx, std::uint8_t slot, std::string_view text, float x, float y,
                     render::Color color);
// The width draw_text_run covers; 0 without the atlas.
float text_width(const DrawContext& ctx, std::uint8_t slot, std::string_view text);

// A clip rectangle of whole points: each coordinate truncated toward zero.
render::ClipRect clip_rect(float x, float y, float width, float height) noexcept;
inline render::ClipRect clip_rect(const geometry::Rect& r) noexcept { return clip_rect(r.x, r.y, r.width, r.height); }
// The part of `inner` inside `outer` (absent: the whole window); empty when they do not meet.
render::ClipRect clip_within(const std::optional<render::ClipRect>& outer, render::ClipRect inner) noexcept;

// Runs `draw` clipped to `area` as well as to the clip in force, which it then restores.
template <typename Draw>
void draw_within(const DrawContext& ctx, const geometry::Rect& area, Draw&& draw) {
  const std::optional<render::ClipRect> outer = ctx.renderer.clip;
  render::set_clip(ctx.renderer, clip_within(outer, clip_rect(area)));
  draw();
  render::set_clip(ctx.renderer, outer);
}

}  // namespace bh::ui
