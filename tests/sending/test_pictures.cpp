/*
 * Generates picture bytes in memory for tests, with contents that can be computed from pixel
 * positions. A bitmap pattern is passed to the JPEG or PNG encoder, while GIFs are written row by
 * row through giflib, whose output callback appends to a string. The encoders' empty results and a
 * failed GIF open become exceptions, so a broken fixture stops the test at its source.
 */
#include "test_pictures.h"

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/picture_encoder.h"

namespace ravonde::testing {

Bitmap TestPattern(int width, int height) {
  Bitmap bitmap{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = bitmap.rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
      // Red runs from 0 to 255 across the width: at width 20, x = 1 gives 13 and x = 19 gives 255.
      // A width of 1 divides by 1 instead of 0.
      p[0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
      p[1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
      p[2] = 96;
      p[3] = 255;
    }
  }
  return bitmap;
}

std::string MakeJpeg(const Bitmap& bitmap) {
  std::string bytes = EncodeJpeg(bitmap, 100);
  if (bytes.empty()) throw std::runtime_error("jpeg write");
  return bytes;
}

std::string MakePng(const Bitmap& bitmap) {
  std::string bytes = EncodePng(bitmap);
  if (bytes.empty()) throw std::runtime_error("png write");
  return bytes;
}

namespace {

// UserData is the string given to EGifOpen, which must outlive the gif handle. Returning the full
// length tells giflib that the write succeeded.
int AppendGifBytes(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}

}  // namespace

std::string MakeGif(int screenWidth, int screenHeight, int left, int top, int width, int height,
                    bool transparent, bool interlaced) {
  std::string bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, AppendGifBytes, &error);
  if (gif == nullptr) throw std::runtime_error("gif open");
  // Selects GIF89a, the version that has the graphics control extension used for transparency.
  EGifSetGifVersion(gif, true);
  GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject* palette = GifMakeMapObject(4, colors);
  EGifPutScreenDesc(gif, screenWidth, screenHeight, 2, 0, palette);
  if (transparent) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.TransparentColor = 3;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    // The extension applies to the image that follows, so it must be written before the image
    // descriptor.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
  }
  EGifPutImageDesc(gif, left, top, width, height, interlaced, nullptr);
  std::vector<GifPixelType> line(static_cast<size_t>(width));
  auto putRow = [&](int y) {
    for (int x = 0; x < width; ++x) line[x] = static_cast<GifPixelType>((x + 2 * y) % 4);
    EGifPutLine(gif, line.data(), width);
  };
  if (interlaced) {
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    // giflib stores lines in the order given, so the interlacing is done here: a height of 5
    // writes rows 0, 4, 2, 1, 3.
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = kStart[pass]; y < height; y += kStep[pass]) putRow(y);
    }
  } else {
    for (int y = 0; y < height; ++y) putRow(y);
  }
  GifFreeMapObject(palette);
  // Closing writes the trailer through the callback, so bytes is complete only after this call.
  EGifCloseFile(gif, &error);
  return bytes;
}

}  // namespace ravonde::testing
