// Programs kept between starts: a start loads what an earlier one kept and compiles
// nothing; an entry that is truncated, damaged or refused by the driver falls back to a
// compile and is replaced; and the frame is the same whichever way the program was made.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/io.h"
#include "platform/gpu.h"
#include "platform/image.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "render/program_cache.h"
#include "support/temp_dir.h"
#include "support/window_tests.h"

namespace bh::render {
namespace program_cache_test {

using platform::ProgramBinary;
using platform::ProgramSources;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened yields an empty string rather than an error, so a missing entry
  // shows up later as bytes that don't decode.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void write_all(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, so it is flushed and closed by the end of this statement and the
  // next start reads the whole file. Truncating matters for a shorter spoiled entry, which would
  // otherwise keep the tail of the old one.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(ProgramEntry, OnlyAWholeEntryOfItsOwnKeyIsRead) {
  const ProgramBinary binary{7, {std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}}};
  const std::string entry = encode_program_entry(42, binary);
  std::string damaged = entry;
  // The length stays that of the whole entry, so this case can't be refused for its size, unlike
  // the two cut ones.
  damaged.back() = '\x7f';
  std::string other_magic = entry;
  other_magic[0] = 'X';
  struct Case {
    const char* name;
    std::string bytes;
    std::uint64_t key;
    bool read;
  };
  const Case cases[] = {
      {"the entry", entry, 42, true},
      {"another key", entry, 43, false},
      {"cut in the header", entry.substr(0, 20), 42, false},
      {"cut in the binary", entry.substr(0, entry.size() - 1), 42, false},
      {"a longer file", entry + "x", 42, false},
      {"a damaged binary", damaged, 42, false},
      {"another layout", other_magic, 42, false},
      {"an empty binary", encode_program_entry(42, {7, {}}), 42, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ProgramBinary> read = decode_program_entry(c.bytes, c.key);
    // Fatal on purpose: a wrong answer here would make the field checks below either meaningless
    // or silently skipped.
    ASSERT_EQ(read.has_value(), c.read);
    if (read) {
      EXPECT_EQ(read->format, 7u);
      EXPECT_EQ(read->bytes, binary.bytes);
    }
  }
}

// The folder's store, counting what the device asks of it.
class CountingStore final : public platform::ProgramBinaryStore {
 public:
  explicit CountingStore(const std::string& folder) : m_folder(io::system_io(), folder) {}
  std::optional<ProgramBinary> find(std::string_view driver, const ProgramSources& sources) override {
    ++finds;
    // Copied into a string of its own, because the view belongs to the caller and entry_path needs
    // the name after the device is gone.
    this->driver = driver;
    return m_folder.find(driver, sources);
  }
  void keep(std::string_view driver, const ProgramSources& sources, const ProgramBinary& binary) override {
    ++keeps;
    m_folder.keep(driver, sources, binary);
  }
  // Uses the driver name seen by the last find, so the path is the device's own only after at
  // least one find.
  std::string entry_path(const ProgramSources& sources) const { return m_folder.entry_path(driver, sources); }

  int finds = 0;
  int keeps = 0;
  std::string driver;

 private:
  ProgramCacheFolder m_folder;
};

class ProgramCacheTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(test::start_window_video()); }
  static void TearDownTestSuite() { platform::video_quit(); }
};

// Two triangles cover the whole viewport, with corners picked by vertex number. No vertex buffer
// is needed, but the draw must ask for exactly 6 vertices.
constexpr std::string_view FULL_VIEWPORT = R"(#version 330 core
const vec2 CORNERS[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(-1, 1), vec2(-1, 1), vec2(1, -1), vec2(1, 1));
void main() { gl_Position = vec4(CORNERS[gl_VertexID], 0.0, 1.0); }
)";
// Channels are only 0.0 or 1.0, which become exactly 0 or 255, so the tests can compare colours
// without a tolerance.
constexpr std::string_view RED = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0, 0.0, 0.0, 1.0); }\n";
constexpr std::string_view GREEN = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(0.0, 1.0, 0.0, 1.0); }\n";

// One start of a 64 x 32 window whose device prepares the red program with `store`: the
// frame of the red program, then of a green one sharing its vertex shader, which was not
// prepared (so a vertex shader the worker only named must still compile for it).
struct Frames {
  std::optional<platform::Image> red;
  std::optional<platform::Image> green;
};
// Any step that fails returns the frames captured so far, and the caller sees the failure as an
// empty optional. The window and the device live only for this call, so each call is a full start;
// the caller keeps its own pointer to the store to read the counts afterwards.
Frames start_and_draw(std::shared_ptr<platform::ProgramBinaryStore> store) {
  Frames frames;
  auto window = platform::Window::create("program cache", 64, 32);
  if (!window) return frames;
  auto device = platform::create_gpu_device(**window, false);
  if (!device) return frames;
  platform::GpuDevice& gpu = **device;
  gpu.set_frame_capture(true);
  const ProgramSources prepared[] = {{FULL_VIEWPORT, RED}};
  (void)gpu.prepare_programs(prepared, std::move(store));
  // Created once and used by both pipelines; its result is checked inside the loop.
  auto vertex = gpu.create_shader(platform::ShaderStage::vertex, FULL_VIEWPORT);
  for (const std::string_view fragment_source : {RED, GREEN}) {
    auto fragment = gpu.create_shader(platform::ShaderStage::fragment, fragment_source);
    if (!vertex || !fragment) return frames;
    platform::PipelineDesc desc;
    desc.vertex_shader = *vertex;
    desc.fragment_shader = *fragment;
    auto pipeline = gpu.create_pipeline(desc);
    if (!pipeline) return frames;
    auto commands = gpu.acquire_command_buffer();
    if (!commands || !gpu.acquire_swapchain_texture(*commands)) return frames;
    // Cleared to blue, which neither program draws, so a draw that did nothing fails both colour
    // checks instead of passing by chance.
    gpu.begin_render_pass(*commands, {0, 0, 1, 1});
    gpu.set_viewport(*commands, {0, 0, 64, 32});
    gpu.bind_pipeline(*commands, *pipeline);
    gpu.draw(*commands, 6);
    gpu.end_render_pass(*commands);
    if (!gpu.submit(*commands)) return frames;
    (fragment_source == RED ? frames.red : frames.green) = gpu.last_frame();
    gpu.release_pipeline(*pipeline);
    gpu.release_shader(*fragment);
  }
  gpu.release_shader(*vertex);
  return frames;
}

std::array<int, 3> centre_of(const platform::Image& frame) {
  // Row 16, column 32, four bytes a pixel: in a frame 64 wide that is (16 * 64 + 32) * 4 = 4224.
  // The frame must be at least 33 pixels wide and 17 tall.
  const std::size_t at = (std::size_t(16) * frame.width + 32) * 4;
  return {frame.rgba[at], frame.rgba[at + 1], frame.rgba[at + 2]};
}

TEST_F(ProgramCacheTest, AKeptProgramIsLoadedAndABadEntryIsCompiledAndReplaced) {
  test::TempDir folder;
  const ProgramSources red{FULL_VIEWPORT, RED};
  std::optional<platform::Image> first_frame;
  // The entry the start before kept: its file, its bytes and its key.
  struct Kept {
    std::string path;
    std::string bytes;
    std::uint64_t key = 0;
  } kept;
  struct Start {
    const char* name;
    std::string (*spoiled)(const Kept& kept);  // what the entry holds before the start; null: left alone
    // Counts the red program alone: the green one is drawn in every start but was not prepared,
    // and is not expected to reach the store.
    int compiles;
  };
  // The order matters: each start works on the entry the one before it left in the folder, so a
  // row can't be moved or run alone.
  const Start starts[] = {
      {"the first start", nullptr, 1},
      {"the next start", nullptr, 0},
      {"a truncated entry", [](const Kept& kept) { return kept.bytes.substr(0, kept.bytes.size() / 2); }, 1},
      {"a damaged entry",
       [](const Kept& kept) {
         std::string bytes = kept.bytes;
         // Inverting every bit guarantees a different byte whatever the driver produced, where a
         // fixed value might match the one already there. The length is unchanged.
         bytes[bytes.size() - 8] = static_cast<char>(~bytes[bytes.size() - 8]);
         return bytes;
       },
       1},
      // Whole and under the right key, but no program: only the driver can turn it away.
      {"an entry the driver refuses",
       [](const Kept& kept) {
         return encode_program_entry(kept.key, {1, std::vector<std::byte>(64, std::byte{0x5a})});
       },
       1},
      {"the start after a replaced entry", nullptr, 0},
  };
  for (const Start& start : starts) {
    SCOPED_TRACE(start.name);
    // A new store for each start brings the counts back to zero, so only the files in the folder
    // carry over.
    auto store = std::make_shared<CountingStore>(folder.path());
    // Must come before the device is made, as the programs are prepared during the start. The
    // first start has nothing to spoil, and its path is still empty.
    if (start.spoiled != nullptr) write_all(kept.path, start.spoiled(kept));
    const Frames frames = start_and_draw(store);
    ASSERT_TRUE(frames.red && frames.green) << platform::last_error();
    // No lookup at all means the device never used the store, so there is nothing to test on this
    // driver. Drawing has already been checked by then.
    if (store->finds == 0) GTEST_SKIP() << "the driver hands out no program binaries";
    EXPECT_EQ(store->keeps, start.compiles) << "programs compiled and kept";
    EXPECT_EQ(centre_of(*frames.red), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(centre_of(*frames.green), (std::array<int, 3>{0, 255, 0})) << "a program of a named-only shader";
    // The first start compiles, so its picture is the reference for the later ones, loaded or
    // compiled.
    if (!first_frame) first_frame = frames.red;
    EXPECT_EQ(frames.red->rgba, first_frame->rgba) << "the same frame from a kept program as from a compiled one";
    // Read again after every start, so the next spoiled entry is made from what is in the folder
    // now. The path and the key both need the driver name, which the check on finds above
    // guarantees has been recorded.
    kept = {store->entry_path(red), read_all(store->entry_path(red)), program_key(store->driver, red)};
    // After a spoiled start this shows that the bad entry was really replaced on disk, which the
    // count of keeps alone would not prove.
    EXPECT_TRUE(decode_program_entry(kept.bytes, kept.key).has_value()) << "a whole entry is kept";
  }
}

}  // namespace program_cache_test
}  // namespace bh::render
