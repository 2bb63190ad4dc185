#pragma once
// The right-hand side of the window: the narrow activity bar of the five story tools and,
// when it is open, the right-hand panel showing one of them (the story player, the test
// runs, the state inspector, the flow graph, the localization status). Each view is laid
// out once a frame from its own record (the story runner's and the localization's) into
// the record the drawing, the clicks and the hover read, and reports its content height,
// from which the panel draws its one scrollbar; the event handler computes the same
// heights when it scrolls.
//
// Every view is handed the panel's content rectangle (the panel less its border) and
// draws under a clip of that rectangle; each keeps a scroll of its own, and what scrolls
// is clipped again below the view's header and the toolbar rows in it, so a scrolled row
// never covers a control. Main thread only.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "geometry/geometry.h"
#include "geometry/panel_header.h"
#include "localization/locale_status.h"
#include "project/workspace_file.h"
#include "render/icons.h"
#include "runner/flow_graph_panel.h"
#include "runner/state_panel.h"
#include "ui/state_view_layout.h"
#include "runner/story_toolbar.h"
#include "runner/story_view.h"
#include "runner/test_panel.h"
#include "ui/draw_context.h"
#include "ui/flow_graph_layout.h"
#include "ui/locale_view_layout.h"
#include "ui/story_toolbar_layout.h"
#include "ui/test_view_layout.h"
#include "ui/text_layout.h"
#include "ui/widgets.h"
#include "ui/window_bars.h"

namespace bh::ui {

// The right activity bar's items from the top: the view each opens, the id the hover word
// stores, its icon and its tooltip.
struct RightActivityItem {
  project::RightPanelView view;
  std::uint8_t id;
  std::uint8_t icon;
  std::string_view title;
};
inline constexpr RightActivityItem RIGHT_ACTIVITY_ITEMS[5] = {
    {project::RightPanelView::story, 4, render::icon_play, "Story"},
    {project::RightPanelView::test_view, 5, render::icon_flask, "Test"},
    {project::RightPanelView::state, 6, render::icon_drive, "State"},
    {project::RightPanelView::flow_graph, 8, render::icon_route, "Flow Graph"},
    {project::RightPanelView::locale, 9, render::icon_translate, "Locale"},
};
// The bar along the window's right edge between the menu and status bars; an item is
// hit on its icon square.
ActivityBarLayout right_activity_bar_layout(float window_width, float window_height) noexcept;

struct RightActivityBarState {
  bool project_open = false;
  bool panel_shown = false;
  project::RightPanelView view = project::RightPanelView::story;
  std::optional<std::uint8_t> hover;  // the item id under the pointer (low 4 bits)
  bool ctrl_held = false;             // with Ctrl and Alt held the items show their digits
  bool alt_held = false;
};
void draw_right_activity_bar(const DrawContext& ctx, const RightActivityBarState& state,
                               const ActivityBarLayout& layout);

// The header bar every view draws first, from the content's top, with its divider; a view
// whose controls take more rows than the bar has draws it taller.
using geometry::PANEL_HEADER_HEIGHT;
void draw_panel_header(const DrawContext& ctx, const geometry::Rect& content, float height = PANEL_HEADER_HEIGHT);
// The part of a view's content rectangle below `top`: where what the view scrolls shows.
inline geometry::Rect content_below(const geometry::Rect& content, float top) noexcept {
  return {content.x, top, content.width, content.y + content.height - top};
}

// ---- Story view ----

// What the transcript's height and drawing learn from breaking each entry into rows,
// kept between frames: an entry's rows change only with its text, its answer and the
// wrap width, and a long transcript would otherwise be measured twice a frame.
struct TranscriptCache {
  struct Entry {
    std::size_t key = 0;  // of the entry's kind, texts and answer
    float height = 0;     // including the half line after it
  };
  float wrap = -1;
  const void* atlas = nullptr;
  std::uint64_t atlas_revision = 0;  // the atlas's glyphs the heights were measured with
  float line_height = 0;
  std::vector<Entry> entries;
  std::vector<float> tops;  // the running top of each entry from the transcript's start
};

// The content height of the transcript at wrap width `wrap`: 48, then per entry its rows
// and gaps, a line more once the story stopped, and 12; 0 without either font. The cache,
// when given, is brought up to date and reused.
float story_transcript_height(const DrawContext& ctx, const runner::StoryView& view, float wrap,
                              TranscriptCache* cache = nullptr);

// The story's scroll towards the transcript's end: a request (the view's `follow`) starts
// following the lines as they show. While it follows, the target stands 70 % of a panel
// height above the bottom of the newest entry that has begun to fade in (the whole
// transcript's end once every entry has), taken again each frame and at the time the next
// entry begins; it follows until every entry has begun. Each frame moves the offset a
// tenth of the way to the target until it is within half a point, asking for the next
// frame meanwhile. While the story is not shown (the panel closed, or another view in it)
// the offset goes to the target at once. A request waits while the panel slides and while
// the transcript's wrap width `wrap` is not known yet (0: it was never shown). It runs
// before the views are laid out; the frames it asks for (through the context) are kept in
// `redraw` for the frame that draws the view.
struct StoryScroll {
  std::optional<float> target;
  bool following = false;  // entries of the followed request are still waiting for their turn
  NextFrame redraw;
};
enum class StoryPanelPlace : std::uint8_t { hidden, sliding, open };
void story_auto_scroll(const DrawContext& ctx, runner::StoryView& view, StoryScroll& scroll, float& offset,
                       float panel_height, float wrap, StoryPanelPlace place, TranscriptCache* cache = nullptr);
// The width the transcript wraps at in a content rectangle.
float story_wrap_width(const geometry::Rect& content) noexcept;

// The transcript as the frame lays it out, scrolled: the width it wraps at (kept from the
// last time it was laid out while the view does not show), where it begins, the entries
// that reach into the part below the header with their step in their batch's fade, and
// the choice buttons of the unanswered choice sets that have begun to show, as the
// clicks, the hover and the test driver take them. Nothing without either font.
struct StoryViewLayout {
  struct Shown {
    std::size_t index = 0;      // in the transcript
    float y = 0;                // the entry's top
    std::uint64_t stagger = 0;  // lines and choice sets of its batch before it (0 for a separator)
  };
  float wrap = 0;
  float origin = 0;
  std::vector<Shown> entries;
  std::vector<ChoiceButton> choices;
};
void lay_out_story_view(const DrawContext& ctx, const runner::StoryView& view, const geometry::Rect& content,
                        float scroll, TranscriptCache& cache, StoryViewLayout& layout);
// The story view: header with the bough (and the save below it), the toolbar row as the
// frame laid it out once a story was opened, and the transcript as laid out with its
// staggered fade-in.
void draw_story_view(const DrawContext& ctx, const runner::StoryView& view, const StoryToolbarLayout& toolbar,
                     const StoryViewLayout& layout, const geometry::Rect& content, const TranscriptCache& cache);
// The alpha of a transcript entry appended at `stamp` and `stagger` steps into its batch:
// none while it waits for its turn.
std::optional<float> transcript_fade(std::uint64_t stamp, std::uint64_t stagger, std::uint64_t now_ms) noexcept;

// ---- Test view ----

struct TestViewState {
  bool run_hovered = false;
};
// The geometry the drawing, the click handling and the content height share: the "Runs:"
// field and "Run Test" button scrolled with the content, and the header's bottom, above
// which the scrolled content is hidden.
struct TestViewLayout {
  TestPanelLayout controls;
  float content_top = 0;  // where the content begins, scrolled
  float body_top = 0;
  // The controls as the clicks and the hover take them: only their parts below the header.
  TestPanelLayout spans() const noexcept;
};
TestViewLayout test_view_layout(const DrawContext& ctx, const geometry::Rect& content, float scroll);
void draw_test_view(const DrawContext& ctx, const runner::TestPanel& panel, TestViewState state,
                      const TestViewLayout& layout, const geometry::Rect& content);
float test_view_height(const DrawContext& ctx, const runner::TestPanel& panel, const TestViewLayout& layout);

// ---- State view ----

// The save selector's drop-down and the two buttons, as the event handler keeps them.
struct StateViewState {
  ButtonState save = ButtonState::normal;
  ButtonState revert = ButtonState::normal;
  std::optional<std::uint64_t> hovered_row;  // the row whose value is under the pointer
  SelectorArrow hovered_arrow = SelectorArrow::none;
};
// The bar's controls measured in the interface font, and the rows below it scrolled by
// `scroll`: the records the frame keeps for the drawing, the panel's clicks and hover and
// the content height.
StateBarLayout state_view_layout(const DrawContext& ctx, const runner::StatePanel& panel,
                                         const geometry::Rect& content);
StateRowsLayout state_rows_view_layout(const DrawContext& ctx, const runner::StatePanel& panel,
                                               const StateBarLayout& bar, const geometry::Rect& content,
                                               float scroll);
// The header band as tall as the bar, the bar, the rows clipped below it, and the open
// picker over everything.
void draw_state_view(const DrawContext& ctx, const runner::StatePanel& panel, const StateViewState& state,
                       const StateBarLayout& bar, const StateRowsLayout& rows,
                       const geometry::Rect& content);
float state_view_height(const DrawContext& ctx, const runner::StatePanel& panel, const StateRowsLayout& rows,
                        const geometry::Rect& content);
// The badge text of a row and its colour slot.
struct StateBadge {
  std::string_view text;
  ThemeColor color = ThemeColor::syntax_comment;
};
StateBadge state_row_badge(const runner::StateRow& row) noexcept;

// ---- Flow graph view ----

// Draws the graph, zoomed and panned, culling every node and edge outside the content
// rectangle; returns the content height for the scrollbar.
// The scope tabs measured in the interface font, the record the frame keeps for their
// drawing and the pointer.
FlowScopeTabs flow_scope_layout(const DrawContext& ctx, const geometry::Rect& content);
// The graph's nodes as the frame lays them out for the drawing and the pointer: the
// content rectangle scrolled, and one box per node in it at the panel's zoom and pan
// (labels in the interface font, rows in the small one); no boxes without a graph.
struct FlowGraphLayout {
  geometry::Rect area;
  std::vector<FlowBox> boxes;
};
FlowGraphLayout flow_graph_layout(const DrawContext& ctx, const runner::FlowGraphPanel& panel,
                                  const geometry::Rect& content, float scroll);
float draw_flow_graph_view(const DrawContext& ctx, const runner::FlowGraphPanel& panel,
                                   const FlowScopeTabs& scope, const FlowGraphLayout& layout,
                                   const geometry::Rect& content);

// ---- Locale view ----

// The six buttons' states as the event handler keeps them (stamp IDs, export, generate,
// stamp all, export all, generate all); a button that cannot act is drawn disabled.
using LocaleButtonStates = std::array<ButtonState, 6>;
// Where the view's lines, dividers and buttons stand, scrolled, measured in the interface
// font: the record the frame keeps for the drawing, the pointer, the content height and
// the test driver. Without the font no button is live, since none is drawn.
struct LocaleViewLayout {
  LocalePanelButtons buttons;
  float body_top = 0;         // the header's bottom: what scrolls above it is hidden
  float info_top = 0;         // the first of the file's lines (or of the two without a file)
  float file_divider = 0;     // under the CSV line, above the file's buttons
  float project_divider = 0;  // above the "Project" heading and the project's buttons
  float status_top = 0;       // the divider above the last command's status, when it has one
  float detail_top = 0;       // the first line of its detail
  float height = 0;           // the content height, for the scrollbar
};
LocaleViewLayout locale_view_layout(const DrawContext& ctx, const localization::LocaleStatus& status,
                                    const geometry::Rect& content, float scroll);
// The command of the live button drawn under the point; none under the header.
std::optional<localization::PanelCommand> locale_view_hit(const LocaleViewLayout& layout, float x, float y) noexcept;
void draw_locale_view(const DrawContext& ctx, const localization::LocaleStatus& status,
                        const LocaleButtonStates& states, const LocaleViewLayout& layout,
                        const geometry::Rect& content);

}  // namespace bh::ui
