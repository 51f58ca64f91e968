// Arbitrary bytes as a downloaded JPEG, PNG and GIF: no crash, no huge allocation, and a decoded
// picture always has as many pixels as its size says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/picture_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  using ravonde::PictureFormat;
  for (PictureFormat format : {PictureFormat::kJpeg, PictureFormat::kPng, PictureFormat::kGif}) {
    auto bitmap = ravonde::DecodePicture(input, format);
    if (!bitmap) continue;
    if (bitmap->width <= 0 || bitmap->height <= 0 ||
        static_cast<long long>(bitmap->width) * bitmap->height > ravonde::kMaxPicturePixels ||
        bitmap->rgba.size() != static_cast<size_t>(bitmap->width) * bitmap->height * 4) {
      std::abort();
    }
  }
  return 0;
}
