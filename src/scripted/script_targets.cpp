/*
 * Turns the target a script step names into a point to click, and writes the right-hand panel's
 * part of the state dump. step_target sends a step to the dialog, panel or gutter lookup by its
 * kind, and the panel lookup goes on to the helper of the view that is shown. The lookups compare
 * labels with the panels' own data and take positions from the layouts stored by the frame, so
 * both must belong to the same moment for the point to be right. A lookup that finds nothing
 * returns none and changes nothing. The dump half copies panel fields into JSON under fixed keys.
 */
#include "scripted/script_targets.h"

#include <charconv>
#include <cmath>
#include <string>

#include "app/app.h"
#include "app/overlays/modal_geometry.h"
#include "app/frame/panel_layout.h"
#include "app/frame/right_views.h"
#include "editor/line_layout.h"
#include "localization/locale_panel.h"
#include "render/renderer.h"
#include "runner/saves_folder.h"
#include "ui/state_view_layout.h"
#include "runner/state_rows.h"
#include "runner/story_toolbar.h"
#include "runner/test_panel.h"
#include "scripted/test_script.h"
#include "ui/editor_pane.h"

namespace bh::app {
namespace {

using project::RightPanelView;

// Takes edges in the order left, right, top, bottom, not a corner and a size, so callers holding a
// Rect add its width and height first. Edges 10, 30, 100, 120 give the point (20, 110).
ScriptPoint centre(float left, float right, float top, float bottom) noexcept {
  return {(left + right) / 2, (top + bottom) / 2};
}

// Toolbar buttons are tried before choices, so a choice whose text equals the label of a present
// toolbar button cannot be reached by that text.
std::optional<ScriptPoint> story_target(const RunnerPanels& panels, const ui::ViewLayouts& layouts,
                                        std::string_view label) {
  if (!panels.story) return std::nullopt;
  const runner::StoryView& view = *panels.story;
  const ui::StoryToolbarLayout& toolbar = layouts.story_toolbar;
  for (std::uint64_t kind = 0; kind < runner::STORY_TOOLBAR_BUTTON_COUNT; ++kind) {
    const ui::StoryToolbarHit hit = ui::story_toolbar_hit(toolbar, kind);
    const geometry::Rect& box = hit.rect;
    if (hit.present && hit.label == label) return centre(box.x, box.x + box.width, box.y, box.y + box.height);
  }
  // The choice buttons as the frame laid them out, named by the texts they offer.
  if (view.transcript.empty() || view.transcript.back().kind != runner::TranscriptEntryKind::choices) {
    return std::nullopt;
  }
  // Choices are looked up in the last transcript entry alone. A laid-out button holds an index
  // into its texts, checked against their size because layout and transcript are stored apart.
  // When two choices have the same text, the first laid-out button is taken.
  const std::vector<std::string>& texts = view.transcript.back().texts;
  for (const ui::ChoiceButton& button : layouts.story.choices) {
    if (button.choice < texts.size() && texts[button.choice] == label) {
      const geometry::Rect& rect = button.rect;
      return centre(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height);
    }
  }
  return std::nullopt;
}

// Every view's controls where the frame laid them out, as the clicks take them: only what
// shows below a view's header can be clicked.
std::optional<ScriptPoint> test_target(const ui::ViewLayouts& layouts, std::string_view label) {
  // Both controls need a row span of positive height: when top and bottom meet, nothing of the
  // control shows and the label finds no target.
  const ui::TestPanelLayout layout = layouts.test_view.spans();
  if (label == "Runs:" && layout.row_top < layout.row_bottom) {
    return centre(layout.field_left, layout.field_right, layout.row_top, layout.row_bottom);
  }
  if (label == "Run Test" && layout.has_button() && layout.button_top < layout.button_bottom) {
    return centre(layout.button_left, layout.button_right, layout.button_top, layout.button_bottom);
  }
  return std::nullopt;
}

// An open picker takes over the whole lookup: its entries are the only targets then, and "Save",
// "Revert" and the row names give none until it closes.
std::optional<ScriptPoint> state_target(const RunnerPanels& panels, const ui::ViewLayouts& layouts,
                                        std::string_view label) {
  if (!panels.state_panel) return std::nullopt;
  const runner::StatePanel& panel = *panels.state_panel;
  const ui::StateBarLayout& bar = layouts.state_bar;
  // A Span calls its ends left and right even where it runs downwards: for this one and the other
  // row spans below, left is the top edge and right the bottom edge.
  const ui::Span rows = bar.bar_rows;
  if (panel.picker_open) {
    for (const ui::PickerEntry& entry : bar.entries) {
      std::string_view name;
      switch (entry.kind) {
        case ui::PickerEntry::Kind::new_save: name = "+ New save..."; break;
        case ui::PickerEntry::Kind::copy_current: name = "+ Copy current"; break;
        // This continues the loop over the entries, so a separator is never compared with the
        // label.
        case ui::PickerEntry::Kind::separator: continue;
        case ui::PickerEntry::Kind::save:
          // An index past the end of save_names leaves the name empty, which keeps a stale entry
          // from reading out of range.
          if (entry.save < panel.save_names.size()) name = panel.save_names[entry.save];
          break;
      }
      if (name == label) return centre(bar.picker.left, bar.picker.right, entry.rows.left, entry.rows.right);
    }
    return std::nullopt;
  }
  // The picker goes by the name it currently shows, so its label changes with the loaded save. It
  // is compared before the buttons and rows, and wins when a save shares a name with one of them.
  const std::string shown = panel.loaded_path ? runner::save_display_name(*panel.loaded_path) : "(no save)";
  if (label == shown) return centre(bar.picker.left, bar.picker.right, rows.left, rows.right);
  const ui::Span buttons = bar.buttons_rows;
  if (label == "Save" && !bar.save_button.empty()) {
    return centre(bar.save_button.left, bar.save_button.right, buttons.left, buttons.right);
  }
  if (label == "Revert" && !bar.revert_button.empty()) {
    return centre(bar.revert_button.left, bar.revert_button.right, buttons.left, buttons.right);
  }
  const ui::StateRowsLayout& placed = layouts.state_rows;
  for (const ui::PlacedStateRow& row : placed.rows) {
    // A row that starts above the body's top is passed over even if part of it still shows: with
    // body_top at 80, a row at 79 is no target and one at 80 is.
    if (row.top < placed.body_top) continue;
    if (row.index < panel.rows.size() && panel.rows[row.index].name == label) {
      // The row is found by its name, but the point lies in its value column, where the value box
      // is.
      return centre(placed.value_column, placed.value_column + ui::STATE_VALUE_COLUMN_WIDTH, row.top,
                    row.top + ui::STATE_ROW_HEIGHT);
    }
  }
  return std::nullopt;
}

// The search goes on past a button that starts above body_top, so a later one with the same label
// can still be found.
std::optional<ScriptPoint> locale_target(const ui::ViewLayouts& layouts, std::string_view label) {
  const ui::LocaleViewLayout& layout = layouts.locale;
  for (const ui::LocalePanelButton& button : layout.buttons) {
    const geometry::Rect& box = button.rect;
    if (button.label != label || box.y < layout.body_top) continue;
    return centre(box.x, box.x + box.width, box.y, box.y + box.height);
  }
  return std::nullopt;
}

std::string_view test_state_name(runner::TestState state) noexcept {
  switch (state) {
    case runner::TestState::idle: return "idle";
    case runner::TestState::running: return "running";
    case runner::TestState::finished: return "finished";
    case runner::TestState::failed: return "failed";
  }
  return "";
}

// An unset bough or status is written as "", so a reader finds the same keys in each state. The
// results are filled when a batch finishes; progress before that shows in runs_done.
io::Json test_state(const runner::TestPanel& panel) {
  io::Json results = io::Json::array();
  for (const runner::TestResult& result : panel.results) {
    results.push_back({{"name", result.name}, {"visits", result.visits}});
  }
  return {{"state", test_state_name(panel.state)}, {"runs_done", panel.runs_done},
          {"runs_total", panel.runs_total},        {"bough", panel.bough.value_or("")},
          {"status", panel.status.value_or("")},   {"results", std::move(results)}};
}

// Rows are keyed by name, so of two rows with the same name the later one stays. A value is
// written through the document that holds it; without a document or a value the row keeps "".
io::Json state_panel_state(const runner::StatePanel& panel) {
  io::Json rows = io::Json::object();
  for (const runner::StateRow& row : panel.rows) {
    std::string value;
    if (panel.document && row.value) panel.document->write(value, *row.value);
    rows[row.name] = std::move(value);
  }
  io::Json saves = io::Json::array();
  for (const std::string& name : panel.save_names) saves.push_back(name);
  return {{"loaded", panel.loaded_path ? runner::save_display_name(*panel.loaded_path) : std::string()},
          {"saves", std::move(saves)},
          {"dirty", panel.dirty},
          {"editing", panel.editing_row.has_value()},
          {"status", panel.status.value_or("")},
          {"rows", std::move(rows)}};
}

io::Json locale_state(const localization::LocaleStatus& status) {
  return {{"file", status.path},         {"lines", status.line_count},       {"missing_ids", status.unstamped_count},
          {"csv", status.csv_exists},    {"csv_rows", status.csv_row_count}, {"status", status.status},
          {"detail", status.detail}};
}

// The flow graph's nodes as the panel shows them (the file boxes by their label, the
// boughs and forks by their dotted path) and the panel's pan.
io::Json flow_graph_state(const runner::FlowGraphPanel& flow_panel) {
  // Without a graph the list stays an empty array. Nodes of kinds not tested below are left out,
  // so the list can be shorter than the graph's own.
  io::Json nodes = io::Json::array();
  if (flow_panel.graph != nullptr) {
    for (const runner::FlowNode& node : flow_panel.graph->nodes) {
      if (node.kind == runner::FlowNodeKind::file) nodes.push_back(node.label);
      if (node.kind == runner::FlowNodeKind::bough || node.kind == runner::FlowNodeKind::fork ||
          node.kind == runner::FlowNodeKind::fork_backup) {
        nodes.push_back(node.id);
      }
    }
  }
  return {{"nodes", std::move(nodes)}, {"pan", io::Json::array({flow_panel.pan_x, flow_panel.pan_y})}};
}

}  // namespace

// Buttons are matched before rows, so a button wins over a row with the same label. Each loop
// stops at the shorter of the dialog's and the layout's lists, as an entry without a rectangle
// cannot be clicked.
std::optional<ScriptPoint> dialog_target(const Overlays& overlays, const ui::DialogLayout& layout,
                                         std::string_view label) {
  const ModalDialog& dialog = overlays.modal;
  if (!dialog.open) return std::nullopt;
  for (std::size_t i = 0; i < dialog.buttons.size() && i < layout.buttons.size(); ++i) {
    if (button_label(dialog.buttons[i]) != label) continue;
    const geometry::Rect& box = layout.buttons[i];
    return centre(box.x, box.x + box.width, box.y, box.y + box.height);
  }
  if (dialog.style != ModalStyle::row_list) return std::nullopt;
  // The layout holds rectangles from first_row on: with first_row 3, rectangle 2 belongs to dialog
  // row 5. A row outside that stretch has no rectangle and is not found.
  for (std::size_t i = 0; i < layout.rows.size() && layout.first_row + i < dialog.rows.size(); ++i) {
    if (dialog.rows[layout.first_row + i].label != label) continue;
    const geometry::Rect& row = layout.rows[i];
    return centre(row.x, row.x + row.width, row.y, row.y + row.height);
  }
  return std::nullopt;
}

std::optional<ScriptPoint> panel_target(const PanelChrome& chrome, const RunnerPanels& panels,
                                        const ui::ViewLayouts& layouts, const render::Renderer* renderer,
                                        std::string_view label) {
  // A closed or zero-width panel, or a missing renderer, gives no target, whatever the stored
  // layouts still hold.
  if (!chrome.story_panel_open || chrome.right_panel_frame.rect.width <= 0 || renderer == nullptr) return std::nullopt;
  switch (chrome.right_panel_view) {
    case RightPanelView::story: return story_target(panels, layouts, label);
    case RightPanelView::test_view: return test_target(layouts, label);
    case RightPanelView::state: return state_target(panels, layouts, label);
    case RightPanelView::locale: return locale_target(layouts, label);
    case RightPanelView::flow_graph: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<ScriptPoint> run_marker_target(const project::TabList& tabs, const editor::EditorView& view,
                                             const ui::ViewLayouts& layouts, std::uint64_t line) {
  const editor::TextBuffer* buffer = view.buffer;
  const ui::PaneGeometry& g = layouts.editor_pane;
  // Written as !(lh > 0) so that a NaN line height is refused along with zero and negative ones.
  if (buffer == nullptr || tabs.active_tab() == nullptr || line >= buffer->line_count() || !(g.lh > 0)) {
    return std::nullopt;
  }
  // Visibility and height are asked of the display row the layout gives for the line's start, not
  // of the line number itself.
  const std::uint64_t row = editor::display_row_of(view.layout, {line, 0});
  if (!g.visible(row)) return std::nullopt;
  // The point is the middle of the gutter's left half: a gutter at 200 that is 40 wide gives x =
  // 210.
  return centre(g.gutter_x, g.gutter_x + g.gutter / 2, g.row_y(row), g.row_y(row) + g.lh);
}

std::optional<std::uint16_t> held_modifiers(std::string_view argument) {
  if (argument == "none") return 0;
  // A chord of the modifiers and any key gives their bits.
  const std::optional<std::vector<platform::InputEvent>> events = script_key_events(std::string(argument) + "+a");
  if (!events) return std::nullopt;
  // "ctrl+shift" was parsed as "ctrl+shift+a", and the first event of that chord carries the
  // modifiers. This relies on a successful parse giving at least one event.
  return events->front().payload.key.modifiers.to_bits();
}

std::optional<ScriptPoint> step_target(const App& app, const ScriptStep& step) {
  if (step.kind == ScriptStep::Kind::button) {
    return dialog_target(app.overlays, app.workbench.layouts.dialog, step.argument);
  }
  if (step.kind == ScriptStep::Kind::panel) {
    return panel_target(app.chrome, app.runner, app.workbench.layouts, app.renderer.get(), step.argument);
  }
  // A step that is neither a button nor a panel step is read as a gutter line, counted from 0. The
  // whole argument must be digits that fit: "10" is the eleventh line, while "", "+1", "10a" and
  // an overflowing number give no target.
  std::uint64_t line = 0;
  const std::string_view text = step.argument;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), line);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return run_marker_target(app.docs.tabs, app.editor_pane.editor, app.workbench.layouts, line);
}

// The "test" and "state_panel" records are added only when their panels exist, so a reader must
// allow for those keys being absent.
void add_panel_state(const OpenDocuments& docs, const RunnerPanels& runner, io::Json& state) {
  state["current_save"] = docs.current_save.value_or("");
  if (runner.test_panel) state["test"] = test_state(*runner.test_panel);
  if (runner.state_panel) state["state_panel"] = state_panel_state(*runner.state_panel);
  state["locale"] = locale_state(runner.locale_status);
  state["flow_graph"] = flow_graph_state(runner.flow_panel);
}

}  // namespace bh::app
