#pragma once
// The system clipboard for the editor: the editing engine's clipboard interface over the
// platform layer's clipboard calls. A failed read or write is reported in the platform
// library's own log with the platform's error text, as the interface asks.

#include <optional>
#include <string>
#include <string_view>

#include "editor/clipboard.h"

namespace bh::app {

class PlatformClipboard final : public editor::Clipboard {
 public:
  // The clipboard's text; none when it holds no text or cannot be read.
  std::optional<std::string> read_text() override;
  bool write_text(std::string_view text) override;
};

}  // namespace bh::app
