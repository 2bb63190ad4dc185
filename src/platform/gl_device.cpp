// The GPU device on OpenGL 3.3 core. GL has no command buffers: every command runs as it
// is recorded, on the one context of the window, and only presentation waits for
// submit. Transfer buffers are plain host memory that the copy commands hand to GL, which
// copies them before returning, so a mapped transfer buffer can always be refilled at
// once. A cycling upload gives an instance buffer fresh storage, so the driver never
// stalls on a draw that still reads the previous frame's quads.
//
// GL's window origin is the bottom left; the device takes rectangles with the origin at
// the top left and flips them against the height of the acquired swapchain image.
//
// Frames are drawn into the window's back buffer. A buffer swap presents it and leaves it
// holding nothing defined, so every frame must draw everything. Where presentation is not
// tied to the display's refresh anyway (no swap interval: a virtual display, a software
// rasteriser) and the display can copy part of the back buffer into the window
// (GLX_MESA_copy_sub_buffer), the device presents by that copy instead and never swaps:
// the back buffer then keeps each frame, and a frame that only moved a caret redraws and
// presents the caret's few pixels.
//
// Such a device must make the back buffer follow the window's size itself. Mesa's software
// GLX sizes a window's back buffer when its context is made current and looks at the
// window's size again only at the first drawing after a buffer swap; a viewport, a clear or
// a new binding of the context without a swap do not. Without a swap every frame after a
// resize is drawn into a buffer of the first size: a window grown past it gets a copy from
// outside the buffer, which the display refuses (BadValue from the shared-memory put), and
// a shrunk one a copy from the wrong rows, so it shows nothing new. The device therefore
// swaps once before the first frame at a new size, which sizes the buffer anew; the swap
// presents the last frame, which the window shows already, and the frame that follows is
// drawn whole.
//
// The size the buffer takes is the window's size on the display when the driver asks for
// it, which need not be the size the windowing library reports: that is the size of the
// last event read, and a window manager (or xdotool) may have resized the window again
// since. A frame drawn at the reported size into a buffer of the display's would be placed
// against the wrong height and presented by a copy from outside the buffer. So where the
// buffer is sized anew, the device asks the display for the window's size itself, before
// the swap and again after the clear that makes the driver size the buffer; only a size
// that held on both sides is the buffer's (else it swaps once more), and every frame is
// drawn, flipped and presented at the buffer's size until the reported size changes again.
// A window resized on the display without a swap keeps its buffer, and its frames their
// size, until its event arrives.
//
// The programs the renderer asks for first can be compiled and linked on a worker, on a
// second context that shares its objects with the window's. Mesa's compiler holds the
// first frame for tens of milliseconds; on the worker that time passes while the main
// thread uploads textures and builds the frame. Where the window's context is GLX's the
// worker makes its context itself (a software rasteriser takes 10-15 ms to set one up);
// elsewhere the main thread makes it before the worker starts. The worker makes its
// context current, compiles, finishes (so its objects are complete for the other context)
// and lets the context go; the main thread reads what it made, the context included,
// only after joining it. Of the worker's calls only those that make its context, make it
// current and let it go reach the display's connection, which Xlib then locks
// (XInitThreads, at video start); the main thread makes no context current while the
// worker runs. A worker that cannot make its context makes nothing, and the main thread
// then compiles every program when it is asked for.
//
// A program the driver can hand back as a binary is kept in the store the renderer gives,
// and a later start loads it instead of compiling; a binary the driver refuses is
// compiled again and replaces the kept one. When the store has every program, the main
// thread loads them itself, at once, and no worker starts: three binaries go in in a few
// milliseconds, less than the worker takes to make its context. Once its programs are
// made the worker stays, context current, for textures the main thread hands over (their
// names made there, their images going in on the worker), until the main thread joins it:
// before anything is drawn, a handed-over texture is written into or released, or a
// prepared shader is asked for. On Mesa's software rasteriser two contexts' texture
// images were measured to go in largely one after the other, so what this gains is the
// main thread's other work done meanwhile, not two uploads at once.

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "io/mutex.h"
#include "io/thread.h"
#include "platform/gl_functions.h"
#include "platform/gpu.h"
#include "platform/shared_context.h"
#include "platform/sub_buffer_copy.h"
#include "platform/window.h"

namespace bh::platform {

namespace gl {
const char* load(Functions& functions) {
#define BH_GL_LOAD(type, name)                                                        \
  functions.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));         \
  if (functions.name == nullptr) return "gl" #name;
  BH_GL_FUNCTIONS(BH_GL_LOAD)
#undef BH_GL_LOAD
#define BH_GL_LOAD_OPTIONAL(type, name) functions.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));
  BH_GL_OPTIONAL_FUNCTIONS(BH_GL_LOAD_OPTIONAL)
#undef BH_GL_LOAD_OPTIONAL
  return nullptr;
}
}  // namespace gl

namespace detail {
namespace {
std::atomic<bool> g_worker_contexts_refused{false};
}  // namespace
void refuse_worker_contexts(bool refused) noexcept { g_worker_contexts_refused.store(refused); }
bool worker_contexts_refused() noexcept { return g_worker_contexts_refused.load(); }
}  // namespace detail

namespace {

struct TransferBuffer {
  std::unique_ptr<std::byte[]> memory;
  std::uint32_t size = 0;
};

struct Pipeline {
  GLuint program = 0;  // shared with the other pipelines of the same two shaders
  GLuint vertex_array = 0;
  GLint uniforms[2] = {-1, -1};
  std::uint32_t stride = 0;
  std::vector<VertexAttribute> attributes;
  bool blend = true;
  bool changes_often = false;  // the vertex array was moved as one that changes often (bind_instance_buffer)
};

// Small handle tables: ids are index + 1, freed slots are reused.
template <typename T>
class HandleTable {
 public:
  std::uint32_t add(T value) {
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
      if (!m_used[i]) {
        m_slots[i] = std::move(value);
        m_used[i] = true;
        return static_cast<std::uint32_t>(i + 1);
      }
    }
    m_slots.push_back(std::move(value));
    m_used.push_back(true);
    return static_cast<std::uint32_t>(m_slots.size());
  }
  T* find(std::uint32_t id) {
    if (id == 0 || id > m_slots.size() || !m_used[id - 1]) return nullptr;
    return &m_slots[id - 1];
  }
  void remove(std::uint32_t id) {
    if (find(id) == nullptr) return;
    m_slots[id - 1] = T{};
    m_used[id - 1] = false;
  }

 private:
  std::vector<T> m_slots;
  std::vector<bool> m_used;
};

// Whether a shader compiled or a program linked; when not, the object is deleted and
// the driver's log becomes the platform's error text (of the calling thread).
Status built(GLuint object, GLenum status, PFNGLGETSHADERIVPROC get, PFNGLGETSHADERINFOLOGPROC info_log,
             PFNGLDELETESHADERPROC remove) {
  GLint done = 0;
  get(object, status, &done);
  if (done) return {};
  char log[1024] = {};
  info_log(object, sizeof log, nullptr, log);
  SDL_SetError("%s", log);
  remove(object);
  return fail(Error::SdlError);
}

// The first error the context has recorded, or GL_NO_ERROR, with every later one cleared:
// GL keeps several, and one left behind would be blamed on the next check.
GLenum take_errors(const gl::Functions& gl) noexcept {
  const GLenum first = gl.GetError();
  if (first != GL_NO_ERROR) {
    while (gl.GetError() != GL_NO_ERROR) {
    }
  }
  return first;
}

// Compiles `source` into the shader, on the context current on the calling thread; on
// failure the driver's log becomes the platform's error text.
Status compile_into(const gl::Functions& gl, GLuint shader, std::string_view source) {
  const GLchar* text = source.data();
  const GLint length = static_cast<GLint>(source.size());
  gl.ShaderSource(shader, 1, &text, &length);
  gl.CompileShader(shader);
  // The shader stays, failed or not: its owner deletes it.
  return built(shader, GL_COMPILE_STATUS, gl.GetShaderiv, gl.GetShaderInfoLog, [](GLuint) {});
}

// A shader compiled, or a program linked, on the context current on the calling thread.
Result<GLuint> compiled_shader(const gl::Functions& gl, ShaderStage stage, std::string_view source) {
  const GLuint shader = gl.CreateShader(stage == ShaderStage::vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  if (Status compiled = compile_into(gl, shader, source); !compiled) {
    gl.DeleteShader(shader);
    return fail(compiled.error());
  }
  return shader;
}
// `retrievable` asks the driver to keep the program's binary at hand for binary_of.
Result<GLuint> linked_shaders(const gl::Functions& gl, GLuint vertex, GLuint fragment, bool retrievable = false) {
  const GLuint program = gl.CreateProgram();
  if (retrievable && gl.ProgramParameteri != nullptr) {
    gl.ProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  }
  gl.AttachShader(program, vertex);
  gl.AttachShader(program, fragment);
  gl.LinkProgram(program);
  BH_TRY(built(program, GL_LINK_STATUS, gl.GetProgramiv, gl.GetProgramInfoLog, gl.DeleteProgram));
  return program;
}

// Gives the texture `name` its storage, every level of it, on the context current on the
// calling thread; errors are left for the caller's check.
void fill_texture(const gl::Functions& gl, GLuint texture, const TextureDesc& desc) {
  gl.BindTexture(GL_TEXTURE_2D, texture);
  int levels = 1;
  if (desc.mipmapped) {
    for (std::uint32_t side = std::max(desc.width, desc.height); side > 1; side /= 2) ++levels;
  }
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
  // Start transparent: filtering near a region's edge must never pick up stale memory.
  // Every level is allocated here (the driver's own mipmap generation would cost a
  // shader compile at start-up); uploads fill them.
  // Pixels given for a level go in as it is made, so a texture filled at once touches
  // its memory once rather than being cleared and then written.
  const auto given = [&](int level, std::size_t bytes) -> const std::uint8_t* {
    const std::span<const std::uint8_t> pixels =
        level == 0 ? desc.pixels
                   : (static_cast<std::size_t>(level) <= desc.mip_pixels.size() ? desc.mip_pixels[level - 1]
                                                                                : std::span<const std::uint8_t>{});
    return pixels.size() == bytes ? pixels.data() : nullptr;
  };
  // One buffer of zeros, as large as the largest level not given, clears every such level.
  std::vector<std::uint8_t> clear;
  for (int level = 0; level < levels; ++level) {
    const std::size_t bytes = std::size_t(std::max(1u, desc.width >> level)) * std::max(1u, desc.height >> level) * 4;
    if (given(level, bytes) == nullptr && clear.size() < bytes) clear.assign(bytes, 0);
  }
  for (int level = 0; level < levels; ++level) {
    const GLsizei width = std::max<GLsizei>(1, static_cast<GLsizei>(desc.width) >> level);
    const GLsizei height = std::max<GLsizei>(1, static_cast<GLsizei>(desc.height) >> level);
    const std::uint8_t* data = given(level, std::size_t(width) * height * 4);
    gl.TexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  data != nullptr ? data : clear.data());
  }
}

// Programs made on a worker's shared context. The worker writes the shader and program
// names, and the context when it makes it; the main thread reads them only after joining
// it.
struct ProgramPreparation {
  struct Shader {
    ShaderStage stage = ShaderStage::vertex;
    std::string_view source;
    GLuint name = 0;  // 0: not made (or failed); the main thread then compiles it itself
    // Made without compiling, because every program it is in came from a binary; it is
    // compiled when a program not made yet needs it.
    bool bare = false;
    bool taken = false;
  };
  struct Program {
    std::size_t vertex = 0;  // indices into shaders
    std::size_t fragment = 0;
    GLuint name = 0;
  };
  SDL_GLContext context = nullptr;
  std::vector<Shader> shaders;
  std::vector<Program> programs;
  // Where programs are loaded from and kept, with the driver text they are kept under;
  // no store where the driver hands out no binaries.
  std::shared_ptr<ProgramBinaryStore> store;
  std::string driver;
  // Textures whose images the main thread hands over while the worker runs, made on the
  // worker's context in the order given; `made` is the worker's, read after the join.
  // The list and `closed` are guarded by `lock`; `posts` counts hand-overs and the close,
  // and the worker waits on it while it has nothing to do.
  struct Texture {
    GLuint name = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
    bool made = false;
  };
  io::Mutex lock;
  std::vector<std::unique_ptr<Texture>> textures;
  bool closed = false;
  std::atomic<std::uint32_t> posts{0};
  io::Thread worker;
  io::Thread keeper;  // the worker's, writing new binaries into the store

  void post() {
    posts.fetch_add(1, std::memory_order_release);
    io::system_io().futex_wake(&posts, 1);
  }
};

// The worker's second part: the handed-over textures, until the main thread closes the
// list. Each is finished before it counts as made, so the window's context sees it whole.
void make_textures(const gl::Functions& gl, ProgramPreparation& preparation) {
  std::size_t done = 0;
  for (;;) {
    const std::uint32_t seen = preparation.posts.load(std::memory_order_acquire);
    ProgramPreparation::Texture* next = nullptr;
    bool closed = false;
    {
      io::MutexLock hold(preparation.lock);
      if (done < preparation.textures.size()) next = preparation.textures[done].get();
      closed = preparation.closed;
    }
    if (next != nullptr) {
      ++done;
      fill_texture(gl, next->name, {next->width, next->height, false, next->pixels});
      gl.Finish();
      next->made = take_errors(gl) == GL_NO_ERROR;
      continue;
    }
    if (closed) return;
    io::system_io().futex_wait(&preparation.posts, seen);
  }
}

// The index of the shader of `stage` with `source`, added when it is not there yet.
std::size_t prepared_shader(ProgramPreparation& preparation, ShaderStage stage, std::string_view source) {
  for (std::size_t i = 0; i < preparation.shaders.size(); ++i) {
    if (preparation.shaders[i].stage == stage && preparation.shaders[i].source == source) return i;
  }
  preparation.shaders.push_back({stage, source, 0, false, false});
  return preparation.shaders.size() - 1;
}

// The driver's text for binaries kept from it: who made it, which version, and the binary
// formats it takes; empty when it takes none (or lacks the entry points).
std::string binary_driver_text(const gl::Functions& gl) {
  if (gl.GetProgramBinary == nullptr || gl.ProgramBinary == nullptr) return {};
  GLint count = 0;
  gl.GetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &count);
  if (count <= 0 || count > 64) return {};
  std::vector<GLint> formats(static_cast<std::size_t>(count));
  gl.GetIntegerv(GL_PROGRAM_BINARY_FORMATS, formats.data());
  std::string text;
  for (const GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION}) {
    const auto* value = reinterpret_cast<const char*>(gl.GetString(name));
    text += value != nullptr ? value : "?";
    text += '\n';
  }
  for (const GLint format : formats) text += std::to_string(format) + ' ';
  return text;
}

// The program from its binary when the driver takes it, else 0.
GLuint program_from_binary(const gl::Functions& gl, const ProgramBinary& binary) {
  if (binary.bytes.empty() || binary.bytes.size() > std::size_t(std::numeric_limits<GLsizei>::max())) return 0;
  const GLuint program = gl.CreateProgram();
  gl.ProgramBinary(program, binary.format, binary.bytes.data(), static_cast<GLsizei>(binary.bytes.size()));
  GLint linked = 0;
  gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
  // A refused binary (another driver build, a damaged file) may also leave an error.
  take_errors(gl);
  if (linked) return program;
  gl.DeleteProgram(program);
  return 0;
}

// Loads each program the store keeps a binary of that the driver takes, on the context
// current on this thread; stops at the first it cannot load when `all_or_none`, and then
// leaves none made. True when every program was loaded.
bool load_kept_programs(const gl::Functions& gl, ProgramPreparation& preparation, bool all_or_none) {
  bool all = true;
  for (ProgramPreparation::Program& program : preparation.programs) {
    const ProgramSources sources{preparation.shaders[program.vertex].source,
                                 preparation.shaders[program.fragment].source};
    const std::optional<ProgramBinary> binary = preparation.store->find(preparation.driver, sources);
    program.name = binary ? program_from_binary(gl, *binary) : 0;
    if (program.name != 0) continue;
    all = false;
    if (all_or_none) break;
  }
  if (!all && all_or_none) {
    for (ProgramPreparation::Program& program : preparation.programs) {
      if (program.name != 0) gl.DeleteProgram(program.name);
      program.name = 0;
    }
  }
  return all;
}

// A name for a shader whose programs all came from binaries: made, not compiled, and
// given its source later should another program need it.
void name_bare(const gl::Functions& gl, ProgramPreparation::Shader& shader) {
  shader.name = gl.CreateShader(shader.stage == ShaderStage::vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  shader.bare = true;
}

// The binary of a linked program, empty when the driver gives none.
ProgramBinary binary_of(const gl::Functions& gl, GLuint program) {
  ProgramBinary binary;
  GLint length = 0;
  gl.GetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
  if (length <= 0) return binary;
  binary.bytes.resize(static_cast<std::size_t>(length));
  GLsizei written = 0;
  GLenum format = 0;
  gl.GetProgramBinary(program, length, &written, &format, binary.bytes.data());
  binary.bytes.resize(static_cast<std::size_t>(std::clamp<GLsizei>(written, 0, length)));
  binary.format = format;
  return binary;
}

// The worker's part, on the shared context: the programs, a thread writing the new
// binaries into the store, then the textures it is handed until it is told to stop; it
// lets the context go at the end.
void make_programs(SDL_Window* window, const gl::Functions& gl, ProgramPreparation& preparation) {
  if (preparation.context == nullptr || SDL_GL_MakeCurrent(window, preparation.context) != 0) return;
  ProgramBinaryStore* store = preparation.store.get();
  if (store != nullptr) (void)load_kept_programs(gl, preparation, false);
  // Only what a program still to be linked needs is compiled; the rest get bare names,
  // which the renderer asks for as it always does.
  std::vector<bool> needed(preparation.shaders.size(), false);
  for (const ProgramPreparation::Program& program : preparation.programs) {
    if (program.name != 0) continue;
    needed[program.vertex] = true;
    needed[program.fragment] = true;
  }
  // What fails here is made again when it is asked for, which reports the failure.
  for (std::size_t i = 0; i < preparation.shaders.size(); ++i) {
    ProgramPreparation::Shader& shader = preparation.shaders[i];
    if (!needed[i]) {
      name_bare(gl, shader);
    } else if (auto made = compiled_shader(gl, shader.stage, shader.source)) {
      shader.name = *made;
    }
  }
  // With copies of the sources: the caller's need not outlive the shaders' hand-over.
  struct MadeBinary {
    std::string vertex;
    std::string fragment;
    ProgramBinary binary;
  };
  std::vector<MadeBinary> made_binaries;
  for (ProgramPreparation::Program& program : preparation.programs) {
    if (program.name != 0) continue;
    const ProgramPreparation::Shader& vertex = preparation.shaders[program.vertex];
    const ProgramPreparation::Shader& fragment = preparation.shaders[program.fragment];
    if (vertex.name == 0 || fragment.name == 0) continue;
    auto made = linked_shaders(gl, vertex.name, fragment.name, store != nullptr);
    if (!made) continue;
    program.name = *made;
    if (store == nullptr) continue;
    ProgramBinary binary = binary_of(gl, program.name);
    if (!binary.bytes.empty()) {
      made_binaries.push_back({std::string(vertex.source), std::string(fragment.source), std::move(binary)});
    }
  }
  gl.Finish();
  // The files are written on a thread of their own, which the device joins when it goes:
  // a first start's flushes to disk must not hold up its first frame.
  if (!made_binaries.empty()) {
    auto keep = [store = preparation.store, driver = preparation.driver, binaries = std::move(made_binaries)] {
      for (const MadeBinary& made : binaries) store->keep(driver, {made.vertex, made.fragment}, made.binary);
    };
    Result<io::Thread> keeper = io::spawn_thread(keep);
    if (keeper) {
      preparation.keeper = std::move(keeper).value();
    } else {
      keep();
    }
  }
  make_textures(gl, preparation);
  SDL_GL_MakeCurrent(window, nullptr);
}

class GlDevice final : public GpuDevice {
 public:
  GlDevice(SDL_Window* window, SDL_GLContext context, FrameImage image)
      : m_window(window), m_context(context), m_want_kept_image(image == FrameImage::kept) {}

  ~GlDevice() override {
    take_prepared_programs();
    if (m_preparation && m_preparation->keeper.joinable()) m_preparation->keeper.join();
    // Deleting the context frees every GL object that is left.
    SDL_GL_MakeCurrent(m_window, nullptr);
    SDL_GL_DeleteContext(m_context);
  }

  // `before_context`: the window's size on the display from before the context was made.
  Status init(std::optional<PixelRect> before_context) {
    if (const char* missing = gl::load(m_gl)) {
      SDL_SetError("OpenGL entry point %s is missing", missing);
      return fail(Error::SdlError);
    }
    GLint major = 0, minor = 0;
    m_gl.GetIntegerv(GL_MAJOR_VERSION, &major);
    m_gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    if (major < 3 || (major == 3 && minor < 3)) {
      SDL_SetError("OpenGL 3.3 is needed, the driver offers %d.%d", major, minor);
      return fail(Error::SdlError);
    }
    m_gl.Disable(GL_DEPTH_TEST);
    m_gl.Disable(GL_CULL_FACE);
    m_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    if (m_want_kept_image && SDL_GL_GetSwapInterval() == 0) m_sub_buffer_copy = SubBufferCopy::find(m_window);
    // Making the context current sized the back buffer to the window as the display had it
    // then, which is known where the display's size held from before the context was made
    // until now. Otherwise the first frame sizes the buffer anew.
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(m_window, &width, &height);
    m_back_buffer_size = PixelRect{0, 0, width, height};
    if (m_sub_buffer_copy && before_context) {
      const std::optional<PixelRect> now = display_size();
      m_back_buffer_size = now == before_context ? *now : PixelRect{};
    }
    return check("device setup");
  }

  std::string driver_name() override {
    const auto* version = reinterpret_cast<const char*>(m_gl.GetString(GL_VERSION));
    const auto* renderer = reinterpret_cast<const char*>(m_gl.GetString(GL_RENDERER));
    return std::string("opengl ") + (version ? version : "?") + " (" + (renderer ? renderer : "?") + ")";
  }
  std::string swapchain_format_name() override { return "r8g8b8a8_unorm"; }

  Result<GpuTexture> create_texture(const TextureDesc& desc) override {
    if (desc.width == 0 || desc.height == 0) {
      SDL_SetError("texture of size 0");
      return fail(Error::SdlError);
    }
    GLuint texture = 0;
    m_gl.GenTextures(1, &texture);
    fill_texture(m_gl, texture, desc);
    if (Status status = check("create texture"); !status) {
      m_gl.DeleteTextures(1, &texture);
      return fail(status.error());
    }
    forget_kept_image();
    return GpuTexture{texture};
  }

  Result<GpuTexture> create_texture_aside(std::uint32_t width, std::uint32_t height,
                                          std::vector<std::uint8_t> pixels) override {
    if (!m_preparation || !m_preparation->worker.joinable() || width == 0 || height == 0 ||
        pixels.size() != std::size_t(width) * height * 4) {
      return create_texture({width, height, false, pixels});
    }
    auto job = std::make_unique<ProgramPreparation::Texture>();
    m_gl.GenTextures(1, &job->name);
    job->width = width;
    job->height = height;
    job->pixels = std::move(pixels);
    const GpuTexture texture{job->name};
    m_aside_textures.insert(job->name);
    {
      io::MutexLock hold(m_preparation->lock);
      m_preparation->textures.push_back(std::move(job));
    }
    m_preparation->post();
    forget_kept_image();
    return texture;
  }

  void release_texture(GpuTexture texture) override {
    if (!texture) return;
    if (m_aside_textures.contains(texture.id)) take_prepared_programs();
    m_gl.DeleteTextures(1, &texture.id);
    forget_kept_image();
  }

  Result<GpuSampler> create_sampler(const SamplerDesc& desc) override {
    GLuint sampler = 0;
    m_gl.GenSamplers(1, &sampler);
    const bool linear = desc.filter == Filter::linear;
    const GLint min_filter = desc.mipmaps ? (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST)
                                          : (linear ? GL_LINEAR : GL_NEAREST);
    m_gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, min_filter);
    m_gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    m_gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    m_gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    m_gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    if (Status status = check("create sampler"); !status) {
      m_gl.DeleteSamplers(1, &sampler);
      return fail(status.error());
    }
    return GpuSampler{sampler};
  }

  void release_sampler(GpuSampler sampler) override {
    if (sampler) m_gl.DeleteSamplers(1, &sampler.id);
  }

  Result<GpuBuffer> create_buffer(std::uint32_t size) override {
    GLuint buffer = 0;
    // The storage comes with the first upload: a cycling one replaces it anyway, and the
    // driver clears storage it is given empty, which for a frame's worth of fresh batches
    // costs the first frame megabytes of memory touched for nothing.
    m_gl.GenBuffers(1, &buffer);
    m_gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    if (Status status = check("create buffer"); !status) {
      m_gl.DeleteBuffers(1, &buffer);
      return fail(status.error());
    }
    m_buffer_sizes[buffer] = {size, 0};
    return GpuBuffer{buffer};
  }

  void release_buffer(GpuBuffer buffer) override {
    if (!buffer) return;
    m_gl.DeleteBuffers(1, &buffer.id);
    m_buffer_sizes.erase(buffer.id);
  }

  Result<GpuTransferBuffer> create_transfer_buffer(std::uint32_t size) override {
    TransferBuffer buffer;
    buffer.memory.reset(new (std::nothrow) std::byte[std::max<std::uint32_t>(size, 1)]);
    if (!buffer.memory) return fail(Error::OutOfMemory);
    buffer.size = size;
    return GpuTransferBuffer{m_transfer_buffers.add(std::move(buffer))};
  }

  void release_transfer_buffer(GpuTransferBuffer buffer) override { m_transfer_buffers.remove(buffer.id); }

  Result<std::byte*> map_transfer_buffer(GpuTransferBuffer buffer, bool) override {
    TransferBuffer* found = m_transfer_buffers.find(buffer.id);
    if (found == nullptr) {
      SDL_SetError("no such transfer buffer");
      return fail(Error::SdlError);
    }
    return found->memory.get();
  }

  void unmap_transfer_buffer(GpuTransferBuffer) override {}

  bool prepare_programs(std::span<const ProgramSources> programs,
                        std::shared_ptr<ProgramBinaryStore> store) override {
    if (m_preparation) return true;
    if (programs.empty()) return false;
    auto preparation = std::make_unique<ProgramPreparation>();
    if (store != nullptr) {
      preparation->driver = binary_driver_text(m_gl);
      if (!preparation->driver.empty()) preparation->store = std::move(store);
    }
    for (const ProgramSources& sources : programs) {
      const std::size_t vertex = prepared_shader(*preparation, ShaderStage::vertex, sources.vertex);
      const std::size_t fragment = prepared_shader(*preparation, ShaderStage::fragment, sources.fragment);
      preparation->programs.push_back({vertex, fragment, 0});
    }
    // Programs an earlier start kept go in here and now: loading them takes less than
    // making the worker's context, so a worker starts only when something must be compiled.
    if (preparation->store != nullptr && load_kept_programs(m_gl, *preparation, true)) {
      for (ProgramPreparation::Shader& shader : preparation->shaders) name_bare(m_gl, shader);
      m_preparation = std::move(preparation);
      hand_over_programs();
      return true;
    }
    // Where GLX can make the worker's context, the worker makes it itself; elsewhere it is
    // made here, which the library does only beside the context current on this thread.
    const SharedContextMaker maker = SharedContextMaker::find(m_window, m_context);
    if (!maker) {
      if (detail::worker_contexts_refused()) return false;
      SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
      preparation->context = SDL_GL_CreateContext(m_window);
      SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
      // Making it left it current here.
      if (SDL_GL_MakeCurrent(m_window, m_context) != 0 || preparation->context == nullptr) {
        if (preparation->context != nullptr) SDL_GL_DeleteContext(preparation->context);
        SDL_GL_MakeCurrent(m_window, m_context);
        return false;
      }
    }
    ProgramPreparation* work = preparation.get();
    Result<io::Thread> worker = io::spawn_thread([window = m_window, &gl = m_gl, work, maker] {
      if (!work->context) work->context = static_cast<SDL_GLContext>(maker.make());
      make_programs(window, gl, *work);
    });
    if (!worker) {
      if (preparation->context != nullptr) SDL_GL_DeleteContext(preparation->context);
      return false;
    }
    preparation->worker = std::move(worker).value();
    m_preparation = std::move(preparation);
    return true;
  }

  Result<GpuShader> create_shader(ShaderStage stage, std::string_view source) override {
    if (const GLuint prepared = take_prepared_shader(stage, source)) return GpuShader{prepared};
    BH_TRY_ASSIGN(const GLuint shader, compiled_shader(m_gl, stage, source));
    return GpuShader{shader};
  }

  void release_shader(GpuShader shader) override {
    if (!shader) return;
    m_gl.DeleteShader(shader.id);
    m_bare_shaders.erase(shader.id);
    // GL may hand the name out again for another shader, whose pipelines must not find
    // the programs of this one; the programs live on in the pipelines that use them.
    std::erase_if(m_linked, [&](const LinkedProgram& linked) {
      return linked.vertex_shader == shader.id || linked.fragment_shader == shader.id;
    });
  }

  Result<GpuPipeline> create_pipeline(const PipelineDesc& desc) override {
    Pipeline pipeline;
    // Pipelines of the same two shaders (differing in blending, say) share one program:
    // linking is the dearest step of a software rasteriser's start-up.
    BH_TRY_ASSIGN(pipeline.program, linked_program(desc));
    ++m_program_users[pipeline.program];
    for (int slot = 0; slot < 2; ++slot) {
      const std::string name(desc.uniform_names[slot]);
      pipeline.uniforms[slot] = name.empty() ? -1 : m_gl.GetUniformLocation(pipeline.program, name.c_str());
    }
    m_gl.UseProgram(pipeline.program);
    if (!desc.sampler_name.empty()) {
      const std::string name(desc.sampler_name);
      m_gl.Uniform1i(m_gl.GetUniformLocation(pipeline.program, name.c_str()), 0);
    }
    m_gl.GenVertexArrays(1, &pipeline.vertex_array);
    pipeline.stride = desc.instance_stride;
    pipeline.attributes.assign(desc.attributes.begin(), desc.attributes.end());
    pipeline.blend = desc.blend;
    if (Status status = check("create pipeline"); !status) {
      m_gl.DeleteVertexArrays(1, &pipeline.vertex_array);
      release_program(pipeline.program);
      return fail(status.error());
    }
    return GpuPipeline{m_pipelines.add(std::move(pipeline))};
  }

  void release_pipeline(GpuPipeline handle) override {
    Pipeline* pipeline = m_pipelines.find(handle.id);
    if (pipeline == nullptr) return;
    if (m_bound_id == handle.id) m_bound_id = 0;
    m_gl.DeleteVertexArrays(1, &pipeline->vertex_array);
    release_program(pipeline->program);
    m_pipelines.remove(handle.id);
  }

  Result<GpuCommandBuffer> acquire_command_buffer() override {
    if (++m_next_command == 0) ++m_next_command;
    return GpuCommandBuffer{m_next_command};
  }

  Result<PixelRect> acquire_swapchain_texture(GpuCommandBuffer commands) override {
    // Nothing is drawn before the worker's textures are whole.
    take_prepared_programs();
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(m_window, &width, &height);
    const PixelRect reported{0, 0, width, height};
    m_drawable = reported;
    if (m_sub_buffer_copy) {
      if (reported != m_sized_for) {
        fit_back_buffer(reported);
        m_sized_for = reported;
      }
      m_drawable = m_back_buffer_size;
    }
    m_presenting = commands;
    m_present = m_drawable;
    m_present_also = {};
    // A window of another size holds nothing of the last frame where it matters.
    if (m_drawable != m_kept_size) m_image_kept = false;
    return m_drawable;
  }

  bool keeps_images() override { return static_cast<bool>(m_sub_buffer_copy); }
  // The tiles of Mesa's software rasteriser, which a kept image is mostly drawn by; on
  // other drivers the larger region costs little.
  std::uint32_t redraw_grid() override { return 64; }
  bool previous_image_kept() override { return m_image_kept; }

  Status submit(GpuCommandBuffer commands) override {
    Status status = check("frame");
    if (commands != m_presenting) return status;
    m_presenting = GpuCommandBuffer{};
    if (m_capture) capture();
    present();
    m_image_kept = m_sub_buffer_copy && status.ok();
    m_kept_size = m_drawable;
    return status;
  }

  void begin_copy_pass(GpuCommandBuffer) override {}
  void end_copy_pass(GpuCommandBuffer) override {}

  void upload_to_texture(GpuCommandBuffer, GpuTransferBuffer source, std::uint32_t offset, GpuTexture texture,
                         PixelRect region, std::uint32_t level) override {
    const TransferBuffer* buffer = m_transfer_buffers.find(source.id);
    const std::size_t bytes = std::size_t(std::max(region.width, 0)) * std::max(region.height, 0) * 4;
    if (buffer == nullptr || offset + bytes > buffer->size || bytes == 0) return;
    forget_kept_image();
    if (m_aside_textures.contains(texture.id)) take_prepared_programs();
    m_gl.BindTexture(GL_TEXTURE_2D, texture.id);
    m_gl.TexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), region.x, region.y, region.width, region.height,
                       GL_RGBA, GL_UNSIGNED_BYTE, buffer->memory.get() + offset);
  }

  void upload_to_buffer(GpuCommandBuffer, GpuTransferBuffer source, std::uint32_t offset, GpuBuffer target,
                        std::uint32_t size, bool cycle) override {
    const TransferBuffer* buffer = m_transfer_buffers.find(source.id);
    const auto found = m_buffer_sizes.find(target.id);
    if (buffer == nullptr || found == m_buffer_sizes.end() || std::size_t(offset) + size > buffer->size ||
        size > found->second.size) {
      return;
    }
    BufferStorage& storage = found->second;
    m_gl.BindBuffer(GL_ARRAY_BUFFER, target.id);
    // A cycling upload gives the buffer fresh storage of just the bytes uploaded, filled
    // from them: storage of the whole buffer would first be cleared by the driver, which
    // on a software rasteriser costs more than the frame's quads themselves.
    if (cycle) {
      m_gl.BufferData(GL_ARRAY_BUFFER, size, buffer->memory.get() + offset, GL_STREAM_DRAW);
      storage.allocated = size;
      return;
    }
    // An upload in place needs storage of the whole buffer; a cycling upload may have left
    // less, or none was made yet.
    if (storage.allocated < storage.size) {
      m_gl.BufferData(GL_ARRAY_BUFFER, storage.size, nullptr, GL_STREAM_DRAW);
      storage.allocated = storage.size;
    }
    m_gl.BufferSubData(GL_ARRAY_BUFFER, 0, size, buffer->memory.get() + offset);
  }

  void begin_render_pass(GpuCommandBuffer, ClearColor clear) override {
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    m_present = m_drawable;
    m_present_also = {};
    m_gl.Disable(GL_SCISSOR_TEST);
    m_gl.Viewport(0, 0, m_drawable.width, m_drawable.height);
    m_gl.ClearColor(clear.r, clear.g, clear.b, clear.a);
    m_gl.Clear(GL_COLOR_BUFFER_BIT);
    m_gl.Enable(GL_SCISSOR_TEST);
    m_gl.Scissor(0, 0, m_drawable.width, m_drawable.height);
    m_gl.Enable(GL_BLEND);
    m_gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }

  void begin_render_pass_over(GpuCommandBuffer, std::span<const PixelRect> regions) override {
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    const PixelRect region = regions.empty() ? PixelRect{} : regions[0];
    m_present = region;
    m_present_also = regions.size() > 1 ? regions[1] : PixelRect{};
    m_gl.Viewport(0, 0, m_drawable.width, m_drawable.height);
    m_gl.Enable(GL_SCISSOR_TEST);
    m_gl.Scissor(region.x, flipped_y(region), std::max(region.width, 0), std::max(region.height, 0));
    m_gl.Enable(GL_BLEND);
    m_gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }

  void bind_pipeline(GpuCommandBuffer, GpuPipeline handle) override {
    const Pipeline* pipeline = m_pipelines.find(handle.id);
    if (pipeline == nullptr) return;
    m_bound_id = handle.id;
    m_gl.UseProgram(pipeline->program);
    m_gl.BindVertexArray(pipeline->vertex_array);
    if (pipeline->blend) {
      m_gl.Enable(GL_BLEND);
    } else {
      m_gl.Disable(GL_BLEND);
    }
  }

  void set_viewport(GpuCommandBuffer, PixelRect viewport) override {
    m_gl.Viewport(viewport.x, flipped_y(viewport), std::max(viewport.width, 0), std::max(viewport.height, 0));
  }

  void set_scissor(GpuCommandBuffer, PixelRect scissor) override {
    m_gl.Scissor(scissor.x, flipped_y(scissor), std::max(scissor.width, 0), std::max(scissor.height, 0));
  }

  void push_vertex_uniform(GpuCommandBuffer, std::uint32_t slot, std::span<const float, 16> matrix) override {
    const Pipeline* pipeline = m_pipelines.find(m_bound_id);
    if (pipeline == nullptr || slot > 1 || pipeline->uniforms[slot] < 0) return;
    // The matrix comes as four rows of four that multiply a row vector; read as GL's
    // column-major storage it is the same transform applied to a column vector.
    m_gl.UniformMatrix4fv(pipeline->uniforms[slot], 1, GL_FALSE, matrix.data());
  }

  void bind_fragment_sampler(GpuCommandBuffer, GpuTexture texture, GpuSampler sampler) override {
    take_prepared_programs();
    m_gl.ActiveTexture(GL_TEXTURE0);
    m_gl.BindTexture(GL_TEXTURE_2D, texture.id);
    m_gl.BindSampler(0, sampler.id);
  }

  void bind_instance_buffer(GpuCommandBuffer, GpuBuffer buffer, std::uint32_t first) override {
    Pipeline* pipeline = m_pipelines.find(m_bound_id);
    if (pipeline == nullptr) return;
    m_gl.BindBuffer(GL_ARRAY_BUFFER, buffer.id);
    if (!pipeline->changes_often) {
      // The attributes move at nearly every draw. Mesa takes a vertex array whose
      // attributes changed at more than four draws as one that changes often, and from
      // then on fetches each attribute as a buffer of its own, which the software
      // rasteriser's vertex stage is generated anew for: five draws of no instances, each
      // after a move, make it so before the first real draw, so a start generates that
      // stage once rather than twice. Elsewhere they are draws of nothing.
      for (std::uint32_t k = 1; k <= 5; ++k) {
        point_attributes(*pipeline, std::uintptr_t(k) * pipeline->stride);
        m_gl.DrawArraysInstanced(GL_TRIANGLES, 0, 6, 0);
      }
      pipeline->changes_often = true;
    }
    // GL 3.3 has no base instance for draws: the attributes start at the first record.
    point_attributes(*pipeline, std::uintptr_t(first) * pipeline->stride);
  }

  void draw(GpuCommandBuffer, std::uint32_t vertex_count) override {
    if (m_pipelines.find(m_bound_id) == nullptr || vertex_count < 6) return;
    m_gl.DrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(vertex_count / 6));
  }

  void end_render_pass(GpuCommandBuffer) override { m_gl.Disable(GL_SCISSOR_TEST); }

  void set_frame_capture(bool on) override { m_capture = on; }
  std::optional<Image> last_frame() override { return m_last_frame; }

 private:
  // Points the bound vertex array at one record per instance from `base` bytes in on.
  void point_attributes(const Pipeline& pipeline, std::uintptr_t base) {
    for (const VertexAttribute& attribute : pipeline.attributes) {
      const auto* offset = reinterpret_cast<const void*>(base + attribute.offset);
      const auto components = static_cast<GLint>(attribute.components);
      const auto stride = static_cast<GLsizei>(pipeline.stride);
      m_gl.EnableVertexAttribArray(attribute.location);
      if (attribute.type == AttributeType::uint32) {
        m_gl.VertexAttribIPointer(attribute.location, components, GL_UNSIGNED_INT, stride, offset);
      } else {
        m_gl.VertexAttribPointer(attribute.location, components, GL_FLOAT, GL_FALSE, stride, offset);
      }
      m_gl.VertexAttribDivisor(attribute.location, 1);
    }
  }

  // Closes the worker's texture list and waits for it once, then hands its programs to the
  // linked ones and lets its context go (the objects stay with the window's).
  void take_prepared_programs() {
    if (!m_preparation || !m_preparation->worker.joinable()) return;
    {
      io::MutexLock hold(m_preparation->lock);
      m_preparation->closed = true;
    }
    m_preparation->post();
    m_preparation->worker.join();
    // A texture the worker could not make (or never got to, without a context) is made
    // here; the pixels go either way.
    for (const std::unique_ptr<ProgramPreparation::Texture>& texture : m_preparation->textures) {
      if (!texture->made) {
        fill_texture(m_gl, texture->name, {texture->width, texture->height, false, texture->pixels});
        (void)check("create texture");
      }
    }
    m_preparation->textures.clear();
    m_aside_textures.clear();
    if (m_preparation->context != nullptr) SDL_GL_DeleteContext(m_preparation->context);
    m_preparation->context = nullptr;
    hand_over_programs();
  }

  // The prepared programs become the device's, found by their shaders' names; the shaders
  // named bare keep their sources, to be compiled should another program need them.
  void hand_over_programs() {
    for (const ProgramPreparation::Program& program : m_preparation->programs) {
      if (program.name == 0) continue;
      m_linked.push_back(
          {m_preparation->shaders[program.vertex].name, m_preparation->shaders[program.fragment].name, program.name});
    }
    for (const ProgramPreparation::Shader& shader : m_preparation->shaders) {
      if (shader.bare) m_bare_shaders[shader.name] = std::string(shader.source);
    }
  }

  // The worker's shader of this stage and source, once; 0 when it has none.
  GLuint take_prepared_shader(ShaderStage stage, std::string_view source) {
    if (!m_preparation) return 0;
    take_prepared_programs();
    for (ProgramPreparation::Shader& shader : m_preparation->shaders) {
      if (shader.taken || shader.name == 0 || shader.stage != stage || shader.source != source) continue;
      shader.taken = true;
      return shader.name;
    }
    return 0;
  }

  // A program linked from two live shaders, found again by their names.
  struct LinkedProgram {
    GLuint vertex_shader = 0;
    GLuint fragment_shader = 0;
    GLuint program = 0;
  };

  // The program of the description's two shaders: the one already linked from them, or a
  // new one. The caller counts itself as a user.
  Result<GLuint> linked_program(const PipelineDesc& desc) {
    for (const LinkedProgram& linked : m_linked) {
      if (linked.vertex_shader == desc.vertex_shader.id && linked.fragment_shader == desc.fragment_shader.id) {
        return linked.program;
      }
    }
    BH_TRY(compile_bare_shader(desc.vertex_shader.id));
    BH_TRY(compile_bare_shader(desc.fragment_shader.id));
    BH_TRY_ASSIGN(const GLuint program, linked_shaders(m_gl, desc.vertex_shader.id, desc.fragment_shader.id));
    m_linked.push_back({desc.vertex_shader.id, desc.fragment_shader.id, program});
    return program;
  }

  // Gives a shader the worker left bare its source and compiles it, once.
  Status compile_bare_shader(GLuint shader) {
    const auto bare = m_bare_shaders.find(shader);
    if (bare == m_bare_shaders.end()) return {};
    const std::string source = std::move(bare->second);
    m_bare_shaders.erase(bare);
    return compile_into(m_gl, shader, source);
  }

  // Deletes the program when its last pipeline goes.
  void release_program(GLuint program) {
    const auto users = m_program_users.find(program);
    if (users == m_program_users.end() || --users->second > 0) return;
    m_program_users.erase(users);
    std::erase_if(m_linked, [&](const LinkedProgram& linked) { return linked.program == program; });
    m_gl.DeleteProgram(program);
  }

  GLint flipped_y(PixelRect rect) const { return m_drawable.height - rect.y - std::max(rect.height, 0); }

  // A swap leaves the back buffer holding nothing of the last frame.
  void swap_and_forget() {
    SDL_GL_SwapWindow(m_window);
    forget_kept_image();
  }

  // The window's size on the display now; nothing when the display cannot say.
  std::optional<PixelRect> display_size() const {
    const std::optional<DisplayWindowSize> size = display_window_size(m_window);
    if (!size) return std::nullopt;
    return PixelRect{0, 0, size->width, size->height};
  }

  // Makes the back buffer the window's size on the display, and m_back_buffer_size that
  // size. A round swaps, has the driver size the buffer by a clear (the buffer holds
  // nothing that will be shown: the frame that follows is drawn whole at the new size)
  // and keeps the size when the display had it before the swap and still has it after the
  // clear, so the driver can have asked for no other. A window whose size changes under
  // every round ends up with the size of the last; its next event sizes it again.
  void fit_back_buffer(const PixelRect& reported) {
    constexpr int MAX_ROUNDS = 4;
    for (int round = 0; round < MAX_ROUNDS; ++round) {
      const std::optional<PixelRect> before = display_size();
      if (!before) {
        // The size the windowing library reports is all there is to go by.
        if (reported != m_back_buffer_size) swap_and_forget();
        m_back_buffer_size = reported;
        return;
      }
      // The buffer was sized by the last swap, or when the context was made, and keeps it.
      if (*before == m_back_buffer_size) return;
      swap_and_forget();
      m_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
      m_gl.Disable(GL_SCISSOR_TEST);
      m_gl.Clear(GL_COLOR_BUFFER_BIT);
      const std::optional<PixelRect> after = display_size();
      m_back_buffer_size = after == before || round + 1 == MAX_ROUNDS ? after.value_or(*before) : PixelRect{};
      if (after == before) return;
    }
  }

  Status check(const char* what) {
    const GLenum error = take_errors(m_gl);
    if (error == GL_NO_ERROR) return {};
    SDL_SetError("OpenGL error 0x%04X in %s", error, what);
    return fail(Error::SdlError);
  }

  // A texture that changes (new texels, or a new texture under a name GL hands out again)
  // can change what an unchanged quad draws, so the next frame is drawn whole.
  void forget_kept_image() noexcept { m_image_kept = false; }

  // Presents the frame: the region it redrew, copied from the kept back buffer, or the
  // whole back buffer by a swap.
  void present() {
    if (!m_sub_buffer_copy) {
      SDL_GL_SwapWindow(m_window);
      return;
    }
    // Each region its own copy: one over both would copy every unchanged pixel between.
    for (const PixelRect& region : {m_present, m_present_also}) {
      if (region.width <= 0 || region.height <= 0) continue;
      m_sub_buffer_copy.copy(region.x, flipped_y(region), region.width, region.height);
    }
  }

  void capture() {
    const auto width = static_cast<std::uint32_t>(std::max(m_drawable.width, 0));
    const auto height = static_cast<std::uint32_t>(std::max(m_drawable.height, 0));
    if (width == 0 || height == 0) return;
    Image& image = m_last_frame.emplace();
    image.width = width;
    image.height = height;
    image.rgba.resize(std::size_t(width) * height * 4);
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    m_gl.ReadBuffer(GL_BACK);
    m_gl.ReadPixels(0, 0, m_drawable.width, m_drawable.height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    // GL returns the bottom row first.
    const std::size_t row = std::size_t(width) * 4;
    for (std::uint32_t y = 0; y < height / 2; ++y) {
      std::swap_ranges(image.rgba.begin() + y * row, image.rgba.begin() + (y + 1) * row,
                       image.rgba.begin() + (height - 1 - y) * row);
    }
  }

  SDL_Window* m_window;
  SDL_GLContext m_context;
  bool m_want_kept_image;
  gl::Functions m_gl;
  HandleTable<TransferBuffer> m_transfer_buffers;
  HandleTable<Pipeline> m_pipelines;
  std::vector<LinkedProgram> m_linked;
  std::unique_ptr<ProgramPreparation> m_preparation;
  // The textures handed to the worker and not yet taken back by joining it.
  std::unordered_set<GLuint> m_aside_textures;
  // Shaders the worker named without compiling them (their programs came from binaries),
  // with the source (a copy: the caller's may be gone by then) they are compiled from
  // should another program need them.
  std::unordered_map<GLuint, std::string> m_bare_shaders;
  std::unordered_map<GLuint, std::uint32_t> m_program_users;
  // Each buffer's size, and the bytes of storage GL holds for it now.
  struct BufferStorage {
    std::uint32_t size = 0;
    std::uint32_t allocated = 0;
  };
  std::unordered_map<GLuint, BufferStorage> m_buffer_sizes;
  std::uint32_t m_bound_id = 0;  // the pipeline of bind_pipeline
  std::uint32_t m_next_command = 0;
  GpuCommandBuffer m_presenting;
  PixelRect m_drawable;
  // Set when the back buffer is kept: how frames are presented, the region the frame being
  // built presents, and whether the back buffer holds the last frame, at what size.
  SubBufferCopy m_sub_buffer_copy;
  PixelRect m_present;
  PixelRect m_present_also;  // a frame's second redrawn region, apart from the first
  bool m_image_kept = false;
  PixelRect m_kept_size;
  // The back buffer's size, as the display gave it when the context was made current or at
  // the last swap (empty while not known), and the size the windowing library reported
  // when it was last made to follow the window.
  PixelRect m_back_buffer_size;
  PixelRect m_sized_for;
  bool m_capture = false;
  std::optional<Image> m_last_frame;
};

}  // namespace

Result<std::unique_ptr<GpuDevice>> create_gpu_device(Window& window, bool vsync, FrameImage image) {
  auto* sdl_window = static_cast<SDL_Window*>(window.native());
  std::optional<PixelRect> before_context;
  if (const std::optional<DisplayWindowSize> size = display_window_size(sdl_window)) {
    before_context = PixelRect{0, 0, size->width, size->height};
  }
  SDL_GLContext context = SDL_GL_CreateContext(sdl_window);
  if (context == nullptr) return fail(Error::SdlError);
  if (SDL_GL_MakeCurrent(sdl_window, context) != 0) {
    SDL_GL_DeleteContext(context);
    return fail(Error::SdlError);
  }
  // A driver that refuses the swap interval still draws; pacing falls to the main loop.
  SDL_GL_SetSwapInterval(vsync ? 1 : 0);
  auto device = std::make_unique<GlDevice>(sdl_window, context, image);
  BH_TRY(device->init(before_context));
  return std::unique_ptr<GpuDevice>(std::move(device));
}

}  // namespace bh::platform
