#include "render/stretch_order.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace bh::render {

namespace {

constexpr float FAR = std::numeric_limits<float>::max();
constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

PixelBox merged(const PixelBox& a, const PixelBox& b) noexcept {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

bool same_kind(const QuadStretch& a, const QuadStretch& b) noexcept {
  return a.pipeline == b.pipeline && a.texture == b.texture;
}

// The pixels quads[first, end) reach. Rounding outwards commutes with the minimum and
// the maximum, so it is done once for the whole extent. A negative size mirrors a quad to
// the left of or above its position. The minimum and the maximum pass over a coordinate
// that is not a number, so each quad's far corner is checked as well: it is finite only
// when its position and size are.
PixelBox extent_pixels(std::span<const QuadInstance> quads, std::size_t first, std::size_t end, float scale) {
  float left = FAR, top = FAR, right = -FAR, bottom = -FAR;
  bool finite = true;
  for (std::size_t i = first; i < end; ++i) {
    const QuadInstance& quad = quads[i];
    const float x = quad.position[0], y = quad.position[1];
    const float far_x = x + quad.scale[0], far_y = y + quad.scale[1];
    finite &= (far_x - far_x == 0) & (far_y - far_y == 0);
    if (quad.rotation != 0) {
      finite &= quad.rotation - quad.rotation == 0;
      add_turned_quad(quad, left, top, right, bottom);
      continue;
    }
    left = std::min(left, std::min(x, far_x));
    right = std::max(right, std::max(x, far_x));
    top = std::min(top, std::min(y, far_y));
    bottom = std::max(bottom, std::max(y, far_y));
  }
  const PixelBox box{std::floor(left * scale), std::floor(top * scale), std::ceil(right * scale),
                     std::ceil(bottom * scale)};
  if (!finite || !std::isfinite(box.x0) || !std::isfinite(box.y0) || !std::isfinite(box.x1) || !std::isfinite(box.y1)) {
    return {-FAR, -FAR, FAR, FAR};
  }
  return box;
}

// The pixels the quads of stretch `index` reach.
PixelBox stretch_pixels(std::span<const QuadInstance> quads, const std::vector<QuadStretch>& stretches,
                        std::size_t index, float scale) {
  const std::size_t end = index + 1 < stretches.size() ? stretches[index + 1].first : quads.size();
  return extent_pixels(quads, stretches[index].first, end, scale);
}

}  // namespace

PixelBox quad_pixels(const QuadInstance& quad, float scale) noexcept { return extent_pixels({&quad, 1}, 0, 1, scale); }

bool plan_stretch_order(std::span<const QuadInstance> quads, const std::vector<QuadStretch>& stretches, float scale,
                        StretchOrder& work) {
  const std::size_t count = stretches.size();
  work.groups.clear();
  // Stretches next to each other differ in kind, so of two or fewer none can join another.
  if (count < 3 || quads.empty()) return false;
  work.next.assign(count, NONE);
  work.boxes.resize(count);
  work.measured.assign(count, false);
  const auto box_of_stretch = [&](std::size_t index) -> const PixelBox& {
    if (!work.measured[index]) {
      work.boxes[index] = stretch_pixels(quads, stretches, index, scale);
      work.measured[index] = true;
    }
    return work.boxes[index];
  };
  // A group's box takes in the members that joined since it was last asked for.
  const auto box_of_group = [&](StretchOrder::Group& group) -> const PixelBox& {
    std::uint32_t member = group.has_box ? work.next[group.boxed] : group.head;
    for (; member != NONE; member = work.next[member]) {
      group.box = group.has_box ? merged(group.box, box_of_stretch(member)) : box_of_stretch(member);
      group.has_box = true;
      group.boxed = member;
    }
    return group.box;
  };

  for (std::size_t s = 0; s < count; ++s) {
    const QuadStretch& stretch = stretches[s];
    std::size_t target = work.groups.size();
    for (std::size_t back = 0; back < STRETCH_LOOKBACK && back < work.groups.size(); ++back) {
      StretchOrder::Group& group = work.groups[work.groups.size() - 1 - back];
      if (same_kind(group.key, stretch)) {
        target = work.groups.size() - 1 - back;
        break;
      }
      if (overlap(box_of_group(group), box_of_stretch(s))) break;
    }
    const auto index = static_cast<std::uint32_t>(s);
    if (target == work.groups.size()) {
      work.groups.push_back({stretch, index, index, 0, false, {}});
      continue;
    }
    work.next[work.groups[target].tail] = index;
    work.groups[target].tail = index;
  }
  if (work.groups.size() == count) {
    work.groups.clear();
    return false;
  }
  return true;
}

void apply_stretch_order(std::span<const QuadInstance> from, QuadInstance* to, std::vector<QuadStretch>& stretches,
                         StretchOrder& work) {
  const std::size_t count = stretches.size();
  work.stretches.clear();
  std::uint32_t out = 0;
  for (const StretchOrder::Group& group : work.groups) {
    QuadStretch joined = group.key;
    joined.first = out;
    work.stretches.push_back(joined);
    for (std::uint32_t member = group.head; member != NONE; member = work.next[member]) {
      const std::uint32_t first = stretches[member].first;
      const auto end = member + 1 < count ? stretches[member + 1].first : static_cast<std::uint32_t>(from.size());
      std::memcpy(to + out, from.data() + first, std::size_t(end - first) * sizeof(QuadInstance));
      out += end - first;
    }
  }
  stretches.swap(work.stretches);
  work.groups.clear();
}

}  // namespace bh::render
