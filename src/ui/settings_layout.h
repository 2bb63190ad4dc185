#pragma once
// Where everything of the settings page stands for the shown category: the rows the
// drawing draws and the rectangles the hit tests try, built from one description so the
// two always agree. Window points; the content column's rows are already scrolled.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/actions.h"
#include "config/theme.h"
#include "geometry/geometry.h"
#include "ui/draw_context.h"
#include "ui/settings_page.h"

namespace bh::ui {

inline constexpr float SETTINGS_LIST_WIDTH = 180;
inline constexpr float SETTINGS_LIST_TOP = 56;
inline constexpr float SETTINGS_LIST_ROW = 32;
inline constexpr float SETTINGS_CONTENT_TOP = 24;
inline constexpr float SETTINGS_CONTENT_HEIGHT = 452;
inline constexpr float SETTINGS_ROW = 36;
inline constexpr float SETTINGS_SECTION_HEAD = 27;
inline constexpr float SETTINGS_FIELD_WIDTH = 280;
inline constexpr float SETTINGS_FIELD_HEIGHT = 28;
// The Project category's two fields stand this far apart, each 24 below its label.
inline constexpr float SETTINGS_FIELD_PITCH = 96;
inline constexpr float SETTINGS_FIELD_BELOW_LABEL = 24;
// A field takes a press on its bottom edge as well as its top: its press rectangle reaches
// this far below the drawn box, so the half-open test of every other target takes the
// edge's row of points too.
inline constexpr float SETTINGS_FIELD_PRESS_BELOW = 0.5f;

struct SettingsLayout {
  enum class RowKind : std::uint8_t { stepper, theme, toggle, field, section, heads, hotkey };
  struct Row {
    RowKind kind = RowKind::toggle;
    std::string_view label;
    float top = 0;
    // stepper and theme: the "-" and "+" controls, the box's text and width
    SettingsControl minus = SettingsControl::theme_previous;
    SettingsControl plus = SettingsControl::theme_next;
    std::string value;
    float box_width = 56;
    // toggle: its control and state; hotkey: the helper switch's state
    SettingsControl control = SettingsControl::minimap;
    bool on = false;
    std::uint8_t field = 0;  // field: 0 name, 1 description
    geometry::Rect box;      // field: the text field, under its label
    geometry::Rect press;    // field: where a press focuses it (the box and its bottom edge)
    std::optional<config::AppAction> action;  // hotkey
  };
  struct Target {
    SettingsControl control = SettingsControl::theme_previous;
    std::optional<config::AppAction> action;
    geometry::Rect rect;
  };
  struct CategoryRow {
    SettingsCategory category = SettingsCategory::appearance;
    geometry::Rect rect;  // the list's whole width, one row high
  };
  float left = 0, top = 0;
  geometry::Rect page;     // the panel; a press outside it closes the page
  geometry::Rect content;  // the content column's clip, where its targets can be hit
  std::vector<CategoryRow> categories;
  float content_x = 0;   // x0 + 204
  float control_x = 0;   // x0 + 384
  float title_y = 0;     // the section title, scrolled
  std::vector<Row> rows;
  std::vector<Target> targets;
  // The Hotkeys title's button.
  float reset_x = 0, reset_width = 0;
};

SettingsLayout settings_layout(const DrawContext& ctx, const SettingsPanel& panel, float left, float top);

// The page as a frame shows it, centred in the context's window: measures the theme box
// for `themes` into the record (the widest name decides its width), then lays it out.
SettingsLayout lay_out_settings_page(const DrawContext& ctx, SettingsPanel& panel,
                                     std::span<const config::Theme> themes);

}  // namespace bh::ui
