#pragma once
// The hover popup over a word of a `.vesk` document: the type of a variable, the signature
// of a function, the values of an enum, the fields and methods of a class, the line a
// divert leads to, or, for a word the spell checker marked, the word and a few
// corrections.
//
// The application asks `hover_content` on every mouse motion over the editor (with the
// text position under the mouse) and hands the result to `show_hover`, or calls
// `hover_lost` when there is none; the tick's `advance_hover` turns a pending popup into a
// shown one after a rest of 500 ms, with a 150 ms fade, and fades it out once the mouse
// left the word. The interface draws `HoverInfo`: its lines beside `box`, with the fade
// timer's value as opacity while it exists.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/diagnostics.h"
#include "geometry/geometry.h"
#include "analysis/spelling.h"
#include "analysis/symbol_index.h"
#include "editor/animation_timers.h"

namespace bh::analysis {

inline constexpr std::int64_t HOVER_DELAY_MS = 500;
inline constexpr float HOVER_FADE_MS = 150.0f;
// Items of a list shown before the rest are only counted.
inline constexpr std::size_t HOVER_LIST_ITEMS = 6;

enum class HoverStyle : std::uint8_t { normal = 0, heading = 1, secondary = 2 };

struct HoverLine {
  std::string text;
  HoverStyle style = HoverStyle::normal;
  friend bool operator==(const HoverLine&, const HoverLine&) = default;
};

// What the popup describes; `spelling` is a word the spell checker marked.
enum class HoverKind : std::uint8_t { variable = 0, function = 1, class_ = 2, enum_ = 3, divert_target = 4, spelling = 5 };

// The hovered word: its 0-based line and byte columns [first, end).
struct HoverAnchor {
  std::uint64_t line = 0;
  std::uint64_t first_column = 0;
  std::uint64_t end_column = 0;
  friend bool operator==(const HoverAnchor&, const HoverAnchor&) = default;
};

// The word's box on screen is a geometry::Rect, in pixels: left, top, width (at least one
// character) and the line height.

struct HoverContent {
  std::vector<HoverLine> lines;
  HoverKind kind = HoverKind::variable;
  HoverAnchor anchor;
};

enum class HoverState : std::uint8_t { hidden = 0, pending = 1, shown = 2, fading_out = 3 };

struct HoverInfo {
  std::vector<HoverLine> lines;  // empty while hidden
  HoverKind kind = HoverKind::variable;
  HoverAnchor anchor;
  std::int64_t set_time_ms = 0;  // when the content was last set while hidden or pending
  geometry::Rect box;
  std::optional<std::uint32_t> fade_timer;
  HoverState state = HoverState::hidden;
  bool lost = false;  // the mouse left every word; the tick consumes it
};

// Where the analysis looks. Any may be null: no index yet, no project.
struct HoverSources {
  const SymbolIndex* index = nullptr;
  const Diagnostics* diagnostics = nullptr;
  SpellSets* spelling = nullptr;
};

// The popup for the text position (0-based line, byte column) of `path`, whose line reads
// `line_text`; none when there is nothing to tell there.
std::optional<HoverContent> hover_content(const HoverSources& sources, std::string_view path,
                                          std::string_view line_text, std::uint64_t line, std::uint64_t column);

// "  " and the text.
std::string indent_text(std::string_view text);
// Up to six items as indented lines, then "  ... N more" for the rest.
void hover_list_lines(std::vector<HoverLine>& lines, const std::vector<std::string>& items);

// The editor's layout as the popup's box needs it.
struct HoverGeometry {
  float text_area_left = 0;
  float text_top = 0;  // the top of the text, below the tab strip and the find bar
  float char_advance = 0;
  float line_height = 0;
  float scroll_offset = 0;      // pixels scrolled
  std::uint64_t screen_row = 0;  // the row the line occupies, folding and wrapping included
  std::uint64_t document_lines = 0;
  bool line_numbers = true;  // false in the mode whose gutter carries no line numbers
  unsigned tab_width = 4;
};

// The word's box: left of the text area + 10 + the gutter (7 characters below 10,000
// lines, else the digits of the line count + 3; 4 without line numbers) + the line's text
// before the word, where a tab counts `tab_width` advances and any other character one.
geometry::Rect hover_box(const HoverGeometry& geometry, std::string_view line_text, std::uint64_t first_column,
                         std::uint64_t end_column);

// Places new content: a hidden popup becomes pending; a pending or shown one takes content
// for another word (pending restarts its wait), and drops it for the same word; a fading
// one takes it and shows again. The box is updated in every case.
void show_hover(HoverInfo& hover, HoverContent content, geometry::Rect box, std::int64_t now_ms,
                editor::AnimationTimers& timers);
// No content under the mouse.
inline void hover_lost(HoverInfo& hover) noexcept { hover.lost = true; }
// The tick's share: a lost popup hides at once while pending and fades out while shown; a
// pending one is shown once it has waited 500 ms; a faded one is hidden and its lines
// freed.
void advance_hover(HoverInfo& hover, std::int64_t now_ms, editor::AnimationTimers& timers);
// Hides the popup at once (a project closes, a document is shown).
void reset_hover(HoverInfo& hover, editor::AnimationTimers& timers);

}  // namespace bh::analysis
