#pragma once
// A text that several owners read and that is kept once: a copy shares the characters, and
// changing a shared text copies them first (copy on write). The shown document's token
// snapshot and the saved text of its source cache entry are the same text until the first
// edit, and that text can be 8 MB. Copies are made and dropped on one thread.

#include <concepts>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace bh::io {

class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text) : m_text(std::make_shared<std::string>(std::move(text))) {}  // NOLINT: a text is a shared text

  const std::string& str() const noexcept { return m_text ? *m_text : empty_text(); }
  operator std::string_view() const noexcept { return str(); }  // NOLINT: read as a view anywhere
  std::size_t size() const noexcept { return str().size(); }
  bool empty() const noexcept { return str().empty(); }
  const char* data() const noexcept { return str().data(); }

  // The text to change in place, copied first while another owner shares it.
  std::string& edit() {
    if (!m_text) {
      m_text = std::make_shared<std::string>();
    } else if (m_text.use_count() > 1) {
      m_text = std::make_shared<std::string>(*m_text);
    }
    return *m_text;
  }

  // Whether both hold the very same characters (not merely equal ones).
  bool shares(const SharedText& other) const noexcept { return m_text != nullptr && m_text == other.m_text; }

  // Equal characters, against another shared text or anything read as a view.
  template <typename Text>
    requires std::convertible_to<const Text&, std::string_view>
  friend bool operator==(const SharedText& a, const Text& b) noexcept {
    return std::string_view(a.str()) == std::string_view(b);
  }

 private:
  static const std::string& empty_text() noexcept {
    static const std::string empty;
    return empty;
  }
  std::shared_ptr<std::string> m_text;
};

}  // namespace bh::io
