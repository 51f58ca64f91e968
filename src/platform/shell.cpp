#include "platform/shell.h"

#include "base/text_helpers.h"

namespace ravonde {
bool IsWebAddress(std::string_view url) {
  size_t start = StartsWithNoCase(url, "http://") ? 7 : StartsWithNoCase(url, "https://") ? 8 : 0;
  if (start == 0 || url.size() == start) return false;
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool OpenInBrowser(Shell& shell, const std::string& url) {
  if (!IsWebAddress(url)) return false;
  return shell.OpenWebAddress(url);
}

}  // namespace ravonde
