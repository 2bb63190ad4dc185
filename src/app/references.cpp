/*
 * Finds where a word is used across the project and builds go-to-definition, the references list
 * and symbol rename on top of that search. The commands take the word under the primary caret and
 * look it up in the analysis index, whose lines and columns count from 1. A rename turns those
 * positions into 0-based spots and checks each against the current text before replacing. Files
 * open in a tab are edited through their buffer and saved one by one; closed files are rewritten
 * afterwards by a few threads. The rename command only opens the prompt, while apply_symbol_rename
 * does the work and has the analysis read the changed files again.
 */
#include "app/references.h"

#include <algorithm>
#include <atomic>

#include "analysis/project_analysis.h"
#include "app/app.h"
#include "app/documents.h"
#include "app/editor_viewport.h"
#include "app/modal.h"
#include "app/navigation.h"
#include "io/file_util.h"
#include "io/log.h"
#include "io/thread.h"
#include "lang/tokenizer.h"
#include "project/documents.h"
#include "project/file_operations.h"
#include "project/location_list.h"

namespace bh::app {

namespace {

// Bytes outside ASCII do not count as word bytes, so a UTF-8 letter ends a word in word_at and
// makes a name invalid.
bool is_word_byte(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view trim(std::string_view text) noexcept {
  constexpr std::string_view BLANKS = " \t\r\n";
  const std::size_t first = text.find_first_not_of(BLANKS);
  // Past this check some byte is not blank, so find_last_not_of below cannot return npos.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

// Looks at the index alone, which lets callers rule out a file without reading it from disk.
bool uses_word(const analysis::FileSymbols& symbols, std::string_view word) noexcept {
  return std::any_of(symbols.identifier_uses.begin(), symbols.identifier_uses.end(),
                     [&](const analysis::IdentifierUse& use) { return use.name == word; });
}

// The text of line `line` (from 1) of a file's text, or empty when there is no such line.
class LineFinder {
 public:
  // Keeps a view, so the text must outlive the finder.
  explicit LineFinder(std::string_view text) : m_text(text) {}
  std::string_view line(std::uint64_t number) {
    if (number == 0) return {};
    while (m_starts.size() < number && m_scanned <= m_text.size()) {
      m_starts.push_back(m_scanned);
      const std::size_t feed = m_text.find('\n', m_scanned);
      m_scanned = feed == std::string_view::npos ? m_text.size() + 1 : feed + 1;
    }
    if (m_starts.size() < number) return {};
    const std::size_t start = m_starts[number - 1];
    const std::size_t feed = m_text.find('\n', start);
    return m_text.substr(start, (feed == std::string_view::npos ? m_text.size() : feed) - start);
  }

 private:
  std::string_view m_text;
  std::vector<std::size_t> m_starts;
  // Where the next unrecorded line starts; greater than the text's size once no line is left.
  std::size_t m_scanned = 0;
};

// Where one occurrence's bytes lie, counted from 0.
struct Spot {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
};

// A file's spots, last first, so that a replacement never moves one still to come; a
// position listed twice is rewritten once.
std::vector<Spot> spots_last_first(std::span<const WordOccurrence> run) {
  std::vector<Spot> spots;
  spots.reserve(run.size());
  for (const WordOccurrence& occurrence : run) {
    // The index counts from 1 and spots from 0; a 0 stays 0 instead of wrapping round to a huge
    // unsigned value.
    spots.push_back({occurrence.line > 0 ? occurrence.line - 1 : 0, occurrence.column > 0 ? occurrence.column - 1 : 0});
  }
  std::sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) {
    return a.line != b.line ? a.line > b.line : a.column > b.column;
  });
  // std::unique removes only neighbouring equals, so it relies on the sort above.
  spots.erase(std::unique(spots.begin(), spots.end(),
                          [](const Spot& a, const Spot& b) { return a.line == b.line && a.column == b.column; }),
              spots.end());
  return spots;
}

// The column is tested against the size first, because the subtraction is unsigned: column 7 in a
// line of 5 bytes would otherwise wrap and appear to leave plenty of room.
bool holds_at(std::string_view line, std::uint64_t column, std::string_view name) noexcept {
  return column <= line.size() && line.size() - column >= name.size() && line.substr(column, name.size()) == name;
}

void rename_in_buffer(editor::TextBuffer& buffer, std::span<const Spot> spots, std::string_view old_name,
                      std::string_view new_name, RenameOutcome& outcome) {
  // The replacements below work by moving the primary cursor, so the user's cursors are saved here
  // and put back afterwards.
  const editor::CursorState cursors = buffer.cursor_state();
  {
    // Every replacement of this buffer is one undo step.
    editor::EditGroup group(buffer);
    for (const Spot& spot : spots) {
      // The text may differ from what the index saw. A spot that no longer holds the old name is
      // counted as skipped and left alone, so other text is not overwritten.
      if (spot.line >= buffer.line_count() || !holds_at(buffer.line_text(spot.line), spot.column, old_name)) {
        ++outcome.skipped;
        continue;
      }
      editor::Cursor& primary = buffer.primary();
      // Anchor and caret enclose the old name, so deleting the selection removes exactly its bytes
      // and leaves the insertion point where the new name belongs.
      primary.set_anchor({spot.line, spot.column});
      primary.set_caret({spot.line, spot.column + old_name.size()});
      editor::delete_selection(buffer);
      (void)editor::buffer_insert(buffer, new_name);
      ++outcome.replaced;
    }
  }
  buffer.restore_cursor_state(cursors);
  for (editor::Cursor& cursor : buffer.cursors()) {
    // The saved positions predate the edits. With a shorter name, a caret saved at column 20 may
    // now lie beyond the end of its line, so carets and anchors are clamped to the text.
    cursor.set_caret(buffer.clamp(cursor.caret()));
    if (cursor.anchor()) cursor.set_anchor(buffer.clamp(*cursor.anchor()));
  }
}

// One closed file's rewrite, and what it did.
struct FileRewrite {
  std::string path;
  std::vector<Spot> spots;
  std::string text;  // the new text, when anything was replaced
  std::size_t replaced = 0;
  std::size_t skipped = 0;
};

// Reads the file and applies its replacements from the last to the first; the new text
// waits in the job for the batch write.
void rewrite_text(io::Io& io, FileRewrite& job, std::string_view old_name, std::string_view new_name) {
  Result<std::string> text = io::read_regular_file(io, job.path);
  // An unreadable file leaves both counts at 0, and run_share then writes nothing for it.
  if (!text) return;
  // Lines are the pieces between line feeds; a carriage return stays in its line.
  std::vector<std::string> lines;
  // The piece after the last line feed is kept even when empty, so joining the pieces with line
  // feeds below gives back the same line ends and the same final newline or lack of one.
  for (std::size_t at = 0;;) {
    const std::size_t feed = text->find('\n', at);
    lines.emplace_back(text->substr(at, feed == std::string::npos ? std::string::npos : feed - at));
    if (feed == std::string::npos) break;
    at = feed + 1;
  }
  for (const Spot& spot : job.spots) {
    if (spot.line >= lines.size() || !holds_at(lines[spot.line], spot.column, old_name)) {
      ++job.skipped;
      continue;
    }
    // Going from last to first keeps earlier columns valid: in "foo + foo" the spot at column 6 is
    // replaced before the one at 0, whatever the new name's length.
    lines[spot.line].replace(spot.column, old_name.size(), new_name);
    ++job.replaced;
  }
  if (job.replaced == 0) return;
  // An upper bound, since the removed old names are not subtracted; the appends below need no
  // further allocation.
  job.text.reserve(text->size() + job.replaced * new_name.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) job.text += '\n';
    job.text += lines[i];
  }
}

// The closed files are rewritten by a few threads at once, each on its own share of the
// files: a rewrite waits for its file to reach the disk, and those waits overlap. Each
// share is written as one batch, so a folder's entries are flushed once per share.
constexpr std::size_t REWRITE_THREADS = 4;

// One thread's part of the work. It borrows the jobs and names, so rewrite_files keeps them alive
// until the helpers are joined.
struct RewriteShare {
  io::Io* io = nullptr;
  std::span<FileRewrite> jobs;
  std::string_view old_name;
  std::string_view new_name;
};

void run_share(RewriteShare& share) {
  std::vector<io::FileWrite> writes;
  // Filled in step with writes, so that result i can be traced back to the job it belongs to.
  std::vector<FileRewrite*> written;
  for (FileRewrite& job : share.jobs) {
    rewrite_text(*share.io, job, share.old_name, share.new_name);
    if (job.replaced == 0) continue;
    writes.push_back({job.path, job.text});
    written.push_back(&job);
  }
  const std::vector<Status> results = io::write_files_atomic(*share.io, writes, io::LogScope::actions);
  for (std::size_t i = 0; i < results.size(); ++i) {
    // Clearing the count keeps a failed file out of the total that rewrite_files adds up.
    if (!results[i]) written[i]->replaced = 0;  // the file kept its old text
  }
}

void rewrite_files(io::Io& io, std::vector<FileRewrite>& jobs, std::string_view old_name, std::string_view new_name,
                   RenameOutcome& outcome) {
  // At least one share exists even without jobs, so the division below is never by zero and
  // shares[0] is there to run.
  const std::size_t count = std::max<std::size_t>(1, std::min(REWRITE_THREADS, jobs.size()));
  // Sized once up front, because the helpers hold pointers to its elements and growth would move
  // them.
  std::vector<RewriteShare> shares(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Neighbouring shares use the same boundary formula, so they neither overlap nor leave gaps.
    // Ten jobs over four shares give the boundaries 0, 2, 5, 7 and 10, that is 2, 3, 2 and 3 jobs.
    // As no job is in two shares, the counts in the jobs need no lock.
    const std::size_t from = jobs.size() * i / count;
    const std::size_t to = jobs.size() * (i + 1) / count;
    shares[i] = {&io, std::span(jobs).subspan(from, to - from), old_name, new_name};
  }
  std::vector<io::Thread> helpers;
  // The first share that no helper runs. If starting the helper for share 2 of 4 fails, this stays
  // 2 and the calling thread runs shares 0, 2 and 3.
  std::size_t inline_from = 1;
  for (; inline_from < count; ++inline_from) {
    Result<io::Thread> thread = io::spawn_thread([share = &shares[inline_from]] { run_share(*share); });
    if (!thread) break;  // this thread does the shares no helper took
    helpers.push_back(std::move(*thread));
  }
  run_share(shares[0]);
  for (std::size_t i = inline_from; i < count; ++i) run_share(shares[i]);
  // The counts may be read, and the shares destroyed, only after every helper has finished.
  for (io::Thread& helper : helpers) helper.join();
  for (const FileRewrite& job : jobs) {
    outcome.replaced += job.replaced;
    outcome.skipped += job.skipped;
  }
}

// Null while there is no project analysis or it has no live index; the commands then do nothing.
analysis::SymbolIndex* ready_index(AppServices& services) {
  analysis::ProjectAnalysis* project = services.analysis->project_analysis();
  return project ? project->live_index() : nullptr;
}

// The word under the shown document's primary caret; empty without one.
std::string caret_word(const project::TabList& tabs, const editor::EditorView& view) {
  const editor::TextBuffer* buffer = view.buffer;
  if (!buffer || !tabs.active_tab()) return {};
  const editor::Cursor& caret = buffer->primary();
  return word_at(*buffer, caret.line, caret.column);
}

// Judges the first token only, so text such as "foo bar" would pass; is_valid_symbol_name
// therefore checks the bytes beforehand.
bool first_token_is_identifier(std::string_view word) {
  lang::Tokenizer tokenizer(word);
  return tokenizer.next_token().tag == lang::TokenTag::identifier;
}

}  // namespace

// Widens from the column in both directions, so a caret right behind a word still finds it: in "a
// foo(b)" column 5 gives "foo". A column past the line's end counts as its end, and a position
// touching no word byte gives an empty string.
std::string word_at(const editor::TextBuffer& buffer, std::uint64_t line, std::uint64_t column) {
  if (line >= buffer.line_count()) return {};
  const std::string_view text = buffer.line_text(line);
  const std::size_t at = std::min<std::size_t>(column, text.size());
  std::size_t start = at;
  while (start > 0 && is_word_byte(text[start - 1])) --start;
  std::size_t end = at;
  while (end < text.size() && is_word_byte(text[end])) ++end;
  return std::string(text.substr(start, end - start));
}

// A limit of 0 means no limit. Positions come from the index and stay 1-based; the file is read
// only for the line's text, and an unreadable file contributes nothing. The limit applies in index
// order, before the sort. That sort puts each file's occurrences next to each other, which
// rename_occurrences depends on.
std::vector<WordOccurrence> find_word_occurrences(const analysis::SymbolIndex& index, io::Io& io,
                                                  std::string_view word, std::size_t limit) {
  std::vector<WordOccurrence> found;
  const auto full = [&] { return limit != 0 && found.size() >= limit; };
  for (const auto& [path, symbols] : index.files()) {
    if (full()) break;
    if (!uses_word(symbols, word)) continue;
    Result<std::string> text = io::read_regular_file(io, path);
    if (!text) continue;
    LineFinder lines(*text);
    for (const analysis::IdentifierUse& use : symbols.identifier_uses) {
      if (full()) break;
      if (use.name != word) continue;
      // The stored line is trimmed, so the column refers to the line in the file and not to this
      // text.
      found.push_back({path, use.line, use.column, std::string(trim(lines.line(use.line)))});
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const WordOccurrence& a, const WordOccurrence& b) {
    return a.path != b.path ? a.path < b.path : a.line < b.line;
  });
  return found;
}

// The byte check comes first so that the whole name is one run of word bytes; the tokenizer then
// refuses a word it does not tag as an identifier.
bool is_valid_symbol_name(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  if (!std::all_of(name.begin(), name.end(), is_word_byte)) return false;
  return first_token_is_identifier(name);
}

// Expects occurrences grouped by path. If a file's occurrences were split into two runs, a closed
// file would get two jobs, which different threads might rewrite at once. The returned file list
// names each file that had an occurrence, even when all its spots were skipped.
RenameOutcome rename_occurrences(io::Io& io, project::TabList& tabs, project::SourceCache& cache,
                                 const std::vector<WordOccurrence>& occurrences, std::string_view old_name,
                                 std::string_view new_name) {
  RenameOutcome outcome;
  std::vector<FileRewrite> closed;
  std::size_t first = 0;
  while (first < occurrences.size()) {
    // One file's run; the occurrences come sorted by path.
    const std::string& path = occurrences[first].path;
    std::size_t end = first + 1;
    while (end < occurrences.size() && occurrences[end].path == path) ++end;
    std::vector<Spot> spots = spots_last_first(std::span(occurrences).subspan(first, end - first));
    first = end;
    outcome.files.push_back(path);

    const std::optional<std::size_t> tab = project::find_tab_by_path(tabs, path);
    if (!tab) {
      FileRewrite& job = closed.emplace_back();
      job.path = path;
      job.spots = std::move(spots);
      continue;
    }
    editor::TextBuffer& buffer = *tabs[*tab].buffer;
    const std::size_t before = outcome.replaced;
    rename_in_buffer(buffer, spots, old_name, new_name, outcome);
    // With no replacement made, the buffer is not written, so unrelated unsaved edits stay
    // unsaved.
    if (outcome.replaced == before) continue;
    // The whole buffer goes to disk, its other unsaved edits included. The written text is
    // what the workbench now knows is on disk, so the next rescan does not take the write
    // for someone else's change, and the tab is unmodified; a failed write leaves it
    // modified, as the edit made it.
    if (project::write_document(io, path, buffer)) project::set_cached_source(cache, path, buffer);
    project::refresh_tab_modified(tabs[*tab], cache);
  }
  rewrite_files(io, closed, old_name, new_name, outcome);
  return outcome;
}

// Takes the first definition of that name in index order, without regard to scope or to further
// definitions elsewhere.
void goto_definition_command(App& app) {
  const analysis::SymbolIndex* index = ready_index(app.services);
  const std::string word = caret_word(app.docs.tabs, app.editor_pane.editor);
  if (!index || word.empty()) return;
  std::string path;
  const analysis::Definition* target = nullptr;
  for (const auto& [file, symbols] : index->files()) {
    for (const analysis::Definition& definition : symbols.definitions) {
      if (definition.name != word) continue;
      path = file;
      target = &definition;
      break;
    }
    if (target) break;
  }
  if (!target) return;
  const std::uint64_t line = target->line > 0 ? target->line - 1 : 0;
  const std::uint64_t column = target->column > 0 ? target->column - 1 : 0;
  // Recorded before the tab opens, while the editor still shows the place being left.
  record_current_location(app.docs, app.editor_pane);
  if (!open_path_in_tab(app, path)) return;
  place_caret(app, line, column);
  centre_caret(app.editor_pane, app.workbench.editor_pane, app.chrome.editor_frame, app.renderer.get());
}

void find_references_command(App& app) {
  const analysis::SymbolIndex* index = ready_index(app.services);
  const std::string word = caret_word(app.docs.tabs, app.editor_pane.editor);
  if (!index || word.empty()) return;
  discard_pending_action(app.overlays.pending_action);
  std::vector<WordOccurrence> occurrences = find_word_occurrences(*index, *app.io, word, REFERENCE_LIMIT);
  project::LocationList list;
  list.title = "References";
  // The entries below keep the index's 1-based lines and columns, and this flag says so.
  list.one_based = true;
  if (occurrences.empty()) {
    app.project.location_list = std::move(list);
    PendingAction action;
    action.kind = ModalKind::location_list;
    open_message_dialog(app.overlays, std::move(action), "No references found", {ButtonCode::ok});
    return;
  }
  for (WordOccurrence& occurrence : occurrences) {
    // The label is built before the next statement moves the path away.
    list.labels.push_back(project::format_location_label(project::entry_name(occurrence.path), occurrence.line));
    list.entries.push_back({std::move(occurrence.path), occurrence.line, occurrence.column});
  }
  app.project.location_list = std::move(list);
  open_location_list_dialog(app);
}

// Offers the prompt only for an identifier that some indexed file uses; no file is read or changed
// here.
void rename_symbol_command(App& app) {
  const analysis::SymbolIndex* index = ready_index(app.services);
  const std::string word = caret_word(app.docs.tabs, app.editor_pane.editor);
  if (!index || word.empty() || !first_token_is_identifier(word)) return;
  const bool known = std::any_of(index->files().begin(), index->files().end(),
                                 [&](const auto& file) { return uses_word(file.second, word); });
  if (!known) return;
  PendingAction action;
  action.kind = ModalKind::rename_symbol;
  action.name = word;
  open_prompt_dialog(app.overlays, std::move(action), "Rename symbol:", word);
}

void apply_symbol_rename(App& app, std::string_view old_name, std::string_view new_name) {
  analysis::SymbolIndex* index = ready_index(app.services);
  if (!index || new_name == old_name || !is_valid_symbol_name(new_name)) return;
  // Searches without a limit, since a capped list would leave some uses with the old name.
  const std::vector<WordOccurrence> occurrences = find_word_occurrences(*index, *app.io, old_name, 0);
  if (occurrences.empty()) return;
  editor::TextBuffer* shown = app.editor_pane.editor.buffer;
  const std::optional<editor::TextPosition> caret =
      shown ? std::optional(shown->primary().caret()) : std::nullopt;

  const RenameOutcome outcome =
      rename_occurrences(*app.io, app.docs.tabs, app.docs.source_cache, occurrences, old_name, new_name);
  io::log_info(io::LogScope::actions, "rename {} to {}: {} replaced, {} skipped in {} files", old_name, new_name,
               outcome.replaced, outcome.skipped, outcome.files.size());
  // The analysis reads the rewritten files again (their index entries, diagnostics and
  // hashes), so the next rename or reference search sees the new text.
  app.services.analysis->refresh_project(app, outcome.files);

  if (shown && caret) {
    // A fresh cursor drops any selection, and the caret returns to its position from before the
    // rename, clamped in case its line became shorter.
    shown->primary() = editor::Cursor{};
    shown->primary().set_caret(shown->clamp(*caret));
  }
  app.editor_pane.editor.text_changed = true;
  app.docs.shown.retokenize = true;
}

}  // namespace bh::app
