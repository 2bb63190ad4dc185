/*
 * Turns the platform's clipboard results into the optional and the bool the editor works with.
 */
#include "app/services/platform_clipboard.h"

#include "platform/platform.h"

namespace bh::app {

std::optional<std::string> PlatformClipboard::read_text() {
  Result<std::string> text = platform::clipboard_text();
  if (!text) {
    platform::log_platform_error(platform::last_error());
    return std::nullopt;
  }
  // Empty text is no failure, so it gives none without a log entry.
  if (text->empty()) return std::nullopt;
  return std::move(text).value();
}

bool PlatformClipboard::write_text(std::string_view text) {
  if (platform::set_clipboard_text(text)) return true;
  platform::log_platform_error(platform::last_error());
  return false;
}

}  // namespace bh::app
