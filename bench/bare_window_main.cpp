// The anchor of the start-up benchmark: the least a program of this kind does before its
// first frame is on screen. It starts the platform's video, opens a window of the given
// size with its GL device, clears and presents one frame, and then writes "first frame"
// to the file it was given, which the benchmark watches as it watches the program's log.
// It stays open until it is told to end (SIGTERM), as the program does: the platform's
// video start takes the stop signals over, so the end comes as its terminating event.
//
// With "60hz" after the file it goes on presenting a cleared frame at 60 Hz, as an idle
// window of the simplest kind does, for the memory benchmark to compare against.
//
//   bench_bare_window <width> <height> <file> [60hz]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/events.h"
#include "platform/gpu.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace {

bool present(bh::platform::GpuDevice& device) {
  auto commands = device.acquire_command_buffer();
  if (!commands || !device.acquire_swapchain_texture(*commands)) return false;
  device.begin_render_pass(*commands, {0.2f, 0.2f, 0.25f, 1});
  device.end_render_pass(*commands);
  return device.submit(*commands).ok();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 2;
  const bool every_frame = argc == 5 && std::strcmp(argv[4], "60hz") == 0;
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
  if (!bh::platform::video_init()) return 1;
  auto window = bh::platform::Window::create("bare", width, height);
  if (!window) return 1;
  auto device = bh::platform::create_gpu_device(**window, true, bh::platform::FrameImage::window);
  if (!device || !present(**device)) return 1;
  if (std::FILE* out = std::fopen(argv[3], "w")) {
    std::fputs("first frame\n", out);
    std::fclose(out);
  }
  auto next = std::chrono::steady_clock::now();
  for (bool stop = false; !stop;) {
    if (every_frame) {
      next += std::chrono::nanoseconds(16'666'667);
      std::this_thread::sleep_until(next);
      (void)present(**device);
    } else {
      (void)bh::platform::wait_for_event(100'000'000);
    }
    bh::platform::InputEvent event;
    while (bh::platform::poll_event(event)) stop = stop || event.kind == bh::platform::EVENT_TERMINATING;
  }
  device->reset();
  window->reset();
  bh::platform::video_quit();
  return 0;
}
