#include "app/editor_viewport.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/panel_layout.h"

namespace bh::app {

void centre_caret(App& app) {
  const editor::TextBuffer* buffer = app.editor.buffer;
  if (!buffer || buffer->line_count() == 0) return;
  const std::uint64_t count = buffer->line_count();
  const std::uint64_t caret_line = std::min<std::uint64_t>(buffer->primary().line, count - 1);
  const auto rows = static_cast<std::uint64_t>(
      std::max(1.0f, std::floor(editor_text_rect(app).height / code_line_height(app))));
  const std::uint64_t last_first = count > rows ? count - rows : 0;
  app.editor_first_line = std::min(caret_line > rows / 2 ? caret_line - rows / 2 : 0, last_first);
}

}  // namespace bh::app
