/*
 * Serves the core's analysis hooks from one ProjectAnalysis, which the first open_project makes
 * and later projects reuse. Until then the other hooks do nothing and project_analysis() returns
 * null. Opening, closing and showing a document each end by handing the pane its completion source
 * again. That step dereferences m_analysis, so each caller makes or checks it first.
 */
#include "app/services/analysis.h"

#include "analysis/project_analysis.h"
#include "app/app.h"
#include "config/settings.h"

namespace bh::app {
namespace {

class AnalysisService final : public Analysis {
 public:
  void join_workers() override {
    if (m_analysis) m_analysis->join_workers();
  }

  void close_project(EditorPane& pane, editor::AnimationTimers* timers) override {
    if (!m_analysis) return;
    if (timers) analysis::reset_hover(m_analysis->hover(), *timers);
    // Closing keeps the ProjectAnalysis object itself, so pointers from project_analysis() still
    // point at a live object afterwards.
    m_analysis->close_project();
    point_editor(pane);
  }

  void open_project(io::Io& io, std::string_view project_root, EditorPane& pane) override {
    if (!m_analysis) m_analysis = std::make_unique<analysis::ProjectAnalysis>(io);
    m_analysis->set_spell_check_enabled(config::live_settings().spell_check_enabled);
    m_analysis->open_project(project_root);
    point_editor(pane);
  }

  void refresh_project(std::span<const std::string> written) override {
    if (m_analysis) m_analysis->refresh_project(written);
  }

  void document_shown(EditorPane& pane, editor::AnimationTimers* timers) override {
    if (!m_analysis) return;
    if (timers) analysis::reset_hover(m_analysis->hover(), *timers);
    point_editor(pane);
  }

  analysis::ProjectAnalysis* project_analysis() override { return m_analysis.get(); }

 private:
  // Autocomplete reads the live index once it is ready.
  void point_editor(EditorPane& pane) { pane.editor.completion_source = m_analysis->completion_source(); }

  // Made with the App's I/O interface when the first project opens.
  std::unique_ptr<analysis::ProjectAnalysis> m_analysis;
};

}  // namespace

std::unique_ptr<Analysis> make_analysis_service() { return std::make_unique<AnalysisService>(); }

}  // namespace bh::app
