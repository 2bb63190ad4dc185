// The text written to a new `.bracklevimrc` when the user opens the file and it does not
// exist yet: a commented reference of the file's grammar, the vim keys, the app actions
// and their default hotkeys. Every non-empty line is a comment, so the file maps nothing
// until the user uncomments something.

#include "config/vim_keymap.h"

namespace bh::config {
namespace {

// Supplies the starter key-mapping text as one compile-time constant, which default_vimrc_text()
// hands out as a view into static storage, so no copy is made and the view stays valid for the
// whole run. The raw literal lets quotes and backslashes stand unescaped; the text must never
// contain a closing parenthesis followed by VIMRC and a quote. The line break after the opening
// delimiter must stay, because the accessor drops one character unconditionally and would
// otherwise eat the first `#`. Action names, titles and chords are written out by hand, so a
// change in BH_APP_ACTIONS, such as moving goto_definition off F12, must be repeated here.
constexpr std::string_view DEFAULT_VIMRC = R"VIMRC(
# Brackle Vim Configuration - .bracklevimrc
#
# Welcome! This file configures the vim emulation of Brackenhall. It is a slimmed-down
# vim: the motions, operators, registers and ex-commands you use every day are here,
# but there are no text objects, no macros and no plugins.
#
# Where this file lives:
#   The configuration folder, in the folder `brackle` of your configuration home:
#   $XDG_CONFIG_HOME/brackle/.bracklevimrc, or ~/.config/brackle/.bracklevimrc when
#   XDG_CONFIG_HOME is not set.
#
# When it is read:
#   At start-up when vim mode is on, and whenever you switch vim mode on in the
#   settings. After editing it, run `:source` to reload it now, or `:vimrc` to open
#   it again in a tab.
#
# Comments:
#   A line that starts with `#` or `"` is a comment. A comment may also follow a
#   command on the same line, but it needs a space before it:
#       nnoremap H ^   # this is a comment
#       nnoremap H ^#  <- no space: `^#` is read as the action, which is an error
#
# Errors:
#   Reading stops at the first invalid line. The mappings above it still work, and
#   the status bar shows the error in red together with its line number. Click the
#   error to jump to that line.
#
# Everything in this file is commented out, so as it stands it maps nothing. Read on,
# and uncomment or copy the lines you want.
#
# ============================================================================
# SETTINGS - `set <option>`
# ============================================================================
#
# Line numbers in the gutter. Three modes; when several lines set one, the last
# one wins.
#
#   set number            absolute line numbers (the default)   short form: set nu
#   set relativenumber    distance from the cursor line          short form: set rnu
#   set nonumber          no line numbers                        short form: set nonu
#
# Incremental search: jump to the first match while you type after `/`.
#
#   set incsearch         search while typing (the default)      short form: set is
#   set noincsearch       search only when Enter is pressed      short form: set nois
#
# Only the first option word of a `set` line counts: write one option per line.
# The same options can be changed for the current run with `:set <option>`.
#
# ============================================================================
# LEADER KEY - `leader <key>`
# ============================================================================
#
# The leader is a prefix key of your own choosing. Once it is set, `<Leader>` in
# the left-hand side of a mapping stands for it, so you can build a family of
# shortcuts that do not clash with vim's own keys.
#
#   leader <Space>        the space bar as the leader
#   leader ,              the comma as the leader
#
# The leader is a single character or a bracketed key name such as <Space>,
# <Tab> or <F12>. Set it before the first mapping that uses `<Leader>`: a mapping
# that uses `<Leader>` while no leader is set is an error. A later `leader` line
# replaces an earlier one for the mappings below it.
#
# After the first key of a longer mapping the editor waits for the next one. With
# the shortcut helper switched on (Settings > Hotkeys) a small overlay lists the
# keys that can follow.
#
# ============================================================================
# MAPPING COMMANDS - making your own shortcuts
# ============================================================================
#
# Every mapping line has three parts: the command, the keys you press (LHS) and
# what the keys do (RHS).
#
#   noremap  <lhs> <rhs>    normal and visual mode
#   nnoremap <lhs> <rhs>    normal mode only
#   vnoremap <lhs> <rhs>    visual and visual-line mode only
#   inoremap <lhs> <rhs>    insert mode only
#
# Mappings never expand other mappings: the right-hand side always means vim's
# built-in behaviour. The recursive forms `map`, `nmap`, `vmap` and `imap` are
# accepted and silently ignored, so a file written for another vim does not stop
# at them.
#
# Insert mode is restricted, because every key you press there also types text:
#   - an inoremap mapping is a single key (usually with a modifier, such as <C-s>);
#   - its right-hand side must be an app action, `:action <name>`;
#   - actions that edit the text at the cursor are not allowed in insert mode:
#     toggle_comment, duplicate_line, move_line_up, move_line_down, select_all,
#     add_cursor_next_occurrence, add_cursor_above, add_cursor_below and
#     clear_all_bookmarks.
# So a two-key escape such as `jk` cannot be mapped in insert mode; press <Esc>,
# or map a single chord to an app action instead.
#
# ============================================================================
# LHS - the key(s) you press (up to 3 keys per mapping)
# ============================================================================
#
# Single characters stand for themselves; letter case matters:
#   nnoremap H ^          H (Shift+h) goes to the first non-blank character
#   nnoremap L $          L goes to the end of the line
#
# Bracketed keys name keys that are not characters:
#   nnoremap <F2> :action format
#   nnoremap <Tab> :action next_tab
#
# Modifier combinations go inside the brackets, before the key:
#   nnoremap <C-s> :w             Ctrl+S
#   nnoremap <C-S-p> :action command_palette   Ctrl+Shift+P
#   nnoremap <A-j> :action move_line_down      Alt+J
#
# The leader prefix:
#   nnoremap <Leader>w :w         the leader, then w
#
# Multi-key sequences: up to three keys are read; anything after the third key is
# ignored.
#   nnoremap gb :action nav_back  g, then b
#   nnoremap <Leader>fr :action find_references
#
# Special key names (letter case does not matter):
#   <Esc> <Escape>            Escape
#   <CR> <Enter> <Return>     Enter
#   <BS> <Backspace>          Backspace
#   <Tab>                     Tab
#   <Space>                   the space bar
#   <Up> <Down> <Left> <Right>  the arrow keys
#   <F1> ... <F12>            the function keys
#   <Leader>                  the leader key (left-hand side only)
#
# Modifier prefixes (any number, in any order, letter case does not matter):
#   C-    Ctrl                     <C-d>
#   S-    Shift                    <S-Tab>, <S-F3>
#   A-    Alt                      <A-Up>
#   D-    the Super/Windows key    <D-s> (matches only while that key is held)
#
# Shift and characters: a shifted character is written as the character itself,
# so <S-a> is the same key as A. With Ctrl, letters stay lower case: <C-S-x> is
# Ctrl+Shift+X. Shift has no effect on <Esc>, <CR>, <BS> and <Space>.
# A lone `<` cannot be mapped (it starts a key name); `>` can.
#
# ============================================================================
# RHS - what the mapping does
# ============================================================================
#
# The right-hand side takes one of five forms:
#
#   1. A motion or vim action by name (see MOTIONS and BUILTIN ACTIONS below):
#        nnoremap H first_non_blank
#        nnoremap U redo
#
#   2. A single key with a built-in meaning (the key as vim knows it):
#        nnoremap H ^
#        vnoremap q <Esc>
#      Keys with a built-in meaning: h j k l w b e 0 $ ^ G % { } (motions),
#      d c y (operators), i a I A o O v V p P u x f F (actions).
#      <Esc> is the only bracketed key allowed here; <CR> alone is not an action.
#
#   3. An app action:
#        nnoremap <Leader>p :action command_palette
#
#   4. An ex-command (see EX-COMMANDS):
#        nnoremap <C-s> :w
#      Mappable ex-commands: :w :write :q :quit :wq :x :q! :redo :vimrc
#
#   5. The same with a trailing <CR>, as other vims write it; it is optional:
#        nnoremap <C-s> :w<CR>
#        nnoremap <Leader>r :action rename_symbol<CR>
#
# Words after the right-hand side are ignored. A right-hand side of several keys
# (such as `dd`) is not supported: map to a name instead.
#
# ============================================================================
# MOTIONS - cursor movements
# ============================================================================
#
# Name                default key(s)
#   left              h, Backspace, Left
#   right             l, Space, Right
#   up                k, Up
#   down              j, Enter, Down
#   word_forward      w
#   word_backward     b
#   word_end          e
#   line_start        0, Home
#   line_end          $, End
#   first_non_blank   ^
#   file_start        gg
#   file_end          G
#   bracket_match     %
#   para_start        {
#   para_end          }
#
# Motions take a count: 5j moves down five lines.
# gj and gk move by display rows when a line is soft-wrapped.
#
# Finding a character on the line (not mappable by name):
#   f{c}    forward to the next c            F{c}    backward to the previous c
#   t{c}    forward to just before c         T{c}    backward to just after c
#   ;       repeat the last f, F, t or T     ,       repeat it the other way
#
# ============================================================================
# OPERATORS - act on a range of text
# ============================================================================
#
#   d{motion}    delete                      dw, d$, d}, dG
#   c{motion}    change (delete, then insert)   cw, c0
#   y{motion}    yank (copy)                 yw, y$
#
# Doubling an operator acts on whole lines: dd deletes the line, cc changes it,
# yy yanks it; with a count, 3dd deletes three lines.
#
#   D    delete to the end of the line (as d$)
#   C    change to the end of the line (as c$)
#   Y    yank the whole line (as yy)
#   r{c} replace the character under the cursor with c
#
# In visual mode the operators act on the selection.
#
# Also in normal mode:
#   >> and <<    indent or dedent the line by one tab width (with a count, more lines)
#   ~            toggle the case of the character under the cursor
#   J            join the line below onto this one
# In visual mode > and < shift the selected lines.
#
# ============================================================================
# BUILTIN ACTIONS - vim's built-in commands
# ============================================================================
#
# Name                default key
#   insert_before     i
#   insert_after      a
#   insert_line_start I
#   insert_line_end   A
#   open_below        o
#   open_above        O
#   visual            v
#   visual_line       V
#   paste_after       p
#   paste_before      P
#   undo              u
#   redo              Ctrl+R
#   delete_char       x
#   find_forward      f
#   find_backward     F
#   escape            Esc
#   enter_command     :
#
# R enters replace mode, where typed characters overwrite the text; Backspace
# brings back what was overwritten.
#
# ============================================================================
# APP ACTIONS - Brackle-specific actions, invoked with `:action <name>`
# ============================================================================
#
# Each name below is the word to write after `:action`; the text after it is the
# title that the command palette and the settings page show.
#
# Tabs and files:
#   next_tab                    Next Tab
#   prev_tab                    Previous Tab
#   close_tab                   Close Tab
#   close_all_tabs              Close All Tabs
#   save                        Save
#   save_all                    Save All
#   open_file                   Open File
#   quit_app                    Quit
#
# Editing:
#   find                        Find
#   find_in_files               Find in Files
#   replace                     Replace
#   toggle_comment              Toggle Comment
#   format                      Format
#   duplicate_line              Duplicate Line
#   move_line_up                Move Line Up (editor focus only)
#   move_line_down              Move Line Down (editor focus only)
#   select_all                  Select All
#   add_cursor_next_occurrence  Add Cursor at Next Occurrence
#   add_cursor_above            Add Cursor Above
#   add_cursor_below            Add Cursor Below
#
# Navigation:
#   goto_definition             Goto Definition
#   find_references             Find References
#   rename_symbol               Rename Symbol
#   goto_line                   Goto Line
#   command_palette             Command Palette
#   next_diagnostic             Next Diagnostic
#   prev_diagnostic             Previous Diagnostic
#   show_diag_peek              Show Diagnostic Peek
#   fold                        Fold
#   unfold                      Unfold
#   half_page_down              Half Page Down
#   half_page_up                Half Page Up
#   nav_back                    Navigate Back
#   nav_forward                 Navigate Forward
#   settings                    Settings
#   cycle_theme                 Cycle Theme
#
# Bookmarks:
#   toggle_bookmark             Toggle Bookmark
#   next_bookmark               Next Bookmark
#   prev_bookmark               Previous Bookmark
#   clear_all_bookmarks         Clear All Bookmarks
#   show_bookmarks              Show Bookmarks
#
# Story:
#   play_from_cursor            Play From Cursor
#   story_rewind                Story Rewind
#   story_fast_forward          Story Fast-Forward
#   story_restart               Story Restart
# The three story_ actions only fire while the story view has the focus.
#
# Panel toggles: each opens its panel, or closes it when it is already showing.
# In the command palette and the shortcut helper their labels follow the panel:
# "Open Files" while the files view is hidden, "Close Files" while it shows.
#   toggle_files_panel          Files
#   toggle_actors_panel         Actors
#   toggle_locations_panel      Locations
#   toggle_search_panel         Search
#   toggle_story_panel          Story
#   toggle_test_panel           Test
#   toggle_locale_panel         Locale
#
# Panel focus: move the keyboard focus to a panel, opening it when needed.
#   focus_files_panel           Focus Files Panel
#   focus_actors_panel          Focus Actors Panel
#   focus_locations_panel       Focus Locations Panel
#   focus_search_panel          Focus Search Panel
#   focus_story_panel           Focus Story Panel
#   focus_test_panel            Focus Test Panel
#   focus_state_panel           Focus State Panel
#   focus_flow_graph_panel      Focus Flow Graph Panel
#   focus_locale_panel          Focus Locale Panel
#
# Other:
#   reveal_log                  Reveal Log File
#   check_for_updates           Check for Updates
#
# ============================================================================
# DEFAULT APP HOTKEYS - already bound, override with your own mappings
# ============================================================================
#
# These work in every mode without any mapping. A mapping of the same key takes
# over in the mode it is made for. Rebind them for good in Settings > Hotkeys.
#
#   <C-s>        save
#   <C-S-s>      save_all
#   <C-o>        open_file
#   <C-f>        find
#   <C-S-f>      find_in_files
#   <C-r>        replace
#   <C-g>        goto_line
#   <C-k>        command_palette
#   <C-,>        settings
#   <C-.>        show_diag_peek
#   <C-d>        add_cursor_next_occurrence
#   <C-S-d>      duplicate_line
#   <C-A-Up>     add_cursor_above
#   <C-A-Down>   add_cursor_below
#   <C-m>        toggle_bookmark
#   <C-S-m>      show_bookmarks
#   <C-1>        focus_files_panel
#   <C-2>        focus_actors_panel
#   <C-3>        focus_locations_panel
#   <C-4>        focus_search_panel
#   <C-A-1>      focus_story_panel
#   <C-A-2>      focus_test_panel
#   <C-A-3>      focus_state_panel
#   <C-A-4>      focus_flow_graph_panel
#   <C-A-5>      focus_locale_panel
#   <F2>         rename_symbol
#   <F3>         next_bookmark
#   <S-F3>       prev_bookmark
#   <F5>         play_from_cursor
#   <F8>         next_diagnostic
#   <S-F8>       prev_diagnostic
#   <F10>        cycle_theme
#   <F12>        goto_definition
#   <S-F12>      find_references
#   <A-Up>       story_rewind (story view) or move_line_up (editor)
#   <A-Down>     story_fast_forward (story view) or move_line_down (editor)
#
# For example, to save with Ctrl+W in normal mode and format with F2:
#   nnoremap <C-w> :action save
#   nnoremap <F2> :action format
#
# ============================================================================
# EX-COMMANDS - invoked with `:<cmd>`
# ============================================================================
#
#   :w  :write        save the current file
#   :q  :quit         close the current tab (asks when there are unsaved changes)
#   :wq  :x           save, then close
#   :q!               close, discarding changes
#   :redo             redo
#   :vimrc            open this file in a tab
#
# Typed on the command line only (not mappable):
#   :wa               save all files
#   :qa               close every tab (refused while a tab has unsaved changes)
#   :qa!              close every tab, discarding changes
#   :wqa  :xa         save every file and close every tab
#   :source           reload this file now
#   :reg  :registers  :di  :display   show the registers
#   :set <option>     change an option for this run (see SETTINGS)
#   :<number>         go to that line
#
# Substitute (the pattern is plain text, not a regular expression):
#   :s/old/new/       the first match on the current line
#   :%s/old/new/g     every match in the file
#   :5,12s/old/new/   the first match on lines 5 to 12
#   :.,$s/old/new/    from the current line to the last line
#   :'<,'>s/a/b/g     the lines of the last visual selection
# Flags: g (every match on a line), i (ignore case), I (match case).
# Write \/ for a slash and \\ for a backslash inside the pattern or replacement.
#
# ============================================================================
# REGISTERS - the things vim yanks, deletes, and pastes go in and out of
# ============================================================================
#
#   ""        the unnamed register: the last yank or delete; shared with the
#             system clipboard in both directions
#   "0        the last yank
#   "1 - "9   the last nine deletes of whole lines or more, newest first
#   "-        the last small delete (within one line)
#   "a - "z   named registers; "A - "Z append to them
#   "_        the black hole: what goes in is gone
#   "/        the last search pattern
#   "* "+     the system clipboard
#
# Select a register with a double quote before the command: "ayy yanks the line
# into register a, "ap pastes it. In insert mode, Ctrl+R and a register name
# inserts the register's text. `:reg` shows all registers.
# Deleting into the black hole keeps the clipboard as it was: "_dd
#
# ============================================================================
# EXAMPLE MAPPINGS - uncomment any of these you want to try
# ============================================================================
#
# Relative line numbers, and search only on Enter:
# set relativenumber
# set noincsearch
#
# Space as the leader:
# leader <Space>
#
# Motion remaps: H and L to the start and end of the line.
# noremap H ^
# noremap L $
#
# Half-page scrolling with Ctrl+D and Ctrl+U in normal mode:
# nnoremap <C-d> :action half_page_down
# nnoremap <C-u> :action half_page_up
#
# Navigation history:
# nnoremap <C-o> :action nav_back
# nnoremap <C-i> :action nav_forward
#
# Tab navigation:
# nnoremap gt :action next_tab
# nnoremap gT :action prev_tab
# nnoremap <Leader>x :action close_tab
#
# Quick save, in normal and insert mode:
# nnoremap <Leader>w :w
# inoremap <C-s> :action save
#
# Code navigation:
# nnoremap gd :action goto_definition
# nnoremap gr :action find_references
# nnoremap <Leader>rn :action rename_symbol
#
# Diagnostics:
# nnoremap ]d :action next_diagnostic
# nnoremap [d :action prev_diagnostic
# nnoremap <Leader>k :action show_diag_peek
#
# Format and comment:
# nnoremap <Leader>f :action format
# noremap <Leader>c :action toggle_comment
#
# Pickers:
# nnoremap <Leader>p :action command_palette
# nnoremap <Leader>o :action open_file
# nnoremap <Leader>/ :action find_in_files
#
# Redo with U:
# nnoremap U redo
#
# Panels:
# nnoremap <Leader>e :action toggle_files_panel
# nnoremap <Leader>s :action toggle_story_panel
# nnoremap <Leader>t :action toggle_test_panel
#
# Play the story from the cursor:
# nnoremap <Leader><Leader> :action play_from_cursor
#
# Bookmarks:
# nnoremap mm :action toggle_bookmark
# nnoremap ]b :action next_bookmark
# nnoremap [b :action prev_bookmark
# nnoremap <Leader>b :action show_bookmarks
#
# Folding:
# nnoremap zc :action fold
# nnoremap zo :action unfold
#
# Visual mode: leave it with q, comment the selection with the leader and c:
# vnoremap q <Esc>
# vnoremap <Leader>c :action toggle_comment
#
# Themes:
# nnoremap <Leader>T :action cycle_theme
#
# Rebind <F2> to format instead of rename_symbol:
# nnoremap <F2> :action format
)VIMRC";

}  // namespace

// The literal starts with the line break after its opening delimiter.
std::string_view default_vimrc_text() noexcept { return DEFAULT_VIMRC.substr(1); }

}  // namespace bh::config
