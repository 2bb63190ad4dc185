#include "io/base64.h"

#include <array>

namespace bh::io {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> make_decode_table() {
  std::array<signed char, 256> table{};
  for (auto& entry : table) entry = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<signed char>(i);
  return table;
}
constexpr auto DECODE = make_decode_table();

}  // namespace

std::string base64_encode(std::span<const unsigned char> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned value = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out.push_back(ALPHABET[(value >> 18) & 63]);
    out.push_back(ALPHABET[(value >> 12) & 63]);
    out.push_back(ALPHABET[(value >> 6) & 63]);
    out.push_back(ALPHABET[value & 63]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    unsigned value = bytes[i] << 16;
    out.push_back(ALPHABET[(value >> 18) & 63]);
    out.push_back(ALPHABET[(value >> 12) & 63]);
    out += "==";
  } else if (rest == 2) {
    unsigned value = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out.push_back(ALPHABET[(value >> 18) & 63]);
    out.push_back(ALPHABET[(value >> 12) & 63]);
    out.push_back(ALPHABET[(value >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int values[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      unsigned char c = static_cast<unsigned char>(text[i + k]);
      bool last_group = i + 4 == text.size();
      if (c == '=' && last_group && k >= 2) {
        values[k] = 0;
        ++padding;
        continue;
      }
      if (padding > 0 || DECODE[c] < 0) return std::nullopt;
      values[k] = DECODE[c];
    }
    unsigned value = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
    out.push_back(static_cast<char>((value >> 16) & 0xFF));
    if (padding < 2) out.push_back(static_cast<char>((value >> 8) & 0xFF));
    if (padding < 1) out.push_back(static_cast<char>(value & 0xFF));
  }
  return out;
}

}  // namespace bh::io
