#pragma once
// What the interface keeps between frames besides the records it draws: the pointer state
// the event handler writes for the next frame, and what the drawing records for the event
// handler's hit tests (the editor pane's sticky rows, minimap and status regions), and
// the settings page's editing record. The App holds one.

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/chrome.h"
#include "ui/editor_pane.h"
#include "ui/popups.h"
#include "ui/right_panel.h"
#include "ui/settings_layout.h"
#include "ui/settings_page.h"
#include "ui/shortcut_helper.h"
#include "ui/sidebar.h"
#include "ui/welcome.h"
#include "ui/window_bars.h"

namespace bh::ui {

// What the frame laid out for the views it draws, kept so the drawing, the click and
// hover tests and the tooltips all read the same rectangles. The derived-state step fills
// it before a frame is drawn, and the pointer handler before it tests a point, so a click
// lands on what the next frame shows. The editor pane's is laid out after the pane is
// prepared (lay_out_editor_pane), since its rows and sticky headers follow the text.
struct ViewLayouts {
  ActivityBarLayout left_bar;
  ActivityBarLayout right_bar;
  SidebarLayout sidebar;
  FileTreeRows file_tree;  // at the tree's scroll (a stand-in line without the interface font)
  SearchResultsLayout search_results;
  // The right-hand views, each scrolled by its own scroll.
  TestViewLayout test_view;
  StateBarLayout state_bar;    // while the State panel's record exists
  StateRowsLayout state_rows;  // likewise
  FlowScopeTabs flow_scope;
  FlowGraphLayout flow_graph;
  LocaleViewLayout locale;
  StoryToolbarLayout story_toolbar;  // while a story view exists
  StoryViewLayout story;             // its transcript, while the Story view shows (the wrap width kept)
  TabStripLayout tab_strip;
  WelcomeLayout welcome;  // hit only while the editor area shows it
  FindBarLayout find_bar;
  PaneGeometry editor_pane;  // while a tab is shown, at the scroll the frame draws
  DialogLayout dialog;  // while a dialog is open
  PaletteLayout palette;  // while the palette is open
  MenuLayout menus;
  SettingsLayout settings;  // while the settings page is open
  // The diagnostic peek and the hover popup while they are on screen.
  std::optional<geometry::Rect> diagnostic_peek;
  std::optional<geometry::Rect> hover_popup;
};

struct WorkbenchState {
  ViewLayouts layouts;
  EditorPaneState editor_pane;
  TabStripState tab_strip;
  std::optional<std::uint8_t> activity_hover;  // the activity bar item under the pointer
  SearchViewHover search_hover;
  FileTreeHover tree_hover;
  // The welcome screen's start button under the pointer; the cards' hover is the recent
  // list's own.
  WelcomeTarget welcome_button = WelcomeTarget::none;
  Tooltip tooltip;
  // The right-hand panel: the story's scroll towards the transcript's end and what the
  // transcript's rows measured, the pointer states of the test, state and locale views.
  StoryScroll story_scroll;
  TranscriptCache transcript;
  TestViewState test_view;
  StateViewState state_view;
  LocaleButtonStates locale_buttons{};
  // The shortcut helper's rows as its last build left them (shown while not empty).
  std::vector<HelperEntry> helper_entries;
  // The settings page's editing record while it is open (and after, until it opens again).
  SettingsPanel settings;
  DrawRecorder* recorder = nullptr;  // tests only: watches the frame's text runs
};

}  // namespace bh::ui
