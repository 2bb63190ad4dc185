#include <gtest/gtest.h>

#include "assets/assets.h"
#include "platform/image.h"

namespace bh::platform {
namespace image_test {

TEST(Png, EveryLayoutDecodesToRgba) {
  // Icon 3 is stored as grey + alpha, the others as RGBA; both come out as white RGBA.
  for (std::size_t index : {std::size_t(0), std::size_t(3)}) {
    SCOPED_TRACE(index);
    auto image = decode_png(assets::icon_png(index));
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image->width, 64u);
    EXPECT_EQ(image->height, 64u);
    ASSERT_EQ(image->rgba.size(), 64u * 64 * 4);
    bool covered = false;
    for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
      EXPECT_EQ(image->rgba[i], 255);
      EXPECT_EQ(image->rgba[i + 2], 255);
      covered = covered || image->rgba[i + 3] == 255;
    }
    EXPECT_TRUE(covered);
  }
}

TEST(Png, EncodeDecodeRoundTripAndBadData) {
  Image image;
  image.width = 3;
  image.height = 2;
  image.rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  auto png = encode_png(image);
  ASSERT_TRUE(png.ok());
  auto back = decode_png(*png);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->width, 3u);
  EXPECT_EQ(back->rgba, image.rgba);

  const unsigned char junk[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
  EXPECT_EQ(decode_png(junk).error(), Error::ImageDecodeFailed);
  EXPECT_EQ(decode_png({}).error(), Error::ImageDecodeFailed);
  Image broken = image;
  broken.rgba.pop_back();
  EXPECT_EQ(encode_png(broken).error(), Error::WriteFailure);
}

// A PNG whose header claims `width` x `height` pixels, made from a real 1 x 1 image.
std::vector<unsigned char> png_claiming(std::uint32_t width, std::uint32_t height) {
  Image pixel;
  pixel.width = pixel.height = 1;
  pixel.rgba = {1, 2, 3, 4};
  std::vector<unsigned char> png = encode_png(pixel).value();
  // Signature (8), IHDR length and type (8), then width and height, big-endian.
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<unsigned char>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
  }
  // The chunk's CRC covers its type and data (bytes 12..28).
  std::uint32_t crc = 0xFFFFFFFFu;
  for (int i = 12; i < 29; ++i) {
    crc ^= png[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
  return png;
}

TEST(Png, HostileSizesAreRefusedBeforeAnythingIsAllocated) {
  // 65,536 x 16,385 x 4 bytes wraps to 262,144 in 32-bit arithmetic.
  EXPECT_EQ(decode_png(png_claiming(65536, 16385)).error(), Error::ImageDecodeFailed);
  EXPECT_EQ(decode_png(png_claiming(1000000, 1000000)).error(), Error::ImageDecodeFailed);
  // The header patch itself is sound: a claim that matches the data still decodes.
  auto same = decode_png(png_claiming(1, 1));
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(same->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

}  // namespace image_test
}  // namespace bh::platform
