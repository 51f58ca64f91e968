#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/bitmap.h"

namespace ravonde {

enum class PictureFormat { kJpeg, kPng, kGif };

// A downloaded picture: the bytes as they came, their format and the decoded pixels.
struct DecodedPicture {
  PictureFormat format = PictureFormat::kJpeg;
  std::string bytes;
  Bitmap bitmap;
};

// The format a Content-Type value names: "image/jpeg" or "image/jpg", "image/png", "image/gif",
// compared as a whole without regard to letter case; anything else (parameters included) names
// none.
std::optional<PictureFormat> PictureFormatOfContentType(std::string_view contentType);

// The format the bytes begin with, whatever the file is called: a picture saved under another
// format's extension is still read as what it is.
std::optional<PictureFormat> PictureFormatOfBytes(std::string_view bytes);
// A WebP picture (RIFF container of type "WEBP"), which the program cannot decode.
bool IsWebpPicture(std::string_view bytes);

// The file extension of a format, with its dot.
const char* PictureExtension(PictureFormat format);

// Decoders from memory. No value when the bytes are not a picture of that format or it is too
// large to hold (more than kMaxPicturePixels). A GIF gives its first frame on its logical
// screen, transparent where the frame does not cover it.
inline constexpr long long kMaxPicturePixels = 1LL << 26;
std::optional<Bitmap> DecodeJpeg(std::string_view bytes);
std::optional<Bitmap> DecodePng(std::string_view bytes);
std::optional<Bitmap> DecodeGif(std::string_view bytes);
std::optional<Bitmap> DecodePicture(std::string_view bytes, PictureFormat format);

}  // namespace ravonde
