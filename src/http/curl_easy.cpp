#include "http/curl_easy.h"

#include <mutex>

namespace ravonde {

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlHandle NewCurlHandle() {
  InitCurlOnce();
  return CurlHandle(curl_easy_init());
}

size_t AppendToString(char* data, size_t size, size_t count, void* text) {
  static_cast<std::string*>(text)->append(data, size * count);
  return size * count;
}

}  // namespace ravonde
