#pragma once

#include <curl/curl.h>

#include <memory>

namespace ravonde {

struct CurlCleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;

struct CurlSlistCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHeaders = std::unique_ptr<curl_slist, CurlSlistCleanup>;

// A new easy handle, libcurl set up first; null when libcurl cannot make one.
CurlHandle NewCurlHandle();

}  // namespace ravonde
