#pragma once

#include <cstdint>
#include <vector>

namespace ravonde {

// A decoded picture: rows top to bottom, four bytes a pixel in the order red, green, blue,
// alpha (not premultiplied).
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const Bitmap&, const Bitmap&) = default;
};

}  // namespace ravonde
