// The State view: the save selector with its drop-down, the name and kind filters, "Save"
// and "Revert", and one row per global of the loaded save with its kind badge, its name
// and an editor for its value.

#include <algorithm>
#include <string>

#include "render/icons.h"
#include "runner/state_edit.h"
#include "ui/state_view_layout.h"
#include "runner/state_rows.h"
#include "ui/right_panel.h"

namespace bh::ui {
namespace {

// The drawing works from finished records and changes nothing in the panel. The bar has to be laid
// out first, because the rows layout starts at the bar's foot, and both records then go to
// draw_state_view and, for the scroll extent, the rows record to state_view_height. The click and
// hover handlers test points against those same records, so a control is pressed where it was
// drawn. Painting runs from the bar to the clipped body to the open picker, and each body row goes
// from its badge and name to either the live edit field or a control picked by the value's kind.
constexpr std::uint8_t UI = render::SLOT_UI;

// Cuts at the last slash of either sort, then drops a lower-case ".json": "saves/slot1.json" gives
// "slot1", while "slot1.JSON" stays whole and a bare ".json" gives an empty name. The result is a
// view into `path`, so the path has to outlive it.
std::string_view stem_of(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.size() >= 5 && name.substr(name.size() - 5) == ".json") name.remove_suffix(5);
  return name;
}

// The runner's own names, so the drawn label is the one the filter matches by; a value out
// of range draws as the first kind after "All types".
std::string_view kind_filter_label(std::uint8_t filter) {
  const std::string_view name = runner::state_kind_filter_name(filter);
  return name.empty() ? runner::state_kind_filter_name(1) : name;
}

bool expanded_kind(runner::SaveValueKind kind) { return runner::is_expandable(kind); }

// Expansion is remembered by the global's name rather than its row index, so it holds when rows
// are reordered. A row without a value does not count as expanded here.
bool row_expanded(const runner::StatePanel& panel, const runner::StateRow& row) {
  return expanded_kind(row.kind) && row.value && panel.expanded.contains(row.name);
}

// An instance whose class has no name reads "?", the same as an unknown type. The view may refer
// to the row's own class name, so use it while the row is alive.
std::string_view declared_name(const runner::StateRow& row) {
  switch (row.declared) {
    case analysis::ValueHint::instance: return row.class_name.empty() ? std::string_view("?") : row.class_name;
    case analysis::ValueHint::list: return "list";
    case analysis::ValueHint::set: return "set";
    case analysis::ValueHint::map: return "map";
    case analysis::ValueHint::string: return "str";
    case analysis::ValueHint::number: return "num";
    case analysis::ValueHint::bool_: return "bool";
    case analysis::ValueHint::unknown: break;
  }
  return "?";
}

// Looks up one named member of the row's value. Null covers three cases alike: no document, a row
// with no value, and a value lacking that member. The pointer leads into the document, so don't
// hold it across a change to the document.
const runner::SaveNode* member(const runner::StatePanel& panel, const runner::StateRow& row, std::string_view name) {
  if (!panel.document || !row.value) return nullptr;
  const std::optional<std::uint32_t> found = panel.document->find(*row.value, name);
  return found ? &panel.document->node(*found) : nullptr;
}

// Reads two levels down: the row's value holds an "enum_value" object, whose "index" must be an
// integer. An index of 3 draws as "3"; a missing or differently typed step draws as "?".
std::string enum_text(const runner::StatePanel& panel, const runner::StateRow& row) {
  const runner::SaveNode* value = member(panel, row, "enum_value");
  if (value == nullptr || !value->is(runner::JsonKind::object)) return "?";
  // The inner lookup can be dereferenced unchecked because member() has just found the same key in
  // the same value.
  const std::optional<std::uint32_t> index = panel.document->find(*panel.document->find(*row.value, "enum_value"),
                                                                  "index");
  if (!index) return "?";
  const runner::SaveNode& node = panel.document->node(*index);
  if (node.is(runner::JsonKind::integer)) return std::to_string(node.integer);
  return "?";
}

// What stays the same for each row of one body draw. It holds references to the caller's objects,
// so it must not outlive that call.
struct RowPen {
  const DrawContext& ctx;
  const runner::StatePanel& panel;
  const StateViewState& state;
  float x;
  float value_column;  // the rows layout's: where the value column starts
};

// Draws in the rectangles state_value_rects gives, which state_row_part also tests presses
// against; move a control there, not here, or the two part. For a row at y 100, the box runs from
// 101 to 129.
void draw_value_column(const RowPen& pen, const runner::StateRow& row, std::uint64_t index, float y) {
  const DrawContext& ctx = pen.ctx;
  const float l1 = ctx.line_height(UI);
  const StateValueRects rects = state_value_rects(pen.value_column, y);
  const geometry::Rect& box = rects.box;
  const bool hovered = pen.state.hovered_row == index;
  const render::Color dim = ctx.color(ThemeColor::editor_text, 0.6f);
  auto right_text = [&](std::string_view text) {
    return draw_text_run(ctx, UI, text, box.x + box.width - text_width(ctx, UI, text), box.y + (box.height - l1) / 2,
                         dim);
  };
  auto value_box = [&](std::string_view text, bool editable) {
    return draw_value_box(ctx, box.x, box.y, text, hovered, editable);
  };
  // The spec's last field takes the inverse of `editable`, as the selector's does below, while
  // draw_value_box takes it as it is.
  auto switch_at = [&](bool on) {
    return draw_switch(ctx, rects.toggle.x, rects.toggle.y, SwitchSpec{1.0f, on, hovered, !row.editable});
  };
  // The joined string is a temporary that lives until the call returns, long enough for the view
  // passed on.
  auto expandable = [&](std::string_view word) {
    return value_box(std::string(word) + (row_expanded(pen.panel, row) ? " v" : " >"), false);
  };
  using K = runner::SaveValueKind;
  switch (row.kind) {
    case K::none:
      // A declared but unset global still shows a control where its type has a simple one: an
      // empty box for a string or number, a switch at off for a bool. The other types only show
      // their name at the right edge.
      if (!row.has_declared) return right_text("(unset)");
      switch (row.declared) {
        case analysis::ValueHint::string:
        case analysis::ValueHint::number: return value_box("", row.editable);
        case analysis::ValueHint::bool_: return switch_at(false);
        default: return right_text(declared_name(row));
      }
    case K::nil: return value_box("nil", false);
    case K::bool_: {
      const runner::SaveNode* value = member(pen.panel, row, "bool");
      // A missing or non-boolean member shows as off.
      return switch_at(value != nullptr && value->is(runner::JsonKind::boolean) && value->boolean);
    }
    case K::number: return value_box(runner::number_field_text(*pen.panel.document, row.value), row.editable);
    case K::string: {
      const runner::SaveNode* value = member(pen.panel, row, "string");
      return value_box(value != nullptr && value->is(runner::JsonKind::string) ? std::string_view(value->text) : "",
                       row.editable);
    }
    case K::visit: {
      const runner::SaveNode* value = member(pen.panel, row, "visit");
      // A missing or non-integer count shows as 0.
      const std::int64_t visits = value != nullptr && value->is(runner::JsonKind::integer) ? value->integer : 0;
      return value_box(std::to_string(visits), row.editable);
    }
    case K::enum_value: {
      const std::string text = enum_text(pen.panel, row);
      // The middle is what the arrows leave of the column, so each arrow stands on its own.
      const float middle = box.width - rects.previous.width - rects.next.width;
      // The view keeps a single hovered arrow for all its rows, so it is passed on only for the
      // row under the pointer.
      return draw_selector(ctx, rects.previous.x, rects.previous.y,
                           SelectorSpec{text, middle, 1.0f, hovered ? pen.state.hovered_arrow : SelectorArrow::none,
                                        !row.editable});
    }
    case K::ref: return expandable("ref");
    case K::list: return expandable("list");
    case K::map: return expandable("map");
    case K::set: return expandable("set");
    case K::instance: return expandable("instance");
    case K::unknown: return value_box("(unsupported)", false);
  }
}

// The name starts 8 after the badge and stops 8 before the value column. With x at 12, badge text
// 20 wide and the column at 300, the badge is 32 wide, the name starts at 52 and gets 240.
void draw_row(const RowPen& pen, const runner::StateRow& row, std::uint64_t index, float y) {
  const DrawContext& ctx = pen.ctx;
  const float l1 = ctx.line_height(UI);
  const StateBadge badge = state_row_badge(row);
  const render::Color color = ctx.color(badge.color);
  const float badge_width = text_width(ctx, UI, badge.text) + 12;
  fill_rounded(ctx, pen.x, y + 6, badge_width, 18, 4, 1.1f, with_alpha(color, 0.2f));
  draw_text_run(ctx, UI, badge.text, pen.x + 6, y + 6 + (18 - l1) / 2, color);
  const float nx = pen.x + badge_width + 8;
  draw_clipped_text(ctx, row.name, nx, y + (STATE_ROW_HEIGHT - l1) / 2, (pen.value_column - 8) - nx,
                           row.name_dimmed ? ctx.color(ThemeColor::editor_text, 0.6f)
                                            : ctx.color(ThemeColor::editor_text));
  // The row being edited shows the live field in the same box its value had, and the field counts
  // as focused only while the state value holds the keys.
  if (pen.panel.editing_row == index) {
    const TextFieldStyle style{ctx.color(ThemeColor::controls_bg), ctx.color(ThemeColor::controls_fg),
                               ctx.color(ThemeColor::controls_focus_ring), ctx.color(ThemeColor::controls_accent, 0.2f)};
    const geometry::Rect box = state_value_rects(pen.value_column, y).box;
    return draw_text_field(ctx, pen.panel.edit_field, box.x, box.y, box.width, box.height,
                           ctx.keys == KeyHolder::state_value, style);
  }
  return draw_value_column(pen, row, index, y);
}

void draw_header_row(const DrawContext& ctx, const runner::StatePanel& panel, const StateViewState& state,
                       const StateBarLayout& bar) {
  const float l1 = ctx.line_height(UI);
  const bool open = panel.picker_open;
  // Each control's rectangle crosses its horizontal span with its row's span, since the bar may
  // wrap its controls onto further rows.
  const geometry::Rect picker = span_rect(bar.picker, bar.bar_rows);
  fill_rounded(ctx, picker.x, picker.y, picker.width, picker.height, 4, 1.0f,
               ctx.color(open ? ThemeColor::controls_bg_hover : ThemeColor::controls_bg));
  outline_rounded(ctx, picker.x, picker.y, picker.width, picker.height, 4, 1.01f,
                  ctx.color(open ? ThemeColor::controls_border_hover : ThemeColor::controls_border));
  const std::string_view shown = panel.loaded_path ? stem_of(*panel.loaded_path) : "(no save)";
  // The 40 held back is 10 before the text and 30 for the chevron's end. A full picker of 160
  // leaves the text 120; one squeezed to 100 leaves it 60.
  draw_clipped_text(ctx, shown, picker.x + 10, picker.y + (picker.height - l1) / 2,
                    std::min(120.0f, picker.width - 40), ctx.color(ThemeColor::controls_fg));
  constexpr float CHEVRON = 14;
  draw_icon(ctx, open ? render::icon_chevron_up : render::icon_chevron_down, picker.x + picker.width - 24,
            picker.y + (picker.height - CHEVRON) / 2, CHEVRON, CHEVRON, 1.02f, ctx.color(ThemeColor::controls_fg));

  // A control the bar had no room for is not there.
  if (!bar.search_field.empty()) {
    const geometry::Rect field = span_rect(bar.search_field, bar.search_rows);
    const bool focused = ctx.keys == KeyHolder::state_filter;
    const TextFieldStyle style{ctx.color(ThemeColor::controls_bg), ctx.color(ThemeColor::controls_fg),
                               ctx.color(focused ? ThemeColor::controls_focus_ring : ThemeColor::controls_border),
                               ctx.color(ThemeColor::controls_accent, 0.2f)};
    draw_text_field(ctx, panel.search_field, field.x, field.y, field.width, field.height, focused, style);
    // The hint gives way as soon as the field has focus, so it never shares the box with the
    // caret.
    if (panel.search_field.text.empty() && !focused) {
      draw_clipped_text(ctx, "Search name...", field.x + 6, field.y + (field.height - l1) / 2, field.width - 12,
                        ctx.color(ThemeColor::editor_text, 0.6f));
    }
  }
  if (!bar.filter_previous.empty()) {
    // The filter's name stands between its two arrows.
    draw_selector(ctx, bar.filter_previous.left, bar.filter_rows.left,
                  SelectorSpec{kind_filter_label(panel.kind_filter), bar.filter_next.left - bar.filter_previous.right,
                               1.0f});
  }
  // The layout places Save and Revert together or not at all, so testing one span answers for
  // both.
  if (bar.save_button.empty()) return;
  const geometry::Rect save_rect = span_rect(bar.save_button, bar.buttons_rows);
  const geometry::Rect revert_rect = span_rect(bar.revert_button, bar.buttons_rows);
  // Both buttons look disabled until there are unsaved changes, matching the click handler, which
  // ignores them then.
  ButtonSpec save{"Save", {}, 1.0f, ButtonStyle::primary, panel.dirty ? state.save : ButtonState::disabled};
  draw_button(ctx, save_rect.x, save_rect.y, save_rect.width, save_rect.height, save);
  ButtonSpec revert{"Revert", {}, 1.0f, ButtonStyle::secondary, panel.dirty ? state.revert : ButtonState::disabled};
  return draw_button(ctx, revert_rect.x, revert_rect.y, revert_rect.width, revert_rect.height, revert);
}

// The open picker's list, where the bar laid out its box and entries.
void draw_picker(const DrawContext& ctx, const runner::StatePanel& panel, const StateBarLayout& bar) {
  const float l1 = ctx.line_height(UI);
  const float x = bar.picker.left, width = bar.picker.right - bar.picker.left;
  const float top = bar.picker_list_rows.left, height = bar.picker_list_rows.right - top;
  soft_shadow(ctx, x - 8, top - 8, width + 16, height + 16, 6, 8, 5.0f, render::Color{0, 0, 0, 0.15f});
  fill_rounded(ctx, x, top, width, height, 6, 5.01f, ctx.color(ThemeColor::controls_bg));
  outline_rounded(ctx, x, top, width, height, 6, 5.02f, ctx.color(ThemeColor::controls_border));
  // The loaded save is recognised by its stem, so it lights up only if the list's names are stems
  // too.
  const std::string_view selected = panel.loaded_path ? stem_of(*panel.loaded_path) : std::string_view{};
  // The hovered item counts the separator as an item, as the list's entries do.
  for (std::size_t i = 0; i < bar.entries.size(); ++i) {
    const PickerEntry& entry = bar.entries[i];
    // This `height` is the entry's and hides the list's for the rest of the loop body.
    const float y = entry.rows.left, height = entry.rows.right - entry.rows.left;
    if (entry.kind == PickerEntry::Kind::separator) {
      fill_rect(ctx, x + 8, y + height / 2, width - 16, 1, 5.02f, ctx.color(ThemeColor::controls_border));
      continue;
    }
    const bool action = entry.kind != PickerEntry::Kind::save;
    std::string_view text = entry.kind == PickerEntry::Kind::new_save ? "+ New save..." : "+ Copy current";
    // An index past the names draws blank, which covers a layout made before the list of saves
    // shrank.
    if (!action) text = entry.save < panel.save_names.size() ? std::string_view(panel.save_names[entry.save]) : "";
    if (panel.picker_hover == i) {
      fill_rounded(ctx, x + 4, y, width - 8, height, 4, 5.02f, ctx.color(ThemeColor::controls_bg_hover));
    } else if (!action && panel.loaded_path && text == selected) {
      // Hover wins over the loaded save's tint. The loaded_path test keeps a blank name from
      // matching the empty `selected` when nothing is loaded.
      fill_rounded(ctx, x + 4, y, width - 8, height, 4, 5.02f, ctx.color(ThemeColor::controls_accent, 0.2f));
    }
    draw_clipped_text(ctx, text, x + 10, y + (height - l1) / 2, width - 20,
                             ctx.color(action ? ThemeColor::controls_accent : ThemeColor::controls_fg));
  }
}

// The rows (or what stands in their place) and the status line, scrolled under the bar.
void draw_state_body(const DrawContext& ctx, const runner::StatePanel& panel, const StateViewState& state,
                       const StateRowsLayout& rows, const geometry::Rect& content) {
  const float l1 = ctx.line_height(UI);
  const float x = content.x + 12;
  const float top = rows.body_top;
  const float bottom = static_cast<float>(content.y + content.height);
  const render::Color dim = ctx.color(ThemeColor::editor_text, 0.6f);
  // `y` ends up where the status line hangs from: the last placeholder line, or the foot of the
  // laid out rows.
  float y = rows.top;
  if (const std::optional<runner::StatePlaceholder> placeholder = runner::state_panel_placeholder(panel)) {
    draw_text_run(ctx, UI, placeholder->first, x, y, dim);
    if (placeholder->second) {
      y += l1 + 4;
      draw_text_run(ctx, UI, *placeholder->second, x, y, dim);
    }
  } else {
    const RowPen pen{ctx, panel, state, x, rows.value_column};
    // The heading is drawn while part of its text reaches into the band between the bar and the
    // content's foot.
    if (rows.heading_top && *rows.heading_top + 8 + l1 > top && *rows.heading_top < bottom) {
      draw_text_run(ctx, UI, "Visits", x, *rows.heading_top + 8, ctx.color(ThemeColor::syntax_keyword));
    }
    for (const PlacedStateRow& placed : rows.rows) {
      // Rows are placed from top to bottom, so the first one past the foot ends the loop.
      if (placed.top >= bottom) break;
      // `bottom` includes an expanded row's contents, so a row whose own line has scrolled under
      // the bar still draws the part that shows.
      if (placed.bottom <= top) continue;
      if (placed.index >= panel.rows.size()) continue;  // laid out before the rows changed
      const runner::StateRow& row = panel.rows[placed.index];
      draw_row(pen, row, placed.index, placed.top);
      // The layout marks a row expanded by its kind and name alone, so a row with no value can
      // arrive here with nothing to write.
      if (!placed.expanded || !row.value) continue;
      std::string json;
      panel.document->write(json, *row.value);
      // The contents are written out afresh each draw and cut to one line, the height the layout
      // left for them. The 36 is the 24 indent plus a right margin of 12: content 400 wide gives
      // the text 364.
      draw_clipped_text(ctx, json, content.x + 24, placed.top + STATE_ROW_HEIGHT, content.width - 36,
                               dim);
    }
    y = rows.bottom;
  }
  if (panel.status && !panel.status->empty() && y + 12 < bottom) {
    draw_text_run(ctx, UI, *panel.status, x, y + 12,
                         ctx.color(panel.status_is_error ? ThemeColor::syntax_string : ThemeColor::syntax_keyword));
  }
}

}  // namespace

// Counters are settled before the kind is looked at, so one reads "visit" whatever value it holds,
// or none. The text may refer to the row, as in declared_name, so the row has to outlive the
// badge.
StateBadge state_row_badge(const runner::StateRow& row) noexcept {
  using K = runner::SaveValueKind;
  if (row.is_counter) return {"visit", ThemeColor::syntax_comment};
  switch (row.kind) {
    case K::none:
      // A declared type, even one the index could not name, is a type; no declaration at
      // all is a comment.
      if (!row.has_declared) return {"?", ThemeColor::syntax_comment};
      return {declared_name(row), ThemeColor::syntax_type_name};
    case K::nil: return {"nil", ThemeColor::syntax_comment};
    case K::bool_: return {"bool", ThemeColor::syntax_keyword};
    case K::number: return {"num", ThemeColor::syntax_number};
    case K::string: return {"str", ThemeColor::syntax_string};
    case K::visit: return {"visit", ThemeColor::syntax_comment};
    case K::enum_value: return {"enum", ThemeColor::syntax_type_name};
    case K::ref: return {"ref", ThemeColor::syntax_type_name};
    case K::list: return {"list", ThemeColor::syntax_type_name};
    case K::map: return {"map", ThemeColor::syntax_type_name};
    case K::set: return {"set", ThemeColor::syntax_type_name};
    case K::instance: return {"obj", ThemeColor::syntax_type_name};
    case K::unknown: break;
  }
  return {"?", ThemeColor::syntax_comment};
}

// Only the width is passed on, since the controls wrap by width alone. The measurer borrows `ctx`
// and is used during the call, to size the buttons by "Revert": a label 50 wide makes buttons of
// 78, one 20 wide the least width of 60.
StateBarLayout state_view_layout(const DrawContext& ctx, const runner::StatePanel& panel,
                                         const geometry::Rect& content) {
  const auto measure = [&ctx](std::string_view text) { return text_width(ctx, UI, text); };
  return state_bar_layout(panel, {content.x, content.y, content.width}, measure);
}

// Pass the bar laid out for the same frame: its bottom is where the body starts, and it moves down
// when the controls wrap. The line height sizes the heading and the expanded contents.
StateRowsLayout state_rows_view_layout(const DrawContext& ctx, const runner::StatePanel& panel,
                                               const StateBarLayout& bar, const geometry::Rect& content,
                                               float scroll) {
  return state_rows_layout(panel, content, bar.bottom, scroll, ctx.line_height(UI));
}

void draw_state_view(const DrawContext& ctx, const runner::StatePanel& panel, const StateViewState& state,
                       const StateBarLayout& bar, const StateRowsLayout& rows,
                       const geometry::Rect& content) {
  // Without the UI font's atlas nothing is drawn, and state_view_height reports 0 to match.
  if (ctx.atlas(UI) == nullptr) return;
  draw_panel_header(ctx, content, bar.bottom - content.y);
  draw_header_row(ctx, panel, state, bar);
  // The clip keeps rows scrolled upward from painting over the bar. The picker is drawn after it
  // and outside it, because its list hangs down over the rows.
  draw_within(ctx, content_below(content, rows.body_top), [&] { return draw_state_body(ctx, panel, state, rows, content); });
  if (panel.picker_open) draw_picker(ctx, panel, bar);
}

float state_view_height(const DrawContext& ctx, const runner::StatePanel& panel, const StateRowsLayout& rows,
                        const geometry::Rect& content) {
  if (ctx.atlas(UI) == nullptr) return 0;
  const float l1 = ctx.line_height(UI);
  // From the content's top to the first row: 48 below a bar of one row.
  const float to_rows = rows.body_top + STATE_ROWS_MARGIN - content.y;
  // With no save loaded there are no rows to count, so three lines are allowed for the text in
  // their place.
  if (!panel.loaded_path) return to_rows + 3 * l1;
  // The extra line and 24 make room for the status: 12 above it and 12 below. With a one-row bar,
  // rows of 300 and a line of 16, the height is 48 + 300 + 16 + 24 = 388.
  return to_rows + (rows.bottom - rows.top) + l1 + 24;
}

}  // namespace bh::ui
