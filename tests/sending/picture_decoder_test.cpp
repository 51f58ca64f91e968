/*
 * Checks that picture bytes turn into RGBA bitmaps, or into an empty optional when they can't be
 * used. Most inputs are encoded on the spot by the MakeJpeg, MakePng and MakeGif helpers, so the
 * expected pixels are known without sample files. JPEG is compared within a tolerance, PNG
 * exactly, and GIF against a palette formula. For the refusal cases, valid files are cut short or
 * have their header sizes overwritten, which leaves the rest of the file plausible.
 */
#include "base/picture_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "test_pictures.h"

namespace ravonde {
namespace {

using testing::MakeGif;
using testing::MakeJpeg;
using testing::MakePng;
using testing::TestPattern;

TEST(PictureFormatTest, ContentTypeIsComparedWholeWithoutCase) {
  const struct {
    const char* type;
    std::optional<PictureFormat> format;
  } cases[] = {
      {"image/jpeg", PictureFormat::kJpeg}, {"IMAGE/JPEG", PictureFormat::kJpeg},
      {"image/jpg", PictureFormat::kJpeg},  {"image/png", PictureFormat::kPng},
      {"Image/Gif", PictureFormat::kGif},   {"image/jpeg; charset=x", std::nullopt},
      {"image/webp", std::nullopt},         {"", std::nullopt},
      {" image/png", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PictureFormatOfContentType(c.type), c.format) << c.type;
}

TEST(PictureDecoderTest, JpegComesBackCloseToItsPixels) {
  // Neither side is a multiple of 8 or 16, so the right and bottom edges fall in partly filled
  // JPEG blocks.
  const Bitmap pattern = TestPattern(33, 17);
  std::optional<Bitmap> decoded = DecodeJpeg(MakeJpeg(pattern));
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->width, 33);
  ASSERT_EQ(decoded->height, 17);
  // The loop below indexes both buffers with one counter, so unequal sizes must stop the test
  // here.
  ASSERT_EQ(decoded->rgba.size(), pattern.rgba.size());
  int worst = 0;
  for (size_t i = 0; i < pattern.rgba.size(); ++i) {
    worst = std::max(worst, std::abs(int{decoded->rgba[i]} - int{pattern.rgba[i]}));
  }
  // Quality 100 with chroma subsampling: small differences, but never a swapped channel or row.
  EXPECT_LE(worst, 24);
}

TEST(PictureDecoderTest, PngComesBackExactlyWithItsAlpha) {
  Bitmap pattern = TestPattern(20, 9);
  // Starts at the first alpha byte and moves four pixels at a time, giving alphas 3, 19, 35 and so
  // on; past 255 the cast wraps, so 259 becomes 3.
  for (size_t i = 3; i < pattern.rgba.size(); i += 16) pattern.rgba[i] = static_cast<uint8_t>(i);
  std::optional<Bitmap> decoded = DecodePng(MakePng(pattern));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, pattern);
}

struct GifCase {
  bool transparent;
  bool interlaced;
};

class GifDecoderTest : public ::testing::TestWithParam<GifCase> {};

TEST_P(GifDecoderTest, FirstFrameLandsOnTheScreen) {
  const GifCase c = GetParam();
  // The frame covers columns 3 to 9 and rows 2 to 10, leaving bare screen on the left, top and
  // right. Nine rows are enough for all four interlace passes to carry data.
  const int screenW = 12, screenH = 11, left = 3, top = 2, w = 7, h = 9;
  std::optional<Bitmap> decoded =
      DecodeGif(MakeGif(screenW, screenH, left, top, w, h, c.transparent, c.interlaced));
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->width, screenW);
  ASSERT_EQ(decoded->height, screenH);
  const uint8_t palette[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  for (int y = 0; y < screenH; ++y) {
    for (int x = 0; x < screenW; ++x) {
      const uint8_t* p = decoded->rgba.data() + (y * screenW + x) * 4;
      const bool inFrame = x >= left && x < left + w && y >= top && y < top + h;
      // At x=4, y=3 this is (1 + 2) % 4 = 3. Left of or above the frame it can be negative, so it
      // may index the palette only after the inFrame check.
      const int index = (x - left + 2 * (y - top)) % 4;
      if (!inFrame || (c.transparent && index == 3)) {
        EXPECT_EQ(p[3], 0) << x << "," << y;
        continue;
      }
      EXPECT_EQ(p[0], palette[index][0]) << x << "," << y;
      EXPECT_EQ(p[1], palette[index][1]) << x << "," << y;
      EXPECT_EQ(p[2], palette[index][2]) << x << "," << y;
      EXPECT_EQ(p[3], 255) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, GifDecoderTest,
                         ::testing::Values(GifCase{false, false}, GifCase{true, false},
                                           GifCase{false, true}, GifCase{true, true}));

// A PNG whose header claims a size, with the header's checksum made right again.
std::string PngClaiming(uint32_t width, uint32_t height) {
  std::string png = MakePng(TestPattern(1, 1));
  // Signature (8), chunk length (4), "IHDR" (4), width, height, ... then the CRC at 29.
  auto put32 = [&](size_t at, uint32_t v) {
    // PNG integers are big-endian: 100000 is stored as 00 01 86 A0.
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  put32(16, width);
  put32(20, height);
  // Must follow both size writes, since the checksum covers the 4 type bytes and 13 data bytes
  // from offset 12.
  put32(29, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)));
  return png;
}

std::string JpegClaiming(uint16_t width, uint16_t height) {
  std::string jpeg = MakeJpeg(TestPattern(8, 8));
  // From the baseline frame marker, two length bytes and one precision byte come before the height
  // at +5 and the width at +7. JPEG has no header checksum to renew.
  size_t sof = jpeg.find("\xFF\xC0");
  jpeg[sof + 5] = static_cast<char>(height >> 8);
  jpeg[sof + 6] = static_cast<char>(height & 0xFF);
  jpeg[sof + 7] = static_cast<char>(width >> 8);
  jpeg[sof + 8] = static_cast<char>(width & 0xFF);
  return jpeg;
}

TEST(PictureDecoderTest, BrokenOrOversizedPicturesDecodeToNothing) {
  const std::string png = MakePng(TestPattern(16, 16));
  const std::string gif = MakeGif(16, 16, 0, 0, 16, 16, false, false);
  const std::string garbage = "this is no picture at all, only words";
  EXPECT_FALSE(DecodeJpeg(""));
  EXPECT_FALSE(DecodeJpeg(garbage));
  EXPECT_FALSE(DecodePng(garbage));
  EXPECT_FALSE(DecodeGif(garbage));
  // The signature and header survive the cut, so the refusal has to come from the missing data.
  EXPECT_FALSE(DecodePng(png.substr(0, png.size() / 2)));
  EXPECT_FALSE(DecodeGif(gif.substr(0, gif.size() / 2)));
  // Formats told apart: a PNG is no JPEG.
  EXPECT_FALSE(DecodeJpeg(png));
  EXPECT_FALSE(DecodePicture(png, PictureFormat::kGif));
  EXPECT_TRUE(DecodePicture(png, PictureFormat::kPng));
  // Headers that claim billions of pixels are refused before anything is allocated.
  EXPECT_FALSE(DecodePng(PngClaiming(100000, 100000)));
  EXPECT_FALSE(DecodeJpeg(JpegClaiming(65000, 65000)));
  // Bytes 6 to 9 follow the GIF signature and hold the screen size, which becomes 65535 by 65535
  // while the frame stays 16 by 16.
  EXPECT_FALSE(DecodeGif(MakeGif(16, 16, 0, 0, 16, 16, false, false)
                             .replace(6, 4, std::string("\xFF\xFF\xFF\xFF", 4))));
}

}  // namespace
}  // namespace ravonde
