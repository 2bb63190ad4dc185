#pragma once
// The GPU device: what the renderer needs to draw instanced quads, in the shape of a
// modern explicit API (resources, transfer buffers that are mapped and copied in copy
// passes, render passes with a pipeline, viewport, scissor and draws, command buffers
// that are submitted) so the renderer's logic stays independent of the driver. The
// OpenGL 3.3 device behind create_gpu_device executes commands as they are recorded;
// tests substitute a recording device.
//
// Rectangles are in device pixels with the origin at the top left, whatever the driver's
// own convention. Handles are plain numbers; 0 is never a valid handle.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/result.h"
#include "platform/image.h"

namespace bh::platform {

class Window;

struct GpuTexture {
  std::uint32_t id = 0;
  explicit operator bool() const noexcept { return id != 0; }
  friend bool operator==(const GpuTexture&, const GpuTexture&) = default;
};
struct GpuSampler {
  std::uint32_t id = 0;
  explicit operator bool() const noexcept { return id != 0; }
  friend bool operator==(const GpuSampler&, const GpuSampler&) = default;
};
struct GpuBuffer {
  std::uint32_t id = 0;
  explicit operator bool() const noexcept { return id != 0; }
  friend bool operator==(const GpuBuffer&, const GpuBuffer&) = default;
};
struct GpuTransferBuffer {
  std::uint32_t id = 0;
  explicit operator bool() const noexcept { return id != 0; }
  friend bool operator==(const GpuTransferBuffer&, const GpuTransferBuffer&) = default;
};
struct GpuShader {
  std::uint32_t id = 0;
  explicit operator bool() const noexcept { return id != 0; }
  friend bool operator==(const GpuShader&, const GpuShader&) = default;
};
struct GpuPipeline {
  std::uint32_t id = 0;
  explicit operator bool() const noexcept { return id != 0; }
  friend bool operator==(const GpuPipeline&, const GpuPipeline&) = default;
};
struct GpuCommandBuffer {
  std::uint32_t id = 0;
  explicit operator bool() const noexcept { return id != 0; }
  friend bool operator==(const GpuCommandBuffer&, const GpuCommandBuffer&) = default;
};

struct PixelRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct ClearColor {
  float r = 0, g = 0, b = 0, a = 1;
};

enum class Filter : std::uint8_t { nearest, linear };

struct SamplerDesc {
  Filter filter = Filter::nearest;  // minification and magnification; clamp to edge always
  bool mipmaps = false;             // blend between mip levels (textures made with mip levels)
};

// Textures are 2D, RGBA 8 bits per channel unsigned normalised, sampled by shaders.
struct TextureDesc {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool mipmapped = false;  // a full mip chain, each level filled by its own uploads
  // Level 0's rows, width x height RGBA from the top, read while the texture is made;
  // empty: the texture starts transparent, as do the other levels.
  std::span<const std::uint8_t> pixels;
  // Levels 1 on of a mipmapped texture, each half the last, read as they are made; a level
  // not given (or not of its size) starts transparent.
  std::span<const std::span<const std::uint8_t>> mip_pixels = {};
};

enum class AttributeType : std::uint8_t { float32, uint32 };

// One per-instance vertex attribute read from the bound instance buffer.
struct VertexAttribute {
  std::uint32_t location = 0;
  std::uint32_t components = 1;
  AttributeType type = AttributeType::float32;
  std::uint32_t offset = 0;
};

// A pipeline drawing triangle lists from per-instance records, no culling, no depth, with
// straight-alpha blending (source x source alpha + destination x (1 - source alpha)), or
// without blending for what is opaque: its colour then replaces what is there.
enum class ShaderStage : std::uint8_t { vertex, fragment };

struct PipelineDesc {
  GpuShader vertex_shader;
  GpuShader fragment_shader;
  std::uint32_t instance_stride = 0;
  std::span<const VertexAttribute> attributes;
  std::array<std::string_view, 2> uniform_names;  // the 4 x 4 matrices of uniform slots 0 and 1
  std::string_view sampler_name;                  // the fragment stage's one texture
  bool blend = true;
};

// The two stages of one program, GLSL 330 core.
struct ProgramSources {
  std::string_view vertex;
  std::string_view fragment;
};

// A linked program as the driver hands it back, in one of its own binary formats.
struct ProgramBinary {
  std::uint32_t format = 0;
  std::vector<std::byte> bytes;
};

// Where linked programs are kept from one start to the next, so that a start can load a
// program instead of compiling it. `driver` names the driver, its version and the binary
// formats it takes; a binary is only ever asked for by the same driver text and sources it
// was kept under. Called on the device's worker thread, one call at a time.
class ProgramBinaryStore {
 public:
  virtual ~ProgramBinaryStore() = default;
  virtual std::optional<ProgramBinary> find(std::string_view driver, const ProgramSources& sources) = 0;
  // A binary just made, to keep in place of whatever was kept under the same key.
  virtual void keep(std::string_view driver, const ProgramSources& sources, const ProgramBinary& binary) = 0;
};

class GpuDevice {
 public:
  virtual ~GpuDevice() = default;

  // Names for the start-up log line: the driver, and the swapchain's pixel format in lower
  // case ("r8g8b8a8_unorm").
  virtual std::string driver_name() = 0;
  virtual std::string swapchain_format_name() = 0;

  // Resources. Creation fails with SdlError (the platform text is in last_error()).
  virtual Result<GpuTexture> create_texture(const TextureDesc& desc) = 0;
  // A texture of one level filled from `pixels` (width x height RGBA from the top), as
  // create_texture makes it, but whose image may go in on the worker of prepare_programs
  // while this thread goes on; it is whole before anything reads or draws it.
  virtual Result<GpuTexture> create_texture_aside(std::uint32_t width, std::uint32_t height,
                                                  std::vector<std::uint8_t> pixels) {
    return create_texture({width, height, false, pixels});
  }
  virtual void release_texture(GpuTexture texture) = 0;
  virtual Result<GpuSampler> create_sampler(const SamplerDesc& desc) = 0;
  virtual void release_sampler(GpuSampler sampler) = 0;
  virtual Result<GpuBuffer> create_buffer(std::uint32_t size) = 0;  // per-instance records
  virtual void release_buffer(GpuBuffer buffer) = 0;
  virtual Result<GpuTransferBuffer> create_transfer_buffer(std::uint32_t size) = 0;  // upload
  virtual void release_transfer_buffer(GpuTransferBuffer buffer) = 0;
  // Mapping with `cycle` hands out fresh memory when the old contents may still be read.
  virtual Result<std::byte*> map_transfer_buffer(GpuTransferBuffer buffer, bool cycle) = 0;
  virtual void unmap_transfer_buffer(GpuTransferBuffer buffer) = 0;
  // GLSL 330 core source; SdlError with the compiler's log in last_error() on failure.
  // A pipeline keeps what it needs of its shaders, which may be released once it is made.
  virtual Result<GpuShader> create_shader(ShaderStage stage, std::string_view source) = 0;
  virtual void release_shader(GpuShader shader) = 0;
  virtual Result<GpuPipeline> create_pipeline(const PipelineDesc& desc) = 0;
  virtual void release_pipeline(GpuPipeline pipeline) = 0;
  // Starts compiling and linking these programs away from the thread that draws, so that
  // other work goes on meanwhile; create_shader and create_pipeline of the same sources
  // later take what was made, waiting for it if need be, and make anything that failed
  // there themselves (with its error). The sources must stay valid until the shaders are
  // asked for. True while such work is under way or done, also when an earlier call
  // started it; false on a device that makes everything when asked.
  // With a store, where the driver can hand programs back as binaries, each program is
  // loaded from the store instead of compiled (all of them at once, on this thread, when
  // the store has every one), and every program that had to be compiled (the store's
  // binary missing, or refused by the driver) is kept in it.
  virtual bool prepare_programs(std::span<const ProgramSources> programs,
                                std::shared_ptr<ProgramBinaryStore> store = nullptr) {
    (void)programs;
    (void)store;
    return false;
  }

  // Command buffers. A swapchain texture acquired into a command buffer is presented when
  // that command buffer is submitted.
  virtual Result<GpuCommandBuffer> acquire_command_buffer() = 0;
  // Waits for the window's next image and gives its size in pixels.
  virtual Result<PixelRect> acquire_swapchain_texture(GpuCommandBuffer commands) = 0;
  virtual Status submit(GpuCommandBuffer commands) = 0;

  // Copy pass.
  virtual void begin_copy_pass(GpuCommandBuffer commands) = 0;
  // Rows of region.width RGBA pixels, tightly packed, from `offset` in the transfer buffer,
  // into mip level `level` (0 the full size).
  virtual void upload_to_texture(GpuCommandBuffer commands, GpuTransferBuffer source, std::uint32_t offset,
                                 GpuTexture texture, PixelRect region, std::uint32_t level) = 0;
  virtual void upload_to_buffer(GpuCommandBuffer commands, GpuTransferBuffer source, std::uint32_t offset,
                                GpuBuffer buffer, std::uint32_t size, bool cycle) = 0;
  virtual void end_copy_pass(GpuCommandBuffer commands) = 0;

  // Render pass on the acquired swapchain texture, cleared to `clear`.
  virtual void begin_render_pass(GpuCommandBuffer commands, ClearColor clear) = 0;
  // Whether the swapchain image keeps what a frame drew into it until the next frame, and
  // whether the acquired one still holds what the previous frame drew with the textures
  // as they are now (false on the first frame, after a resize, after a texture was made,
  // filled or released, and on devices that keep nothing).
  virtual bool keeps_images() { return false; }
  virtual bool previous_image_kept() { return false; }
  // The grid, in pixels, that a redrawn region must follow so that every pixel in it comes
  // out exactly as a whole frame draws it. A rasteriser may pick its way of filling a
  // tile by what the tile holds and how much of it a draw covers, and two ways may round
  // a colour apart; a region of whole tiles splits no tile a whole frame would not split.
  virtual std::uint32_t redraw_grid() { return 1; }
  // A render pass on a kept image that changes only `regions` (one or two, apart):
  // nothing is cleared, the caller draws over each region (keeping its scissors inside
  // it), and when the command buffer is submitted only the regions are presented; an
  // empty region presents nothing.
  virtual void begin_render_pass_over(GpuCommandBuffer commands, std::span<const PixelRect> regions) {
    (void)commands;
    (void)regions;
  }
  virtual void bind_pipeline(GpuCommandBuffer commands, GpuPipeline pipeline) = 0;
  virtual void set_viewport(GpuCommandBuffer commands, PixelRect viewport) = 0;
  virtual void set_scissor(GpuCommandBuffer commands, PixelRect scissor) = 0;
  virtual void push_vertex_uniform(GpuCommandBuffer commands, std::uint32_t slot, std::span<const float, 16> matrix) = 0;
  virtual void bind_fragment_sampler(GpuCommandBuffer commands, GpuTexture texture, GpuSampler sampler) = 0;
  // The draws that follow read instances from `buffer`, beginning at record `first`.
  virtual void bind_instance_buffer(GpuCommandBuffer commands, GpuBuffer buffer, std::uint32_t first) = 0;
  // Draws vertex_count vertices as triangles; each six vertices are one quad whose record
  // is the next instance in the bound instance buffer.
  virtual void draw(GpuCommandBuffer commands, std::uint32_t vertex_count) = 0;
  virtual void end_render_pass(GpuCommandBuffer commands) = 0;

  // Test support: while set, each presented image is also read back, and the last one
  // read is available from last_frame(). Devices without a screen return nothing.
  virtual void set_frame_capture(bool) {}
  virtual std::optional<Image> last_frame() { return std::nullopt; }
};

// Whether the device may keep each frame's image for the next, so that a frame redraws
// and presents only what changed (where the display allows it without tearing: see the
// device), or presents every frame whole by a buffer swap.
enum class FrameImage : std::uint8_t { kept, window };

// An OpenGL 3.3 core device drawing into the window; SdlError when no such context can
// be made or a needed GL entry point is missing. `vsync` asks for presentation in step
// with the display.
Result<std::unique_ptr<GpuDevice>> create_gpu_device(Window& window, bool vsync = true,
                                                      FrameImage image = FrameImage::kept);

namespace detail {
// Test support: while set, no device gets a second context for its worker, as on a
// display that refuses one; the device then makes on its own thread what the worker
// would have made.
void refuse_worker_contexts(bool refused) noexcept;
bool worker_contexts_refused() noexcept;
}  // namespace detail

}  // namespace bh::platform
