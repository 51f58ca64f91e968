#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.h"

namespace ravonde {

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

}  // namespace ravonde
