#include "runner/state_panel_input.h"

#include <algorithm>

#include "runner/state_edit.h"
#include "runner/state_rows.h"

namespace bh::runner {

namespace {

constexpr float PICKER_ENTRY_HEIGHT = 28.0f;
constexpr float PICKER_SEPARATOR_HEIGHT = 8.0f;
constexpr float PICKER_WIDTH = 160.0f;
constexpr float FIELD_TEXT_INSET = 4.0f;
constexpr float BAR_MARGIN = 12.0f;
constexpr float BAR_ROW_INSET = 4.0f;  // from the bar's top to its first row
constexpr float BAR_ROW_STEP = 36.0f;
constexpr float CONTROL_HEIGHT = 28.0f;
constexpr float CONTROL_GAP = 8.0f;
constexpr float KIND_FILTER_WIDTH = 176.0f;
constexpr float SEARCH_MIN_WIDTH = 60.0f;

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

// The shown row whose 30-pixel band holds `y`; rows scrolled up under the bar are hidden
// by it, and a layout older than the rows finds none past their end.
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
  const float b = std::max(60.0f, measure("Revert") + 28);
  if (const std::optional<Span> row = rows.row_for(2 * b + CONTROL_GAP)) {
    const float r = rows.right();
    layout.buttons_rows = *row;
    layout.save_button = {r - b, r};
    layout.revert_button = {r - 2 * b - CONTROL_GAP, r - b - CONTROL_GAP};
    rows.take_right(layout.revert_button.left);
  }
  if (const std::optional<Span> row = rows.row_for(KIND_FILTER_WIDTH)) {
    const float k = rows.right() - KIND_FILTER_WIDTH;
    layout.filter_rows = {row->left, row->left + 26};
    layout.filter_previous = {k, k + 28};
    layout.filter_next = {k + 148, k + KIND_FILTER_WIDTH};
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
  return layout;
}

void state_panel_click(StatePanel& panel, float x, float y, const StateBarLayout& bar, const StateRowsLayout& rows,
                       const geometry::MeasureText& field_measure) {
  const bool in_search = !panel.picker_open && bar.search_field.holds(x) && bar.search_rows.holds(y);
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
  if (bar.buttons_rows.holds(y) && bar.save_button.holds(x)) {
    if (panel.dirty) write_state_panel_save(panel);
    return;
  }
  if (bar.buttons_rows.holds(y) && bar.revert_button.holds(x)) {
    if (panel.dirty) revert_state_save(panel);
    return;
  }
  if (in_search) {
    panel.search_focused = true;
    editor::TextField& field = panel.search_field;
    const std::size_t caret = text_field_caret_at(field, x - bar.search_field.left - FIELD_TEXT_INSET, field_measure);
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
  if (const PlacedStateRow* row = row_at(panel, rows, y)) state_row_click(panel, x, y, rows.value_column, row->top, row->index);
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

std::optional<StateRowHover> state_row_hover(const StatePanel& panel, float x, float y, const StateRowsLayout& rows) {
  if (panel.picker_open) return std::nullopt;
  const PlacedStateRow* row = row_at(panel, rows, y);
  if (row == nullptr) return std::nullopt;
  const StateRowPart part = state_row_part(panel.rows[row->index], x, y, rows.value_column, row->top);
  if (part == StateRowPart::none) return std::nullopt;
  return StateRowHover{row->index, part};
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
