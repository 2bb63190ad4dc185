/*
 * Turns key events and ticks into the rows of the shortcut list. The shared ShortcutHelper holds a
 * state and the held modifiers; a change to either ends in build_shortcut_helper, which refills
 * the workbench's rows from them, or in hide_shortcut_helper, which empties the rows. Key events
 * drive the modifier listing and the tick drives the vim prefix listing. The modifier listing goes
 * first: while it is up, the tick in vim mode leaves the helper alone, and a Ctrl or Alt press
 * replaces a prefix listing.
 */
#include "app/overlays/shortcut_helper.h"

#include "app/app.h"
#include "app/loop/event_handler.h"
#include "config/actions.h"
#include "config/keys.h"
#include "config/settings.h"
#include "editor/vim_state.h"
#include "ui/shortcut_helper.h"

namespace bh::app {
namespace {

enum class Modifier : std::uint8_t { none, ctrl, shift, alt };

// The left and right keys of a pair are one modifier here.
Modifier modifier_of(std::uint32_t scancode) noexcept {
  using namespace config::scancode;
  if (scancode == LEFT_CTRL || scancode == RIGHT_CTRL) return Modifier::ctrl;
  if (scancode == LEFT_SHIFT || scancode == RIGHT_SHIFT) return Modifier::shift;
  if (scancode == LEFT_ALT || scancode == RIGHT_ALT) return Modifier::alt;
  return Modifier::none;
}

void rebuild_or_hide(PanelChrome& chrome, EditorPane& pane, InputState& input, Overlays& overlays,
                     ui::WorkbenchState& workbench, bool keep) {
  if (keep) {
    build_shortcut_helper(chrome, pane, input, overlays, workbench);
  } else {
    hide_shortcut_helper(overlays.shortcut_helper, workbench);
  }
}

// Ctrl and Alt open the listing from any state, while Shift and ordinary keys only act on one that
// is already up. The scancode is dereferenced without a test, so the caller must have checked that
// the event carries one.
void key_down(PanelChrome& chrome, EditorPane& pane, InputState& input, Overlays& overlays,
              ui::WorkbenchState& workbench, const platform::KeyEvent& key) {
  ShortcutHelper& helper = overlays.shortcut_helper;
  const config::KeyModifiers& held = key.modifiers;
  switch (modifier_of(*key.scancode)) {
    case Modifier::ctrl:
      helper.state = HelperState::modifiers;
      helper.ctrl_held = true;
      // Alt and Shift are taken from the event and not from the helper's own flags, so a Shift
      // that went down before Ctrl, which the Shift case ignores while nothing is listed, is still
      // counted.
      helper.alt_held = held.alt();
      helper.shift_held = held.shift();
      build_shortcut_helper(chrome, pane, input, overlays, workbench);
      return;
    case Modifier::shift:
      // Shift alone never opens the list, so plain capital letters do not bring it up.
      if (helper.state != HelperState::modifiers) return;
      helper.shift_held = true;
      build_shortcut_helper(chrome, pane, input, overlays, workbench);
      return;
    case Modifier::alt:
      // Ctrl keeps its state, so Ctrl then Alt lists the Ctrl+Alt chords; the GUI keys
      // are read only here, from the state the press came with.
      helper.state = HelperState::modifiers;
      helper.alt_held = true;
      helper.shift_held = held.shift();
      helper.gui_held = held.gui();
      build_shortcut_helper(chrome, pane, input, overlays, workbench);
      return;
    case Modifier::none:
      if (helper.state != HelperState::modifiers) return;
      // An ordinary key closes a listing that no Ctrl, Alt or GUI key supports any more. Shift is
      // left out because it cannot keep the list up by itself.
      rebuild_or_hide(chrome, pane, input, overlays, workbench, helper.ctrl_held || helper.gui_held || helper.alt_held);
      return;
  }
}

void key_up(PanelChrome& chrome, EditorPane& pane, InputState& input, Overlays& overlays, ui::WorkbenchState& workbench,
            const platform::KeyEvent& key) {
  ShortcutHelper& helper = overlays.shortcut_helper;
  // The flags below are cleared in every state, but rows are touched only while modifiers are
  // listed; a release must not disturb a vim prefix listing.
  const bool tracking = helper.state == HelperState::modifiers;
  switch (modifier_of(*key.scancode)) {
    case Modifier::ctrl:
      helper.ctrl_held = false;
      // With Ctrl and Alt both down, letting go of Ctrl leaves alt_held true, so the list is
      // rebuilt for Alt alone; letting go of Alt as well then hides it.
      if (tracking) rebuild_or_hide(chrome, pane, input, overlays, workbench, helper.gui_held || helper.alt_held);
      return;
    case Modifier::shift:
      helper.shift_held = false;
      if (tracking) build_shortcut_helper(chrome, pane, input, overlays, workbench);
      return;
    case Modifier::alt:
      helper.alt_held = false;
      if (tracking) rebuild_or_hide(chrome, pane, input, overlays, workbench, helper.ctrl_held || helper.gui_held);
      return;
    case Modifier::none: return;
  }
}

// The vim key whose continuations the helper lists: a register after '"', the g prefix,
// an indent or dedent, or an operator.
std::optional<char> pending_prefix_char(const editor::VimState& vim) noexcept {
  // The order decides when several are pending: with both an operator and g set, the answer is
  // 'g', the narrower prefix.
  if (vim.pending_char == editor::VimPendingChar::register_name) return '"';
  if (vim.g_pending) return 'g';
  if (vim.shift_pending == editor::VimShiftPending::indent) return '>';
  if (vim.shift_pending == editor::VimShiftPending::dedent) return '<';
  if (vim.pending_operator) {
    switch (*vim.pending_operator) {
      case config::VimOperator::del: return 'd';
      case config::VimOperator::change: return 'c';
      case config::VimOperator::yank: return 'y';
    }
  }
  // Also reached when only a user mapping is half typed; the listing then depends on the typed
  // chords alone.
  return std::nullopt;
}

// Wider than pending_prefix_char: the typed keys of an unfinished mapping count too, although they
// have no single prefix character.
bool vim_prefix_pending(const editor::EditorView& view) noexcept {
  const editor::VimState& vim = view.vim;
  return vim.pending_char == editor::VimPendingChar::register_name || vim.g_pending ||
         vim.shift_pending != editor::VimShiftPending::none || vim.pending_operator.has_value() ||
         view.mapping_prefix.count > 0;
}

}  // namespace

void build_shortcut_helper(PanelChrome& chrome, EditorPane& pane, InputState& input, Overlays& overlays, ui::WorkbenchState& workbench) {
  ShortcutHelper& helper = overlays.shortcut_helper;
  std::vector<ui::HelperEntry>& entries = workbench.helper_entries;
  // The state alone decides whether the helper shows; a rebuild in the hidden state clears the
  // rows and leaves it hidden.
  helper.shown = helper.state != HelperState::hidden;
  entries.clear();
  const editor::VimState& vim = pane.editor.vim;
  // Null when vim mode is off for this editor or its keymap is not set up yet; both kinds of
  // listing are handed the same pointer.
  const config::VimKeymap* keymap = pane.editor.vim_enabled() && vim.keymap.initialized ? &vim.keymap : nullptr;
  if (helper.state == HelperState::modifiers) {
    ui::HelperModifiers held;
    held.ctrl = helper.ctrl_held;
    held.alt = helper.alt_held;
    held.shift = helper.shift_held;
    held.gui = helper.gui_held;
    held.focus = hotkey_focus(chrome.right_panel_view, input.keyboard_focus);
    using project::RightPanelView;
    using project::SidebarView;
    // A panel counts as shown only when its side is open and that view is the chosen one; a closed
    // side still remembers its last view.
    const auto side = [&](SidebarView view) { return chrome.sidebar_open && chrome.sidebar_view == view; };
    const auto right = [&](RightPanelView view) { return chrome.story_panel_open && chrome.right_panel_view == view; };
    // The slots are positional, four sidebar views and then three right-hand ones, so a new entry
    // has to keep this order.
    held.panel_shown = {side(SidebarView::files),      side(SidebarView::actors),     side(SidebarView::locations),
                        side(SidebarView::search),     right(RightPanelView::story), right(RightPanelView::test_view),
                        right(RightPanelView::locale)};
    held.keymap = keymap;
    entries = ui::modifier_helper_entries(held);
  } else if (helper.state == HelperState::vim_prefix) {
    // The chords of the unfinished mapping in the order they were typed; empty when only a
    // built-in prefix such as g is pending.
    std::vector<config::KeyChord> typed;
    for (std::uint8_t i = 0; i < pane.editor.mapping_prefix.count; ++i) {
      typed.push_back(pane.editor.mapping_prefix.keys[i].chord);
    }
    ui::HelperPrefix pending;
    pending.prefix = pending_prefix_char(vim);
    pending.keymap = keymap;
    pending.typed = typed;
    pending.mode_mask = editor::vim_mode_mask(vim.mode);
    entries = ui::prefix_helper_entries(pending);
  }
  ui::sort_helper_entries(entries);
}

// The held flags stay as they are, since the keys may still be down. A later rebuild cannot bring
// the list back from them alone, because the state is hidden by then.
void hide_shortcut_helper(ShortcutHelper& shortcut_helper, ui::WorkbenchState& workbench) noexcept {
  shortcut_helper.shown = false;
  shortcut_helper.state = HelperState::hidden;
  workbench.helper_entries.clear();
}

void track_shortcut_helper(PanelChrome& chrome, EditorPane& pane, InputState& input, Overlays& overlays,
                           ui::WorkbenchState& workbench, const platform::InputEvent& event, bool overlay_open) {
  const bool key = event.kind == platform::EVENT_KEY_DOWN || event.kind == platform::EVENT_KEY_UP;
  if (!key && event.kind != platform::EVENT_WINDOW_FOCUS_LOST) return;
  ShortcutHelper& helper = overlays.shortcut_helper;
  // There is no return here: the event still goes on to the key handling, so a release made under
  // an open overlay clears its flag.
  if (overlay_open) hide_shortcut_helper(overlays.shortcut_helper, workbench);
  if (event.kind == platform::EVENT_WINDOW_FOCUS_LOST) {
    // The keys let go while another window had them never reach this one.
    hide_shortcut_helper(overlays.shortcut_helper, workbench);
    // Hiding keeps the held flags, so they are reset here as well; otherwise a Ctrl released
    // elsewhere would still count as held.
    helper = ShortcutHelper{};
    return;
  }
  const platform::KeyEvent& key_event = event.payload.key;
  // Both handlers below dereference the scancode, so an event without one stops here.
  if (!key_event.scancode) return;
  if (event.kind == platform::EVENT_KEY_UP) {
    key_up(chrome, pane, input, overlays, workbench, key_event);
    return;
  }
  // A held key repeats its press; without this test each repeat would rebuild or hide the list
  // again.
  if (!key_event.repeat) key_down(chrome, pane, input, overlays, workbench, key_event);
}

void refresh_shortcut_helper_after_command(PanelChrome& chrome, EditorPane& pane, InputState& input, Overlays& overlays,
                                           ui::WorkbenchState& workbench) {
  if (!config::live_settings().shortcut_helper_enabled) return;
  const ShortcutHelper& helper = overlays.shortcut_helper;
  rebuild_or_hide(chrome, pane, input, overlays, workbench, helper.ctrl_held || helper.gui_held || helper.alt_held);
}

void tick_shortcut_helper(PanelChrome& chrome, EditorPane& pane, InputState& input, Overlays& overlays, ui::WorkbenchState& workbench) {
  const config::LiveSettings& live = config::live_settings();
  if (!live.shortcut_helper_enabled) return;
  ShortcutHelper& helper = overlays.shortcut_helper;
  if (!live.vim_mode_enabled) {
    if (helper.state == HelperState::vim_prefix) hide_shortcut_helper(overlays.shortcut_helper, workbench);
    return;
  }
  // A prefix may be pending while Ctrl is held; the modifier listing stays until the key handling
  // ends it, and a later tick then picks the prefix up.
  if (helper.state == HelperState::modifiers) return;
  if (vim_prefix_pending(pane.editor)) {
    // Runs on every tick while a prefix is pending, not just on the first, so the rows follow each
    // further key of a mapping.
    helper.state = HelperState::vim_prefix;
    build_shortcut_helper(chrome, pane, input, overlays, workbench);
  } else if (helper.state == HelperState::vim_prefix) {
    hide_shortcut_helper(overlays.shortcut_helper, workbench);
  }
}

}  // namespace bh::app
