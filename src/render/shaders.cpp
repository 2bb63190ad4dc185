// The quad shaders. Each quad is one instance of six vertices (two triangles); the vertex
// stage places the corner, mirrors texture coordinates on request and hands the fragment
// stage the quad's local position and size, from which the rounded-box and shadow modes
// compute a signed distance to the rounded rectangle and antialias over one pixel.
// Clip-space z is forced to 0: callers' z values are layer bookkeeping, and quads must
// keep the order in which they were pushed.

#include "render/shaders.h"

#include <cstddef>

#include "render/quad.h"

namespace bh::render {

const std::string_view QUAD_VERTEX_SHADER = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in float a_rotation;
layout(location = 2) in vec2 a_scale;
layout(location = 3) in uint a_flags;
layout(location = 4) in uint a_mode_data;
layout(location = 5) in vec4 a_tex;
layout(location = 6) in vec4 a_color;

uniform mat4 u_world;
uniform mat4 u_ui;

out vec2 v_texcoord;
out vec4 v_color;
flat out uint v_mode_data;
out vec2 v_local;
out vec2 v_size;

const int CORNERS[6] = int[6](0, 1, 2, 3, 2, 1);

void main() {
  int corner = CORNERS[gl_VertexID % 6];
  vec2 unit = vec2(float(corner & 1), float(corner >> 1));

  vec2 tex = a_tex.xy + unit * a_tex.zw;
  if ((a_flags & 1u) != 0u) tex.x = (2.0 * a_tex.x + a_tex.z) - tex.x;
  if ((a_flags & 2u) != 0u) tex.y = (2.0 * a_tex.y + a_tex.w) - tex.y;

  vec2 local = unit * a_scale;
  float c = cos(a_rotation);
  float s = sin(a_rotation);
  vec3 world = vec3(local.x * c - local.y * s + a_position.x,
                    local.x * s + local.y * c + a_position.y,
                    a_position.z);
  mat4 projection = (a_flags & 4u) != 0u ? u_ui : u_world;
  gl_Position = projection * vec4(world, 1.0);
  gl_Position.z = 0.0;

  v_texcoord = tex;
  v_color = a_color;
  v_mode_data = a_mode_data;
  v_local = local;
  v_size = a_scale;
}
)";

const std::string_view QUAD_FRAGMENT_SHADER = R"(#version 330 core
in vec2 v_texcoord;
in vec4 v_color;
flat in uint v_mode_data;
in vec2 v_local;
in vec2 v_size;

uniform sampler2D u_texture;

out vec4 frag_color;

// Signed distance from a point (folded into the first quadrant around the centre) to a
// rounded rectangle of half size s and corner radius r; negative inside.
float rounded_box(vec2 q, vec2 s, float r) {
  vec2 d = q - s + r;
  return min(max(d.x, d.y), 0.0) + length(max(d, 0.0)) - r;
}

vec4 with_coverage(float t) {
  return vec4(v_color.rgb, v_color.a * (1.0 - t * t * (3.0 - 2.0 * t)));
}

void main() {
  uint mode = v_mode_data & 15u;
  if (mode == 1u) {
    frag_color = v_color;
    return;
  }
  if (mode == 0u) {
    frag_color = texture(u_texture, v_texcoord) * v_color;
    return;
  }
  float r = float((v_mode_data >> 4) & 255u);
  float p = float((v_mode_data >> 12) & 255u);
  vec2 half_size = v_size * 0.5;
  vec2 q = abs(v_local - half_size);
  if (mode == 2u) {
    float e = rounded_box(q, half_size, r);
    if (p != 0.0) e = abs(e + p * 0.5) - p * 0.5;
    float w = max(abs(dFdx(e)) + abs(dFdy(e)), 1e-4);
    frag_color = with_coverage(clamp((e + w * 0.5) / w, 0.0, 1.0));
    return;
  }
  float b = max(p, 1.0);
  float e = rounded_box(q, max(half_size - b, 0.0), r);
  frag_color = with_coverage(clamp(e / b, 0.0, 1.0));
}
)";

// The solid and the textured mode alone. A software rasteriser runs every branch of a
// shader for every pixel, so a panel drawn with the shader above would pay for a texture
// sample, derivatives and a distance field per pixel it never needs.
//
// The solid stage reads the texture coordinates too, in a test no coordinate passes: a
// software rasteriser generates the code that sets up a triangle's inputs for each set of
// fragment inputs, and with the textured stage's inputs the two share it, which spares
// the first frame one generation (a few milliseconds) for a compare per pixel.
const std::string_view QUAD_SOLID_FRAGMENT_SHADER = R"(#version 330 core
in vec2 v_texcoord;
in vec4 v_color;

out vec4 frag_color;

void main() {
  frag_color = v_color;
  if (v_texcoord.x + v_texcoord.y < -1e30) frag_color = vec4(0.0);
}
)";

const std::string_view QUAD_TEXTURED_FRAGMENT_SHADER = R"(#version 330 core
in vec2 v_texcoord;
in vec4 v_color;

uniform sampler2D u_texture;

out vec4 frag_color;

void main() {
  frag_color = texture(u_texture, v_texcoord) * v_color;
}
)";

const std::array<platform::VertexAttribute, 7> QUAD_ATTRIBUTES = {{
    {0, 3, platform::AttributeType::float32, offsetof(QuadInstance, position)},
    {1, 1, platform::AttributeType::float32, offsetof(QuadInstance, rotation)},
    {2, 2, platform::AttributeType::float32, offsetof(QuadInstance, scale)},
    {3, 1, platform::AttributeType::uint32, offsetof(QuadInstance, flags)},
    {4, 1, platform::AttributeType::uint32, offsetof(QuadInstance, mode_data)},
    {5, 4, platform::AttributeType::float32, offsetof(QuadInstance, tex_u)},
    {6, 4, platform::AttributeType::float32, offsetof(QuadInstance, color)},
}};

const std::array<platform::ProgramSources, 3> QUAD_PROGRAMS = {{
    {QUAD_VERTEX_SHADER, QUAD_SOLID_FRAGMENT_SHADER},
    {QUAD_VERTEX_SHADER, QUAD_TEXTURED_FRAGMENT_SHADER},
    {QUAD_VERTEX_SHADER, QUAD_FRAGMENT_SHADER},
}};

}  // namespace bh::render
