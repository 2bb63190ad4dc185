/*
 * Pushes the active tab's path and primary caret onto the back list and empties the forward list,
 * which a new jump makes stale.
 */
#include "app/navigation.h"

#include "app/app.h"

namespace bh::app {

void record_current_location(App& app) {
  const project::Tab* tab = app.tabs.active_tab();
  if (!tab || !app.editor.buffer) return;
  const editor::Cursor& caret = app.editor.buffer->primary();
  app.navigation.back.push_back({tab->path, caret.line, caret.column});
  app.navigation.forward.clear();
}

}  // namespace bh::app
