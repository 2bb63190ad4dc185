// The settings page's layout and drawing: the panel, its category list and the content
// column of the shown category.

#include <algorithm>
#include <string>
#include <type_traits>
#include <variant>

#include "ui/settings_layout.h"
#include "ui/settings_rows.h"
#include "ui/widgets.h"

namespace bh::ui {
namespace {

using config::AppAction;
using Row = SettingsLayout::Row;
using RowKind = SettingsLayout::RowKind;

// Turns the settings record into a picture in two passes. The layout pass walks the shown
// category, lets RowBuilder append rows from the top down while it moves a running y, and then
// derives the press targets from the finished rows. The drawing pass takes that same layout and
// the panel's hover, selection and capture state, and paints without moving anything. Offsets
// inside a row, such as a button's 28 by 26, are written once for the targets and once for the
// drawing, so both must change together. lay_out_settings_page has to run before drawing, because
// it also fills in the theme's name and box width.
constexpr std::uint8_t UI = render::SLOT_UI;
constexpr std::uint8_t LARGE = render::SLOT_UI_LARGE;
constexpr std::uint8_t SMALL = render::SLOT_UI_SMALL;
// The page stacks by small steps around this depth: the dimmed backdrop and the shadow just below
// it, the panel on it, borders at +0.01, row highlights at +0.05 and controls at +0.1. A new
// element needs a step that keeps this order.
constexpr float LAYER = 3.0f;

std::string_view peek_label(config::DiagnosticPeekMode mode) {
  switch (mode) {
    case config::DiagnosticPeekMode::off: return "Off";
    case config::DiagnosticPeekMode::error_only: return "Errors";
    case config::DiagnosticPeekMode::warn_and_error: return "Warnings";
  }
  return "Off";
}

// The cast drops the fraction, so a width of 249.9 shows as "249".
std::string whole(float width) { return std::to_string(static_cast<long long>(width)); }

// The rows of one category, with their tops from the first row's.
struct RowBuilder {
  SettingsLayout& layout;
  // Top of the next row to be added. Callers also change it directly when a row is not the
  // standard height.
  float y;
  // The returned reference points into the layout's vector, so it holds only until the next add,
  // which may reallocate. The label is kept as a view: its text must outlive the layout.
  Row& add(RowKind kind, std::string_view label) {
    Row& row = layout.rows.emplace_back();
    row.kind = kind;
    row.label = label;
    row.top = y;
    y += SETTINGS_ROW;
    return row;
  }
  void stepper(std::string_view label, SettingsControl minus, SettingsControl plus, std::string value,
               float box = 56) {
    Row& row = add(RowKind::stepper, label);
    row.minus = minus;
    row.plus = plus;
    row.value = std::move(value);
    row.box_width = box;
  }
  void toggle(std::string_view label, SettingsControl control, bool on) {
    Row& row = add(RowKind::toggle, label);
    row.control = control;
    row.on = on;
  }
};

// The text a stepper's box shows for the value of its setting.
std::string value_text(const config::Settings& values, const config::SettingRow& setting) {
  // The setting's member is a variant of pointers to members of Settings. The visit picks the one
  // that is set, and its type decides the format at compile time.
  return std::visit(
      [&](auto member) -> std::string {
        const auto& value = values.*member;
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<T, config::DiagnosticPeekMode>) {
          return std::string(peek_label(value));
        } else if constexpr (std::is_same_v<T, float>) {
          return whole(value);
        } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
          return std::to_string(value);
        } else {
          // A truth value ends here with no text; setting_rows gives such a setting a switch and
          // never asks for its text.
          return {};
        }
      },
      setting.member);
}

// The table's rows of the shown category: a switch for a truth value, else a stepper.
void setting_rows(const SettingsPanel& panel, RowBuilder& rows) {
  for (const SettingsPageRow& row : SETTINGS_PAGE_ROWS) {
    if (row.category != panel.category) continue;
    // get_if yields null unless the setting is a bool, so the test also chooses the kind of row.
    // The expression below it first dereferences that result and then applies the pointer to
    // member to the panel's values.
    if (const auto* flag = std::get_if<bool config::Settings::*>(&row.setting->member)) {
      rows.toggle(row.label, row.control, panel.values.**flag);
    } else {
      // A row with no separate plus control gives both of its buttons the same one.
      rows.stepper(row.label, row.control, row.plus.value_or(row.control), value_text(panel.values, *row.setting),
                   row.box_width);
    }
  }
}

// Each rectangle is centred in the 36 point row: 5 + 26 + 5 for a stepper button, 7 + 22 + 7 for a
// switch, 4 + 28 + 4 for a shortcut. Text fields get no target here, as their press rectangle is
// stored in the row itself.
void add_targets(SettingsLayout& layout, const SettingsPanel& panel) {
  const float x = layout.control_x;
  for (const Row& row : layout.rows) {
    switch (row.kind) {
      case RowKind::stepper:
      case RowKind::theme:
        layout.targets.push_back({row.minus, {}, {x, row.top + 5, 28, 26}});
        // The plus button starts after the 28 wide minus button and the box, so with a box of 56
        // it stands 84 right of the control column. draw_stepper arrives at the same place.
        layout.targets.push_back({row.plus, {}, {x + 28 + row.box_width, row.top + 5, 28, 26}});
        break;
      case RowKind::toggle: layout.targets.push_back({row.control, {}, {x, row.top + 7, 40, 22}}); break;
      case RowKind::hotkey:
        layout.targets.push_back({SettingsControl::hotkey_row, row.action, {x, row.top + 4, 140, 28}});
        // The helper switch can be hit only while it is drawn; draw_hotkey_row tests the same
        // setting.
        if (panel.values.shortcut_helper_enabled) {
          layout.targets.push_back({SettingsControl::helper_switch, row.action, {x + 152, row.top + 7, 40, 22}});
        }
        break;
      default: break;
    }
  }
}

void hotkey_rows(const DrawContext& ctx, const SettingsPanel& panel, RowBuilder& rows) {
  rows.add(RowKind::heads, "Action");
  // add has already moved on by a full row of 36. Taking back 36 - 27 = 9 leaves the heading 27
  // high, and the section rows below do the same.
  rows.y -= SETTINGS_ROW - SETTINGS_SECTION_HEAD;
  const float conflict_line = ctx.line_height(SMALL) + 4;
  for (const config::HotkeySection& section : config::hotkey_sections()) {
    rows.add(RowKind::section, section.name);
    rows.y -= SETTINGS_ROW - SETTINGS_SECTION_HEAD;
    for (AppAction action : section.actions) {
      Row& row = rows.add(RowKind::hotkey, config::action_title(action));
      row.action = action;
      // The panel stores a hidden flag per action, while the switch shows the opposite: on means
      // the helper is visible.
      row.on = panel.helper_hidden[config::action_index(action)] == 0;
      // Makes room under the refused row for the message that draw_hotkey_row puts there; the rows
      // below it move down by that much. Without a conflict the optional equals no action.
      if (panel.conflict == action) rows.y += conflict_line;
    }
  }
}

// A stepper's or the theme selector's "-", box and "+".
void draw_stepper(const DrawContext& ctx, const SettingsPanel& panel, const Row& row, float x,
                    std::string_view minus, std::string_view plus) {
  const float top = row.top + 5, l1 = ctx.line_height(UI);
  const render::Color fg = ctx.color(ThemeColor::controls_fg);
  auto button = [&](SettingsControl control, float bx, std::string_view label) {
    // Hover is known by control and not by rectangle, so two buttons that share a control light up
    // together.
    const bool hovered = panel.hover == control;
    fill_rounded(ctx, bx, top, 28, 26, 4, LAYER + 0.1f,
                        ctx.color(hovered ? ThemeColor::controls_bg_hover : ThemeColor::controls_bg));
    return draw_text_run(ctx, UI, label, bx + (28 - text_width(ctx, UI, label)) / 2, top + (26 - l1) / 2, fg);
  };
  button(row.minus, x, minus);
  const float box = x + 28;
  // The outline is inset by 2 on each side to leave a gap to the buttons: a box of 56 gets an
  // outline 52 wide.
  outline_rounded(ctx, box + 2, top, row.box_width - 4, 26, 4, LAYER + 0.1f,
                         ctx.color(ThemeColor::controls_border));
  draw_clipped_text(ctx, row.value, box + (row.box_width - text_width(ctx, UI, row.value)) / 2,
                           top + (26 - l1) / 2, row.box_width - 4, fg);
  return button(row.plus, box + row.box_width, plus);
}

void draw_hotkey_row(const DrawContext& ctx, const SettingsPanel& panel, const SettingsLayout& layout,
                       const Row& row) {
  // Only hotkey rows may come here, since the action is read without a check and other kinds of
  // row leave it empty.
  const AppAction action = *row.action;
  const float l1 = ctx.line_height(UI), text_y = row.top + (SETTINGS_ROW - l1) / 2;
  // Starting a capture leaves the row selected as well, so the capture is tested first to get the
  // accent colour.
  if (panel.capture == action) {
    fill_rounded(ctx, layout.content_x - 8, row.top + 2, 500, SETTINGS_ROW - 4, 4, LAYER + 0.05f,
                        ctx.color(ThemeColor::controls_accent, 0.3f));
  } else if (panel.selected == action) {
    fill_rounded(ctx, layout.content_x - 8, row.top + 2, 500, SETTINGS_ROW - 4, 4, LAYER + 0.05f,
                        ctx.color(ThemeColor::controls_bg_hover, 0.5f));
  }
  const render::Color fg = ctx.color(ThemeColor::controls_fg);
  // The control column begins 180 to the right of the labels, so a clip at 172 keeps 8 points free
  // between them.
  draw_clipped_text(ctx, row.label, layout.content_x, text_y, 172, fg);
  const PendingBinding& pending = panel.pending[config::action_index(action)];
  const config::KeyChord chord = effective_binding(panel, action);
  std::string text;
  if (panel.capture == action) {
    text = "Press key...";
  } else if (!chord.unbound()) {
    text = config::format_key_chord(chord.key).view().empty() ? "???" : std::string(config::format_chord_text(chord).view());
  }
  draw_text_run(ctx, UI, text, layout.control_x, text_y,
                       pending.overridden ? ctx.color(ThemeColor::controls_accent) : fg);
  if (panel.values.shortcut_helper_enabled) {
    // Every hotkey row uses the same helper_switch control, so hover could not tell the rows
    // apart. The selected action marks the row instead, and not while a capture is running.
    draw_switch(ctx, layout.control_x + 152, row.top + 7,
                       SwitchSpec{LAYER + 0.1f, row.on, panel.selected == action && !panel.capture, false});
  }
  if (panel.conflict == action) {
    draw_text_run(ctx, SMALL, panel.conflict_text.view(), layout.control_x, row.top + SETTINGS_ROW,
                         ctx.color(ThemeColor::diagnostics_error_underline));
  }
}

void draw_row(const DrawContext& ctx, const SettingsPanel& panel, const SettingsLayout& layout, const Row& row) {
  const float l1 = ctx.line_height(UI), text_y = row.top + (SETTINGS_ROW - l1) / 2;
  const render::Color fg = ctx.color(ThemeColor::controls_fg);
  switch (row.kind) {
    case RowKind::stepper:
      draw_text_run(ctx, UI, row.label, layout.content_x, text_y, fg);
      return draw_stepper(ctx, panel, row, layout.control_x, "-", "+");
    case RowKind::theme:
      draw_text_run(ctx, UI, row.label, layout.content_x, text_y, fg);
      return draw_stepper(ctx, panel, row, layout.control_x, "<", ">");
    case RowKind::toggle:
      draw_text_run(ctx, UI, row.label, layout.content_x, text_y, fg);
      return draw_switch(ctx, layout.control_x, row.top + 7,
                         SwitchSpec{LAYER + 0.1f, row.on, panel.hover == row.control, false});
    case RowKind::field: {
      // The label stands at the row's top and not in its middle, because the box follows 24 below
      // it.
      draw_text_run(ctx, UI, row.label, layout.content_x, row.top, fg);
      const editor::TextField& field = row.field == 0 ? panel.name_field : panel.description_field;
      // Focus is read from the context's key holder, so the ring appears on the field that really
      // receives the keys.
      const bool focused = ctx.keys == (row.field == 0 ? KeyHolder::settings_name : KeyHolder::settings_description);
      const TextFieldStyle style{ctx.color(ThemeColor::controls_bg), fg,
                                 ctx.color(focused ? ThemeColor::controls_focus_ring : ThemeColor::controls_border),
                                 ctx.color(ThemeColor::controls_accent, 0.3f)};
      return draw_text_field(ctx, field, row.box.x, row.box.y, row.box.width, row.box.height, focused, style);
    }
    case RowKind::section:
      return draw_text_run(ctx, UI, row.label, layout.content_x, row.top + (SETTINGS_SECTION_HEAD - l1) / 2,
                           ctx.color(ThemeColor::syntax_keyword));
    case RowKind::heads: {
      const render::Color dim = ctx.color(ThemeColor::controls_fg, 0.6f);
      draw_text_run(ctx, UI, "Action", layout.content_x, text_y, dim);
      draw_text_run(ctx, UI, "Shortcut", layout.control_x, text_y, dim);
      if (!panel.values.shortcut_helper_enabled) return;
      // Centres the heading over the switches: they start at 152 and are 40 wide, which puts their
      // middle at 152 + 20 = 172.
      return draw_text_run(ctx, UI, "Helper", layout.control_x + 172 - text_width(ctx, UI, "Helper") / 2, text_y, dim);
    }
    case RowKind::hotkey: return draw_hotkey_row(ctx, panel, layout, row);
  }
}

}  // namespace

// Changes nothing in the panel and reads the theme's name and box width from it, so those must
// already be up to date. All coordinates are final window points, with the scroll taken off the
// title and the rows but not off the category list.
SettingsLayout settings_layout(const DrawContext& ctx, const SettingsPanel& panel, float left, float top) {
  SettingsLayout layout;
  layout.left = left;
  layout.top = top;
  layout.page = {left, top, SETTINGS_WIDTH, SETTINGS_HEIGHT};
  layout.content = {left + SETTINGS_LIST_WIDTH, top + SETTINGS_CONTENT_TOP, SETTINGS_WIDTH - SETTINGS_LIST_WIDTH,
                    SETTINGS_CONTENT_HEIGHT};
  const std::span<const SettingsCategory> categories = settings_categories(panel);
  for (std::size_t i = 0; i < categories.size(); ++i) {
    layout.categories.push_back(
        {categories[i], {left, top + SETTINGS_LIST_TOP + SETTINGS_LIST_ROW * static_cast<float>(i),
                         SETTINGS_LIST_WIDTH, SETTINGS_LIST_ROW}});
  }
  layout.content_x = left + SETTINGS_LIST_WIDTH + 24;
  layout.control_x = layout.content_x + 180;
  layout.title_y = top + 24 - panel.scroll;
  RowBuilder rows{layout, top + 60 - panel.scroll};
  switch (panel.category) {
    case SettingsCategory::project: {
      const float name_top = rows.y;
      for (std::uint8_t k = 0; k < 2; ++k) {
        // Sets y outright and so discards the advance that add made: the labels stand at 0 and 96,
        // and the first box covers 24 to 52.
        rows.y = name_top + SETTINGS_FIELD_PITCH * k;
        Row& row = rows.add(RowKind::field, k == 0 ? "Name" : "Description");
        row.field = k;
        row.box = {layout.content_x, row.top + SETTINGS_FIELD_BELOW_LABEL, SETTINGS_FIELD_WIDTH, SETTINGS_FIELD_HEIGHT};
        row.press = row.box;
        row.press.height += SETTINGS_FIELD_PRESS_BELOW;
      }
      break;
    }
    case SettingsCategory::appearance: {
      // This reference must not be used after setting_rows, whose added rows may move the vector's
      // storage.
      Row& theme = rows.add(RowKind::theme, "Theme");
      theme.minus = SettingsControl::theme_previous;
      theme.plus = SettingsControl::theme_next;
      theme.box_width = panel.theme_box_width;
      theme.value = panel.theme_name;
      setting_rows(panel, rows);
      // This width lives in the panel and not in its Settings values, so the table cannot supply
      // the row and it is added by hand.
      rows.stepper("StoryView Width", SettingsControl::story_narrower, SettingsControl::story_wider,
                   whole(panel.story_view_width));
      break;
    }
    case SettingsCategory::editor: setting_rows(panel, rows); break;
    case SettingsCategory::hotkeys: {
      setting_rows(panel, rows);
      hotkey_rows(ctx, panel, rows);
      // Leaves 14 points on each side of the text. The next line then sets the button's right edge
      // 24 inside the panel's.
      layout.reset_width = text_width(ctx, UI, "Reset All to Defaults") + 28;
      layout.reset_x = left + SETTINGS_WIDTH - 24 - layout.reset_width;
      layout.targets.push_back({SettingsControl::reset_all, {}, {layout.reset_x, layout.title_y + 4, layout.reset_width,
                                28}});
      break;
    }
  }
  // The rows the content column's clip hides cannot be hit.
  add_targets(layout, panel);
  const float clip_top = top + SETTINGS_CONTENT_TOP, clip_bottom = clip_top + SETTINGS_CONTENT_HEIGHT;
  // Only targets wholly outside the column go, including one that merely touches its edge. A
  // partly visible target stays whole, and settings_panel_hit refuses points outside the column
  // before it tries any.
  std::erase_if(layout.targets, [&](const SettingsLayout::Target& target) {
    return target.rect.y + target.rect.height <= clip_top || target.rect.y >= clip_bottom;
  });
  return layout;
}

SettingsLayout lay_out_settings_page(const DrawContext& ctx, SettingsPanel& panel,
                                     std::span<const config::Theme> themes) {
  float widest = 0;
  for (const config::Theme& theme : themes) widest = std::max(widest, text_width(ctx, UI, theme.name));
  // Leaves 8 points on each side of the widest name, but never less than 100 in all: a widest name
  // of 120 gives 136, and one of 70 gives 100. The box keeps its width while the user steps
  // through the themes.
  panel.theme_box_width = std::max(100.0f, widest + 16);
  // An index past the end of the list shows an empty name instead of reading outside it.
  panel.theme_name = panel.theme_index < themes.size() ? themes[panel.theme_index].name : std::string();
  return settings_layout(ctx, panel, settings_left(ctx.window_width), settings_top(ctx.window_height));
}

void draw_settings_page(const DrawContext& ctx, const SettingsPanel& panel, const SettingsLayout& layout) {
  if (!panel.open) return;
  const float W = ctx.window_width, H = ctx.window_height;
  const float x0 = layout.left, y0 = layout.top;
  fill_rect(ctx, 0, 0, W, H, LAYER - 0.05f, render::Color{0, 0, 0, 0.4f});
  // The shadow reaches 16 out at the left and right, 12 above and 20 below, so it appears to fall
  // downwards.
  soft_shadow(ctx, x0 - 16, y0 - 12, SETTINGS_WIDTH + 32, SETTINGS_HEIGHT + 32, 10, 16, LAYER - 0.02f,
                     render::Color{0, 0, 0, 0.25f});
  fill_rounded(ctx, x0, y0, SETTINGS_WIDTH, SETTINGS_HEIGHT, 10, LAYER, ctx.color(ThemeColor::menu_bar_bg));
  outline_rounded(ctx, x0, y0, SETTINGS_WIDTH, SETTINGS_HEIGHT, 10, LAYER + 0.01f,
                         ctx.color(ThemeColor::menu_bar_border));
  fill_rect(ctx, x0 + SETTINGS_LIST_WIDTH, y0 + 16, 1, SETTINGS_HEIGHT - 32, LAYER + 0.01f,
                   ctx.color(ThemeColor::menu_bar_border));
  // Without the interface font's atlas the page stops at its empty frame; everything after this
  // point measures or draws text.
  if (ctx.atlas(UI) == nullptr) return;
  const float l1 = ctx.line_height(UI);
  const render::Color fg = ctx.color(ThemeColor::controls_fg);
  draw_text_run(ctx, UI, "Settings", x0 + 24, y0 + 24, ctx.color(ThemeColor::menu_bar_text));

  for (const SettingsLayout::CategoryRow& category : layout.categories) {
    const geometry::Rect& row = category.rect;
    if (category.category == panel.category) {
      // The highlight is 12 narrower on each side than the row's rectangle, which takes presses
      // over the list's full width.
      fill_rounded(ctx, row.x + 12, row.y, row.width - 24, row.height, 4, LAYER + 0.05f,
                          ctx.color(ThemeColor::file_tree_selected_bg));
    } else if (panel.hovered_category == category.category) {
      fill_rounded(ctx, row.x + 12, row.y, row.width - 24, row.height, 4, LAYER + 0.05f,
                          ctx.color(ThemeColor::controls_bg_hover));
    }
    draw_text_run(ctx, UI, settings_category_label(category.category), row.x + 24,
                         row.y + (row.height - l1) / 2, fg);
  }

  // Keeps the caller's clip, which may be none, so that it can be put back after the content
  // column is drawn.
  const std::optional<render::ClipRect> outer = ctx.renderer.clip;
  render::set_clip(ctx.renderer, clip_rect(layout.content.x, layout.content.y, layout.content.width,
                                           layout.content.height));
  const auto content = [&]() {
    draw_text_run(ctx, LARGE, settings_category_label(panel.category), layout.content_x, layout.title_y,
                         ctx.color(ThemeColor::menu_bar_text));
    if (panel.category == SettingsCategory::hotkeys) {
      ButtonSpec reset{"Reset All to Defaults", {}, LAYER + 0.1f, ButtonStyle::secondary,
                       panel.hover == SettingsControl::reset_all ? ButtonState::hovered : ButtonState::normal};
      // The same rectangle as the reset_all target. It hangs from the scrolled title, so the
      // button moves with the content.
      draw_button(ctx, layout.reset_x, layout.title_y + 4, layout.reset_width, 28, reset);
    }
    const float clip_top = layout.content.y, clip_bottom = clip_top + layout.content.height;
    for (const Row& row : layout.rows) {
      // Two row heights are allowed because some rows reach below their own 36: a text field ends
      // 52 below its top, and a refused shortcut has its message underneath. Testing one height
      // would make them vanish while still partly in view.
      if (row.top + 2 * SETTINGS_ROW < clip_top || row.top > clip_bottom) continue;
      draw_row(ctx, panel, layout, row);
    }
  };
  content();
  render::set_clip(ctx.renderer, outer);
}

}  // namespace bh::ui
