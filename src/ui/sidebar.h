#pragma once
// The sidebar's two kinds of content: the Search view (find in files) and the file tree
// that serves the Files, Actors and Locations views. Both draw inside the sidebar's inner
// rectangle, under its clip, from their records and the pointer state the event handler
// keeps; their content heights give the sidebar's scroll extent.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "geometry/geometry.h"
#include "project/file_tree.h"
#include "project/find_in_files.h"
#include "ui/draw_context.h"
#include "ui/text_layout.h"

namespace bh::ui {

// The Search view's rows start this far below the inner rectangle's top, the tree's
// rows this far.
inline constexpr float SEARCH_LIST_TOP = 60;
inline constexpr float TREE_LIST_TOP = 44;

// The Search view's query field and its two toggles ("Aa", "W") in the inner rectangle,
// with the toggles' tooltips. A toggle's rectangle holds the points the press flips it by.
struct SearchBarLayout {
  geometry::Rect query;
  geometry::Rect toggles[2];
};
inline constexpr std::string_view SEARCH_TOGGLE_TITLES[2] = {"Match Case", "Match Whole Word"};

// The file tree's toolbar buttons, right to left from the toolbar's right edge, with their
// tooltips. The toolbar is a band across the inner rectangle's top.
inline constexpr std::uint8_t TREE_NEW_FILE_BUTTON = 0;
inline constexpr std::uint8_t TREE_NEW_FOLDER_BUTTON = 1;
inline constexpr std::string_view TREE_BUTTON_TITLES[2] = {"New File", "New Folder"};
inline constexpr float TREE_TOOLBAR_HEIGHT = 36;

// The sidebar's controls in its inner rectangle: the Search view's bar and the file
// tree's toolbar buttons (a button's square is hit with both side edges counted).
struct SidebarLayout {
  SearchBarLayout search_bar;
  std::array<geometry::Rect, 2> tree_buttons{};
};
SidebarLayout sidebar_layout(const geometry::Rect& inner) noexcept;

struct SearchViewHover {
  std::optional<std::uint8_t> toggle;  // 0 "Aa", 1 "W"
  std::optional<std::size_t> match;    // a flat index over every file's matches
};

// The Search view's result list as the frame lays it out: a row per file and one per
// match of a file that is not collapsed, one line each across the inner rectangle, from
// SEARCH_LIST_TOP below its top and scrolled. Only the rows that reach into the list's
// band (down to 8 above the rectangle's foot) are kept; the drawing, the press, the hover
// and the scroll extent all read this record.
enum class SearchRowKind : std::uint8_t { heading, match };
struct SearchRow {
  SearchRowKind kind = SearchRowKind::heading;
  std::size_t file = 0;
  std::size_t match = 0;  // a match row's index in its file
  std::size_t flat = 0;   // a match row's index over every file's matches, closed files' too
  geometry::Rect rect;
};
struct SearchResultsLayout {
  float top = 0;     // the band the rows show in
  float bottom = 0;
  float content_height = 0;  // of every row, shown or not
  std::vector<SearchRow> rows;
};
// Lays the list out in place (its rows' storage is kept from frame to frame); no rows
// without a line height.
void lay_out_search_results(SearchResultsLayout& layout, const project::SearchPanel& search,
                            const geometry::Rect& inner, float line_height);
// The shown row under a point of the list's band.
const SearchRow* search_row_at(const SearchResultsLayout& layout, float x, float y) noexcept;

// The text of a match row, by file and match index. The view asks only for the rows it
// draws, one at a time, and draws each text before asking for the next.
using SearchRowText = std::function<std::string_view(std::size_t file, std::size_t match)>;

void draw_search_view(const DrawContext& ctx, const project::SearchPanel& search, const SearchViewHover& hover,
                        const geometry::Rect& inner, const SidebarLayout& layout, const SearchResultsLayout& results,
                        const SearchRowText& row_text);

struct FileTreeHover {
  std::optional<std::uint8_t> toolbar_button;
};

float file_tree_content_height(const DrawContext& ctx, const project::FileTree& tree);

// The file tree's rows as the frame lays them out in the inner rectangle, scrolled: row i
// one line tall from `top` + i lines (`top` TREE_LIST_TOP below the rectangle's top, less
// the scroll), the rows from `first` to `end` reaching into the list's band (down to 52
// above the rectangle's foot). The drawing, the press, the hover and the drag read it.
struct FileTreeRows {
  float top = 0;
  float row_height = 0;  // no row stands, nor is hit, at 0
  std::size_t first = 0;
  std::size_t end = 0;
  float row_top(std::size_t row) const noexcept { return top + static_cast<float>(row) * row_height; }
};
FileTreeRows file_tree_rows(const project::FileTree& tree, const geometry::Rect& inner, float scroll,
                            float line_height) noexcept;
// The row under `y` of a tree of `count` rows; none above the first row or below the last.
std::optional<std::size_t> file_tree_row_at(const FileTreeRows& rows, std::size_t count, float y) noexcept;

// The toolbar, the rows and, while the tree has a status, the band at its foot that
// shows it.
void draw_file_tree(const DrawContext& ctx, const project::FileTree& tree, const FileTreeHover& hover,
                    const geometry::Rect& inner, const SidebarLayout& layout, const FileTreeRows& rows);

}  // namespace bh::ui
