#pragma once
// What the BH_SCRIPT hook's naming steps click, and what its state dump says about the
// right-hand panel. A step that names its target ("button Save", "panel Run Test",
// "gutter 10") is clicked where the frame laid that target out, the same layouts the
// event handler's hit tests read, so a script keeps working when a layout moves.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/app.h"
#include "io/json.h"

namespace bh::app {

struct App;
struct ScriptStep;

struct ScriptPoint {
  float x = 0;
  float y = 0;
};

// The centre of the open dialog's button with this label, or else of its row list's row
// with this label, as the frame laid the dialog out.
std::optional<ScriptPoint> dialog_target(const Overlays& overlays, const ui::DialogLayout& layout,
                                         std::string_view label);

// The centre of the shown right-hand view's control with this label:
// - Story: a toolbar button by its tooltip ("Save As", "Load"…) or a choice by its text;
// - Test: "Runs:" (the field) and "Run Test";
// - State: while the picker is open its entries ("+ New save...", "+ Copy current", a
//   save's name); else the picker by the name it shows ("(no save)" or the loaded save's),
//   "Save", "Revert", or a row's name for its value box;
// - Locale: a button by its label ("Stamp IDs", "Export CSV", "Generate .veskl"…).
std::optional<ScriptPoint> panel_target(const PanelChrome& chrome, const RunnerPanels& panels,
                                        const ui::ViewLayouts& layouts, const render::Renderer* renderer,
                                        std::string_view label);

// The run marker of the bough head on `line` (from 0) of the shown document, while that
// line is on screen in the editor pane as the frame laid it out.
std::optional<ScriptPoint> run_marker_target(const project::TabList& tabs, const editor::EditorView& view,
                                             const ui::ViewLayouts& layouts, std::uint64_t line);

// Where a "button", "panel" or "gutter" step clicks, as above.
std::optional<ScriptPoint> step_target(const App& app, const ScriptStep& step);

// The modifiers of a "hold" step: "none", or modifier names joined by "+" ("alt",
// "ctrl+shift"); none for anything else.
std::optional<std::uint16_t> held_modifiers(std::string_view argument);

// The right-hand panel's records for the state dump: "current_save" (its path, "" for
// none), "test" (the Test panel's "state", "runs_done", "runs_total", "bough", "status"
// and "results", each "name" with its "visits"), "state_panel" (the "loaded" save's name,
// "saves", "dirty", "editing", "status" and "rows", each row's name with its value object
// as JSON text, "" when the save holds none), "locale" (the Locale view's "file",
// "lines", "missing_ids", "csv", "csv_rows", "status" and "detail") and "flow_graph" (the
// shown graph's "nodes": file boxes by name, boughs and forks by dotted path; its "pan").
void add_panel_state(const OpenDocuments& docs, const RunnerPanels& runner, io::Json& state);

}  // namespace bh::app
