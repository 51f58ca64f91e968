#include <windows.h>

#include <cstring>

#include "platform/win32/desktop.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_desktop.h"

namespace ravonde {
namespace {

// Another program may hold the clipboard for a moment: a few tries, 10 ms apart.
constexpr int kOpenAttempts = 50;

// The clipboard, open while the object lives. It is opened for a window of its own, which owns
// what is put: the data stays on the clipboard after the window and the process are gone.
class OpenBoard {
 public:
  OpenBoard() {
    owner_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    for (int attempt = 0; attempt < kOpenAttempts && !open_; ++attempt) {
      if (attempt > 0) Sleep(10);
      open_ = OpenClipboard(owner_) != FALSE;
    }
  }
  ~OpenBoard() {
    if (open_) CloseClipboard();
    if (owner_ != nullptr) DestroyWindow(owner_);
  }
  OpenBoard(const OpenBoard&) = delete;
  OpenBoard& operator=(const OpenBoard&) = delete;

  bool open() const { return open_; }

 private:
  HWND owner_ = nullptr;
  bool open_ = false;
};

// Puts a copy of the bytes on the open clipboard; false when it cannot.
bool Put(UINT format, const void* bytes, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size > 0 ? size : 1);
  if (block == nullptr) return false;
  void* target = GlobalLock(block);
  if (target == nullptr) {
    GlobalFree(block);
    return false;
  }
  if (size > 0) {
    std::memcpy(target, bytes, size);
  } else {
    *static_cast<char*>(target) = 0;
  }
  GlobalUnlock(block);
  if (SetClipboardData(format, block) == nullptr) {
    GlobalFree(block);
    return false;
  }
  return true;
}

// The whole block of a format on the open clipboard; no value when it has none.
std::optional<std::string> Take(UINT format) {
  if (!IsClipboardFormatAvailable(format)) return std::nullopt;
  HANDLE block = GetClipboardData(format);
  if (block == nullptr) return std::nullopt;
  const void* source = GlobalLock(block);
  if (source == nullptr) return std::nullopt;
  std::string bytes(static_cast<const char*>(source), GlobalSize(block));
  GlobalUnlock(block);
  return bytes;
}

std::string UpToZero(std::string bytes) {
  bytes.resize(std::strlen(bytes.c_str()));
  return bytes;
}

bool PutText(const std::string& ansiBytes) {
  // The program's ANSI text up to its zero: as UTF-16 for every program, and as text in the
  // system's code page for those that read only that.
  std::string ansi = ansiBytes.substr(0, ansiBytes.find('\0'));
  std::wstring wide = win32::AnsiToWide(ansi);
  bool unicode = Put(CF_UNICODETEXT, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  std::string system;
  if (!wide.empty()) {
    const int size = static_cast<int>(wide.size());
    int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length > 0) {
      system.resize(static_cast<size_t>(length));
      WideCharToMultiByte(CP_ACP, 0, wide.data(), size, system.data(), length, nullptr, nullptr);
    }
  }
  bool text = Put(CF_TEXT, system.c_str(), system.size() + 1);
  return unicode && text;
}

std::optional<std::string> TakeText() {
  if (std::optional<std::string> block = Take(CF_UNICODETEXT)) {
    std::wstring wide(reinterpret_cast<const wchar_t*>(block->data()),
                      block->size() / sizeof(wchar_t));
    wide.resize(wcsnlen(wide.c_str(), wide.size()));
    return win32::WideToAnsi(wide);
  }
  std::optional<std::string> block = Take(CF_TEXT);
  if (!block) return std::nullopt;
  std::string system = UpToZero(*block);
  std::wstring wide;
  if (!system.empty()) {
    const int size = static_cast<int>(system.size());
    int length = MultiByteToWideChar(CP_ACP, 0, system.data(), size, nullptr, 0);
    if (length > 0) {
      wide.resize(static_cast<size_t>(length));
      MultiByteToWideChar(CP_ACP, 0, system.data(), size, wide.data(), length);
    }
  }
  return win32::WideToAnsi(wide);
}

// A device-independent bitmap: a BITMAPINFOHEADER and the rows bottom up, four bytes a pixel
// in the order blue, green, red, alpha.
std::string DibOf(const Bitmap& bitmap) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = bitmap.width;
  header.biHeight = bitmap.height;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  const size_t row = static_cast<size_t>(bitmap.width) * 4;
  header.biSizeImage = static_cast<DWORD>(row * static_cast<size_t>(bitmap.height));
  std::string dib(sizeof header + header.biSizeImage, '\0');
  std::memcpy(dib.data(), &header, sizeof header);
  auto* pixels = reinterpret_cast<uint8_t*>(dib.data() + sizeof header);
  for (int y = 0; y < bitmap.height; ++y) {
    const uint8_t* from = bitmap.rgba.data() + static_cast<size_t>(y) * row;
    uint8_t* to = pixels + static_cast<size_t>(bitmap.height - 1 - y) * row;
    for (int x = 0; x < bitmap.width; ++x, from += 4, to += 4) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = from[3];
    }
  }
  return dib;
}

// The position of the lowest set bit of a colour mask and its width, for BI_BITFIELDS.
void MaskShape(DWORD mask, int& shift, int& bits) {
  shift = 0;
  bits = 0;
  if (mask == 0) return;
  while ((mask & 1) == 0) mask >>= 1, ++shift;
  while ((mask & 1) != 0) mask >>= 1, ++bits;
}

uint8_t Channel(DWORD value, DWORD mask) {
  int shift = 0, bits = 0;
  MaskShape(mask, shift, bits);
  if (bits == 0) return 0;
  const DWORD part = (value & mask) >> shift;
  const DWORD top = (1u << bits) - 1;
  return static_cast<uint8_t>((part * 255 + top / 2) / top);
}

// Reads a DIB of 1, 4, 8, 16, 24 or 32 bits a pixel, uncompressed or with bit fields.
std::optional<Bitmap> BitmapOfDib(const std::string& dib) {
  if (dib.size() < sizeof(BITMAPINFOHEADER)) return std::nullopt;
  BITMAPINFOHEADER header{};
  std::memcpy(&header, dib.data(), sizeof header);
  if (header.biSize < sizeof header || header.biSize > dib.size() || header.biWidth <= 0 ||
      header.biHeight == 0 || header.biWidth > 65535 || header.biHeight > 65535 ||
      header.biHeight < -65535) {
    return std::nullopt;
  }
  const int width = header.biWidth;
  const bool topDown = header.biHeight < 0;
  const int height = topDown ? -header.biHeight : header.biHeight;
  const int bits = header.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return std::nullopt;
  }
  if (header.biCompression != BI_RGB && header.biCompression != BI_BITFIELDS) return std::nullopt;
  size_t offset = header.biSize;
  DWORD masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
  if (bits == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  if (header.biCompression == BI_BITFIELDS) {
    if (bits != 16 && bits != 32) return std::nullopt;
    // A version 4 or 5 header holds the masks itself; the plain one is followed by three.
    if (header.biSize >= 52) {
      std::memcpy(masks, dib.data() + sizeof header, (header.biSize >= 56 ? 4 : 3) * 4);
    } else {
      if (dib.size() < offset + 12) return std::nullopt;
      std::memcpy(masks, dib.data() + offset, 12);
      offset += 12;
    }
  }
  std::vector<RGBQUAD> palette;
  if (bits <= 8) {
    size_t colours = header.biClrUsed != 0 ? header.biClrUsed : (1u << bits);
    if (colours > 256 || dib.size() < offset + colours * 4) return std::nullopt;
    palette.resize(colours);
    std::memcpy(palette.data(), dib.data() + offset, colours * 4);
    offset += colours * 4;
  }
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  if (dib.size() < offset + stride * static_cast<size_t>(height)) return std::nullopt;
  const auto* pixels = reinterpret_cast<const uint8_t*>(dib.data() + offset);

  Bitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.rgba.resize(static_cast<size_t>(width) * height * 4);
  bool anyAlpha = false;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
    uint8_t* to = bitmap.rgba.data() + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x, to += 4) {
      if (bits <= 8) {
        const size_t bit = static_cast<size_t>(x) * bits;
        const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        const RGBQUAD colour = index < palette.size() ? palette[index] : RGBQUAD{};
        to[0] = colour.rgbRed, to[1] = colour.rgbGreen, to[2] = colour.rgbBlue, to[3] = 255;
      } else if (bits == 24) {
        const uint8_t* p = row + static_cast<size_t>(x) * 3;
        to[0] = p[2], to[1] = p[1], to[2] = p[0], to[3] = 255;
      } else {
        DWORD value = 0;
        std::memcpy(&value, row + static_cast<size_t>(x) * (bits / 8), bits / 8);
        to[0] = Channel(value, masks[0]);
        to[1] = Channel(value, masks[1]);
        to[2] = Channel(value, masks[2]);
        if (bits == 32 && header.biCompression == BI_RGB) {
          to[3] = static_cast<uint8_t>(value >> 24);
        } else {
          to[3] = masks[3] != 0 ? Channel(value, masks[3]) : 255;
        }
        anyAlpha = anyAlpha || to[3] != 0;
      }
    }
  }
  // Most programs leave the fourth byte of a 32-bit pixel zero: such a picture is opaque.
  if (bits == 32 && !anyAlpha) {
    for (size_t i = 3; i < bitmap.rgba.size(); i += 4) bitmap.rgba[i] = 255;
  }
  return bitmap;
}

class Win32Clipboard : public Clipboard {
 public:
  bool SetFormats(const std::vector<ClipboardItem>& items) override {
    OpenBoard board;
    if (!board.open() || !EmptyClipboard()) return false;
    bool all = true;
    for (const ClipboardItem& item : items) {
      if (item.format == kClipboardText) {
        all = PutText(item.bytes) && all;
        continue;
      }
      const UINT format = item.format.empty() ? 0 : RegisterClipboardFormatA(item.format.c_str());
      all = format != 0 && Put(format, item.bytes.data(), item.bytes.size()) && all;
    }
    return all;
  }

  std::optional<std::string> GetFormat(const std::string& format) override {
    OpenBoard board;
    if (!board.open()) return std::nullopt;
    if (format == kClipboardText) return TakeText();
    const UINT id = format.empty() ? 0 : RegisterClipboardFormatA(format.c_str());
    if (id == 0) return std::nullopt;
    std::optional<std::string> block = Take(id);
    if (!block) return std::nullopt;
    return UpToZero(*block);
  }

  bool SetBitmap(const Bitmap& bitmap) override {
    if (bitmap.empty() ||
        bitmap.rgba.size() != static_cast<size_t>(bitmap.width) * bitmap.height * 4) {
      return false;
    }
    const std::string dib = DibOf(bitmap);
    OpenBoard board;
    if (!board.open() || !EmptyClipboard()) return false;
    return Put(CF_DIB, dib.data(), dib.size());
  }

  std::optional<Bitmap> GetBitmap() override {
    OpenBoard board;
    if (!board.open()) return std::nullopt;
    // The system makes a DIB of a bitmap that a program put as CF_BITMAP or CF_DIBV5.
    std::optional<std::string> dib = Take(CF_DIB);
    if (!dib) return std::nullopt;
    return BitmapOfDib(*dib);
  }
};

}  // namespace

std::unique_ptr<Clipboard> OpenWin32Clipboard() {
  if (!win32::HasDesktop()) return nullptr;
  return std::make_unique<Win32Clipboard>();
}

}  // namespace ravonde
