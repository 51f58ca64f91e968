/*
 * Turns RGBA bitmaps into JPEG or PNG bytes held in memory. Both encoders first pass the bitmap
 * through the same size check, because the row arithmetic and libpng's reads rely on a full pixel
 * array.
 */
#include "base/picture_encoder.h"

#include <jpeglib.h>
#include <png.h>

#include <cstdlib>
#include <cstring>

namespace ravonde {
namespace {

bool Whole(const Bitmap& bitmap) {
  // The cast comes first so the product is not computed in int: 40000 x 30000 pixels take
  // 4,800,000,000 bytes.
  return !bitmap.empty() &&
         bitmap.rgba.size() == static_cast<size_t>(bitmap.width) * bitmap.height * 4;
}

}  // namespace

std::string EncodeJpeg(const Bitmap& bitmap, int quality) {
  if (!Whole(bitmap)) return {};
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  // Starting from null makes libjpeg allocate and grow the buffer itself; it is ours to free
  // afterwards.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(bitmap.width);
  info.image_height = static_cast<JDIMENSION>(bitmap.height);
  info.input_components = 4;
  info.in_color_space = JCS_EXT_RGBA;
  // Needs in_color_space already set, since the defaults are chosen from it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline, which ends the loop.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row[1] = {const_cast<JSAMPLE*>(bitmap.rgba.data()) +
                       static_cast<size_t>(info.next_scanline) * bitmap.width * 4};
    jpeg_write_scanlines(&info, row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

std::string EncodePng(const Bitmap& bitmap) {
  if (!Whole(bitmap)) return {};
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(bitmap.width);
  image.height = static_cast<png_uint_32>(bitmap.height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no memory given, this call only reports the size needed; stride 0 means tightly packed
  // rows.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, bitmap.rgba.data(), 0, nullptr)) {
    return {};
  }
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, bitmap.rgba.data(), 0, nullptr)) {
    return {};
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace ravonde
