// Pipelines on the real GPU device: pipelines of the same two shaders share what the
// device links from them, and that sharing must neither outlive a shader whose name GL
// hands out again nor end with the first pipeline released.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gpu.h"
#include "platform/image.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "support/window_tests.h"

namespace bh::platform {
namespace {

class GpuPipelineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(test::start_window_video()); }
  static void TearDownTestSuite() { video_quit(); }
};

// A quad over the whole viewport, made from the vertex index alone.
constexpr std::string_view FULL_VIEWPORT = R"(#version 330 core
const vec2 CORNERS[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(-1, 1), vec2(-1, 1), vec2(1, -1), vec2(1, 1));
void main() { gl_Position = vec4(CORNERS[gl_VertexID], 0.0, 1.0); }
)";

std::string solid_fragment(std::string_view color) {
  return "#version 330 core\nout vec4 frag_color;\nvoid main() { frag_color = vec4(" + std::string(color) + "); }\n";
}

Result<GpuPipeline> pipeline_of(GpuDevice& device, GpuShader vertex, GpuShader fragment, bool blend) {
  PipelineDesc desc;
  desc.vertex_shader = vertex;
  desc.fragment_shader = fragment;
  desc.blend = blend;
  return device.create_pipeline(desc);
}

TEST_F(GpuPipelineTest, PipelinesOfOneShaderPairDrawTheirOwnShadersAfterTheOthersGo) {
  auto window = Window::create("pipelines", 64, 32);
  ASSERT_TRUE(window.ok()) << last_error();
  auto made = create_gpu_device(**window, false);
  ASSERT_TRUE(made.ok()) << last_error();
  GpuDevice& device = **made;
  device.set_frame_capture(true);

  auto vertex = device.create_shader(ShaderStage::vertex, FULL_VIEWPORT);
  auto red = device.create_shader(ShaderStage::fragment, solid_fragment("1.0, 0.0, 0.0, 1.0"));
  ASSERT_TRUE(vertex.ok() && red.ok()) << last_error();
  auto blended = pipeline_of(device, *vertex, *red, true);
  auto opaque = pipeline_of(device, *vertex, *red, false);
  ASSERT_TRUE(blended.ok() && opaque.ok()) << last_error();
  // The first pipeline of the pair goes, and so do the shaders; the names may then be
  // given to the next shaders made, whose pipeline must draw them.
  device.release_pipeline(*blended);
  device.release_shader(*red);
  device.release_shader(*vertex);
  auto vertex_again = device.create_shader(ShaderStage::vertex, FULL_VIEWPORT);
  auto green = device.create_shader(ShaderStage::fragment, solid_fragment("0.0, 1.0, 0.0, 1.0"));
  ASSERT_TRUE(vertex_again.ok() && green.ok()) << last_error();
  auto greens = pipeline_of(device, *vertex_again, *green, false);
  ASSERT_TRUE(greens.ok()) << last_error();

  auto commands = device.acquire_command_buffer();
  ASSERT_TRUE(commands.ok());
  auto image = device.acquire_swapchain_texture(*commands);
  ASSERT_TRUE(image.ok()) << last_error();
  device.begin_render_pass(*commands, {0, 0, 1, 1});
  device.bind_pipeline(*commands, *opaque);
  device.set_viewport(*commands, {0, 0, 32, 32});
  device.draw(*commands, 6);
  device.bind_pipeline(*commands, *greens);
  device.set_viewport(*commands, {32, 0, 32, 32});
  device.draw(*commands, 6);
  device.end_render_pass(*commands);
  ASSERT_TRUE(device.submit(*commands).ok()) << last_error();

  const std::optional<Image> frame = device.last_frame();
  ASSERT_TRUE(frame.has_value());
  ASSERT_EQ(frame->width, 64u);
  const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t(y) * frame->width + x) * 4;
    return std::array<int, 3>{frame->rgba[at], frame->rgba[at + 1], frame->rgba[at + 2]};
  };
  EXPECT_EQ(pixel(16, 16), (std::array<int, 3>{255, 0, 0})) << "the pipeline left after its twin was released";
  EXPECT_EQ(pixel(48, 16), (std::array<int, 3>{0, 255, 0})) << "the pipeline of the shaders made afterwards";

  device.release_pipeline(*opaque);
  device.release_pipeline(*greens);
  device.release_shader(*green);
  device.release_shader(*vertex_again);
}

}  // namespace
}  // namespace bh::platform
