#pragma once

#include <string>

#include "base/bitmap.h"

namespace ravonde::testing {

// Small pictures made with the codec libraries themselves, for decoding and download tests.
// Each pixel's colour comes from its position, so that a decoder that mixes up rows, columns or
// channels shows it.
Bitmap TestPattern(int width, int height);
// A quality-100 baseline JPEG of the pattern (lossy: compare with a tolerance).
std::string MakeJpeg(const Bitmap& bitmap);
// An RGBA PNG of the bitmap.
std::string MakePng(const Bitmap& bitmap);
// A GIF with a four-colour palette (red, green, blue, white, index 3 transparent when asked):
// pixel (x, y) takes index (x + 2 * y) % 4. The frame lies at (left, top) on a screen of
// screenWidth x screenHeight; interlaced when asked.
std::string MakeGif(int screenWidth, int screenHeight, int left, int top, int width, int height,
                    bool transparent, bool interlaced);

}  // namespace ravonde::testing
