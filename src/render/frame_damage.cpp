#include "render/frame_damage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace bh::render {

namespace {

bool same(const DrawnQuad& a, const DrawnQuad& b) noexcept {
  return a.texture == b.texture && a.sampler == b.sampler && a.clip == b.clip &&
         std::memcmp(&a.quad, &b.quad, sizeof(QuadInstance)) == 0;
}

// Two frames can be compared quad by quad only on one image, at one scale, over one clear
// colour; otherwise every pixel may differ.
bool comparable(const FrameContents& before, const FrameContents& after) noexcept {
  return before.valid && before.image == after.image && before.scale == after.scale &&
         std::memcmp(&before.clear, &after.clear, sizeof(Color)) == 0;
}

// How many quads the two frames share at their start, and how many of the rest at their end.
struct CommonEnds {
  std::size_t prefix = 0;
  std::size_t suffix = 0;
};

CommonEnds common_ends(const std::vector<DrawnQuad>& old_quads, const std::vector<DrawnQuad>& new_quads) noexcept {
  const std::size_t shorter = std::min(old_quads.size(), new_quads.size());
  CommonEnds ends;
  while (ends.prefix < shorter && same(old_quads[ends.prefix], new_quads[ends.prefix])) ++ends.prefix;
  while (ends.suffix < shorter - ends.prefix &&
         same(old_quads[old_quads.size() - 1 - ends.suffix], new_quads[new_quads.size() - 1 - ends.suffix])) {
    ++ends.suffix;
  }
  return ends;
}

// A box in pixels (left, top, right, bottom) as whole pixels inside `whole`. Boxes far
// outside the image are cut before they are turned into integers.
platform::PixelRect box_to_rect(const float box[4], const platform::PixelRect& whole) noexcept {
  const auto clamp = [](float value, std::int32_t low, std::int32_t high) {
    return static_cast<std::int32_t>(std::clamp(value, static_cast<float>(low), static_cast<float>(high)));
  };
  const std::int32_t left = clamp(box[0], whole.x, whole.x + whole.width);
  const std::int32_t top = clamp(box[1], whole.y, whole.y + whole.height);
  const std::int32_t right = clamp(box[2], whole.x, whole.x + whole.width);
  const std::int32_t bottom = clamp(box[3], whole.y, whole.y + whole.height);
  return intersect({left, top, right - left, bottom - top}, whole);
}

}  // namespace

bool quad_bounds(const DrawnQuad& drawn, float scale, float bounds[4]) noexcept {
  const QuadInstance& quad = drawn.quad;
  // The corners as the vertex shader places them: turned by the rotation about the
  // position (a line of the flow graph is a long thin quad at its angle). A negative size
  // draws the quad mirrored, to the left of or above its position.
  float left = quad.position[0], right = quad.position[0];
  float top = quad.position[1], bottom = quad.position[1];
  if (quad.rotation == 0.0f) {
    // Nearly every quad is upright: its corners are its position and its position plus
    // its size, as they are.
    const float x = quad.position[0] + quad.scale[0], y = quad.position[1] + quad.scale[1];
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  } else {
    add_turned_quad(quad, left, top, right, bottom);
  }
  if (drawn.clip) {
    const ClipRect& clip = *drawn.clip;
    left = std::max(left, static_cast<float>(clip.x));
    top = std::max(top, static_cast<float>(clip.y));
    right = std::min(right, static_cast<float>(clip.x + clip.width));
    bottom = std::min(bottom, static_cast<float>(clip.y + clip.height));
  }
  if (!(left < right) || !(top < bottom)) return false;
  bounds[0] = std::floor(left * scale) - 1;
  bounds[1] = std::floor(top * scale) - 1;
  bounds[2] = std::ceil(right * scale) + 1;
  bounds[3] = std::ceil(bottom * scale) + 1;
  return true;
}

bool quad_touches(const DrawnQuad& drawn, float scale, const platform::PixelRect& region) noexcept {
  float bounds[4];
  if (is_empty(region) || !quad_bounds(drawn, scale, bounds)) return false;
  return bounds[0] < static_cast<float>(region.x + region.width) && static_cast<float>(region.x) < bounds[2] &&
         bounds[1] < static_cast<float>(region.y + region.height) && static_cast<float>(region.y) < bounds[3];
}

namespace {

// Grows `box` (left, top, right, bottom in pixels) by what one quad can touch.
void add_quad(const DrawnQuad& drawn, float scale, float box[4]) noexcept {
  float bounds[4];
  if (!quad_bounds(drawn, scale, bounds)) return;
  box[0] = std::min(box[0], bounds[0]);
  box[1] = std::min(box[1], bounds[1]);
  box[2] = std::max(box[2], bounds[2]);
  box[3] = std::max(box[3], bounds[3]);
}

}  // namespace

platform::PixelRect intersect(const platform::PixelRect& a, const platform::PixelRect& b) noexcept {
  const std::int32_t left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const std::int32_t right = std::min(a.x + a.width, b.x + b.width);
  const std::int32_t bottom = std::min(a.y + a.height, b.y + b.height);
  if (right <= left || bottom <= top) return {left, top, 0, 0};
  return {left, top, right - left, bottom - top};
}

platform::PixelRect align_to_grid(const platform::PixelRect& rect, std::uint32_t cell, const platform::PixelRect& image) {
  if (is_empty(rect) || cell <= 1) return rect;
  const auto step = static_cast<std::int32_t>(cell);
  const auto down = [&](std::int32_t value) { return value - ((value % step) + step) % step; };
  const auto up = [&](std::int32_t value) { return down(value + step - 1); };
  const std::int32_t left = down(rect.x), top = down(rect.y);
  return intersect({left, top, up(rect.x + rect.width) - left, up(rect.y + rect.height) - top}, image);
}

namespace {

// The union of what the quads between the frames' common ends can touch, in both frames.
platform::PixelRect middle_damage(const FrameContents& before, const FrameContents& after, const CommonEnds& ends) {
  const platform::PixelRect whole = after.image;
  const std::vector<DrawnQuad>& old_quads = before.quads;
  const std::vector<DrawnQuad>& new_quads = after.quads;
  // Nothing outside the image can change, so an empty box stays empty once clipped.
  float box[4] = {static_cast<float>(whole.x + whole.width), static_cast<float>(whole.y + whole.height),
                  static_cast<float>(whole.x), static_cast<float>(whole.y)};
  for (std::size_t i = ends.prefix; i + ends.suffix < old_quads.size(); ++i) add_quad(old_quads[i], after.scale, box);
  for (std::size_t i = ends.prefix; i + ends.suffix < new_quads.size(); ++i) add_quad(new_quads[i], after.scale, box);
  if (!(box[0] < box[2]) || !(box[1] < box[3])) return {whole.x, whole.y, 0, 0};
  return box_to_rect(box, whole);
}

}  // namespace

platform::PixelRect frame_damage(const FrameContents& before, const FrameContents& after) {
  if (!comparable(before, after)) return after.image;
  return middle_damage(before, after, common_ends(before.quads, after.quads));
}

}  // namespace bh::render

namespace bh::render {

namespace damage_split {

// A box in pixels (left, top, right, bottom) as whole pixels inside `whole`, grown to
// the grid.
platform::PixelRect to_region(const float box[4], std::uint32_t grid, const platform::PixelRect& whole) {
  return align_to_grid(box_to_rect(box, whole), grid, whole);
}

std::int64_t area(const platform::PixelRect& rect) noexcept {
  return is_empty(rect) ? 0 : std::int64_t(rect.width) * rect.height;
}

platform::PixelRect bounding(const platform::PixelRect& a, const platform::PixelRect& b) noexcept {
  if (is_empty(a)) return b;
  if (is_empty(b)) return a;
  const std::int32_t left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  return {left, top, std::max(a.x + a.width, b.x + b.width) - left, std::max(a.y + a.height, b.y + b.height) - top};
}

struct Box {
  float edges[4];
};

// How far ahead a match is looked for where the frames part: more than a change adds in
// one place (a tab's mark, a status line's text, a line's marks).
constexpr std::size_t RESYNC_QUADS = 64;

// A key of each quad of `quads[from, to)`, equal for quads that are the same, so that the
// look-ahead mostly compares integers.
void quad_keys(const std::vector<DrawnQuad>& quads, std::size_t from, std::size_t to, std::vector<std::uint64_t>& keys) {
  const auto mix = [](std::uint64_t key, std::uint64_t word) { return (key ^ word) * 0x100000001b3ull; };
  const auto pair = [](std::int32_t a, std::int32_t b) {
    return std::uint64_t(std::uint32_t(a)) | std::uint64_t(std::uint32_t(b)) << 32;
  };
  keys.resize(to - from);
  for (std::size_t i = from; i < to; ++i) {
    const DrawnQuad& drawn = quads[i];
    std::uint64_t words[sizeof(QuadInstance) / sizeof(std::uint64_t)];
    std::memcpy(words, &drawn.quad, sizeof words);
    std::uint64_t key = mix(0xcbf29ce484222325ull, std::uint64_t(drawn.texture) | std::uint64_t(drawn.sampler) << 32);
    for (const std::uint64_t word : words) key = mix(key, word);
    if (drawn.clip) key = mix(mix(key, pair(drawn.clip->x, drawn.clip->y)), pair(drawn.clip->width, drawn.clip->height));
    keys[i - from] = key;
  }
}

}  // namespace damage_split

FrameDamage frame_damage_regions(const FrameContents& before, const FrameContents& after, std::uint32_t grid) {
  using namespace damage_split;
  const platform::PixelRect whole = after.image;
  const bool compared = comparable(before, after);
  // The common ends are found once a frame: both the one rectangle and the matching of the
  // middles start from them.
  const CommonEnds ends = compared ? common_ends(before.quads, after.quads) : CommonEnds{};
  const platform::PixelRect one = align_to_grid(compared ? middle_damage(before, after, ends) : whole, grid, whole);
  FrameDamage damage;
  damage.bounds = one;
  if (is_empty(one)) return damage;
  damage.regions[0] = one;
  damage.count = 1;
  if (!compared) return damage;
  const std::vector<DrawnQuad>& old_quads = before.quads;
  const std::vector<DrawnQuad>& new_quads = after.quads;
  const std::size_t prefix = ends.prefix, suffix = ends.suffix;
  // The middles matched quad for quad in their order: where they part, the nearest place
  // they meet again (a quad of the one frame that the other draws a few places later)
  // takes up the match, and the quads skipped over are the change. Any matching that
  // keeps both orders does: a pixel that no unmatched quad touches is drawn by the same
  // quads in the same order in both frames. A frame with a change in two places, each
  // adding or removing its own number of quads (a tab's mark gone above, the status line
  // longer below), keeps everything in between.
  const std::size_t old_end = old_quads.size() - suffix, new_end = new_quads.size() - suffix;
  std::vector<std::uint64_t> old_keys, new_keys;
  damage_split::quad_keys(old_quads, prefix, old_end, old_keys);
  damage_split::quad_keys(new_quads, prefix, new_end, new_keys);
  const auto equal = [&](std::size_t i, std::size_t j) {
    return old_keys[i - prefix] == new_keys[j - prefix] && same(old_quads[i], new_quads[j]);
  };
  std::vector<Box> changed;
  const auto add = [&](const DrawnQuad& drawn) {
    Box box;
    if (quad_bounds(drawn, after.scale, box.edges)) changed.push_back(box);
  };
  std::size_t i = prefix, j = prefix;
  while (i < old_end && j < new_end) {
    if (equal(i, j)) {
      ++i, ++j;
      continue;
    }
    std::size_t skip_old = 0, skip_new = 0;
    for (std::size_t ahead = 1; ahead <= damage_split::RESYNC_QUADS; ++ahead) {
      if (j + ahead < new_end && equal(i, j + ahead)) {
        skip_new = ahead;
        break;
      }
      if (i + ahead < old_end && equal(i + ahead, j)) {
        skip_old = ahead;
        break;
      }
    }
    if (skip_old == 0 && skip_new == 0) skip_old = skip_new = 1;  // a quad in place of another
    for (; skip_old > 0; --skip_old) add(old_quads[i++]);
    for (; skip_new > 0; --skip_new) add(new_quads[j++]);
  }
  while (i < old_end) add(old_quads[i++]);
  while (j < new_end) add(new_quads[j++]);
  if (changed.empty()) return damage;
  if (changed.size() == 1) {
    damage.regions[0] = to_region(changed[0].edges, grid, whole);
    damage.bounds = damage.regions[0];
    return damage;
  }
  // Split by their tops: the first k above, the rest below; the split with the least
  // area whose two rectangles are apart and cover at most half of their union.
  std::sort(changed.begin(), changed.end(), [](const Box& a, const Box& b) { return a.edges[1] < b.edges[1]; });
  const auto grow = [](float into[4], const Box& box) {
    into[0] = std::min(into[0], box.edges[0]);
    into[1] = std::min(into[1], box.edges[1]);
    into[2] = std::max(into[2], box.edges[2]);
    into[3] = std::max(into[3], box.edges[3]);
  };
  const std::size_t n = changed.size();
  std::vector<Box> below(n);  // below[k]: the box of changed[k..n)
  below[n - 1] = changed[n - 1];
  for (std::size_t k = n - 1; k-- > 0;) {
    below[k] = below[k + 1];
    grow(below[k].edges, changed[k]);
  }
  Box above = changed[0];
  std::int64_t best = -1;
  for (std::size_t k = 1; k < n; ++k) {
    const platform::PixelRect upper = to_region(above.edges, grid, whole);
    const platform::PixelRect lower = to_region(below[k].edges, grid, whole);
    grow(above.edges, changed[k]);
    if (is_empty(upper) || is_empty(lower) || !is_empty(intersect(upper, lower))) continue;
    const std::int64_t cost = area(upper) + area(lower);
    if (2 * cost > area(bounding(upper, lower))) continue;
    if (best < 0 || cost < best) {
      best = cost;
      damage.regions[0] = upper;
      damage.regions[1] = lower;
    }
  }
  if (best < 0) {
    float all[4];
    std::copy(std::begin(below[0].edges), std::end(below[0].edges), all);
    damage.regions[0] = to_region(all, grid, whole);
    damage.bounds = damage.regions[0];
    return damage;
  }
  damage.count = 2;
  damage.bounds = bounding(damage.regions[0], damage.regions[1]);
  return damage;
}

}  // namespace bh::render
