/*
 * Connects the App to a ProjectAnalysis that is made when the first project opens and kept after a
 * project closes. Until then the other calls do nothing. Each tick takes over finished results,
 * reacts to files changed on disk and passes on a queued dictionary word. The editor's completion
 * source is set again after opening, closing, showing a document or receiving an index.
 */
#include "app/analysis_service.h"

#include "analysis/project_analysis.h"
#include "app/app.h"
#include "app/documents.h"
#include "app/project_panels.h"
#include "config/settings.h"

namespace bh::app {
namespace {

class AnalysisService final : public Analysis {
 public:
  void tick(App& app, std::int64_t now_ms) override {
    if (!m_analysis) return;
    // The setting is read on each tick, so a change takes effect without reopening the project.
    m_analysis->set_spell_check_enabled(config::live_settings().spell_check_enabled);
    const analysis::HandOver hand_over = m_analysis->poll_hand_over();
    if (hand_over.index_arrived) point_editor(app);
    // A changed file open in a clean tab is reloaded; one with unsaved changes asks.
    for (const std::string& path : hand_over.external.changed) (void)note_external_change(app, path);
    if (!hand_over.external.empty()) rescan_tree(app);
    m_analysis->periodic_rescan(now_ms);
    // The exchange empties the slot as it takes the word, so a later tick doesn't add it again.
    if (std::optional<std::string> word = std::exchange(app.editor.pending_dictionary_word, std::nullopt)) {
      m_analysis->add_spelling_word(*word, app.editor.path);
    }
    if (app.timers) analysis::advance_hover(m_analysis->hover(), now_ms, *app.timers);
  }

  void join_workers() override {
    if (m_analysis) m_analysis->join_workers();
  }

  void close_project(App& app) override {
    if (!m_analysis) return;
    // Hover state is reset while the project is still open, and only when the App has timers.
    if (app.timers) analysis::reset_hover(m_analysis->hover(), *app.timers);
    m_analysis->close_project();
    point_editor(app);
  }

  void open_project(App& app) override {
    if (!m_analysis) m_analysis = std::make_unique<analysis::ProjectAnalysis>(*app.io);
    m_analysis->set_spell_check_enabled(config::live_settings().spell_check_enabled);
    m_analysis->open_project(app.project_root);
    point_editor(app);
  }

  void refresh_project(App&) override {
    if (m_analysis) m_analysis->refresh_project();
  }

  void document_shown(App& app) override {
    if (!m_analysis) return;
    if (app.timers) analysis::reset_hover(m_analysis->hover(), *app.timers);
    point_editor(app);
  }

  // Null until a project has been opened.
  analysis::ProjectAnalysis* project_analysis() override { return m_analysis.get(); }

 private:
  // Autocomplete reads the live index once it is ready.
  void point_editor(App& app) { app.editor.completion_source = m_analysis->completion_source(); }

  // Made with the App's I/O interface when the first project opens.
  std::unique_ptr<analysis::ProjectAnalysis> m_analysis;
};

}  // namespace

std::unique_ptr<Analysis> make_analysis_service() { return std::make_unique<AnalysisService>(); }

}  // namespace bh::app
