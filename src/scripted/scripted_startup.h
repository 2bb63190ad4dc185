#pragma once
// The test driver's start-up: what the end-to-end tests ask of a run through the
// environment of the program they start.
//   BH_FORCE_RENDERER_FAILURE=1  the renderer step fails with SdlError, as a machine
//                                without a usable GPU would
//   BH_FORCE_FRAME_FAILURES=<n>  the first n frames fail with SdlError (n up to 1,000), as
//                                a driver hiccup would
//   BH_SCRIPT=<path>             input steps the program feeds itself (test_script.h)

#include <cstdint>
#include <memory>
#include <string>

#include "app/loop/startup.h"
#include "io/io.h"
#include "scripted/test_script.h"

namespace bh::app {

struct ScriptedSwitches {
  bool force_renderer_failure = false;
  std::uint32_t forced_frame_failures = 0;
  std::string script_path;
};

ScriptedSwitches scripted_switches_from_environment();

// The start-up hooks that carry the switches out.
StartupHooks scripted_hooks(ScriptedSwitches switches);
inline StartupHooks scripted_hooks_from_environment() { return scripted_hooks(scripted_switches_from_environment()); }

// The steps of the script at `path`; none without a path, or (logged) when the file cannot
// be read.
std::unique_ptr<TestScript> load_test_script(io::Io& io, const std::string& path);

}  // namespace bh::app
