/*
 * Recognises JPEG, PNG and GIF data and decodes it into a Bitmap of four bytes a pixel (red,
 * green, blue, alpha), rows from the top without padding. DecodePicture chooses the decoder from
 * the format it is given and does not look at the bytes itself. Each decoder learns the size from
 * the headers, tests it with FitsLimit, gets its memory from Allocate and only then reads pixels.
 * Library errors and failed allocations of pixel memory end as no value.
 */
#include "base/picture_decoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace ravonde {
namespace {

// The wide parameters keep the product from overflowing an int: 50000 by 50000 is already
// 2500000000. Zero and negative sides are refused.
bool FitsLimit(long long width, long long height) {
  return width > 0 && height > 0 && width * height <= kMaxPicturePixels;
}

// Expects sides that passed FitsLimit. The zero fill makes each pixel transparent black, which the
// GIF decoder relies on for pixels it does not draw. The sizes are set only once the memory is
// there.
bool Allocate(Bitmap& out, int width, int height) {
  try {
    out.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  out.width = width;
  out.height = height;
  return true;
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// --- JPEG ---------------------------------------------------------------------------------

struct JpegError {
  // Has to stay the first member: JpegFail gets a pointer to the manager and casts it to the whole
  // struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Takes the place of libjpeg's default handler, which ends the process. libjpeg does not expect
// this function to return, hence the jump.
[[noreturn]] void JpegFail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Silences the text libjpeg would otherwise print to standard error.
void JpegIgnoreMessage(j_common_ptr) {}

// Kept free of objects with destructors: libjpeg reports errors by a long jump back here.
bool DecodeJpegInto(std::string_view bytes, Bitmap& out, std::vector<uint8_t>& row) {
  jpeg_decompress_struct info;
  // Cleared before anything can fail, so that destroying the structure after an early error finds
  // nothing to free.
  std::memset(&info, 0, sizeof info);
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegFail;
  error.manager.output_message = JpegIgnoreMessage;
  // Gives 0 on the direct way through and 1 when JpegFail jumps back. It must come before the
  // first libjpeg call that can fail.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // libjpeg turns CMYK into nothing else; those pictures are converted below.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  // Works out the output size before decompression starts, so an oversized picture is turned away
  // before its pixel memory is reserved.
  jpeg_calc_output_dimensions(&info);
  if (!FitsLimit(info.output_width, info.output_height) ||
      !Allocate(out, static_cast<int>(info.output_width), static_cast<int>(info.output_height))) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  const size_t stride = static_cast<size_t>(out.width) * 4;
  if (cmyk) {
    try {
      row.resize(stride);
    } catch (const std::bad_alloc&) {
      jpeg_destroy_decompress(&info);
      return false;
    }
  }
  while (info.output_scanline < info.output_height) {
    uint8_t* target = out.rgba.data() + stride * info.output_scanline;
    // RGBA rows are decoded straight into the bitmap. CMYK rows need the side buffer first; they
    // also take four bytes a pixel, so one stride serves both.
    JSAMPROW rows[1] = {cmyk ? row.data() : target};
    jpeg_read_scanlines(&info, rows, 1);
    if (!cmyk) continue;
    // Adobe writes CMYK inverted, as nearly every CMYK JPEG is.
    for (size_t x = 0; x < stride; x += 4) {
      // Inverted means that 255 is no ink, so each colour is simply scaled by black: cyan 200 with
      // black 128 gives red 200 * 128 / 255 = 100.
      const unsigned k = row[x + 3];
      target[x] = static_cast<uint8_t>(row[x] * k / 255);
      target[x + 1] = static_cast<uint8_t>(row[x + 1] * k / 255);
      target[x + 2] = static_cast<uint8_t>(row[x + 2] * k / 255);
      target[x + 3] = 255;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// --- GIF ----------------------------------------------------------------------------------

struct GifSource {
  std::string_view bytes;
  size_t offset = 0;
};

// The read callback of giflib. It hands out at most what is left, so the offset never passes the
// end; a short count tells giflib that the data ran out.
int ReadGifBytes(GifFileType* gif, GifByteType* buffer, int length) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  size_t n = std::min(static_cast<size_t>(length), source->bytes.size() - source->offset);
  std::memcpy(buffer, source->bytes.data() + source->offset, n);
  source->offset += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// Reads the first image of an open GIF onto its logical screen.
bool ReadFirstGifFrame(GifFileType* gif, Bitmap& out) {
  // Kept outside the loop because the transparent index arrives in an extension record ahead of
  // the image it applies to.
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
    // The end of the file before any image means there is nothing to show.
    if (type == TERMINATE_RECORD_TYPE) return false;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
        GraphicsControlBlock control;
        // The first byte of an extension block is its length, and the data follows it.
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
          transparent = control.TransparentColor;
        }
      }
      // The remaining sub-blocks must be read up to the null one before the next record can be
      // asked for.
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif) != GIF_OK) return false;
    const GifImageDesc& frame = gif->Image;
    // The frame's own colour map goes before the one shared by the whole file.
    const ColorMapObject* colors = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (colors == nullptr || !FitsLimit(frame.Width, frame.Height)) return false;
    // A screen without a width is made just wide enough for the frame: left 10 and width 90 give
    // 100. The height works the same way.
    int width = gif->SWidth > 0 ? gif->SWidth : frame.Left + frame.Width;
    int height = gif->SHeight > 0 ? gif->SHeight : frame.Top + frame.Height;
    if (!FitsLimit(width, height) || !Allocate(out, width, height)) return false;

    std::vector<GifPixelType> pixels;
    try {
      pixels.resize(static_cast<size_t>(frame.Width) * frame.Height);
    } catch (const std::bad_alloc&) {
      return false;
    }
    auto line = [&](int y) { return pixels.data() + static_cast<size_t>(y) * frame.Width; };
    // Interlaced rows arrive in four passes. For a height of 10 they are 0 and 8, then 4, then 2
    // and 6, then 1, 3, 5, 7 and 9; line() puts each in its place.
    if (frame.Interlace) {
      static constexpr int kStart[] = {0, 4, 2, 1};
      static constexpr int kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < frame.Height; y += kStep[pass]) {
          if (DGifGetLine(gif, line(y), frame.Width) != GIF_OK) return false;
        }
      }
    } else {
      for (int y = 0; y < frame.Height; ++y) {
        if (DGifGetLine(gif, line(y), frame.Width) != GIF_OK) return false;
      }
    }

    for (int y = 0; y < frame.Height; ++y) {
      const int targetY = frame.Top + y;
      // A frame may reach beyond the screen; the parts outside are cut off and the rest is still
      // drawn.
      if (targetY < 0 || targetY >= height) continue;
      for (int x = 0; x < frame.Width; ++x) {
        const int targetX = frame.Left + x;
        if (targetX < 0 || targetX >= width) continue;
        const int index = line(y)[x];
        // Such pixels stay as Allocate left them, fully transparent. The count test also keeps an
        // index from reading past the colour map.
        if (index == transparent || index >= colors->ColorCount) continue;
        uint8_t* pixel = out.rgba.data() + (static_cast<size_t>(targetY) * width + targetX) * 4;
        pixel[0] = colors->Colors[index].Red;
        pixel[1] = colors->Colors[index].Green;
        pixel[2] = colors->Colors[index].Blue;
        pixel[3] = 255;
      }
    }
    return true;
  }
}

}  // namespace

// Compares the whole text apart from letter case, so a type with parameters, such as "image/png;
// q=1", gives no value.
std::optional<PictureFormat> PictureFormatOfContentType(std::string_view contentType) {
  std::string lower(contentType);
  for (char& c : lower) c = LowerAscii(c);
  if (lower == "image/jpeg" || lower == "image/jpg") return PictureFormat::kJpeg;
  if (lower == "image/png") return PictureFormat::kPng;
  if (lower == "image/gif") return PictureFormat::kGif;
  return std::nullopt;
}

std::optional<PictureFormat> PictureFormatOfBytes(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xD8\xFF")) return PictureFormat::kJpeg;
  if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return PictureFormat::kPng;
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return PictureFormat::kGif;
  return std::nullopt;
}

bool IsWebpPicture(std::string_view bytes) {
  // The four bytes between "RIFF" and "WEBP" hold the length and are not looked at.
  return bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP";
}

const char* PictureExtension(PictureFormat format) {
  switch (format) {
    case PictureFormat::kPng:
      return ".png";
    case PictureFormat::kGif:
      return ".gif";
    case PictureFormat::kJpeg:
      break;
  }
  return ".jpg";
}

std::optional<Bitmap> DecodeJpeg(std::string_view bytes) {
  Bitmap out;
  // Owned here and not in DecodeJpegInto, so that no long jump passes over its destructor.
  std::vector<uint8_t> row;
  if (bytes.empty() || !DecodeJpegInto(bytes, out, row)) return std::nullopt;
  return out;
}

std::optional<Bitmap> DecodePng(std::string_view bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  // Set after the header is read, since that call fills in the file's own format. It makes libpng
  // convert every PNG to 8-bit RGBA.
  image.format = PNG_FORMAT_RGBA;
  Bitmap out;
  if (!FitsLimit(image.width, image.height) ||
      !Allocate(out, static_cast<int>(image.width), static_cast<int>(image.height))) {
    png_image_free(&image);
    return std::nullopt;
  }
  // A stride of 0 means rows packed without gaps, the layout Allocate has sized the buffer for.
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

std::optional<Bitmap> DecodeGif(std::string_view bytes) {
  // Must outlive the open GIF, which keeps a pointer to it; declared first, it is destroyed last.
  GifSource source{bytes};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, ReadGifBytes, &error));
  if (!gif) return std::nullopt;
  Bitmap out;
  if (!ReadFirstGifFrame(gif.get(), out)) return std::nullopt;
  return out;
}

std::optional<Bitmap> DecodePicture(std::string_view bytes, PictureFormat format) {
  switch (format) {
    case PictureFormat::kPng:
      return DecodePng(bytes);
    case PictureFormat::kGif:
      return DecodeGif(bytes);
    case PictureFormat::kJpeg:
      break;
  }
  return DecodeJpeg(bytes);
}

}  // namespace ravonde
