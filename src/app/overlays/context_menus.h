#pragma once
// The right-button press on the workbench: the file tree's, the tab strip's and the
// gutter's context menus and the editor's own, each opened at the pointer on what lies
// under it.

#include "app/overlays/menus.h"

namespace bh::app {

struct App;
struct DocumentContext;

// A right press at (x, y) that no open menu took: over a file-tree row that row alone is
// selected and its menu opens; over a tab the tab menu; in the editor's gutter the
// bookmark menu; elsewhere in the text the editor's menu with the word under the pointer
// (when the symbol index is ready) and whether it names a speaker with a note.
void open_context_menu_at(App& app, float x, float y);

}  // namespace bh::app
