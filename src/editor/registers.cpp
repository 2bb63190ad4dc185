/*
 * Keeps yanked and deleted text in registers and reads it back by a one-character name. A store
 * fills the unnamed register, then the yank or delete history, then the named register if a letter
 * was given. The clipboard is written only for the unnamed register and its two clipboard names.
 * Reading the unnamed register compares it with the clipboard to decide which text counts.
 */
#include "editor/registers.h"

namespace bh::editor {

bool is_register_name(char c) noexcept {
  switch (c) {
    case '"': case '*': case '+': case '-': case '/': case '_': return true;
    default: break;
  }
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

namespace {

void append_to(Register& target, std::string_view text, bool linewise) {
  if (target.text.empty()) {
    target = Register{std::string(text), linewise};
    return;
  }
  // Whole lines must start on a line of their own: appending the linewise "cd\n" to the charwise
  // "ab" gives "ab\ncd\n", and the register becomes linewise.
  if ((linewise || target.linewise) && target.text.back() != '\n') target.text.push_back('\n');
  target.text.append(text);
  target.linewise = target.linewise || linewise;
}

}  // namespace

void register_store(Registers& registers, Clipboard& clipboard, std::optional<char> named, bool is_delete,
                    std::string_view text, bool linewise) {
  // Naming the unnamed register is naming none: it must reach the clipboard too, or a
  // later read of it (which prefers a differing clipboard) would give back older text.
  const char c = named.value_or('"');
  if (c == '_') return;
  // `text` must not point into `registers`: this assignment replaces the unnamed text, while
  // `text` is read again below.
  registers.unnamed = Register{std::string(text), linewise};
  if (c == '"' || c == '*' || c == '+') clipboard.write_text(text);

  if (is_delete) {
    // Only a charwise delete within one line is small; one with a line feed enters the numbered
    // history.
    if (!linewise && text.find('\n') == std::string_view::npos) {
      registers.small_delete = Register{std::string(text), linewise};
    } else {
      // Moves from the end, so each entry is passed on before it is overwritten; the oldest, '9',
      // drops out.
      for (std::size_t i = registers.numbered.size() - 1; i > 0; --i) {
        registers.numbered[i] = std::move(registers.numbered[i - 1]);
      }
      registers.numbered[0] = Register{std::string(text), linewise};
    }
  } else {
    // Deletes do not reach this branch, so '0' still holds the last yank after them.
    registers.yank = Register{std::string(text), linewise};
  }

  if (c >= 'a' && c <= 'z') {
    registers.named[static_cast<std::size_t>(c - 'a')] = Register{std::string(text), linewise};
  } else if (c >= 'A' && c <= 'Z') {
    append_to(registers.named[static_cast<std::size_t>(c - 'A')], text, linewise);
  }
}

RegisterText read_unnamed_register(const Registers& registers, Clipboard& clipboard) {
  std::optional<std::string> clip = clipboard.read_text();
  // Equal text means the clipboard still holds what was stored, so the linewise flag is kept. With
  // "foo\n" stored as whole lines, a clipboard of "bar" is returned as charwise instead. An empty
  // or unreadable clipboard falls back to the register.
  if (clip && !clip->empty() && *clip != registers.unnamed.text) return RegisterText{std::move(*clip), false};
  return RegisterText{registers.unnamed.text, registers.unnamed.linewise};
}

RegisterText register_read(const Registers& registers, Clipboard& clipboard, std::optional<char> name) {
  auto of = [](const Register& r) { return RegisterText{r.text, r.linewise}; };
  if (!name || *name == '"') return read_unnamed_register(registers, clipboard);
  char c = *name;
  if (c == '*' || c == '+') return RegisterText{clipboard.read_text().value_or(std::string()), false};
  if (c == '-') return of(registers.small_delete);
  if (c == '/') return of(registers.search);
  if (c == '0') return of(registers.yank);
  if (c >= '1' && c <= '9') return of(registers.numbered[static_cast<std::size_t>(c - '1')]);
  if (c >= 'a' && c <= 'z') return of(registers.named[static_cast<std::size_t>(c - 'a')]);
  // A capital letter differs from its small one only when storing, where it appends; reading gives
  // the same register.
  if (c >= 'A' && c <= 'Z') return of(registers.named[static_cast<std::size_t>(c - 'A')]);
  return RegisterText{};
}

// Empty registers are visited too, so a visitor that wants only filled ones must check the text
// itself.
void for_each_register(const Registers& registers, const std::function<void(char, const Register&)>& visit) {
  visit('"', registers.unnamed);
  visit('0', registers.yank);
  for (std::size_t i = 0; i < registers.numbered.size(); ++i) visit(static_cast<char>('1' + i), registers.numbered[i]);
  visit('-', registers.small_delete);
  for (std::size_t i = 0; i < registers.named.size(); ++i) visit(static_cast<char>('a' + i), registers.named[i]);
  visit('/', registers.search);
}

}  // namespace bh::editor
