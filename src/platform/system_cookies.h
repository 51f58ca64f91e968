#pragma once

#include <string>

namespace ravonde {

// The cookies that the system's cookie store (the one the system browser control uses) holds for
// url, HttpOnly cookies included: pairs "name=value" separated by "; ", in the store's order.
// Empty when there are none, when they do not fit in 1024 bytes, or when the system has no such
// store.
std::string GetSystemCookie(const std::string& url);

}  // namespace ravonde
