#include "app/loop/derived_state.h"

#include <utility>

#include "analysis/project_analysis.h"
#include "analysis/project_scan.h"
#include "app/overlays/menus.h"
#include "app/overlays/modal_geometry.h"
#include "app/overlays/palette.h"
#include "app/frame/panel_layout.h"
#include "app/frame/panels.h"
#include "app/frame/right_views.h"
#include "app/services/services.h"
#include "config/theme.h"
#include "editor/document_tokens.h"
#include "editor/find.h"
#include "render/atlas.h"
#include "ui/editor_pane.h"
#include "ui/workbench_state.h"

namespace bh::app {
namespace {

bool tab_shown(const OpenDocuments& docs, const EditorPane& pane) noexcept {
  return docs.tabs.active_tab() != nullptr && pane.editor.buffer != nullptr;
}

const render::GlyphAtlas* code_atlas(const render::Renderer* renderer) noexcept {
  return renderer ? renderer->atlases[render::SLOT_CODE].get() : nullptr;
}

// The gutter's change marks, recomputed while the shown file's cache entry says they are
// stale.
void update_change_marks(const OpenDocuments& docs, const EditorPane& pane, ui::EditorPaneState& pane_state) {
  project::SourceCacheEntry* entry = docs.shown.cache_entry;
  if (entry == nullptr || !entry->dirty || !tab_shown(docs, pane)) return;
  editor::compute_change_marks(pane_state.change_mark_hashes, entry->text, entry->text_version, *pane.editor.buffer,
                               entry->line_marks, entry->gap_marks);
  entry->dirty = false;
}

// The shown story file parsed again from the text being edited, so the index's records
// of where its identifiers stand follow the unsaved buffer; the rest of the index keeps
// what the last indexing of the saved file produced. A large story is parsed on the
// analysis worker only, never in a frame: its spans stay those of its last indexing.
void live_parse_open_file(const OpenDocuments& docs, const EditorPane& pane, AppServices& services, io::Io& io) {
  analysis::ProjectAnalysis* analysis = services.analysis->project_analysis();
  analysis::SymbolIndex* index = analysis != nullptr ? analysis->live_index() : nullptr;
  if (index == nullptr || docs.tabs.active_tab() == nullptr) return;
  if (pane.editor.tokens.snapshot.size() >= analysis::LARGE_SOURCE_BYTES) return;
  analysis::FileSymbols symbols = analysis::collect_file_symbols(io, pane.editor.tokens.snapshot);
  index->replace_spans(pane.editor.path, std::move(symbols.spans));
}

// The token tables of the shown document, when an edit or an activation asked for them:
// story and Markdown documents are tokenized, any other document has none.
void refresh_tokens(OpenDocuments& docs, EditorPane& pane, AppServices& services, io::Io& io) {
  editor::DocumentTokens& tokens = pane.editor.tokens;
  if (!docs.shown.retokenize && !tokens.retokenize_request) return;
  docs.shown.retokenize = false;
  if (pane.editor.buffer == nullptr || docs.shown.language == project::DocumentLanguage::none) {
    tokens = editor::DocumentTokens{};
    tokens.layout_changed = true;
    return;
  }
  tokens.markdown = docs.shown.language == project::DocumentLanguage::markdown;
  editor::retokenize_document(tokens, *pane.editor.buffer);
  if (docs.shown.language == project::DocumentLanguage::vesk) live_parse_open_file(docs, pane, services, io);
}

}  // namespace

void refresh_document_state(OpenDocuments& docs, EditorPane& pane, ui::WorkbenchState& workbench,
                            const PanelChrome& chrome, AppServices& services, io::Io& io,
                            const render::Renderer* renderer) {
  update_change_marks(docs, pane, workbench.editor_pane);
  refresh_tokens(docs, pane, services, io);
  if (docs.shown.refold) {
    docs.shown.refold = false;
    // New token tables tell the pane how they came from the last ones, so it walks them
    // whole only when its ranges cannot be moved along (a typed key in a large story
    // would walk every token).
    if (!pane.editor.tokens.layout_changed) workbench.editor_pane.foldable_request = true;
  }
  editor::EditorView& view = pane.editor;
  if (view.buffer == nullptr) return;
  project::SourceCacheEntry* entry = docs.shown.cache_entry;
  if (entry != nullptr && view.tokens.revision == view.buffer->revision()) {
    project::share_saved_text(*entry, view.tokens.snapshot);
  }
  editor::update_bracket_match(view.tokens, view.buffer->primary().caret());
  editor::ensure_matches(view.find, *view.buffer);
  const render::GlyphAtlas* code = code_atlas(renderer);
  if (code == nullptr || !tab_shown(docs, pane)) return;
  ui::prepare_editor_layout(*code, view, workbench.editor_pane, editor_text_rect(chrome.editor_frame, view));
}

namespace {

// The scrollbars' tracks start below what stands above a view's rows: the sidebar's
// toolbar, the editor's tab strip and find bar (nothing over the welcome screen).
void place_top_insets(PanelChrome& chrome, const OpenDocuments& docs, const EditorPane& pane) {
  PanelFrame& sidebar = chrome.sidebar_frame;
  const bool search = chrome.sidebar_view == project::SidebarView::search;
  sidebar.top_inset = static_cast<float>(sidebar.border_width) + (search ? ui::SEARCH_LIST_TOP : ui::TREE_LIST_TOP);
  PanelFrame& editor = chrome.editor_frame;
  editor.top_inset =
      tab_shown(docs, pane) ? static_cast<float>(editor_text_rect(editor, pane.editor).y) - editor.rect.y : 0;
}

}  // namespace

void lay_out_views(App& app) {
  ui::ViewLayouts& layouts = app.workbench.layouts;
  const auto width = static_cast<float>(app.chrome.window_width);
  const auto height = static_cast<float>(app.chrome.window_height);
  place_top_insets(app.chrome, app.docs, app.editor_pane);
  layouts.left_bar = ui::left_activity_bar_layout(height);
  layouts.right_bar = ui::right_activity_bar_layout(width, height);
  const geometry::Rect sidebar_inner = panel_inner_rect(app.chrome.sidebar_frame);
  layouts.sidebar = ui::sidebar_layout(sidebar_inner);
  layouts.file_tree = ui::file_tree_rows(app.project.file_tree, sidebar_inner, app.chrome.sidebar_scroll,
                                         interface_line_height(app.renderer.get()));
  const geometry::Rect right_inner = panel_inner_rect(app.chrome.right_panel_frame);
  render::Renderer* renderer = app.renderer.get();
  const render::GlyphAtlas* ui_font = renderer ? renderer->atlases[render::SLOT_UI].get() : nullptr;
  // Without the interface font the list has no rows: nothing is drawn to be hit.
  ui::lay_out_search_results(layouts.search_results, app.project.search, sidebar_inner,
                             ui_font ? ui_font->line_height : 0);
  // The tab strip and the find bar below it, in the interface font (a stand-in advance
  // without one, so that the find bar's fields still take the pointer).
  const geometry::Rect editor_inner = panel_inner_rect(app.chrome.editor_frame);
  ui::lay_out_tab_strip(layouts.tab_strip, app.docs.tabs, editor_inner.x, editor_inner.y, editor_inner.width,
                        interface_measure(renderer));
  layouts.find_bar = ui::find_bar_layout(editor_inner.x, editor_inner.y + ui::TAB_STRIP_HEIGHT, editor_inner.width,
                                         ui_font ? ui_font->cell_advance : 7, interface_line_height(renderer),
                                         app.editor_pane.editor.find.replace_row);
  layouts.menus = menu_layout(renderer, app.overlays.menu_bar, app.overlays.context_menu, width, height);
  // The popups stack in the order they came on screen; the pointer meets the newest first.
  follow_popups(app.overlays.popups, shown_popups(app));
  layouts.dialog =
      app.overlays.modal.open ? dialog_layout(app.overlays.modal, renderer, width, height) : ui::DialogLayout{};
  layouts.palette = app.overlays.palette.open ? palette_layout(app.overlays.palette, width) : ui::PaletteLayout{};
  // The tour's spotlight follows the activity bars laid out above.
  TourState& tour = app.overlays.tour;
  const LaidOutSize window = laid_out_size(app.chrome);
  tour.layout = tour.active ? tour_layout(renderer, tour.step, layouts, window.width, window.height) : TourLayout{};
  layouts.story_toolbar =
      app.runner.story ? ui::story_toolbar_layout(*app.runner.story, right_inner) : ui::StoryToolbarLayout{};
  if (renderer == nullptr) {
    // Nothing is drawn without a renderer, so nothing can be hit.
    layouts.story.entries.clear();
    layouts.story.choices.clear();
    layouts.test_view = {};
    layouts.state_bar = {};
    layouts.state_rows = {};
    layouts.flow_scope = {};
    layouts.flow_graph = {};
    layouts.locale = {};
    layouts.diagnostic_peek.reset();
    layouts.hover_popup.reset();
    layouts.welcome = {};
    // Nothing of the page can be hit, but a press outside it still closes it.
    layouts.settings = {};
    layouts.settings.page = {ui::settings_left(width), ui::settings_top(height), ui::SETTINGS_WIDTH,
                             ui::SETTINGS_HEIGHT};
    return;
  }
  const ui::DrawContext ctx = measuring_context(app.chrome, *renderer, app.timers);
  layouts.settings = app.workbench.settings.open
                         ? ui::lay_out_settings_page(ctx, app.workbench.settings, config::theme_registry().list())
                         : ui::SettingsLayout{};
  // The welcome screen as it stands behind a project or a tab too: its hover and presses
  // are only asked while it shows.
  ui::lay_out_welcome(layouts.welcome, ctx, app.project.recent_projects.rows, editor_inner,
                      app.chrome.editor_frame.scroll);
  const auto scroll = [&](project::RightPanelView view) { return right_view_scroll(app.chrome, view); };
  // The transcript's entries cost as much as they are many: laid out only while it shows.
  if (app.runner.story && story_view_shown(app.project, app.chrome)) {
    ui::lay_out_story_view(ctx, *app.runner.story, right_inner, scroll(project::RightPanelView::story),
                           app.workbench.transcript, layouts.story);
  } else {
    layouts.story.entries.clear();
    layouts.story.choices.clear();
  }
  layouts.test_view = ui::test_view_layout(ctx, right_inner, scroll(project::RightPanelView::test_view));
  if (const runner::StatePanel* state = app.runner.state_panel.get()) {
    layouts.state_bar = ui::state_view_layout(ctx, *state, right_inner);
    layouts.state_rows = ui::state_rows_view_layout(ctx, *state, layouts.state_bar, right_inner,
                                                    scroll(project::RightPanelView::state));
  } else {
    layouts.state_bar = {};
    layouts.state_rows = {};
  }
  layouts.flow_scope = ui::flow_scope_layout(ctx, right_inner);
  // A graph's boxes cost as much as its nodes: they are laid out only while the view shows.
  const bool flow_shown = app.chrome.right_panel_view == project::RightPanelView::flow_graph &&
                          app.chrome.right_panel_frame.rect.width > 0;
  layouts.flow_graph = flow_shown ? ui::flow_graph_layout(ctx, app.runner.flow_panel, right_inner,
                                                          scroll(project::RightPanelView::flow_graph))
                                  : ui::FlowGraphLayout{};
  layouts.locale =
      ui::locale_view_layout(ctx, app.runner.locale_status, right_inner, scroll(project::RightPanelView::locale));
  layouts.diagnostic_peek = ui::diagnostic_peek_rect(ctx, app.editor_pane.editor.peek);
  const analysis::ProjectAnalysis* analysis = app.services.analysis->project_analysis();
  layouts.hover_popup = analysis != nullptr ? ui::hover_popup_rect(ctx, analysis->hover()) : std::nullopt;
}

void lay_out_editor_pane(ui::WorkbenchState& workbench, const PanelChrome& chrome, const OpenDocuments& docs,
                         const EditorPane& pane, const render::Renderer* renderer) {
  ui::PaneGeometry& geometry = workbench.layouts.editor_pane;
  const render::GlyphAtlas* code = code_atlas(renderer);
  if (code == nullptr || !tab_shown(docs, pane)) {
    geometry = {};
    return;
  }
  const PanelFrame& area = chrome.editor_frame;
  const editor::EditorView& view = pane.editor;
  geometry = ui::editor_pane_geometry(*code, view, workbench.editor_pane, editor_text_rect(area, view), area.scroll);
}

void lay_out_for_pointer(App& app) {
  lay_out_views(app);
  if (const render::GlyphAtlas* code = code_atlas(app.renderer.get());
      code != nullptr && tab_shown(app.docs, app.editor_pane) && app.editor_pane.editor.layout.was_built()) {
    ui::prepare_editor_layout(*code, app.editor_pane.editor, app.workbench.editor_pane,
                              editor_text_rect(app.chrome.editor_frame, app.editor_pane.editor));
  }
  lay_out_editor_pane(app.workbench, app.chrome, app.docs, app.editor_pane, app.renderer.get());
}

bool views_need_layout(FrameStats& frame, const editor::AnimationTimers* timers) noexcept {
  // Whatever changes what a frame shows asks for a whole frame, and a blink moves no view:
  // in a quiet turn without one the last layout is still the picture's.
  const bool quiet = std::exchange(frame.quiet_turn, false);
  if (!quiet || frame.frame_requested) return true;
  if (timers != nullptr && timers->changed && timers->beyond_blink) return true;
  return frame.next_frame.due_ms && *frame.next_frame.due_ms <= frame.now_ms;
}

void update_derived_state(App& app) {
  place_panel_frames(app.chrome, app.project, app.timers, app.chrome.window_width, app.chrome.window_height);
  if (follow_story_scroll(app.workbench, app.chrome, app.project, app.runner.story.get(), app.renderer.get(),
                          app.timers)) {
    app.frame.frame_requested = true;
  }
  if (views_need_layout(app.frame, app.timers)) lay_out_views(app);
  refresh_document_state(app.docs, app.editor_pane, app.workbench, app.chrome, app.services, *app.io,
                         app.renderer.get());
  editor::EditorView& view = app.editor_pane.editor;
  if (view.buffer != nullptr && (view.reveal_caret || view.find.scroll_to_caret)) {
    view.reveal_caret = false;
    view.find.scroll_to_caret = false;
    reveal_caret(app.editor_pane, app.workbench.editor_pane, app.chrome.editor_frame, app.renderer.get());
  }
  if (const render::GlyphAtlas* code = code_atlas(app.renderer.get()); code != nullptr && tab_shown(app.docs, app.editor_pane)) {
    ui::prepare_editor_pane(*code, view, app.workbench.editor_pane,
                            editor_text_rect(app.chrome.editor_frame, app.editor_pane.editor),
                            app.chrome.editor_frame.scroll);
  }
  lay_out_editor_pane(app.workbench, app.chrome, app.docs, app.editor_pane, app.renderer.get());
}

}  // namespace bh::app
