#pragma once
// The GPU renderer. Everything on screen (rectangles, rounded boxes, outlines, shadows,
// icons and glyphs) is one QuadInstance; quads are written straight into the mapped
// transfer buffer of a QuadBatch of up to 8,192 quads, one buffer upload each. A
// DrawCommand is a run of whole batches under one clip rectangle: every clip change
// closes the run and opens the next on a fresh batch, so a clip never has to be tracked
// per quad. Within a batch quads of any texture follow one another.
//
// A batch's transfer buffers start small (FIRST_BATCH_QUADS) and double as quads fill
// them, up to QUADS_PER_BATCH, and keep the size they reached: a window shows a few
// thousand quads over many clips, where a batch each of the full size kept megabytes
// resident for quads never drawn, and the frame after the first grows nothing.
//
// Four pipelines share the vertex shader: one for opaque solid quads (no blending), one
// for the other solid quads, one for textured quads and one for every mode. A batch is
// kept as stretches, each of consecutive quads of one kind and, for textured quads, one
// texture, drawn with the cheapest pipeline that draws them, so a software rasteriser,
// which runs every branch of a shader for every pixel, pays for blending only where
// something shows through, for a texture sample only under text and icons and for the
// rounded box's distance field only under rounded shapes.
//
// Rows of a list interleave their icons, their interface text and their code text, so a
// frame pushes hundreds of stretches. Before a batch is drawn, a stretch joins an earlier
// one of its kind and texture when no quad drawn between them touches a pixel of it
// (plan_stretch_order): only quads that share no pixel change places, so every pixel is
// blended from the same quads in the same order, and the frame takes a draw per kind
// and texture of each batch rather than one per switch. The quads are gathered in their
// new order into a second transfer buffer, which is then uploaded instead of the first.
// (A shader choosing per quad among several bound textures would spare the draws too,
// but a software rasteriser samples every texture it might choose for every pixel: four
// of them cost a frame about half as much again as all its draws and uploads.)

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "io/result.h"
#include "platform/gpu.h"
#include "platform/window.h"
#include "render/color.h"
#include "render/frame_damage.h"
#include "render/icons.h"
#include "render/quad.h"
#include "render/stretch_order.h"

namespace bh::render {

class GlyphAtlas;

inline constexpr std::uint32_t QUADS_PER_BATCH = 8192;

inline constexpr std::uint32_t BATCH_BYTES = QUADS_PER_BATCH * sizeof(QuadInstance);  // 524,288
inline constexpr std::uint32_t FIRST_BATCH_QUADS = 512;
inline constexpr std::size_t ATLAS_SLOTS = 4;

// Glyph-atlas slots.
inline constexpr std::uint8_t SLOT_CODE = 0;
inline constexpr std::uint8_t SLOT_UI = 1;
inline constexpr std::uint8_t SLOT_UI_LARGE = 2;
inline constexpr std::uint8_t SLOT_UI_SMALL = 3;

struct IconRecord {
  float u = 0, v = 0, du = 0, dv = 0;  // the icon's rectangle in atlas texture coordinates
  std::uint32_t width = 0;             // pixels
  std::uint32_t height = 0;
};

struct QuadBatch {
  platform::GpuBuffer buffer;
  platform::GpuTransferBuffer transfer_buffer;
  // Where the quads go when their stretches are gathered, made the first time they are;
  // it and transfer_buffer then trade places.
  platform::GpuTransferBuffer spare_transfer_buffer;
  std::uint32_t capacity = 0;        // quads transfer_buffer holds, at most QUADS_PER_BATCH
  std::uint32_t spare_capacity = 0;  // quads spare_transfer_buffer holds
  QuadInstance* mapped_data = nullptr;  // valid while mapped
  std::uint32_t count = 0;  // quads written this frame, at most QUADS_PER_BATCH
  bool mapped = false;
  std::vector<QuadStretch> stretches;  // this frame's, in order; the first begins at 0
};

// Writes a quad into a mapped batch with room for it, noting where a stretch begins:
// at a change of pipeline, or of texture between textured quads (`texture` is empty for
// the others).
inline void append_quad(QuadBatch& batch, const QuadInstance& quad, platform::GpuTexture texture,
                        platform::GpuSampler sampler) {
  const QuadPipeline pipeline = pipeline_for(quad);
  if (batch.count == 0 || batch.stretches.back().pipeline != pipeline || batch.stretches.back().texture != texture) {
    batch.stretches.push_back({batch.count, pipeline, texture, sampler});
  }
  batch.mapped_data[batch.count++] = quad;
}

// Quads of a redrawn region that draw together: `count` from `first` in the region's
// batch, under one clip with one pipeline and texture.
struct RegionRun {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::optional<ClipRect> clip;
  QuadPipeline pipeline = QuadPipeline::any_mode;
  platform::GpuTexture texture;  // empty for untextured quads
  platform::GpuSampler sampler;
  std::uint8_t region = 0;  // which of the frame's redrawn regions it is drawn in
};

// At most this many quads are drawn from a redrawn region's own batch; a region that more
// touch is drawn from the frame's batches, every quad cut by the scissor.
inline constexpr std::uint32_t REGION_QUADS = 1024;

struct DrawCommand {
  std::uint64_t first_batch = 0;
  std::uint64_t end_batch = 0;  // exclusive
  std::optional<ClipRect> clip;  // absent: the whole window
};

struct Renderer {
  Renderer() = default;
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  std::array<IconRecord, ICON_COUNT> icons{};
  platform::GpuTexture icon_texture;
  platform::GpuSampler icon_sampler;
  Color clear_color{0, 0, 0, 1};  // the theme's background
  std::unique_ptr<platform::Window> window;  // absent for a renderer on a bare device
  std::array<platform::GpuPipeline, QUAD_PIPELINE_COUNT> pipelines;  // by QuadPipeline
  // Set while the device makes the pipelines' programs on a worker: the pipelines are made
  // when first needed (complete_pipelines). A failure there stays, and every later frame
  // fails with it.
  bool pipelines_pending = false;
  std::optional<Error> pipeline_failure;
  std::unique_ptr<platform::GpuDevice> device;
  std::vector<QuadBatch> batches;  // made on demand, kept until shutdown
  std::size_t current_batch = 0;   // the batch that takes the next quad
  std::array<std::unique_ptr<GlyphAtlas>, ATLAS_SLOTS> atlases;
  StretchOrder stretch_order;  // the working storage of plan_stretch_order, kept between frames
  platform::GpuCommandBuffer frame_command_buffer;
  platform::PixelRect swapchain;  // the frame's image, in pixels
  bool in_frame = false;
  // The first failure met while the frame was recorded (a batch that could not be made or
  // mapped, a glyph that could not be placed). Drawing only records, so its calls return
  // nothing: whatever they record after a failure is never uploaded, as end_frame gives
  // the frame up and returns the failure, once. Cleared when a frame begins or is given up.
  std::optional<Error> failure;
  platform::GpuTexture white_texture;  // 1 x 1 opaque white, for quads without a texture
  platform::GpuSampler default_sampler;
  std::vector<DrawCommand> draw_commands;
  std::size_t run_start = 0;     // first batch of the open run
  std::optional<ClipRect> clip;  // clip of the open run
  float display_scale = 1;       // pixels per point
  std::uint32_t tab_width = 4;   // the editor setting: a tab advances this many cells
  // What the last presented frame drew and the frame being recorded against it (on a
  // device that keeps its image, to redraw only what changed; on every device, to repeat
  // a frame that only its blink changes), and the part of the image the last frame
  // redrew (the whole image on other devices).
  FrameContents previous_frame;
  FrameContents frame_record;
  // Where the blinking quads of the frame being recorded begin, while they are drawn, and
  // where they lay once drawn.
  std::optional<BlinkSpan> blink_open;
  std::optional<BlinkSpan> blink_span;
  FrameContents blink_record;  // a repeated frame's blink quads, before they join its record
  platform::PixelRect last_redrawn;
  std::size_t last_region_count = 1;  // the rectangles last_redrawn was redrawn as (1 or 2)
  // The quad of each redrawn region (the whole image included) that paints it in the
  // clear colour before the frame's quads, on a device that keeps its images.
  QuadBatch region_clear;
  // A redrawn region smaller than the image is drawn from the quads that can touch it
  // alone, in the order the frame pushed them: a software rasteriser runs the vertex
  // stage for every quad drawn, cut by the scissor or not, so drawing the whole frame
  // for a caret's few pixels costs what drawing all of it does. These are those quads
  // and their runs of one clip, pipeline and texture; the batch is made when first used.
  QuadBatch region_quads;
  std::vector<QuadInstance> region_selection;
  std::vector<RegionRun> region_runs;
};

// The icons decoded and packed in index order on shelves of a square image, with every
// mip level made here: icons are drawn smaller than they are stored, and the driver's own
// mipmap generation costs a shader compile that would hold start-up for tens of
// milliseconds. No GPU is needed, so it can be made on any thread.
struct IconSheet {
  std::uint32_t side = 0;
  std::array<IconRecord, ICON_COUNT> icons{};
  std::vector<std::vector<std::uint8_t>> levels;  // level 0 is side x side RGBA
};
// SdlError when an icon cannot be decoded (logged), AtlasFull.
Result<IconSheet> prepare_icon_sheet();
// Where a renderer's icons come from; empty: prepare_icon_sheet, then and there.
using IconSheetSource = std::function<Result<IconSheet>()>;

// Creates the window titled "Brackenhall" at the given size in points (at `position`, or
// centred on the primary display), its GPU device and everything the renderer draws
// with; the icons are asked of `icons` once the window and its device are made. SdlError
// or OutOfMemory; failures are logged. The window's own icon comes later, from
// set_window_icon.
Result<std::unique_ptr<Renderer>> renderer_init(std::uint32_t width, std::uint32_t height,
                                                std::optional<platform::ScreenPoint> position = std::nullopt,
                                                const IconSheetSource& icons = {});
// The same on a given device (a recording device in tests); `window` may be empty.
Result<std::unique_ptr<Renderer>> renderer_init_with_device(std::unique_ptr<platform::GpuDevice> device,
                                                            std::unique_ptr<platform::Window> window,
                                                            float display_scale, const IconSheetSource& icons = {});

// Makes the pipelines if they are still pending, waiting for the device's worker; the
// first frame does it itself, so calling it only chooses where the wait falls. SdlError.
Status complete_pipelines(Renderer& renderer);

// FrameAlreadyStarted or SdlError.
Status begin_frame(Renderer& renderer);
// NotInFrame or SdlError; a frame whose recording failed is abandoned and the failure
// returned (TransferBufferError, SdlError, AtlasFull, OutOfMemory).
Status end_frame(Renderer& renderer);
// Gives up the frame being built (after a drawing failure): nothing of it is uploaded or
// presented, the window keeps its last picture, and the next frame can begin.
void abandon_frame(Renderer& renderer);
// The next frame draws and presents everything, whatever changed: the window's picture
// was lost (the window was uncovered, shown again or restored).
void redraw_whole_next_frame(Renderer& renderer) noexcept;

// Bracket the quads of what blinks (the carets) in the frame being recorded, so that a
// frame that only the blink changes can repeat this one with them alone drawn anew. A
// frame has one such span; the bracket may hold no quads (a caret faded out).
void begin_blink_quads(Renderer& renderer);
void end_blink_quads(Renderer& renderer);
// Whether the last presented frame can be repeated: it was recorded with a blink span,
// and every texture it drew with is still there.
bool can_repeat_frame(const Renderer& renderer) noexcept;
// Records a frame that repeats the last presented one quad for quad, with `draw_blink`
// drawing its blinking quads anew where they lay (under their clip, bracketed by it with
// begin_blink_quads and end_blink_quads), and presents it as end_frame does: a window
// that keeps its image redraws the blink's few pixels alone. Building the frame again
// would record the same quads; repeating them costs a copy instead of the layout, the
// text runs and the glyph look-ups. False when there is nothing to repeat (the caller
// builds the frame whole); the errors of begin_frame and end_frame.
template <typename DrawBlink>
Result<bool> repeat_frame(Renderer& renderer, DrawBlink&& draw_blink);

// Keeps `error` as the frame's failure unless one came first.
inline void note_failure(Renderer& renderer, Error error) noexcept {
  if (!renderer.failure) renderer.failure = error;
}
// The failure the frame being recorded met so far, if any.
inline Status recording_status(const Renderer& renderer) {
  if (renderer.failure) return fail(*renderer.failure);
  return {};
}

namespace detail {
// `texture` empty: the quad samples nothing. The next batch, made or mapped as needed; a
// failure is noted on the renderer.
void push_quad_slow(Renderer& renderer, platform::GpuTexture texture, platform::GpuSampler sampler,
                      const QuadInstance& quad);
}

// Whether the quad's colour comes from a texture it chose (only `textured`).
constexpr bool samples_texture(const QuadInstance& quad) noexcept {
  return (quad.mode_data & 0xF) == static_cast<std::uint32_t>(QuadMode::textured);
}

// Adds one quad. A textured quad with an empty texture samples the white texture, with
// an empty sampler the default one; a stretch keeps the sampler it was first given. A
// quad of the other modes ignores the texture. A batch that cannot be made or mapped is
// the frame's failure (TransferBufferError, SdlError).
inline void push_quad(Renderer& renderer, platform::GpuTexture texture, platform::GpuSampler sampler,
                        const QuadInstance& quad) {
  if (!samples_texture(quad)) {
    texture = {};
    sampler = {};
  } else {
    if (!texture) texture = renderer.white_texture;
    if (!sampler) sampler = renderer.default_sampler;
  }
  if (renderer.current_batch < renderer.batches.size()) {
    QuadBatch& batch = renderer.batches[renderer.current_batch];
    if (batch.mapped && batch.count < batch.capacity) {
      append_quad(batch, quad, texture, sampler);
      return;
    }
  }
  detail::push_quad_slow(renderer, texture, sampler, quad);
}

// Closes the open run into a DrawCommand when it holds quads.
void begin_draw_command(Renderer& renderer);
// Closes the open run and opens the next under `clip` (absent: the whole window); the
// clip already in force changes nothing.
void set_clip(Renderer& renderer, std::optional<ClipRect> clip);

// A filled rounded rectangle; radius rounds to whole points, 0..255.
void draw_rect(Renderer& renderer, float x, float y, float width, float height, float radius, float z, Color color);
// A rounded frame `stroke` points wide inside the rectangle's edge, transparent within.
void draw_rounded_frame(Renderer& renderer, float x, float y, float width, float height, float radius, float stroke,
                          float z, Color color);
// A square outline of four solid quads (top, bottom, left, right; corners drawn twice).
void draw_rect_outline(Renderer& renderer, float x, float y, float width, float height, float z, float thickness,
                         Color color);
// A soft shadow of the rounded rectangle, fading over `blur` points (at least 1).
void draw_shadow(Renderer& renderer, float x, float y, float width, float height, float radius, float blur, float z,
                   Color color);
// An icon tinted with `color`; an index past the last icon draws nothing.
void draw_icon(Renderer& renderer, std::uint8_t icon, float x, float y, float width, float height, float z,
                 Color color);

// Gives the window its icon. Nothing on screen waits for it, so the program sets it once
// the first frame is up; a failure is logged and the window keeps the desktop's icon.
void set_window_icon(Renderer& renderer);

// The window's size in points; SdlError (logged to the platform log) without a window.
Result<platform::Size> get_window_size(const Renderer& renderer);

// The platform library's error log (not the program's log): `message` or "Unknown".
void log_sdl_error(std::string_view message);

// Uploads RGBA `bytes` into a region of one mip level of `texture` through a transfer
// buffer and a command buffer of its own, submitted at once. SdlError (logged).
Status upload_pixels(platform::GpuDevice& device, platform::GpuTexture texture, platform::PixelRect region,
                     std::span<const std::uint8_t> bytes, std::uint32_t level = 0);

namespace detail {
// begin_frame with the last frame's blink clip in force, for the blink's quads alone;
// false (and no frame begun) when there is nothing to repeat.
Result<bool> begin_repeated_frame(Renderer& renderer);
// The frame's record made of the last one's with the blink's new quads in place of its
// own, then end_frame's work on it: a region redrawn from its own quads never fills the
// batches with the rest of the frame, a frame drawn whole fills them from the record.
Status end_repeated_frame(Renderer& renderer);
}  // namespace detail

template <typename DrawBlink>
Result<bool> repeat_frame(Renderer& renderer, DrawBlink&& draw_blink) {
  BH_TRY_ASSIGN(const bool begun, detail::begin_repeated_frame(renderer));
  if (!begun) return false;
  draw_blink();
  BH_TRY(detail::end_repeated_frame(renderer));
  return true;
}

}  // namespace bh::render
