#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding), used by the story save files.

#include <span>
#include <string>
#include <string_view>

namespace bh::io {

std::string base64_encode(std::span<const unsigned char> bytes);
inline std::string base64_encode(std::string_view bytes) {
  return base64_encode(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

}  // namespace bh::io
