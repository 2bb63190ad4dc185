#include "platform/image.h"

#include <png.h>

namespace bh::platform {

Result<Image> decode_png(std::span<const unsigned char> bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return fail(Error::ImageDecodeFailed);
  png.format = PNG_FORMAT_RGBA;  // libpng converts grey, palette and 16-bit layouts
  // libpng's own size macro multiplies in 32 bits, so a hostile header could make the
  // buffer smaller than the image; the size is computed here, and capped.
  const std::uint64_t pixels = std::uint64_t(png.width) * png.height;
  if (pixels == 0 || pixels > MAX_DECODED_PIXELS) {
    png_image_free(&png);
    return fail(Error::ImageDecodeFailed);
  }
  Image image;
  image.width = png.width;
  image.height = png.height;
  image.rgba.resize(pixels * 4);
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), static_cast<png_int_32>(image.width * 4), nullptr)) {
    png_image_free(&png);
    return fail(Error::ImageDecodeFailed);
  }
  return image;
}

Result<std::vector<unsigned char>> encode_png(const Image& image) {
  if (image.rgba.size() != std::size_t(image.width) * image.height * 4) return fail(Error::WriteFailure);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgba.data(), 0, nullptr)) return fail(Error::WriteFailure);
  std::vector<unsigned char> bytes(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgba.data(), 0, nullptr)) {
    return fail(Error::WriteFailure);
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace bh::platform
