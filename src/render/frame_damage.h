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

struct FrameContents {
  std::vector<DrawnQuad> quads;  // in drawing order
  platform::PixelRect image;     // the swapchain image, in pixels
  float scale = 1;               // pixels per point
  Color clear{0, 0, 0, 1};
  bool valid = false;            // false until a frame was recorded
};

// The pixels that can differ between `before` and `after`: empty (width or height 0)
// when the frames are the same, the whole image when they cannot be compared (no frame
// before, another size, scale or clear colour). Rounded outwards to whole pixels, with a
// pixel to spare on every side, and kept inside the image.
platform::PixelRect frame_damage(const FrameContents& before, const FrameContents& after);

// `rect` grown outwards to the lines of a grid of `cell` pixels from the image's origin,
// and kept inside `image`; an empty rect stays empty.
platform::PixelRect align_to_grid(const platform::PixelRect& rect, std::uint32_t cell, const platform::PixelRect& image);

// The part of `a` inside `b`; empty when they do not meet.
platform::PixelRect intersect(const platform::PixelRect& a, const platform::PixelRect& b) noexcept;

inline bool is_empty(const platform::PixelRect& rect) noexcept { return rect.width <= 0 || rect.height <= 0; }

}  // namespace bh::render
