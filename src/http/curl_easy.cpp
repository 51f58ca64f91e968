#include "http/curl_easy.h"

#include <mutex>

namespace ravonde {

void StartCurl() {
  // libcurl's own lazy set-up inside curl_easy_init is not safe when two threads make their
  // first handle at the same time.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlHandle NewCurlHandle() {
  StartCurl();
  return CurlHandle(curl_easy_init());
}

}  // namespace ravonde
