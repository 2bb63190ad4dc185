/*
 * Feeds input events to what lies over the workbench: the tour, the palette, the modal dialog, the
 * context menu and the menu bar. Each handler returns true when the event is used up and false
 * when it may go on to what lies behind; the first three, while open, use up everything. Pointer
 * positions are tested against layouts that the same call has just refreshed, since state may have
 * changed after the last frame. The dialog's events are split by its style, and each style's
 * function reports through `hand` whether the pointer is over something to click.
 */
#include "app/input/overlays.h"

#include "app/input/chrome_hit.h"
#include "app/loop/derived_state.h"
#include "app/overlays/modal_geometry.h"
#include "app/overlays/palette.h"
#include "app/overlays/popup_stack.h"
#include "app/frame/panel_layout.h"
#include "config/keys.h"
#include "platform/platform.h"
#include "render/atlas.h"
#include "render/renderer.h"
#include "runner/panel_text.h"

namespace bh::app {

namespace {

namespace sc = config::scancode;
using platform::InputEvent;

// The window as the overlays lay themselves out: its size in points, or the fallback size
// while no size is known.
struct WindowSize {
  float width = FALLBACK_WINDOW_WIDTH;
  float height = FALLBACK_WINDOW_HEIGHT;
};
WindowSize window_size(const PanelChrome& chrome) noexcept {
  // Both sizes must be known: a width of 800 with a height of 0 gives the fallback for both.
  if (chrome.window_width <= 0 || chrome.window_height <= 0) return {};
  return {chrome.window_width, chrome.window_height};
}

// Empty both for other events and for a key without a scancode. Comparing the result with a
// scancode is then simply false, which the Escape tests below rely on.
std::optional<std::uint32_t> key_down_scancode(const InputEvent& event) noexcept {
  if (event.kind != platform::EVENT_KEY_DOWN) return std::nullopt;
  return event.payload.key.scancode;
}

bool is_return(std::uint32_t scancode) noexcept { return scancode == sc::RETURN || scancode == sc::KP_ENTER; }

bool is_press(const InputEvent& event) noexcept { return event.kind == platform::EVENT_MOUSE_BUTTON_DOWN; }

// The pointer's position for motion and button events.
std::pair<float, float> pointer_of(const InputEvent& event) noexcept {
  // Every other kind is read as a button event, so callers check the kind first.
  if (event.kind == platform::EVENT_MOUSE_MOTION) return {event.payload.motion.x, event.payload.motion.y};
  return {event.payload.button.x, event.payload.button.y};
}

bool is_motion_or_button(const InputEvent& event) noexcept {
  return event.kind == platform::EVENT_MOUSE_MOTION || event.kind == platform::EVENT_MOUSE_BUTTON_DOWN ||
         event.kind == platform::EVENT_MOUSE_BUTTON_UP;
}

bool is_keyboard(const InputEvent& event) noexcept {
  return event.kind == platform::EVENT_KEY_DOWN || event.kind == platform::EVENT_KEY_UP ||
         event.kind == platform::EVENT_TEXT_INPUT;
}

void set_pointer(InputState& input, bool hand) {
  set_pointer_cursor(input, hand ? PointerCursor::hand : PointerCursor::arrow);
}

// ---- Tour ----

void act_on_tour_button(TourState& tour, TourButton button) noexcept {
  switch (button) {
    case TourButton::back: tour_back(tour); return;
    case TourButton::next: tour_next(tour); return;
    case TourButton::skip: end_tour(tour); return;
  }
}

// ---- Palette ----

void palette_key(App& app, const platform::KeyEvent& key, std::uint32_t scancode) {
  PaletteState& palette = app.overlays.palette;
  // Both Enter keys accept, and they are handled before the query field could see them.
  if (is_return(scancode)) {
    palette_accept(app);
    return;
  }
  switch (scancode) {
    case sc::ESCAPE: close_palette(palette); return;
    case sc::DOWN:
      // The selection stops at either end. Adding 1 to the left side, not subtracting it from the
      // size, keeps the test right for an empty list: 0 + 1 < 0 is false.
      if (palette.selected + 1 < palette.results.size()) palette_select(palette, palette.selected + 1);
      return;
    case sc::UP:
      if (palette.selected > 0) palette_select(palette, palette.selected - 1);
      return;
    default: break;
  }
  // The text is compared before and after, so a key that leaves the query as it was does not run
  // the filter again.
  const std::string before = palette.query.text;
  (void)editor::text_field_handle_key(palette.query, scancode, key.modifiers, app.editor_pane.editor.active_clipboard());
  if (palette.query.text != before) fuzzy_filter(palette);
}

// ---- Modal dialog ----

void modal_about(ModalDialog& dialog, const ui::DialogLayout& layout, const InputEvent& event, bool& hand) {
  if (event.kind == platform::EVENT_MOUSE_MOTION) {
    const auto [x, y] = pointer_of(event);
    dialog.link_hovered = about_link_at(dialog, layout, x, y).has_value();
    hand = dialog.link_hovered;
    return;
  }
  if (is_press(event)) {
    // Only the link under the press opens, never every link of the text, and whether or
    // not the pointer moved onto it first.
    const auto [x, y] = pointer_of(event);
    if (std::optional<std::size_t> link = about_link_at(dialog, layout, x, y)) {
      if (!platform::open_url(dialog.about_lines[*link].text)) render::log_sdl_error(platform::last_error());
    }
    // Any press closes the dialog, on a link or not, and also when the link could not be opened,
    // which is only logged.
    dismiss_modal(dialog);
    return;
  }
  if (event.kind == platform::EVENT_KEY_DOWN) dismiss_modal(dialog);
}

void modal_message(ModalDialog& dialog, const ui::WorkbenchState& workbench, const InputEvent& event, WindowSize,
                   bool& hand) {
  // A press sets the hover as well as a motion, since it may come without the pointer having moved
  // first.
  if (event.kind == platform::EVENT_MOUSE_MOTION || is_press(event)) {
    const auto [x, y] = pointer_of(event);
    const std::optional<ButtonCode> button = dialog_buttons_hit(dialog, workbench.layouts.dialog, x, y);
    dialog.hovered_button = button;
    hand = button.has_value();
    if (is_press(event) && button) answer_modal_button(dialog, *button);
    return;
  }
  const std::optional<std::uint32_t> scancode = key_down_scancode(event);
  if (!scancode) return;
  if (is_return(*scancode)) {
    // Enter stands for the first button; a message without buttons is just closed. Escape goes
    // through `dismiss_modal` in both cases.
    if (dialog.buttons.empty()) {
      close_modal(dialog);
    } else {
      answer_modal_button(dialog, dialog.buttons.front());
    }
  } else if (*scancode == sc::ESCAPE) {
    dismiss_modal(dialog);
  }
}

void place_field_caret(ModalDialog& modal, render::Renderer* renderer, const ui::WorkbenchState& workbench, float x) {
  editor::TextField& field = modal.field;
  const geometry::Rect& box = workbench.layouts.dialog.field;
  // The field measures from the start of its text, so the box's left edge and the text inset are
  // taken off: with the box at 100, a press at 130 lands 30 minus the inset into the text. The
  // anchor is not touched, so during a drag the selection stretches from it.
  field.caret = field_caret_at(renderer, field, x - box.x - PROMPT_TEXT_INSET);
}

void modal_prompt(editor::EditorView& view, ModalDialog& modal, render::Renderer* renderer,
                  ui::WorkbenchState& workbench, const InputEvent& event, WindowSize, bool& hand) {
  ModalDialog& dialog = modal;
  editor::TextField& field = dialog.field;
  switch (event.kind) {
    case platform::EVENT_MOUSE_MOTION: {
      const auto [x, y] = pointer_of(event);
      // Only x counts, so the drag goes on while the pointer is above, below or beside the box.
      if (field.dragging) place_field_caret(modal, renderer, workbench, x);
      dialog.hovered_button = dialog_buttons_hit(dialog, workbench.layouts.dialog, x, y);
      hand = dialog.hovered_button.has_value();
      return;
    }
    case platform::EVENT_MOUSE_BUTTON_DOWN: {
      const auto [x, y] = pointer_of(event);
      // Buttons come before the field, and a press on one never starts a selection.
      if (std::optional<ButtonCode> button = dialog_buttons_hit(dialog, workbench.layouts.dialog, x, y)) {
        if (*button == ButtonCode::ok) answer_modal_text(modal, field.text);
        if (*button == ButtonCode::cancel) dismiss_modal(modal);
        return;
      }
      if (workbench.layouts.dialog.field.contains(x, y)) {
        place_field_caret(modal, renderer, workbench, x);
        // The selection starts empty at the press; later motion moves only the caret away from the
        // anchor.
        field.anchor = field.caret;
        field.dragging = true;
      }
      return;
    }
    // The release ends the drag wherever the pointer is. A press that selected nothing leaves the
    // anchor equal to the caret, and the anchor is dropped so that no empty selection stays
    // behind.
    case platform::EVENT_MOUSE_BUTTON_UP:
      field.dragging = false;
      if (field.anchor == field.caret) field.anchor.reset();
      return;
    case platform::EVENT_TEXT_INPUT: editor::text_field_insert_text(field, event.payload.text.text); return;
    case platform::EVENT_KEY_DOWN: {
      const std::optional<std::uint32_t> scancode = event.payload.key.scancode;
      if (!scancode) return;
      // An empty prompt is not submitted: the dialog stays open.
      if (is_return(*scancode)) {
        answer_modal_text(modal, field.text);
      } else if (*scancode == sc::ESCAPE) {
        dismiss_modal(modal);
      } else {
        (void)editor::text_field_handle_key(field, *scancode, event.payload.key.modifiers,
                                            view.active_clipboard());
      }
      return;
    }
    default: return;
  }
}

void modal_row_list(ModalDialog& dialog, const ui::WorkbenchState& workbench, const InputEvent& event, bool& hand) {
  if (event.kind == platform::EVENT_MOUSE_MOTION || is_press(event)) {
    const auto [x, y] = pointer_of(event);
    const std::optional<std::size_t> row = dialog_row_at(workbench.layouts.dialog, x, y);
    const std::optional<ButtonCode> button = dialog_buttons_hit(dialog, workbench.layouts.dialog, x, y);
    dialog.hovered_row = row;
    dialog.hovered_button = button;
    // `row` and `button` are optionals, so row 0 counts as a hit too.
    hand = row || button;
    if (!is_press(event)) return;
    // A row wins over a button if both lie under the press; a press on neither leaves the dialog
    // open.
    if (row) {
      answer_modal_pick(dialog, *row);
    } else if (button) {
      answer_modal_button(dialog, *button);
    }
    return;
  }
  if (key_down_scancode(event) == sc::ESCAPE) dismiss_modal(dialog);
}

// Every change of the selected entry goes through here, so the preview is marked for renewal
// together with it.
void select_location(ModalDialog& modal, project::LocationList& location_list, std::size_t entry) {
  location_list.selected = entry;
  modal.preview_stale = true;
}

void modal_location_list(ModalDialog& dialog, project::LocationList& location_list, const ui::DialogLayout& layout,
                         const InputEvent& event, bool& hand) {
  const std::size_t count = location_list.entries.size();
  if (event.kind == platform::EVENT_MOUSE_MOTION || is_press(event)) {
    const auto [x, y] = pointer_of(event);
    const std::optional<std::size_t> entry = dialog_row_at(layout, x, y);
    hand = entry.has_value();
    // Off the rows the last selection stays, and a press there does nothing.
    if (!entry) return;
    if (is_press(event)) {
      answer_modal_pick(dialog, *entry);
    } else if (location_list.selected != entry) {
      // Selected only when the entry differs: motion within one row would otherwise mark the
      // preview stale each time.
      select_location(dialog, location_list, *entry);
    }
    return;
  }
  const std::optional<std::uint32_t> scancode = key_down_scancode(event);
  if (!scancode) return;
  // A copy taken before `select_location` changes the list, so the sums below still count from the
  // old entry.
  const std::optional<std::size_t> selected = location_list.selected;
  if (is_return(*scancode)) {
    // Enter closes the list even with nothing selected; the pick is recorded before the close.
    if (selected) answer_modal_pick(dialog, *selected);
    close_modal(dialog);
    return;
  }
  switch (*scancode) {
    case sc::ESCAPE: dismiss_modal(dialog); return;
    case sc::DOWN:
      if (!selected || *selected + 1 >= count) return;
      select_location(dialog, location_list, *selected + 1);
      // Scrolls just far enough to make the new entry the last visible row. If 8 rows were visible
      // from 0 and entry 7 selected, Down selects 8, and 8 - 7 puts the first visible row at 1.
      if (*selected + 1 >= dialog.first_visible + LOCATION_LIST_VISIBLE_ROWS) {
        dialog.first_visible = *selected + 1 - (LOCATION_LIST_VISIBLE_ROWS - 1);
      }
      return;
    case sc::UP:
      if (!selected || *selected == 0) return;
      select_location(dialog, location_list, *selected - 1);
      // Going up, the new entry becomes the top row once it passes above it: with the first
      // visible row at 3, moving from 3 to 2 scrolls to 2.
      if (*selected - 1 < dialog.first_visible) dialog.first_visible = *selected - 1;
      return;
    default: return;
  }
}

}  // namespace

// The context menu and the menu bar are not counted, as their handlers let pointer motion through
// to what lies behind.
bool blocking_overlay_open(const Overlays& overlays) noexcept {
  return overlays.tour.active || overlays.palette.open || overlays.modal.open;
}

std::size_t field_caret_at(render::Renderer* renderer, const editor::TextField& field, float x) {
  // Without a renderer no text can be measured, so the caret goes to the start.
  if (renderer == nullptr) return 0;
  const std::uint8_t slot = field.font_slot;
  // The text is measured in the field's own font slot, since widths from another font would put
  // the caret between the wrong letters.
  return runner::text_field_caret_at(field, x,
                  [renderer, slot](std::string_view part) { return render::measure_text(*renderer, slot, part); });
}

bool handle_tour_event(App& app, const InputEvent& event) {
  TourState& tour = app.overlays.tour;
  if (!tour.active) return false;
  // Each key press ends here, also one that does nothing, so no shortcut works behind the tour.
  if (const std::optional<std::uint32_t> scancode = key_down_scancode(event)) {
    if (*scancode == sc::ESCAPE) end_tour(tour);
    if (*scancode == sc::RIGHT || *scancode == sc::RETURN) tour_next(tour);
    if (*scancode == sc::LEFT) tour_back(tour);
    return true;
  }
  // Releases, typed text and the other kinds are swallowed without effect.
  if (!is_press(event) && event.kind != platform::EVENT_MOUSE_MOTION) return true;
  // A press acts on the button under it, not on the last hover: a step change clears the
  // hover, and the next press may come without the pointer moving.
  const auto [x, y] = pointer_of(event);
  // The layout is renewed before the test because a key may have changed the step since the last
  // frame.
  lay_out_views(app);
  const std::optional<TourButton> under = tour_button_at(tour.layout, x, y);
  if (is_press(event)) {
    if (under) act_on_tour_button(tour, *under);
    return true;
  }
  tour.hovered = under;
  return true;
}

bool handle_palette_event(App& app, const InputEvent& event) {
  PaletteState& palette = app.overlays.palette;
  if (!palette.open) return false;
  // The results may have changed since the last frame: the pointer reads the rows the
  // next frame draws.
  if (is_motion_or_button(event)) lay_out_views(app);
  const ui::PaletteLayout& layout = app.workbench.layouts.palette;
  switch (event.kind) {
    case platform::EVENT_MOUSE_MOTION: {
      const auto [x, y] = pointer_of(event);
      // Off the rows the selection stays, so one made with the arrow keys is not lost when the
      // pointer moves away.
      if (std::optional<std::size_t> row = palette_row_at(layout, x, y)) palette.selected = *row;
      break;
    }
    case platform::EVENT_MOUSE_BUTTON_DOWN: {
      const auto [x, y] = pointer_of(event);
      if (std::optional<std::size_t> row = palette_row_at(layout, x, y)) {
        // The row is selected first because `palette_accept` is given no row of its own. A press
        // inside the palette but off its rows does nothing, and one outside closes it.
        palette.selected = *row;
        palette_accept(app);
      } else if (!inside_palette(layout, x, y)) {
        close_palette(palette);
      }
      break;
    }
    case platform::EVENT_TEXT_INPUT:
      editor::text_field_insert_text(palette.query, event.payload.text.text);
      // Typed text refilters at once, so an Enter that follows picks from results for the new
      // query.
      fuzzy_filter(palette);
      break;
    case platform::EVENT_KEY_DOWN:
      if (event.payload.key.scancode) palette_key(app, event.payload.key, *event.payload.key.scancode);
      break;
    default: break;
  }
  return true;
}

bool handle_modal_event(App& app, const InputEvent& event) {
  if (!app.overlays.modal.open) return false;
  // The dialog may have opened or the window changed since the last frame: the pointer
  // reads the layout the next frame draws.
  lay_out_views(app);
  const WindowSize window = window_size(app.chrome);
  // Stays false unless the style's function finds something to click, so the pointer falls back to
  // the arrow elsewhere in the dialog.
  bool hand = false;
  switch (app.overlays.modal.style) {
    case ModalStyle::about: modal_about(app.overlays.modal, app.workbench.layouts.dialog, event, hand); break;
    case ModalStyle::message: modal_message(app.overlays.modal, app.workbench, event, window, hand); break;
    case ModalStyle::prompt:
      modal_prompt(app.editor_pane.editor, app.overlays.modal, app.renderer.get(), app.workbench, event, window, hand);
      break;
    case ModalStyle::row_list: modal_row_list(app.overlays.modal, app.workbench, event, hand); break;
    case ModalStyle::location_list:
      modal_location_list(app.overlays.modal, app.project.location_list, app.workbench.layouts.dialog, event, hand);
      break;
  }
  // The pointer's shape follows what lies under it; a key leaves it as it was.
  if (is_motion_or_button(event)) set_pointer(app.input, hand && app.overlays.modal.open);
  return true;
}

bool handle_context_menu_event(App& app, const InputEvent& event) {
  ContextMenu& menu = app.overlays.context_menu;
  if (!menu.open) return false;
  lay_out_views(app);
  const ui::MenuLayout& layout = app.workbench.layouts.menus;
  render::Renderer* renderer = app.renderer.get();
  if (is_press(event)) {
    const auto [x, y] = pointer_of(event);
    // Where a popup that opened after the menu covers it, the press is not the menu's:
    // the menu closes as for a press outside it.
    if (newer_popup_holds(app.overlays.popups, app.workbench.layouts, Popup::context_menu, x, y)) {
      // The menu gives way but the press is not used up, so the popup on top can still get it.
      close_context_menu(menu);
      return false;
    }
    const MenuClick click = context_menu_click(menu, renderer, layout, x, y);
    if (click.handler) click.handler(app);
    // The click itself says whether the press goes on to what lies behind, and a handler may have
    // run in either case.
    return !click.pass_through;
  }
  if (event.kind == platform::EVENT_MOUSE_MOTION) {
    const auto [x, y] = pointer_of(event);
    if (newer_popup_holds(app.overlays.popups, app.workbench.layouts, Popup::context_menu, x, y)) {
      menu.hovered_item.reset();
    } else {
      context_menu_hover(menu, renderer, layout, x, y);
    }
    // Motion is never used up, so what lies behind keeps its hover up to date.
    return false;
  }
  // An open menu holds the keyboard: Escape closes it, and no key or typed text reaches
  // what lies behind it.
  if (key_down_scancode(event) == sc::ESCAPE) close_context_menu(menu);
  // Decided by the event's kind and not by whether the menu is still open, so the Escape that
  // closed it goes no further. Other pointer events pass.
  return is_keyboard(event);
}

bool handle_menu_bar_event(App& app, const InputEvent& event) {
  MenuBarState& menu_bar = app.overlays.menu_bar;
  render::Renderer* renderer = app.renderer.get();
  // Runs with no menu open too, because hover and presses on the bar itself are handled below.
  lay_out_views(app);
  const ui::MenuLayout& layout = app.workbench.layouts.menus;
  // Only an open menu takes the keyboard; otherwise keys pass on untouched.
  if (menu_bar.open_menu && is_keyboard(event)) {
    // Resetting the whole state drops the hovered item together with the open menu, so neither
    // outlives the other.
    if (key_down_scancode(event) == sc::ESCAPE) menu_bar = MenuBarState{};
    return true;
  }
  if (event.kind == platform::EVENT_MOUSE_MOTION) {
    const auto [x, y] = pointer_of(event);
    if (newer_popup_holds(app.overlays.popups, app.workbench.layouts, Popup::dropdown, x, y)) {
      menu_bar.hovered_item.reset();
    } else {
      menu_bar_hover(menu_bar, renderer, layout, x, y);
    }
    return false;
  }
  // Other buttons pass through and leave an open menu as it is.
  if (is_press(event) && (event.payload.button.button == 1 || event.payload.button.button == 2)) {
    const auto [x, y] = pointer_of(event);
    // A press on a popup that opened after the dropdown and covers it closes the menu, as
    // a press beside the dropdown does, and chooses nothing.
    if (menu_bar.open_menu && newer_popup_holds(app.overlays.popups, app.workbench.layouts, Popup::dropdown, x, y)) {
      // Unlike the context menu, which lets such a press go on, the dropdown uses it up: the popup
      // on top stays as it is until the next press.
      menu_bar = MenuBarState{};
      return true;
    }
    const MenuClick click = menu_bar_click(menu_bar, renderer, layout, x, y);
    if (click.handler) click.handler(app);
    return !click.pass_through;
  }
  return false;
}

}  // namespace bh::app
