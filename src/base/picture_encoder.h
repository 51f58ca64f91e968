#pragma once

#include <string>

#include "base/bitmap.h"

namespace ravonde {

// Encoders to memory, for pictures the programs make themselves. Empty when the bitmap is
// empty or its pixels do not match its size.
std::string EncodeJpeg(const Bitmap& bitmap, int quality);
std::string EncodePng(const Bitmap& bitmap);

}  // namespace ravonde
