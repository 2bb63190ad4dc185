/*
 * Carries out the interface's drawing primitives by passing them to the renderer that the context
 * refers to, and answers the font, colour and fade questions asked while laying out. The context
 * is passed as const, yet drawing still changes the renderer, because the context holds only a
 * reference to it. Missing fonts and timers are answered with neutral values, so callers can go on
 * without a check.
 */
#include "ui/draw_context.h"

#include <algorithm>

namespace bh::ui {

render::Color to_render_color(const config::Color& color) noexcept { return {color.r, color.g, color.b, color.a}; }

// Replaces the alpha rather than multiplying it: a colour at 0.5 given 0.8 ends at 0.8. The colour
// is a copy, so the caller's own stays as it was.
render::Color with_alpha(render::Color color, float alpha) noexcept {
  color.a = alpha;
  return color;
}

render::Color DrawContext::color(ThemeColor slot) const noexcept { return to_render_color(theme[slot]); }

render::Color DrawContext::color(ThemeColor slot, float alpha) const noexcept {
  return with_alpha(to_render_color(theme[slot]), alpha);
}

// atlas() also gives null for a slot number out of range, so that case yields 0 too.
float DrawContext::line_height(std::uint8_t slot) const noexcept {
  const render::GlyphAtlas* font = atlas(slot);
  return font ? font->line_height : 0.0f;
}

float DrawContext::em(std::uint8_t slot) const noexcept {
  const render::GlyphAtlas* font = atlas(slot);
  return font ? font->cell_advance : 0.0f;
}

// Every fallback is fully opaque, so an overlay whose timer has gone stays visible instead of
// vanishing.
float DrawContext::fade(std::optional<std::uint32_t> timer) const noexcept {
  if (!timer || timers == nullptr) return 1.0f;
  return editor::animation_value(*timers, *timer).value_or(1.0f);
}

void fill_rect(const DrawContext& ctx, float x, float y, float width, float height, float layer,
                 render::Color color) {
  render::QuadInstance quad;
  quad.position[0] = x;
  quad.position[1] = y;
  quad.position[2] = layer;
  quad.scale[0] = width;
  quad.scale[1] = height;
  quad.mode_data = render::mode_data(render::QuadMode::solid);
  quad.color = color;
  return render::push_quad(ctx.renderer, {}, {}, quad);
}

void fill_rounded(const DrawContext& ctx, float x, float y, float width, float height, float radius, float layer,
                    render::Color color) {
  return render::draw_rect(ctx.renderer, x, y, width, height, radius, layer, color);
}

void outline_rounded(const DrawContext& ctx, float x, float y, float width, float height, float radius, float layer,
                       render::Color color, float stroke) {
  return render::draw_rounded_frame(ctx.renderer, x, y, width, height, radius, stroke, layer, color);
}

void outline_rect(const DrawContext& ctx, float x, float y, float width, float height, float layer,
                    float thickness, render::Color color) {
  return render::draw_rect_outline(ctx.renderer, x, y, width, height, layer, thickness, color);
}

void soft_shadow(const DrawContext& ctx, float x, float y, float width, float height, float radius, float softness,
                   float layer, render::Color color) {
  return render::draw_shadow(ctx.renderer, x, y, width, height, radius, softness, layer, color);
}

void draw_icon(const DrawContext& ctx, std::uint8_t icon, float x, float y, float width, float height, float layer,
                 render::Color color) {
  return render::draw_icon(ctx.renderer, icon, x, y, width, height, layer, color);
}

void draw_text_run(const DrawContext& ctx, std::uint8_t slot, std::string_view text, float x, float y,
                     render::Color color) {
  if (text.empty() || ctx.atlas(slot) == nullptr) return;
  // Recorded only after the check above, so a run that is skipped never shows up in a test. The
  // clip is not consulted, so text outside it is recorded all the same. The text is copied because
  // the view may not outlive the call.
  if (ctx.recorder != nullptr) ctx.recorder->runs.push_back({slot, std::string(text), x, y, color});
  return render::draw_text(ctx.renderer, slot, text, x, y, color);
}

// Measuring leaves no trace in the recorder. Use the slot the text will be drawn with, or
// alignment will be off.
float text_width(const DrawContext& ctx, std::uint8_t slot, std::string_view text) {
  return render::measure_text(ctx.renderer, slot, text);
}

// Position and size are cut separately, so the far edge can lose more than a point: x 10.6 with
// width 20.6 ends at 30, not 31.2. The values must fit in 32 bits, since converting a larger float
// is undefined.
render::ClipRect clip_rect(float x, float y, float width, float height) noexcept {
  return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(width),
          static_cast<std::int32_t>(height)};
}

// Intersects by edges, not sizes: an outer span of 0 to 100 and an inner one from 80, 50 wide,
// leave 80 to 100, so width 20. An inner one starting at 120 would give -20, which the clamp to 0
// turns into an empty clip.
render::ClipRect clip_within(const std::optional<render::ClipRect>& outer, render::ClipRect inner) noexcept {
  if (!outer) return inner;
  const std::int32_t left = std::max(outer->x, inner.x), top = std::max(outer->y, inner.y);
  const std::int32_t right = std::min(outer->x + outer->width, inner.x + inner.width);
  const std::int32_t bottom = std::min(outer->y + outer->height, inner.y + inner.height);
  return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

}  // namespace bh::ui
