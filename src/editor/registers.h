#pragma once
// Vim-style registers, each named by one character: the unnamed register ("), the yank
// register 0, the delete history 1 to 9, the small-delete register -, the named registers
// a to z (appended to through A to Z), the black hole _ and the last search pattern /;
// * and + stand for the system clipboard.
//
// The unnamed register is tied to the clipboard both ways: a yank or delete that names no
// register also goes to the clipboard, and reading the unnamed register prefers the
// clipboard's text when another program changed it (it then pastes charwise).

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "editor/clipboard.h"

namespace bh::editor {

struct Register {
  std::string text;
  bool linewise = false;  // the text is whole lines
  friend bool operator==(const Register&, const Register&) = default;
};

// What a read gives: a copy of the text and whether it is whole lines.
struct RegisterText {
  std::string text;
  bool linewise = false;
  friend bool operator==(const RegisterText&, const RegisterText&) = default;
};

struct Registers {
  Register unnamed;
  Register yank;                     // '0'
  std::array<Register, 9> numbered;  // '1' to '9', newest delete first
  Register small_delete;             // '-'
  std::array<Register, 26> named;    // 'a' to 'z'
  Register search;                   // '/'
};

// The double quotation mark, '*', '+', '-', '/', '_', the digits and the ASCII letters.
bool is_register_name(char c) noexcept;

// Stores a yanked or deleted text. `name` is the register the command named, if any.
void register_store(Registers& registers, Clipboard& clipboard, std::optional<char> name, bool is_delete,
                    std::string_view text, bool linewise);

// Reads a register by name (none: the unnamed register). Unknown names and '_' read empty.
RegisterText register_read(const Registers& registers, Clipboard& clipboard, std::optional<char> name);
RegisterText read_unnamed_register(const Registers& registers, Clipboard& clipboard);

// Every register in listing order (", 0 to 9, -, a to z, /) with its name.
void for_each_register(const Registers& registers, const std::function<void(char, const Register&)>& visit);

}  // namespace bh::editor
