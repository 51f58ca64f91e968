#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/bitmap.h"

namespace ravonde {

// Names of the clipboard formats the program writes and reads. The standard text format holds
// ANSI text followed by one zero byte, as the system's own text format does; every other format
// is registered by its name and holds exactly the bytes given.
inline constexpr const char kClipboardText[] = "CF_TEXT";
inline constexpr const char kClipboardQQRichEdit[] = "QQ_RichEdit_Format";
inline constexpr const char kClipboardHtml[] = "HTML Format";

struct ClipboardItem {
  std::string format;
  std::string bytes;
};

// The system clipboard as the program sees it: named formats holding byte blocks, and bitmaps.
// Implementations for the desktop (X11, Win32) come with the desktop program; MemoryClipboard
// serves tests and the command-line tool.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Empties the clipboard and puts all items on it in one go. An item that cannot be put is
  // skipped and the others still go on; false when any was skipped.
  virtual bool SetFormats(const std::vector<ClipboardItem>& items) = 0;
  // The bytes of a format up to, not including, its first zero byte; no value when the
  // clipboard does not hold the format or its block cannot be read.
  virtual std::optional<std::string> GetFormat(const std::string& format) = 0;
  // Empties the clipboard and puts a bitmap on it.
  virtual bool SetBitmap(const Bitmap& bitmap) = 0;
  virtual std::optional<Bitmap> GetBitmap() = 0;
};

// A clipboard held in memory. Safe to use from several threads.
class MemoryClipboard : public Clipboard {
 public:
  bool SetFormats(const std::vector<ClipboardItem>& items) override;
  std::optional<std::string> GetFormat(const std::string& format) override;
  bool SetBitmap(const Bitmap& bitmap) override;
  std::optional<Bitmap> GetBitmap() override;

  // The whole block of a format as it was put, zero bytes included.
  std::optional<std::string> RawFormat(const std::string& format);
  // The formats now held, by name.
  std::vector<std::string> Formats();

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> formats_;
  std::optional<Bitmap> bitmap_;
};

// The clipboard in force for the process. Until one is installed, a MemoryClipboard.
Clipboard& SystemClipboard();
// Installs a clipboard (nullptr restores the default). Call before any user of it runs.
void SetSystemClipboard(Clipboard* clipboard);

}  // namespace ravonde
