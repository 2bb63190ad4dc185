#pragma once
// PNG images in memory: decoding of embedded pictures (icons) and encoding of screenshots.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "io/result.h"

namespace bh::platform {

// 8-bit RGBA pixels, in R, G, B, A byte order, rows top to bottom, no padding.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// The largest picture decode_png accepts (256 MiB of pixels), far above any the program
// ships.
inline constexpr std::uint64_t MAX_DECODED_PIXELS = std::uint64_t(1) << 26;

// Decodes any PNG layout (grey, palette, 16-bit, with or without alpha) into 8-bit RGBA.
// ImageDecodeFailed for data that is not a readable PNG or is larger than
// MAX_DECODED_PIXELS.
Result<Image> decode_png(std::span<const unsigned char> bytes);
// Encodes as an 8-bit RGBA PNG; WriteFailure when the encoder fails.
Result<std::vector<unsigned char>> encode_png(const Image& image);

}  // namespace bh::platform
