#pragma once

#include "platform/clipboard.h"

namespace ravonde {

// The desktop's clipboard through Qt. Every named format goes on it as a type of exactly that
// name (on X11 the selection target of that name) holding exactly the given bytes, so that
// programs that know the format read it back unchanged. Programs that know only the usual types
// get the standard text as UTF-8 text and the HTML block's document as text/html. Calls from
// other threads run on the user-interface thread.
class QtClipboard : public Clipboard {
 public:
  bool SetFormats(const std::vector<ClipboardItem>& items) override;
  std::optional<std::string> GetFormat(const std::string& format) override;
  bool SetBitmap(const Bitmap& bitmap) override;
  std::optional<Bitmap> GetBitmap() override;
};

}  // namespace ravonde
