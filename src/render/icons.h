/*
 * Numbers the interface icons so that draw_icon can use an id directly as an index into the packed
 * sheet's records.
 */
#pragma once
// The interface icons, numbered as the icon atlas holds them.

#include <cstdint>

namespace bh::render {

enum IconId : std::uint8_t {
  icon_chevron_up = 0,
  icon_chevron_down = 1,
  icon_chevron_left = 2,
  icon_chevron_right = 3,
  icon_close = 4,
  icon_new_file = 5,
  icon_new_folder = 6,
  icon_folder = 7,
  icon_folder_open = 8,
  icon_panel_expand = 9,
  icon_panel_collapse = 10,
  icon_person = 11,
  icon_map_pin = 12,
  icon_gear = 13,
  icon_copy = 14,
  icon_play = 15,
  icon_restart = 16,
  icon_route = 17,
  icon_drive = 18,
  icon_save = 19,
  icon_search = 20,
  icon_translate = 21,
  icon_bookmark = 22,
  icon_flask = 23,
};
// One past the last id; a new icon must raise it, or draw_icon ignores its id.
inline constexpr std::uint8_t ICON_COUNT = 24;

}  // namespace bh::render
