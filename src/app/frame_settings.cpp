// The settings page as the frame draws it from `App::settings_panel`, with the geometry its
// hit tests use (settings_panel.h): the panel, its category column and the rows of the
// shown category in the clipped content column.

#include <algorithm>
#include <string>

#include "app/frame_overlays.h"
#include "app/settings_panel.h"
#include "config/theme.h"
#include "ui/widgets.h"

namespace bh::app {
namespace {

using config::AppAction;
using config::ThemeColor;

constexpr std::uint8_t UI = render::SLOT_UI;
constexpr std::uint8_t LARGE = render::SLOT_UI_LARGE;
constexpr std::uint8_t SMALL = render::SLOT_UI_SMALL;
// Base depth of the page. The parts are offset from it to stack in order: backdrop 2.95, shadow
// 2.98, panel 3.0, outlines 3.01, row highlights 3.05, buttons and switches 3.1.
constexpr float LAYER = 3.0f;
// The content column's clip, measured from the page's top edge: it runs from 24 to 24 + 452 = 476.
constexpr float CONTENT_TOP = 24;
constexpr float CONTENT_HEIGHT = 452;
constexpr float SECTION_HEAD = 27;
constexpr float BUTTON_GAP = 4;

std::string_view category_label(SettingsCategory category) {
  switch (category) {
    case SettingsCategory::project: return "Project";
    case SettingsCategory::appearance: return "Appearance";
    case SettingsCategory::editor: return "Editor";
    case SettingsCategory::hotkeys: return "Hotkeys";
  }
  return {};
}

// The return after the switch covers a value outside the enumerators, which then reads as "Off".
std::string_view peek_label(config::DiagnosticPeekMode mode) {
  switch (mode) {
    case config::DiagnosticPeekMode::off: return "Off";
    case config::DiagnosticPeekMode::error_only: return "Errors";
    case config::DiagnosticPeekMode::warn_and_error: return "Warnings";
  }
  return "Off";
}

// The cast drops the fraction instead of rounding, so a width of 287.9 is shown as "287".
std::string whole(float width) { return std::to_string(static_cast<long long>(width)); }

// What the row functions share: where labels and controls start and the vertical span the clip
// leaves open. It holds references to the draw context and the panel, so it is built for one draw
// and must not be kept.
struct Pen {
  const ui::DrawContext& ctx;
  const SettingsPanel& panel;
  float content_x;  // x0 + 204
  float control_x;  // x0 + 384
  float clip_top;
  float clip_bottom;

  // True when a row overlaps the clip at all. Both tests are strict: with clip_top at 124, a 27
  // high row at 97 ends exactly on the edge and is skipped, while one at 98 counts as visible.
  bool visible(float top, float height) const { return top + height > clip_top && top < clip_bottom; }
  // Centres one line of interface text in a settings row; the row's own top goes in, not the top
  // of the control.
  float text_y(float top) const { return top + (SETTINGS_ROW - ctx.line_height(UI)) / 2; }
  render::Color fg() const { return ctx.color(ThemeColor::controls_fg); }
};

// "-" (or "<"), the value box and "+" (or ">"), 4 apart, 5 below the row top.
Status draw_stepper(const Pen& pen, float top, std::string_view label, SettingsControl minus, std::string_view value,
                    float box, bool arrows = false) {
  const ui::DrawContext& ctx = pen.ctx;
  BH_TRY(ui::draw_text_run(ctx, UI, label, pen.content_x, pen.text_y(top), pen.fg()));
  const float y = top + 5, l1 = ctx.line_height(UI);
  // The second button's control is taken as the enumerator right after the first one's. Each such
  // pair in SettingsControl therefore has to stay adjacent, with the decreasing or previous one
  // first, or the hover would light the wrong button.
  const auto plus = static_cast<SettingsControl>(static_cast<std::uint8_t>(minus) + 1);
  auto button = [&](SettingsControl control, float x, std::string_view text) -> Status {
    const bool hovered = pen.panel.hovered == control;
    BH_TRY(ui::fill_rounded(ctx, x, y, 28, 26, 4, LAYER + 0.1f,
                            ctx.color(hovered ? ThemeColor::controls_bg_hover : ThemeColor::controls_bg)));
    return ui::draw_text_run(ctx, UI, text, x + (28 - ui::text_width(ctx, UI, text)) / 2, y + (26 - l1) / 2, pen.fg());
  };
  const float x = pen.control_x;
  BH_TRY(button(minus, x, arrows ? "<" : "-"));
  // From control_x, a 56 wide box gives the first button 0 to 28, the box 32 to 88 and the second
  // button 92 to 120. A wider box moves only the second button.
  const float box_x = x + 28 + BUTTON_GAP;
  BH_TRY(ui::outline_rounded(ctx, box_x, y, box, 26, 4, LAYER + 0.1f, ctx.color(ThemeColor::controls_border)));
  BH_TRY(ui::draw_clipped_text(ctx, value, box_x + (box - ui::text_width(ctx, UI, value)) / 2, y + (26 - l1) / 2,
                               box - 4, pen.fg()));
  return button(plus, box_x + box + BUTTON_GAP, arrows ? ">" : "+");
}

Status draw_toggle(const Pen& pen, float top, std::string_view label, SettingsControl control, bool on) {
  BH_TRY(ui::draw_text_run(pen.ctx, UI, label, pen.content_x, pen.text_y(top), pen.fg()));
  return ui::draw_switch(pen.ctx, pen.control_x, top + 7,
                         ui::SwitchSpec{LAYER + 0.1f, on, pen.panel.hovered == control, false});
}

Status draw_project(const Pen& pen, SettingsOrigin origin) {
  const SettingsPanel& panel = pen.panel;
  // The loop index is the field's number throughout: 0 is the name and 1 the description, both for
  // settings_field_top and for panel.focused_field.
  for (std::uint8_t field = 0; field < 2; ++field) {
    // The scroll goes in here as an argument, because this function does not receive the scrolled
    // first row the other categories start from.
    const float top = settings_field_top(origin, panel.scroll, field);
    const bool focused = panel.focused_field == field;
    BH_TRY(ui::draw_text_run(pen.ctx, UI, field == 0 ? "Name" : "Description", pen.content_x, top - 24, pen.fg()));
    const ui::TextFieldStyle style{pen.ctx.color(ThemeColor::controls_bg), pen.fg(),
                                   pen.ctx.color(focused ? ThemeColor::controls_focus_ring : ThemeColor::controls_border),
                                   pen.ctx.color(ThemeColor::controls_accent, 0.3f)};
    BH_TRY(ui::draw_text_field(pen.ctx, field == 0 ? panel.name : panel.description, settings_field_left(origin), top,
                               SETTINGS_FIELD_WIDTH, SETTINGS_FIELD_HEIGHT, focused, style));
  }
  return {};
}

Status draw_appearance(const Pen& pen, float first, float theme_box) {
  const SettingsPanel& panel = pen.panel;
  const std::span<const config::Theme> themes = config::theme_registry().list();
  // An index past the end of the registry's list shows an empty name instead of reading beyond the
  // list.
  const std::string_view theme = panel.theme_index < themes.size() ? std::string_view(themes[panel.theme_index].name) : "";
  BH_TRY(draw_stepper(pen, first, "Theme", SettingsControl::theme_previous, theme, theme_box, true));
  BH_TRY(draw_stepper(pen, first + SETTINGS_ROW, "Font Size", SettingsControl::ui_font_smaller,
                      std::to_string(panel.ui_font_size), 56));
  BH_TRY(draw_stepper(pen, first + 2 * SETTINGS_ROW, "Sidebar Width", SettingsControl::sidebar_narrower,
                      whole(panel.sidebar_width), 56));
  return draw_stepper(pen, first + 3 * SETTINGS_ROW, "StoryView Width", SettingsControl::story_narrower,
                      whole(panel.story_width), 56);
}

Status draw_editor(const Pen& pen, float first) {
  const SettingsPanel& panel = pen.panel;
  using C = SettingsControl;
  BH_TRY(draw_stepper(pen, first, "Font Size", C::font_smaller, std::to_string(panel.font_size), 56));
  BH_TRY(draw_stepper(pen, first + SETTINGS_ROW, "Tab Width", C::tab_narrower, std::to_string(panel.tab_width), 56));
  // The order here is the order on the page. Minimap takes the third row, after the two steppers,
  // and with nine toggles Auto-show Hints lands at first + 11 rows. Adding or moving an entry
  // shifts every row after it, so the hit test has to change with it.
  const struct {
    std::string_view label;
    C control;
    bool on;
  } toggles[] = {
      {"Minimap", C::minimap, panel.minimap},
      {"Sticky Scroll", C::sticky_scroll, panel.sticky_scroll},
      {"Format On Save", C::format_on_save, panel.format_on_save},
      {"Stamp Ids On Save", C::stamp_ids_on_save, panel.stamp_ids_on_save},
      {"Vim Mode", C::vim_mode, panel.vim_mode},
      {"Skip Collapsed IDs", C::skip_collapsed_ids, panel.skip_collapsed_ids},
      {"Highlight Cursor Line", C::highlight_line, panel.highlight_line},
      {"Highlight Line Number", C::highlight_line_number, panel.highlight_line_number},
      {"Spell Check", C::spell_check, panel.spell_check},
  };
  float top = first + 2 * SETTINGS_ROW;
  for (const auto& toggle : toggles) {
    // A row outside the clip is not drawn, but top still advances below, so the later rows keep
    // their places.
    if (pen.visible(top, SETTINGS_ROW)) BH_TRY(draw_toggle(pen, top, toggle.label, toggle.control, toggle.on));
    top += SETTINGS_ROW;
  }
  return draw_stepper(pen, top, "Auto-show Hints", C::peek_previous, peek_label(panel.peek_mode), 72);
}

// Draws one action's row: the highlight, the title, its shortcut, the helper switch when that
// feature is on, and the conflict message under the row.
Status draw_hotkey_row(const Pen& pen, AppAction action, float top) {
  const ui::DrawContext& ctx = pen.ctx;
  const SettingsPanel& panel = pen.panel;
  // Capture is tested first, so a row that is both selected and waiting for a key gets the accent
  // fill only.
  if (panel.capture == action) {
    BH_TRY(ui::fill_rounded(ctx, pen.content_x - 8, top + 2, 500, SETTINGS_ROW - 4, 4, LAYER + 0.05f,
                            ctx.color(ThemeColor::controls_accent, 0.3f)));
  } else if (panel.selected == action) {
    BH_TRY(ui::fill_rounded(ctx, pen.content_x - 8, top + 2, 500, SETTINGS_ROW - 4, 4, LAYER + 0.05f,
                            ctx.color(ThemeColor::controls_bg_hover, 0.5f)));
  }
  BH_TRY(ui::draw_clipped_text(ctx, config::action_title(action), pen.content_x, pen.text_y(top), 172, pen.fg()));
  const config::KeyChord chord = effective_binding(panel, action);
  // The text stays empty for an unbound action, so its shortcut column is blank.
  std::string text;
  if (panel.capture == action) {
    text = "Press key...";
  } else if (!chord.unbound()) {
    text = config::format_key_chord(chord.key).view().empty() ? "???" : config::format_chord_text(chord).str();
  }
  const bool overridden = panel.bindings[config::action_index(action)].overridden;
  BH_TRY(ui::draw_text_run(ctx, UI, text, pen.control_x, pen.text_y(top),
                           overridden ? ctx.color(ThemeColor::controls_accent) : pen.fg()));
  if (panel.shortcut_helper) {
    // The array records hiding, so the sense is turned round: 0 means the action appears in the
    // helper and the switch is on.
    const bool shown = panel.helper_hidden[config::action_index(action)] == 0;
    // The hover look follows the row's selection here, not panel.hovered, and is withheld while
    // any action is capturing a key.
    BH_TRY(ui::draw_switch(ctx, pen.control_x + 152, top + 7,
                           ui::SwitchSpec{LAYER + 0.1f, shown, panel.selected == action && !panel.capture, false}));
  }
  // The message is placed below the row's own height, in the extra line that draw_hotkeys leaves
  // after the conflicting action.
  if (panel.conflict == action) {
    BH_TRY(ui::draw_text_run(ctx, SMALL, panel.conflict_text.view(), pen.control_x,
                             top + SETTINGS_ROW + (SETTINGS_CONFLICT_LINE - ctx.line_height(SMALL)) / 2,
                             ctx.color(ThemeColor::diagnostics_error_underline)));
  }
  return {};
}

// Takes the title's y and the page's right edge besides the first row, because the reset button
// sits beside the title. That y is already scrolled, so the button moves away with the content.
Status draw_hotkeys(const Pen& pen, float first, float title_y, float right) {
  const ui::DrawContext& ctx = pen.ctx;
  const SettingsPanel& panel = pen.panel;
  // The label's width plus 28 for padding: a 150 wide label gives a 178 wide button, which ends 24
  // short of the page's right edge.
  const float reset_width = ui::text_width(ctx, UI, "Reset All to Defaults") + 28;
  ui::ButtonSpec reset{"Reset All to Defaults", {}, LAYER + 0.1f, ui::ButtonStyle::secondary,
                       panel.hovered == SettingsControl::reset_hotkeys ? ui::ButtonState::hovered
                                                                        : ui::ButtonState::normal};
  BH_TRY(ui::draw_button(ctx, right - 24 - reset_width, title_y + 4, reset_width, 28, reset));
  BH_TRY(draw_toggle(pen, first, "Shortcut Helper", SettingsControl::shortcut_helper, panel.shortcut_helper));
  const float heads = first + SETTINGS_ROW;
  const render::Color dim = ctx.color(ThemeColor::controls_fg, 0.6f);
  BH_TRY(ui::draw_text_run(ctx, UI, "Action", pen.content_x, pen.text_y(heads), dim));
  BH_TRY(ui::draw_text_run(ctx, UI, "Shortcut", pen.control_x, pen.text_y(heads), dim));
  if (panel.shortcut_helper) {
    // Centred on control_x + 172, which is 20 right of the left edge of the switches in the rows
    // below.
    BH_TRY(ui::draw_text_run(ctx, UI, "Helper", pen.control_x + 172 - ui::text_width(ctx, UI, "Helper") / 2,
                             pen.text_y(heads), dim));
  }
  float top = heads + SECTION_HEAD;
  const float l1 = ctx.line_height(UI);
  for (const config::HotkeySection& section : config::hotkey_sections()) {
    if (pen.visible(top, SECTION_HEAD)) {
      BH_TRY(ui::draw_text_run(ctx, UI, section.name, pen.content_x, top + (SECTION_HEAD - l1) / 2,
                               ctx.color(ThemeColor::syntax_keyword)));
    }
    top += SECTION_HEAD;
    for (const AppAction action : section.actions) {
      // Twice the row height is tested because a conflict message hangs below its row. With one
      // height, the message would vanish as soon as the row itself had scrolled out at the top.
      if (pen.visible(top, 2 * SETTINGS_ROW)) BH_TRY(draw_hotkey_row(pen, action, top));
      top += SETTINGS_ROW;
      // Every row after the conflicting one moves down by the message's line, so positions in this
      // list depend on panel.conflict and cannot be computed from the row number alone.
      if (panel.conflict == action) top += SETTINGS_CONFLICT_LINE;
    }
  }
  return {};
}

}  // namespace

// Draws nothing and succeeds while the page is closed. Otherwise it paints from back to front:
// backdrop, shadow, panel, category column, then the shown category under a clip.
Status draw_settings_page(const ui::DrawContext& ctx, const App& app) {
  const SettingsPanel& panel = app.settings_panel;
  if (!panel.open) return {};
  const float W = ctx.window_width, H = ctx.window_height;
  const SettingsOrigin origin = settings_origin(W, H);
  const float x0 = origin.x, y0 = origin.y;
  BH_TRY(ui::fill_rect(ctx, 0, 0, W, H, LAYER - 0.05f, render::Color{0, 0, 0, 0.4f}));
  // The shadow reaches 16 beyond each side, 12 above and 32 - 12 = 20 below, so it appears to fall
  // slightly downwards.
  BH_TRY(ui::soft_shadow(ctx, x0 - 16, y0 - 12, SETTINGS_WIDTH + 32, SETTINGS_HEIGHT + 32, 10, 16, LAYER - 0.02f,
                         render::Color{0, 0, 0, 0.25f}));
  BH_TRY(ui::fill_rounded(ctx, x0, y0, SETTINGS_WIDTH, SETTINGS_HEIGHT, 10, LAYER, ctx.color(ThemeColor::menu_bar_bg)));
  BH_TRY(ui::outline_rounded(ctx, x0, y0, SETTINGS_WIDTH, SETTINGS_HEIGHT, 10, LAYER + 0.01f,
                             ctx.color(ThemeColor::menu_bar_border)));
  BH_TRY(ui::fill_rect(ctx, x0 + SETTINGS_CATEGORY_WIDTH, y0 + 16, 1, SETTINGS_HEIGHT - 32, LAYER + 0.01f,
                       ctx.color(ThemeColor::menu_bar_border)));
  // Without the interface font the page ends here as a success, with its empty panel drawn but no
  // text measured or controls shown.
  if (ctx.atlas(UI) == nullptr) return {};
  const float l1 = ctx.line_height(UI);
  BH_TRY(ui::draw_text_run(ctx, UI, "Settings", x0 + 24, y0 + 24, ctx.color(ThemeColor::menu_bar_text)));
  // Without a project the Project category is left out. Rows are placed by c - first_category, so
  // Appearance then moves up to the first place and leaves no gap. The cast below relies on the
  // enumerators running from 0 to 3 in the column's order.
  const std::size_t first_category = panel.has_project ? 0 : 1;
  for (std::size_t c = first_category; c < 4; ++c) {
    const auto category = static_cast<SettingsCategory>(c);
    const float row = y0 + 56 + SETTINGS_CATEGORY_ROW * static_cast<float>(c - first_category);
    if (category == panel.category || panel.hovered_category == category) {
      // The shown category keeps its selected colour even under the pointer.
      const ThemeColor fill = category == panel.category ? ThemeColor::file_tree_selected_bg : ThemeColor::controls_bg_hover;
      BH_TRY(ui::fill_rounded(ctx, x0 + 12, row, SETTINGS_CATEGORY_WIDTH - 24, SETTINGS_CATEGORY_ROW, 4, LAYER + 0.05f,
                              ctx.color(fill)));
    }
    BH_TRY(ui::draw_text_run(ctx, UI, category_label(category), x0 + 24, row + (SETTINGS_CATEGORY_ROW - l1) / 2,
                             ctx.color(ThemeColor::controls_fg)));
  }

  // The theme box is sized for the longest name in the registry, so its right-hand button stays
  // put while the user steps through themes. A widest name of 140 gives a box of 156; one of 60
  // gives 76, which is raised to 100.
  float widest = 0;
  for (const config::Theme& theme : config::theme_registry().list()) {
    widest = std::max(widest, ui::text_width(ctx, UI, theme.name));
  }
  const Pen pen{ctx, panel, x0 + SETTINGS_CATEGORY_WIDTH + 24, x0 + SETTINGS_CATEGORY_WIDTH + 204, y0 + CONTENT_TOP,
                y0 + CONTENT_TOP + CONTENT_HEIGHT};
  // Scrolling is applied once, here, and the rows inherit it through these two values. At a scroll
  // of 40 the first row starts at y0 + 20, above the clip's top edge, and is partly or wholly cut.
  const float title_y = y0 + 24 - panel.scroll, first = y0 + 60 - panel.scroll;
  // The clip in force is kept so that it can be put back after the content.
  const std::optional<render::ClipRect> outer = ctx.renderer.clip;
  render::set_clip(ctx.renderer, ui::clip_rect(x0 + SETTINGS_CATEGORY_WIDTH, y0 + CONTENT_TOP,
                                               SETTINGS_WIDTH - SETTINGS_CATEGORY_WIDTH, CONTENT_HEIGHT));
  // Wrapped in a lambda so that a failing draw call returns from here only and the saved clip is
  // always restored before the status is passed on.
  const auto content = [&]() -> Status {
    BH_TRY(ui::draw_text_run(ctx, LARGE, category_label(panel.category), pen.content_x, title_y,
                             ctx.color(ThemeColor::menu_bar_text)));
    switch (panel.category) {
      case SettingsCategory::project: return draw_project(pen, origin);
      case SettingsCategory::appearance: return draw_appearance(pen, first, std::max(100.0f, widest + 16));
      case SettingsCategory::editor: return draw_editor(pen, first);
      case SettingsCategory::hotkeys: return draw_hotkeys(pen, first, title_y, x0 + SETTINGS_WIDTH);
    }
    return {};
  };
  const Status drawn = content();
  render::set_clip(ctx.renderer, outer);
  return drawn;
}

}  // namespace bh::app
