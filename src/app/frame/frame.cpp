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

bool tab_shown(const App& app) noexcept {
  return app.docs.tabs.active_tab() != nullptr && app.editor_pane.editor.buffer != nullptr;
}

analysis::ProjectAnalysis* project_analysis(App& app) { return app.services.analysis->project_analysis(); }

// What the status line counts: the files a rename has looked through while it is planned,
// its files while they are written, else the index build's files.
std::optional<ui::StatusProgress> status_progress(const App& app, const analysis::ProjectAnalysis* analysis) {
  if (const RenamePlanner* planner = app.project.rename_planner.get()) {
    const analysis::SymbolIndex* index = analysis != nullptr ? analysis->live_index() : nullptr;
    const std::size_t files = index != nullptr ? std::max(index->files().size(), planner->looked_at()) : planner->looked_at();
    return ui::StatusProgress{"Planning rename", static_cast<std::uint32_t>(planner->looked_at()),
                              static_cast<std::uint32_t>(files)};
  }
  if (const RenameJob* rename = app.project.rename.get()) {
    return ui::StatusProgress{"Renaming", static_cast<std::uint32_t>(rename->done()),
                              static_cast<std::uint32_t>(rename->total())};
  }
  if (analysis == nullptr) return std::nullopt;
  const analysis::IndexProgress index = analysis->progress();
  if (!index.indexing) return std::nullopt;
  return ui::StatusProgress{"Indexing", index.done, index.total};
}

ui::DrawContext draw_context(App& app) {
  ui::DrawContext ctx{*app.renderer, config::current_theme(), app.timers};
  ctx.recorder = app.workbench.recorder;
  ctx.next_frame = &app.frame.next_frame;
  ctx.keys = key_holder(app);
  const std::int64_t now_ns = app.io->clock_now(io::Clock::real);
  ctx.now_ms = io::floor_div(now_ns, 1'000'000);
  ctx.now_unix = io::floor_div(now_ns, 1'000'000'000);
  const LaidOutSize window = laid_out_size(app.chrome);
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

void draw_panel_backgrounds(const ui::DrawContext& ctx, const App& app) {
  if (app.chrome.sidebar_frame.rect.width > 0) draw_panel_background(ctx, app.chrome.sidebar_frame);
  draw_panel_background(ctx, app.chrome.editor_frame);
  if (app.chrome.right_panel_frame.rect.width > 0) draw_panel_background(ctx, app.chrome.right_panel_frame);
}

void draw_activity_bar(const ui::DrawContext& ctx, const App& app) {
  ui::ActivityBarState state;
  state.project_open = app.project.is_open();
  state.sidebar_open = app.chrome.sidebar_open;
  state.view = app.chrome.sidebar_view;
  state.hover = app.workbench.activity_hover;
  state.ctrl_held = app.overlays.shortcut_helper.ctrl_held;
  state.alt_held = app.overlays.shortcut_helper.alt_held;
  return ui::draw_activity_bar(ctx, state, app.workbench.layouts.left_bar);
}

// The sidebar's view under the clip of its inner rectangle (an empty clip while it is
// collapsed), and its scrollbar.
void draw_sidebar(const ui::DrawContext& ctx, App& app) {
  PanelFrame& panel = app.chrome.sidebar_frame;
  const geometry::Rect inner = panel_inner_rect(panel);
  if (panel.rect.width <= 0 || !app.project.is_open()) {
    render::set_clip(ctx.renderer, ui::clip_rect(inner.x, inner.y, 0, 0));
    render::set_clip(ctx.renderer, std::nullopt);
    return;
  }
  render::set_clip(ctx.renderer, ui::clip_rect(inner.x, inner.y - 1, inner.width, inner.height));
  ui::ScrollbarSpec scrollbar{panel.rect.x, panel.rect.y, panel.rect.width, panel.rect.height, panel.top_inset, 0, 0,
                              panel.thumb_hot};
  if (app.chrome.sidebar_view == project::SidebarView::search) {
    const ui::SearchRowText row_text = [&app](std::size_t file, std::size_t match) {
      return project::search_row_text(*app.io, app.project.search, file, match, &app.docs.tabs);
    };
    const ui::SearchResultsLayout& results = app.workbench.layouts.search_results;
    ui::draw_search_view(ctx, app.project.search, app.workbench.search_hover, inner,
                                app.workbench.layouts.sidebar, results, row_text);
    scrollbar.scroll = app.project.search.scroll;
    scrollbar.content_height = results.content_height;
  } else {
    ui::draw_file_tree(ctx, app.project.file_tree, app.workbench.tree_hover, inner, app.workbench.layouts.sidebar,
                       app.workbench.layouts.file_tree);
    scrollbar.scroll = app.chrome.sidebar_scroll;
    scrollbar.content_height = ui::file_tree_content_height(ctx, app.project.file_tree);
  }
  ui::draw_panel_scrollbar(ctx, scrollbar);
  render::set_clip(ctx.renderer, std::nullopt);
}

ui::WelcomeHover welcome_hover(const App& app) {
  if (const auto& card = app.project.recent_projects.hover) {
    return {card->part == project::RecentRowPart::remove ? ui::WelcomeTarget::card_remove : ui::WelcomeTarget::card,
            card->row};
  }
  return {app.workbench.welcome_button, 0};
}

void draw_editor_area(const ui::DrawContext& ctx, App& app) {
  PanelFrame& area = app.chrome.editor_frame;
  const geometry::Rect inner = panel_inner_rect(area);
  render::set_clip(ctx.renderer, ui::clip_rect(inner.x, inner.y, inner.width, inner.height));
  ui::draw_editor_bars(ctx, app.docs.tabs, app.workbench.tab_strip, app.workbench.layouts.tab_strip,
                              app.editor_pane.editor.find, app.workbench.layouts.find_bar);

  ui::ScrollbarSpec scrollbar{area.rect.x, area.rect.y, area.rect.width, area.rect.height, area.top_inset, area.scroll,
                              0, area.thumb_hot};
  if (tab_shown(app)) {
    ui::EditorPaneInputs inputs;
    if (const project::SourceCacheEntry* entry = app.docs.shown.cache_entry;
        entry != nullptr && entry->line_marks.size() == app.editor_pane.editor.buffer->line_count()) {
      inputs.line_marks = entry->line_marks;
      inputs.gap_marks = entry->gap_marks;
    }
    inputs.word = editor::word_under_caret(*app.editor_pane.editor.buffer);
    if (const analysis::ProjectAnalysis* analysis = project_analysis(app)) {
      if (const auto* diagnostics = analysis->diagnostics_of(app.editor_pane.editor.path)) {
        inputs.diagnostics = *diagnostics;
      }
      const analysis::SymbolIndex* index = analysis->live_index();
      if (const analysis::FileSymbols* file = index != nullptr ? index->file(app.editor_pane.editor.path) : nullptr) {
        inputs.spans = file->spans;
      }
    }
    ui::draw_editor_pane(ctx, app.editor_pane.editor, app.workbench.editor_pane, inputs,
                                app.workbench.layouts.editor_pane);
    if (app.editor_pane.editor.minimap) {
      render::set_clip(ctx.renderer, std::nullopt);
      return;
    }
    const render::GlyphAtlas* code = ctx.atlas(render::SLOT_CODE);
    const std::uint64_t rows = std::max<std::uint64_t>(1, app.editor_pane.editor.layout.row_count());
    scrollbar.content_height = static_cast<float>(rows) * (code != nullptr ? code->line_height : 14.0f);
  } else if (!app.project.is_open()) {
    const std::span<const project::RecentProject> recents = app.project.recent_projects.rows;
    const ui::WelcomeLayout& welcome = app.workbench.layouts.welcome;
    ui::draw_welcome_screen(ctx, recents, welcome_hover(app), welcome);
    scrollbar.content_height = welcome.content_height;
  } else {
    render::set_clip(ctx.renderer, std::nullopt);
    return;
  }
  ui::draw_panel_scrollbar(ctx, scrollbar);
  render::set_clip(ctx.renderer, std::nullopt);
}

void draw_layers(const ui::DrawContext& ctx, App& app) {
  draw_panel_backgrounds(ctx, app);
  draw_activity_bar(ctx, app);
  draw_sidebar(ctx, app);
  draw_editor_area(ctx, app);
  draw_right_side(ctx, app, right_panel_records(app));
  draw_menu_bar(ctx, app);
  analysis::ProjectAnalysis* analysis = project_analysis(app);
  ui::draw_status_bar(ctx, status_progress(app, analysis));
  // The overlays that dim the workbench (the palette, a dialog, the settings page, the
  // tour) own the keyboard and cover everything of the workbench, its popups too.
  const bool dimmed = app.overlays.palette.open || app.overlays.modal.open || app.workbench.settings.open ||
                      app.overlays.tour.active;
  // The helper shows while a project is open and nothing that owns the keyboard or lists
  // choices of its own (a menu) is.
  const bool menu_open = app.overlays.context_menu.open || app.overlays.menu_bar.open_menu.has_value();
  if (app.project.is_open() && !dimmed && !menu_open) {
    ui::draw_shortcut_helper(ctx, app.workbench.helper_entries, ctx.window_width, ctx.window_height);
  }
  draw_popups(ctx, app, analysis != nullptr ? &analysis->hover() : nullptr, dimmed);
  draw_command_palette(ctx, app);
  draw_modal_dialog(ctx, app);
  ui::draw_settings_page(ctx, app.workbench.settings, app.workbench.layouts.settings);
  draw_tour(ctx, app);
  if (dimmed) return;
  return ui::draw_tooltip(ctx, app.workbench.tooltip);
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
void note_caret_on_screen(App& app, ui::KeyHolder keys) {
  if (app.timers == nullptr || !app.editor_pane.editor.caret_blink_timer) return;
  if (editor::AnimationTimer* caret = app.timers->find(*app.editor_pane.editor.caret_blink_timer)) {
    caret->on_screen = tab_shown(app) && keys == ui::KeyHolder::editor;
  }
}

}  // namespace

Status build_frame(App& app) {
  render::Renderer& renderer = *app.renderer;
  renderer.clear_color = config::current_theme()[ThemeColor::defaults_bg];
  // Interface texts measure and draw tabs with the editor's setting, which the settings
  // page may change between frames.
  renderer.tab_width = std::max<std::uint32_t>(1u, config::live_settings().tab_width);
  BH_TRY(render::begin_frame(renderer));
  app.frame.next_frame = {};
  const ui::DrawContext ctx = draw_context(app);
  draw_layers(ctx, app);
  note_caret_on_screen(app, ctx.keys);
  // Drawing only records: a failure met on the way stays on the renderer, and end_frame
  // gives the frame up and returns it.
  return render::end_frame(renderer);
}

Result<bool> repeat_blink_frame(App& app) {
  if (app.renderer == nullptr || app.timers == nullptr || !app.editor_pane.editor.caret_blink_timer) return false;
  const float blink = editor::animation_value(*app.timers, *app.editor_pane.editor.caret_blink_timer).value_or(0.0f);
  const ui::DrawContext ctx = draw_context(app);
  return render::repeat_frame(*app.renderer,
                              [&] { ui::draw_caret_marks(ctx, app.workbench.editor_pane.carets, blink); });
}

std::unique_ptr<Workbench> make_workbench() { return std::make_unique<WorkbenchFrame>(); }

}  // namespace bh::app
