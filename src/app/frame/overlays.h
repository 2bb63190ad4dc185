#pragma once
// The overlays the user opens, as the frame draws them over the workbench: the menu bar,
// the popups (its open dropdown, the context menu, the diagnostic peek and the hover
// popup), the command palette, the modal dialog in its five styles and the guided tour.
// Each draws from its record in the App with the geometry the event handler hit-tests
// (menus.h, popup_stack.h, palette.h, modal_geometry.h, tour.h). Everything here needs
// the interface font; without it a layer draws at most its backdrop.

#include "analysis/hover.h"
#include "app/app.h"
#include "io/result.h"
#include "ui/draw_context.h"

namespace bh::app {

// The bar with its titles; the open one is lit.
void draw_menu_bar(const ui::DrawContext& ctx, const MenuBarState& bar, const ui::MenuLayout& layout);
// The floating popups in the order their stack holds them, the newest on top: the open
// dropdown, the context menu, and (unless an overlay that dims the workbench is open) the
// diagnostic peek and the hover popup.
void draw_popups(const ui::DrawContext& ctx, const Overlays& overlays, const ui::MenuLayout& layout,
                 const editor::DiagnosticPeek& peek, const analysis::HoverInfo* hover, bool dimmed);
void draw_command_palette(const ui::DrawContext& ctx, const PaletteState& palette, const ui::PaletteLayout& layout);
// A location list shows the list's selection and preview.
void draw_modal_dialog(const ui::DrawContext& ctx, const ModalDialog& dialog, const ui::DialogLayout& layout,
                       const project::LocationList& locations);
void draw_tour(const ui::DrawContext& ctx, const TourState& tour);

}  // namespace bh::app
