#include "ui/state_view_layout.h"

#include <algorithm>

#include "editor/text_field.h"
#include "runner/panel_text.h"
#include "runner/state_rows.h"

namespace bh::ui {

namespace {

using runner::StatePanel;
using runner::StateRowPart;

constexpr float PICKER_ENTRY_HEIGHT = 28.0f;
constexpr float PICKER_SEPARATOR_HEIGHT = 8.0f;
constexpr float PICKER_WIDTH = 160.0f;
constexpr float PICKER_LIST_TOP = 34.0f;     // from the bar's top
constexpr float PICKER_ENTRIES_TOP = 38.0f;  // likewise
constexpr float PICKER_LIST_PADDING = 4.0f;  // below the last entry
constexpr float FIELD_TEXT_INSET = 4.0f;
constexpr float BAR_MARGIN = 12.0f;
constexpr float BAR_ROW_INSET = 4.0f;  // from the bar's top to its first row
constexpr float BAR_ROW_STEP = 36.0f;
constexpr float CONTROL_HEIGHT = 28.0f;
constexpr float CONTROL_GAP = 8.0f;
constexpr float BUTTON_MIN_WIDTH = 60.0f;
constexpr float BUTTON_TEXT_PADDING = 28.0f;  // both sides of a button's label
constexpr float KIND_FILTER_WIDTH = 176.0f;
constexpr float KIND_FILTER_HEIGHT = 26.0f;
constexpr float KIND_ARROW_WIDTH = 28.0f;
constexpr float SEARCH_MIN_WIDTH = 60.0f;

constexpr float ROWS_RIGHT_MARGIN = 12.0f;
constexpr float HEADING_PADDING = 12.0f;   // the "Visits" heading: a line and this
constexpr float EXPANDED_PADDING = 4.0f;   // an expanded row's contents: a line and this
// A row's value column, from its left edge and the row's top.
constexpr float VALUE_BOX_TOP = 1.0f;
constexpr float VALUE_BOX_HEIGHT = 28.0f;
constexpr float SWITCH_WIDTH = 40.0f;
constexpr float SWITCH_HEIGHT = 22.0f;
constexpr float SWITCH_TOP = 4.0f;
constexpr float ENUM_ARROW_WIDTH = 28.0f;
constexpr float ENUM_ARROW_HEIGHT = 26.0f;

// Places the bar's controls row by row, each from the right end of the room its row has
// left, moving to a new row when it does not fit there.
class BarRows {
 public:
  BarRows(float top, float left, float right) : m_top(top), m_start(left), m_end(right), m_left(left), m_right(right) {}
  // The row a control starts at: this one while `width` fits in what it has left, else a
  // new one; none when not even a whole row has room for it.
  std::optional<Span> row_for(float width) {
    if (m_right - m_left >= width) return current();
    if (m_end - m_start < width) return std::nullopt;
    ++m_rows;
    m_left = m_start;
    m_right = m_end;
    return current();
  }
  // The room the current row has left, between what stands at either end of it.
  float left() const noexcept { return m_left; }
  float right() const noexcept { return m_right; }
  // A control took the row from `at` to its right end, or from its left end to `at`, and
  // the gap beside it.
  void take_right(float at) noexcept { m_right = at - CONTROL_GAP; }
  void take_left(float at) noexcept { m_left = at + CONTROL_GAP; }
  // Below the last row taken: a row's step for each, from the bar's top.
  float bottom() const noexcept { return m_top - BAR_ROW_INSET + BAR_ROW_STEP * static_cast<float>(m_rows + 1); }

 private:
  Span current() const noexcept {
    const float top = m_top + BAR_ROW_STEP * static_cast<float>(m_rows);
    return {top, top + CONTROL_HEIGHT};
  }
  float m_top, m_start, m_end, m_left, m_right;
  int m_rows = 0;
};

const PickerEntry* entry_at(const StateBarLayout& layout, float x, float y) noexcept {
  for (const PickerEntry& entry : layout.entries) {
    if (span_rect(layout.picker, entry.rows).contains(x, y)) return &entry;
  }
  return nullptr;
}

void act_on_entry(StatePanel& panel, const PickerEntry& entry) {
  switch (entry.kind) {
    case PickerEntry::Kind::new_save: runner::create_new_save(panel); return;
    case PickerEntry::Kind::copy_current: runner::copy_current_save(panel); return;
    case PickerEntry::Kind::separator: return;
    case PickerEntry::Kind::save:
      if (entry.save < panel.save_paths.size()) {
        std::string path = panel.save_paths[entry.save];
        runner::load_save_into_state_panel(panel, path);
      }
      return;
  }
}

// The shown row whose band holds `y`, across the whole panel; rows scrolled up under the
// bar are hidden by it, and a layout older than the rows finds none past their end.
const PlacedStateRow* row_at(const StatePanel& panel, const StateRowsLayout& rows, float y) {
  if (y < rows.body_top) return nullptr;
  for (const PlacedStateRow& row : rows.rows) {
    if (row.top <= y && y < row.top + STATE_ROW_HEIGHT) return row.index < panel.rows.size() ? &row : nullptr;
  }
  return nullptr;
}

}  // namespace

StateBarLayout state_bar_layout(const StatePanel& panel, geometry::Rect rect, const geometry::MeasureText& measure) {
  const auto y = rect.y;
  const float left = rect.x + BAR_MARGIN, right = rect.x + rect.width - BAR_MARGIN;
  StateBarLayout layout;
  layout.bar_rows = {y + BAR_ROW_INSET, y + BAR_ROW_INSET + CONTROL_HEIGHT};
  layout.picker = {left, left + std::clamp(right - left, 0.0f, PICKER_WIDTH)};
  BarRows rows(layout.bar_rows.left, left, right);
  rows.take_left(layout.picker.right);
  // Save and Revert keep together at the right end.
  const float b = std::max(BUTTON_MIN_WIDTH, measure("Revert") + BUTTON_TEXT_PADDING);
  if (const std::optional<Span> row = rows.row_for(2 * b + CONTROL_GAP)) {
    const float r = rows.right();
    layout.buttons_rows = *row;
    layout.save_button = {r - b, r};
    layout.revert_button = {r - 2 * b - CONTROL_GAP, r - b - CONTROL_GAP};
    rows.take_right(layout.revert_button.left);
  }
  if (const std::optional<Span> row = rows.row_for(KIND_FILTER_WIDTH)) {
    const float k = rows.right() - KIND_FILTER_WIDTH;
    layout.filter_rows = {row->left, row->left + KIND_FILTER_HEIGHT};
    layout.filter_previous = {k, k + KIND_ARROW_WIDTH};
    layout.filter_next = {k + KIND_FILTER_WIDTH - KIND_ARROW_WIDTH, k + KIND_FILTER_WIDTH};
    rows.take_right(k);
  }
  // The search field takes the room before the filter, and its whole row where it stands
  // alone; its least width may eat into the gap before the filter, not into the filter.
  if (const std::optional<Span> row = rows.row_for(SEARCH_MIN_WIDTH - CONTROL_GAP)) {
    layout.search_rows = *row;
    const float width = std::max(SEARCH_MIN_WIDTH, rows.right() - rows.left());
    layout.search_field = {rows.left(), std::min(rows.left() + width, right)};
  }
  layout.bottom = rows.bottom();
  if (panel.picker_open) {
    float top = y + PICKER_ENTRIES_TOP;
    auto add = [&](PickerEntry::Kind kind, float height, std::uint64_t save) {
      layout.entries.push_back(PickerEntry{kind, save, {top, top + height}});
      top += height;
    };
    add(PickerEntry::Kind::new_save, PICKER_ENTRY_HEIGHT, 0);
    add(PickerEntry::Kind::copy_current, PICKER_ENTRY_HEIGHT, 0);
    add(PickerEntry::Kind::separator, PICKER_SEPARATOR_HEIGHT, 0);
    for (std::uint64_t i = 0; i < panel.save_names.size(); ++i) add(PickerEntry::Kind::save, PICKER_ENTRY_HEIGHT, i);
    layout.picker_list_rows = {y + PICKER_LIST_TOP, top + PICKER_LIST_PADDING};
  }
  return layout;
}

StateRowsLayout state_rows_layout(const StatePanel& panel, geometry::Rect rect, float body_top, float scroll,
                                  float line_height) {
  StateRowsLayout layout;
  layout.body_top = body_top;
  layout.value_column = static_cast<float>(rect.x + rect.width) - ROWS_RIGHT_MARGIN - STATE_VALUE_COLUMN_WIDTH;
  layout.top = body_top + STATE_ROWS_MARGIN - scroll;
  float top = layout.top;
  for (std::size_t i = 0; i < panel.rows.size(); ++i) {
    const runner::StateRow& row = panel.rows[i];
    if (!runner::state_row_matches_filter(panel, row)) continue;
    if (row.is_counter && !layout.heading_top) {
      layout.heading_top = top;
      top += line_height + HEADING_PADDING;
    }
    const bool expanded = runner::is_expandable(row.kind) && panel.expanded.contains(row.name);
    const float row_top = top;
    top += STATE_ROW_HEIGHT;
    if (expanded) top += line_height + EXPANDED_PADDING;
    layout.rows.push_back(PlacedStateRow{i, row_top, expanded, top});
  }
  layout.bottom = top;
  return layout;
}

StateValueRects state_value_rects(float value_column, float top) noexcept {
  const float v = value_column;
  const float arrow_top = top + VALUE_BOX_TOP;
  return StateValueRects{
      {v, top + VALUE_BOX_TOP, STATE_VALUE_COLUMN_WIDTH, VALUE_BOX_HEIGHT},
      {v + STATE_VALUE_COLUMN_WIDTH - SWITCH_WIDTH, top + SWITCH_TOP, SWITCH_WIDTH, SWITCH_HEIGHT},
      {v, arrow_top, ENUM_ARROW_WIDTH, ENUM_ARROW_HEIGHT},
      {v + STATE_VALUE_COLUMN_WIDTH - ENUM_ARROW_WIDTH, arrow_top, ENUM_ARROW_WIDTH, ENUM_ARROW_HEIGHT},
  };
}

StateRowPart state_row_part(const runner::StateRow& row, float x, float y, float value_column, float top) noexcept {
  const StateValueRects rects = state_value_rects(value_column, top);
  if (runner::shows_switch(row)) return rects.toggle.contains(x, y) ? StateRowPart::toggle : StateRowPart::none;
  if (row.kind == runner::SaveValueKind::enum_value) {
    if (rects.previous.contains(x, y)) return StateRowPart::previous;
    return rects.next.contains(x, y) ? StateRowPart::next : StateRowPart::none;
  }
  return rects.box.contains(x, y) ? StateRowPart::value : StateRowPart::none;
}

void state_panel_click(StatePanel& panel, float x, float y, const StateBarLayout& bar, const StateRowsLayout& rows,
                       const geometry::MeasureText& field_measure) {
  const bool in_search = !panel.picker_open && span_rect(bar.search_field, bar.search_rows).contains(x, y);
  if (!in_search) panel.search_focused = false;

  if (panel.picker_open) {
    if (!span_rect(bar.picker, bar.picker_list_rows).contains(x, y)) {
      panel.picker_open = false;
      return;
    }
    const PickerEntry* entry = entry_at(bar, x, y);
    if (!entry || entry->kind == PickerEntry::Kind::separator) return;
    const PickerEntry chosen = *entry;
    panel.picker_open = false;
    act_on_entry(panel, chosen);
    return;
  }
  if (span_rect(bar.picker, bar.bar_rows).contains(x, y)) {
    panel.picker_open = true;
    panel.picker_hover.reset();
    return;
  }
  if (span_rect(bar.save_button, bar.buttons_rows).contains(x, y)) {
    if (panel.dirty) runner::write_state_panel_save(panel);
    return;
  }
  if (span_rect(bar.revert_button, bar.buttons_rows).contains(x, y)) {
    if (panel.dirty) runner::revert_state_save(panel);
    return;
  }
  if (in_search) {
    panel.search_focused = true;
    editor::TextField& field = panel.search_field;
    const std::size_t caret =
        runner::text_field_caret_at(field, x - bar.search_field.left - FIELD_TEXT_INSET, field_measure);
    field.caret = caret;
    field.anchor = caret;
    field.dragging = true;
    return;
  }
  if (span_rect(bar.filter_previous, bar.filter_rows).contains(x, y)) {
    panel.kind_filter = static_cast<std::uint8_t>((panel.kind_filter + 10) % runner::STATE_KIND_FILTER_COUNT);
    return;
  }
  if (span_rect(bar.filter_next, bar.filter_rows).contains(x, y)) {
    panel.kind_filter = static_cast<std::uint8_t>((panel.kind_filter + 1) % runner::STATE_KIND_FILTER_COUNT);
    return;
  }
  const PlacedStateRow* row = row_at(panel, rows, y);
  if (row == nullptr) return;
  if (x < rows.value_column && runner::open_counter_definition(panel, row->index)) return;
  runner::press_state_row(panel, row->index,
                          state_row_part(panel.rows[row->index], x, y, rows.value_column, row->top));
}

void state_panel_hover(StatePanel& panel, float x, float y, const StateBarLayout& bar) {
  panel.picker_hover.reset();
  if (!panel.picker_open) return;
  for (std::size_t i = 0; i < bar.entries.size(); ++i) {
    const PickerEntry& entry = bar.entries[i];
    if (entry.kind != PickerEntry::Kind::separator && span_rect(bar.picker, entry.rows).contains(x, y)) {
      panel.picker_hover = i;
      return;
    }
  }
}

std::optional<StateRowHover> state_row_hover(const StatePanel& panel, float x, float y, const StateRowsLayout& rows) {
  if (panel.picker_open) return std::nullopt;
  const PlacedStateRow* row = row_at(panel, rows, y);
  if (row == nullptr) return std::nullopt;
  const StateRowPart part = state_row_part(panel.rows[row->index], x, y, rows.value_column, row->top);
  if (part == StateRowPart::none) return std::nullopt;
  return StateRowHover{row->index, part};
}

}  // namespace bh::ui
