#pragma once

#include <optional>
#include <string>
#include <string_view>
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
// The desktop program hands the real one round in its context; fake/memory_clipboard.h holds
// one in memory for the tests and the command-line tool.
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

// The bytes of a block up to, not including, its first zero byte.
std::string_view UpToZero(std::string_view bytes);
// The document of an HTML clipboard block (UTF-8), as the offsets of its header give it; no
// value when they are missing or do not fit the block.
std::optional<std::string_view> HtmlOfClipboardBlock(std::string_view block);

}  // namespace ravonde
