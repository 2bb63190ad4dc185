#pragma once
// The renderer's GLSL 330 shaders and the per-instance attribute layout they share with
// QuadInstance: one vertex shader, the fragment shader of every mode, and the cheap ones
// of the solid and of the textured mode alone.

#include <array>
#include <string_view>

#include "platform/gpu.h"

namespace bh::render {

extern const std::string_view QUAD_VERTEX_SHADER;
extern const std::string_view QUAD_FRAGMENT_SHADER;
extern const std::string_view QUAD_SOLID_FRAGMENT_SHADER;
extern const std::string_view QUAD_TEXTURED_FRAGMENT_SHADER;
extern const std::array<platform::VertexAttribute, 7> QUAD_ATTRIBUTES;
// The programs the pipelines are made of: the vertex shader with the solid, the textured
// and the every-mode fragment shader.
extern const std::array<platform::ProgramSources, 3> QUAD_PROGRAMS;

}  // namespace bh::render
