// Build-time tool: draws the 24 interface icons and the window icon and writes them as
// PNG files, which bh_embed then bakes into the program.
//
//   bh_icongen <output folder>
//
// The interface icons are white line art on transparency, designed on a 24-unit grid with
// 2-unit round-capped strokes and rendered at 64 x 64 pixels. Every shape is a signed
// distance function evaluated at each pixel centre; coverage is the distance clamped to
// one pixel around the edge, which antialiases every outline the same way. Shapes are
// combined by union (the larger coverage wins) or cut out of what is already drawn.
// Icon 3 is written as grey + alpha on purpose: the image decoder must turn any PNG layout
// into RGBA, and shipping one such icon keeps that path exercised.

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr float PI = 3.14159265358979f;

struct Vec {
  float x = 0;
  float y = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, float s) { return {a.x * s, a.y * s}; }
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
float length(Vec a) { return std::sqrt(dot(a, a)); }
Vec from_angle(float degrees) { return {std::cos(degrees * PI / 180), std::sin(degrees * PI / 180)}; }
Vec rotate(Vec v, float degrees) {
  const float c = std::cos(degrees * PI / 180), s = std::sin(degrees * PI / 180);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

using Sdf = std::function<float(Vec)>;  // signed distance in design units, negative inside

float segment_distance(Vec p, Vec a, Vec b) {
  const Vec ab = b - a;
  const float len2 = dot(ab, ab);
  const float t = len2 > 0 ? std::clamp(dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
  return length(p - (a + ab * t));
}

Sdf polyline(std::vector<Vec> points, float width, bool closed = false) {
  if (closed) points.push_back(points.front());
  return [points, width](Vec p) {
    float d = 1e9f;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) d = std::min(d, segment_distance(p, points[i], points[i + 1]));
    return d - width / 2;
  };
}

Sdf line(Vec a, Vec b, float width) { return polyline({a, b}, width); }

Sdf disc(Vec centre, float radius) {
  return [=](Vec p) { return length(p - centre) - radius; };
}

Sdf ring(Vec centre, float radius, float width) {
  return [=](Vec p) { return std::abs(length(p - centre) - radius) - width / 2; };
}

// An arc from `from` to `to` degrees, increasing (clockwise on screen, where y points down).
Sdf arc(Vec centre, float radius, float from, float to, float width) {
  const Vec a = centre + from_angle(from) * radius;
  const Vec b = centre + from_angle(to) * radius;
  return [=](Vec p) {
    const Vec d = p - centre;
    float angle = std::atan2(d.y, d.x) * 180 / PI;
    while (angle < from) angle += 360;
    if (angle <= to) return std::abs(length(d) - radius) - width / 2;
    return std::min(length(p - a), length(p - b)) - width / 2;
  };
}

// Signed distance to a filled polygon (even-odd inside test).
Sdf polygon(std::vector<Vec> points) {
  return [points](Vec p) {
    float d = 1e9f;
    bool inside = false;
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
      const Vec a = points[j], b = points[i];
      d = std::min(d, segment_distance(p, a, b));
      if ((b.y > p.y) != (a.y > p.y) && p.x < (a.x - b.x) * (p.y - b.y) / (a.y - b.y) + b.x) inside = !inside;
    }
    return inside ? -d : d;
  };
}

Sdf rounded_rect(Vec top_left, Vec bottom_right, float radius) {
  const Vec centre = (top_left + bottom_right) * 0.5f;
  const Vec half = (bottom_right - top_left) * 0.5f;
  return [=](Vec p) {
    const Vec q{std::abs(p.x - centre.x) - half.x + radius, std::abs(p.y - centre.y) - half.y + radius};
    const Vec outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
    return std::min(std::max(q.x, q.y), 0.0f) + length(outside) - radius;
  };
}

Sdf outline(Sdf shape, float width) {
  return [shape, width](Vec p) { return std::abs(shape(p)) - width / 2; };
}

Sdf unite(Sdf a, Sdf b) {
  return [a, b](Vec p) { return std::min(a(p), b(p)); };
}

// A chevron arrow head whose tip is at `tip`, pointing along `direction`.
Sdf arrow_head(Vec tip, Vec direction, float size, float width) {
  const Vec back = direction * (-size / length(direction));
  return polyline({tip + rotate(back, 45), tip, tip + rotate(back, -45)}, width);
}

// Coverage of one grey channel; the colour is applied when the image is written.
class Canvas {
 public:
  Canvas(int pixels, float units) : m_pixels(pixels), m_scale(pixels / units), m_alpha(pixels * pixels, 0.0f) {}

  void add(const Sdf& shape) {
    each_pixel(shape, [](float& alpha, float c) { alpha = std::max(alpha, c); });
  }
  void cut(const Sdf& shape) {
    each_pixel(shape, [](float& alpha, float c) { alpha = std::min(alpha, 1.0f - c); });
  }

  int pixels() const { return m_pixels; }
  float alpha(int x, int y) const { return m_alpha[y * m_pixels + x]; }

 private:
  template <typename Op>
  void each_pixel(const Sdf& shape, Op op) {
    for (int y = 0; y < m_pixels; ++y) {
      for (int x = 0; x < m_pixels; ++x) {
        const Vec p{(x + 0.5f) / m_scale, (y + 0.5f) / m_scale};
        const float coverage = std::clamp(0.5f - shape(p) * m_scale, 0.0f, 1.0f);
        op(m_alpha[y * m_pixels + x], coverage);
      }
    }
  }

  int m_pixels;
  float m_scale;
  std::vector<float> m_alpha;
};

constexpr float W = 2.0f;  // stroke width of the interface icons

Canvas draw_icon(int index) {
  Canvas c(64, 24);
  const auto plus = [&](Vec centre, float arm) {
    c.add(line({centre.x - arm, centre.y}, {centre.x + arm, centre.y}, W));
    c.add(line({centre.x, centre.y - arm}, {centre.x, centre.y + arm}, W));
  };
  const auto folder = [&]() {
    c.add(polyline({{3, 6.5f}, {9, 6.5f}, {11, 8.5f}, {21, 8.5f}, {21, 19}, {3, 19}}, W, true));
  };
  switch (index) {
    case 0:  // chevron up
      c.add(polyline({{6, 15}, {12, 9}, {18, 15}}, W));
      break;
    case 1:  // chevron down
      c.add(polyline({{6, 9}, {12, 15}, {18, 9}}, W));
      break;
    case 2:  // chevron left
      c.add(polyline({{15, 6}, {9, 12}, {15, 18}}, W));
      break;
    case 3:  // chevron right
      c.add(polyline({{9, 6}, {15, 12}, {9, 18}}, W));
      break;
    case 4:  // close
      c.add(line({6, 6}, {18, 18}, W));
      c.add(line({18, 6}, {6, 18}, W));
      break;
    case 5:  // new file: a page with a folded corner and a plus sign
      c.add(polyline({{5, 3}, {14, 3}, {19, 8}, {19, 21}, {5, 21}}, W, true));
      c.add(polyline({{14, 3}, {14, 8}, {19, 8}}, W));
      plus({12, 14.5f}, 3);
      break;
    case 6:  // new folder
      folder();
      plus({12, 13.75f}, 2.75f);
      break;
    case 7:  // folder
      folder();
      break;
    case 8:  // open folder: the back of the folder and a slanted front
      c.add(polyline({{3, 19}, {3, 5.5f}, {9, 5.5f}, {11, 7.5f}, {18, 7.5f}, {18, 10.5f}}, W));
      c.add(polyline({{3, 19}, {6.5f, 10.5f}, {22, 10.5f}, {18.5f, 19}}, W, true));
      break;
    case 9:  // panel expand: a side panel with an arrow pointing inwards
    case 10: {  // panel collapse: the same with the arrow pointing outwards
      c.add(outline(rounded_rect({3, 4}, {21, 20}, 2.5f), W));
      c.add(line({9, 4}, {9, 20}, W));
      if (index == 9) {
        c.add(polyline({{13.5f, 8.5f}, {17, 12}, {13.5f, 15.5f}}, W));
      } else {
        c.add(polyline({{16.5f, 8.5f}, {13, 12}, {16.5f, 15.5f}}, W));
      }
      break;
    }
    case 11:  // person: head and shoulders
      c.add(ring({12, 8}, 4, W));
      c.add(arc({12, 21}, 7.5f, 180, 360, W));
      break;
    case 12: {  // map pin: a round head narrowing to a point, with a hole
      const Vec centre{12, 9.5f};
      const float radius = 6.5f;
      const Vec tip{12, 21.5f};
      const float alpha = std::acos(radius / length(tip - centre)) * 180 / PI;
      const Vec right = centre + from_angle(90 - alpha) * radius;
      const Vec left = centre + from_angle(90 + alpha) * radius;
      c.add(outline(unite(disc(centre, radius), polygon({left, right, tip})), W));
      c.add(ring(centre, 2.5f, W));
      break;
    }
    case 13: {  // gear: a toothed wheel around a hole
      Sdf wheel = disc({12, 12}, 6);
      for (int tooth = 0; tooth < 4; ++tooth) {
        const float angle = tooth * 45.0f;
        wheel = unite(wheel, [angle](Vec p) {
          const Vec local = rotate(p - Vec{12, 12}, -angle);
          const Vec q{std::abs(local.x) - 9.0f + 0.75f, std::abs(local.y) - 1.75f + 0.75f};
          const Vec outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
          return std::min(std::max(q.x, q.y), 0.0f) + length(outside) - 0.75f;
        });
      }
      c.add(outline(wheel, W * 0.9f));
      c.add(ring({12, 12}, 2.75f, W * 0.9f));
      break;
    }
    case 14:  // copy: two overlapping squares, the back one hidden behind the front one
      c.add(outline(rounded_rect({3.5f, 3.5f}, {15, 15}, 2), W));
      c.cut(rounded_rect({7.5f, 7.5f}, {21.5f, 21.5f}, 3));
      c.add(outline(rounded_rect({9, 9}, {20.5f, 20.5f}, 2), W));
      break;
    case 15:  // play
      c.add(polyline({{7, 4.5f}, {19.5f, 12}, {7, 19.5f}}, W, true));
      break;
    case 16: {  // restart: a circular arrow turning anticlockwise
      // The arc runs from the right side round the bottom and the left to the top; the
      // head sits on the right end, pointing the way an anticlockwise turn goes there.
      const Vec centre{12, 12};
      const float radius = 7.5f;
      const float head_angle = -30;
      c.add(arc(centre, radius, head_angle, 250, W));
      const Vec end = centre + from_angle(head_angle) * radius;
      const Vec direction{std::sin(head_angle * PI / 180), -std::cos(head_angle * PI / 180)};
      c.add(arrow_head(end + direction * 0.5f, direction, 4, W));
      break;
    }
    case 17:  // route: a winding path between two dots
      c.add(ring({4.5f, 19}, 2.25f, W));
      c.add(ring({19.5f, 5}, 2.25f, W));
      c.add(line({7, 19}, {15, 19}, W));
      c.add(arc({15, 15.5f}, 3.5f, 270, 450, W));
      c.add(line({15, 12}, {9, 12}, W));
      c.add(arc({9, 8.5f}, 3.5f, 90, 270, W));
      c.add(line({9, 5}, {17, 5}, W));
      break;
    case 18:  // drive: a storage box with a light
      c.add(outline(rounded_rect({3, 7}, {21, 17}, 2.5f), W));
      c.add(disc({17, 12}, 1.4f));
      c.add(line({6.5f, 12}, {11.5f, 12}, W));
      break;
    case 19:  // save: a floppy disk with its shutter and label
      c.add(polyline({{4, 4}, {16.5f, 4}, {20, 7.5f}, {20, 20}, {4, 20}}, W, true));
      c.add(polyline({{8, 4}, {8, 9}, {15, 9}, {15, 4}}, W));
      c.add(polyline({{7.5f, 20}, {7.5f, 14}, {16.5f, 14}, {16.5f, 20}}, W));
      break;
    case 20:  // search: a magnifying glass
      c.add(ring({10.5f, 10.5f}, 6, W));
      c.add(line({15, 15}, {20, 20}, W * 1.25f));
      break;
    case 21:  // translate: a character and a letter A
      c.add(line({7.5f, 3}, {7.5f, 5.5f}, W * 0.9f));
      c.add(line({3.5f, 6.5f}, {11.5f, 6.5f}, W * 0.9f));
      c.add(line({5, 9}, {11, 15.5f}, W * 0.9f));
      c.add(line({10, 9}, {4, 15.5f}, W * 0.9f));
      c.add(polyline({{13, 21}, {17, 10.5f}, {21, 21}}, W * 0.9f));
      c.add(line({14.5f, 17.25f}, {19.5f, 17.25f}, W * 0.9f));
      break;
    case 22:  // bookmark ribbon
      c.add(polyline({{6, 3}, {18, 3}, {18, 21}, {12, 16}, {6, 21}}, W, true));
      break;
    case 23:  // flask
      c.add(polyline({{10, 4}, {10, 9.5f}, {4.5f, 19.5f}, {6, 21}, {18, 21}, {19.5f, 19.5f}, {14, 9.5f}, {14, 4}}, W));
      c.add(line({8.5f, 4}, {15.5f, 4}, W));
      c.add(line({7.25f, 15}, {16.75f, 15}, W));
      break;
    default:
      break;
  }
  return c;
}

struct Rgba {
  float r, g, b;
};

// The window icon: a cream fern frond curling over a green rounded square.
std::vector<std::uint8_t> draw_window_icon(int pixels) {
  const float units = 24;
  Canvas background(pixels, units);
  background.add(rounded_rect({1, 1}, {23, 23}, 5));

  Canvas frond(pixels, units);
  // The stem: a quadratic curve from the bottom towards the top left, sampled as a polyline.
  std::vector<Vec> stem;
  const Vec p0{13, 21}, p1{16, 10}, p2{8.5f, 4};
  for (int i = 0; i <= 24; ++i) {
    const float t = i / 24.0f;
    stem.push_back(p0 * ((1 - t) * (1 - t)) + p1 * (2 * (1 - t) * t) + p2 * (t * t));
  }
  frond.add(polyline(stem, 1.1f));
  // Leaflets on both sides, shorter towards the tip.
  for (int i = 3; i <= 21; i += 3) {
    const Vec base = stem[i];
    const Vec along = stem[i + 1] - stem[i - 1];
    const Vec direction = along * (1 / length(along));
    const float size = 5.5f * (1.0f - i / 28.0f);
    for (float side : {-1.0f, 1.0f}) {
      const Vec out = rotate(direction, side * 62) * size;
      frond.add(line(base, base + out, 1.5f * (1.0f - i / 40.0f)));
    }
  }
  frond.add(ring(p2 + Vec{0.6f, 1.2f}, 1.2f, 1.0f));  // the curled tip

  const Rgba top{0.20f, 0.45f, 0.30f}, bottom{0.12f, 0.30f, 0.20f}, leaf{0.93f, 0.95f, 0.84f};
  std::vector<std::uint8_t> rgba(pixels * pixels * 4);
  for (int y = 0; y < pixels; ++y) {
    const float t = y / float(pixels - 1);
    const Rgba bg{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t};
    for (int x = 0; x < pixels; ++x) {
      const float a_bg = background.alpha(x, y);
      const float a_leaf = frond.alpha(x, y) * a_bg;
      const float r = leaf.r * a_leaf + bg.r * (1 - a_leaf);
      const float g = leaf.g * a_leaf + bg.g * (1 - a_leaf);
      const float b = leaf.b * a_leaf + bg.b * (1 - a_leaf);
      std::uint8_t* out = &rgba[(y * pixels + x) * 4];
      out[0] = static_cast<std::uint8_t>(std::lround(r * 255));
      out[1] = static_cast<std::uint8_t>(std::lround(g * 255));
      out[2] = static_cast<std::uint8_t>(std::lround(b * 255));
      out[3] = static_cast<std::uint8_t>(std::lround(a_bg * 255));
    }
  }
  return rgba;
}

bool write_png(const std::string& path, int width, int height, std::uint32_t format, const void* pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  const int ok = png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr);
  if (!ok) std::fprintf(stderr, "bh_icongen: writing %s failed: %s\n", path.c_str(), image.message);
  png_image_free(&image);
  return ok != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bh_icongen <output folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  for (int index = 0; index < 24; ++index) {
    const Canvas canvas = draw_icon(index);
    const int n = canvas.pixels();
    const bool grey = index == 3;
    std::vector<std::uint8_t> pixels(n * n * (grey ? 2 : 4));
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const auto a = static_cast<std::uint8_t>(std::lround(canvas.alpha(x, y) * 255));
        std::uint8_t* out = &pixels[(y * n + x) * (grey ? 2 : 4)];
        if (grey) {
          out[0] = 255;
          out[1] = a;
        } else {
          out[0] = out[1] = out[2] = 255;
          out[3] = a;
        }
      }
    }
    char name[32];
    std::snprintf(name, sizeof name, "/icon_%02d.png", index);
    if (!write_png(folder + name, n, n, grey ? PNG_FORMAT_GA : PNG_FORMAT_RGBA, pixels.data())) return 1;
  }
  const int window_pixels = 256;
  const std::vector<std::uint8_t> window = draw_window_icon(window_pixels);
  if (!write_png(folder + "/window_icon.png", window_pixels, window_pixels, PNG_FORMAT_RGBA, window.data())) return 1;
  return 0;
}
