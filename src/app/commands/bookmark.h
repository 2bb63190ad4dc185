#pragma once
// The bookmark commands as the tick and the bookmarks menu run them, and going to a
// location chosen in the list dialog. Every change of the bookmarks is written to
// bookmarks.json at once. Lines are kept inside the document they land in: a bookmark
// left past the end of a file that shrank moves onto its last line when the jump reaches
// it, so the next jump goes on from there.

#include <cstdint>

#include "app/app.h"
#include "project/bookmarks.h"

namespace bh::app {

// Bookmarks the primary cursor's line of the active tab, or removes the bookmark there.
void toggle_bookmark_at_cursor(const DocumentContext& ctx);
// Removes every bookmark of every file.
void clear_all_bookmarks(const DocumentContext& ctx);
// Jumps to the next or previous bookmark across all files, wrapping around.
void goto_bookmark(const DocumentContext& ctx, project::BookmarkDirection direction);
inline void goto_next_bookmark(const DocumentContext& ctx) { goto_bookmark(ctx, project::BookmarkDirection::forward); }
inline void goto_prev_bookmark(const DocumentContext& ctx) { goto_bookmark(ctx, project::BookmarkDirection::backward); }
// Lists every bookmark in the list dialog, or says "No bookmarks set".
void show_all_bookmarks(OpenDocuments& docs, Overlays& overlays, ProjectState& project, io::Io& io);

// Opens the chosen entry of `ProjectState::location_list` and puts the caret on its line and column
// (counted from 1 only when the list says so), centred; where the caret stood before is
// recorded for Navigate Back.
void go_to_location(const DocumentContext& ctx, std::uint64_t index);

}  // namespace bh::app
