// The State view: the save selector with its drop-down, the name and kind filters, "Save"
// and "Revert", and one row per global of the loaded save with its kind badge, its name
// and an editor for its value.

#include <algorithm>
#include <string>

#include "render/icons.h"
#include "runner/state_edit.h"
#include "runner/state_panel_input.h"
#include "runner/state_rows.h"
#include "ui/right_panel.h"

namespace bh::ui {
namespace {

constexpr std::uint8_t UI = render::SLOT_UI;
constexpr float BAR_HEIGHT = 28;
constexpr float SELECTOR_WIDTH = 160;
constexpr float VALUE_WIDTH = runner::STATE_VALUE_COLUMN_WIDTH;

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

bool row_expanded(const runner::StatePanel& panel, const runner::StateRow& row) {
  return expanded_kind(row.kind) && row.value && panel.expanded.contains(row.name);
}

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

const runner::SaveNode* member(const runner::StatePanel& panel, const runner::StateRow& row, std::string_view name) {
  if (!panel.document || !row.value) return nullptr;
  const std::optional<std::uint32_t> found = panel.document->find(*row.value, name);
  return found ? &panel.document->node(*found) : nullptr;
}

std::string enum_text(const runner::StatePanel& panel, const runner::StateRow& row) {
  const runner::SaveNode* value = member(panel, row, "enum_value");
  if (value == nullptr || !value->is(runner::JsonKind::object)) return "?";
  const std::optional<std::uint32_t> index = panel.document->find(*panel.document->find(*row.value, "enum_value"),
                                                                  "index");
  if (!index) return "?";
  const runner::SaveNode& node = panel.document->node(*index);
  if (node.is(runner::JsonKind::integer)) return std::to_string(node.integer);
  return "?";
}

struct RowPen {
  const DrawContext& ctx;
  const runner::StatePanel& panel;
  const StateViewState& state;
  float x;
  float right;
};

Status draw_value_column(const RowPen& pen, const runner::StateRow& row, std::uint64_t index, float y) {
  const DrawContext& ctx = pen.ctx;
  const float l1 = ctx.line_height(UI);
  const float vx = pen.right - VALUE_WIDTH;
  const bool hovered = pen.state.hovered_row == index;
  const render::Color dim = ctx.color(ThemeColor::editor_text, 0.6f);
  auto right_text = [&](std::string_view text) {
    return draw_text_run(ctx, UI, text, pen.right - text_width(ctx, UI, text), y + 1 + (28 - l1) / 2, dim);
  };
  auto value_box = [&](std::string_view text, bool editable) {
    return draw_value_box(ctx, vx, y + 1, text, hovered, editable);
  };
  auto switch_at = [&](bool on) {
    return draw_switch(ctx, pen.right - 40, y + 4, SwitchSpec{1.0f, on, hovered, !row.editable});
  };
  auto expandable = [&](std::string_view word) {
    return value_box(std::string(word) + (row_expanded(pen.panel, row) ? " v" : " >"), false);
  };
  using K = runner::SaveValueKind;
  switch (row.kind) {
    case K::none:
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
      const std::int64_t visits = value != nullptr && value->is(runner::JsonKind::integer) ? value->integer : 0;
      return value_box(std::to_string(visits), row.editable);
    }
    case K::enum_value: {
      const std::string text = enum_text(pen.panel, row);
      return draw_selector(ctx, vx, y + 1,
                           SelectorSpec{text, 124, 1.0f, hovered ? pen.state.hovered_arrow : SelectorArrow::none,
                                        !row.editable});
    }
    case K::ref: return expandable("ref");
    case K::list: return expandable("list");
    case K::map: return expandable("map");
    case K::set: return expandable("set");
    case K::instance: return expandable("instance");
    case K::unknown: return value_box("(unsupported)", false);
  }
  return {};
}

Status draw_row(const RowPen& pen, const runner::StateRow& row, std::uint64_t index, float y) {
  const DrawContext& ctx = pen.ctx;
  const float l1 = ctx.line_height(UI);
  const StateBadge badge = state_row_badge(row);
  const render::Color color = ctx.color(badge.color);
  const float badge_width = text_width(ctx, UI, badge.text) + 12;
  BH_TRY(fill_rounded(ctx, pen.x, y + 6, badge_width, 18, 4, 1.1f, with_alpha(color, 0.2f)));
  BH_TRY(draw_text_run(ctx, UI, badge.text, pen.x + 6, y + 6 + (18 - l1) / 2, color));
  const float nx = pen.x + badge_width + 8;
  BH_TRY(draw_clipped_text(ctx, row.name, nx, y + (30 - l1) / 2, (pen.right - VALUE_WIDTH - 8) - nx,
                           row.name_dimmed ? ctx.color(ThemeColor::editor_text, 0.6f)
                                            : ctx.color(ThemeColor::editor_text)));
  if (pen.panel.editing_row == index) {
    const TextFieldStyle style{ctx.color(ThemeColor::controls_bg), ctx.color(ThemeColor::controls_fg),
                               ctx.color(ThemeColor::controls_focus_ring), ctx.color(ThemeColor::controls_accent, 0.2f)};
    return draw_text_field(ctx, pen.panel.edit_field, pen.right - VALUE_WIDTH, y + 1, VALUE_WIDTH, 28,
                           ctx.keys == KeyHolder::state_value, style);
  }
  return draw_value_column(pen, row, index, y);
}

Status draw_header_row(const DrawContext& ctx, const runner::StatePanel& panel, const StateViewState& state,
                       const StateHeaderLayout& bar, float x) {
  const float l1 = ctx.line_height(UI), y0 = bar.y;
  const bool open = panel.picker_open;
  BH_TRY(fill_rounded(ctx, x, y0, SELECTOR_WIDTH, BAR_HEIGHT, 4, 1.0f,
                      ctx.color(open ? ThemeColor::controls_bg_hover : ThemeColor::controls_bg)));
  BH_TRY(outline_rounded(ctx, x, y0, SELECTOR_WIDTH, BAR_HEIGHT, 4, 1.01f,
                         ctx.color(open ? ThemeColor::controls_border_hover : ThemeColor::controls_border)));
  const std::string_view shown = panel.loaded_path ? stem_of(*panel.loaded_path) : "(no save)";
  BH_TRY(draw_clipped_text(ctx, shown, x + 10, y0 + (BAR_HEIGHT - l1) / 2, 120, ctx.color(ThemeColor::controls_fg)));
  BH_TRY(draw_icon(ctx, open ? render::icon_chevron_up : render::icon_chevron_down, x + SELECTOR_WIDTH - 24, y0 + 7,
                   14, 14, 1.02f, ctx.color(ThemeColor::controls_fg)));

  const bool focused = ctx.keys == KeyHolder::state_filter;
  const TextFieldStyle style{ctx.color(ThemeColor::controls_bg), ctx.color(ThemeColor::controls_fg),
                             ctx.color(focused ? ThemeColor::controls_focus_ring : ThemeColor::controls_border),
                             ctx.color(ThemeColor::controls_accent, 0.2f)};
  BH_TRY(draw_text_field(ctx, panel.search_field, bar.filter_x, y0, bar.filter_width, BAR_HEIGHT, focused, style));
  if (panel.search_field.text.empty() && !focused) {
    BH_TRY(draw_text_run(ctx, UI, "Search name...", bar.filter_x + 6, y0 + (BAR_HEIGHT - l1) / 2,
                         ctx.color(ThemeColor::editor_text, 0.6f)));
  }
  BH_TRY(draw_selector(ctx, bar.kind_x, y0,
                       SelectorSpec{kind_filter_label(panel.kind_filter), 120, 1.0f}));
  ButtonSpec save{"Save", {}, 1.0f, ButtonStyle::primary, panel.dirty ? state.save : ButtonState::disabled};
  BH_TRY(draw_button(ctx, bar.save_x, y0, bar.button_width, BAR_HEIGHT, save));
  ButtonSpec revert{"Revert", {}, 1.0f, ButtonStyle::secondary, panel.dirty ? state.revert : ButtonState::disabled};
  return draw_button(ctx, bar.revert_x, y0, bar.button_width, BAR_HEIGHT, revert);
}

Status draw_picker(const DrawContext& ctx, const runner::StatePanel& panel, float x, float y0) {
  const float l1 = ctx.line_height(UI);
  const std::size_t items = 2 + panel.save_names.size();
  const float height = 8 + 28 * static_cast<float>(items) + 8;
  const float top = y0 + BAR_HEIGHT + 2;
  BH_TRY(soft_shadow(ctx, x - 8, top - 8, SELECTOR_WIDTH + 16, height + 16, 6, 8, 5.0f,
                     render::Color{0, 0, 0, 0.15f}));
  BH_TRY(fill_rounded(ctx, x, top, SELECTOR_WIDTH, height, 6, 5.01f, ctx.color(ThemeColor::controls_bg)));
  BH_TRY(outline_rounded(ctx, x, top, SELECTOR_WIDTH, height, 6, 5.02f, ctx.color(ThemeColor::controls_border)));
  const std::string_view selected = panel.loaded_path ? stem_of(*panel.loaded_path) : std::string_view{};
  float y = top + 4;
  // The hovered item counts the separator as an item, as the list's entries do.
  auto item = [&](std::uint64_t position, std::string_view text, bool action) -> Status {
    if (panel.picker_hover == position) {
      BH_TRY(fill_rounded(ctx, x + 4, y, 152, 28, 4, 5.02f, ctx.color(ThemeColor::controls_bg_hover)));
    } else if (!action && panel.loaded_path && text == selected) {
      BH_TRY(fill_rounded(ctx, x + 4, y, 152, 28, 4, 5.02f, ctx.color(ThemeColor::controls_accent, 0.2f)));
    }
    BH_TRY(draw_clipped_text(ctx, text, x + 10, y + (28 - l1) / 2, 140,
                             ctx.color(action ? ThemeColor::controls_accent : ThemeColor::controls_fg)));
    y += 28;
    return {};
  };
  BH_TRY(item(0, "+ New save...", true));
  BH_TRY(item(1, "+ Copy current", true));
  BH_TRY(fill_rect(ctx, x + 8, y + 4, 144, 1, 5.02f, ctx.color(ThemeColor::controls_border)));
  y += 8;
  for (std::size_t i = 0; i < panel.save_names.size(); ++i) BH_TRY(item(3 + i, panel.save_names[i], false));
  return {};
}

}  // namespace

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

runner::StateBarLayout state_view_layout(const DrawContext& ctx, const runner::StatePanel& panel,
                                         const geometry::Rect& content) {
  const auto measure = [&ctx](std::string_view text) { return text_width(ctx, UI, text); };
  return runner::state_bar_layout(panel, {content.x, content.y, content.width}, measure);
}

StateHeaderLayout state_header_layout(const runner::StateBarLayout& spans) noexcept {
  StateHeaderLayout bar;
  bar.y = spans.bar_rows.left;
  bar.button_width = spans.save_button.right - spans.save_button.left;
  bar.save_x = spans.save_button.left;
  bar.revert_x = spans.revert_button.left;
  bar.kind_x = spans.filter_previous.left;
  bar.filter_x = spans.search_field.left;
  bar.filter_width = spans.search_field.right - spans.search_field.left;
  return bar;
}

Status draw_state_view(const DrawContext& ctx, const runner::StatePanel& panel, const StateViewState& state,
                       const runner::StateBarLayout& spans, const geometry::Rect& content, float scroll) {
  if (ctx.atlas(UI) == nullptr) return {};
  const float l1 = ctx.line_height(UI);
  const float x = content.x + 12;
  const float right = static_cast<float>(content.x + content.width) - 12;
  const float top = content.y + PANEL_HEADER_HEIGHT;
  const float bottom = static_cast<float>(content.y + content.height);
  BH_TRY(draw_panel_header(ctx, content));
  const StateHeaderLayout bar = state_header_layout(spans);
  BH_TRY(draw_header_row(ctx, panel, state, bar, x));

  float y = top + 12 - scroll;
  const render::Color dim = ctx.color(ThemeColor::editor_text, 0.6f);
  if (const std::optional<runner::StatePlaceholder> placeholder = runner::state_panel_placeholder(panel)) {
    BH_TRY(draw_text_run(ctx, UI, placeholder->first, x, y, dim));
    if (placeholder->second) {
      y += l1 + 4;
      BH_TRY(draw_text_run(ctx, UI, *placeholder->second, x, y, dim));
    }
  } else {
    const RowPen pen{ctx, panel, state, x, right};
    bool heading = false;
    for (std::uint64_t i = 0; i < panel.rows.size() && y < bottom; ++i) {
      const runner::StateRow& row = panel.rows[i];
      if (!runner::state_row_matches_filter(panel, row)) continue;
      if (row.is_counter && !heading) {
        heading = true;
        y += 8;
        if (y + l1 > top) BH_TRY(draw_text_run(ctx, UI, "Visits", x, y, ctx.color(ThemeColor::syntax_keyword)));
        y += l1 + 4;
      }
      if (y + runner::STATE_ROW_HEIGHT > top) BH_TRY(draw_row(pen, row, i, y));
      y += runner::STATE_ROW_HEIGHT;
      if (row_expanded(panel, row)) {
        if (y + l1 > top) {
          std::string json;
          panel.document->write(json, *row.value);
          BH_TRY(draw_clipped_text(ctx, json, content.x + 24, y,
                                   content.width - 36, dim));
        }
        y += l1 + 4;
      }
    }
  }
  if (panel.status && !panel.status->empty() && y + 12 < bottom) {
    BH_TRY(draw_text_run(ctx, UI, *panel.status, x, y + 12,
                         ctx.color(panel.status_is_error ? ThemeColor::syntax_string : ThemeColor::syntax_keyword)));
  }
  if (panel.picker_open) BH_TRY(draw_picker(ctx, panel, x, bar.y));
  return {};
}

float state_view_height(const DrawContext& ctx, const runner::StatePanel& panel) {
  if (ctx.atlas(UI) == nullptr) return 0;
  const float l1 = ctx.line_height(UI);
  if (!panel.loaded_path) return 3 * l1 + 48;
  float height = 48;
  bool heading = false;
  for (const runner::StateRow& row : panel.rows) {
    if (!runner::state_row_matches_filter(panel, row)) continue;
    if (row.is_counter && !heading) {
      heading = true;
      height += l1 + 12;
    }
    height += runner::STATE_ROW_HEIGHT;
    if (row_expanded(panel, row)) height += l1 + 4;
  }
  return height + l1 + 24;
}

}  // namespace bh::ui
