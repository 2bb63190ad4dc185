#include "runner/state_panel_input.h"

#include <algorithm>

#include "runner/state_edit.h"
#include "runner/state_rows.h"

namespace bh::runner {

namespace {

constexpr float PICKER_ENTRY_HEIGHT = 28.0f;
constexpr float PICKER_SEPARATOR_HEIGHT = 8.0f;
constexpr float FIELD_TEXT_INSET = 4.0f;

const PickerEntry* entry_at(const StateBarLayout& layout, float y) noexcept {
  for (const PickerEntry& entry : layout.entries) {
    if (entry.rows.holds(y)) return &entry;
  }
  return nullptr;
}

void act_on_entry(StatePanel& panel, const PickerEntry& entry) {
  switch (entry.kind) {
    case PickerEntry::Kind::new_save: create_new_save(panel); return;
    case PickerEntry::Kind::copy_current: copy_current_save(panel); return;
    case PickerEntry::Kind::separator: return;
    case PickerEntry::Kind::save:
      if (entry.save < panel.save_paths.size()) {
        std::string path = panel.save_paths[entry.save];
        load_save_into_state_panel(panel, path);
      }
      return;
  }
}

// The shown row whose 30-pixel band holds `y`, with the value column's left edge; rows
// scrolled up under the bar are hidden by it.
struct RowHit {
  PlacedStateRow row;
  float value_column = 0;
};
std::optional<RowHit> row_at(const StatePanel& panel, float y, geometry::Rect rect, float scroll, float line_height) {
  if (y < rect.y + geometry::PANEL_HEADER_HEIGHT) return std::nullopt;
  const StateRowsLayout rows = state_rows_layout(panel, rect, scroll, line_height);
  for (const PlacedStateRow& row : rows.rows) {
    if (row.top <= y && y < row.top + STATE_ROW_HEIGHT) return RowHit{row, rows.value_column};
  }
  return std::nullopt;
}

}  // namespace

StateBarLayout state_bar_layout(const StatePanel& panel, geometry::Rect rect, const geometry::MeasureText& measure) {
  const auto x = rect.x;
  const auto y = rect.y;
  StateBarLayout layout;
  layout.bar_rows = {y + 4, y + 32};
  layout.filter_rows = {y + 4, y + 30};
  layout.picker = {x + 12, x + 172};
  if (panel.picker_open) {
    float top = y + 38;
    auto add = [&](PickerEntry::Kind kind, float height, std::uint64_t save) {
      layout.entries.push_back(PickerEntry{kind, save, {top, top + height}});
      top += height;
    };
    add(PickerEntry::Kind::new_save, PICKER_ENTRY_HEIGHT, 0);
    add(PickerEntry::Kind::copy_current, PICKER_ENTRY_HEIGHT, 0);
    add(PickerEntry::Kind::separator, PICKER_SEPARATOR_HEIGHT, 0);
    for (std::uint64_t i = 0; i < panel.save_names.size(); ++i) add(PickerEntry::Kind::save, PICKER_ENTRY_HEIGHT, i);
    layout.picker_list_rows = {y + 34, top + 4};
  }
  const float r = x + rect.width - 12;
  const float b = std::max(60.0f, measure("Revert") + 28);
  layout.save_button = {r - b, r};
  layout.revert_button = {r - 2 * b - 8, r - b - 8};
  const float k = r - 2 * b - 192;
  layout.search_field = {x + 180, x + 180 + std::max(60.0f, k - 8 - (x + 180))};
  layout.filter_previous = {k, k + 28};
  layout.filter_next = {k + 148, k + 176};
  return layout;
}

void state_panel_click(StatePanel& panel, float x, float y, const StateBarLayout& bar, geometry::Rect rect,
                       float scroll, const StatePanelMetrics& metrics, const geometry::MeasureText& field_measure) {
  const bool in_search = !panel.picker_open && bar.search_field.holds(x) && bar.bar_rows.holds(y);
  if (!in_search) panel.search_focused = false;

  if (panel.picker_open) {
    if (!bar.picker.holds(x) || !bar.picker_list_rows.holds(y)) {
      panel.picker_open = false;
      return;
    }
    const PickerEntry* entry = entry_at(bar, y);
    if (!entry || entry->kind == PickerEntry::Kind::separator) return;
    const PickerEntry chosen = *entry;
    panel.picker_open = false;
    act_on_entry(panel, chosen);
    return;
  }
  if (bar.picker.holds(x) && bar.bar_rows.holds(y)) {
    panel.picker_open = true;
    panel.picker_hover.reset();
    return;
  }
  if (bar.bar_rows.holds(y) && bar.save_button.holds(x)) {
    if (panel.dirty) write_state_panel_save(panel);
    return;
  }
  if (bar.bar_rows.holds(y) && bar.revert_button.holds(x)) {
    if (panel.dirty) revert_state_save(panel);
    return;
  }
  if (in_search) {
    panel.search_focused = true;
    editor::TextField& field = panel.search_field;
    const std::size_t caret = text_field_caret_at(field, x - bar.search_field.left - FIELD_TEXT_INSET,
                                                   field_measure ? field_measure : metrics.measure);
    field.caret = caret;
    field.anchor = caret;
    field.dragging = true;
    return;
  }
  if (bar.filter_rows.holds(y) && bar.filter_previous.holds(x)) {
    panel.kind_filter = static_cast<std::uint8_t>((panel.kind_filter + 10) % STATE_KIND_FILTER_COUNT);
    return;
  }
  if (bar.filter_rows.holds(y) && bar.filter_next.holds(x)) {
    panel.kind_filter = static_cast<std::uint8_t>((panel.kind_filter + 1) % STATE_KIND_FILTER_COUNT);
    return;
  }
  if (const std::optional<RowHit> hit = row_at(panel, y, rect, scroll, metrics.line_height)) {
    state_row_click(panel, x, y, hit->value_column, hit->row.top, hit->row.index);
  }
}

void state_panel_hover(StatePanel& panel, float x, float y, const StateBarLayout& bar) {
  panel.picker_hover.reset();
  if (!panel.picker_open) return;
  if (!bar.picker.holds(x)) return;
  for (std::size_t i = 0; i < bar.entries.size(); ++i) {
    if (bar.entries[i].kind != PickerEntry::Kind::separator && bar.entries[i].rows.holds(y)) {
      panel.picker_hover = i;
      return;
    }
  }
}

std::optional<StateRowHover> state_row_hover(const StatePanel& panel, float x, float y, geometry::Rect rect, float scroll,
                                             float line_height) {
  if (panel.picker_open) return std::nullopt;
  const std::optional<RowHit> hit = row_at(panel, y, rect, scroll, line_height);
  if (!hit || hit->row.index >= panel.rows.size()) return std::nullopt;
  const StateRowPart part = state_row_part(panel.rows[hit->row.index], x, y, hit->value_column, hit->row.top);
  if (part == StateRowPart::none) return std::nullopt;
  return StateRowHover{hit->row.index, part};
}

std::optional<StatePlaceholder> state_panel_placeholder(const StatePanel& panel) noexcept {
  if (!panel.loaded_path) {
    const std::string_view second = !panel.saves_root         ? "Open a project to view saves."
                                    : panel.save_names.empty() ? "No saves in .brackle/saves/ yet."
                                                               : "";
    return StatePlaceholder{"Pick a save above to inspect globals.", second};
  }
  if (panel.rows.empty()) return StatePlaceholder{"No globals found in project.", std::nullopt};
  return std::nullopt;
}

}  // namespace bh::runner
