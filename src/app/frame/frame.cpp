// The workbench's frame. It draws the whole window from the App as the tick's derived
// state step left it (derived_state.cpp), in a fixed order of layers, each later one
// covering the earlier: panel backgrounds, the activity bar, the sidebar, the editor area
// (tab strip, find bar, then the editor pane or the welcome screen), the right activity
// bar and panel, the menu bar, the status bar, the shortcut helper, the popups in the
// order they opened (the bar's dropdown, the context menu, the diagnostic peek and the
// hover popup, the newest on top), the palette, the dialog, the settings page, and last
// the tour and the tooltip (the peek, the hover popup and the tooltip only while nothing
// dims the workbench). Every view is drawn where the derived-state step laid it out (the
// workbench state's view layouts), which is the record the event handler's hit tests
// read.

#include "app/frame/frame.h"

#include <algorithm>
#include <cmath>

#include "app/frame/overlays.h"
#include "app/frame/panels.h"
#include "app/input/key_holder.h"
#include "app/frame/panel_layout.h"
#include "app/input/pointer.h"
#include "analysis/project_analysis.h"
#include "app/services/services.h"
#include "config/settings.h"
#include "config/theme.h"
#include "render/atlas.h"
#include "render/renderer.h"
#include "ui/chrome.h"
#include "editor/document_state.h"
#include "ui/editor_pane.h"
#include "ui/popups.h"
#include "ui/welcome.h"
#include "ui/window_bars.h"

namespace bh::app {
namespace {

using config::ThemeColor;

bool tab_shown(const OpenDocuments& docs, const EditorPane& pane) noexcept {
  return docs.tabs.active_tab() != nullptr && pane.editor.buffer != nullptr;
}

// What the status line counts: the files a rename has looked through while it is planned,
// its files while they are written, else the index build's files.
std::optional<ui::StatusProgress> status_progress(const ProjectState& project, const analysis::ProjectAnalysis* analysis) {
  if (const RenamePlanner* planner = project.rename_planner.get()) {
    const analysis::SymbolIndex* index = analysis != nullptr ? analysis->live_index() : nullptr;
    const std::size_t files = index != nullptr ? std::max(index->files().size(), planner->looked_at()) : planner->looked_at();
    return ui::StatusProgress{"Planning rename", static_cast<std::uint32_t>(planner->looked_at()),
                              static_cast<std::uint32_t>(files)};
  }
  if (const RenameJob* rename = project.rename.get()) {
    return ui::StatusProgress{"Renaming", static_cast<std::uint32_t>(rename->done()),
                              static_cast<std::uint32_t>(rename->total())};
  }
  if (analysis == nullptr) return std::nullopt;
  const analysis::IndexProgress index = analysis->progress();
  if (!index.indexing) return std::nullopt;
  return ui::StatusProgress{"Indexing", index.done, index.total};
}

// What every layer draws with: the renderer and the theme, the clock and the window's size.
ui::DrawContext draw_context(render::Renderer& renderer, editor::AnimationTimers* timers, const ui::WorkbenchState& workbench,
                             FrameStats& frame, const PanelChrome& chrome, io::Io& io) {
  ui::DrawContext ctx{renderer, config::current_theme(), timers};
  ctx.recorder = workbench.recorder;
  ctx.next_frame = &frame.next_frame;
  const std::int64_t now_ns = io.clock_now(io::Clock::real);
  ctx.now_ms = io::floor_div(now_ns, 1'000'000);
  ctx.now_unix = io::floor_div(now_ns, 1'000'000'000);
  const LaidOutSize window = laid_out_size(chrome);
  ctx.window_width = window.width;
  ctx.window_height = window.height;
  return ctx;
}

void draw_panel_background(const ui::DrawContext& ctx, const PanelFrame& panel) {
  const geometry::Rect& r = panel.rect;
  ui::fill_rect(ctx, r.x, r.y, r.width, r.height, 0, panel.background);
  if (panel.border_width <= 0) return;
  return ui::outline_rect(ctx, r.x, r.y, r.width, r.height, 1.0f, static_cast<float>(panel.border_width),
                          panel.border);
}

void draw_panel_backgrounds(const ui::DrawContext& ctx, const PanelChrome& chrome) {
  if (chrome.sidebar_frame.rect.width > 0) draw_panel_background(ctx, chrome.sidebar_frame);
  draw_panel_background(ctx, chrome.editor_frame);
  if (chrome.right_panel_frame.rect.width > 0) draw_panel_background(ctx, chrome.right_panel_frame);
}

void draw_activity_bar(const ui::DrawContext& ctx, const PanelChrome& chrome, const ProjectState& project,
                       const ui::WorkbenchState& workbench, const ShortcutHelper& helper) {
  ui::ActivityBarState state;
  state.project_open = project.is_open();
  state.sidebar_open = chrome.sidebar_open;
  state.view = chrome.sidebar_view;
  state.hover = workbench.activity_hover;
  state.ctrl_held = helper.ctrl_held;
  state.alt_held = helper.alt_held;
  return ui::draw_activity_bar(ctx, state, workbench.layouts.left_bar);
}

// The sidebar's view under the clip of its inner rectangle (an empty clip while it is
// collapsed), and its scrollbar.
void draw_sidebar(const ui::DrawContext& ctx, const PanelChrome& chrome, ProjectState& project,
                  const OpenDocuments& docs, const ui::WorkbenchState& workbench, io::Io& io) {
  const PanelFrame& panel = chrome.sidebar_frame;
  const geometry::Rect inner = panel_inner_rect(panel);
  if (panel.rect.width <= 0 || !project.is_open()) {
    render::set_clip(ctx.renderer, ui::clip_rect(inner.x, inner.y, 0, 0));
    render::set_clip(ctx.renderer, std::nullopt);
    return;
  }
  render::set_clip(ctx.renderer, ui::clip_rect(inner.x, inner.y - 1, inner.width, inner.height));
  ui::ScrollbarSpec scrollbar{panel.rect.x, panel.rect.y, panel.rect.width, panel.rect.height, panel.top_inset, 0, 0,
                              panel.thumb_hot};
  if (chrome.sidebar_view == project::SidebarView::search) {
    const ui::SearchRowText row_text = [&](std::size_t file, std::size_t match) {
      return project::search_row_text(io, project.search, file, match, &docs.tabs);
    };
    const ui::SearchResultsLayout& results = workbench.layouts.search_results;
    ui::draw_search_view(ctx, project.search, workbench.search_hover, inner,
                                workbench.layouts.sidebar, results, row_text);
    scrollbar.scroll = project.search.scroll;
    scrollbar.content_height = results.content_height;
  } else {
    ui::draw_file_tree(ctx, project.file_tree, workbench.tree_hover, inner, workbench.layouts.sidebar,
                       workbench.layouts.file_tree);
    scrollbar.scroll = chrome.sidebar_scroll;
    scrollbar.content_height = ui::file_tree_content_height(ctx, project.file_tree);
  }
  ui::draw_panel_scrollbar(ctx, scrollbar);
  render::set_clip(ctx.renderer, std::nullopt);
}

ui::WelcomeHover welcome_hover(const ProjectState& project, const ui::WorkbenchState& workbench) {
  if (const auto& card = project.recent_projects.hover) {
    return {card->part == project::RecentRowPart::remove ? ui::WelcomeTarget::card_remove : ui::WelcomeTarget::card,
            card->row};
  }
  return {workbench.welcome_button, 0};
}

// The tab strip and the find bar, then the editor pane, the welcome screen while no
// project is open, or nothing.
void draw_editor_area(const ui::DrawContext& ctx, const PanelFrame& area, const OpenDocuments& docs,
                      const EditorPane& pane, ui::WorkbenchState& workbench, const ProjectState& project,
                      const analysis::ProjectAnalysis* analysis) {
  const geometry::Rect inner = panel_inner_rect(area);
  render::set_clip(ctx.renderer, ui::clip_rect(inner.x, inner.y, inner.width, inner.height));
  ui::draw_editor_bars(ctx, docs.tabs, workbench.tab_strip, workbench.layouts.tab_strip, pane.editor.find,
                       workbench.layouts.find_bar);

  ui::ScrollbarSpec scrollbar{area.rect.x, area.rect.y, area.rect.width, area.rect.height, area.top_inset, area.scroll,
                              0, area.thumb_hot};
  if (tab_shown(docs, pane)) {
    ui::EditorPaneInputs inputs;
    if (const project::SourceCacheEntry* entry = docs.shown.cache_entry;
        entry != nullptr && entry->line_marks.size() == pane.editor.buffer->line_count()) {
      inputs.line_marks = entry->line_marks;
      inputs.gap_marks = entry->gap_marks;
    }
    inputs.word = editor::word_under_caret(*pane.editor.buffer);
    if (analysis != nullptr) {
      if (const auto* diagnostics = analysis->diagnostics_of(pane.editor.path)) {
        inputs.diagnostics = *diagnostics;
      }
      const analysis::SymbolIndex* index = analysis->live_index();
      if (const analysis::FileSymbols* file = index != nullptr ? index->file(pane.editor.path) : nullptr) {
        inputs.spans = file->spans;
      }
    }
    ui::draw_editor_pane(ctx, pane.editor, workbench.editor_pane, inputs, workbench.layouts.editor_pane);
    if (pane.editor.minimap) {
      render::set_clip(ctx.renderer, std::nullopt);
      return;
    }
    const render::GlyphAtlas* code = ctx.atlas(render::SLOT_CODE);
    const std::uint64_t rows = std::max<std::uint64_t>(1, pane.editor.layout.row_count());
    scrollbar.content_height = static_cast<float>(rows) * (code != nullptr ? code->line_height : 14.0f);
  } else if (!project.is_open()) {
    const std::span<const project::RecentProject> recents = project.recent_projects.rows;
    const ui::WelcomeLayout& welcome = workbench.layouts.welcome;
    ui::draw_welcome_screen(ctx, recents, welcome_hover(project, workbench), welcome);
    scrollbar.content_height = welcome.content_height;
  } else {
    render::set_clip(ctx.renderer, std::nullopt);
    return;
  }
  ui::draw_panel_scrollbar(ctx, scrollbar);
  render::set_clip(ctx.renderer, std::nullopt);
}

class WorkbenchFrame final : public Workbench {
 public:
  Status build_frame(App& app) override { return app::build_frame(app); }
  Result<bool> repeat_blink_frame(App& app) override { return app::repeat_blink_frame(app); }
  void handle_event(App& app, const platform::InputEvent& event) override { handle_pointer_event(app, event); }
};

// The caret's blink asks for frames only while the editor pane draws a caret; a blink
// behind the welcome screen, an empty editor area or while another field has the keys
// would redraw an unchanged window.
void note_caret_on_screen(editor::AnimationTimers* timers, const OpenDocuments& docs, const EditorPane& pane,
                          ui::KeyHolder keys) {
  if (timers == nullptr || !pane.editor.caret_blink_timer) return;
  if (editor::AnimationTimer* caret = timers->find(*pane.editor.caret_blink_timer)) {
    caret->on_screen = tab_shown(docs, pane) && keys == ui::KeyHolder::editor;
  }
}

}  // namespace

// The layers in their order, each handed the records it draws.
Status build_frame(App& app) {
  render::Renderer& renderer = *app.renderer;
  renderer.clear_color = config::current_theme()[ThemeColor::defaults_bg];
  // Interface texts measure and draw tabs with the editor's setting, which the settings
  // page may change between frames.
  renderer.tab_width = std::max<std::uint32_t>(1u, config::live_settings().tab_width);
  BH_TRY(render::begin_frame(renderer));
  app.frame.next_frame = {};
  ui::DrawContext ctx = draw_context(renderer, app.timers, app.workbench, app.frame, app.chrome, *app.io);
  // Who has the keys decides which field draws a caret and whether the editor's blinks.
  ctx.keys = key_holder(app);
  const Overlays& overlays = app.overlays;
  const ui::ViewLayouts& layouts = app.workbench.layouts;
  const analysis::ProjectAnalysis* analysis = app.services.analysis->project_analysis();
  draw_panel_backgrounds(ctx, app.chrome);
  draw_activity_bar(ctx, app.chrome, app.project, app.workbench, overlays.shortcut_helper);
  draw_sidebar(ctx, app.chrome, app.project, app.docs, app.workbench, *app.io);
  draw_editor_area(ctx, app.chrome.editor_frame, app.docs, app.editor_pane, app.workbench, app.project, analysis);
  draw_right_side(ctx, app.chrome, app.project, app.workbench, overlays.shortcut_helper, app.runner,
                  right_panel_records(app.runner));
  draw_menu_bar(ctx, overlays.menu_bar, layouts.menus);
  ui::draw_status_bar(ctx, status_progress(app.project, analysis));
  // The overlays that dim the workbench (the palette, a dialog, the settings page, the
  // tour) own the keyboard and cover everything of the workbench, its popups too.
  const bool dimmed = overlays.palette.open || overlays.modal.open || app.workbench.settings.open || overlays.tour.active;
  // The helper shows while a project is open and nothing that owns the keyboard or lists
  // choices of its own (a menu) is.
  const bool menu_open = overlays.context_menu.open || overlays.menu_bar.open_menu.has_value();
  if (app.project.is_open() && !dimmed && !menu_open) {
    ui::draw_shortcut_helper(ctx, app.workbench.helper_entries, ctx.window_width, ctx.window_height);
  }
  draw_popups(ctx, overlays, layouts.menus, app.editor_pane.editor.peek,
              analysis != nullptr ? &analysis->hover() : nullptr, dimmed);
  draw_command_palette(ctx, overlays.palette, layouts.palette);
  draw_modal_dialog(ctx, overlays.modal, layouts.dialog, app.project.location_list);
  ui::draw_settings_page(ctx, app.workbench.settings, layouts.settings);
  draw_tour(ctx, overlays.tour);
  if (!dimmed) ui::draw_tooltip(ctx, app.workbench.tooltip);
  note_caret_on_screen(app.timers, app.docs, app.editor_pane, ctx.keys);
  mark_turn_step(app.frame, TurnStep::frame_recorded);
  // Drawing only records: a failure met on the way stays on the renderer, and end_frame
  // gives the frame up and returns it.
  return render::end_frame(renderer);
}

Result<bool> repeat_blink_frame(App& app) {
  if (app.renderer == nullptr || app.timers == nullptr || !app.editor_pane.editor.caret_blink_timer) return false;
  const float blink = editor::animation_value(*app.timers, *app.editor_pane.editor.caret_blink_timer).value_or(0.0f);
  // The carets stand where the last frame put them, for whatever had the keys then.
  const ui::DrawContext ctx = draw_context(*app.renderer, app.timers, app.workbench, app.frame, app.chrome, *app.io);
  return render::repeat_frame(*app.renderer,
                              [&] { ui::draw_caret_marks(ctx, app.workbench.editor_pane.carets, blink); });
}

std::unique_ptr<Workbench> make_workbench() { return std::make_unique<WorkbenchFrame>(); }

}  // namespace bh::app
