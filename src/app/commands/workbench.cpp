#include "app/commands/workbench.h"

#include <algorithm>

#include "app/app.h"
#include "app/workspace/documents.h"
#include "app/frame/editor_viewport.h"
#include "app/frame/panel_layout.h"
#include "app/workspace/project_panels.h"
#include "app/workspace/references.h"
#include "config/settings.h"
#include "config/vim_keymap.h"
#include "editor/find.h"
#include "editor/text_buffer.h"
#include "io/config_home.h"
#include "io/file_util.h"
#include "io/log.h"
#include "localization/formatter.h"
#include "localization/locale_commands.h"
#include "project/documents.h"
#include "project/file_operations.h"
#include "project/source_cache.h"
#include "render/atlas.h"
#include "render/renderer.h"

namespace bh::app {
namespace {

// The text a register line shows for one byte of the register.
void append_shown_byte(std::string& line, unsigned char byte) {
  if (byte == '\n') {
    line += "^J";
  } else if (byte < 32 && byte != '\t') {
    line += '^';
    line += static_cast<char>(byte + 64);
  } else {
    line += static_cast<char>(byte);
  }
}

}  // namespace

void focus_sidebar_view(PanelChrome& chrome, InputState& input, ProjectState& project, io::Io& io,
                        editor::AnimationTimers* timers, project::SidebarView view) {
  if (chrome.sidebar_view != view) {
    // Choosing another view roots the tree (or shows the query) and opens the sidebar.
    set_sidebar_mode(chrome, input, project, io, timers, view);
    if (project.project_root.empty()) return;
  } else if (!chrome.sidebar_open) {
    toggle_sidebar(chrome, timers);
  }
  give_keyboard_focus(input.keyboard_focus, project.search, FocusedPanel::sidebar);
  if (view == project::SidebarView::search) project.search.query_focused = true;
}

void format_command(OpenDocuments& docs, io::Io& io) {
  project::Tab* tab = docs.tabs.active_tab();
  if (!tab || !tab->path.ends_with(".vesk") || !tab->buffer) return;
  if (!project::write_document(io, tab->path, *tab->buffer)) return;
  localization::format_source(io, tab->path, *tab->buffer, localization::StampIds::off,
                              config::live_settings().tab_width);
  // The file now holds the buffer's text: the tab is saved, and the rescan must not take
  // the write for a change made by another program.
  tab->dirty = false;
  project::set_cached_source(docs.source_cache, tab->path, *tab->buffer);
}

void locale_panel_click(const DocumentContext& ctx, float x, float y) {
  const std::optional<localization::PanelCommand> command = ui::locale_view_hit(ctx.workbench.layouts.locale, x, y);
  if (!command) return;
  // The commands read (and the stamp commands write) the story's files.
  finish_rename(ctx);
  project::Tab* tab = ctx.docs.tabs.active_tab();
  localization::LocaleTarget target;
  target.project_root = ctx.project.project_root;
  target.active_path = tab ? std::string_view(tab->path) : std::string_view();
  target.active_buffer = tab ? tab->buffer.get() : nullptr;
  target.source_cache = &ctx.docs.source_cache;
  localization::run_panel_command(*ctx.io, *command, target, ctx.runner.locale_status);
  // The stamp commands write the file and give the tab its new text: a tab that now holds
  // what the disk holds is saved, so that quitting does not ask about it and the rescan
  // does not take the write for another program's change.
  const bool stamping = *command == localization::PanelCommand::stamp_ids ||
                        *command == localization::PanelCommand::stamp_all;
  if (stamping && tab && tab->buffer && tab->dirty) {
    Result<std::string> disk = project::read_document_text(*ctx.io, tab->path);
    if (disk && *disk == editor::buffer_text(*tab->buffer)) {
      tab->dirty = false;
      project::set_cached_source(ctx.docs.source_cache, tab->path, *tab->buffer);
    }
  }
  ctx.frame.frame_requested = true;
}

void edit_vimrc_command(const DocumentContext& ctx, std::uint64_t line) {
  const std::optional<std::string> folder = io::config_dir();
  if (!folder) return;
  const std::string path = *folder + "/.bracklevimrc";
  if (!ctx.io->access(path)) {
    if (!io::make_folder_for_write(*ctx.io, {}, path, io::LogScope::vim)) return;
    // A file made meanwhile by someone else is kept as it is.
    Status written = io::write_file_atomic(*ctx.io, path, config::default_vimrc_text(), io::LogScope::vim,
                                           io::WriteTarget::new_file);
    if (!written && written.error() != Error::PathAlreadyExists) return;
  }
  if (!open_path_in_tab(ctx, path) || !ctx.editor_pane.editor.buffer) return;
  give_text_the_keys(ctx.input, ctx.project, ctx.editor_pane);
  if (line == 0) return;
  editor::TextBuffer& buffer = *ctx.editor_pane.editor.buffer;
  editor::Cursor& caret = buffer.primary();
  caret.set_caret({std::min<std::uint64_t>(line - 1, buffer.line_count() - 1), 0});
  caret.clear_anchor();
  caret.remembered_column.reset();
  reveal_caret(ctx.editor_pane, ctx.workbench.editor_pane, ctx.chrome.editor_frame, ctx.renderer.get());
}

bool quit_all_may_close(const OpenDocuments& docs, EditorPane& pane) {
  for (std::size_t i = 0; i < docs.tabs.size(); ++i) {
    if (!docs.tabs[i].dirty) continue;
    editor::set_status_message(pane.editor, E37_MESSAGE);
    return false;
  }
  return true;
}

std::vector<AboutLine> show_registers_listing(const editor::Registers& registers) {
  std::vector<AboutLine> lines;
  lines.push_back(AboutLine{"Registers", AboutLine::Kind::plain, true});
  editor::for_each_register(registers, [&](char name, const editor::Register& reg) {
    if (reg.text.empty()) return;
    std::string line = "\"";
    line += name;
    line += "   ";
    for (const char byte : reg.text) {
      if (line.size() >= REGISTER_LINE_LIMIT) {
        line += "...";
        break;
      }
      append_shown_byte(line, static_cast<unsigned char>(byte));
    }
    lines.push_back(AboutLine{std::move(line), AboutLine::Kind::plain, false});
  });
  if (lines.size() == 1) lines.push_back(AboutLine{"(no registers)", AboutLine::Kind::plain, false});
  return lines;
}

void show_registers_command(EditorPane& pane, Overlays& overlays) { open_registers_dialog(overlays, show_registers_listing(pane.editor.vim.registers)); }

}  // namespace bh::app
