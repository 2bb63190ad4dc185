#pragma once
// Go to definition, find references and rename symbol: three commands on the word under
// the caret, answered from the live symbol index. While the index is still being built
// (or no project is open) all three do nothing. Find references and rename share one
// search, `find_word_occurrences`, which reads a file only when its index entry shows the
// word.
//
// Rename rewrites every occurrence the index knows, in open tabs through their buffers
// (one undo group per tab; the tab stays marked modified and its whole buffer is written
// to its file) at once, and in closed files on disk (one atomic rewrite per file) on the
// rename job's threads (rename_job.h) while the editor goes on; the status line counts
// the files until the job has finished, and the analysis then reads them again on its
// worker. A position is rewritten only where its bytes still hold the old name: the index
// may be older than the text, and a stale position is skipped and counted, never
// overwritten. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/symbol_index.h"
#include "app/workspace/rename_job.h"
#include "editor/text_buffer.h"
#include "io/io.h"
#include "project/source_cache.h"
#include "project/tabs.h"

namespace bh::render {
struct Renderer;
}
namespace bh::ui {
struct EditorPaneState;
}

namespace bh::app {

struct App;
struct AppServices;
struct DocumentContext;
struct DocumentShow;
struct EditorPane;
struct FrameStats;
struct InputState;
struct OpenDocuments;
struct Overlays;
struct ProjectState;

// What a symbol rename reads and changes: the tabs it rewrites at once and the shown
// document's caret, the project's planner and job, the analysis that reads the rewritten
// files again, the frame (the status line counts the files) and the files. The parts keep
// the App's names, and any App or DocumentContext converts to it where such a function is
// called.
struct RenameWork {
  RenameWork(App& app) noexcept;                    // NOLINT: implicit by design
  RenameWork(const DocumentContext& ctx) noexcept;  // NOLINT: implicit by design

  OpenDocuments& docs;
  EditorPane& editor_pane;
  ProjectState& project;
  AppServices& services;
  FrameStats& frame;
  io::Io& io;
};

// One use of a word: its file, its line and byte column (both from 1) and the text of its
// line, trimmed of blanks, tabs and line ends.
struct WordOccurrence {
  std::string path;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::string preview;
  friend bool operator==(const WordOccurrence&, const WordOccurrence&) = default;
};

// Find References lists at most this many places.
inline constexpr std::size_t REFERENCE_LIMIT = 50;

// The word (ASCII letters, digits and "_") that touches the caret's column on its line:
// the run of word bytes that ends at the caret joined with the run that starts there.
// Empty when the caret touches none.
std::string word_at(const editor::TextBuffer& buffer, std::uint64_t line, std::uint64_t column);

// The uses of `word` the index holds, walking its files in order and stopping before a
// file once `limit` were found (0: no limit), then sorted by path and line (stable). A
// file that cannot be read contributes nothing, and its path goes to `unread` (in path
// order) when one is given.
std::vector<WordOccurrence> find_word_occurrences(const analysis::SymbolIndex& index, io::Io& io,
                                                  std::string_view word, std::size_t limit,
                                                  std::vector<std::string>* unread = nullptr);
// How many bytes the References list's title and the "No references found" message hold
// with the note on unread files: what their dialogs show on one line.
inline constexpr std::size_t REFERENCE_TITLE_ROOM = 56;
inline constexpr std::size_t REFERENCE_MESSAGE_ROOM = 48;
// `lead` followed, when files could not be read, by "; could not read <n> file(s)" and as
// many of their names as fit in `room` bytes (": a.vesk, b.vesk"), the rest counted
// (", and 2 more"); the count alone when not even one name fits.
std::string with_unread_files(std::string_view lead, std::span<const std::string> unread, std::size_t room);
// Every file the index shows using `word`, in path order, with the positions of its uses,
// last first: what a rename of the word rewrites.
std::vector<FileRewrite> rename_plan(const analysis::SymbolIndex& index, std::string_view word);

// Whether a name can replace a symbol: ASCII letters, digits and "_" only, not starting
// with a digit, and not a keyword.
bool is_valid_symbol_name(std::string_view name);

// Replaces `old_name` by `new_name` at the planned positions. Those in a file shown by a
// tab edit its buffer at once (one undo group, the tab marked modified, the whole buffer
// then written to the file without the save hook, and that text recorded as the file's
// saved text); the other files go to the job, which rewrites them once started. Files
// that cannot be read or written keep their text.
std::unique_ptr<RenameJob> start_rename(io::Io& io, project::TabList& tabs, project::SourceCache& cache,
                                        std::vector<FileRewrite> files, std::string_view old_name,
                                        std::string_view new_name);

// The commands, each on the shown document's primary caret.
// Jumps to the first definition of the word the index lists (recording where it came from
// for Navigate Back).
void goto_definition_command(const DocumentShow& show, ui::EditorPaneState& pane_state, render::Renderer* renderer,
                             InputState& input);
// "References": the list dialog of up to 50 uses, or "No references found".
void find_references_command(OpenDocuments& docs, EditorPane& pane, Overlays& overlays, AppServices& services,
                             ProjectState& project, io::Io& io);
// "Rename symbol:" with the word, when the word is an identifier the index knows.
void rename_symbol_command(OpenDocuments& docs, EditorPane& pane, Overlays& overlays, AppServices& services);
// The prompt's answer: renames in the open tabs and starts the job for the closed files
// (a rename still running finishes first). Refused names (invalid, a keyword, the old
// name) change nothing.
void apply_symbol_rename(const RenameWork& work, std::string_view old_name, std::string_view new_name);
// Waits for the running rename's files, logs what it did and has the analysis read the
// rewritten files again. What reads the story files from disk as a whole (playing and
// testing a story, the locale commands, closing the project) calls this first.
void finish_rename(const RenameWork& work);
// The tick's share: a frame for the status line's count while the rename runs, and its
// end once every file is written.
void tick_rename(const RenameWork& work);
// Before the main thread reads or moves `path` (or a folder holding closed files of the
// rename): the file holds the rename first.
void take_over_renamed_path(ProjectState& project, std::string_view path);

}  // namespace bh::app
