#pragma once
// A GPU device that draws nothing and records what the renderer asks of it, plus a font
// with fixed metrics, so batching, clipping and text layout can be checked exactly.

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "io/thread.h"
#include "platform/font.h"
#include "platform/gpu.h"

namespace bh::render::testing {

struct Draw {
  platform::GpuTexture texture;  // bound when the draw was issued
  platform::GpuBuffer buffer;
  std::uint32_t vertices = 0;
  platform::PixelRect scissor;
  platform::GpuPipeline pipeline;
  std::uint32_t first = 0;  // the first instance record read
};

class RecordingDevice : public platform::GpuDevice {
 public:
  // What the frames drew, in order (cleared by the tests when they like).
  std::vector<Draw> draws;
  std::vector<platform::PixelRect> scissors;
  std::vector<platform::ClearColor> clears;
  std::map<std::uint32_t, std::vector<platform::PixelRect>> texture_uploads;  // by texture id
  std::vector<std::uint32_t> buffer_upload_sizes;
  int submits = 0;
  std::vector<bool> held_at_present;  // whether the background work was held, each present
  bool fail_maps = false;
  // When set, this many more maps succeed and every later one fails, as when memory runs
  // out in the middle of a frame.
  std::optional<int> maps_left;
  int map_attempts = 0;
  std::vector<std::uint32_t> transfer_buffer_sizes;  // of every transfer buffer made, in order
  platform::PixelRect swapchain{0, 0, 800, 600};
  // When set, the image keeps what the last presented frame drew, as a window's does.
  bool keeps_image = false;
  // The regions of the render passes over a kept image, in order.
  std::vector<platform::PixelRect> redrawn;
  // Every matrix pushed, in order.
  std::vector<std::array<float, 16>> uniforms;

  std::string driver_name() override { return "recording"; }
  std::string swapchain_format_name() override { return "r8g8b8a8_unorm"; }

  Result<platform::GpuTexture> create_texture(const platform::TextureDesc& desc) override {
    textures[++m_next] = desc;
    textures[m_next].pixels = {};
    if (!desc.pixels.empty()) initial_pixels[m_next].assign(desc.pixels.begin(), desc.pixels.end());
    return platform::GpuTexture{m_next};
  }
  void release_texture(platform::GpuTexture texture) override { textures.erase(texture.id); }
  Result<platform::GpuSampler> create_sampler(const platform::SamplerDesc&) override {
    return platform::GpuSampler{++m_next};
  }
  void release_sampler(platform::GpuSampler) override {}
  Result<platform::GpuBuffer> create_buffer(std::uint32_t) override { return platform::GpuBuffer{++m_next}; }
  void release_buffer(platform::GpuBuffer) override {}
  Result<platform::GpuTransferBuffer> create_transfer_buffer(std::uint32_t size) override {
    // Left uninitialised, as a real device's memory is: the renderer writes what it
    // uploads, and a batch it never fills costs nothing but its address range.
    transfer_buffer_sizes.push_back(size);
    m_memory[++m_next] = {std::unique_ptr<std::byte[]>(new std::byte[std::max<std::uint32_t>(size, 1)]), size};
    return platform::GpuTransferBuffer{m_next};
  }
  void release_transfer_buffer(platform::GpuTransferBuffer buffer) override { m_memory.erase(buffer.id); }
  Result<std::byte*> map_transfer_buffer(platform::GpuTransferBuffer buffer, bool) override {
    ++map_attempts;
    if (fail_maps) return fail(Error::SdlError);
    if (maps_left && (*maps_left)-- <= 0) return fail(Error::SdlError);
    return m_memory.at(buffer.id).bytes.get();
  }
  void unmap_transfer_buffer(platform::GpuTransferBuffer) override {}
  Result<platform::GpuShader> create_shader(platform::ShaderStage, std::string_view) override {
    return platform::GpuShader{++m_next};
  }
  void release_shader(platform::GpuShader) override {}
  Result<platform::GpuPipeline> create_pipeline(const platform::PipelineDesc&) override {
    return platform::GpuPipeline{++m_next};
  }
  void release_pipeline(platform::GpuPipeline) override {}

  Result<platform::GpuCommandBuffer> acquire_command_buffer() override { return platform::GpuCommandBuffer{++m_next}; }
  Result<platform::PixelRect> acquire_swapchain_texture(platform::GpuCommandBuffer commands) override {
    m_presenting = commands;
    return swapchain;
  }
  bool keeps_images() override { return keeps_image; }
  bool previous_image_kept() override { return keeps_image && m_presents > 0; }
  Status submit(platform::GpuCommandBuffer commands) override {
    ++submits;
    if (commands == m_presenting) held_at_present.push_back(io::frame_held());
    if (commands == m_presenting) ++m_presents;
    return {};
  }

  void begin_copy_pass(platform::GpuCommandBuffer) override {}
  void upload_to_texture(platform::GpuCommandBuffer, platform::GpuTransferBuffer, std::uint32_t,
                         platform::GpuTexture texture, platform::PixelRect region, std::uint32_t level) override {
    if (level == 0) texture_uploads[texture.id].push_back(region);
  }
  void upload_to_buffer(platform::GpuCommandBuffer, platform::GpuTransferBuffer source, std::uint32_t,
                        platform::GpuBuffer buffer, std::uint32_t size, bool) override {
    buffer_upload_sizes.push_back(size);
    const TransferMemory& memory = m_memory.at(source.id);
    m_uploaded[buffer.id].assign(memory.bytes.get(), memory.bytes.get() + std::min(size, memory.size));
    m_uploaded[buffer.id].resize(size);
  }
  void end_copy_pass(platform::GpuCommandBuffer) override {}

  void begin_render_pass(platform::GpuCommandBuffer, platform::ClearColor clear) override {
    clears.push_back(clear);
    m_scissor = swapchain;
  }
  void begin_render_pass_over(platform::GpuCommandBuffer, std::span<const platform::PixelRect> regions) override {
    redrawn.insert(redrawn.end(), regions.begin(), regions.end());
    m_scissor = regions.empty() ? platform::PixelRect{} : regions[0];
  }
  void set_viewport(platform::GpuCommandBuffer, platform::PixelRect) override {}
  void set_scissor(platform::GpuCommandBuffer, platform::PixelRect scissor) override {
    scissors.push_back(scissor);
    m_scissor = scissor;
  }
  void push_vertex_uniform(platform::GpuCommandBuffer, std::uint32_t, std::span<const float, 16> matrix) override {
    uniforms.emplace_back();
    std::copy(matrix.begin(), matrix.end(), uniforms.back().begin());
  }
  void bind_fragment_sampler(platform::GpuCommandBuffer, platform::GpuTexture texture, platform::GpuSampler) override {
    m_texture = texture;
  }
  void bind_pipeline(platform::GpuCommandBuffer, platform::GpuPipeline pipeline) override { m_pipeline = pipeline; }
  void bind_instance_buffer(platform::GpuCommandBuffer, platform::GpuBuffer buffer, std::uint32_t first) override {
    m_buffer = buffer;
    m_first = first;
  }
  void draw(platform::GpuCommandBuffer, std::uint32_t vertex_count) override {
    draws.push_back({m_texture, m_buffer, vertex_count, m_scissor, m_pipeline, m_first});
  }
  void end_render_pass(platform::GpuCommandBuffer) override {}

  // The quad records last uploaded to a buffer.
  template <typename T>
  std::vector<T> uploaded(platform::GpuBuffer buffer) const {
    const std::vector<std::byte>& bytes = m_uploaded.at(buffer.id);
    std::vector<T> records(bytes.size() / sizeof(T));
    std::memcpy(records.data(), bytes.data(), records.size() * sizeof(T));
    return records;
  }

  std::map<std::uint32_t, platform::TextureDesc> textures;
  std::map<std::uint32_t, std::vector<std::uint8_t>> initial_pixels;  // level 0 given at creation, by texture id

 private:
  std::uint32_t m_next = 0;
  platform::GpuCommandBuffer m_presenting;
  int m_presents = 0;
  struct TransferMemory {
    std::unique_ptr<std::byte[]> bytes;
    std::uint32_t size = 0;
  };
  std::map<std::uint32_t, TransferMemory> m_memory;
  std::map<std::uint32_t, std::vector<std::byte>> m_uploaded;
  platform::GpuTexture m_texture;
  platform::GpuBuffer m_buffer;
  platform::PixelRect m_scissor;
  platform::GpuPipeline m_pipeline;
  std::uint32_t m_first = 0;
};

// Accepts everything and keeps nothing, so a frame costs what the renderer itself does
// (benchmarks); it counts the draws and quads of the frames.
class NullDevice final : public RecordingDevice {
 public:
  void upload_to_buffer(platform::GpuCommandBuffer, platform::GpuTransferBuffer, std::uint32_t, platform::GpuBuffer,
                        std::uint32_t, bool) override {
    ++buffer_uploads;
  }
  void upload_to_texture(platform::GpuCommandBuffer, platform::GpuTransferBuffer, std::uint32_t, platform::GpuTexture,
                         platform::PixelRect, std::uint32_t) override {}
  void begin_render_pass(platform::GpuCommandBuffer, platform::ClearColor) override {}
  void set_scissor(platform::GpuCommandBuffer, platform::PixelRect) override {}
  void draw(platform::GpuCommandBuffer, std::uint32_t vertex_count) override {
    ++draw_calls;
    quads += vertex_count / 6;
  }
  std::uint64_t draw_calls = 0;  // since the counters were last reset
  std::uint64_t quads = 0;
  std::uint64_t buffer_uploads = 0;
};

// A font whose every glyph is `advance` wide and `line_skip` tall, with chosen coverage
// and kerning pairs.
class FixedFont final : public platform::Font {
 public:
  float advance_pixels = 8;
  std::int32_t line_skip_pixels = 18;
  std::int32_t glyph_height = 18;
  std::map<char32_t, float> advances;  // overrides
  std::map<std::pair<char32_t, char32_t>, float> kerning_pairs;
  std::set<char32_t> extra;  // characters outside printable ASCII that the font has
  std::set<char32_t> unrenderable;  // characters the font has but cannot rasterise
  int renders = 0;

  std::int32_t ascent() const override { return line_skip_pixels * 3 / 4; }
  std::int32_t line_skip() const override { return line_skip_pixels; }
  std::string family_name() const override { return "Fixed"; }
  bool has_glyph(char32_t c) const override { return (c >= 32 && c <= 126) || extra.count(c) > 0; }
  Result<float> advance(char32_t c) override {
    const auto found = advances.find(c);
    return found != advances.end() ? found->second : advance_pixels;
  }
  Result<platform::Image> render_glyph(char32_t c) override {
    ++renders;
    if (unrenderable.count(c) > 0) return fail(Error::SdlError);
    platform::Image image;
    image.width = static_cast<std::uint32_t>(*advance(c));
    image.height = static_cast<std::uint32_t>(glyph_height);
    image.rgba.assign(std::size_t(image.width) * image.height * 4, 255);
    return image;
  }
  float kerning(char32_t left, char32_t right) override {
    const auto found = kerning_pairs.find({left, right});
    return found != kerning_pairs.end() ? found->second : 0.0f;
  }
};

}  // namespace bh::render::testing
