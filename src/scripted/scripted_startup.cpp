/*
 * Reads the test switches from the environment and turns them into startup hooks. The renderer
 * switch is set on the hooks directly; the others act in the assembled callback, which wraps the
 * app's workbench and hands it the loaded script.
 */
#include "scripted/scripted_startup.h"

#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/app.h"
#include "io/file_util.h"
#include "io/log.h"

namespace bh::app {
namespace {

// The first `count` frames fail before reaching the real workbench, the later ones are
// the real workbench's.
class FailingFramesWorkbench final : public Workbench {
 public:
  FailingFramesWorkbench(std::unique_ptr<Workbench> inner, std::uint32_t count)
      : m_inner(std::move(inner)), m_remaining(count) {}
  // With a count of 2, the first two calls return SdlError without reaching the inner workbench,
  // and the third is passed on.
  Status build_frame(App& app) override {
    if (m_remaining == 0) return m_inner->build_frame(app);
    --m_remaining;
    return fail(Error::SdlError);
  }
  Result<bool> repeat_blink_frame(App& app) override {
    // Leaves the count alone, so only build_frame uses up the forced failures.
    if (m_remaining > 0) return false;
    return m_inner->repeat_blink_frame(app);
  }
  void handle_event(App& app, const platform::InputEvent& event) override { m_inner->handle_event(app, event); }

 private:
  std::unique_ptr<Workbench> m_inner;
  std::uint32_t m_remaining;
};

}  // namespace

ScriptedSwitches scripted_switches_from_environment() {
  ScriptedSwitches switches;
  const char* force = std::getenv("BH_FORCE_RENDERER_FAILURE");
  switches.force_renderer_failure = force != nullptr && std::string_view(force) == "1";
  if (const char* frames = std::getenv("BH_FORCE_FRAME_FAILURES")) {
    std::uint32_t count = 0;
    const std::string_view text = frames;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), count);
    // Text with trailing characters, an empty text or a number above 1000 leaves the default in
    // place.
    if (parsed.ec == std::errc() && parsed.ptr == text.data() + text.size() && count <= 1000) {
      switches.forced_frame_failures = count;
    }
  }
  if (const char* script = std::getenv("BH_SCRIPT")) switches.script_path = script;
  return switches;
}

StartupHooks scripted_hooks(ScriptedSwitches switches) {
  StartupHooks hooks;
  hooks.force_renderer_failure = switches.force_renderer_failure;
  hooks.assembled = [switches = std::move(switches)](App& app) {
    if (switches.forced_frame_failures > 0) {
      // Wrapped before the script's timing, so the timed workbench sits outside and meets the
      // forced failures too. This wrapper stays even when no script loads.
      app.services.workbench =
          std::make_unique<FailingFramesWorkbench>(std::move(app.services.workbench), switches.forced_frame_failures);
    }
    std::unique_ptr<TestScript> script = load_test_script(*app.io, switches.script_path);
    if (!script) return;
    app.services.workbench = timed_workbench(std::move(app.services.workbench), *script);
    // Moving the pointer does not move the TestScript, so a reference taken to it above still
    // holds while the app owns it.
    app.script = std::move(script);
  };
  return hooks;
}

// An empty path gives null silently, an unreadable file gives null with a warning; startup then
// goes on without a script.
std::unique_ptr<TestScript> load_test_script(io::Io& io, const std::string& path) {
  if (path.empty()) return nullptr;
  Result<std::string> text = io::read_file(io, path);
  if (!text) {
    io::log_warning(io::LogScope::app, "script {} cannot be read: {}", path, error_name(text.error()));
    return nullptr;
  }
  return std::make_unique<TestScript>(TestScript::parse(*text));
}

}  // namespace bh::app
