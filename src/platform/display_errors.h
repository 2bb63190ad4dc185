#pragma once
// What the program does when the X display reports an error, or goes away. Xlib's own
// handlers end the process on any error a request causes (a present the display refuses,
// say), with a message on standard error and nothing in the log, and every unsaved edit is
// lost. Private to the platform layer, which installs them when the video starts on X11;
// kept apart from the rest because the X headers define names that clash with ours.

#include <cstdint>
#include <string>

namespace bh::platform::detail {

// A request the display refused, as the display reports it: the error code, the request's
// major and minor opcodes, the resource or value it names, and its serial number.
struct DisplayError {
  std::uint8_t error_code = 0;
  std::uint8_t request_code = 0;
  std::uint8_t minor_code = 0;
  std::uint64_t resource = 0;
  std::uint64_t serial = 0;
};

// The log line for one refused request: "X error BadValue (code 2) in request 130.3
// (serial 242, value 0xfff73600); going on". Core error codes are named, others only
// numbered (naming an extension's errors would take calls into Xlib).
std::string describe_display_error(const DisplayError& error);

// Replaces Xlib's process-wide handlers. An error is logged (the first 200 since the video
// started, then one line saying later ones are not) and the program goes on. A lost
// connection is logged, the handler set with set_display_lost_handler runs, and the
// program ends with exit code 1: the windowing library cannot go on without its display
// (its next call would wait for it forever). Neither handler calls into Xlib.
// Called by the thread that starts the video, after the library has reached an X display;
// the library puts Xlib's own handlers back when the video ends.
void install_display_error_handlers();

}  // namespace bh::platform::detail
