// Pipelines on the real GPU device: pipelines of the same two shaders share what the
// device links from them, and that sharing must neither outlive a shader whose name GL
// hands out again nor end with the first pipeline released. Programs prepared on the
// device's worker must come out as the ones it makes when asked, failures included (of a
// compile, or of the worker's own context), and instance buffers, which get their storage
// from their uploads, take an upload in place whatever came before it. A texture whose
// image goes in on the worker is whole by the time it is drawn or written into.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gpu.h"
#include "platform/image.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "support/window_tests.h"

namespace bh::platform {
namespace gpu_pipeline_test {

// Video is started once for the whole suite and quit after its last test, so a test must let go of
// its window and device before it returns. They do this by holding both in a local OpenDevice.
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

// `color` is pasted as text between the parentheses of vec4, so it must be four GLSL numbers with
// commas: "1.0, 0.0, 0.0, 1.0" becomes vec4(1.0, 0.0, 0.0, 1.0). The same text gives the same
// source, which lets a test prepare a program and later ask for it again.
std::string solid_fragment(std::string_view color) {
  return "#version 330 core\nout vec4 frag_color;\nvoid main() { frag_color = vec4(" + std::string(color) + "); }\n";
}

// Sets no vertex attributes, instance stride or sampler name, so it suits shaders that place their
// vertices from gl_VertexID and read no texture. `blend` lets a test make two different pipelines
// of one shader pair. The shaders stay the caller's to release.
Result<GpuPipeline> pipeline_of(GpuDevice& device, GpuShader vertex, GpuShader fragment, bool blend) {
  PipelineDesc desc;
  desc.vertex_shader = vertex;
  desc.fragment_shader = fragment;
  desc.blend = blend;
  return device.create_pipeline(desc);
}

// A 64 x 32 window and its device, which keeps a copy of every frame it presents; the
// device goes before its window.
struct OpenDevice {
  std::unique_ptr<Window> window;
  // Members are destroyed in reverse order of declaration, so this one must stay below `window`.
  std::unique_ptr<GpuDevice> device;
};
// Neither pointer is moved into `open` until both objects exist, so after a failure both are null
// and a test need check only `device`. Capture is turned on here, before a frame is drawn, because
// the tests read their pixels through last_frame.
OpenDevice open_device(const char* title) {
  OpenDevice open;
  auto window = Window::create(title, 64, 32);
  if (!window) return open;
  auto device = create_gpu_device(**window, false);
  if (!device) return open;
  open.window = std::move(window).value();
  open.device = std::move(device).value();
  open.device->set_frame_capture(true);
  return open;
}

// Two pipelines are made of one shader pair, then one of them and both shaders are released, and a
// new pair is made while the other pipeline lives on. One frame draws the survivor on the left and
// the new pipeline on the right. Red on the left shows that the release took nothing the survivor
// needs; green on the right shows that the new shaders did not get the old pair's program.
TEST_F(GpuPipelineTest, PipelinesOfOneShaderPairDrawTheirOwnShadersAfterTheOthersGo) {
  OpenDevice open = open_device("pipelines");
  ASSERT_TRUE(open.device) << last_error();
  GpuDevice& device = *open.device;

  auto vertex = device.create_shader(ShaderStage::vertex, FULL_VIEWPORT);
  auto red = device.create_shader(ShaderStage::fragment, solid_fragment("1.0, 0.0, 0.0, 1.0"));
  ASSERT_TRUE(vertex.ok() && red.ok()) << last_error();
  // The two differ in blending alone, so they have the same shaders to share a program from. Both
  // colours drawn are opaque.
  auto blended = pipeline_of(device, *vertex, *red, true);
  auto opaque = pipeline_of(device, *vertex, *red, false);
  ASSERT_TRUE(blended.ok() && opaque.ok()) << last_error();
  // The first pipeline of the pair goes, and so do the shaders; the names may then be
  // given to the next shaders made, whose pipeline must draw them.
  device.release_pipeline(*blended);
  // `opaque` is still to be drawn, so from here on it has to work without the shaders it was made
  // from.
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
  // The clear is blue, a colour neither shader gives, so a draw that leaves no pixels cannot pass
  // for red or green.
  device.begin_render_pass(*commands, {0, 0, 1, 1});
  device.bind_pipeline(*commands, *opaque);
  // The quad fills whatever viewport is set, so two viewports of 32 by 32, at x 0 and x 32, give
  // each pipeline its own half of the 64 pixel window.
  device.set_viewport(*commands, {0, 0, 32, 32});
  device.draw(*commands, 6);
  device.bind_pipeline(*commands, *greens);
  device.set_viewport(*commands, {32, 0, 32, 32});
  device.draw(*commands, 6);
  device.end_render_pass(*commands);
  ASSERT_TRUE(device.submit(*commands).ok()) << last_error();

  const std::optional<Image> frame = device.last_frame();
  ASSERT_TRUE(frame.has_value());
  // The samples below count on this width: x 16 and x 48 are the middles of the halves only in a
  // frame 64 wide.
  ASSERT_EQ(frame->width, 64u);
  const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t(y) * frame->width + x) * 4;
    return std::array<int, 3>{frame->rgba[at], frame->rgba[at + 1], frame->rgba[at + 2]};
  };
  // Each half has one colour over its full height, so the check does not depend on which end the
  // rows are counted from.
  EXPECT_EQ(pixel(16, 16), (std::array<int, 3>{255, 0, 0})) << "the pipeline left after its twin was released";
  EXPECT_EQ(pixel(48, 16), (std::array<int, 3>{0, 255, 0})) << "the pipeline of the shaders made afterwards";

  device.release_pipeline(*opaque);
  device.release_pipeline(*greens);
  device.release_shader(*green);
  device.release_shader(*vertex_again);
}

// The colour of the pixel at (x, y) of a captured frame.
std::array<int, 3> pixel_of(const Image& frame, std::uint32_t x, std::uint32_t y) {
  // Four bytes a pixel, rows packed with no padding: (48, 16) in a frame 64 wide starts at byte
  // (16 * 64 + 48) * 4 = 4288. Nothing is checked here, so x and y must lie inside the frame.
  // Alpha is left out of the result.
  const std::size_t at = (std::size_t(y) * frame.width + x) * 4;
  return {frame.rgba[at], frame.rgba[at + 1], frame.rgba[at + 2]};
}

// One frame of a 64 x 32 window: `draw` records between the clear (blue) and the submit.
template <typename Draw>
std::optional<Image> drawn_frame(GpuDevice& device, Draw draw) {
  auto commands = device.acquire_command_buffer();
  // A failure at any step gives nullopt, which callers report together with last_error.
  if (!commands || !device.acquire_swapchain_texture(*commands)) return std::nullopt;
  device.begin_render_pass(*commands, {0, 0, 1, 1});
  device.set_viewport(*commands, {0, 0, 64, 32});
  // `draw` runs inside the render pass with the viewport already covering the window, so it has
  // just to bind and draw. Uploads need a copy pass and are submitted by the tests before they
  // call this.
  draw(*commands);
  device.end_render_pass(*commands);
  if (!device.submit(*commands)) return std::nullopt;
  return device.last_frame();
}

// Each case opens its own device, so a program prepared for one case cannot serve the next. The
// programs are prepared, a broken shader is asked for, and then the case's program is asked for
// and drawn; the colour of the middle pixel tells which program the device really used.
TEST_F(GpuPipelineTest, PreparedProgramsAreTheOnesAskedForAndFailuresAreReportedWhenAsked) {
  const std::string red = solid_fragment("1.0, 0.0, 0.0, 1.0");
  const std::string green = solid_fragment("0.0, 1.0, 0.0, 1.0");
  // `nothing` is declared nowhere, so the shader cannot compile, and its name is what the test
  // looks for in the error.
  const std::string broken = "#version 330 core\nout vec4 frag_color;\nvoid main() { frag_color = nothing; }\n";
  struct Case {
    const char* name;
    std::vector<ProgramSources> prepared;
    std::string_view drawn;  // the fragment shader asked for and drawn
    std::array<int, 3> colour;
    bool no_worker_context = false;  // the display gives the worker no context
  };
  // Where two programs are prepared, the one drawn is the second, so a device that handed out the
  // first result would show the wrong colour or fail.
  const Case cases[] = {
      {"the second of two prepared programs", {{FULL_VIEWPORT, red}, {FULL_VIEWPORT, green}}, green, {0, 255, 0}},
      {"a program after a prepared one that fails", {{FULL_VIEWPORT, broken}, {FULL_VIEWPORT, red}}, red, {255, 0, 0}},
      {"a program that was not prepared", {{FULL_VIEWPORT, red}}, green, {0, 255, 0}},
      {"a prepared program whose worker had no context", {{FULL_VIEWPORT, red}, {FULL_VIEWPORT, green}}, green,
       {0, 255, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenDevice open = open_device("prepared");
    ASSERT_TRUE(open.device) << last_error();
    GpuDevice& device = *open.device;
    // Set before prepare_programs, so that it already holds when the worker is first called on.
    detail::refuse_worker_contexts(c.no_worker_context);
    // Without a context the worker may still start (and make nothing), or never start.
    const bool preparing = device.prepare_programs(c.prepared);
    if (!c.no_worker_context) {
      EXPECT_TRUE(preparing);
      EXPECT_TRUE(device.prepare_programs(c.prepared)) << "a second call finds the work under way";
    }

    // This source is among the prepared ones in the second case alone. Prepared or not, its
    // failure has to come from create_shader, since prepare_programs does not say which program
    // failed.
    auto failed = device.create_shader(ShaderStage::fragment, broken);
    EXPECT_FALSE(failed.ok()) << "a shader that does not compile";
    EXPECT_NE(last_error().find("nothing"), std::string::npos) << "the compiler's log names the fault: " << last_error();
    auto vertex = device.create_shader(ShaderStage::vertex, FULL_VIEWPORT);
    // prepare_programs hands back no handles, so the source text is what ties this request to a
    // program prepared earlier.
    auto fragment = device.create_shader(ShaderStage::fragment, c.drawn);
    ASSERT_TRUE(vertex.ok() && fragment.ok()) << last_error();
    auto pipeline = pipeline_of(device, *vertex, *fragment, false);
    ASSERT_TRUE(pipeline.ok()) << last_error();
    const std::optional<Image> frame = drawn_frame(device, [&](GpuCommandBuffer commands) {
      device.bind_pipeline(commands, *pipeline);
      device.draw(commands, 6);
    });
    ASSERT_TRUE(frame.has_value()) << last_error();
    EXPECT_EQ(pixel_of(*frame, 32, 16), c.colour);
    device.release_pipeline(*pipeline);
    device.release_shader(*fragment);
    device.release_shader(*vertex);
  }
  // The switch belongs to no device and outlasts those opened above, so it is turned off for the
  // tests that follow.
  detail::refuse_worker_contexts(false);
}

// Two quads side by side, each the colour of its instance record.
constexpr std::string_view INSTANCE_COLOURS = R"(#version 330 core
layout(location = 0) in vec4 a_color;
out vec4 v_color;
const vec2 CORNERS[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(0, 1), vec2(1, 0), vec2(1, 1));
void main() {
  vec2 corner = CORNERS[gl_VertexID];
  gl_Position = vec4(-1.0 + float(gl_InstanceID) + corner.x, corner.y * 2.0 - 1.0, 0.0, 1.0);
  v_color = a_color;
}
)";
// GLSL matches `v_color` by name with the vertex shader's output. All six corners of a quad carry
// the same colour, so interpolation leaves it unchanged.
constexpr std::string_view PASSED_COLOUR = R"(#version 330 core
in vec4 v_color;
out vec4 frag_color;
void main() { frag_color = v_color; }
)";

// Fills one instance buffer by an upload without cycling, after a different history in each case,
// and draws two quads coloured by its records. The records must arrive whether the buffer has no
// storage yet, too little, or just enough.
TEST_F(GpuPipelineTest, AnUploadInPlaceFillsTheBufferWhateverUploadCameBefore) {
  using Colour = std::array<float, 4>;
  // WHITE is used for the earlier upload alone, so a stale record shows as white and a missing
  // quad as the blue of the clear.
  constexpr Colour RED{1, 0, 0, 1}, GREEN{0, 1, 0, 1}, WHITE{1, 1, 1, 1};
  struct Case {
    const char* name;
    std::vector<Colour> cycled;  // uploaded first with fresh storage; empty: none
  };
  // The upload under test brings two records of 16 bytes, 32 in all. One WHITE before it brought
  // 16 bytes, less than is now needed; two brought exactly 32.
  const Case cases[] = {
      {"into a buffer that was never filled", {}},
      {"after a cycling upload of fewer records", {WHITE}},
      {"after a cycling upload of as many records", {WHITE, WHITE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenDevice open = open_device("instances");
    ASSERT_TRUE(open.device) << last_error();
    GpuDevice& device = *open.device;
    auto vertex = device.create_shader(ShaderStage::vertex, INSTANCE_COLOURS);
    auto fragment = device.create_shader(ShaderStage::fragment, PASSED_COLOUR);
    ASSERT_TRUE(vertex.ok() && fragment.ok()) << last_error();
    const VertexAttribute colour{0, 4, AttributeType::float32, 0};
    PipelineDesc desc;
    desc.vertex_shader = *vertex;
    desc.fragment_shader = *fragment;
    desc.instance_stride = sizeof(Colour);
    // The span points at `colour` and copies nothing, so `colour` must live until create_pipeline
    // has been called.
    desc.attributes = std::span(&colour, 1);
    desc.blend = false;
    auto pipeline = device.create_pipeline(desc);
    ASSERT_TRUE(pipeline.ok()) << last_error();
    // Room for four records, 64 bytes, while no upload here exceeds 32, so the capacity asked for
    // is never the size of an upload.
    constexpr std::uint32_t CAPACITY = 4 * sizeof(Colour);
    auto buffer = device.create_buffer(CAPACITY);
    auto transfer = device.create_transfer_buffer(CAPACITY);
    ASSERT_TRUE(buffer.ok() && transfer.ok()) << last_error();
    // Takes records through the transfer buffer to the instance buffer in a command buffer of its
    // own, submitted before the next step starts. `cycle` goes to both the mapping and the upload.
    // The lambda returns nothing because ASSERT macros need a void function.
    const auto upload = [&](const std::vector<Colour>& records, bool cycle) {
      auto mapped = device.map_transfer_buffer(*transfer, cycle);
      ASSERT_TRUE(mapped.ok());
      std::memcpy(*mapped, records.data(), records.size() * sizeof(Colour));
      device.unmap_transfer_buffer(*transfer);
      auto commands = device.acquire_command_buffer();
      ASSERT_TRUE(commands.ok());
      device.begin_copy_pass(*commands);
      device.upload_to_buffer(*commands, *transfer, 0, *buffer,
                              static_cast<std::uint32_t>(records.size() * sizeof(Colour)), cycle);
      device.end_copy_pass(*commands);
      ASSERT_TRUE(device.submit(*commands).ok()) << last_error();
    };
    if (!c.cycled.empty()) upload(c.cycled, true);
    upload({RED, GREEN}, false);

    const std::optional<Image> frame = drawn_frame(device, [&](GpuCommandBuffer commands) {
      device.bind_pipeline(commands, *pipeline);
      device.bind_instance_buffer(commands, *buffer, 0);
      // Twelve vertices have to come out as two instances of six: the shader's corner table has
      // six entries, and gl_InstanceID moves the second quad to the right.
      device.draw(commands, 12);
    });
    ASSERT_TRUE(frame.has_value()) << last_error();
    // Instance 0 spans -1 to 0 across the clip space, pixels 0 to 31, and instance 1 spans 0 to 1,
    // pixels 32 to 63; x 16 and x 48 are their middles.
    EXPECT_EQ(pixel_of(*frame, 16, 16), (std::array<int, 3>{255, 0, 0})) << "the first record";
    EXPECT_EQ(pixel_of(*frame, 48, 16), (std::array<int, 3>{0, 255, 0})) << "the second record";
    device.release_transfer_buffer(*transfer);
    device.release_buffer(*buffer);
    device.release_pipeline(*pipeline);
    device.release_shader(*fragment);
    device.release_shader(*vertex);
  }
}

// The texture under each fragment, read at the fragment's own place in a 64 x 32 window.
constexpr std::string_view WINDOW_TEXTURE = R"(#version 330 core
uniform sampler2D u_texture;
out vec4 frag_color;
void main() { frag_color = texture(u_texture, gl_FragCoord.xy / vec2(64.0, 32.0)); }
)";

// A red texture the size of the window is made aside, its left half is overwritten with green in
// two of the cases, and it is drawn texel for pixel. The right half shows whether the first image
// arrived whole, the left whether the upload landed on top of it.
TEST_F(GpuPipelineTest, ATextureMadeAsideIsWholeWhenDrawnAndTakesUploads) {
  struct Case {
    const char* name;
    bool upload_green_left = false;  // into the left half, before anything is drawn
    bool no_worker_context = false;
  };
  const Case cases[] = {
      {"drawn as it was made", false, false},
      {"drawn after an upload into it", true, false},
      {"made while the worker had no context", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenDevice open = open_device("aside");
    ASSERT_TRUE(open.device) << last_error();
    GpuDevice& device = *open.device;
    detail::refuse_worker_contexts(c.no_worker_context);
    // The program drawn further down, prepared first so that the worker has been called on before
    // the texture is made.
    const ProgramSources prepared[] = {{FULL_VIEWPORT, WINDOW_TEXTURE}};
    (void)device.prepare_programs(prepared);
    std::vector<std::uint8_t> red(64 * 32 * 4, 0);
    // Sets the first and last of every four bytes, which makes each texel opaque red.
    for (std::size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
    // The pixels are moved in, so `red` must not be read after this. The test does not wait for
    // the image: the device has to have it in place by the upload or draw that follows.
    auto texture = device.create_texture_aside(64, 32, std::move(red));
    auto sampler = device.create_sampler({});
    ASSERT_TRUE(texture.ok() && sampler.ok()) << last_error();
    if (c.upload_green_left) {
      std::vector<std::uint8_t> green(32 * 32 * 4, 0);
      for (std::size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
      auto transfer = device.create_transfer_buffer(static_cast<std::uint32_t>(green.size()));
      ASSERT_TRUE(transfer.ok());
      auto mapped = device.map_transfer_buffer(*transfer, false);
      ASSERT_TRUE(mapped.ok());
      std::memcpy(*mapped, green.data(), green.size());
      auto commands = device.acquire_command_buffer();
      ASSERT_TRUE(commands.ok());
      device.begin_copy_pass(*commands);
      // Covers 32 by 32 texels, the left half at full height. The order matters: were the red
      // image to go in after this upload, it would paint the left half red again.
      device.upload_to_texture(*commands, *transfer, 0, *texture, {0, 0, 32, 32}, 0);
      device.end_copy_pass(*commands);
      ASSERT_TRUE(device.submit(*commands).ok()) << last_error();
      device.release_transfer_buffer(*transfer);
    }
    auto vertex = device.create_shader(ShaderStage::vertex, FULL_VIEWPORT);
    auto fragment = device.create_shader(ShaderStage::fragment, WINDOW_TEXTURE);
    ASSERT_TRUE(vertex.ok() && fragment.ok()) << last_error();
    PipelineDesc desc;
    desc.vertex_shader = *vertex;
    desc.fragment_shader = *fragment;
    // Must be the name of the sampler uniform in WINDOW_TEXTURE.
    desc.sampler_name = "u_texture";
    desc.blend = false;
    auto pipeline = device.create_pipeline(desc);
    ASSERT_TRUE(pipeline.ok()) << last_error();
    const std::optional<Image> frame = drawn_frame(device, [&](GpuCommandBuffer commands) {
      device.bind_pipeline(commands, *pipeline);
      device.bind_fragment_sampler(commands, *texture, *sampler);
      device.draw(commands, 6);
    });
    ASSERT_TRUE(frame.has_value()) << last_error();
    const std::array<int, 3> left = c.upload_green_left ? std::array<int, 3>{0, 255, 0} : std::array<int, 3>{255, 0, 0};
    // gl_FragCoord lies at pixel centres, so pixel 16 reads at 16.5 / 64, the centre of texel 16,
    // and filtering mixes in no neighbour.
    EXPECT_EQ(pixel_of(*frame, 16, 16), left) << "the left half";
    EXPECT_EQ(pixel_of(*frame, 48, 16), (std::array<int, 3>{255, 0, 0})) << "the right half, as made";
    device.release_pipeline(*pipeline);
    device.release_shader(*fragment);
    device.release_shader(*vertex);
    device.release_sampler(*sampler);
    device.release_texture(*texture);
  }
  detail::refuse_worker_contexts(false);
}

}  // namespace gpu_pipeline_test
}  // namespace bh::platform
