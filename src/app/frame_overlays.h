#pragma once
// The overlays the user opens, as the frame draws them over the workbench: the menu bar
// with its open dropdown, the context menu, the command palette, the modal dialog in its
// five styles and the guided tour. Each draws from its record in the App with the
// geometry the event handler hit-tests (menus.h, palette.h, modal_geometry.h, tour.h).
// Everything here needs the interface font; without it a layer draws at most its
// backdrop.

#include "app/app.h"
#include "io/result.h"
#include "ui/draw_context.h"

namespace bh::app {

Status draw_menu_bar(const ui::DrawContext& ctx, const MenuBarState& menu_bar);
Status draw_context_menu(const ui::DrawContext& ctx, const ContextMenu& context_menu);
Status draw_command_palette(const ui::DrawContext& ctx, const PaletteState& palette);
Status draw_modal_dialog(const ui::DrawContext& ctx, const ModalDialog& modal, const project::LocationList& location_list);
Status draw_tour(const ui::DrawContext& ctx, const TourState& tour);

}  // namespace bh::app
