#pragma once
// Loading the GL driver ahead of the first window. Opening a GL window loads the system's
// GL library and its driver, and on Mesa the driver is one very large library (with the
// compiler it generates code with) whose loading is most of the time the window takes to
// open. Loaded on a worker while the display is still being reached, it is in memory
// when the window asks for it; the window's own load then costs little.

#include <string>
#include <string_view>
#include <vector>

namespace bh::platform::detail {

// The files to try, in order, for Mesa's drivers, given the folder of the GL library in
// use and LIBGL_DRIVERS_PATH (null when unset): the software driver in each folder of
// that list, then in "dri" beside the library, as Mesa itself searches. Mesa builds its
// drivers into one library that each driver's file names, and the software driver is
// always among them, so loading it loads the library whichever driver the display uses.
std::vector<std::string> mesa_driver_candidates(std::string_view gl_library_folder, const char* drivers_path);

// Both are called by the thread that starts and ends the video. The first starts the load
// on a worker, once per process. While it runs, any other library load waits for it (and
// so may a new thread), so it starts after the last load the video start makes itself.
void start_gl_driver_preload();
// Waits for the worker to end.
void finish_gl_driver_preload();

}  // namespace bh::platform::detail
