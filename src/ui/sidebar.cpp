/*
 * Computes where the sidebar's search results and file tree rows stand, finds the row under a
 * point, and draws both views. Geometry comes first: `sidebar_layout` places the controls, while
 * `lay_out_search_results` and `file_tree_rows` turn scroll and line height into rows. Drawing and
 * hit-testing then read those same results, so a click lands on the row that was drawn as long as
 * both get the same layout. Nothing is kept here between calls; scroll, selection, hover and drag
 * state come in from the caller. The layouts must be rebuilt after scrolling, resizing or a change
 * of rows.
 */
#include "ui/sidebar.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "render/icons.h"
#include "ui/widgets.h"

namespace bh::ui {
namespace {

constexpr std::uint8_t UI = render::SLOT_UI;

// Draws one match row's text in three runs: before the hit, the hit over its box, after.
void draw_match_text(const DrawContext& ctx, std::string_view text, const project::SearchMatch& match, float x,
                       float y, float l1) {
  const render::Color plain = ctx.color(ThemeColor::file_tree_file_text);
  // A hit that starts at or past the end of the text gets no box. This also covers an empty text,
  // where even column 0 is past the end.
  if (match.column >= text.size()) return draw_text_run(ctx, UI, text, x, y, plain);
  const std::size_t start = static_cast<std::size_t>(match.column);
  // The end is cut to the text, so a hit at column 8 of length 5 in a 10-byte text covers bytes 8
  // and 9.
  const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(match.column + match.length, text.size()));
  const std::string_view before = text.substr(0, start), hit = text.substr(start, end - start);
  draw_text_run(ctx, UI, before, x, y, plain);
  // The box starts where the measured text before the hit ends, so the three runs join up without
  // gaps.
  const float hit_x = x + text_width(ctx, UI, before);
  const float hit_width = text_width(ctx, UI, hit);
  fill_rect(ctx, hit_x, y, hit_width, l1, 0.55f, ctx.color(ThemeColor::find_bar_match_border, 0.4f));
  draw_text_run(ctx, UI, hit, hit_x, y, ctx.color(ThemeColor::find_bar_text));
  return draw_text_run(ctx, UI, text.substr(end), hit_x + hit_width, y, plain);
}

// For each level d below the row's depth, whether a guide runs through the row: the first
// later row at depth d or less is exactly at depth d. One walk forward answers every level.
void guide_levels(std::span<const project::FileTreeEntry> rows, std::size_t row, std::vector<bool>& levels) {
  const std::uint16_t depth = rows[row].depth;
  // The vector is reused from row to row, so old levels are cleared here; a row at depth 0 gets an
  // empty one.
  levels.assign(depth, false);
  std::uint16_t lowest = depth;  // the smallest depth met so far after the row
  // Once a row of depth 0 is met every level has its answer, and the walk stops.
  for (std::size_t j = row + 1; j < rows.size() && lowest > 0; ++j) {
    const std::uint16_t d = rows[j].depth;
    // A row this deep settles no level that is still open.
    if (d >= lowest) continue;
    // Levels d .. lowest - 1 first meet a row of depth at most themselves here.
    levels[d] = true;
    lowest = d;
  }
}

// The band across the top of a view that holds its controls, `height` tall with its border
// line at the bottom.
void draw_view_toolbar(const DrawContext& ctx, float x0, float y0, float w, float height) {
  fill_rect(ctx, x0, y0 - 1, w, height + 1, 0.8f, ctx.color(ThemeColor::file_tree_toolbar_bg));
  return fill_rect(ctx, x0, y0 + height - 2, w, 1, 0.9f, ctx.color(ThemeColor::file_tree_toolbar_border));
}

// The tree's status line in a band at its foot, over the rows it covers; nothing while
// the status is empty.
void draw_tree_status(const DrawContext& ctx, std::string_view status, const geometry::Rect& inner) {
  if (status.empty()) return;
  const float l1 = ctx.line_height(UI);
  const auto x0 = inner.x, w = inner.width;
  // With a line height of 20 and the foot at 600 the band runs from 556 to 592, leaving 8 points
  // free below it.
  const float band = static_cast<float>(inner.y + inner.height) - l1 - 24;
  fill_rect(ctx, x0, band, w, l1 + 16, 1.5f, ctx.color(ThemeColor::panel_bg));
  fill_rect(ctx, x0, band, w, 1, 1.6f, ctx.color(ThemeColor::file_tree_dir_text, 0.4f));
  return draw_text_run(ctx, UI, status, x0 + 8, band + 8, ctx.color(ThemeColor::file_tree_dir_text));
}

}  // namespace

// Walks the files from top to bottom with a running position and stores rows only where they touch
// the visible band. Matches outside it cost nothing, but each file is still stepped over because
// the content height needs them all.
void lay_out_search_results(SearchResultsLayout& layout, const project::SearchPanel& search,
                            const geometry::Rect& inner, float line_height) {
  layout.rows.clear();
  layout.top = inner.y + SEARCH_LIST_TOP;
  layout.bottom = inner.y + inner.height - 8;
  layout.content_height = 0;
  // Written as a negation so that a NaN height is refused along with zero and negative ones; the
  // division below relies on it. The layout is then left without rows and with height 0.
  if (!(line_height > 0)) return;
  const float l1 = line_height;
  const float top = layout.top, bottom = layout.bottom;
  const auto row = [&](SearchRowKind kind, std::size_t file, std::size_t match, std::size_t flat, float y) {
    layout.rows.push_back({kind, file, match, flat, {inner.x, y, inner.width, l1}});
  };
  float y = top - search.scroll;  // the next row's top
  std::size_t flat = 0;           // the flat index of the next match
  for (std::size_t file = 0; file < search.results.size(); ++file) {
    const project::SearchFileResult& result = search.results[file];
    const std::size_t count = result.matches.size();
    // A collapsed file keeps its heading but takes no room for matches.
    const std::size_t shown = result.collapsed ? 0 : count;
    // A heading carries the flat index of its file's first match. Rows cut by the edge of the band
    // count as visible.
    if (y + l1 > top && y < bottom) row(SearchRowKind::heading, file, 0, flat, y);
    const float first_match = y + l1;
    // Only the matches that reach into the band are visited, however many the file has.
    if (shown > 0 && first_match < bottom && first_match + static_cast<float>(shown) * l1 > top) {
      // With a line height of 20, the band's top at 100 and the first match at 30, 70 / 20 rounds
      // down to 3. Match 3 stands from 90 to 110 and is the first to reach into the band.
      const float skipped = std::floor(std::max(0.0f, top - first_match) / l1);
      for (auto k = static_cast<std::size_t>(skipped); k < shown; ++k) {
        const float row_top = first_match + static_cast<float>(k) * l1;
        if (row_top >= bottom) break;
        // Rejects a starting row that ends exactly at the top or lands above it through rounding.
        if (row_top + l1 > top) row(SearchRowKind::match, file, k, flat + k, row_top);
      }
    }
    // Advances by the number of shown matches, not by the rows stored, so later files keep their
    // place when this one is partly out of view.
    y = first_match + static_cast<float>(shown) * l1;
    // Adds the full count even for a collapsed file, so collapsing never renumbers the matches
    // after it. If the first file has 3 matches, the second starts at 3 either way.
    flat += count;
  }
  // Subtracting the starting position takes the scroll out again, which leaves the full height of
  // the list.
  layout.content_height = y - (top - search.scroll);
}

const SearchRow* search_row_at(const SearchResultsLayout& layout, float x, float y) noexcept {
  // Rows at the edges reach beyond the band, so the band is tested before the rectangles;
  // otherwise a point outside the list could hit a half-hidden row.
  if (y < layout.top || y >= layout.bottom) return nullptr;
  for (const SearchRow& row : layout.rows) {
    // The pointer refers into `layout.rows` and ends with the next layout.
    if (row.rect.contains(x, y)) return &row;
  }
  return nullptr;
}

SidebarLayout sidebar_layout(const geometry::Rect& inner) noexcept {
  const float right = inner.x + inner.width, top = inner.y + 8;
  SidebarLayout layout;
  // In an area 250 wide starting at 0, the query field spans 8 to 178 and the toggles 182 to 210
  // and 214 to 242, with 4 points between neighbours.
  layout.search_bar = {{inner.x + 8, top, inner.width - 80, 24}, {{right - 68, top, 28, 24}, {right - 36, top, 28, 24}}};
  for (std::uint8_t k = 0; k < layout.tree_buttons.size(); ++k) {
    // Buttons count from the right: button 0 spans right - 40 to right - 4, and button 1 stands 38
    // further left, 2 points apart from it.
    layout.tree_buttons[k] = {right - 40 - 38.0f * k, inner.y, 36, TREE_TOOLBAR_HEIGHT};
  }
  return layout;
}

void draw_search_view(const DrawContext& ctx, const project::SearchPanel& search, const SearchViewHover& hover,
                        const geometry::Rect& inner, const SidebarLayout& layout, const SearchResultsLayout& results,
                        const SearchRowText& row_text) {
  if (ctx.atlas(UI) == nullptr) return;
  const auto x0 = inner.x, y0 = inner.y;
  const auto w = inner.width;
  const float l1 = ctx.line_height(UI), em = ctx.em(UI);
  draw_view_toolbar(ctx, x0, y0, w, 60);
  const TextFieldStyle style{ctx.color(ThemeColor::find_bar_input_bg), ctx.color(ThemeColor::find_bar_text),
                             ctx.color(ThemeColor::find_bar_bg), ctx.color(ThemeColor::editor_selection_bg)};
  const SearchBarLayout& bar = layout.search_bar;
  draw_text_field(ctx, search.query, bar.query.x, bar.query.y, bar.query.width, bar.query.height,
                         ctx.keys == KeyHolder::search_query, style);
  draw_find_toggle(ctx, "Aa", bar.toggles[0].x, bar.toggles[0].y, hover.toggle == 0,
                          search.options.case_sensitive);
  draw_find_toggle(ctx, "W", bar.toggles[1].x, bar.toggles[1].y, hover.toggle == 1, search.options.whole_word);

  const render::Color dir = ctx.color(ThemeColor::file_tree_dir_text);
  if (const std::string summary = project::search_summary(search); !summary.empty()) {
    draw_text_run(ctx, UI, summary, x0 + 8, y0 + 40, with_alpha(dir, search.total_matches > 0 ? 0.8f : 0.6f));
  }

  // Only the rows drawn ask for their text, which may have to be read from the file.
  for (const SearchRow& row : results.rows) {
    // The layout holds indices, not references, so they are checked in case the results have
    // shrunk since it was built.
    if (row.file >= search.results.size()) continue;
    const project::SearchFileResult& result = search.results[row.file];
    const float y = row.rect.y;
    if (row.kind == SearchRowKind::heading) {
      const float icon = 0.6f * l1;
      draw_icon(ctx, result.collapsed ? render::icon_chevron_right : render::icon_chevron_down, x0 + 8,
                       y + 0.2f * l1, icon, icon, 0.9f, dir);
      const float path_x = x0 + 8 + 1.5f * em;
      draw_text_run(ctx, UI, result.display_path, path_x, y, dir);
      const std::string count = fmt::format("({})", result.matches.size());
      draw_text_run(ctx, UI, count, path_x + text_width(ctx, UI, result.display_path) + em, y,
                           with_alpha(dir, 0.6f));
      continue;
    }
    if (row.match >= result.matches.size()) continue;
    // Hover and selection are compared by the flat index that `lay_out_search_results` assigned,
    // so the numbering there and here must agree.
    if (hover.match == row.flat) {
      fill_rect(ctx, x0, y, w, l1, 0.5f, ctx.color(ThemeColor::file_tree_selected_bg, 0.6f));
    }
    if (search.selected == row.flat) {
      fill_rect(ctx, x0, y, w, l1, 0.6f, ctx.color(ThemeColor::file_tree_selected_bg));
    }
    const project::SearchMatch& match = result.matches[row.match];
    const std::string number = fmt::format("{}", match.line);
    // Line numbers end at 4 em and the text starts at 5 em, which leaves one em between them. A
    // number wider than 4 em grows to the left.
    draw_text_run(ctx, UI, number, x0 + 8 + 4 * em - text_width(ctx, UI, number), y, with_alpha(dir, 0.4f));
    // Without a callback the text is empty, and just the line number shows. The view must stay
    // valid until the draw call below has used it.
    const std::string_view text = row_text ? row_text(row.file, row.match) : std::string_view();
    draw_match_text(ctx, text, match, x0 + 8 + 5 * em, y, l1);
  }
}

// Scroll limits taken from this fit `file_tree_rows` only if that gets the same interface line
// height.
float file_tree_content_height(const DrawContext& ctx, const project::FileTree& tree) {
  return static_cast<float>(tree.rows.size()) * ctx.line_height(UI);
}

FileTreeRows file_tree_rows(const project::FileTree& tree, const geometry::Rect& inner, float scroll,
                            float line_height) noexcept {
  FileTreeRows rows;
  // This is where row 0 would stand, above the list once scrolled; other rows are placed from it.
  rows.top = inner.y + TREE_LIST_TOP - scroll;
  if (line_height <= 0) return rows;
  rows.row_height = line_height;
  // A negative scroll is raised to 0 before the conversion, as converting a negative float to an
  // unsigned type is undefined.
  rows.first = static_cast<std::size_t>(std::max(0.0f, std::floor(scroll / line_height)));
  // With scroll 50, line height 20 and inner height 300, the first row is 2 and the end is 298 /
  // 20 rounded up, 15, or the row count if that is smaller. The end is exclusive.
  rows.end = std::min(tree.rows.size(),
                      static_cast<std::size_t>(std::max(0.0f, std::ceil((scroll + inner.height - 52) / line_height))));
  return rows;
}

// Tests the position among the rows and not the visible area, so keeping the point inside the list
// is up to the caller. A point 45 below the top with 20-point rows gives row 2.
std::optional<std::size_t> file_tree_row_at(const FileTreeRows& rows, std::size_t count, float y) noexcept {
  if (rows.row_height <= 0 || y < rows.top) return std::nullopt;
  const auto row = static_cast<std::size_t>((y - rows.top) / rows.row_height);
  if (row >= count) return std::nullopt;
  return row;
}

void draw_file_tree(const DrawContext& ctx, const project::FileTree& tree, const FileTreeHover& hover,
                    const geometry::Rect& inner, const SidebarLayout& layout, const FileTreeRows& rows) {
  if (ctx.atlas(UI) == nullptr) return;
  const auto x0 = inner.x, y0 = inner.y;
  const auto w = inner.width, h = inner.height;
  const float l1 = ctx.line_height(UI), em = ctx.em(UI);
  draw_view_toolbar(ctx, x0, y0, w, TREE_TOOLBAR_HEIGHT);
  // The order must match `layout.tree_buttons`, where button 0 is the rightmost.
  static constexpr std::uint8_t BUTTON_ICONS[2] = {render::icon_new_file, render::icon_new_folder};
  for (std::uint8_t k = 0; k < 2; ++k) {
    const float bx = layout.tree_buttons[k].x;
    if (hover.toolbar_button == k) {
      fill_rounded(ctx, bx + 2, y0 + 1, 32, 32, 4, 0.85f, ctx.color(ThemeColor::controls_bg_hover));
    }
    draw_icon(ctx, BUTTON_ICONS[k], bx + 10, y0 + 9, 16, 16, 0.95f, ctx.color(ThemeColor::editor_text));
  }
  const project::TreeDrag& drag = tree.drag;
  const render::Color drop = ctx.color(ThemeColor::file_tree_drop_target_bg);
  // While a drag has no target row, the list area as a whole is tinted instead of a single row.
  if (drag.dragging && !drag.drop_target) {
    fill_rect(ctx, x0, y0 + 35, w, h - 52, 0.75f, with_alpha(drop, 0.2f));
  }
  // The status still has to appear when there are no rows to draw.
  if (tree.rows.empty() || l1 <= 0 || rows.row_height <= 0) return draw_tree_status(ctx, tree.status, inner);
  const float rh = rows.row_height;

  const render::Color dir = ctx.color(ThemeColor::file_tree_dir_text);
  std::vector<bool> guides;
  // The upper bound is checked against the tree again, so a range computed before the tree shrank
  // cannot index past its end.
  for (std::size_t i = rows.first; i < std::min(rows.end, tree.rows.size()); ++i) {
    const project::FileTreeEntry& row = tree.rows[i];
    const float y = rows.row_top(i);
    if (project::is_marked(tree, i) || tree.selected == i) {
      fill_rounded(ctx, x0 + 2, y, w - 4, rh, 4, 1.0f, ctx.color(ThemeColor::file_tree_selected_bg));
    }
    // The target test comes first, so a marked row that is also the target gets the target's fill
    // and outline and not the fainter drag tint.
    if (drag.dragging && drag.drop_target == i) {
      fill_rounded(ctx, x0 + 2, y, w - 4, rh, 4, 1.1f, drop);
      outline_rounded(ctx, x0 + 2, y, w - 4, rh, 4, 1.2f, ctx.color(ThemeColor::controls_accent));
    } else if (drag.dragging && project::is_marked(tree, i)) {
      fill_rounded(ctx, x0 + 2, y, w - 4, rh, 4, 1.05f, with_alpha(drop, 0.2f));
    }
    // Looks at rows beyond the visible range too, so a guide continues through the last drawn row
    // when its sibling is further down.
    guide_levels(tree.rows, i, guides);
    for (std::uint16_t d = 0; d < row.depth; ++d) {
      if (!guides[d]) continue;
      // The guide for level d stands half an em into that level's indent: for d = 1 and an em of
      // 14, 8 + 16 + 7 = 31 points from the left edge.
      fill_rect(ctx, x0 + 8 + 16.0f * d + 0.5f * em, y, 1, rh, 0.95f, with_alpha(dir, 0.2f));
    }
    const float indent = x0 + 8 + 16.0f * row.depth;
    if (row.is_dir) {
      draw_icon(ctx, row.expanded ? render::icon_folder_open : render::icon_folder, indent, y, l1, l1, 0.9f,
                       dir);
    }
    // Files leave the icon's room empty, so names at the same depth line up with those of folders.
    draw_text_run(ctx, UI, row.name, indent + 2 * em, y,
                         row.is_dir ? dir : ctx.color(ThemeColor::file_tree_file_text));
  }
  return draw_tree_status(ctx, tree.status, inner);
}

}  // namespace bh::ui
