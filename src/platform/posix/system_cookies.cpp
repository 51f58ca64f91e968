#include "platform/system_cookies.h"

namespace ravonde {

// No system browser keeps a cookie store that other programs can read here; the login windows
// hand their cookies over themselves.
std::string GetSystemCookie(const std::string&) {
  return {};
}

}  // namespace ravonde
