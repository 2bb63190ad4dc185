#pragma once
// The commands of the workbench that the tick runs from the pending-command slot: the
// sidebar views with the focus, formatting the active story file and the locale view's
// buttons, opening the vimrc file, and the vim emulation's quit-all and its registers
// listing.

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/overlays/modal.h"
#include "editor/registers.h"
#include "geometry/geometry.h"
#include "localization/locale_panel.h"
#include "project/workspace_file.h"

namespace bh::app {

struct App;

// Shows the sidebar view, opens the sidebar, and gives it the keys.
void focus_sidebar_view(PanelChrome& chrome, InputState& input, ProjectState& project, io::Io& io,
                        editor::AnimationTimers* timers, project::SidebarView view);

// Writes the active ".vesk" tab and formats the file (without stamping line IDs); the
// tab then counts as saved.
void format_command(OpenDocuments& docs, io::Io& io);

// A left click in the locale view, on the buttons as the frame laid them out: a button
// runs its localization command on the active tab and the project, and the panel's status
// texts follow.
void locale_panel_click(const DocumentContext& ctx, float x, float y);

// Opens `.bracklevimrc` in a tab, writing its commented default text first when it does
// not exist, and goes to `line` (1-based) when it is not 0: the line the parse-error link
// asked for with this command.
void edit_vimrc_command(const DocumentContext& ctx, std::uint64_t line);

// ":qa" closes every tab unless one has unsaved changes: true when they may all close;
// otherwise the status line reports it.
inline constexpr std::string_view E37_MESSAGE = "E37: No write since last change (use :qa!)";
bool quit_all_may_close(const OpenDocuments& docs, EditorPane& pane);

// The lines of the registers listing: the heading "Registers", then one line per register
// that holds text ("\"a   text", control characters shown as "^J", "^A" and so on, cut
// with "..." after 84 bytes), or "(no registers)".
inline constexpr std::size_t REGISTER_LINE_LIMIT = 84;
std::vector<AboutLine> show_registers_listing(const editor::Registers& registers);
// Opens the listing as an information text.
void show_registers_command(EditorPane& pane, Overlays& overlays);

}  // namespace bh::app
