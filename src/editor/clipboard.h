#pragma once
// The system clipboard as the editing engine sees it: text only. The platform layer
// provides the real one; tests and headless tools use `MemoryClipboard`.

#include <optional>
#include <string>
#include <string_view>

namespace bh::editor {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's text, or none when it is empty or cannot be read. An implementation
  // reports the reason (the platform's error text) in its own log before returning none.
  virtual std::optional<std::string> read_text() = 0;
  // Puts text on the clipboard; false when the platform refuses (reported the same way).
  virtual bool write_text(std::string_view text) = 0;
};

// A clipboard that lives in memory, for tests and for running without a window.
class MemoryClipboard final : public Clipboard {
 public:
  std::optional<std::string> read_text() override {
    if (text.empty()) {
      ++failed_reads;
      return std::nullopt;
    }
    return text;
  }
  bool write_text(std::string_view value) override {
    if (refuse_writes) return false;
    text = std::string(value);
    ++writes;
    return true;
  }

  std::string text;
  bool refuse_writes = false;
  int writes = 0;
  int failed_reads = 0;  // reads that found nothing, which the platform would have logged
};

// The clipboard's text when there is some (the editor's paste).
inline std::optional<std::string> read_clipboard_text(Clipboard& clipboard) { return clipboard.read_text(); }

}  // namespace bh::editor
