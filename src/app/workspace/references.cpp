#include "app/workspace/references.h"

#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "analysis/project_analysis.h"
#include "analysis/string_map.h"
#include "app/app.h"
#include "app/workspace/documents.h"
#include "app/frame/editor_viewport.h"
#include "app/overlays/modal.h"
#include "app/workspace/navigation.h"
#include "app/workspace/rename_job.h"
#include "app/workspace/rename_planner.h"
#include "io/file_util.h"
#include "io/log.h"
#include "lang/tokenizer.h"
#include "project/documents.h"
#include "project/file_operations.h"
#include "project/location_list.h"

namespace bh::app {

namespace {

bool is_word_byte(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view trim(std::string_view text) noexcept {
  constexpr std::string_view BLANKS = " \t\r\n";
  const std::size_t first = text.find_first_not_of(BLANKS);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

// The text of line `line` (from 1) of a file's text, or empty when there is no such line.
class LineFinder {
 public:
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
  std::size_t m_scanned = 0;
};

void rename_in_buffer(editor::TextBuffer& buffer, std::span<const RenameSpot> spots, std::string_view old_name,
                      std::string_view new_name, RenameOutcome& outcome) {
  const editor::CursorState cursors = buffer.cursor_state();
  {
    // Every replacement of this buffer is one undo step.
    editor::EditGroup group(buffer);
    for (const RenameSpot& spot : spots) {
      if (spot.line >= buffer.line_count() || !holds_name_at(buffer.line_text(spot.line), spot.column, old_name)) {
        ++outcome.skipped;
        continue;
      }
      editor::Cursor& primary = buffer.primary();
      primary.set_anchor({spot.line, spot.column});
      primary.set_caret({spot.line, spot.column + old_name.size()});
      editor::delete_selection(buffer);
      editor::buffer_insert(buffer, new_name);
      ++outcome.replaced;
    }
  }
  buffer.restore_cursor_state(cursors);
  for (editor::Cursor& cursor : buffer.cursors()) {
    cursor.set_caret(buffer.clamp(cursor.caret()));
    if (cursor.anchor()) cursor.set_anchor(buffer.clamp(*cursor.anchor()));
  }
}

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

bool first_token_is_identifier(std::string_view word) {
  lang::Tokenizer tokenizer(word);
  return tokenizer.next_token().tag == lang::TokenTag::identifier;
}

}  // namespace

RenameWork::RenameWork(App& app) noexcept : RenameWork(DocumentContext(app)) {}

RenameWork::RenameWork(const DocumentContext& ctx) noexcept
    : docs(ctx.docs),
      editor_pane(ctx.editor_pane),
      project(ctx.project),
      services(ctx.services),
      frame(ctx.frame),
      io(*ctx.io) {}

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

std::vector<WordOccurrence> find_word_occurrences(const analysis::SymbolIndex& index, io::Io& io,
                                                  std::string_view word, std::size_t limit,
                                                  std::vector<std::string>* unread) {
  std::vector<WordOccurrence> found;
  const auto full = [&] { return limit != 0 && found.size() >= limit; };
  for (const auto& [path, symbols] : index.files()) {
    if (full()) break;
    const analysis::IdentifierUses::Range uses = symbols.identifier_uses.uses_of(word);
    if (uses.empty()) continue;
    Result<std::string> text = io::read_regular_file(io, path);
    if (!text) {
      if (unread) unread->push_back(path);
      continue;
    }
    LineFinder lines(*text);
    for (const analysis::IdentifierUse& use : uses) {
      if (full()) break;
      found.push_back({path, use.line, use.column, std::string(trim(lines.line(use.line)))});
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const WordOccurrence& a, const WordOccurrence& b) {
    return a.path != b.path ? a.path < b.path : a.line < b.line;
  });
  if (unread) std::sort(unread->begin(), unread->end());
  return found;
}

std::string with_unread_files(std::string_view lead, std::span<const std::string> unread, std::size_t room) {
  std::string text(lead);
  if (unread.empty()) return text;
  text += fmt::format("; could not read {} {}", unread.size(), unread.size() == 1 ? "file" : "files");
  // As many names follow as keep the whole text within `room`, the rest counted, so the
  // text never claims to have named every file it could not read.
  // Every name takes two bytes at least, so no more than `room` of them can fit.
  for (std::size_t named = std::min(unread.size(), room); named > 0; --named) {
    std::string names;
    for (std::size_t i = 0; i < named; ++i) {
      names += fmt::format("{}{}", i == 0 ? ": " : ", ", project::entry_name(unread[i]));
    }
    if (named < unread.size()) names += fmt::format(", and {} more", unread.size() - named);
    if (text.size() + names.size() <= room) return text + names;
  }
  return text;
}

std::vector<FileRewrite> rename_plan(const analysis::SymbolIndex& index, std::string_view word) {
  RenamePlanner planner{std::string(word), std::string()};
  (void)planner.plan_slice(index, index.files().size());
  return planner.take_files();
}

bool is_valid_symbol_name(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  if (!std::all_of(name.begin(), name.end(), is_word_byte)) return false;
  return first_token_is_identifier(name);
}

std::unique_ptr<RenameJob> start_rename(io::Io& io, project::TabList& tabs, project::SourceCache& cache,
                                        std::vector<FileRewrite> files, std::string_view old_name,
                                        std::string_view new_name) {
  RenameOutcome outcome;
  std::vector<std::string> tab_files;
  // A project's files outnumber its tabs by far: the files go to the job as they are but
  // for the tabs', and the job lists them in the outcome when it finishes.
  analysis::TextSet tab_paths;
  for (std::size_t t = 0; t < tabs.size(); ++t) tab_paths.insert(tabs[t].path);
  std::vector<FileRewrite> closed;
  closed.reserve(files.size());
  for (FileRewrite& file : files) {
    if (!tab_paths.contains(file.path)) {
      closed.push_back(std::move(file));
      continue;
    }
    outcome.files.push_back(file.path);
    const std::optional<std::size_t> tab = project::find_tab_by_path(tabs, file.path);
    editor::TextBuffer& buffer = *tabs[*tab].buffer;
    const std::size_t before = outcome.replaced;
    rename_in_buffer(buffer, file.spots, old_name, new_name, outcome);
    if (outcome.replaced == before) continue;
    // The whole buffer goes to disk, its other unsaved edits included. The written text is
    // what the workbench now knows is on disk, so the next rescan does not take the write
    // for someone else's change, and the tab is unmodified; a failed write leaves it
    // modified, as the edit made it.
    if (project::write_document(io, file.path, buffer)) project::set_cached_source(cache, file.path, buffer);
    project::refresh_tab_modified(tabs[*tab], cache);
    tab_files.push_back(file.path);
  }
  return std::make_unique<RenameJob>(io, std::move(closed), std::string(old_name), std::string(new_name),
                                     std::move(outcome), std::move(tab_files));
}

void goto_definition_command(const DocumentShow& show, ui::EditorPaneState& pane_state, render::Renderer* renderer,
                             InputState& input) {
  const analysis::SymbolIndex* index = ready_index(show.services);
  const std::string word = caret_word(show.docs.tabs, show.editor_pane.editor);
  if (!index || word.empty()) return;
  const project::Tab* tab = show.docs.tabs.active_tab();
  const editor::TextBuffer* buffer = show.editor_pane.editor.buffer;
  // The names known on the caret's line, counted from 1 as the index counts.
  const std::uint32_t caret_line = buffer ? static_cast<std::uint32_t>(buffer->primary().line + 1) : 0;
  const analysis::NameSite site =
      index->find_definition_site(word, tab ? std::string_view(tab->path) : std::string_view(), caret_line);
  if (!site.definition) return;
  const analysis::Definition* target = site.definition;
  const std::string path = *site.path;
  const std::uint64_t line = target->line > 0 ? target->line - 1 : 0;
  const std::uint64_t column = target->column > 0 ? target->column - 1 : 0;
  record_current_location(show.docs, show.editor_pane);
  if (!open_path_in_tab(show, path)) return;
  place_caret(CaretPlace(show, pane_state, renderer, input), line, column);
  centre_caret(show.editor_pane, pane_state, show.editor_frame, renderer);
}

void find_references_command(OpenDocuments& docs, EditorPane& pane, Overlays& overlays, AppServices& services,
                             ProjectState& project, io::Io& io) {
  const analysis::SymbolIndex* index = ready_index(services);
  const std::string word = caret_word(docs.tabs, pane.editor);
  if (!index || word.empty()) return;
  discard_pending_action(overlays.pending_action);
  std::vector<std::string> unread;
  std::vector<WordOccurrence> occurrences = find_word_occurrences(*index, io, word, REFERENCE_LIMIT, &unread);
  // A file the index shows using the word but that cannot be read now holds uses the list
  // cannot show: the heading says so, and the log names every such file.
  if (!unread.empty()) {
    io::log_warning(io::LogScope::actions, "find references {}: could not read {}", word, fmt::join(unread, ", "));
  }
  project::LocationList list;
  list.title = with_unread_files("References", unread, REFERENCE_TITLE_ROOM);
  list.one_based = true;
  if (occurrences.empty()) {
    project.location_list = std::move(list);
    PendingAction action;
    action.kind = ModalKind::location_list;
    open_message_dialog(overlays, std::move(action),
                        with_unread_files("No references found", unread, REFERENCE_MESSAGE_ROOM), {ButtonCode::ok});
    return;
  }
  for (WordOccurrence& occurrence : occurrences) {
    list.labels.push_back(project::format_location_label(project::entry_name(occurrence.path), occurrence.line));
    list.entries.push_back({std::move(occurrence.path), occurrence.line, occurrence.column});
  }
  project.location_list = std::move(list);
  open_location_list_dialog(overlays, project, docs, io);
}

void rename_symbol_command(OpenDocuments& docs, EditorPane& pane, Overlays& overlays, AppServices& services) {
  const analysis::SymbolIndex* index = ready_index(services);
  const std::string word = caret_word(docs.tabs, pane.editor);
  if (!index || word.empty() || !first_token_is_identifier(word)) return;
  const bool known = std::any_of(index->files().begin(), index->files().end(),
                                 [&](const auto& file) { return !file.second.identifier_uses.uses_of(word).empty(); });
  if (!known) return;
  PendingAction action;
  action.kind = ModalKind::rename_symbol;
  action.name = word;
  open_prompt_dialog(overlays, std::move(action), "Rename symbol:", word);
}

namespace {

// The planned rename begins: the tabs' files are rewritten and written at once, the
// closed files go to the job's threads.
void start_planned_rename(const RenameWork& work, RenamePlanner& planner) {
  analysis::ProjectAnalysis* analysis = work.services.analysis->project_analysis();
  std::vector<FileRewrite> files = planner.take_files();
  if (files.empty() || analysis == nullptr) return;
  editor::TextBuffer* shown = work.editor_pane.editor.buffer;
  const std::optional<editor::TextPosition> caret =
      shown ? std::optional(shown->primary().caret()) : std::nullopt;

  std::unique_ptr<RenameJob> job = start_rename(work.io, work.docs.tabs, work.docs.source_cache, std::move(files),
                                                planner.old_name(), planner.new_name());
  // The closed files are the job's until it has finished; the tabs' files are written, and
  // analysed at once as a save's are.
  analysis->begin_bulk_write(job->closed_paths());
  work.services.analysis->refresh_project(job->tab_files());
  job->start();
  work.project.rename = std::move(job);
  work.frame.frame_requested = true;

  if (shown && caret) {
    shown->primary() = editor::Cursor{};
    shown->primary().set_caret(shown->clamp(*caret));
  }
  work.editor_pane.editor.text_changed = true;
  work.docs.shown.retokenize = true;
}

// Plans up to `files` more files of the waiting rename, for a tick's time at most unless
// every file is asked for, and starts it once all are planned.
void continue_rename_plan(const RenameWork& work, std::size_t files) {
  RenamePlanner* planner = work.project.rename_planner.get();
  if (planner == nullptr) return;
  const analysis::SymbolIndex* index = ready_index(work.services);
  // The project closed under the plan: nothing is renamed.
  if (index == nullptr) {
    work.project.rename_planner.reset();
    return;
  }
  const auto until = files == SIZE_MAX ? std::chrono::steady_clock::time_point::max()
                                       : std::chrono::steady_clock::now() + RENAME_PLAN_TIME;
  const std::size_t looked_before = planner->looked_at();
  if (!planner->plan_slice(*index, files, until)) return;
  // A plan of several slices starts at the next tick, its last slice having had this
  // one's time; a plan of one slice (a small project) starts in the turn it was asked for.
  if (files != SIZE_MAX && looked_before > 0 && planner->looked_at() > looked_before) return;
  const std::unique_ptr<RenamePlanner> planned = std::move(work.project.rename_planner);
  start_planned_rename(work, *planned);
}

}  // namespace

void apply_symbol_rename(const RenameWork& work, std::string_view old_name, std::string_view new_name) {
  // One rename at a time: the next one's positions come from the index the last one's
  // files update.
  finish_rename(work);
  if (!ready_index(work.services) || new_name == old_name || !is_valid_symbol_name(new_name)) return;
  work.project.rename_planner = std::make_unique<RenamePlanner>(std::string(old_name), std::string(new_name));
  work.frame.frame_requested = true;
  // The first slice at once: a small project is renamed in this turn.
  continue_rename_plan(work, work.project.rename_plan_slice);
}

void finish_rename(const RenameWork& work) {
  // A rename still being planned is planned to the end and started first.
  continue_rename_plan(work, SIZE_MAX);
  std::unique_ptr<RenameJob> job = std::move(work.project.rename);
  if (!job) return;
  const RenameOutcome outcome = job->finish();
  if (outcome.not_renamed.empty()) {
    io::log_info(io::LogScope::actions, "rename {} to {}: {} replaced, {} skipped in {} files", job->old_name(),
                 job->new_name(), outcome.replaced, outcome.skipped, outcome.files.size());
  } else {
    // A file the rename could not rewrite still holds the old name: the story may no longer
    // compile, and the outcome names the files rather than counting them as done.
    io::log_warning(io::LogScope::actions, "rename {} to {}: {} replaced, {} skipped in {} files; not renamed: {}",
                    job->old_name(), job->new_name(), outcome.replaced, outcome.skipped, outcome.files.size(),
                    fmt::join(outcome.not_renamed, ", "));
  }
  // The analysis reads the rewritten files again on its worker (their index entries,
  // diagnostics and hashes), so the next rename or reference search sees the new text.
  if (analysis::ProjectAnalysis* analysis = work.services.analysis->project_analysis()) analysis->end_bulk_write();
  work.frame.frame_requested = true;
}

void tick_rename(const RenameWork& work) {
  if (work.project.rename_planner) {
    // The status line counts the files looked at.
    work.frame.frame_requested = true;
    continue_rename_plan(work, work.project.rename_plan_slice);
    return;
  }
  const RenameJob* job = work.project.rename.get();
  if (job == nullptr) return;
  // The status line counts the files, so every tick of the rename draws.
  work.frame.frame_requested = true;
  if (job->finished()) finish_rename(work);
}

void take_over_renamed_path(ProjectState& project, std::string_view path) {
  if (project.rename) project.rename->take_over(path);
}

}  // namespace bh::app
