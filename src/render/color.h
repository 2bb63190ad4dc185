#pragma once
// The renderer takes the program's one colour type as the shaders read it.

#include "io/color.h"

namespace bh::render {

using io::Color;

}  // namespace bh::render
