/*
 * Carries the workbench's tabs and panel state between the running program and a JSON record on
 * disk. On the way out, workspace_from_state builds a Workspace from the live tabs and panels, and
 * write_workspace filters its paths and formats it. On the way in, read_workspace parses the text,
 * falls back to a default record on failure, and filters the paths again. apply_workspace_panels
 * then puts only the panel part into effect, so the caller has to reopen the tabs from the record.
 * Wherever tabs are dropped, the active index is recomputed to fit the shorter list.
 */
#include "project/workspace_file.h"

#include <algorithm>
#include <limits>

#include "config/json_values.h"
#include "io/file_util.h"
#include "io/json.h"
#include "io/log.h"
#include "project/project_paths.h"
#include "project/state_files.h"

namespace bh::project {

namespace {

using config::json_values::read_bool;
using config::json_values::read_integer;
using config::json_values::read_text;

constexpr std::string_view WORKSPACE_FILE = "workspace.json";

// Position in this table is the enum's numeric value: sidebar_view_from_word casts the index
// straight to SidebarView, so a reordered or inserted word must be matched in the enum.
constexpr std::string_view SIDEBAR_WORDS[] = {"files", "actors", "locations", "search"};
// Indexed by RightPanelView in both directions, so the order must follow the enum. The first entry
// is also the word for a value past the end.
constexpr std::string_view RIGHT_PANEL_WORDS[] = {"story", "test_view", "state", "flow_graph", "locale"};

// All or nothing: one item that is not text fails the whole list, and with it the parse.
Result<std::vector<std::string>> read_paths(const io::Json& value) {
  if (!value.is_array()) return fail(Error::UnexpectedToken);
  std::vector<std::string> paths;
  paths.reserve(value.size());
  for (const io::Json& item : value) {
    BH_TRY_ASSIGN(std::string path, read_text(item));
    paths.push_back(std::move(path));
  }
  return paths;
}

// Sets the one field that `key` names. An unknown key matches no branch and still succeeds, so a
// file with extra members stays readable.
Status read_member(Workspace& workspace, std::string_view key, const io::Json& value) {
  if (key == "open_tabs") {
    BH_TRY_ASSIGN(workspace.open_tabs, read_paths(value));
  } else if (key == "active_tab_index") {
    if (value.is_null()) {
      workspace.active_tab_index.reset();
    } else {
      // The lower bound of 0 keeps the cast to unsigned from turning a negative number into a huge
      // index. The index is not compared with the tab count here, because open_tabs may come later
      // in the file; read_workspace ends up with no active tab when it is past the end.
      BH_TRY_ASSIGN(std::int64_t index, read_integer(value, 0, std::numeric_limits<std::int64_t>::max()));
      workspace.active_tab_index = static_cast<std::uint64_t>(index);
    }
  } else if (key == "sidebar_open") {
    BH_TRY_ASSIGN(workspace.sidebar_open, read_bool(value));
  } else if (key == "sidebar_view") {
    BH_TRY_ASSIGN(workspace.sidebar_view, read_text(value));
  } else if (key == "story_panel_open") {
    BH_TRY_ASSIGN(workspace.story_panel_open, read_bool(value));
  } else if (key == "story_panel_width") {
    // Accepts the full 32-bit range so that an odd width does not fail the whole file;
    // apply_workspace_panels brings it within the panel's limits.
    BH_TRY_ASSIGN(std::int64_t width, read_integer(value, std::numeric_limits<std::int32_t>::min(),
                                                   std::numeric_limits<std::int32_t>::max()));
    workspace.story_panel_width = static_cast<std::int32_t>(width);
  } else if (key == "right_panel_view") {
    BH_TRY_ASSIGN(workspace.right_panel_view, read_text(value));
  }
  return {};
}

// Starts a member on its own line and leaves `out` ready for the value. The comma goes before each
// member but the first, so none trails after the last.
void append_member(std::string& out, std::string_view key, bool first) {
  out += first ? "\n  " : ",\n  ";
  io::append_json_string(out, key);
  out += ": ";
}

}  // namespace

// The search view shares the path to "files", so it does not survive a save, although
// sidebar_view_from_word still accepts "search" from a file.
std::string_view sidebar_view_word(SidebarView view) noexcept {
  switch (view) {
    case SidebarView::actors: return "actors";
    case SidebarView::locations: return "locations";
    case SidebarView::files:
    case SidebarView::search: break;
  }
  return "files";
}

SidebarView sidebar_view_from_word(std::string_view word) noexcept {
  for (std::size_t i = 0; i < std::size(SIDEBAR_WORDS); ++i) {
    if (word == SIDEBAR_WORDS[i]) return static_cast<SidebarView>(i);
  }
  return SidebarView::files;
}

std::string_view right_panel_view_word(RightPanelView view) noexcept {
  const auto index = static_cast<std::size_t>(view);
  return index < std::size(RIGHT_PANEL_WORDS) ? RIGHT_PANEL_WORDS[index] : RIGHT_PANEL_WORDS[0];
}

RightPanelView right_panel_view_from_word(std::string_view word) noexcept {
  for (std::size_t i = 0; i < std::size(RIGHT_PANEL_WORDS); ++i) {
    if (word == RIGHT_PANEL_WORDS[i]) return static_cast<RightPanelView>(i);
  }
  return RightPanelView::story;
}

std::string format_workspace_json(const Workspace& workspace) {
  std::string out = "{";
  append_member(out, "open_tabs", true);
  if (workspace.open_tabs.empty()) {
    out += "[]";
  } else {
    out += "[";
    for (std::size_t i = 0; i < workspace.open_tabs.size(); ++i) {
      out += i == 0 ? "\n    " : ",\n    ";
      config::json_values::append_json_text(out, workspace.open_tabs[i], 4);
    }
    out += "\n  ]";
  }
  append_member(out, "active_tab_index", false);
  // An unset index is written as null, which read_member turns back into an unset one.
  out += workspace.active_tab_index ? std::to_string(*workspace.active_tab_index) : "null";
  append_member(out, "sidebar_open", false);
  out += workspace.sidebar_open ? "true" : "false";
  append_member(out, "sidebar_view", false);
  config::json_values::append_json_text(out, workspace.sidebar_view, 2);
  append_member(out, "story_panel_open", false);
  out += workspace.story_panel_open ? "true" : "false";
  append_member(out, "story_panel_width", false);
  out += std::to_string(workspace.story_panel_width);
  append_member(out, "right_panel_view", false);
  config::json_values::append_json_text(out, workspace.right_panel_view, 2);
  out += "\n}";
  return out;
}

Result<Workspace> parse_workspace_json(std::string_view text) {
  BH_TRY_ASSIGN(io::Json document, io::parse_json_strict(text));
  if (!document.is_object()) return fail(Error::UnexpectedToken);
  Workspace workspace;
  // Fields start at their defaults and are overwritten as members turn up, so "{}" gives a default
  // Workspace. The first member that fails ends the parse and no partial record is returned.
  for (auto it = document.begin(); it != document.end(); ++it) BH_TRY(read_member(workspace, it.key(), it.value()));
  return workspace;
}

Workspace read_workspace(io::Io& io, std::string_view root) {
  const std::string path = brackle_path(root, WORKSPACE_FILE);
  Result<std::string> text = read_state_file(io, path);
  if (!text) {
    // A missing file is the normal case for a project without a saved workspace, so there is
    // nothing to log or set aside.
    if (text.error() == Error::FileNotFound) return Workspace{};
    // Too large or unreadable today is still the user's file: the next write of the
    // defaults must not destroy it.
    log_read_failed(path, text.error());
    io::set_aside_unusable_file(io, path, io::LogScope::settings);
    return Workspace{};
  }
  Result<Workspace> parsed = parse_workspace_json(*text);
  if (!parsed) {
    io::log_warning(io::LogScope::settings, "parse workspace.json failed: {}", error_name(parsed.error()));
    io::set_aside_unusable_file(io, path, io::LogScope::settings);
    return Workspace{};
  }
  Workspace workspace = std::move(parsed).value();
  // Each tab reads its file when it opens; a list past any real workbench would hold the
  // opening for as long as that takes.
  if (workspace.open_tabs.size() > MAX_REOPENED_TABS) {
    io::log_warning(io::LogScope::settings, "workspace.json lists {} tabs; reopening the first {}",
                    workspace.open_tabs.size(), MAX_REOPENED_TABS);
    // Cut before the loop below, so that no more than this many paths are resolved. An active
    // index beyond the cut matches no tab and comes out unset.
    workspace.open_tabs.resize(MAX_REOPENED_TABS);
  }
  // A tab outside the project is dropped, and the active one still names its own tab (or
  // none when it was the dropped one).
  std::vector<std::string> tabs;
  std::optional<std::uint64_t> active;
  for (std::size_t i = 0; i < workspace.open_tabs.size(); ++i) {
    std::optional<std::string> tab = read_stored_path(io, WORKSPACE_FILE, workspace.open_tabs[i], root);
    if (!tab) continue;
    // tabs.size() is the place this tab is about to take, so this must run before the push_back.
    // With three tabs, the second dropped and index 2 active, the third arrives when one tab is
    // kept, and the active index becomes 1.
    if (workspace.active_tab_index == i) active = tabs.size();
    tabs.push_back(std::move(*tab));
  }
  workspace.open_tabs = std::move(tabs);
  workspace.active_tab_index = active;
  return workspace;
}

Status write_workspace(io::Io& io, std::string_view root, const Workspace& workspace) {
  // Only the project's own files are remembered: the reader would drop any other.
  Workspace stored = workspace;
  stored.open_tabs.clear();
  stored.active_tab_index.reset();
  for (std::size_t i = 0; i < workspace.open_tabs.size(); ++i) {
    // Tests the path in its stored form, by resolving it against the root as a reader would have
    // to, and skips the tab when that gives nothing.
    if (!resolve_stored_project_path(stored_project_path(workspace.open_tabs[i], root), root)) continue;
    // Taken before the append, so the size is this tab's own index in the filtered list.
    if (workspace.active_tab_index == i) stored.active_tab_index = stored.open_tabs.size();
    stored.open_tabs.emplace_back(stored_project_path(workspace.open_tabs[i], root));
  }
  return io::write_file_within(io, root, brackle_path(root, WORKSPACE_FILE), format_workspace_json(stored),
                               io::LogScope::settings);
}

Workspace workspace_from_state(const TabList& tabs, const PanelState& panels) {
  Workspace workspace;
  const std::optional<std::size_t> active = tabs.active_index();
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (is_builtin_path(tabs[i].path)) continue;
    // Counts only the tabs kept so far: with a built-in document first in the strip and the second
    // tab active, the index saved is 0.
    if (active == i) workspace.active_tab_index = workspace.open_tabs.size();
    workspace.open_tabs.push_back(tabs[i].path);
  }
  workspace.sidebar_open = panels.sidebar_open;
  workspace.sidebar_view = std::string(sidebar_view_word(panels.sidebar_view));
  workspace.story_panel_open = panels.right_panel_open;
  // The fraction is cut off, so 320.7 is saved as 320. The test for at least 1 keeps an open panel
  // that has no width yet from being saved as 0.
  workspace.story_panel_width = panels.right_panel_open && panels.right_panel_width >= 1.0f
                                    ? static_cast<std::int32_t>(panels.right_panel_width)
                                    : panels.right_panel_remembered_width;
  workspace.right_panel_view = std::string(right_panel_view_word(panels.right_panel_view));
  return workspace;
}

void apply_workspace_panels(const Workspace& workspace, PanelState& panels) {
  panels.sidebar_view = sidebar_view_from_word(workspace.sidebar_view);
  panels.right_panel_view = right_panel_view_from_word(workspace.right_panel_view);

  // Limits the width at both ends: 50 becomes 100 and 900 becomes 600. The result differs from the
  // input only when a limit applied, which is what the warning tests.
  std::int32_t width = std::max(std::min(workspace.story_panel_width, RIGHT_PANEL_MAX_WIDTH), RIGHT_PANEL_MIN_WIDTH);
  if (width != workspace.story_panel_width) {
    io::log_warning(io::LogScope::settings, "workspace.json story_panel_width {} out of range {}..{}; using {}",
                    workspace.story_panel_width, RIGHT_PANEL_MIN_WIDTH, RIGHT_PANEL_MAX_WIDTH, width);
  }
  // Must come before the right panel's step below, which takes the larger of this value and the
  // current width. With 300 in the record, a panel now shown at 420 remembers 420, and one shown
  // at 250 remembers 300.
  panels.right_panel_remembered_width = width;

  // Looks at the open flag as it was before the record is applied, so the assignment of
  // sidebar_open has to follow. The record holds no sidebar width; this saves the one on screen
  // before the panel may close.
  if (panels.sidebar_open && panels.sidebar_width >= 1.0f) {
    panels.sidebar_remembered_width =
        std::max(panels.sidebar_remembered_width, static_cast<std::int32_t>(panels.sidebar_width));
  }
  panels.sidebar_open = workspace.sidebar_open;
  // The same order matters here: right_panel_open still tells whether the panel is showing now,
  // and takes the record's value only afterwards.
  if (panels.right_panel_open && panels.right_panel_width >= 1.0f) {
    panels.right_panel_remembered_width =
        std::max(panels.right_panel_remembered_width, static_cast<std::int32_t>(panels.right_panel_width));
  }
  panels.right_panel_open = workspace.story_panel_open;
}

}  // namespace bh::project
