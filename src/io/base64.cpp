/*
 * Encodes bytes as base64 text, taking three bytes at a time and padding what is left over.
 */
#include "io/base64.h"

namespace bh::io {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string base64_encode(std::span<const unsigned char> bytes) {
  std::string out;
  // Rounds up to whole groups, which is the exact final length: 4 bytes give (4 + 2) / 3 * 4 = 8
  // characters.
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
    // The absent low bytes count as zero bits: the single byte 0x4D yields indices 19 and 16, so
    // "TQ==".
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

}  // namespace bh::io
