#pragma once
// The clipboard commands of the Edit menu, the editor's context menu and the palette, on
// the shown document's primary cursor.

namespace bh::app {

struct App;

void menu_paste(App& app);
void menu_copy(App& app);
void menu_cut(App& app);

}  // namespace bh::app
