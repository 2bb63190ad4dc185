#include "platform/image.h"

#include <png.h>

namespace bh::platform {

Result<Image> decode_png(std::span<const unsigned char> bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return fail(Error::ImageDecodeFailed);
  png.format = PNG_FORMAT_RGBA;  // libpng converts grey, palette and 16-bit layouts
  Image image;
  image.width = png.width;
  image.height = png.height;
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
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
