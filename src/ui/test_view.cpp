// The Test view: the target bough, the "Runs:" field and "Run Test" button, the progress
// of a running batch or why it failed, and the table of visits.

#include <algorithm>
#include <string>

#include "ui/right_panel.h"
#include "ui/row_span.h"

namespace bh::ui {
namespace {

constexpr std::uint8_t CODE = render::SLOT_CODE;
constexpr std::uint8_t UI = render::SLOT_UI;

bool failed_with_message(const runner::TestPanel& panel) {
  return panel.state == runner::TestState::failed && panel.status && !panel.status->empty();
}

// The tally the table shows: the finished batch's results, or while a batch runs its
// tally so far.
std::size_t tally_size(const runner::TestPanel& panel) {
  return panel.state == runner::TestState::running ? panel.tally.size() : panel.results.size();
}

// Everything below the header, scrolled: the controls, the progress or the failure, and
// the table.
void draw_test_body(const DrawContext& ctx, const runner::TestPanel& panel, TestViewState state,
                      const TestViewLayout& layout, const geometry::Rect& content) {
  const auto cx = content.x, cw = content.width, bottom = content.y + content.height;
  const float l1 = ctx.line_height(UI), l0 = ctx.line_height(CODE);
  const float inner = cw - 24;
  const render::Color text = ctx.color(ThemeColor::editor_text);
  const render::Color keyword = ctx.color(ThemeColor::syntax_keyword);
  const TestPanelLayout& controls = layout.controls;
  const float x = cx + 12, r = controls.row_top;
  const float row_height = TEST_CONTROL_ROW_HEIGHT;
  draw_text_run(ctx, UI, "Runs:", x, r + (row_height - l1) / 2, text);
  const TextFieldStyle style{ctx.color(ThemeColor::panel_bg), text, ctx.color(ThemeColor::panel_border),
                             ctx.color(ThemeColor::syntax_keyword, 0.4f)};
  draw_text_field(ctx, panel.runs_field, controls.field_left, r, controls.field_right - controls.field_left,
                         row_height, ctx.keys == KeyHolder::test_runs, style);
  if (controls.has_button()) {
    const bool enabled = panel.bough && !panel.bough->empty() && panel.state != runner::TestState::running;
    const float b = controls.button_top;
    fill_rect(ctx, controls.button_left, b, controls.button_right - controls.button_left, row_height, 1.0f,
                     ctx.color(ThemeColor::syntax_keyword, enabled && state.run_hovered ? 0.8f : 0.6f));
    draw_text_run(ctx, UI, "Run Test", controls.button_left + 12, b + (row_height - l1) / 2,
                         enabled ? text : with_alpha(text, 0.6f));
  }

  float y = controls.bottom;
  if (panel.state == runner::TestState::running) {
    const std::string progress = "Running: " + std::to_string(panel.runs_done) + "/" + std::to_string(panel.runs_total);
    draw_text_run(ctx, UI, progress, x, y, keyword);
    fill_rect(ctx, x, y + l1 + 4, inner, 4, 1.0f, ctx.color(ThemeColor::panel_border));
    if (panel.runs_total != 0) {
      const double share = static_cast<double>(panel.runs_done) / static_cast<double>(panel.runs_total);
      fill_rect(ctx, x, y + l1 + 4, static_cast<float>(share) * inner, 4, 1.1f, keyword);
    }
    y += l1 + 4 + 4 + 12;
  } else if (failed_with_message(panel)) {
    draw_text_run(ctx, UI, *panel.status, x, y, keyword);
    y += l1 + 12;
  }
  // Failed runs, counted beside the tallies (or in place of them when every run failed),
  // with the first one's reason.
  if (const std::optional<std::string> failures = runner::test_failure_count_text(panel)) {
    const render::Color problem = ctx.color(ThemeColor::diagnostics_error_underline);
    draw_text_run(ctx, UI, *failures, x, y, problem);
    y += l1 + 4;
    draw_text_run(ctx, UI, panel.first_failure.value_or(""), x, y, text);
    y += l1 + 12;
  }

  const std::size_t rows = tally_size(panel);
  if (rows == 0) return;
  fill_rect(ctx, x, y, inner, 1, 1.0f, ctx.color(ThemeColor::panel_border));
  y += 12;
  const float right = cx + cw - 12;
  draw_text_run(ctx, CODE, "Name", x, y, keyword);
  draw_text_run(ctx, CODE, "Visits", right - 80, y, keyword);
  y += l0 + 4;
  fill_rect(ctx, x, y, inner, 1, 1.0f, ctx.color(ThemeColor::panel_border, 0.6f));
  y += 4;
  // Only the rows whose text shows below the header are visited.
  const RowSpan shown = rows_in_band(rows, y, l0 + 4, l0, layout.body_top, bottom);
  for (std::size_t i = shown.first; i < shown.end; ++i) {
    const float row_y = row_top(y, l0 + 4, i);
    std::string_view name;
    std::uint64_t visits = 0;
    if (panel.state == runner::TestState::running) {
      name = panel.tally[i].name;
      visits = panel.tally[i].visits;
    } else {
      name = panel.results[i].name;
      visits = panel.results[i].visits;
    }
    const std::string count = std::to_string(visits);
    draw_text_run(ctx, CODE, name, x, row_y, text);
    draw_text_run(ctx, CODE, count, right - text_width(ctx, CODE, count), row_y, text);
  }
}

}  // namespace

TestPanelLayout TestViewLayout::spans() const noexcept {
  TestPanelLayout shown = controls;
  shown.row_top = std::max(shown.row_top, body_top);
  shown.button_top = std::max(shown.button_top, body_top);
  return shown;
}

TestViewLayout test_view_layout(const DrawContext& ctx, const geometry::Rect& content, float scroll) {
  // The clicks' own layout, so the drawn controls and the hit spans never drift apart.
  const auto measure = [&ctx](std::string_view text) { return text_width(ctx, UI, text); };
  TestViewLayout layout;
  layout.content_top = content.y - scroll;
  layout.controls = test_panel_layout({content.x, layout.content_top, content.width, content.height}, measure);
  layout.body_top = content.y + PANEL_HEADER_HEIGHT;
  return layout;
}

void draw_test_view(const DrawContext& ctx, const runner::TestPanel& panel, TestViewState state,
                      const TestViewLayout& layout, const geometry::Rect& content) {
  if (ctx.atlas(CODE) == nullptr || ctx.atlas(UI) == nullptr || content.width - 24 <= 0) return;
  const float l1 = ctx.line_height(UI);
  draw_panel_header(ctx, content);
  const bool has_target = panel.bough && !panel.bough->empty();
  draw_text_run(ctx, UI, has_target ? std::string_view(*panel.bough) : "No bough selected", content.x + 12,
                       content.y + (PANEL_HEADER_HEIGHT - l1) / 2, ctx.color(ThemeColor::editor_text));
  // What scrolls is hidden under the header.
  return draw_within(ctx, content_below(content, layout.body_top), [&] { return draw_test_body(ctx, panel, state, layout, content); });
}

float test_view_height(const DrawContext& ctx, const runner::TestPanel& panel, const TestViewLayout& layout) {
  if (ctx.atlas(CODE) == nullptr || ctx.atlas(UI) == nullptr) return 0;
  const float l1 = ctx.line_height(UI), l0 = ctx.line_height(CODE);
  // To the controls' end (84 below the top on one row), and 12 below what follows them.
  float height = layout.controls.bottom - layout.content_top;
  if (failed_with_message(panel)) height += l1 + 12;
  if (panel.state == runner::TestState::running) height += l1 + 20;
  if (panel.runs_failed != 0) height += 2 * l1 + 16;
  const std::size_t rows = tally_size(panel);
  if (rows != 0) height += 13 + (l0 + 4) + 5 + (l0 + 4) * static_cast<float>(rows);
  return height + 12;
}

}  // namespace bh::ui
