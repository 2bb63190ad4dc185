#pragma once
// What changed on screen between two frames. A frame is, for this purpose, the quads it
// draws in order, each with its texture, its sampler and the clip it is drawn under, on
// an image of a given size and clear colour. Two frames that share a run of quads at
// their start and at their end differ only by the quads between those runs, and a quad
// changes no pixel outside its rectangle and its clip: the union of those quads'
// rectangles, in the frame before and in the frame after, bounds every pixel that can
// differ. Redrawing that part alone, over what the previous frame left, gives exactly the
// picture a full redraw gives, since every pixel is drawn by the same quads in the same
// order.
//
// A caret's blink changes one quad; the region is its few pixels, and a window that
// keeps its image redraws and presents just those.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/gpu.h"
#include "render/color.h"
#include "render/quad.h"

namespace bh::render {

// A clip rectangle in window points.
struct ClipRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const ClipRect&, const ClipRect&) = default;
};

struct DrawnQuad {
  QuadInstance quad;
  std::uint32_t texture = 0;  // the batch's texture and sampler ids (0: none)
  std::uint32_t sampler = 0;
  std::optional<ClipRect> clip;  // absent: the whole window
};

// Where the quads of what blinks (the carets) lie among a frame's quads: `count` of them
// from `first`, drawn under `clip`. A frame that only the blink changes repeats the last
// one with these alone drawn anew.
struct BlinkSpan {
  std::size_t first = 0;
  std::size_t count = 0;
  std::optional<ClipRect> clip;
};

struct FrameContents {
  std::vector<DrawnQuad> quads;  // in drawing order
  platform::PixelRect image;     // the swapchain image, in pixels
  float scale = 1;               // pixels per point
  Color clear{0, 0, 0, 1};
  bool valid = false;            // false until a frame was recorded
  std::optional<BlinkSpan> blink;
  // False when a texture its quads name is gone once it was drawn (an atlas outgrew one):
  // the frame can be compared, but not drawn again.
  bool repeatable = false;
};

// The pixels that can differ between `before` and `after`: empty (width or height 0)
// when the frames are the same, the whole image when they cannot be compared (no frame
// before, another size, scale or clear colour). Rounded outwards to whole pixels, with a
// pixel to spare on every side, and kept inside the image.
platform::PixelRect frame_damage(const FrameContents& before, const FrameContents& after);

// The damage as at most two rectangles of whole `grid` cells, apart from each other: a
// typed character changes its line near the top and the status line's column at the
// bottom, and one rectangle over both holds every line between. Between the common
// prefix and suffix, the quads of the two frames are matched in their order (where they
// part, at the nearest place they meet again, each change adding or removing its own
// number of quads); a matched quad draws the same pixels in the same order, so only the
// others are damage; those are split at the horizontal line that leaves the least area.
// Two rectangles that meet, or that cover most of their union, are that union, as is a
// damage that is whole or empty (`count` 0).
struct FrameDamage {
  platform::PixelRect regions[2];
  std::size_t count = 0;
  platform::PixelRect bounds;  // the union of the regions
};
FrameDamage frame_damage_regions(const FrameContents& before, const FrameContents& after, std::uint32_t grid);

// The pixels a quad can touch, as left, top, right and bottom: its corners as the vertex
// shader places them (turned, mirrored), cut by its clip, rounded outwards with a pixel
// to spare. False when it touches none.
bool quad_bounds(const DrawnQuad& drawn, float scale, float bounds[4]) noexcept;
// Whether a quad can touch a pixel of `region`; a quad that cannot leaves the region as
// it is, so a redraw of the region alone may leave it out.
bool quad_touches(const DrawnQuad& drawn, float scale, const platform::PixelRect& region) noexcept;

// `rect` grown outwards to the lines of a grid of `cell` pixels from the image's origin,
// and kept inside `image`; an empty rect stays empty.
platform::PixelRect align_to_grid(const platform::PixelRect& rect, std::uint32_t cell, const platform::PixelRect& image);

// The part of `a` inside `b`; empty when they do not meet.
platform::PixelRect intersect(const platform::PixelRect& a, const platform::PixelRect& b) noexcept;

inline bool is_empty(const platform::PixelRect& rect) noexcept { return rect.width <= 0 || rect.height <= 0; }

}  // namespace bh::render
