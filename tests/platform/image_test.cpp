#include <gtest/gtest.h>

#include "assets/assets.h"
#include "platform/image.h"

namespace bh::platform {
namespace {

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

}  // namespace
}  // namespace bh::platform
