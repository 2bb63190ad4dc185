#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "assets/assets.h"
#include "io/config_home.h"
#include "io/io.h"
#include "io/log.h"
#include "io/thread.h"
#include "platform/image.h"
#include "platform/platform.h"
#include "render/atlas.h"
#include "render/program_cache.h"
#include "render/shaders.h"

namespace bh::render {

using platform::GpuCommandBuffer;
using platform::GpuSampler;
using platform::GpuTexture;
using platform::PixelRect;

void log_sdl_error(std::string_view message) { platform::log_platform_error(message); }

namespace {

using io::LogScope;

// Logs the platform's text for the last failure and passes the error on.
Failure platform_failure(Error error = Error::SdlError) {
  log_sdl_error(platform::last_error());
  return fail(error);
}

}  // namespace

Status upload_pixels(platform::GpuDevice& device, GpuTexture texture, PixelRect region,
                     std::span<const std::uint8_t> bytes, std::uint32_t level) {
  auto transfer = device.create_transfer_buffer(static_cast<std::uint32_t>(bytes.size()));
  if (!transfer) return platform_failure(transfer.error());
  auto mapped = device.map_transfer_buffer(*transfer, false);
  if (!mapped) {
    device.release_transfer_buffer(*transfer);
    return platform_failure();
  }
  std::memcpy(*mapped, bytes.data(), bytes.size());
  device.unmap_transfer_buffer(*transfer);
  auto commands = device.acquire_command_buffer();
  if (!commands) {
    device.release_transfer_buffer(*transfer);
    return platform_failure();
  }
  device.begin_copy_pass(*commands);
  device.upload_to_texture(*commands, *transfer, 0, texture, region, level);
  device.end_copy_pass(*commands);
  const Status submitted = device.submit(*commands);
  device.release_transfer_buffer(*transfer);
  if (!submitted) return platform_failure();
  return {};
}

namespace {

// The next mip level of a square RGBA image: each pixel the mean of a 2 x 2 block.
std::vector<std::uint8_t> half_size(const std::vector<std::uint8_t>& image, std::uint32_t side) {
  const std::uint32_t half = side / 2;
  std::vector<std::uint8_t> out(std::size_t(half) * half * 4);
  for (std::uint32_t y = 0; y < half; ++y) {
    for (std::uint32_t x = 0; x < half; ++x) {
      for (std::uint32_t c = 0; c < 4; ++c) {
        const auto at = [&](std::uint32_t px, std::uint32_t py) {
          return static_cast<std::uint32_t>(image[(std::size_t(py) * side + px) * 4 + c]);
        };
        const std::uint32_t sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                                  at(2 * x + 1, 2 * y + 1);
        out[(std::size_t(y) * half + x) * 4 + c] = static_cast<std::uint8_t>((sum + 2) / 4);
      }
    }
  }
  return out;
}

}  // namespace

Result<IconSheet> prepare_icon_sheet() {
  std::vector<platform::Image> images;
  images.reserve(ICON_COUNT);
  std::uint64_t area = 0;
  for (std::size_t i = 0; i < ICON_COUNT; ++i) {
    auto image = platform::decode_png(assets::icon_png(i));
    if (!image) {
      io::log_error(LogScope::render, "icon {} decode failed: {}", i, error_name(image.error()));
      return fail(Error::SdlError);
    }
    area += std::uint64_t(image->width) * image->height;
    images.push_back(std::move(image).value());
  }
  IconSheet sheet;
  std::uint32_t side = 64;
  while (std::uint64_t(side) * side < 2 * area) side *= 2;
  sheet.side = side;

  std::vector<std::uint8_t> pixels(std::size_t(side) * side * 4, 0);
  std::uint32_t x = 0, y = 0, shelf_height = 0;
  for (std::size_t i = 0; i < ICON_COUNT; ++i) {
    const platform::Image& image = images[i];
    if (x + image.width > side) {
      x = 0;
      y += shelf_height;
      shelf_height = image.height;
    } else {
      shelf_height = std::max(shelf_height, image.height);
    }
    if (y + image.height > side) return fail(Error::AtlasFull);
    for (std::uint32_t row = 0; row < image.height; ++row) {
      std::memcpy(&pixels[(std::size_t(y + row) * side + x) * 4], &image.rgba[std::size_t(row) * image.width * 4],
                  std::size_t(image.width) * 4);
    }
    const float s = static_cast<float>(side);
    sheet.icons[i] = IconRecord{x / s, y / s, image.width / s, image.height / s, image.width, image.height};
    x += image.width;
  }
  for (std::uint32_t level_side = side;; level_side /= 2) {
    std::vector<std::uint8_t> next = level_side == 1 ? std::vector<std::uint8_t>{} : half_size(pixels, level_side);
    sheet.levels.push_back(std::move(pixels));
    if (level_side == 1) break;
    pixels = std::move(next);
  }
  return sheet;
}

namespace {

Status install_icon_sheet(Renderer& renderer, const IconSheet& sheet) {
  platform::GpuDevice& device = *renderer.device;
  // A filtering sampler that blends the levels: a nearest-pixel one would drop most of
  // each stroke.
  // Every level goes in as the texture is made: uploads after it would clear each level
  // first and copy it twice more on the way.
  std::vector<std::span<const std::uint8_t>> mip_levels(sheet.levels.begin() + 1, sheet.levels.end());
  auto texture = device.create_texture({sheet.side, sheet.side, true, sheet.levels.front(), mip_levels});
  if (!texture) return platform_failure();
  renderer.icon_texture = *texture;
  auto sampler = device.create_sampler({platform::Filter::linear, true});
  if (!sampler) return platform_failure();
  renderer.icon_sampler = *sampler;
  renderer.icons = sheet.icons;
  return {};
}

// One pipeline of the quad vertex shader and a fragment shader.
Result<platform::GpuPipeline> make_pipeline(platform::GpuDevice& device, platform::GpuShader vertex,
                                            platform::GpuShader fragment, bool blend) {
  platform::PipelineDesc desc;
  desc.vertex_shader = vertex;
  desc.fragment_shader = fragment;
  desc.instance_stride = sizeof(QuadInstance);
  desc.attributes = QUAD_ATTRIBUTES;
  desc.uniform_names = {"u_world", "u_ui"};
  desc.sampler_name = "u_texture";
  desc.blend = blend;
  auto pipeline = device.create_pipeline(desc);
  if (!pipeline) {
    const std::string text = platform::last_error();
    log_sdl_error(text);
    io::log_error(LogScope::render, "createGraphicsPipeline failed: {}: {}", error_name(Error::SdlError), text);
    return fail(Error::SdlError);
  }
  return *pipeline;
}

Status build_pipelines(Renderer& renderer) {
  platform::GpuDevice& device = *renderer.device;
  auto vertex = device.create_shader(platform::ShaderStage::vertex, QUAD_VERTEX_SHADER);
  if (!vertex) {
    io::log_error(LogScope::render, "vertex shader load failed: {}: {}", error_name(vertex.error()),
                  platform::last_error());
    return fail(vertex.error());
  }
  // Each fragment shader is compiled once: the opaque and the blended solid pipelines
  // differ only in blending, so the device can give them one program.
  const std::string_view sources[] = {QUAD_SOLID_FRAGMENT_SHADER, QUAD_TEXTURED_FRAGMENT_SHADER, QUAD_FRAGMENT_SHADER};
  constexpr std::size_t SOURCE_OF[QUAD_PIPELINE_COUNT] = {0, 0, 1, 2};
  platform::GpuShader fragments[std::size(sources)] = {};
  Status made;
  for (std::size_t i = 0; i < std::size(sources) && made; ++i) {
    auto fragment = device.create_shader(platform::ShaderStage::fragment, sources[i]);
    if (fragment) {
      fragments[i] = *fragment;
      continue;
    }
    io::log_error(LogScope::render, "fragment shader load failed: {}: {}", error_name(fragment.error()),
                  platform::last_error());
    made = fail(fragment.error());
  }
  for (std::size_t i = 0; i < QUAD_PIPELINE_COUNT && made; ++i) {
    const bool blend = static_cast<QuadPipeline>(i) != QuadPipeline::opaque;
    Result<platform::GpuPipeline> pipeline = make_pipeline(device, *vertex, fragments[SOURCE_OF[i]], blend);
    if (pipeline) {
      renderer.pipelines[i] = *pipeline;
    } else {
      made = fail(pipeline.error());
    }
  }
  // The pipelines keep what they need of the shaders.
  for (platform::GpuShader fragment : fragments) device.release_shader(fragment);
  device.release_shader(*vertex);
  return made;
}

Status build_white_texture(Renderer& renderer) {
  platform::GpuDevice& device = *renderer.device;
  auto texture = device.create_texture({1, 1, false, {}});
  if (!texture) return platform_failure();
  renderer.white_texture = *texture;
  auto sampler = device.create_sampler({});
  if (!sampler) return platform_failure();
  renderer.default_sampler = *sampler;
  static constexpr std::uint8_t WHITE[4] = {255, 255, 255, 255};
  return upload_pixels(device, renderer.white_texture, {0, 0, 1, 1}, WHITE);
}

}  // namespace

Renderer::~Renderer() {
  if (!device) return;
  // Atlases release their textures through the device, so they go first.
  for (auto& atlas : atlases) atlas.reset();
  for (QuadBatch& batch : batches) {
    device->release_buffer(batch.buffer);
    device->release_transfer_buffer(batch.transfer_buffer);
    if (batch.spare_transfer_buffer) device->release_transfer_buffer(batch.spare_transfer_buffer);
  }
  batches.clear();
  device->release_buffer(region_clear.buffer);
  device->release_transfer_buffer(region_clear.transfer_buffer);
  device->release_buffer(region_quads.buffer);
  device->release_transfer_buffer(region_quads.transfer_buffer);
  device->release_texture(icon_texture);
  device->release_sampler(icon_sampler);
  device->release_texture(white_texture);
  device->release_sampler(default_sampler);
  for (platform::GpuPipeline pipeline : pipelines) device->release_pipeline(pipeline);
  device.reset();  // the device goes before the window it draws into
  window.reset();
}

Result<std::unique_ptr<Renderer>> renderer_init_with_device(std::unique_ptr<platform::GpuDevice> device,
                                                            std::unique_ptr<platform::Window> window,
                                                            float display_scale, const IconSheetSource& icons) {
  auto renderer = std::make_unique<Renderer>();
  renderer->device = std::move(device);
  renderer->window = std::move(window);
  // A device that compiles on a worker goes on with it while the textures are made and
  // the first frame is built; the pipelines are made when that frame is drawn.
  renderer->pipelines_pending = renderer->device->prepare_programs(QUAD_PROGRAMS);
  if (!renderer->pipelines_pending) BH_TRY(build_pipelines(*renderer));
  BH_TRY(build_white_texture(*renderer));
  BH_TRY_ASSIGN(const IconSheet sheet, icons ? icons() : prepare_icon_sheet());
  BH_TRY(install_icon_sheet(*renderer, sheet));
  if (!(display_scale > 0)) {
    log_sdl_error(platform::last_error());
    display_scale = 1.0f;
  }
  renderer->display_scale = display_scale;
  return renderer;
}

Result<std::unique_ptr<Renderer>> renderer_init(std::uint32_t width, std::uint32_t height,
                                                std::optional<platform::ScreenPoint> position,
                                                const IconSheetSource& icons) {
  auto window = platform::Window::create("Brackenhall", static_cast<std::int32_t>(width),
                                         static_cast<std::int32_t>(height), position);
  if (!window) return platform_failure();
  auto device = platform::create_gpu_device(**window);
  if (!device) return platform_failure();
  // The compiler starts on its worker before anything else is asked of the device; with
  // a cache folder the worker loads the programs a start before it kept there.
  std::shared_ptr<platform::ProgramBinaryStore> store;
  if (std::optional<std::string> folder = io::cache_dir()) {
    store = std::make_shared<ProgramCacheFolder>(io::system_io(), std::move(*folder));
  }
  (void)(*device)->prepare_programs(QUAD_PROGRAMS, std::move(store));

  platform::log_platform_info("PresentMode: vsync");
  io::log_info(LogScope::render, "gpu driver={} swapchain_format={}", (*device)->driver_name(),
               (*device)->swapchain_format_name());
  const float scale = (*window)->display_scale();
  return renderer_init_with_device(std::move(device).value(), std::move(window).value(), scale, icons);
}

Status complete_pipelines(Renderer& renderer) {
  if (renderer.pipeline_failure) return fail(*renderer.pipeline_failure);
  if (!renderer.pipelines_pending) return {};
  renderer.pipelines_pending = false;
  Status made = build_pipelines(renderer);
  if (!made) renderer.pipeline_failure = made.error();
  return made;
}

Status begin_frame(Renderer& renderer) {
  if (renderer.in_frame) return fail(Error::FrameAlreadyStarted);
  platform::GpuDevice& device = *renderer.device;
  auto commands = device.acquire_command_buffer();
  if (!commands) return platform_failure();
  auto swapchain = device.acquire_swapchain_texture(*commands);
  if (!swapchain) {
    (void)device.submit(*commands);
    return platform_failure();
  }
  renderer.in_frame = true;
  renderer.failure.reset();
  renderer.frame_command_buffer = *commands;
  renderer.swapchain = *swapchain;
  renderer.current_batch = 0;
  for (QuadBatch& batch : renderer.batches) {
    batch.count = 0;
    batch.mapped = false;
    batch.mapped_data = nullptr;
    batch.stretches.clear();
  }
  renderer.draw_commands.clear();
  renderer.run_start = 0;
  renderer.clip.reset();
  renderer.blink_open.reset();
  renderer.blink_span.reset();
  return {};
}

namespace {

// The quads pushed so far this frame: batches fill in the order quads come, and every
// batch past the current one is still empty.
std::size_t pushed_quads(const Renderer& renderer) noexcept {
  std::size_t pushed = 0;
  const std::size_t used = std::min(renderer.current_batch + 1, renderer.batches.size());
  for (std::size_t i = 0; i < used; ++i) pushed += renderer.batches[i].count;
  return pushed;
}

}  // namespace

void begin_blink_quads(Renderer& renderer) {
  renderer.blink_open = BlinkSpan{pushed_quads(renderer), 0, renderer.clip};
}

void end_blink_quads(Renderer& renderer) {
  if (!renderer.blink_open) return;
  BlinkSpan span = *renderer.blink_open;
  renderer.blink_open.reset();
  span.count = pushed_quads(renderer) - span.first;
  renderer.blink_span = span;
}

bool can_repeat_frame(const Renderer& renderer) noexcept {
  const FrameContents& last = renderer.previous_frame;
  return last.valid && last.repeatable && last.blink.has_value() && !renderer.in_frame;
}

namespace {

// The textures atlases outgrew while the frame was built; its quads are drawn or dropped.
void release_outgrown_atlas_textures(Renderer& renderer) {
  for (const std::unique_ptr<GlyphAtlas>& atlas : renderer.atlases) {
    if (atlas) release_outgrown_textures(*atlas);
  }
}

}  // namespace

void abandon_frame(Renderer& renderer) {
  if (!renderer.in_frame) return;
  release_outgrown_atlas_textures(renderer);
  for (QuadBatch& batch : renderer.batches) {
    if (batch.mapped) renderer.device->unmap_transfer_buffer(batch.transfer_buffer);
    batch.mapped = false;
    batch.mapped_data = nullptr;
    batch.count = 0;
    batch.stretches.clear();
  }
  renderer.draw_commands.clear();
  renderer.frame_command_buffer = {};
  renderer.swapchain = {};
  renderer.in_frame = false;
  renderer.failure.reset();
}

void redraw_whole_next_frame(Renderer& renderer) noexcept { renderer.previous_frame.valid = false; }

namespace detail {

namespace {

// Moves a full, mapped batch to a transfer buffer of twice its quads (at most
// QUADS_PER_BATCH), its quads copied over; the batch keeps that size from then on. False,
// with the failure noted, when the buffer cannot be had.
bool grow_batch(Renderer& renderer, QuadBatch& batch) {
  platform::GpuDevice& device = *renderer.device;
  const std::uint32_t capacity = std::min(batch.capacity * 2, QUADS_PER_BATCH);
  auto transfer = device.create_transfer_buffer(capacity * static_cast<std::uint32_t>(sizeof(QuadInstance)));
  if (!transfer) {
    note_failure(renderer, platform_failure().error);
    return false;
  }
  // Cycling: a previous frame's upload from it may still be in flight.
  auto mapped = device.map_transfer_buffer(*transfer, true);
  if (!mapped) {
    device.release_transfer_buffer(*transfer);
    log_sdl_error(platform::last_error());
    platform::log_platform_error(std::string("Could not mapTransferBuffer: ") +
                                 std::string(error_name(Error::SdlError)));
    note_failure(renderer, Error::TransferBufferError);
    return false;
  }
  auto* grown = reinterpret_cast<QuadInstance*>(*mapped);
  std::memcpy(grown, batch.mapped_data, std::size_t(batch.count) * sizeof(QuadInstance));
  device.unmap_transfer_buffer(batch.transfer_buffer);
  device.release_transfer_buffer(batch.transfer_buffer);
  batch.transfer_buffer = *transfer;
  batch.capacity = capacity;
  batch.mapped_data = grown;
  return true;
}

}  // namespace

void push_quad_slow(Renderer& renderer, GpuTexture texture, GpuSampler sampler, const QuadInstance& quad) {
  // After a failure the frame is given up whatever else it draws: nothing more is made,
  // mapped or logged for it.
  if (renderer.failure) return;
  platform::GpuDevice& device = *renderer.device;
  QuadBatch* batch = nullptr;
  if (renderer.current_batch < renderer.batches.size()) {
    QuadBatch& current = renderer.batches[renderer.current_batch];
    if (current.count < QUADS_PER_BATCH) batch = &current;
  }
  if (batch != nullptr && batch->mapped && batch->count == batch->capacity) {
    if (!grow_batch(renderer, *batch)) return;
  }
  if (batch == nullptr) {
    // Moving on from an existing batch (or from the end of the list) takes the next one.
    if (renderer.current_batch < renderer.batches.size()) ++renderer.current_batch;
    if (renderer.current_batch >= renderer.batches.size()) {
      QuadBatch fresh;
      auto transfer = device.create_transfer_buffer(FIRST_BATCH_QUADS * static_cast<std::uint32_t>(sizeof(QuadInstance)));
      if (!transfer) {
        note_failure(renderer, platform_failure().error);
        return;
      }
      auto buffer = device.create_buffer(BATCH_BYTES);
      if (!buffer) {
        device.release_transfer_buffer(*transfer);
        note_failure(renderer, platform_failure().error);
        return;
      }
      fresh.transfer_buffer = *transfer;
      fresh.capacity = FIRST_BATCH_QUADS;
      fresh.buffer = *buffer;
      renderer.batches.push_back(fresh);
      renderer.current_batch = renderer.batches.size() - 1;
    }
    batch = &renderer.batches[renderer.current_batch];
  }
  if (!batch->mapped) {
    // Cycling: the previous frame's upload from this transfer buffer may still be in flight.
    auto mapped = device.map_transfer_buffer(batch->transfer_buffer, true);
    if (!mapped) {
      log_sdl_error(platform::last_error());
      platform::log_platform_error(std::string("Could not mapTransferBuffer: ") +
                                   std::string(error_name(Error::SdlError)));
      note_failure(renderer, Error::TransferBufferError);
      return;
    }
    batch->mapped_data = reinterpret_cast<QuadInstance*>(*mapped);
    batch->mapped = true;
  }
  append_quad(*batch, quad, texture, sampler);
}

}  // namespace detail

void begin_draw_command(Renderer& renderer) {
  std::size_t end = renderer.current_batch;
  if (end < renderer.batches.size() && renderer.batches[end].count > 0) ++end;
  if (end > renderer.run_start) renderer.draw_commands.push_back({renderer.run_start, end, renderer.clip});
}

void set_clip(Renderer& renderer, std::optional<ClipRect> clip) {
  // The same clip again changes nothing: the open run goes on in the open batch.
  if (clip == renderer.clip) return;
  begin_draw_command(renderer);
  renderer.clip = clip;
  if (renderer.current_batch < renderer.batches.size() && renderer.batches[renderer.current_batch].count > 0) {
    renderer.run_start = renderer.current_batch + 1;
    renderer.current_batch = renderer.run_start;
  } else {
    renderer.run_start = renderer.current_batch;
  }
}

namespace {

// The quads of the frame in the order they were pushed, with their textures and clips.
// They are drawn in another order only where quads share no pixel, so the picture is the
// one this order gives; and a quad that changes from frame to frame (a caret that fades)
// keeps its place here even where it joins another draw in one frame and not the next.
void record_quads(const Renderer& renderer, FrameContents& record) {
  record.image = renderer.swapchain;
  record.scale = renderer.display_scale;
  record.clear = renderer.clear_color;
  record.valid = true;
  record.blink = renderer.blink_span;
  // An atlas that outgrew a texture this frame releases it once the frame is drawn, and
  // some of the frame's quads may still name it.
  record.repeatable = std::none_of(renderer.atlases.begin(), renderer.atlases.end(),
                                   [](const std::unique_ptr<GlyphAtlas>& atlas) { return atlas && !atlas->outgrown.empty(); });
  const auto recorded_count = [&](std::size_t index) -> std::size_t {
    if (index >= renderer.batches.size()) return 0;
    const QuadBatch& batch = renderer.batches[index];
    if (!batch.mapped || batch.stretches.empty() || batch.count <= batch.stretches.front().first) return 0;
    return batch.count - batch.stretches.front().first;
  };
  // The record is sized once and filled in place: a frame of glyphs holds tens of
  // thousands of quads, and growing it quad by quad cost more than the frame's batching.
  // Its storage is kept from frame to frame (the record and the one before swap), so
  // resizing constructs only what the last frame did not have.
  std::size_t total = 0;
  for (const DrawCommand& command : renderer.draw_commands) {
    for (std::uint64_t i = command.first_batch; i < command.end_batch; ++i) total += recorded_count(i);
  }
  if (renderer.draw_commands.empty()) {
    for (std::size_t i = 0; i <= renderer.current_batch; ++i) total += recorded_count(i);
  }
  record.quads.resize(total);
  DrawnQuad* out = record.quads.data();
  const auto add_batch = [&](std::size_t index, const std::optional<ClipRect>& clip) {
    if (recorded_count(index) == 0) return;
    const QuadBatch& batch = renderer.batches[index];
    for (std::size_t k = 0; k < batch.stretches.size(); ++k) {
      const QuadStretch& stretch = batch.stretches[k];
      const std::uint32_t end = k + 1 < batch.stretches.size() ? batch.stretches[k + 1].first : batch.count;
      const std::uint32_t texture = stretch.texture.id;
      const std::uint32_t sampler = stretch.sampler.id;
      for (std::uint32_t i = stretch.first; i < end; ++i, ++out) {
        out->quad = batch.mapped_data[i];
        out->texture = texture;
        out->sampler = sampler;
        out->clip = clip;
      }
    }
  };
  for (const DrawCommand& command : renderer.draw_commands) {
    for (std::uint64_t i = command.first_batch; i < command.end_batch; ++i) add_batch(i, command.clip);
  }
  if (renderer.draw_commands.empty()) {
    for (std::size_t i = 0; i <= renderer.current_batch; ++i) add_batch(i, std::nullopt);
  }
}

// The record of a frame as end_frame makes it. Two things read it: the damage against the
// next frame, on a device that keeps its image, and a repeat of a frame with a blink. A
// frame with neither is left unrecorded, marked as nothing to compare with or repeat (its
// storage kept for the next): copying a frame of text quad by quad is no small part of it.
void record_frame(const Renderer& renderer, FrameContents& record) {
  if (!renderer.device->keeps_images() && !renderer.blink_span) {
    record.valid = false;
    record.blink.reset();
    record.repeatable = false;
    return;
  }
  record_quads(renderer, record);
}

// Draws the batch's stretches in the order planned for them, its quads gathered into the
// spare transfer buffer, or, when that cannot be had, through a copy back into their own.
void gather_stretches(Renderer& renderer, QuadBatch& batch) {
  StretchOrder& work = renderer.stretch_order;
  const std::span<const QuadInstance> quads{batch.mapped_data, batch.count};
  if (!plan_stretch_order(quads, batch.stretches, renderer.display_scale, work)) return;
  platform::GpuDevice& device = *renderer.device;
  if (batch.spare_transfer_buffer && batch.spare_capacity < batch.capacity) {
    device.release_transfer_buffer(batch.spare_transfer_buffer);
    batch.spare_transfer_buffer = {};
    batch.spare_capacity = 0;
  }
  if (!batch.spare_transfer_buffer) {
    if (auto made = device.create_transfer_buffer(batch.capacity * static_cast<std::uint32_t>(sizeof(QuadInstance)))) {
      batch.spare_transfer_buffer = *made;
      batch.spare_capacity = batch.capacity;
    }
  }
  QuadInstance* gathered = nullptr;
  if (batch.spare_transfer_buffer) {
    // Cycling: the previous frame's upload from it may still be in flight.
    if (auto mapped = device.map_transfer_buffer(batch.spare_transfer_buffer, true)) {
      gathered = reinterpret_cast<QuadInstance*>(*mapped);
    }
  }
  if (gathered == nullptr) {
    work.quads.assign(quads.begin(), quads.end());
    apply_stretch_order(work.quads, batch.mapped_data, batch.stretches, work);
    return;
  }
  apply_stretch_order(quads, gathered, batch.stretches, work);
  device.unmap_transfer_buffer(batch.transfer_buffer);
  std::swap(batch.transfer_buffer, batch.spare_transfer_buffer);
  std::swap(batch.capacity, batch.spare_capacity);
  batch.mapped_data = gathered;
}

// Fills the region-clear batch with an opaque quad of the clear colour over each of
// `regions` (pixels), made the first time it is needed. False when its buffers cannot be
// had.
bool prepare_region_clear(Renderer& renderer, std::span<const PixelRect> regions, GpuCommandBuffer commands) {
  platform::GpuDevice& device = *renderer.device;
  QuadBatch& batch = renderer.region_clear;
  constexpr auto BYTES = 2 * static_cast<std::uint32_t>(sizeof(QuadInstance));
  if (!batch.buffer) {
    auto transfer = device.create_transfer_buffer(BYTES);
    if (!transfer) return false;
    auto buffer = device.create_buffer(BYTES);
    if (!buffer) {
      device.release_transfer_buffer(*transfer);
      return false;
    }
    batch.transfer_buffer = *transfer;
    batch.buffer = *buffer;
  }
  auto mapped = device.map_transfer_buffer(batch.transfer_buffer, true);
  if (!mapped) return false;
  const float scale = renderer.display_scale;
  const std::size_t count = std::min<std::size_t>(regions.size(), 2);
  for (std::size_t i = 0; i < count; ++i) {
    const PixelRect& region = regions[i];
    QuadInstance quad;
    quad.position[0] = static_cast<float>(region.x) / scale;
    quad.position[1] = static_cast<float>(region.y) / scale;
    quad.scale[0] = static_cast<float>(region.width) / scale;
    quad.scale[1] = static_cast<float>(region.height) / scale;
    quad.mode_data = mode_data(QuadMode::solid);
    quad.color = renderer.clear_color;
    std::memcpy(static_cast<std::byte*>(*mapped) + i * sizeof quad, &quad, sizeof quad);
  }
  device.unmap_transfer_buffer(batch.transfer_buffer);
  device.upload_to_buffer(commands, batch.transfer_buffer, 0, batch.buffer,
                          static_cast<std::uint32_t>(count * sizeof(QuadInstance)), true);
  return true;
}

// Adds, from the frame as recorded, the quads that can touch `region` to the selection,
// in their order, in runs drawn in that region. False when more than REGION_QUADS are.
bool select_region_quads_of(Renderer& renderer, const PixelRect& region, std::uint8_t index) {
  const std::size_t runs_before = renderer.region_runs.size();
  for (const DrawnQuad& drawn : renderer.frame_record.quads) {
    if (!quad_touches(drawn, renderer.display_scale, region)) continue;
    if (renderer.region_selection.size() >= REGION_QUADS) return false;
    const QuadPipeline pipeline = pipeline_for(drawn.quad);
    const GpuTexture texture = samples_texture(drawn.quad) ? GpuTexture{drawn.texture} : GpuTexture{};
    const GpuSampler sampler = samples_texture(drawn.quad) ? GpuSampler{drawn.sampler} : GpuSampler{};
    const auto at = static_cast<std::uint32_t>(renderer.region_selection.size());
    RegionRun* last = renderer.region_runs.size() == runs_before ? nullptr : &renderer.region_runs.back();
    if (last == nullptr || last->clip != drawn.clip || last->pipeline != pipeline || last->texture != texture ||
        last->sampler != sampler) {
      renderer.region_runs.push_back({at, 0, drawn.clip, pipeline, texture, sampler, index});
      last = &renderer.region_runs.back();
    }
    ++last->count;
    renderer.region_selection.push_back(drawn.quad);
  }
  return true;
}

// Picks, from the frame as recorded, the quads that can touch each of `regions`, region
// by region and in their order, and splits them into runs. False when more than
// REGION_QUADS do.
bool select_region_quads(Renderer& renderer, std::span<const PixelRect> regions) {
  renderer.region_selection.clear();
  renderer.region_runs.clear();
  for (std::size_t r = 0; r < regions.size(); ++r) {
    if (!select_region_quads_of(renderer, regions[r], static_cast<std::uint8_t>(r))) return false;
  }
  return true;
}

// Uploads the selected quads into the region's batch, made the first time it is needed.
// False when its buffers cannot be had.
bool upload_region_quads(Renderer& renderer, GpuCommandBuffer commands) {
  platform::GpuDevice& device = *renderer.device;
  QuadBatch& batch = renderer.region_quads;
  constexpr auto BYTES = REGION_QUADS * static_cast<std::uint32_t>(sizeof(QuadInstance));
  if (!batch.buffer) {
    auto transfer = device.create_transfer_buffer(BYTES);
    if (!transfer) return false;
    auto buffer = device.create_buffer(BYTES);
    if (!buffer) {
      device.release_transfer_buffer(*transfer);
      return false;
    }
    batch.transfer_buffer = *transfer;
    batch.buffer = *buffer;
  }
  if (renderer.region_selection.empty()) return true;
  auto mapped = device.map_transfer_buffer(batch.transfer_buffer, true);
  if (!mapped) return false;
  const auto bytes = static_cast<std::uint32_t>(renderer.region_selection.size() * sizeof(QuadInstance));
  std::memcpy(*mapped, renderer.region_selection.data(), bytes);
  device.unmap_transfer_buffer(batch.transfer_buffer);
  device.upload_to_buffer(commands, batch.transfer_buffer, 0, batch.buffer, bytes, true);
  return true;
}

}  // namespace

namespace {

// Fills the batches again from the frame as recorded, in its order and clips: a repeated
// frame that is drawn whole rather than from its region's quads.
void refill_batches(Renderer& renderer) {
  for (QuadBatch& batch : renderer.batches) {
    batch.count = 0;
    batch.stretches.clear();
  }
  renderer.current_batch = 0;
  renderer.draw_commands.clear();
  renderer.run_start = 0;
  renderer.clip.reset();
  for (const DrawnQuad& drawn : renderer.frame_record.quads) {
    set_clip(renderer, drawn.clip);
    push_quad(renderer, GpuTexture{drawn.texture}, GpuSampler{drawn.sampler}, drawn.quad);
  }
  begin_draw_command(renderer);
}

// end_frame, for a frame whose record is made already (`recorded`: a repeated frame,
// whose batches hold only its blink's quads until they are filled again).
// A frame that redraws at least this part of the image (one in four) holds the
// background work until it is out.
constexpr std::int64_t HOLDING_REDRAW_PART = 4;

Status finish_frame(Renderer& renderer, bool recorded) {
  if (!renderer.in_frame) return fail(Error::NotInFrame);
  // The one place a failure met while drawing is looked at: the frame is given up as it
  // would have been at the draw that failed.
  if (renderer.failure) {
    const Error failed = *renderer.failure;
    abandon_frame(renderer);
    return fail(failed);
  }
  if (Status pipelines = complete_pipelines(renderer); !pipelines) {
    abandon_frame(renderer);
    return pipelines;
  }
  platform::GpuDevice& device = *renderer.device;
  const GpuCommandBuffer commands = renderer.frame_command_buffer;
  begin_draw_command(renderer);

  const PixelRect full{0, 0, renderer.swapchain.width, renderer.swapchain.height};
  // On an image that still shows the last frame only what changed is drawn again.
  PixelRect redrawn = full;
  const bool keeps = device.keeps_images();
  if (!recorded) record_frame(renderer, renderer.frame_record);
  // One region, or two apart: each is redrawn as a whole frame would draw it, every quad
  // that touches it in order under its scissor, so each comes out right on its own.
  FrameDamage damage;
  damage.regions[0] = full;
  damage.count = 1;
  if (keeps && device.previous_image_kept()) {
    damage = frame_damage_regions(renderer.previous_frame, renderer.frame_record, device.redraw_grid());
    redrawn = damage.bounds;
    if (damage.count == 0) {
      damage.regions[0] = redrawn;
      damage.count = 1;
    }
  }
  // A frame that draws much of the window again (a line that wraps and moves the text
  // below it, a save's rewrite, the whole image) has the cores to itself until it is out:
  // the background work steps aside (io::FrameHold). A typed key's few pixels do not hold
  // it up.
  std::int64_t drawn_px = 0;
  for (std::size_t i = 0; i < damage.count; ++i) drawn_px += std::int64_t{damage.regions[i].width} * damage.regions[i].height;
  std::optional<io::FrameHold> hold;
  if (drawn_px * HOLDING_REDRAW_PART >= std::int64_t{full.width} * full.height) hold.emplace();
  // Two regions whose union is the whole image still leave what lies between them.
  const auto whole_image = [&] { return damage.count == 1 && damage.regions[0] == full; };
  // A frame that changed nothing draws nothing, so its draws need no gathering; nor does
  // a region drawn from its own quads.
  bool from_region = keeps && !is_empty(redrawn) && !whole_image() &&
                     select_region_quads(renderer, std::span<const PixelRect>(damage.regions, damage.count));
  if (!from_region && damage.count == 2) {
    // Too many quads to draw from the regions' own: the frame's batches are drawn over
    // their union, cut by its scissor.
    damage.regions[0] = redrawn;
    damage.count = 1;
  }
  if (recorded && !from_region) {
    refill_batches(renderer);
    if (renderer.failure) {
      const Error failed = *renderer.failure;
      abandon_frame(renderer);
      return fail(failed);
    }
  }
  std::size_t used = std::min(renderer.current_batch + 1, renderer.batches.size());
  for (std::size_t i = 0; i < used && !is_empty(redrawn) && !from_region; ++i) {
    QuadBatch& batch = renderer.batches[i];
    if (batch.mapped && batch.count > 0) gather_stretches(renderer, batch);
  }
  device.begin_copy_pass(commands);
  // A device that keeps its images has every frame's region, the whole image included,
  // painted by a quad of the clear colour rather than cleared: a rasteriser may fill a
  // tile that began with a clear differently (rounding a colour apart) from one that
  // began with what the last frame left, and a redrawn region must come out as a whole
  // frame does. Without that quad the frame is drawn whole and cleared.
  bool over = keeps && (is_empty(redrawn) || prepare_region_clear(renderer, std::span<const PixelRect>(
                                                                               damage.regions, damage.count),
                                                                           commands));
  if (!over) {
    redrawn = full;
    damage.regions[0] = full;
    damage.count = 1;
  }
  const bool selected = from_region;
  from_region = from_region && over && !whole_image() && upload_region_quads(renderer, commands);
  if (!from_region && damage.count == 2) {
    // Drawn from the frame's batches after all, over the union: its clear quad replaces
    // the regions' (the copy of a later upload is the one the draws read).
    damage.regions[0] = redrawn;
    damage.count = 1;
    over = prepare_region_clear(renderer, std::span<const PixelRect>(damage.regions, 1), commands);
    if (!over) {
      redrawn = full;
      damage.regions[0] = full;
    }
  }
  const bool partial = !whole_image();
  if (recorded && selected && !from_region) {
    // The region's own quads could not be had after all: the frame is drawn whole.
    refill_batches(renderer);
    used = std::min(renderer.current_batch + 1, renderer.batches.size());
    if (renderer.failure) {
      device.end_copy_pass(commands);
      const Error failed = *renderer.failure;
      abandon_frame(renderer);
      return fail(failed);
    }
  }
  for (std::size_t i = 0; i < used; ++i) {
    QuadBatch& batch = renderer.batches[i];
    if (!batch.mapped || batch.count == 0) continue;
    device.unmap_transfer_buffer(batch.transfer_buffer);
    batch.mapped = false;
    batch.mapped_data = nullptr;
    if (from_region) continue;  // nothing is drawn from it this frame
    device.upload_to_buffer(commands, batch.transfer_buffer, 0, batch.buffer,
                            batch.count * static_cast<std::uint32_t>(sizeof(QuadInstance)), true);
  }
  device.end_copy_pass(commands);

  const Color& clear = renderer.clear_color;
  if (over) {
    device.begin_render_pass_over(commands, std::span<const PixelRect>(damage.regions, damage.count));
  } else {
    device.begin_render_pass(commands, {clear.r, clear.g, clear.b, clear.a});
  }
  device.set_viewport(commands, full);

  // The frame's points lie on the pixels of the image it was acquired with, as its clips
  // and its region do: the window may report another size by now (or already did, while
  // its image still had the size the display gave it), and a frame stretched to that size
  // would be drawn out of place.
  const float scale = renderer.display_scale;
  const float w = std::max(static_cast<float>(renderer.swapchain.width) / scale, 1.0f);
  const float h = std::max(static_cast<float>(renderer.swapchain.height) / scale, 1.0f);
  // Maps x to 2x/w - 1, y to 1 - 2y/h and z to -z; rows of four, as the shader reads them.
  const float projection[16] = {2 / w, 0, 0, 0, 0, -2 / h, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
  // Uniforms belong to the pipeline they were pushed to.
  for (platform::GpuPipeline pipeline : renderer.pipelines) {
    device.bind_pipeline(commands, pipeline);
    device.push_vertex_uniform(commands, 0, std::span<const float, 16>(projection));
    device.push_vertex_uniform(commands, 1, std::span<const float, 16>(projection));
  }
  platform::GpuPipeline bound = renderer.pipelines.back();
  // Solid stretches sample nothing, so they leave whichever texture is bound. The
  // every-mode program declares a texture it never samples (its textured quads take the
  // textured pipeline), but a software rasteriser generates its code anew for each kind
  // of texture and sampler bound to it: it always gets the white texture.
  device.bind_fragment_sampler(commands, renderer.white_texture, renderer.default_sampler);
  GpuTexture bound_texture = renderer.white_texture;
  GpuSampler bound_sampler = renderer.default_sampler;
  // Paints region `index` in the clear colour, the first of what is drawn in it.
  const auto clear_region = [&](std::size_t index) {
    bound = renderer.pipelines[static_cast<std::size_t>(QuadPipeline::opaque)];
    device.bind_pipeline(commands, bound);
    device.set_scissor(commands, damage.regions[index]);
    device.bind_instance_buffer(commands, renderer.region_clear.buffer, static_cast<std::uint32_t>(index));
    device.draw(commands, 6);
  };
  if (over && !is_empty(redrawn) && !from_region) clear_region(0);

  // Draws `count` quads of `buffer` from `first` with the pipeline, binding only what
  // changed since the last draw.
  const auto draw_quads = [&](QuadPipeline pipeline, GpuTexture texture, GpuSampler sampler, platform::GpuBuffer buffer,
                              std::uint32_t first, std::uint32_t count) {
    const platform::GpuPipeline wanted = renderer.pipelines[static_cast<std::size_t>(pipeline)];
    if (wanted != bound) {
      device.bind_pipeline(commands, wanted);
      bound = wanted;
    }
    if (!texture && pipeline == QuadPipeline::any_mode) {
      texture = renderer.white_texture;
      sampler = renderer.default_sampler;
    }
    if (texture && (texture != bound_texture || sampler != bound_sampler)) {
      device.bind_fragment_sampler(commands, texture, sampler);
      bound_texture = texture;
      bound_sampler = sampler;
    }
    device.bind_instance_buffer(commands, buffer, first);
    device.draw(commands, count * 6);
  };
  const auto draw_batch = [&](std::size_t index) {
    if (index >= renderer.batches.size()) return;
    const QuadBatch& batch = renderer.batches[index];
    if (batch.count == 0) return;
    for (std::size_t i = 0; i < batch.stretches.size(); ++i) {
      const QuadStretch& stretch = batch.stretches[i];
      const std::uint32_t end = i + 1 < batch.stretches.size() ? batch.stretches[i + 1].first : batch.count;
      draw_quads(stretch.pipeline, stretch.texture, stretch.sampler, batch.buffer, stretch.first, end - stretch.first);
    }
  };
  // Every scissor stays inside what is redrawn; a run outside it is not drawn at all.
  const auto set_scissor = [&](const PixelRect& scissor) {
    const PixelRect inside = partial ? intersect(scissor, redrawn) : scissor;
    if (is_empty(inside) && partial) return false;
    device.set_scissor(commands, inside);
    return true;
  };
  const auto clip_scissor = [&](const std::optional<ClipRect>& clip) {
    if (!clip) return full;
    const ClipRect& c = *clip;
    return PixelRect{static_cast<std::int32_t>(c.x * scale), static_cast<std::int32_t>(c.y * scale),
                     static_cast<std::int32_t>(c.width * scale), static_cast<std::int32_t>(c.height * scale)};
  };
  if (from_region) {
    // Region by region: its clear quad, then its quads under scissors inside it.
    std::optional<PixelRect> scissor;
    std::optional<std::size_t> region;
    for (const RegionRun& run : renderer.region_runs) {
      if (region != run.region) {
        for (std::size_t next = region ? *region + 1 : 0; next <= run.region; ++next) clear_region(next);
        region = run.region;
        scissor = damage.regions[run.region];
      }
      const PixelRect wanted_scissor = intersect(clip_scissor(run.clip), damage.regions[run.region]);
      if (is_empty(wanted_scissor)) continue;
      if (scissor != wanted_scissor) {
        device.set_scissor(commands, wanted_scissor);
        scissor = wanted_scissor;
      }
      draw_quads(run.pipeline, run.texture, run.sampler, renderer.region_quads.buffer, run.first, run.count);
    }
    for (std::size_t next = region ? *region + 1 : 0; next < damage.count; ++next) clear_region(next);
  }
  for (const DrawCommand& command : renderer.draw_commands) {
    if (from_region) break;
    if (!set_scissor(clip_scissor(command.clip))) continue;
    for (std::uint64_t i = command.first_batch; i < command.end_batch; ++i) draw_batch(i);
  }
  if (!from_region && renderer.draw_commands.empty() && set_scissor(full)) {
    for (std::size_t i = 0; i <= renderer.current_batch; ++i) draw_batch(i);
  }
  device.end_render_pass(commands);

  const Status submitted = device.submit(commands);
  release_outgrown_atlas_textures(renderer);
  renderer.frame_command_buffer = {};
  renderer.swapchain = {};
  renderer.in_frame = false;
  renderer.last_redrawn = redrawn;
  renderer.last_region_count = damage.count;
  if (submitted) {
    std::swap(renderer.previous_frame, renderer.frame_record);
  } else {
    renderer.previous_frame.valid = false;
  }
  if (!submitted) return platform_failure();
  return {};
}

}  // namespace

Status end_frame(Renderer& renderer) { return finish_frame(renderer, false); }

namespace detail {

Result<bool> begin_repeated_frame(Renderer& renderer) {
  if (!can_repeat_frame(renderer)) return false;
  BH_TRY(begin_frame(renderer));
  // A window that changed size meanwhile lays its frame out anew.
  if (renderer.swapchain != renderer.previous_frame.image) {
    abandon_frame(renderer);
    return false;
  }
  // Only the blink's quads go into the batches; the rest of the frame is the last one's
  // record, and goes into them only if the frame is drawn whole.
  set_clip(renderer, renderer.previous_frame.blink->clip);
  return true;
}

Status end_repeated_frame(Renderer& renderer) {
  if (!renderer.in_frame) return fail(Error::NotInFrame);
  begin_draw_command(renderer);
  const FrameContents& last = renderer.previous_frame;
  const BlinkSpan old = *last.blink;
  FrameContents& blink = renderer.blink_record;
  record_quads(renderer, blink);  // the blink's quads alone
  FrameContents& record = renderer.frame_record;
  std::vector<DrawnQuad>& quads = record.quads;
  quads.clear();
  quads.insert(quads.end(), last.quads.begin(), last.quads.begin() + static_cast<std::ptrdiff_t>(old.first));
  quads.insert(quads.end(), blink.quads.begin(), blink.quads.end());
  quads.insert(quads.end(), last.quads.begin() + static_cast<std::ptrdiff_t>(old.first + old.count), last.quads.end());
  record.image = blink.image;
  record.scale = blink.scale;
  record.clear = blink.clear;
  record.valid = true;
  record.repeatable = blink.repeatable;
  record.blink.reset();
  if (renderer.blink_span) record.blink = BlinkSpan{old.first, blink.quads.size(), old.clip};
  return finish_frame(renderer, true);
}

}  // namespace detail

namespace {

bool on_whole_pixels(float value, float scale) noexcept {
  const float pixels = value * scale;
  return pixels == std::floor(pixels);
}

}  // namespace

void draw_rect(Renderer& renderer, float x, float y, float width, float height, float radius, float z, Color color) {
  QuadInstance quad;
  quad.position[0] = x;
  quad.position[1] = y;
  quad.position[2] = z;
  quad.scale[0] = width;
  quad.scale[1] = height;
  const std::uint32_t r = quad_byte(radius);
  // A square rectangle on whole pixels covers them exactly as the rounded box does (its
  // edge smoothing falls between pixels), so it takes the plain mode: the rounded box's
  // distance field per pixel is most of what a software rasteriser spends on a panel.
  const float scale = renderer.display_scale;
  const bool plain = r == 0 && on_whole_pixels(x, scale) && on_whole_pixels(y, scale) &&
                     on_whole_pixels(width, scale) && on_whole_pixels(height, scale);
  quad.mode_data = plain ? mode_data(QuadMode::solid) : mode_data(QuadMode::rounded_box, r, 0);
  quad.color = color;
  push_quad(renderer, {}, {}, quad);
}

void draw_rounded_frame(Renderer& renderer, float x, float y, float width, float height, float radius, float stroke,
                          float z, Color color) {
  QuadInstance quad;
  quad.position[0] = x;
  quad.position[1] = y;
  quad.position[2] = z;
  quad.scale[0] = width;
  quad.scale[1] = height;
  // A stroke that rounds to 0 would fill the box; the thinnest frame is one point.
  quad.mode_data = mode_data(QuadMode::rounded_box, quad_byte(radius), std::max(quad_byte(stroke), 1u));
  quad.color = color;
  push_quad(renderer, {}, {}, quad);
}

void draw_rect_outline(Renderer& renderer, float x, float y, float width, float height, float z, float thickness,
                         Color color) {
  const float sides[4][4] = {
      {x, y, width, thickness},
      {x, y + height - thickness, width, thickness},
      {x, y, thickness, height},
      {x + width - thickness, y, thickness, height},
  };
  for (const auto& side : sides) {
    QuadInstance quad;
    quad.position[0] = side[0];
    quad.position[1] = side[1];
    quad.position[2] = z;
    quad.scale[0] = side[2];
    quad.scale[1] = side[3];
    quad.mode_data = mode_data(QuadMode::solid);
    quad.color = color;
    push_quad(renderer, {}, {}, quad);
  }
}

void draw_shadow(Renderer& renderer, float x, float y, float width, float height, float radius, float blur, float z,
                   Color color) {
  QuadInstance quad;
  quad.position[0] = x;
  quad.position[1] = y;
  quad.position[2] = z;
  quad.scale[0] = width;
  quad.scale[1] = height;
  quad.mode_data = mode_data(QuadMode::shadow, quad_byte(radius), quad_byte(blur));
  quad.color = color;
  push_quad(renderer, {}, {}, quad);
}

void draw_icon(Renderer& renderer, std::uint8_t icon, float x, float y, float width, float height, float z,
                 Color color) {
  if (icon >= ICON_COUNT) return;
  const IconRecord& record = renderer.icons[icon];
  QuadInstance quad;
  quad.position[0] = x;
  quad.position[1] = y;
  quad.position[2] = z;
  quad.scale[0] = width;
  quad.scale[1] = height;
  quad.mode_data = mode_data(QuadMode::textured);
  quad.tex_u = record.u;
  quad.tex_v = record.v;
  quad.tex_w = record.du;
  quad.tex_h = record.dv;
  quad.color = color;
  push_quad(renderer, renderer.icon_texture, renderer.icon_sampler, quad);
}

void set_window_icon(Renderer& renderer) {
  if (!renderer.window) return;
  auto icon = platform::decode_png(assets::window_icon_png());
  if (!icon) {
    log_sdl_error("window icon cannot be decoded");
    return;
  }
  if (!renderer.window->set_icon(*icon)) log_sdl_error(platform::last_error());
}

Result<platform::Size> get_window_size(const Renderer& renderer) {
  if (!renderer.window) {
    log_sdl_error("no window");
    return fail(Error::SdlError);
  }
  auto size = renderer.window->size();
  if (!size) return platform_failure();
  return *size;
}

}  // namespace bh::render
