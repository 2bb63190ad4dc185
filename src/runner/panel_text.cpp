#include "runner/panel_text.h"

#include <algorithm>

namespace bh::runner {

namespace {

// Bytes of the UTF-8 character that starts with this byte, as the field's caret walks it.
std::size_t character_length(unsigned char lead) noexcept {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

std::size_t caret_at(std::string_view text, float local, const geometry::MeasureText& measure) {
  if (local <= 0) return 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = std::min(text.size(), start + character_length(static_cast<unsigned char>(text[start])));
    float middle = (measure(text.substr(0, start)) + measure(text.substr(0, end))) / 2;
    if (middle > local) return start;
    start = end;
  }
  return text.size();
}

std::size_t text_field_caret_at(const editor::TextField& field, float local, const geometry::MeasureText& measure) {
  return caret_at(field.text, local + field.scroll, measure);
}

}  // namespace bh::runner
