#pragma once
// Drives an EditorView the way the application does: each key of a script becomes a
// key-down through `route_key_down` (early vim mappings, the hotkey table, then the
// editor) followed, for a printable key without Ctrl or Gui, by the text-input event the
// platform sends for the same press. Scripts are written like vimrc keys: plain
// characters on a US layout, and bracketed names such as <Esc>, <CR>, <BS>, <Tab>, <Del>,
// <Up>, <Down>, <Left>, <Right>, <Home>, <End>, <PageUp>, <PageDown>, <F1>..<F12>,
// <C-x> (Ctrl), <S-x> (Shift), <A-x> (Alt) and <lt> for '<'.
//
// Buffer texts in tests mark the primary caret with '|'.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/actions.h"
#include "config/keys.h"
#include "editor/editor_view.h"
#include "editor/vim_dispatch.h"

namespace bh::editor::testing {

struct ScriptKey {
  std::uint32_t scancode = 0;
  config::KeyModifiers modifiers;
  std::optional<char> text;  // the character the press types
};

// The physical key and Shift state of a printable character on a US layout.
inline std::optional<ScriptKey> key_of_char(char c) {
  namespace sc = config::scancode;
  ScriptKey key;
  key.text = c;
  auto shifted = [&](std::uint32_t scancode) {
    key.scancode = scancode;
    key.modifiers.lshift = true;
    return key;
  };
  auto plain = [&](std::uint32_t scancode) {
    key.scancode = scancode;
    return key;
  };
  if (c >= 'a' && c <= 'z') return plain(sc::letter(c));
  if (c >= 'A' && c <= 'Z') return shifted(sc::letter(static_cast<char>(c - 'A' + 'a')));
  if (c >= '1' && c <= '9') return plain(sc::DIGIT_1 + static_cast<std::uint32_t>(c - '1'));
  const std::string_view shifted_digits = "!@#$%^&*(";
  if (std::size_t at = shifted_digits.find(c); at != std::string_view::npos) {
    return shifted(sc::DIGIT_1 + static_cast<std::uint32_t>(at));
  }
  switch (c) {
    case '0': return plain(sc::DIGIT_0);
    case ')': return shifted(sc::DIGIT_0);
    case ' ': return plain(sc::SPACE);
    case '-': return plain(sc::MINUS);
    case '_': return shifted(sc::MINUS);
    case '=': return plain(sc::EQUALS);
    case '+': return shifted(sc::EQUALS);
    case '[': return plain(sc::LEFT_BRACKET);
    case '{': return shifted(sc::LEFT_BRACKET);
    case ']': return plain(sc::RIGHT_BRACKET);
    case '}': return shifted(sc::RIGHT_BRACKET);
    case '\\': return plain(sc::BACKSLASH);
    case '|': return shifted(sc::BACKSLASH);
    case ';': return plain(sc::SEMICOLON);
    case ':': return shifted(sc::SEMICOLON);
    case '\'': return plain(sc::APOSTROPHE);
    case '"': return shifted(sc::APOSTROPHE);
    case '`': return plain(sc::GRAVE);
    case '~': return shifted(sc::GRAVE);
    case ',': return plain(sc::COMMA);
    case '<': return shifted(sc::COMMA);
    case '.': return plain(sc::PERIOD);
    case '>': return shifted(sc::PERIOD);
    case '/': return plain(sc::SLASH);
    case '?': return shifted(sc::SLASH);
    default: return std::nullopt;
  }
}

inline std::optional<ScriptKey> named_key(std::string_view name) {
  namespace sc = config::scancode;
  ScriptKey key;
  while (name.size() > 2 && name[1] == '-') {
    const char modifier = name[0];
    name.remove_prefix(2);
    if (modifier == 'C') key.modifiers.lctrl = true;
    if (modifier == 'S') key.modifiers.lshift = true;
    if (modifier == 'A') key.modifiers.lalt = true;
    if (modifier == 'D') key.modifiers.lgui = true;
  }
  struct Name {
    std::string_view text;
    std::uint32_t scancode;
  };
  static constexpr Name NAMES[] = {
      {"Esc", sc::ESCAPE}, {"CR", sc::RETURN},     {"BS", sc::BACKSPACE},   {"Tab", sc::TAB},
      {"Del", sc::DELETE}, {"Up", sc::UP},         {"Down", sc::DOWN},      {"Left", sc::LEFT},
      {"Right", sc::RIGHT}, {"Home", sc::HOME},    {"End", sc::END},        {"PageUp", sc::PAGE_UP},
      {"PageDown", sc::PAGE_DOWN},
  };
  for (const Name& entry : NAMES) {
    if (name == entry.text) {
      key.scancode = entry.scancode;
      return key;
    }
  }
  if (name.size() >= 2 && name[0] == 'F') {
    const int n = std::stoi(std::string(name.substr(1)));
    if (n >= 1 && n <= 12) {
      key.scancode = sc::F1 + static_cast<std::uint32_t>(n - 1);
      return key;
    }
  }
  if (name == "lt") name = "<";
  if (name.size() == 1) {
    std::optional<ScriptKey> printable = key_of_char(name[0]);
    if (!printable) return std::nullopt;
    printable->modifiers.lctrl = key.modifiers.lctrl;
    printable->modifiers.lalt = key.modifiers.lalt;
    printable->modifiers.lgui = key.modifiers.lgui;
    printable->modifiers.lshift = printable->modifiers.lshift || key.modifiers.lshift;
    if (key.modifiers.lctrl || key.modifiers.lgui) printable->text.reset();
    return printable;
  }
  return std::nullopt;
}

inline std::vector<ScriptKey> parse_script(std::string_view script) {
  std::vector<ScriptKey> keys;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] == '<') {
      const std::size_t close = script.find('>', i + 1);
      if (close != std::string_view::npos && close > i + 1) {
        if (std::optional<ScriptKey> key = named_key(script.substr(i + 1, close - i - 1))) {
          keys.push_back(*key);
          i = close;
          continue;
        }
      }
    }
    std::optional<ScriptKey> key = key_of_char(script[i]);
    if (!key) {
      ADD_FAILURE() << "no key for '" << script[i] << "' in script " << script;
      continue;
    }
    keys.push_back(*key);
  }
  return keys;
}

// Presses every key of the script with the editor focused.
inline void press(EditorView& view, std::string_view script,
                  const config::HotkeyTable& hotkeys = config::default_hotkeys()) {
  config::HotkeyFocus focus;
  focus.editor = true;
  for (const ScriptKey& key : parse_script(script)) {
    EditorKeyEvent event;
    event.scancode = key.scancode;
    event.modifiers = key.modifiers;
    route_key_down(view, event, hotkeys, focus);
    if (key.text) editor_text_input(view, std::string_view(&*key.text, 1));
  }
}

// A text with '|' at the caret, split into the text and the caret.
struct MarkedText {
  std::string text;
  TextPosition caret;
};

inline MarkedText parse_marked(std::string_view marked) {
  MarkedText result;
  TextPosition position;
  bool found = false;
  for (char c : marked) {
    if (c == '|' && !found) {
      result.caret = position;
      found = true;
      continue;
    }
    result.text.push_back(c);
    if (c == '\n') {
      ++position.line;
      position.column = 0;
    } else {
      ++position.column;
    }
  }
  return result;
}

// The buffer's text with '|' at the primary caret.
inline std::string marked_text(const TextBuffer& buffer) {
  std::string result;
  const Cursor& cursor = buffer.primary();
  for (std::size_t line = 0; line < buffer.line_count(); ++line) {
    if (line > 0) result.push_back('\n');
    std::string_view text = buffer.line_text(line);
    if (line == cursor.line) {
      const std::size_t column = std::min<std::size_t>(cursor.column, text.size());
      result.append(text.substr(0, column));
      result.push_back('|');
      if (cursor.column > text.size()) result.append("<past end>");
      result.append(text.substr(column));
    } else {
      result.append(text);
    }
  }
  return result;
}

}  // namespace bh::editor::testing

#include "editor/clipboard.h"
#include "editor_fixtures.h"

namespace bh::editor::testing {

// A view showing one buffer, with its own settings, clipboard and clock.
struct TestView {
  TextBuffer buffer;  // declared first: the view detaches from it when it goes
  config::LiveSettings settings;
  MemoryClipboard clipboard;
  ManualClock clock;
  EditorView view;

  explicit TestView(bool vim = true) {
    settings.vim_mode_enabled = vim;
    settings.tab_width = 4;
    view.settings = &settings;
    view.clipboard = &clipboard;
    buffer.set_clock(clock.function());
    attach_document(view, buffer);
    view.vim.mode = vim ? VimMode::normal : VimMode::insert;
  }

  void load(std::string_view marked) {
    MarkedText parsed = parse_marked(marked);
    load_text(buffer, parsed.text);
    buffer.primary().set_caret(parsed.caret);
  }
  void keys(std::string_view script, const config::HotkeyTable& hotkeys = config::default_hotkeys()) {
    press(view, script, hotkeys);
  }
  void vimrc(std::string_view text) {
    config::parse_vimrc(view.vim.keymap, text);
    view.vim.keymap.initialized = true;
    ASSERT_FALSE(view.vim.keymap.has_error) << view.vim.keymap.error_message;
  }
  std::string text() const { return marked_text(buffer); }
};

}  // namespace bh::editor::testing
