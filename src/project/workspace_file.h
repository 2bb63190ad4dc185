#pragma once
// workspace.json: how the workbench looked when a project was last left (the open tabs,
// the active one, what the sidebar and the right-hand panel showed, whether they were open
// and how wide the right-hand panel was). It lives in the project's `.brackle` folder, is
// read once when the project opens and written whenever the state may change hands:
// before another project opens, when the project closes, and whenever the settings are
// saved (shutdown included). Built-in documents are never remembered.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/io.h"
#include "io/result.h"
#include "project/tabs.h"

namespace bh::project {

// What the sidebar shows. The search view is remembered as "files".
enum class SidebarView : std::uint8_t { files = 0, actors = 1, locations = 2, search = 3 };
// What the right-hand panel shows.
enum class RightPanelView : std::uint8_t { story = 0, test_view = 1, state = 2, flow_graph = 3, locale = 4 };

// The word a view is stored as, and the view a stored word names (files, or story, for a
// word that names none).
std::string_view sidebar_view_word(SidebarView view) noexcept;
SidebarView sidebar_view_from_word(std::string_view word) noexcept;
std::string_view right_panel_view_word(RightPanelView view) noexcept;
RightPanelView right_panel_view_from_word(std::string_view word) noexcept;

// The right-hand panel's width limits, which also bound a width read from the file.
inline constexpr std::int32_t RIGHT_PANEL_MIN_WIDTH = 100;
inline constexpr std::int32_t RIGHT_PANEL_MAX_WIDTH = 600;

// The file's content, members in file order, with their defaults. The view words are kept
// as written; applying them maps words it does not know to the first view.
struct Workspace {
  std::vector<std::string> open_tabs;             // in strip order
  std::optional<std::uint64_t> active_tab_index;  // position within open_tabs
  bool sidebar_open = true;
  std::string sidebar_view = "files";
  bool story_panel_open = false;
  std::int32_t story_panel_width = 600;
  std::string right_panel_view = "story";
  friend bool operator==(const Workspace&, const Workspace&) = default;
};

// The exact file text: all seven members in order, two-space indentation, the tab paths one
// per line at four spaces ("[]" when there are none), no line feed after the closing brace.
std::string format_workspace_json(const Workspace& workspace);
// The typed reading: one JSON object; other members skipped; absent members default;
// DuplicateField for a member given twice; UnexpectedToken for a wrong kind of value or a
// document that is no object; Overflow for a number that does not fit its member.
Result<Workspace> parse_workspace_json(std::string_view text);

// The most tabs a workspace reopens.
inline constexpr std::size_t MAX_REOPENED_TABS = 1000;

// `<root>/.brackle/workspace.json`, read; the defaults when it is missing (silently), cannot
// be read, for instance because it is too large (warning "read <path> failed: <Error>" in
// scope settings), or does not parse (warning "parse workspace.json failed: <Error>"); a
// file that exists but gave the defaults is kept as workspace.json.bak. Only the first
// MAX_REOPENED_TABS tabs are kept, with a warning that names how many the file listed.
// The tab paths come back absolute: a relative one is joined to the root.
Workspace read_workspace(io::Io& io, std::string_view root);
// Writes the file atomically; a failure is logged in scope settings and changes nothing.
// Tab paths below the root are written relative to it, so that a copied or moved project
// reopens its own files rather than those of the folder it came from.
Status write_workspace(io::Io& io, std::string_view root, const Workspace& workspace);

// The panels as the workspace sees them. Current widths are the laid-out ones (0 while a
// panel is closed); remembered widths are what a panel opens with.
struct PanelState {
  SidebarView sidebar_view = SidebarView::files;
  bool sidebar_open = true;
  float sidebar_width = 0;
  std::int32_t sidebar_remembered_width = 250;
  RightPanelView right_panel_view = RightPanelView::story;
  bool right_panel_open = false;
  float right_panel_width = 0;
  std::int32_t right_panel_remembered_width = 600;
};

// The record to save: the tabs' paths in strip order without built-in documents, the
// active tab's position among them (none when no tab or a built-in one is active), the
// views, the open flags, and the right-hand panel's width (the current one while it is
// open and at least 1 wide, else the remembered one).
Workspace workspace_from_state(const TabList& tabs, const PanelState& panels);

// Applies the panel part of a read record: the views from their words, the right-hand
// panel's remembered width limited to 100..600 (a warning naming the key when it had to
// be), and the open flags. A panel shown now keeps at least its current width as its
// remembered one. The caller lays the panels out again.
void apply_workspace_panels(const Workspace& workspace, PanelState& panels);

}  // namespace bh::project
